#include <algorithm>
#include <cstring>
#include <string_view>

#include "cli/writers.h"

namespace cli {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

// Two characters per module, one line per module row, each run of one
// colour behind its own escape (ANSI, ANSI256) or as "##" and spaces (ASCII).
std::string RenderCells(const SymbolView& symbol, const Style& style, std::string_view darkCell,
                        std::string_view lightCell, std::string_view darkEscape, std::string_view lightEscape) {
    const int32_t across = Across(symbol, style);
    const int32_t down = Down(symbol, style);
    const bool escapes = !darkEscape.empty();
    const size_t escape = std::max(darkEscape.size(), lightEscape.size());
    std::string text;
    Cursor out(text, size_t(down) * (size_t(across) * (2 + escape) + kReset.size() + 1));
    if (!escapes) {
        // No escapes: the sixteen characters of eight modules looked up by
        // their packed byte, made once for the pair of cells.
        struct Table {
            char dark[2] = {}, light[2] = {};
            char cells[256][16];
        };
        thread_local Table table;
        if (std::string_view(table.dark, 2) != darkCell || std::string_view(table.light, 2) != lightCell) {
            std::memcpy(table.dark, darkCell.data(), 2);
            std::memcpy(table.light, lightCell.data(), 2);
            for (int byte = 0; byte < 256; ++byte)
                for (int i = 0; i < 8; ++i)
                    std::memcpy(table.cells[byte] + 2 * i, byte >> (7 - i) & 1 ? table.dark : table.light, 2);
        }
        ModuleRow row;
        for (int32_t y = 0; y < down; ++y) {
            const int32_t sy = y - style.margin;
            if (sy < 0 || sy >= symbol.rows) {
                out.Cells(lightCell, across);
            } else {
                symbol.Row(sy, row);
                out.Cells(lightCell, style.margin);
                for (int32_t x = 0; x < symbol.columns; x += 8) {
                    std::memcpy(out.at, table.cells[row.bits[x / 8]], 16);
                    out.at += 2 * std::min<int32_t>(8, symbol.columns - x);
                }
                out.Cells(lightCell, style.margin);
            }
            *out.at++ = '\n';
        }
        out.Done();
        return text;
    }
    for (int32_t y = 0; y < down; ++y) {
        int current = -1;  // colour whose escape is in effect on this line; -1 none yet
        ForEachRun(symbol, style, y, [&](bool dark, int32_t length) {
            if (int(dark) != current) out.Put(dark ? darkEscape : lightEscape);
            current = dark;
            out.Cells(dark ? darkCell : lightCell, length);
        });
        out.Put(kReset);
        *out.at++ = '\n';
    }
    out.Done();
    return text;
}

// A half block by upper | lower << 1 (1: ink): a space, U+2580, U+2584 and
// U+2588 in UTF-8.
struct HalfBlock {
    char bytes[3];
    uint8_t length;
};
constexpr HalfBlock kHalfBlocks[4] = {
    {{' '}, 1}, {{'\xe2', '\x96', '\x80'}, 3}, {{'\xe2', '\x96', '\x84'}, 3}, {{'\xe2', '\x96', '\x88'}, 3}};

// Four columns of two rows as their half blocks, by inkDark and the four
// upper modules' dark bits << 4 | the four lower ones'.
struct FourHalfBlocks {
    struct Entry {
        char bytes[12];
        uint8_t length;
    } cells[2][256];
    constexpr FourHalfBlocks() : cells{} {
        for (int ink = 0; ink < 2; ++ink)
            for (int bits = 0; bits < 256; ++bits) {
                Entry& e = cells[ink][bits];
                for (int i = 0; i < 4; ++i) {
                    const int upper = (bits >> (7 - i) & 1) == ink, lower = (bits >> (3 - i) & 1) == ink;
                    const HalfBlock& c = kHalfBlocks[upper | lower << 1];
                    for (int b = 0; b < c.length; ++b) e.bytes[e.length++] = c.bytes[b];
                }
            }
    }
};
constexpr FourHalfBlocks kFourHalfBlocks{};

// Two module rows per line in half blocks; inkDark: the ink draws the dark
// modules (for a light background), otherwise the light ones. A symbol of
// an odd number of rows ends with a light lower half.
std::string RenderHalfBlocks(const SymbolView& symbol, const Style& style, bool inkDark, std::string_view prefix) {
    const int32_t across = Across(symbol, style);
    const int32_t down = Down(symbol, style);
    std::string text;
    Cursor out(text, size_t(down + 1) / 2 * (prefix.size() + 3 * size_t(across) + kReset.size() + 1));
    const auto put = [&](int cell) {
        const HalfBlock& c = kHalfBlocks[cell];
        out.at[0] = c.bytes[0], out.at[1] = c.bytes[1], out.at[2] = c.bytes[2];
        out.at += c.length;
    };
    // Quiet zone, and the lower half past the last row: light.
    const int quiet = (!inkDark) | (!inkDark) << 1;
    const auto& four = kFourHalfBlocks.cells[inkDark];
    ModuleRow upper, lower;
    for (int32_t y = 0; y < down; y += 2) {
        out.Put(prefix);
        const int32_t su = y - style.margin, sl = su + 1;
        const bool hasUpper = su >= 0 && su < symbol.rows, hasLower = y + 1 < down && sl >= 0 && sl < symbol.rows;
        if (!hasUpper && !hasLower) {
            for (int32_t x = 0; x < across; ++x) put(quiet);
        } else {
            upper = lower = ModuleRow{};
            if (hasUpper) symbol.Row(su, upper);
            if (hasLower) symbol.Row(sl, lower);
            for (int32_t x = 0; x < style.margin; ++x) put(quiet);
            int32_t x = 0;
            for (; x + 4 <= symbol.columns; x += 4) {
                const int shift = x & 4 ? 0 : 4;
                const auto& e = four[(upper.bits[x / 8] >> shift & 15) << 4 | (lower.bits[x / 8] >> shift & 15)];
                std::memcpy(out.at, e.bytes, 12);
                out.at += e.length;
            }
            for (; x < symbol.columns; ++x) put((upper.Dark(x) == inkDark) | (lower.Dark(x) == inkDark) << 1);
            for (int32_t x = 0; x < style.margin; ++x) put(quiet);
        }
        if (!prefix.empty()) out.Put(kReset);
        *out.at++ = '\n';
    }
    out.Done();
    return text;
}

}  // namespace

