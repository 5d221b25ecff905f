// A plain reading of the 1-bit bitmap, field by field and pixel by pixel,
// against the encoder's matrix: bottom-up rows, a light quiet zone of four
// modules, zero padding bits after symbol rows and one bits after quiet-zone
// rows. For the fuzzer and the regression cases.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "encoder/qr_encoder.h"

namespace bmpref {

inline uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Empty when the image is right; otherwise the first thing that is wrong.
inline std::string CheckBitmap(const QrEncoder& e, const uint8_t* bmp, uint32_t size) {
    const int32_t n = e.Size(), scale = e.moduleSize, quiet = 4 * scale;
    const int32_t w = scale * (n + 8);
    const int32_t stride = (w + 31) / 32 * 4;
    const uint32_t pixelBytes = uint32_t(w * stride);
    if (!bmp || size != 62 + pixelBytes) return "bitmap of " + std::to_string(size) + " bytes";
    const uint32_t fields[][3] = {{2, 4, 62 + pixelBytes}, {6, 4, 0},  {10, 4, 62}, {14, 4, 40},
                                  {18, 4, uint32_t(w)},   {22, 4, uint32_t(w)},     {26, 2, 1},
                                  {28, 2, 1},             {30, 4, 0},  {34, 4, pixelBytes},
                                  {38, 4, 0},             {42, 4, 0},  {46, 4, 2},  {50, 4, 2}};
    if (bmp[0] != 'B' || bmp[1] != 'M') return "bitmap signature";
    for (const auto& f : fields)
        if ((f[1] == 4 ? Le32(bmp + f[0]) : Le16(bmp + f[0])) != f[2])
            return "bitmap header field at offset " + std::to_string(f[0]);
    for (int i = 0; i < 3; ++i)  // blue, green, red; the reserved byte is 0
        if (bmp[54 + i] != e.darkColor[i] || bmp[58 + i] != e.lightColor[i]) return "bitmap palette";
    if (bmp[57] != 0 || bmp[61] != 0) return "bitmap palette reserved byte";

    const uint8_t* pixels = bmp + 62;
    for (int32_t row = 0; row < w; ++row) {
        const uint8_t* stored = pixels + size_t(w - 1 - row) * size_t(stride);  // picture row `row`
        if (row % scale != 0) {
            // Every pixel row of a module row is the same as its first.
            if (std::memcmp(stored, stored + stride, size_t(stride)) != 0)
                return "pixel row " + std::to_string(row) + " differs from the row above it";
            continue;
        }
        const int32_t y = row / scale - 4;
        const bool quietRow = y < 0 || y >= n;
        for (int32_t col = 0; col < stride * 8; ++col) {
            int bit = stored[col >> 3] >> (7 - (col & 7)) & 1;
            int32_t x = (col - quiet) / scale;
            bool inSymbol = col >= quiet && x < n;
            int expected = quietRow ? 1 : col >= w ? 0 : inSymbol ? !e.IsDark(x, y) : 1;
            if (bit != expected)
                return "pixel (" + std::to_string(col) + ", " + std::to_string(row) + ") of a " + std::to_string(w) +
                       "-pixel image is " + (bit ? "1" : "0");
        }
    }
    return {};
}

}  // namespace bmpref
