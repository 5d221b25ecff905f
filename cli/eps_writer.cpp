#include <algorithm>
#include <cstdio>

#include "cli/writers.h"

namespace cli {

namespace {

// Everything before the dark modules: the same for every symbol of a size
// and style (a batch makes it once).
std::string Header(int32_t across, int32_t down, const Style& style) {
    const double pointsPerModule = style.scale * 72.0 / style.dpi;
    const double width = across * pointsPerModule;
    const double height = down * pointsPerModule;
    char line[160];
    std::snprintf(line, sizeof line, "%%%%BoundingBox: 0 0 %d %d\n", int(width + 0.999), int(height + 0.999));
    std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: kvadriks-encode\n";
    eps += line;
    eps += "%%HiResBoundingBox: 0 0 " + Points(across * style.scale, style.dpi) + " " +
           Points(down * style.scale, style.dpi) + "\n%%Pages: 1\n%%EndComments\n";
    auto colour = [&](const Colour& c) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f setrgbcolor\n", c.red / 255.0, c.green / 255.0,
                      c.blue / 255.0);
        return std::string(line);
    };
    // Coordinates in modules from the bottom left corner, scaled to points.
    std::snprintf(line, sizeof line, "%.6f dup scale\n", width / across);
    eps += line;
    eps += "/r { 1 rectfill } bind def\n";
    eps += colour(style.light) + "0 0 " + std::to_string(across) + " " + std::to_string(down) + " rectfill\n";
    eps += colour(style.dark);
    return eps;
}

bool Same(const Colour& a, const Colour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

}  // namespace

std::string RenderEps(const SymbolView& symbol, const Style& style) {
    const int32_t across = Across(symbol, style);
    const int32_t down = Down(symbol, style);
    struct Made {
        int32_t across = -1, down = -1, scale = 0, dpi = 0;
        Colour dark, light;
        std::string header;
    };
    thread_local Made last;
    if (last.across != across || last.down != down || last.scale != style.scale || last.dpi != style.dpi ||
        !Same(last.dark, style.dark) || !Same(last.light, style.light))
        last = {across, down, style.scale, style.dpi, style.dark, style.light, Header(across, down, style)};
    std::string eps = last.header;
    // A line of the file per module row; at most every other module starts a
    // run, each number at most as long as the image's side.
    const size_t digits = Digits(std::max(across, down));
    Cursor out(eps, size_t(symbol.rows) * size_t(symbol.columns / 2 + 1) * (5 + 3 * digits) + 1);
    int32_t lastRow = -1;
    ForEachDarkRun(symbol, true, [&](int32_t x, int32_t y, int32_t run) {
        if (lastRow >= 0) out.Put(y != lastRow ? '\n' : ' ');
        lastRow = y;
        out.Number(x + style.margin);
        out.Put(' ');
        out.Number(down - 1 - y - style.margin);
        out.Put(' ');
        out.Number(run);
        out.Put(" r");
    });
    if (lastRow >= 0) out.Put('\n');
    out.Done();
    eps += "showpage\n%%EOF\n";
    return eps;
}

}  // namespace cli