bool TwoColumnsPerModule(OutputType type) {
    return type == OutputType::Ansi || type == OutputType::Ansi256 || type == OutputType::Ascii ||
           type == OutputType::AsciiInverted;
}

int32_t TextColumns(const SymbolView& symbol, const Style& style, OutputType type) {
    return Across(symbol, style) * (TwoColumnsPerModule(type) ? 2 : 1);
}

std::string RenderText(const SymbolView& symbol, const Style& style, OutputType type) {
    switch (type) {
        case OutputType::Ansi: return RenderCells(symbol, style, "  ", "  ", "\x1b[40m", "\x1b[47m");
        case OutputType::Ansi256: return RenderCells(symbol, style, "  ", "  ", "\x1b[48;5;16m", "\x1b[48;5;231m");
        case OutputType::Ascii: return RenderCells(symbol, style, "##", "  ", "", "");
        case OutputType::AsciiInverted: return RenderCells(symbol, style, "  ", "##", "", "");
        case OutputType::Utf8: return RenderHalfBlocks(symbol, style, false, "");
        case OutputType::Utf8Inverted: return RenderHalfBlocks(symbol, style, true, "");
        // Bright white on black: the ink shows as the light colour.
        case OutputType::AnsiUtf8: return RenderHalfBlocks(symbol, style, false, "\x1b[40;37;1m");
        case OutputType::AnsiUtf8Inverted: return RenderHalfBlocks(symbol, style, true, "\x1b[40;37;1m");
        case OutputType::Ansi256Utf8: return RenderHalfBlocks(symbol, style, false, "\x1b[38;5;231m\x1b[48;5;16m");
        default: return "";
    }
}

}  // namespace cli
