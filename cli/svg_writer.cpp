#include <cstdio>

#include "cli/writers.h"

namespace cli {

namespace {

std::string Hex(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

}  // namespace

std::string RenderSvg(const QrEncoder& symbol, const Style& style) {
    const int32_t n = symbol.Size();
    const std::string side = std::to_string(n + 2 * style.margin);
    const std::string pixels = std::to_string((n + 2 * style.margin) * style.scale);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + pixels +
                      "\" height=\"" + pixels + "\" viewBox=\"0 0 " + side + " " + side +
                      "\" shape-rendering=\"crispEdges\">\n"
                      "<rect width=\"" + side + "\" height=\"" + side + "\" fill=\"" + Hex(style.light) + "\"/>\n"
                      "<path fill=\"" + Hex(style.dark) + "\" d=\"";
    // Each run of dark modules in a row is one closed rectangle of the path.
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n;) {
            if (!symbol.IsDark(x, y)) {
                ++x;
                continue;
            }
            int32_t run = 1;
            while (x + run < n && symbol.IsDark(x + run, y)) ++run;
            svg += 'M';
            svg += std::to_string(x + style.margin);
            svg += ',';
            svg += std::to_string(y + style.margin);
            svg += 'h';
            svg += std::to_string(run);
            svg += "v1h-";
            svg += std::to_string(run);
            svg += 'z';
            x += run;
        }
    }
    svg += "\"/>\n</svg>\n";
    return svg;
}

}  // namespace cli
