#include <cstdio>

#include "cli/writers.h"

namespace cli {

std::string RenderEps(const SymbolView& symbol, const Style& style) {
    const int32_t across = Across(symbol, style);
    const int32_t down = Down(symbol, style);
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
    // A line of the file per module row, about a quarter of its modules
    // starting a run.
    eps.reserve(eps.size() + size_t(symbol.columns) * size_t(symbol.rows) / 4 * 14 + 32);
    int32_t lastRow = -1;
    ForEachDarkRun(symbol, true, [&](int32_t x, int32_t y, int32_t run) {
        if (lastRow >= 0) eps += y != lastRow ? '\n' : ' ';
        lastRow = y;
        AppendNumber(eps, x + style.margin);
        eps += ' ';
        AppendNumber(eps, down - 1 - y - style.margin);
        eps += ' ';
        AppendNumber(eps, run);
        eps += " r";
    });
    if (lastRow >= 0) eps += '\n';
    eps += "showpage\n%%EOF\n";
    return eps;
}

}  // namespace cli
