// The penalty of one mask candidate built and scored four lines a step in
// 256-bit words (x86-64 with AVX2, chosen at run time): word w of four
// neighbouring lines sits in one vector, so a shift along the lines never
// crosses lanes, and the bits are counted per byte in the vector and summed
// once a step. Every term is counted as the narrow kernel counts it.
#include "encoder/qr_penalty.h"

#ifdef KVADRIKS_WIDE_ENTRY
#include <immintrin.h>
#endif

namespace kvadriks {

#ifdef KVADRIKS_WIDE_ENTRY

namespace {

#define KVADRIKS_WIDE inline __attribute__((always_inline, target("avx2")))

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
    PackedLine fromSecondLine = Ones(n);
    fromSecondLine.w[0] &= ~uint64_t(1);
    const PackedLine blockStartLine = Ones(n - 1);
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
        // same: the colour of the module before; five: modules x - 4 .. x
        // of one colour. A run of L >= 5 has L - 4 fives, the first its start.
        Quad<W> same;
        for (int w = 0; w < W; ++w)
            same.w[w] = _mm256_andnot_si256(_mm256_xor_si256(d.w[w], before.w[w]), _mm256_and_si256(fromSecondAll[w], inside));
        const Quad<W> sameBefore = Prev<1, W>(same);
        Quad<W> two;
        for (int w = 0; w < W; ++w) two.w[w] = _mm256_and_si256(same.w[w], sameBefore.w[w]);
        const Quad<W> twoBefore = Prev<2, W>(two);
        Quad<W> five;
        for (int w = 0; w < W; ++w) five.w[w] = _mm256_and_si256(two.w[w], twoBefore.w[w]);
        const Quad<W> fiveBefore = Prev<1, W>(five);
        // Dark, light, dark, dark, dark, light, dark from x with light (or
        // the edge) at x - 1 and x + 7.
        const Quad<W> after1 = Next<1, W>(d);
        const Quad<W> after2 = Next<2, W>(d);
        Quad<W> three, lightDarkLight;
        for (int w = 0; w < W; ++w) {
            three.w[w] = _mm256_and_si256(_mm256_and_si256(d.w[w], after1.w[w]), after2.w[w]);
            lightDarkLight.w[w] = _mm256_andnot_si256(after2.w[w], _mm256_andnot_si256(d.w[w], after1.w[w]));
        }
        const Quad<W> threeAt2 = Next<2, W>(three);
        const Quad<W> lightDarkLightAt5 = Next<5, W>(lightDarkLight);
        V runBytes = _mm256_setzero_si256();
        V finderBytes = _mm256_setzero_si256();
        for (int w = 0; w < W; ++w) {
            const V starts = ByteCounts(_mm256_andnot_si256(fiveBefore.w[w], five.w[w]));
            runBytes = _mm256_add_epi8(runBytes, _mm256_add_epi8(ByteCounts(five.w[w]), _mm256_add_epi8(starts, starts)));
            V f = _mm256_andnot_si256(after1.w[w], d.w[w]);
            f = _mm256_andnot_si256(before.w[w], f);
            f = _mm256_and_si256(_mm256_and_si256(f, threeAt2.w[w]), lightDarkLightAt5.w[w]);
            finderBytes = _mm256_add_epi8(finderBytes, ByteCounts(f));
        }
        s.runs = Accumulate(s.runs, runBytes);
        s.finders = Accumulate(s.finders, finderBytes);
        if constexpr (Rows) {
            // Blocks with their top-left corner in lines y .. y + 3 (each
            // with a line below it), the next four lines as bottoms.
            const V tops = _mm256_cmpgt_epi64(blockRows, lane);
            const Quad<W> below = Candidate<W>(data, fixed, free, mask, y + 1, r + 1);
            Quad<W> vertical;
            for (int w = 0; w < W; ++w) vertical.w[w] = _mm256_xor_si256(d.w[w], below.w[w]);
            const Quad<W> verticalNext = Next<1, W>(vertical);
            V squareBytes = _mm256_setzero_si256();
            V darkBytes = _mm256_setzero_si256();
            for (int w = 0; w < W; ++w) {
                const V differs = _mm256_or_si256(_mm256_or_si256(vertical.w[w], verticalNext.w[w]),
                                                  _mm256_xor_si256(d.w[w], after1.w[w]));
                const V square = _mm256_andnot_si256(differs, _mm256_and_si256(blockStartAll[w], tops));
                squareBytes = _mm256_add_epi8(squareBytes, ByteCounts(square));
                darkBytes = _mm256_add_epi8(darkBytes, ByteCounts(d.w[w]));
            }
            s.squares = Accumulate(s.squares, squareBytes);
            s.dark = Accumulate(s.dark, darkBytes);
        }
    }
}

template <int W>
__attribute__((target("avx2"))) PenaltyScore ScoreWide(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                                      const uint64_t (*columnMask)[kMaskWords], int32_t n) {
    Sums s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    ScoreLines<W, true>(*c.data, *c.fixed, *c.free, rowMask, n, s);
    // The fixed and free modules are symmetric about the diagonal: as
    // columns they read as rows.
    ScoreLines<W, false>(*c.dataColumns, *c.fixed, *c.free, columnMask, n, s);
    const int32_t dark = Sum(s.dark);
    const int32_t p = 100 * dark / (n * n);
    const int32_t distance = p > 50 ? p - 50 : 50 - p;
    return PenaltyScore{Sum(s.runs), 3 * Sum(s.squares), 40 * Sum(s.finders), distance / 5 * 10};
}

}  // namespace

bool WideCandidateKernel() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

PenaltyScore ScoreCandidateWide(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                const uint64_t (*columnMask)[kMaskWords], int32_t n) {
    if (n <= 64) return ScoreWide<1>(c, rowMask, columnMask, n);
    if (n <= 128) return ScoreWide<2>(c, rowMask, columnMask, n);
    return ScoreWide<3>(c, rowMask, columnMask, n);
}

#else

bool WideCandidateKernel() { return false; }

PenaltyScore ScoreCandidateWide(const CandidateSource&, const uint64_t (*)[kMaskWords], const uint64_t (*)[kMaskWords],
                                int32_t) {
    return PenaltyScore{0, 0, 0, 0};
}

#endif

}  // namespace kvadriks
