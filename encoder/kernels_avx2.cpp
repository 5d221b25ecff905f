// The AVX2 kernels, this file built with -mavx2 -mpopcnt and called only
// through the AVX2 table of dispatch.cpp. Only its own functions are built
// here: it calls no inline function of a shared header, so that no copy
// built for AVX2 can stand in for the portable one at link time.
//
// The penalty of one mask candidate is built and scored four lines a step
// in 256-bit words: word w of four neighbouring lines sits in one vector, so
// a shift along the lines never crosses lanes, and the bits are counted per
// byte in the vector and summed once a step. Every term is counted as the
// portable kernel counts it.
#include "encoder/kernels.h"

#ifdef KVADRIKS_X86_KERNELS

#include <immintrin.h>

#include <cstring>

#include "encoder/qr_encoder.h"
#include "encoder/qr_penalty_terms.h"

namespace kvadriks {

namespace {

#define KVADRIKS_WIDE inline __attribute__((always_inline))

typedef __m256i V;

template <int W>
struct Quad {
    V w[W];
};

KVADRIKS_WIDE V Load4(const uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Lines y .. y + 3 of the candidate: the dark fixed modules, and the free
// ones whose data bit the mask leaves set or sets (mask words from r on).
template <int W>
KVADRIKS_WIDE Quad<W> Candidate(const WordPlane& data, const WordPlane& fixed, const WordPlane& free,
                                const uint64_t (*mask)[kMaskWords], int32_t y, int32_t r) {
    Quad<W> q;
    for (int w = 0; w < W; ++w) {
        const V flipped = _mm256_xor_si256(Load4(data.w[w] + y), Load4(mask[w] + r));
        q.w[w] = _mm256_or_si256(Load4(fixed.w[w] + y), _mm256_and_si256(Load4(free.w[w] + y), flipped));
    }
    return q;
}

// Bit x of the result is bit x - K of a.
template <int K, int W>
KVADRIKS_WIDE Quad<W> Prev(const Quad<W>& a) {
    Quad<W> r;
    r.w[0] = _mm256_slli_epi64(a.w[0], K);
    for (int i = 1; i < W; ++i) r.w[i] = _mm256_or_si256(_mm256_slli_epi64(a.w[i], K), _mm256_srli_epi64(a.w[i - 1], 64 - K));
    return r;
}
// Bit x of the result is bit x + K of a.
template <int K, int W>
KVADRIKS_WIDE Quad<W> Next(const Quad<W>& a) {
    Quad<W> r;
    for (int i = 0; i + 1 < W; ++i) r.w[i] = _mm256_or_si256(_mm256_srli_epi64(a.w[i], K), _mm256_slli_epi64(a.w[i + 1], 64 - K));
    r.w[W - 1] = _mm256_srli_epi64(a.w[W - 1], K);
    return r;
}

// The terms' operations on four lines of W words (qr_penalty_terms.h).
template <int W>
struct QuadOps {
    using Q = Quad<W>;
    template <class F>
    static KVADRIKS_WIDE Q Each(F f) {
        Q r;
        for (int i = 0; i < W; ++i) r.w[i] = f(i);
        return r;
    }
    static KVADRIKS_WIDE Q And(const Q& a, const Q& b) { return Each([&](int i) { return _mm256_and_si256(a.w[i], b.w[i]); }); }
    static KVADRIKS_WIDE Q AndNot(const Q& a, const Q& b) {
        return Each([&](int i) { return _mm256_andnot_si256(b.w[i], a.w[i]); });
    }
    static KVADRIKS_WIDE Q Or(const Q& a, const Q& b) { return Each([&](int i) { return _mm256_or_si256(a.w[i], b.w[i]); }); }
    static KVADRIKS_WIDE Q Xor(const Q& a, const Q& b) { return Each([&](int i) { return _mm256_xor_si256(a.w[i], b.w[i]); }); }
    template <int K>
    static KVADRIKS_WIDE Q Next(const Q& a) { return kvadriks::Next<K, W>(a); }
    template <int K>
    static KVADRIKS_WIDE Q Prev(const Q& a) { return kvadriks::Prev<K, W>(a); }
};

// The set bits of each byte.
KVADRIKS_WIDE V ByteCounts(V v) {
    const V table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2,
                                     3, 3, 4);
    const V low = _mm256_set1_epi8(0x0F);
    const V lo = _mm256_and_si256(v, low);
    const V hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, lo), _mm256_shuffle_epi8(table, hi));
}
// Byte counts (each under 256) summed into the four 64-bit lanes of acc.
KVADRIKS_WIDE V Accumulate(V acc, V bytes) { return _mm256_add_epi64(acc, _mm256_sad_epu8(bytes, _mm256_setzero_si256())); }

