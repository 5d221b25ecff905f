// Image and text forms of a finished symbol. Each reads the symbol only
// through a SymbolView, so it knows nothing of the encoder's insides.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/options.h"
#include <kvadriks/kvadriks.h>
#include <kvadriks/qr_encoder.h>
#include <kvadriks/qr_family.h>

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

// The same row as 64-bit words, module x at bit 63 - x % 64 of word x / 64,
// for finding where a run of one colour ends.
struct RowWords {
    static constexpr int32_t kWords = (QrEncoder::kStride + 63) / 64;
    uint64_t w[kWords] = {};
    int32_t columns = 0;
    RowWords(const ModuleRow& row, int32_t n) : columns(n) {
        const int32_t bytes = kvadriks::PackedRowBytes(n);
        for (int32_t i = 0; i * 8 < bytes; ++i) {
            uint64_t word = 0;  // made in a register: byte stores into it would stall the loads after
            for (int32_t b = 0; b < 8; ++b) word = word << 8 | (i * 8 + b < bytes ? row.bits[i * 8 + b] : 0u);
            w[i] = word;
        }
    }
    // Calls runs(start, end) for each run of dark modules from the left, by
    // the places where the colour changes, taken a word at a time (bits past
    // the row are 0, so a run at its end ends there).
    template <class Runs>
    void DarkRuns(Runs runs) const {
        uint64_t before = 0;  // the last module of the word before
        int32_t start = 0;
        bool inRun = false;
        for (int32_t i = 0; i <= columns / 64; ++i) {
            const uint64_t word = i < kWords ? w[i] : 0;
            uint64_t changes = word ^ (word >> 1 | before << 63);
            before = word & 1;
            while (changes) {
                const int lead = std::countl_zero(changes);
                changes ^= (uint64_t(1) << 63) >> lead;
                const int32_t x = 64 * i + lead;
                if (inRun) runs(start, x);
                start = x;
                inRun = !inRun;
            }
        }
    }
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
    ModuleRow packed;
    symbol.Row(sy, packed);
    const RowWords row(packed, symbol.columns);
    // The quiet zone joins the light runs at the ends.
    int32_t light = style.margin, x = 0;
    row.DarkRuns([&](int32_t start, int32_t end) {
        light += start - x;
        if (light) run(false, light);
        run(true, end - start);
        light = 0;
        x = end;
    });
    light += symbol.columns - x + style.margin;
    if (light) run(false, light);
}

// Calls draw(x, y, length) for each run of dark modules along a row, in
// symbol coordinates, rows from the top; a run is one module unless merge.
template <class Draw>
void ForEachDarkRun(const SymbolView& symbol, bool merge, Draw draw) {
    ModuleRow packed;
    for (int32_t y = 0; y < symbol.rows; ++y) {
        symbol.Row(y, packed);
        const RowWords row(packed, symbol.columns);
        row.DarkRuns([&](int32_t start, int32_t end) {
            if (merge)
                draw(start, y, end - start);
            else
                for (int32_t x = start; x < end; ++x) draw(x, y, 1);
        });
    }
}

// 0-999 in decimal, for Cursor::Number.
struct SmallNumbers {
    struct Entry {
        char digits[3];
        uint8_t length;
    } numbers[1000];
    constexpr SmallNumbers() : numbers{} {
        for (int v = 0; v < 1000; ++v) {
            Entry& e = numbers[v];
            e.length = uint8_t(v >= 100 ? 3 : v >= 10 ? 2 : 1);
            for (int i = e.length - 1, rest = v; i >= 0; --i, rest /= 10) e.digits[i] = char('0' + rest % 10);
        }
    }
};
inline constexpr SmallNumbers kSmallNumbers{};

// Writes into a string grown beforehand by the most that may follow (no
// checks on the way), cut to what was written when done. Some writes store
// a few bytes past their end, which the next write covers: the string has
// kSlack bytes more for them.
struct Cursor {
    static constexpr size_t kSlack = 16;
    std::string& text;
    char* at;
    Cursor(std::string& out, size_t most) : text(out) {
        const size_t start = out.size();
        out.resize(start + most + kSlack);
        at = out.data() + start;
    }
    void Put(std::string_view s) {
        std::memcpy(at, s.data(), s.size());
        at += s.size();
    }
    void Put(char c) { *at++ = c; }
    // count copies of a two-character cell, eight bytes a store.
    void Cells(std::string_view cell, int32_t count) {
        uint64_t four = 0;
        for (int i = 0; i < 4; ++i) std::memcpy(reinterpret_cast<char*>(&four) + 2 * i, cell.data(), 2);
        const size_t bytes = 2 * size_t(count);
        for (size_t i = 0; i < bytes; i += 8) std::memcpy(at + i, &four, 8);
        at += bytes;
    }
    void Number(int32_t v) {
        if (v >= 0 && v < 1000) {
            // Three digit places copied at once, the number's own kept.
            const auto& n = kSmallNumbers.numbers[v];
            std::memcpy(at, n.digits, 3);
            at += n.length;
        } else {
            at = std::to_chars(at, at + 11, v).ptr;
        }
    }
    void Done() { text.resize(size_t(at - text.data())); }
};

// Decimal digits of v >= 0: the room Cursor::Number takes for it and less.
inline size_t Digits(int32_t v) {
    size_t n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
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
