#include "qrencode_compat/module_bytes.h"

#include <cstring>
#include <vector>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "encoder/dispatch.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

namespace qrcompat {

namespace {

// The kinds alone, then the colours over them. Each function pattern's kind
// goes over the earlier ones where they meet (timing over format, alignment
// over timing), then the data area along the placement path.
// Both encoders mark a dark module with ModuleFlags::Dark.
// Sixteen modules a step (one vector register); a row of a width that is
// no multiple of sixteen ends with a step that overlaps the one before it,
// which is harmless as it writes the same bytes again (also where kinds is
// out). Micro QR's rows of fewer go one by one.
static_assert(ModuleFlags::Dark == 2 * kDark);
void AddColoursSse2(int32_t side, int32_t rows, const uint8_t* kinds, const uint8_t* matrix, int32_t stride,
                    uint8_t* out) {
    // Two modules a lane: the shift moves each byte's dark flag to its bit 0.
    using Bytes16 = uint16_t __attribute__((vector_size(16)));
    if (side < 16) {
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < side; ++x)
                out[y * side + x] = uint8_t(kinds[y * side + x] | ((matrix[y * stride + x] >> 1) & kDark));
        return;
    }
    auto step = [](const uint8_t* from, const uint8_t* kind, uint8_t* to) {
        Bytes16 colour, word;
        std::memcpy(&colour, from, 16);
        std::memcpy(&word, kind, 16);
        word |= (colour >> 1) & uint16_t(kDark * 0x0101);
        std::memcpy(to, &word, 16);
    };
    const int32_t whole = side & ~15, last = side - 16;
    for (int32_t y = 0; y < rows; ++y, matrix += stride, kinds += side, out += side) {
        for (int32_t x = 0; x < whole; x += 16) step(matrix + x, kinds + x, out + x);
        if (whole != side) step(matrix + last, kinds + last, out + last);
    }
}

#ifdef KVADRIKS_X86_KERNELS
// The same, thirty-two a step, for rows of 32 modules and more; where the
// encoder's fast paths use AVX2 (or AVX-512 below), so the processor has it.
__attribute__((target("avx2"))) void AddColoursAvx2(int32_t side, const uint8_t* kinds, const uint8_t* matrix,
                                                    int32_t stride, uint8_t* out) {
    using Bytes32 = uint16_t __attribute__((vector_size(32)));
    const int32_t last = side - 32;
    for (int32_t y = 0; y < side; ++y, matrix += stride, kinds += side, out += side)
        for (int32_t x = 0;; x += 32) {
            if (x > last) x = last;
            Bytes32 colour, word;
            std::memcpy(&colour, matrix + x, 32);
            std::memcpy(&word, kinds + x, 32);
            word |= (colour >> 1) & uint16_t(kDark * 0x0101);
            std::memcpy(out + x, &word, 32);
            if (x == last) break;
        }
}

// Rows of fewer than 32 modules from kinds apart from out, one step each:
// a row's step writes on into the next row, which its own step then writes
// over; the last row, which has no next, goes sixteen a step.
__attribute__((target("avx2"))) void AddShortColoursAvx2(int32_t side, const uint8_t* kinds, const uint8_t* matrix,
                                                         int32_t stride, uint8_t* out) {
    using Bytes32 = uint16_t __attribute__((vector_size(32)));
    for (int32_t y = 0; y < side - 1; ++y, matrix += stride, kinds += side, out += side) {
        Bytes32 colour, word;
        std::memcpy(&colour, matrix, 32);
        std::memcpy(&word, kinds, 32);
        word |= (colour >> 1) & uint16_t(kDark * 0x0101);
        std::memcpy(out, &word, 32);
    }
    AddColoursSse2(side, 1, kinds, matrix, stride, out);
}

// Sixty-four a step, the last of a row masked to the row's end: any side,
// kinds apart from out or not.
__attribute__((target("avx512f,avx512bw"))) void AddColoursAvx512(int32_t side, const uint8_t* kinds,
                                                                  const uint8_t* matrix, int32_t stride,
                                                                  uint8_t* out) {
    const __m512i dark = _mm512_set1_epi16(kDark * 0x0101);
    const int32_t whole = side & ~63;
    const __mmask64 tail = (__mmask64(1) << (side & 63)) - 1;
    for (int32_t y = 0; y < side; ++y, matrix += stride, kinds += side, out += side) {
        for (int32_t x = 0; x < whole; x += 64) {
            const __m512i colour = _mm512_loadu_si512(matrix + x);
            const __m512i kind = _mm512_loadu_si512(kinds + x);
            _mm512_storeu_si512(out + x, _mm512_or_si512(kind, _mm512_and_si512(_mm512_srli_epi16(colour, 1), dark)));
        }
        if (whole == side) continue;
        const __m512i colour = _mm512_maskz_loadu_epi8(tail, matrix + whole);
        const __m512i kind = _mm512_maskz_loadu_epi8(tail, kinds + whole);
        _mm512_mask_storeu_epi8(out + whole, tail,
                                _mm512_or_si512(kind, _mm512_and_si512(_mm512_srli_epi16(colour, 1), dark)));
    }
}
#endif

void AddColours(int32_t side, const uint8_t* kinds, const uint8_t* matrix, int32_t stride, uint8_t* out) {
#ifdef KVADRIKS_X86_KERNELS
    const kvadriks::Isa isa = kvadriks::ActiveKernels().isa;
    if (isa >= kvadriks::Isa::Avx512) return AddColoursAvx512(side, kinds, matrix, stride, out);
    if (side >= 16 && isa >= kvadriks::Isa::Avx2) {
        if (side >= 32) return AddColoursAvx2(side, kinds, matrix, stride, out);
        if (kinds != out) return AddShortColoursAvx2(side, kinds, matrix, stride, out);
    }
#endif
    AddColoursSse2(side, side, kinds, matrix, stride, out);
}

void Mark(int32_t side, int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t kind, uint8_t* out) {
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x) out[y * side + x] = kind;
}

