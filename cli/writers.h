// Image and text forms of a finished symbol. Each reads the symbol only
// through a SymbolView, so it knows nothing of the encoder's insides.
#pragma once

#include <charconv>
#include <string>

#include "cli/options.h"
#include "encoder/kvadriks.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_family.h"

namespace cli {

struct Style {
    int32_t margin = 4;  // quiet zone, modules
    int32_t scale = 4;   // pixels per module
    int32_t dpi = 72;    // pixels per inch: PNG resolution, EPS and SVG printed size
    Colour dark{0, 0, 0, 255};
    Colour light{255, 255, 255, 255};
    bool svgRle = false, svgPath = false, svgInline = false;
};

// One module row as the library packs it: module x at bit 7 - x % 8 of
// byte x / 8, 1 for dark.
struct ModuleRow {
    uint8_t bits[kvadriks::PackedRowBytes(QrEncoder::kStride)] = {};
    bool Dark(int32_t x) const { return bits[x >> 3] >> (7 - (x & 7)) & 1; }
};

// What the writers draw: a QR Code, Micro QR or rMQR module matrix.
struct SymbolView {
    int32_t columns = 0;
    int32_t rows = 0;
    const uint8_t* modules = nullptr;  // row-major, stride apart; ModuleFlags::Dark marks the dark ones
    int32_t stride = 0;
    // Row y, 0 <= y < rows.
    void Row(int32_t y, ModuleRow& row) const {
        kvadriks::PackModuleRow(modules + size_t(y) * size_t(stride), columns, row.bits);
    }
};
inline SymbolView ViewOf(const QrEncoder& e) { return {e.Size(), e.Size(), e.Modules(), QrEncoder::kStride}; }
inline SymbolView ViewOf(const QrFamilyEncoder& e) {
    return {e.Width(), e.Height(), e.Modules(), QrFamilyEncoder::kStride};
}

// Calls run(dark, length) for each run of one colour along row y of the
// image in modules, from the left: y counted from the quiet zone's top, the
// quiet zone light.
template <class Run>
void ForEachRun(const SymbolView& symbol, const Style& style, int32_t y, Run run) {
    const int32_t sy = y - style.margin;
    if (sy < 0 || sy >= symbol.rows) {
        run(false, symbol.columns + 2 * style.margin);
        return;
    }
    ModuleRow row;
    symbol.Row(sy, row);
    bool dark = false;
    int32_t length = style.margin;
    for (int32_t x = 0; x < symbol.columns; ++x) {
        if (row.Dark(x) == dark) {
            ++length;
            continue;
        }
        if (length) run(dark, length);
        dark = !dark;
        length = 1;
    }
    if (dark) {
        run(true, length);
        length = 0;
    }
    if (length + style.margin) run(false, length + style.margin);
}

// Calls draw(x, y, length) for each run of dark modules along a row, in
// symbol coordinates, rows from the top; a run is one module unless merge.
template <class Draw>
void ForEachDarkRun(const SymbolView& symbol, bool merge, Draw draw) {
    const int32_t n = symbol.columns;
    ModuleRow row;
    for (int32_t y = 0; y < symbol.rows; ++y) {
        symbol.Row(y, row);
        for (int32_t x = 0; x < n;) {
            if (!row.Dark(x)) {
                ++x;
                continue;
            }
            int32_t run = 1;
            if (merge)
                while (x + run < n && row.Dark(x + run)) ++run;
            draw(x, y, run);
            x += run;
        }
    }
}

// Appends the decimal digits of v.
inline void AppendNumber(std::string& out, int32_t v) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, size_t(end - digits));
}

// Modules across and down, quiet zone included.
inline int32_t Across(const SymbolView& symbol, const Style& style) { return symbol.columns + 2 * style.margin; }
inline int32_t Down(const SymbolView& symbol, const Style& style) { return symbol.rows + 2 * style.margin; }

// PNG: 1-bit (greyscale for opaque black on white, else a two-entry palette
// with the opacities); PNG32: 8-bit RGBA. Both with the resolution.
bool RenderPng(const SymbolView& symbol, const Style& style, bool rgba, std::string& out, std::string& error);
// The pixels of module row y (quiet zone included) as PNG scanline bytes:
// 1 bit a pixel, the first in the high bit, set for light (greyscale white,
// palette index 1), the last byte's padding 0; or 8-bit RGBA.
void PackPixelRow(const SymbolView& symbol, const Style& style, int32_t y, uint8_t* row);
void ColourPixelRow(const SymbolView& symbol, const Style& style, int32_t y, uint8_t* row);
// SVG as qrencode writes it: a rectangle per dark module, per run (svgRle),
// or one path (svgPath); its printed size from the resolution.
std::string RenderSvg(const SymbolView& symbol, const Style& style);
// Encapsulated PostScript, one filled rectangle per run of dark modules.
std::string RenderEps(const SymbolView& symbol, const Style& style);
// X PixMap, one character per pixel.
std::string RenderXpm(const SymbolView& symbol, const Style& style);
// The terminal types (IsTextType), as qrencode draws them.
std::string RenderText(const SymbolView& symbol, const Style& style, OutputType type);
// "#rrggbb".
std::string Hex(const Colour& c);
// Points of a length in pixels at dpi, to three decimals at most.
std::string Points(int32_t pixels, int32_t dpi);
// ANSI, ANSI256, ASCII and ASCIIi draw a module as two characters, the
// half-block types as one.
bool TwoColumnsPerModule(OutputType type);
// Characters across one line of a text type.
int32_t TextColumns(const SymbolView& symbol, const Style& style, OutputType type);

}  // namespace cli
