// Packing the matrix into lines of bits and transposing them.
#include "encoder/qr_packed_lines.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoder/qr_penalty.h"
#ifdef KVADRIKS_WIDE_ENTRY
#include <immintrin.h>
#endif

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

#ifdef KVADRIKS_WIDE_ENTRY
// The same for a whole block, four words a step (AVX2): the exchanges of
// words 32, 16, 8 and 4 apart between two loads, those 2 and 1 apart inside
// one value with its halves or its quarters swapped.
__attribute__((target("avx2"))) void Transpose64Wide(uint64_t* a) {
    uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j >= 4; j >>= 1, m ^= m << j) {
        const __m256i mask = _mm256_set1_epi64x(int64_t(m));
        const __m128i shift = _mm_cvtsi32_si128(j);
        for (int base = 0; base < 64; base += 2 * j) {
            for (int i = 0; i < j; i += 4) {
                __m256i* lo = reinterpret_cast<__m256i*>(a + base + i);
                __m256i* hi = reinterpret_cast<__m256i*>(a + base + i + j);
                const __m256i x = _mm256_loadu_si256(lo), y = _mm256_loadu_si256(hi);
                const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srl_epi64(x, shift), y), mask);
                _mm256_storeu_si256(lo, _mm256_xor_si256(x, _mm256_sll_epi64(t, shift)));
                _mm256_storeu_si256(hi, _mm256_xor_si256(y, t));
            }
        }
    }
    const __m256i mask2 = _mm256_set1_epi64x(int64_t(0x3333333333333333ull));
    const __m256i mask1 = _mm256_set1_epi64x(int64_t(0x5555555555555555ull));
    for (int k = 0; k < 64; k += 4) {
        __m256i* p = reinterpret_cast<__m256i*>(a + k);
        __m256i v = _mm256_loadu_si256(p);
        // Words 0, 1 with 2, 3: the difference made in the low half, then
        // shifted back there and moved up into the high half.
        __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(v, 2), _mm256_permute4x64_epi64(v, 0x4E)), mask2);
        v = _mm256_xor_si256(v, _mm256_blend_epi32(_mm256_slli_epi64(t, 2), _mm256_permute4x64_epi64(t, 0x4E), 0xF0));
        // Words 0 with 1 and 2 with 3, inside each half.
        t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(v, 1), _mm256_shuffle_epi32(v, 0x4E)), mask1);
        v = _mm256_xor_si256(v, _mm256_blend_epi32(_mm256_slli_epi64(t, 1), _mm256_shuffle_epi32(t, 0x4E), 0xCC));
        _mm256_storeu_si256(p, v);
    }
}
#endif

}  // namespace

void Transpose(const PackedLine* lines, int32_t n, PackedLine* columns) {
    uint64_t block[64];
    const int32_t words = (n + 63) / 64;
    const bool quarter = n <= 32;
#ifdef KVADRIKS_WIDE_ENTRY
    const bool wide = WideCandidateKernel();
#endif
    for (int32_t bi = 0; bi < words; ++bi) {
        for (int32_t bj = 0; bj < words; ++bj) {
            const int32_t rows = quarter ? 32 : 64;  // a quarter leaves words 32-63 alone
            for (int32_t r = 0; r < rows; ++r) block[r] = lines[64 * bi + r].w[bj];
#ifdef KVADRIKS_WIDE_ENTRY
            if (!quarter && wide)
                Transpose64Wide(block);
            else
#endif
                Transpose64(block, quarter);
            for (int32_t r = 0; r < rows; ++r) columns[64 * bj + r].w[bi] = block[r];
        }
    }
}

namespace {

#ifdef KVADRIKS_WIDE_ENTRY
// Thirty-two modules a step (AVX2): the rows of the symbol's words.
__attribute__((target("avx2"))) void PackRowsWide(const uint8_t* modules, int32_t n, PackedLine* data,
                                                  PackedLine* dark, PackedLine* function) {
    constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
    for (int32_t y = 0; y < n; ++y) {
        const int32_t start = y * QrEncoder::kStride;
        for (int32_t w = 0; 64 * w < n; ++w) {
            uint64_t dataWord = 0, darkWord = 0, functionWord = 0;
            for (int32_t g = 0; g < 2 && 64 * w + 32 * g < n; ++g) {
                const int32_t at = start + 64 * w + 32 * g;
                __m256i group;
                if (at + 32 <= kEnd) {
                    group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(modules + at));
                } else {
                    uint8_t bytes[32] = {};
                    std::memcpy(bytes, modules + at, size_t(kEnd - at));
                    group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
                }
                dataWord |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(group, 7)))) << (32 * g);
                darkWord |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(group, 6)))) << (32 * g);
                functionWord |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(group, 5)))) << (32 * g);
            }
            data[y].w[w] = dataWord;
            dark[y].w[w] = darkWord;
            function[y].w[w] = functionWord;
        }
    }
}
#endif

// The rows of the symbol's words, eight or sixteen modules a step.
void PackRows(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function) {
    constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
    for (int32_t y = 0; y < n; ++y) {
        const int32_t start = y * QrEncoder::kStride;
#if defined(__SSE2__)
        // Sixteen modules a step: each flag shifted to the top of its byte,
        // and the sixteen top bits taken at once; a word's four steps are
        // gathered in registers before it is stored.
        for (int32_t w = 0; 64 * w < n; ++w) {
            uint64_t dataWord = 0, darkWord = 0, functionWord = 0;
            for (int32_t g = 0; g < 4 && 64 * w + 16 * g < n; ++g) {
                const int32_t at = start + 64 * w + 16 * g;
                __m128i group;
                if (at + 16 <= kEnd) {
                    group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(modules + at));
                } else {
                    uint8_t bytes[16] = {};
                    std::memcpy(bytes, modules + at, size_t(kEnd - at));
                    group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
                }
                dataWord |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_slli_epi16(group, 7)))) << (16 * g);
                darkWord |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_slli_epi16(group, 6)))) << (16 * g);
                functionWord |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_slli_epi16(group, 5)))) << (16 * g);
            }
            data[y].w[w] = dataWord;
            dark[y].w[w] = darkWord;
            function[y].w[w] = functionWord;
        }
#else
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
#endif
    }
}

}  // namespace

void PackFlags(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function) {
    const int32_t lines = n <= 32 ? 32 : 64 * ((n + 63) / 64);  // a quarter transposition reads 32
    const int32_t words = (n + 63) / 64;
    if (n <= 32) {
        // One word a line: all 32 lines cleared at once, then packed.
        std::memset(data, 0, sizeof(PackedLine) * 32);
        std::memset(dark, 0, sizeof(PackedLine) * 32);
        std::memset(function, 0, sizeof(PackedLine) * 32);
        PackRows(modules, n, data, dark, function);
    } else {
#ifdef KVADRIKS_WIDE_ENTRY
        if (WideCandidateKernel())
            PackRowsWide(modules, n, data, dark, function);
        else
#endif
            PackRows(modules, n, data, dark, function);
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