// Two columns at a time from the right, up and down in turn, skipping
// column skip (-1: none); the modules without a kind are the data area. The
// error-correction modules are its last ones: every free module of the
// pairs left of the one where the data ends, and the end of that pair's path.
// Sixteen modules a step where rows have as many: the free modules of each
// column counted in one byte a column (a column has at most 177), a row's
// last step over its last sixteen modules with the ones counted already
// left out.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
void CountFree(int32_t side, const uint8_t* out, int32_t* columnFree) {
    if (side < 16) {
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) columnFree[x] += (out[y * side + x] >> 7) ^ 1;
        return;
    }
    const int32_t whole = side & ~15, last = side - 16;
    Bytes16 counts[12] = {}, lastCounts = {};
    Bytes16 fresh;  // the last step's lanes not in a whole step
    for (int32_t i = 0; i < 16; ++i) fresh[i] = last + i >= whole ? 1 : 0;
    for (int32_t y = 0; y < side; ++y, out += side) {
        for (int32_t x = 0; x < whole; x += 16) {
            Bytes16 b;
            std::memcpy(&b, out + x, 16);
            counts[x / 16] += (b >> 7) ^ 1;
        }
        Bytes16 b;
        std::memcpy(&b, out + last, 16);
        lastCounts += ((b >> 7) ^ 1) & fresh;
    }
    for (int32_t x = 0; x < whole; ++x) columnFree[x] += counts[x / 16][x % 16];
    for (int32_t x = whole; x < side; ++x) columnFree[x] += lastCounts[x - last];
}

// Bit 1 on the modules of each row's first columns that have no kind. A
// row's last step of fewer than sixteen writes its other lanes back as
// they were (the next row's first modules, not yet marked), but for the
// last row, which goes one by one there.
void MarkFree(int32_t side, int32_t columns, uint8_t* out) {
    const int32_t whole = columns & ~15;
    Bytes16 rest;  // the lanes of the last step that are columns to mark
    for (int32_t i = 0; i < 16; ++i) rest[i] = whole + i < columns ? 0xFF : 0;
    for (int32_t y = 0; y < side; ++y, out += side) {
        for (int32_t x = 0; x < whole; x += 16) {
            Bytes16 b;
            std::memcpy(&b, out + x, 16);
            b |= ((b >> 7) ^ 1) << 1;
            std::memcpy(out + x, &b, 16);
        }
        if (whole == columns) continue;
        if (y == side - 1 && whole + 16 > side) {
            for (int32_t x = whole; x < columns; ++x) out[x] |= uint8_t(((out[x] >> 7) ^ 1) << 1);
            continue;
        }
        Bytes16 b;
        std::memcpy(&b, out + whole, 16);
        b |= (((b >> 7) ^ 1) << 1) & rest;
        std::memcpy(out + whole, &b, 16);
    }
}

