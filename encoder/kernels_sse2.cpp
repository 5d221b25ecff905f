// The SSE2 kernels (the x86-64 baseline), this file built with -msse2 and
// called only through the SSE2 and AVX2 tables of dispatch.cpp; like
// kernels_avx2.cpp it calls no inline function of a shared header.
#include "encoder/kernels.h"

#ifdef KVADRIKS_X86_KERNELS

#include <emmintrin.h>

#include <cstring>

#include "encoder/qr_encoder.h"

namespace kvadriks {

// Sixteen modules a step: each flag shifted to the top of its byte, and the
// sixteen top bits taken at once; a word's four steps are gathered in
// registers before it is stored.
void PackRowsSse2(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function) {
    constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
    for (int32_t y = 0; y < n; ++y) {
        const int32_t start = y * QrEncoder::kStride;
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
    }
}

// Sixteen modules a step, the Function flags shifted to the top of their bytes.
PackedLine FreeRowsSse2(const uint8_t* a, const uint8_t* b, const uint8_t* end, int32_t n) {
    PackedLine function{};
    for (int32_t x = 0; x < n; x += 16) {
        __m128i group;
        if (a + x + 16 <= end) {
            group = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
        } else {
            uint8_t bytes[16] = {};
            for (int32_t k = 0; a + x + k < end; ++k) bytes[k] = uint8_t(a[x + k] | b[x + k]);
            group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        }
        function.w[x >> 6] |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_slli_epi16(group, 5)))) << (x & 63);
    }
    const PackedLine& inside = kOnes.of[n];
    PackedLine free;
    for (int32_t w = 0; w < kLineWords; ++w) free.w[w] = inside.w[w] & ~function.w[w];
    return free;
}

}  // namespace kvadriks

#endif
