// The SSE2 kernels (the x86-64 baseline), this file built with -msse2 and
// called only through the SSE2 and AVX2 tables of dispatch.cpp; like
// kernels_avx2.cpp it calls no inline function of a shared header.
#include "encoder/kernels.h"

#ifdef KVADRIKS_X86_KERNELS

#include <emmintrin.h>

#include <cstring>

#include "encoder/qr_check_blocks.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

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

namespace {

// Blocks of up to 16 check codewords (the small symbols'): the register as
// one 128-bit value (SSE2), codeword i in byte i. The generator's products
// with the eight powers of two come from its coefficients by doubling every
// byte at once, the nibbles' rows from those by XOR; a step is a byte shift
// and two row XORs.

constexpr auto kGeneratorBytes = MakeGeneratorRows<1, kShortCheck>();

// Every byte times alpha.
__m128i Double(__m128i x) {
    const __m128i overflow = _mm_cmplt_epi8(x, _mm_setzero_si128());
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(overflow, _mm_set1_epi8(0x1D)));
}

struct ShortRows {
    __m128i low[16], high[16];
};

// kBlocks blocks of k data codewords side by side, n check codewords each.
template <int32_t kBlocks>
void DivideShort(const uint8_t* data, int32_t k, const ShortRows& t, int32_t n, uint8_t* ec) {
    __m128i r[kBlocks];
    for (int32_t b = 0; b < kBlocks; ++b) r[b] = _mm_setzero_si128();
    for (int32_t step = 0; step < k; ++step) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            const uint32_t factor = (data[b * k + step] ^ uint32_t(_mm_cvtsi128_si32(r[b]))) & 0xFF;
            r[b] = _mm_xor_si128(_mm_srli_si128(r[b], 1), _mm_xor_si128(t.low[factor & 15], t.high[factor >> 4]));
        }
    }
    for (int32_t b = 0; b < kBlocks; ++b) {
        uint8_t bytes[16];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), r[b]);
        std::memcpy(ec + b * n, bytes, size_t(n));
    }
}

// Blocks of 17-32 check codewords (the nibble rows' range, as CheckWideAvx2
// takes them): the register as two 128-bit values, codewords 0-15 and 16-31;
// a step shifts both down by a byte, the second's first byte into the
// first's last.
constexpr auto kWideGeneratorBytes = MakeGeneratorRows<kShortCheck + 1, kWideCheck>();

struct WideRows {
    __m128i low[16][2], high[16][2];
};

template <int32_t kBlocks>
void DivideWide(const uint8_t* data, int32_t k, const WideRows& t, int32_t n, uint8_t* ec) {
    __m128i first[kBlocks], second[kBlocks];
    for (int32_t b = 0; b < kBlocks; ++b) first[b] = second[b] = _mm_setzero_si128();
    for (int32_t step = 0; step < k; ++step) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            const uint32_t factor = (data[b * k + step] ^ uint32_t(_mm_cvtsi128_si32(first[b]))) & 0xFF;
            const __m128i carried = _mm_or_si128(_mm_srli_si128(first[b], 1), _mm_slli_si128(second[b], 15));
            first[b] = _mm_xor_si128(carried, _mm_xor_si128(t.low[factor & 15][0], t.high[factor >> 4][0]));
            second[b] = _mm_xor_si128(_mm_srli_si128(second[b], 1),
                                      _mm_xor_si128(t.low[factor & 15][1], t.high[factor >> 4][1]));
        }
    }
    for (int32_t b = 0; b < kBlocks; ++b) {
        uint8_t bytes[32];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), first[b]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16), second[b]);
        std::memcpy(ec + b * n, bytes, size_t(n));
    }
}

}  // namespace

void CheckWideSse2(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec) {
    WideRows t;
    __m128i power[8][2];
    power[0][0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWideGeneratorBytes.g[n]));
    power[0][1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWideGeneratorBytes.g[n] + 16));
    for (int32_t bit = 1; bit < 8; ++bit)
        for (int32_t h = 0; h < 2; ++h) power[bit][h] = Double(power[bit - 1][h]);
    for (int32_t h = 0; h < 2; ++h) {
        t.low[0][h] = t.high[0][h] = _mm_setzero_si128();
        for (int32_t f = 1; f < 16; ++f) {
            const int32_t rest = f & (f - 1);
            if (rest == 0) {
                const int32_t bit = f == 1 ? 0 : f == 2 ? 1 : f == 4 ? 2 : 3;
                t.low[f][h] = power[bit][h];
                t.high[f][h] = power[bit + 4][h];
            } else {
                t.low[f][h] = _mm_xor_si128(t.low[rest][h], t.low[f & -f][h]);
                t.high[f][h] = _mm_xor_si128(t.high[rest][h], t.high[f & -f][h]);
            }
        }
    }
    DivideLevel(info, n, data, ec, [&](auto blocks, const uint8_t* d, int32_t k, uint8_t* e) {
        DivideWide<decltype(blocks)::value>(d, k, t, n, e);
    });
}

void CheckShortSse2(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec) {
    ShortRows t;
    __m128i power[8];
    power[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kGeneratorBytes.g[n]));
    for (int32_t bit = 1; bit < 8; ++bit) power[bit] = Double(power[bit - 1]);
    t.low[0] = t.high[0] = _mm_setzero_si128();
    for (int32_t f = 1; f < 16; ++f) {
        const int32_t rest = f & (f - 1);
        if (rest == 0) {
            const int32_t bit = f == 1 ? 0 : f == 2 ? 1 : f == 4 ? 2 : 3;
            t.low[f] = power[bit];
            t.high[f] = power[bit + 4];
        } else {
            t.low[f] = _mm_xor_si128(t.low[rest], t.low[f & -f]);
            t.high[f] = _mm_xor_si128(t.high[rest], t.high[f & -f]);
        }
    }
    DivideLevel(info, n, data, ec, [&](auto blocks, const uint8_t* d, int32_t k, uint8_t* e) {
        DivideShort<decltype(blocks)::value>(d, k, t, n, e);
    });
}

}  // namespace kvadriks

#endif
