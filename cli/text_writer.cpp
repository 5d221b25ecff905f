#include <algorithm>
#include <cstring>
#include <string_view>

#include "cli/writers.h"

namespace cli {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

// Writes into a string sized beforehand for the most the text can take,
// cut to what was written at the end.
struct Cursor {
    std::string& text;
    char* at;
    Cursor(std::string& out, size_t most) : text(out) {
        text.resize(most);
        at = text.data();
    }
    void Put(std::string_view s) {
        std::memcpy(at, s.data(), s.size());
        at += s.size();
    }
    void Done() { text.resize(size_t(at - text.data())); }
};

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
        const ImageRow row(symbol, style, y);
        int current = -1;  // colour whose escape is in effect on this line; -1 none yet
        for (int32_t x = 0; x < across; ++x) {
            const int dark = row.Dark(x);
            if (escapes && dark != current) out.Put(dark ? darkEscape : lightEscape);
            current = dark;
            const std::string_view cell = dark ? darkCell : lightCell;
            out.at[0] = cell[0], out.at[1] = cell[1], out.at += 2;
        }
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
    for (int32_t y = 0; y < down; y += 2) {
        out.Put(prefix);
        const ImageRow upperRow(symbol, style, y), lowerRow(symbol, style, y + 1);
        for (int32_t x = 0; x < across; ++x) {
            const int upper = upperRow.Dark(x) == inkDark;
            const int lower = y + 1 < down ? lowerRow.Dark(x) == inkDark : !inkDark;
            const auto& cell = kCells[upper | lower << 1];
            out.at[0] = cell.bytes[0], out.at[1] = cell.bytes[1], out.at[2] = cell.bytes[2];
            out.at += cell.length;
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
