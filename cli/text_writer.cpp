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
    for (int32_t y = 0; y < down; ++y) {
        int current = -1;  // colour whose escape is in effect on this line; -1 none yet
        ForEachRun(symbol, style, y, [&](bool dark, int32_t length) {
            if (escapes && int(dark) != current) out.Put(dark ? darkEscape : lightEscape);
            current = dark;
            const std::string_view cell = dark ? darkCell : lightCell;
            for (int32_t i = 0; i < length; ++i, out.at += 2) std::memcpy(out.at, cell.data(), 2);
        });
        if (escapes) out.Put(kReset);
        *out.at++ = '\n';
    }
    out.Done();
    return text;
}

// Two module rows per line in half blocks; inkDark: the ink draws the dark
// modules (for a light background), otherwise the light ones. A symbol of
// an odd number of rows ends with a light lower half.
std::string RenderHalfBlocks(const SymbolView& symbol, const Style& style, bool inkDark, std::string_view prefix) {
    // By upper | lower << 1: a space, U+2580, U+2584 and U+2588 in UTF-8.
    static constexpr struct {
        char bytes[3];
        int length;
    } kCells[4] = {{{' '}, 1}, {{'\xe2', '\x96', '\x80'}, 3}, {{'\xe2', '\x96', '\x84'}, 3}, {{'\xe2', '\x96', '\x88'}, 3}};
    const int32_t across = Across(symbol, style);
    const int32_t down = Down(symbol, style);
    std::string text;
    Cursor out(text, size_t(down + 1) / 2 * (prefix.size() + 3 * size_t(across) + kReset.size() + 1));
    const auto put = [&](int cell) {
        const auto& c = kCells[cell];
        out.at[0] = c.bytes[0], out.at[1] = c.bytes[1], out.at[2] = c.bytes[2];
        out.at += c.length;
    };
    // Quiet zone, and the lower half past the last row: light.
    const int quiet = (!inkDark) | (!inkDark) << 1;
    ModuleRow upper, lower;
    for (int32_t y = 0; y < down; y += 2) {
        out.Put(prefix);
        const int32_t su = y - style.margin, sl = su + 1;
        const bool hasUpper = su >= 0 && su < symbol.rows, hasLower = y + 1 < down && sl >= 0 && sl < symbol.rows;
        if (!hasUpper && !hasLower) {
            for (int32_t x = 0; x < across; ++x) put(quiet);
        } else {
            if (hasUpper) symbol.Row(su, upper);
            if (hasLower) symbol.Row(sl, lower);
            for (int32_t x = 0; x < style.margin; ++x) put(quiet);
            for (int32_t x = 0; x < symbol.columns; ++x)
                put(((hasUpper && upper.Dark(x)) == inkDark) | ((hasLower && lower.Dark(x)) == inkDark) << 1);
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
