/*
 * Draws a symbol as an SVG document and formats the colours and lengths it needs. Coordinates
 * inside the picture count modules, margin included; only the width and height attributes carry
 * scale and dpi, as points. The dark modules go in either as one path or as separate rectangles,
 * written through a Cursor that is given an upper bound of the text's length, and Done is called
 * before svg is appended to again.
 */
#include <algorithm>
#include <cstdio>

#include "cli/writers.h"

namespace cli {

std::string Hex(const Colour& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

namespace {

// fill="#rrggbb", with its opacity when not opaque.
std::string Fill(const Colour& c) {
    std::string fill = "fill=\"" + Hex(c) + "\"";
    if (c.alpha != 255) {
        char opacity[32];
        std::snprintf(opacity, sizeof opacity, " fill-opacity=\"%.6f\"", c.alpha / 255.0);
        fill += opacity;
    }
    return fill;
}

}  // namespace

std::string Points(int32_t pixels, int32_t dpi) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", pixels * 72.0 / dpi);
    // Three decimals guarantee a dot, so dropping zeros stops before the integer part: 100.000
    // becomes 100 and 7.500 becomes 7.5.
    std::string points = text;
    while (points.back() == '0') points.pop_back();
    if (points.back() == '.') points.pop_back();
    return points;
}

std::string RenderSvg(const SymbolView& symbol, const Style& style) {
    const std::string across = std::to_string(Across(symbol, style));
    const std::string down = std::to_string(Down(symbol, style));
    const std::string width = Points(Across(symbol, style) * style.scale, style.dpi) + "pt";
    const std::string height = Points(Down(symbol, style) * style.scale, style.dpi) + "pt";
    std::string svg = style.svgInline ? "" : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    svg += "<svg width=\"" + width + "\" height=\"" + height + "\" viewBox=\"0 0 " + across + " " + down +
           "\" preserveAspectRatio=\"none\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\n"
           "\t<g id=\"QRcode\">\n"
           "\t\t<rect x=\"0\" y=\"0\" width=\"" + across + "\" height=\"" + down + "\" " + Fill(style.light) + "/>\n";
    const std::string dark = Fill(style.dark);
    // Every number at most as long as the image's side; at most every other
    // module starts a run, every module a rectangle of its own.
    const size_t digits = Digits(std::max(Across(symbol, style), Down(symbol, style)));
    const size_t modules = size_t(symbol.rows) * size_t(symbol.columns);
    if (style.svgPath) {
        // Each run of dark modules in a row is one closed rectangle of the path.
        svg += "\t\t<path " + dark + " shape-rendering=\"crispEdges\" d=\"";
        // A row of n modules has at most (n + 1) / 2 dark runs, hence the extra run for each row.
        // A run takes 8 fixed characters (M, the comma, h, v1h- and z) and four numbers.
        Cursor out(svg, (modules / 2 + size_t(symbol.rows)) * (8 + 4 * digits));
        ForEachDarkRun(symbol, true, [&](int32_t x, int32_t y, int32_t run) {
            // The path has no translated group around it, so the margin is added here: 7 modules
            // from column 0 of row 0 at margin 4 give M4,4h7v1h-7z.
            out.Put('M');
            out.Number(x + style.margin);
            out.Put(',');
            out.Number(y + style.margin);
            out.Put('h');
            out.Number(run);
            out.Put("v1h-");
            out.Number(run);
            out.Put('z');
        });
        out.Done();
        svg += "\"/>\n";
    } else {
        svg += "\t\t<g id=\"Pattern\" transform=\"translate(" + std::to_string(style.margin) + "," +
               std::to_string(style.margin) + ")\">\n";
        const std::string end = "\" height=\"1\" " + dark + "/>\n";
        // 26 is the fixed text before the three numbers: 12, 5 and 9 characters.
        Cursor out(svg, modules * (26 + 3 * digits + end.size()));
        ForEachDarkRun(symbol, style.svgRle, [&](int32_t x, int32_t y, int32_t run) {
            out.Put("\t\t\t<rect x=\"");
            out.Number(x);
            out.Put("\" y=\"");
            out.Number(y);
            out.Put("\" width=\"");
            out.Number(run);
            out.Put(end);
        });
        out.Done();
        svg += "\t\t</g>\n";
    }
    svg += "\t</g>\n</svg>\n";
    return svg;
}

}  // namespace cli
