// The encoder under arbitrary bytes and settings: an encode either raises one
// of its two exceptions or leaves a well-formed symbol and a consistent bitmap.
#include "encoder/qr_encoder.h"
#include "property/mask_reference.h"
#include "support/symbol_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The bitmap read field by field and pixel by pixel against the matrix:
// bottom-up rows, a light quiet zone of four modules, zero padding bits
// after symbol rows and one bits after quiet-zone rows.
void CheckBitmap(const QrEncoder& e, const uint8_t* bmp, int32_t w, int32_t stride) {
    const uint32_t pixelBytes = uint32_t(w * stride);
    const uint32_t fields[][3] = {{2, 4, 62 + pixelBytes}, {6, 4, 0},  {10, 4, 62}, {14, 4, 40},
                                  {18, 4, uint32_t(w)},   {22, 4, uint32_t(w)},     {26, 2, 1},
                                  {28, 2, 1},             {30, 4, 0},  {34, 4, pixelBytes},
                                  {38, 4, 0},             {42, 4, 0},  {46, 4, 2},  {50, 4, 2}};
    if (bmp[0] != 'B' || bmp[1] != 'M') Fail("bitmap signature");
    for (const auto& f : fields)
        if ((f[1] == 4 ? Le32(bmp + f[0]) : Le16(bmp + f[0])) != f[2])
            Fail("bitmap header field at", std::to_string(f[0]));
    for (int i = 0; i < 4; ++i)
        if (bmp[54 + i] != e.darkColor[i] || bmp[58 + i] != e.lightColor[i]) Fail("bitmap palette");

    const int32_t n = e.Size(), size = e.moduleSize, quiet = 4 * size;
    const uint8_t* pixels = bmp + 62;
    for (int32_t row = 0; row < w; ++row) {
        const uint8_t* stored = pixels + size_t(w - 1 - row) * size_t(stride);  // picture row `row`
        if (row % size != 0) {
            // Every pixel row of a module row is the same as its first.
            if (std::memcmp(stored, stored + stride, size_t(stride)) != 0) Fail("pixel rows of one module differ");
            continue;
        }
        const int32_t y = row / size - 4;
        for (int32_t col = 0; col < stride * 8; ++col) {
            int bit = stored[col >> 3] >> (7 - (col & 7)) & 1;
            int32_t x = (col - quiet) / size;
            bool inSymbol = y >= 0 && y < n && col >= quiet && x < n;
            bool quietRow = y < 0 || y >= n;  // all ones, padding included
            int expected = quietRow ? 1 : col >= w ? 0 : inSymbol ? !e.IsDark(x, y) : 1;
            if (bit != expected)
                Fail("pixel", "(" + std::to_string(col) + ", " + std::to_string(row) + ") of a " +
                                  std::to_string(w) + "-pixel image");
        }
    }
}

}  // namespace

// Settings bytes: level, version (high bit: automatic), maxVersion, mask,
// module size, byteModeOnly; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    static QrEncoder encoder;  // reused, as a second Encode of one object must work too
    encoder.level = static_cast<ErrorCorrectionLevel>(data[0] & 3);
    encoder.autoVersion = data[1] & 0x80;
    encoder.version = 1 + (data[1] & 0x7F) % 40;
    encoder.maxVersion = 1 + data[2] % 40;
    encoder.mask = data[3] % 9 - 1;
    encoder.moduleSize = 1 + data[4] % 12;
    encoder.byteModeOnly = data[5] & 1;
    int32_t fixedVersion = encoder.version, fixedMask = encoder.mask;
    encoder.SetText(std::string(reinterpret_cast<const char*>(data + 6), size - 6));

    try {
        encoder.Encode();
    } catch (const EVyQRVerSizeOver&) {
        int32_t expected = encoder.autoVersion ? std::min(encoder.minimalVersion, encoder.maxVersion) : fixedVersion;
        if (encoder.version != expected || encoder.version >= encoder.minimalVersion)
            Fail("size error raised although the version holds the text");
        return 0;
    } catch (const EVyQRKanjiCode&) {
        if (encoder.byteModeOnly) Fail("double-byte error in byte-only mode");
        return 0;
    }

    if (encoder.minimalVersion < 1 || encoder.minimalVersion > 40) Fail("minimalVersion out of range");
    if (encoder.autoVersion ? encoder.version != encoder.minimalVersion : encoder.version != fixedVersion)
        Fail("wrong version chosen");
    if (fixedMask >= 0 && encoder.mask != fixedMask) Fail("fixed mask not kept");
    if (std::string why = testsupport::CheckSymbol(encoder); !why.empty()) Fail("symbol:", why);
    if (std::string why = maskref::CheckMask(encoder, fixedMask < 0); !why.empty()) Fail("mask:", why);
    if (encoder.GetImageGeometry().imageWidth != -1) Fail("geometry not reset by Encode");

    BitmapBuffer bmp = encoder.GetBitmap();
    const ImageGeometry& g = encoder.GetImageGeometry();
    int32_t n = encoder.Size(), w = encoder.moduleSize * (n + 8);
    int32_t stride = (w + 31) / 32 * 4;
    if (g.moduleColumns != n || g.moduleRows != n || g.imageWidth != w || g.imageHeight != w ||
        g.imageSize != 62 + w * stride)
        Fail("geometry");
    if (bmp.data == nullptr || bmp.size != uint32_t(g.imageSize)) Fail("bitmap size");
    CheckBitmap(encoder, bmp.data, w, stride);
    encoder.mask = -1;
    return 0;
}
