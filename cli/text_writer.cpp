#include <cstdio>

#include "cli/writers.h"

namespace cli {

namespace {

// Dark at (x, y) counted from the quiet zone's corner; the quiet zone is light.
bool DarkAt(const QrEncoder& symbol, const Style& style, int32_t x, int32_t y) {
    const int32_t n = symbol.Size();
    x -= style.margin;
    y -= style.margin;
    return x >= 0 && x < n && y >= 0 && y < n && symbol.IsDark(x, y);
}

int32_t Side(const QrEncoder& symbol, const Style& style) { return symbol.Size() + 2 * style.margin; }

}  // namespace

std::string RenderUtf8(const QrEncoder& symbol, const Style& style) {
    static const char* const kCells[4] = {" ", "\u2580", "\u2584", "\u2588"};  // by upper | lower << 1
    const int32_t side = Side(symbol, style);
    std::string text;
    for (int32_t y = 0; y < side; y += 2) {
        for (int32_t x = 0; x < side; ++x)
            text += kCells[DarkAt(symbol, style, x, y) | DarkAt(symbol, style, x, y + 1) << 1];
        text += '\n';
    }
    return text;
}

std::string RenderAnsi(const QrEncoder& symbol, const Style& style) {
    auto escape = [](int layer, const Rgb& c) {
        char code[32];
        std::snprintf(code, sizeof code, "\x1b[%d;2;%d;%d;%dm", layer, c.red, c.green, c.blue);
        return std::string(code);
    };
    const std::string dark[2] = {escape(38, style.dark), escape(48, style.dark)};
    const std::string light[2] = {escape(38, style.light), escape(48, style.light)};
    const int32_t side = Side(symbol, style);
    std::string text;
    for (int32_t y = 0; y < side; y += 2) {
        int upper = -1, lower = -1;  // colours in effect on this line; -1 none yet
        for (int32_t x = 0; x < side; ++x) {
            int u = DarkAt(symbol, style, x, y), l = DarkAt(symbol, style, x, y + 1);
            if (u != upper) text += u ? dark[0] : light[0];
            if (l != lower) text += l ? dark[1] : light[1];
            upper = u, lower = l;
            text += "\u2580";
        }
        text += "\x1b[0m\n";
    }
    return text;
}

std::string RenderAscii(const QrEncoder& symbol, const Style& style) {
    const int32_t side = Side(symbol, style);
    std::string text;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) text += DarkAt(symbol, style, x, y) ? "##" : "  ";
        text += '\n';
    }
    return text;
}

}  // namespace cli
