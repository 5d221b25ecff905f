// Packing the matrix into lines of bits and transposing them.
#include "encoder/qr_packed_lines.h"

#include <cstring>

#include "encoder/dispatch.h"
#include "encoder/kernels.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_module_groups.h"

namespace kvadriks {

namespace {

// In-place transposition of a 64 x 64 bit block: bit c of word r to bit r of
// word c. With only the top-left 32 x 32 quarter in use (small symbols) the
// first exchange moves zeros and the lower 32 words stay zero, so it is left out.
void Transpose64(uint64_t* a, bool quarter) {
    const int first = quarter ? 16 : 32;
    const int rows = quarter ? 32 : 64;
    uint64_t m = quarter ? 0x0000FFFF0000FFFFull : 0x00000000FFFFFFFFull;
    for (int j = first; j != 0; j >>= 1, m ^= m << j) {
        for (int k = 0; k < rows; k = ((k | j) + 1) & ~j) {
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}


}  // namespace

void Transpose64Portable(uint64_t* block) { Transpose64(block, false); }

void Transpose(const PackedLine* lines, int32_t n, PackedLine* columns) {
    uint64_t block[64];
    const int32_t words = (n + 63) / 64;
    const bool quarter = n <= 32;
    void (*const transposeBlock)(uint64_t*) = ActiveKernels().transposeBlock;
    for (int32_t bi = 0; bi < words; ++bi) {
        for (int32_t bj = 0; bj < words; ++bj) {
            const int32_t rows = quarter ? 32 : 64;  // a quarter leaves words 32-63 alone
            for (int32_t r = 0; r < rows; ++r) block[r] = lines[64 * bi + r].w[bj];
            if (quarter)
                Transpose64(block, true);
            else
                transposeBlock(block);
            for (int32_t r = 0; r < rows; ++r) columns[64 * bj + r].w[bi] = block[r];
        }
    }
}

// The rows of the symbol's words, eight modules a step.
void PackRowsPortable(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function) {
    constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
    for (int32_t y = 0; y < n; ++y) {
        const int32_t start = y * QrEncoder::kStride;
        for (int32_t w = 0; 64 * w < n; ++w) data[y].w[w] = dark[y].w[w] = function[y].w[w] = 0;
        for (int32_t x = 0; x < n; x += 8) {
            // Eight bytes from x on; those past the symbol are masked off below.
            uint8_t bytes[8] = {};
            const int32_t at = start + x;
            if (at + 8 <= kEnd)
                std::memcpy(bytes, modules + at, 8);
            else
                std::memcpy(bytes, modules + at, size_t(kEnd - at));
            const uint64_t group = LoadLittleEndian64(bytes);
            const int32_t shift = x & 63;
            data[y].w[x >> 6] |= Gather8(group, 0) << shift;
            dark[y].w[x >> 6] |= Gather8(group, 1) << shift;
            function[y].w[x >> 6] |= Gather8(group, 2) << shift;
        }
    }
}

void PackFlags(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function) {
    const int32_t lines = n <= 32 ? 32 : 64 * ((n + 63) / 64);  // a quarter transposition reads 32
    const int32_t words = (n + 63) / 64;
    if (n <= 32) {
        // One word a line: all 32 lines cleared at once, then packed.
        std::memset(data, 0, sizeof(PackedLine) * 32);
        std::memset(dark, 0, sizeof(PackedLine) * 32);
        std::memset(function, 0, sizeof(PackedLine) * 32);
        ActiveKernels().packShortRows(modules, n, data, dark, function);
    } else {
        ActiveKernels().packRows(modules, n, data, dark, function);
        // Past the symbol: the words its lines leave out, and the lines below it.
        for (int32_t y = 0; y < n; ++y)
            for (int32_t w = words; w < kLineWords; ++w) data[y].w[w] = dark[y].w[w] = function[y].w[w] = 0;
        const size_t below = sizeof(PackedLine) * size_t(lines - n);
        std::memset(data + n, 0, below);
        std::memset(dark + n, 0, below);
        std::memset(function + n, 0, below);
    }
    const PackedLine inside = Ones(n);
    for (int32_t y = 0; y < n; ++y) {
        data[y].w[words - 1] &= inside.w[words - 1];
        dark[y].w[words - 1] &= inside.w[words - 1];
        function[y].w[words - 1] &= inside.w[words - 1];
    }
}

}  // namespace kvadriks