void MarkDataArea(int32_t side, int32_t skip, int32_t dataBits, uint8_t* out) {
    int32_t columnFree[177] = {};
    CountFree(side, out, columnFree);
    int32_t left = -dataBits;
    for (int32_t x = 0; x < side; ++x) left += columnFree[x];
    int32_t rights[90];
    int32_t pairs = 0;
    for (int32_t right = side - 1; right >= 1; right -= 2) {
        if (right == skip) --right;
        rights[pairs++] = right;
    }
    int32_t p = pairs - 1;
    for (; p >= 0; --p) {
        const int32_t free = columnFree[rights[p] - 1] + columnFree[rights[p]];
        if (free > left) break;
        left -= free;
    }
    const int32_t whole = p >= 0 ? rights[p] - 1 : side;  // columns before it are all check modules
    MarkFree(side, whole, out);
    if (p < 0) return;
    const bool upward = p % 2 == 0;
    for (int32_t i = side - 1; i >= 0 && left > 0; --i) {
        uint8_t* row = out + (upward ? side - 1 - i : i) * side;
        for (int32_t x = whole; x <= whole + 1 && left > 0; ++x) {
            if (row[x] & kNonData) continue;
            row[x] |= kErrorCorrection;
            --left;
        }
    }
}


void QrKinds(int32_t version, const int32_t* alignment, int32_t alignmentCount, int32_t dataBits, uint8_t* out) {
    const int32_t side = 17 + 4 * version;
    for (int32_t i = 0; i < side * side; ++i) out[i] = 0;
    // Format information around the top-left finder and split over the other two.
    Mark(side, 0, 8, 9, 1, kFormat, out);
    Mark(side, 8, 0, 1, 8, kFormat, out);
    Mark(side, side - 8, 8, 8, 1, kFormat, out);
    Mark(side, 8, side - 7, 1, 7, kFormat, out);
    Mark(side, 8, 6, side - 16, 1, kTiming, out);
    Mark(side, 6, 8, 1, side - 16, kTiming, out);
    for (int32_t i = 0; i < alignmentCount; ++i)
        for (int32_t j = 0; j < alignmentCount; ++j) {
            const int32_t last = alignmentCount - 1;
            if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0)) continue;  // a finder's place
            Mark(side, alignment[i] - 2, alignment[j] - 2, 5, 5, kAlignment, out);
        }
    // Finders with their separators.
    Mark(side, 0, 0, 8, 8, kFinder, out);
    Mark(side, side - 8, 0, 8, 8, kFinder, out);
    Mark(side, 0, side - 8, 8, 8, kFinder, out);
    out[(side - 8) * side + 8] = kDarkModule;
    if (version >= 7) {
        Mark(side, side - 11, 0, 3, 6, kVersion, out);
        Mark(side, 0, side - 11, 6, 3, kVersion, out);
    }
    MarkDataArea(side, 6, dataBits, out);
}

// The kinds of the smaller symbols, where working them out would cost as
// much as the encode: made once when the library is loaded, read-only after.
constexpr int32_t kKeptVersions = 10;
struct KeptKinds {
    std::vector<uint8_t> kinds[kKeptVersions + 1][4];
    KeptKinds() {
        for (int32_t v = 1; v <= kKeptVersions; ++v)
            for (int32_t level = 0; level < 4; ++level) {
                const QrVersionInfo& info = VersionTable[v];
                kinds[v][level].resize(size_t(info.side * info.side));
                QrKinds(v, info.alignment, info.alignmentCount, 8 * info.levels[level].dataCodewords,
                        kinds[v][level].data());
            }
    }
};
const KeptKinds kKeptKinds;

}  // namespace

void DescribeQrModules(int32_t version, int32_t level, const uint8_t* matrix, int32_t stride, uint8_t* out) {
    const int32_t side = 17 + 4 * version;
    if (version <= kKeptVersions) {
        AddColours(side, kKeptKinds.kinds[version][level].data(), matrix, stride, out);
        return;
    }
    const QrVersionInfo& info = VersionTable[version];
    QrKinds(version, info.alignment, info.alignmentCount, 8 * info.levels[level].dataCodewords, out);
    AddColours(side, out, matrix, stride, out);
}

void DescribeMicroQrModules(int32_t version, int32_t dataBits, const uint8_t* matrix, int32_t stride, uint8_t* out) {
    const int32_t side = 9 + 2 * version;
    for (int32_t i = 0; i < side * side; ++i) out[i] = 0;
    Mark(side, 8, 0, side - 8, 1, kTiming, out);
    Mark(side, 0, 8, 1, side - 8, kTiming, out);
    Mark(side, 1, 8, 8, 1, kFormat, out);
    Mark(side, 8, 1, 1, 7, kFormat, out);
    Mark(side, 0, 0, 8, 8, kFinder, out);
    MarkDataArea(side, -1, dataBits, out);
    AddColours(side, out, matrix, stride, out);
}

}  // namespace qrcompat
