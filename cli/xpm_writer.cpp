/*
 * Builds an X PixMap as C source in one string: size and two colours first, then a quoted string
 * per pixel row.
 */
#include "cli/writers.h"

namespace cli {

std::string RenderXpm(const SymbolView& symbol, const Style& style) {
    const int32_t width = Across(symbol, style) * style.scale;
    const int32_t height = Down(symbol, style) * style.scale;
    // The keys F and B declared here must match the letters the pixel rows use.
    std::string xpm = "/* XPM */\nstatic const char *const qrcode_xpm[] = {\n/* width height ncolors chars_per_pixel */\n\"" +
                      std::to_string(width) + " " + std::to_string(height) + " 2 1\",\n/* colors */\n\"F c " +
                      Hex(style.dark) + "\",\n\"B c " + Hex(style.light) + "\",\n/* pixels */\n";
    for (int32_t y = 0; y < height; ++y) {
        std::string row = "\"";
        // Integer division maps pixels to modules: at scale 4, pixels 4 to 7 all give module 1.
        for (int32_t x = 0; x < width; ++x)
            row += DarkAt(symbol, style, x / style.scale, y / style.scale) ? 'F' : 'B';
        // The last row takes no comma.
        xpm += row + (y + 1 < height ? "\",\n" : "\"\n");
    }
    return xpm + "};\n";
}

}  // namespace cli