KVADRIKS_WIDE int32_t Sum(V v) {
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    return int32_t(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

struct Sums {
    V runs, finders, squares, dark;
};

// Runs and finder-like patterns along n lines; with Rows also the 2 x 2
// blocks and the dark modules. Lines past n are 0 in every plane.
template <int W, bool Rows>
KVADRIKS_WIDE void ScoreLines(const WordPlane& data, const WordPlane& fixed, const WordPlane& free,
                              const uint64_t (*mask)[kMaskWords], int32_t n, Sums& s) {
    using Ops = QuadOps<W>;
    PackedLine fromSecondLine = kOnes.of[n];
    fromSecondLine.w[0] &= ~uint64_t(1);
    const PackedLine& blockStartLine = kOnes.of[n - 1];
    V fromSecondAll[W], blockStartAll[W];
    for (int w = 0; w < W; ++w) {
        fromSecondAll[w] = _mm256_set1_epi64x(int64_t(fromSecondLine.w[w]));
        blockStartAll[w] = _mm256_set1_epi64x(int64_t(blockStartLine.w[w]));
    }
    const V lineCount = _mm256_set1_epi64x(n);
    const V blockRows = _mm256_set1_epi64x(n - 1);
    V lane = _mm256_setr_epi64x(0, 1, 2, 3);
    const V four = _mm256_set1_epi64x(4);
    for (int32_t y = 0, r = 0; y < n; y += 4, r = r == 8 ? 0 : r + 4, lane = _mm256_add_epi64(lane, four)) {
        const V inside = _mm256_cmpgt_epi64(lineCount, lane);  // lines past n score nothing
        const Quad<W> d = Candidate<W>(data, fixed, free, mask, y, r);
        const Quad<W> before = Prev<1, W>(d);
        const Quad<W> after1 = Next<1, W>(d);
        Quad<W> fromSecond, five, starts;
        for (int w = 0; w < W; ++w) fromSecond.w[w] = _mm256_and_si256(fromSecondAll[w], inside);
        RunBits<Ops>(d, before, fromSecond, five, starts);
        // Past the symbol the bits are 0: no start too close to its end matches.
        const Quad<W> f = FinderBits<Ops>(d, before, after1);
        V runBytes = _mm256_setzero_si256();
        V finderBytes = _mm256_setzero_si256();
        for (int w = 0; w < W; ++w) {
            const V startBytes = ByteCounts(starts.w[w]);
            runBytes = _mm256_add_epi8(runBytes, _mm256_add_epi8(ByteCounts(five.w[w]), _mm256_add_epi8(startBytes, startBytes)));
            finderBytes = _mm256_add_epi8(finderBytes, ByteCounts(f.w[w]));
        }
        s.runs = Accumulate(s.runs, runBytes);
        s.finders = Accumulate(s.finders, finderBytes);
        if constexpr (Rows) {
            // Blocks with their top-left corner in lines y .. y + 3 (each
            // with a line below it), the next four lines as bottoms.
            const V topLines = _mm256_cmpgt_epi64(blockRows, lane);
            const Quad<W> below = Candidate<W>(data, fixed, free, mask, y + 1, r + 1);
            Quad<W> tops;
            for (int w = 0; w < W; ++w) tops.w[w] = _mm256_and_si256(blockStartAll[w], topLines);
            const Quad<W> square = BlockBits<Ops>(d, below, after1, tops);
            V squareBytes = _mm256_setzero_si256();
            V darkBytes = _mm256_setzero_si256();
            for (int w = 0; w < W; ++w) {
                squareBytes = _mm256_add_epi8(squareBytes, ByteCounts(square.w[w]));
                darkBytes = _mm256_add_epi8(darkBytes, ByteCounts(d.w[w]));
            }
            s.squares = Accumulate(s.squares, squareBytes);
            s.dark = Accumulate(s.dark, darkBytes);
        }
    }
}

template <int W>
PenaltyScore ScoreWide(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                       const uint64_t (*columnMask)[kMaskWords], int32_t n) {
    Sums s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    ScoreLines<W, true>(*c.data, *c.fixed, *c.free, rowMask, n, s);
    // The fixed and free modules are symmetric about the diagonal: as
    // columns they read as rows.
    ScoreLines<W, false>(*c.dataColumns, *c.fixed, *c.free, columnMask, n, s);
    return PenaltyScore{Sum(s.runs), kBlockWeight * Sum(s.squares), kFinderWeight * Sum(s.finders),
                        ProportionTerm(Sum(s.dark), n)};
}

}  // namespace

PenaltyScore ScoreCandidateAvx2(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                const uint64_t (*columnMask)[kMaskWords], int32_t n) {
    if (n <= 64) return ScoreWide<1>(c, rowMask, columnMask, n);
    if (n <= 128) return ScoreWide<2>(c, rowMask, columnMask, n);
    return ScoreWide<3>(c, rowMask, columnMask, n);
}

// A whole 64 x 64 bit block, four words a step: the exchanges of words 32,
// 16, 8 and 4 apart between two loads, those 2 and 1 apart inside one value
// with its halves or its quarters swapped.
void Transpose64Avx2(uint64_t* a) {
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

// Thirty-two modules a step: the rows of the symbol's words.
void PackRowsAvx2(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function) {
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

// The first n / 32 * 32 modules of every row, thirty-two a step, as
// ApplyMask's eight-byte step recolours them.
int32_t RecolourRowsAvx2(uint8_t* modules, const uint8_t (*flips)[kFlipRowBytes], int32_t n) {
    if (n < 32) return 0;
    const __m256i function = _mm256_set1_epi8(char(ModuleFlags::Function));
    const __m256i dataBit = _mm256_set1_epi8(char(ModuleFlags::Data));
    const __m256i notDark = _mm256_set1_epi8(char(~ModuleFlags::Dark));
    for (int32_t i = 0, r = 0; i < n; ++i, r = r == 11 ? 0 : r + 1) {
        uint8_t* row = modules + i * QrEncoder::kStride;
        for (int32_t j = 0; j + 32 <= n; j += 32) {
            const __m256i module = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j));
            const __m256i pattern = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(flips[r] + j));
            const __m256i keep = _mm256_cmpeq_epi8(_mm256_and_si256(module, function), function);
            const __m256i dark = _mm256_slli_epi16(_mm256_and_si256(_mm256_xor_si256(module, pattern), dataBit), 1);
            const __m256i recoloured = _mm256_or_si256(_mm256_and_si256(module, notDark), dark);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + j), _mm256_blendv_epi8(recoloured, module, keep));
        }
    }
    return n / 32 * 32;
}

// Thirty-two modules a step, the Function flags shifted to the top of their bytes.
PackedLine FreeRowsAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* end, int32_t n) {
    PackedLine function{};
    for (int32_t x = 0; x < n; x += 32) {
        __m256i group;
        if (a + x + 32 <= end) {
            group = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x)));
        } else {
            uint8_t bytes[32] = {};
            for (int32_t k = 0; a + x + k < end; ++k) bytes[k] = uint8_t(a[x + k] | b[x + k]);
            group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        }
        function.w[x >> 6] |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(group, 5)))) << (x & 63);
    }
    const PackedLine& inside = kOnes.of[n];
    PackedLine free;
    for (int32_t w = 0; w < kLineWords; ++w) free.w[w] = inside.w[w] & ~function.w[w];
    return free;
}

}  // namespace kvadriks

#endif
