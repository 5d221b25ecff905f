// The module bytes of libqrencode's QRcode: bit 0 dark, the other bits what
// the module is, worked out from the symbol's geometry alone.
#pragma once

#include <cstdint>

namespace qrcompat {

enum ModuleByte : uint8_t {
    kDark = 0x01,
    kErrorCorrection = 0x02,
    kFormat = 0x84,
    kVersion = 0x88,
    kTiming = 0x90,
    kAlignment = 0xA0,
    kFinder = 0xC0,
    kDarkModule = 0x81,  // the one dark module beside the lower-left finder
};

// QR Code of version 1-40: out gets side x side bytes; dark(x, y) tells the
// colour; the first dataBits modules along the placement path are data, the
// rest (check codewords and remainder bits) error correction.
template <class Dark>
void DescribeQrModules(int32_t version, const int32_t* alignment, int32_t alignmentCount, int32_t dataBits,
                       Dark dark, uint8_t* out);
// Micro QR M1-M4, the same way.
template <class Dark>
void DescribeMicroQrModules(int32_t version, int32_t dataBits, Dark dark, uint8_t* out);

namespace detail {

// Walks the data area in placement order (two columns at a time from the
// right, up and down in turn, skipping column skip) over the bytes still 0.
template <class Dark>
void MarkDataArea(int32_t side, int32_t skip, int32_t dataBits, Dark dark, uint8_t* out) {
    int32_t k = 0;
    bool upward = true;
    for (int32_t right = side - 1; right >= 1; right -= 2) {
        if (right == skip) --right;
        for (int32_t i = 0; i < side; ++i) {
            const int32_t y = upward ? side - 1 - i : i;
            for (int32_t x = right; x >= right - 1; --x) {
                uint8_t& m = out[y * side + x];
                if (m != 0) continue;
                m = uint8_t((k < dataBits ? 0 : kErrorCorrection) | (dark(x, y) ? kDark : 0));
                ++k;
            }
        }
        upward = !upward;
    }
}

// Marks a w x h block at (x0, y0), clipped to the symbol, with kind unless already marked.
template <class Dark>
void MarkBlock(int32_t side, int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t kind, Dark dark, uint8_t* out,
               bool over = false) {
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x) {
            if (x < 0 || y < 0 || x >= side || y >= side) continue;
            uint8_t& m = out[y * side + x];
            if (m == 0 || over) m = uint8_t(kind | (dark(x, y) ? kDark : 0));
        }
}

}  // namespace detail

template <class Dark>
void DescribeQrModules(int32_t version, const int32_t* alignment, int32_t alignmentCount, int32_t dataBits,
                       Dark dark, uint8_t* out) {
    using detail::MarkBlock;
    const int32_t side = 17 + 4 * version;
    for (int32_t i = 0; i < side * side; ++i) out[i] = 0;
    // Finders with their separators.
    MarkBlock(side, 0, 0, 8, 8, kFinder, dark, out);
    MarkBlock(side, side - 8, 0, 8, 8, kFinder, dark, out);
    MarkBlock(side, 0, side - 8, 8, 8, kFinder, dark, out);
    // Alignment patterns, but where they would cover a finder.
    for (int32_t i = 0; i < alignmentCount; ++i)
        for (int32_t j = 0; j < alignmentCount; ++j) {
            const int32_t cx = alignment[i], cy = alignment[j];
            const bool corner = (i == 0 && j == 0) || (i == 0 && j == alignmentCount - 1) ||
                                (i == alignmentCount - 1 && j == 0);
            if (!corner) MarkBlock(side, cx - 2, cy - 2, 5, 5, kAlignment, dark, out);
        }
    MarkBlock(side, 8, 6, side - 16, 1, kTiming, dark, out);
    MarkBlock(side, 6, 8, 1, side - 16, kTiming, dark, out);
    // Format information: around the top-left finder, and split over the other two.
    MarkBlock(side, 0, 8, 9, 1, kFormat, dark, out);
    MarkBlock(side, 8, 0, 1, 8, kFormat, dark, out);
    MarkBlock(side, side - 8, 8, 8, 1, kFormat, dark, out);
    MarkBlock(side, 8, side - 8, 1, 1, kDarkModule, dark, out, true);
    MarkBlock(side, 8, side - 7, 1, 7, kFormat, dark, out);
    if (version >= 7) {
        MarkBlock(side, side - 11, 0, 3, 6, kVersion, dark, out);
        MarkBlock(side, 0, side - 11, 6, 3, kVersion, dark, out);
    }
    detail::MarkDataArea(side, 6, dataBits, dark, out);
}

template <class Dark>
void DescribeMicroQrModules(int32_t version, int32_t dataBits, Dark dark, uint8_t* out) {
    using detail::MarkBlock;
    const int32_t side = 9 + 2 * version;
    for (int32_t i = 0; i < side * side; ++i) out[i] = 0;
    MarkBlock(side, 0, 0, 8, 8, kFinder, dark, out);
    MarkBlock(side, 8, 0, side - 8, 1, kTiming, dark, out);
    MarkBlock(side, 0, 8, 1, side - 8, kTiming, dark, out);
    MarkBlock(side, 1, 8, 8, 1, kFormat, dark, out);
    MarkBlock(side, 8, 1, 1, 7, kFormat, dark, out);
    detail::MarkDataArea(side, -1, dataBits, dark, out);
}

}  // namespace qrcompat
