// Image and text forms of a finished symbol. Each reads the symbol only
// through Size and IsDark, so it knows nothing of the encoder's insides.
#pragma once

#include <string>

#include "cli/options.h"
#include "encoder/qr_encoder.h"

namespace cli {

struct Style {
    int32_t margin = 4;  // quiet zone, modules
    int32_t scale = 4;   // pixels (PNG) or user units (SVG) per module
    Rgb dark{0, 0, 0};
    Rgb light{255, 255, 255};
};

// 1-bit PNG: greyscale for black on white, else a two-entry palette.
bool RenderPng(const QrEncoder& symbol, const Style& style, std::string& out, std::string& error);
// One path of the dark modules over a background rectangle.
std::string RenderSvg(const QrEncoder& symbol, const Style& style);
// Two module rows per line in half blocks, dark modules as ink.
std::string RenderUtf8(const QrEncoder& symbol, const Style& style);
// Half blocks in 24-bit colour: the foreground paints the upper module, the background the lower.
std::string RenderAnsi(const QrEncoder& symbol, const Style& style);
// "##" for a dark module, two spaces for a light one; a line per module row.
std::string RenderAscii(const QrEncoder& symbol, const Style& style);

}  // namespace cli
