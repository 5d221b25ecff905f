#include "cli/writers.h"

namespace cli {

std::string RenderXpm(const SymbolView& symbol, const Style& style) {
    const int32_t width = Across(symbol, style) * style.scale;
    const int32_t height = Down(symbol, style) * style.scale;
    std::string xpm = "/* XPM */\nstatic const char *const qrcode_xpm[] = {\n/* width height ncolors chars_per_pixel */\n\"" +
                      std::to_string(width) + " " + std::to_string(height) + " 2 1\",\n/* colors */\n\"F c " +
                      Hex(style.dark) + "\",\n\"B c " + Hex(style.light) + "\",\n/* pixels */\n";
    // A module row's pixel row once, then as often as the scale repeats it.
    xpm.reserve(xpm.size() + size_t(height) * size_t(width + 4) + 3);
    std::string line;
    for (int32_t y = 0; y < Down(symbol, style); ++y) {
        line = "\"";
        ForEachRun(symbol, style, y, [&](bool dark, int32_t length) {
            line.append(size_t(length) * size_t(style.scale), dark ? 'F' : 'B');
        });
        line += "\",\n";
        for (int32_t i = 0; i < style.scale; ++i) xpm += line;
    }
    // The last row ends the list.
    xpm.erase(xpm.size() - 2, 1);
    return xpm + "};\n";
}

}  // namespace cli
