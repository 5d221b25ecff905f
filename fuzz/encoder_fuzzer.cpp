// The encoder under arbitrary bytes and settings: an encode either raises one
// of its two exceptions or leaves a well-formed symbol and a consistent bitmap.
#include "encoder/qr_encoder.h"
#include "tests/support/mask_reference.h"
#include "tests/support/bitmap_reference.h"
#include "tests/support/symbol_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

// Settings bytes: level, version (high bit: automatic), maxVersion, mask,
// module size, flags (byteModeOnly, the fewest-bits segmentation, an ECI of
// none, 20, 26 or 1000, kanjiMode off, with the fewest bits every Kanji kept
// in Kanji mode); the rest is the text.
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
    encoder.segmentation = !(data[5] & 2) ? Segmentation::Greedy
                           : data[5] & 32 ? Segmentation::OptimalKanji
                                          : Segmentation::Optimal;
    static const int32_t kEci[] = {-1, 20, 26, 1000};
    encoder.eciDesignator = kEci[(data[5] >> 2) & 3];
    encoder.kanjiMode = !(data[5] & 16);
    int32_t fixedVersion = encoder.version, fixedMask = encoder.mask;
    encoder.SetText(std::string_view(reinterpret_cast<const char*>(data + 6), size - 6));

    try {
        encoder.Encode();
    } catch (const EVyQRVerSizeOver&) {
        int32_t expected = encoder.autoVersion ? std::min(encoder.minimalVersion, encoder.maxVersion) : fixedVersion;
        if (encoder.version != expected || encoder.version >= encoder.minimalVersion)
            Fail("size error raised although the version holds the text");
        return 0;
    } catch (const EVyQRKanjiCode&) {
        if (encoder.byteModeOnly) Fail("double-byte error in byte-only mode");
        if (encoder.segmentation != Segmentation::Greedy) Fail("double-byte error with the fewest-bits plan");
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
    if (std::string why = bmpref::CheckBitmap(encoder, bmp.data, bmp.size); !why.empty()) Fail("bitmap:", why);
    encoder.mask = -1;
    return 0;
}
