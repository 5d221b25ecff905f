// The AVX-512 kernels, this file built with -mavx512f -mavx512bw
// -mavx512vpopcntdq and called only through the AVX-512 table of dispatch.cpp. As in
// kernels_avx2.cpp, only its own functions are built here, so that no copy
// built for AVX-512 can stand in for a portable one at link time.
//
// A mask candidate's penalty eight lines a step: word w of eight
// neighbouring lines in one 512-bit vector, as the AVX2 kernel holds four,
// and each lane's bits counted by the instruction itself. Every term is
// counted as the portable kernel counts it.
#include "encoder/kernels.h"

#ifdef KVADRIKS_X86_KERNELS

#include <immintrin.h>

#include "encoder/qr_encoder.h"
#include "encoder/qr_penalty_terms.h"
#include "encoder/qr_small_symbols.h"

namespace kvadriks {

namespace {

#define KVADRIKS_WIDE512 inline __attribute__((always_inline))

typedef __m512i Z;

template <int W>
struct Octet {
    Z w[W];
};

KVADRIKS_WIDE512 Z Load8(const uint64_t* p) { return _mm512_loadu_si512(p); }

// Lines y .. y + 7 of the candidate: the dark fixed modules, and the free
// ones whose data bit the mask leaves set or sets (mask words from r on).
template <int W>
KVADRIKS_WIDE512 Octet<W> Candidate(const WordPlane& data, const WordPlane& fixed, const WordPlane& free,
                                    const uint64_t (*mask)[kMaskWords], int32_t y, int32_t r) {
    Octet<W> q;
    for (int w = 0; w < W; ++w) {
        const Z flipped = _mm512_xor_si512(Load8(data.w[w] + y), Load8(mask[w] + r));
        // fixed | (free & flipped)
        q.w[w] = _mm512_ternarylogic_epi64(Load8(fixed.w[w] + y), Load8(free.w[w] + y), flipped, 0xF8);
    }
    return q;
}

// Bit x of the result is bit x - K of a.
template <int K, int W>
KVADRIKS_WIDE512 Octet<W> Prev(const Octet<W>& a) {
    Octet<W> r;
    r.w[0] = _mm512_slli_epi64(a.w[0], K);
    for (int i = 1; i < W; ++i)
        r.w[i] = _mm512_or_si512(_mm512_slli_epi64(a.w[i], K), _mm512_srli_epi64(a.w[i - 1], 64 - K));
    return r;
}
// Bit x of the result is bit x + K of a.
template <int K, int W>
KVADRIKS_WIDE512 Octet<W> Next(const Octet<W>& a) {
    Octet<W> r;
    for (int i = 0; i + 1 < W; ++i)
        r.w[i] = _mm512_or_si512(_mm512_srli_epi64(a.w[i], K), _mm512_slli_epi64(a.w[i + 1], 64 - K));
    r.w[W - 1] = _mm512_srli_epi64(a.w[W - 1], K);
    return r;
}

// The terms' operations on eight lines of W words (qr_penalty_terms.h).
template <int W>
struct OctetOps {
    using Q = Octet<W>;
    template <class F>
    static KVADRIKS_WIDE512 Q Each(F f) {
        Q r;
        for (int i = 0; i < W; ++i) r.w[i] = f(i);
        return r;
    }
    static KVADRIKS_WIDE512 Q And(const Q& a, const Q& b) {
        return Each([&](int i) { return _mm512_and_si512(a.w[i], b.w[i]); });
    }
    static KVADRIKS_WIDE512 Q AndNot(const Q& a, const Q& b) {
        return Each([&](int i) { return _mm512_andnot_si512(b.w[i], a.w[i]); });
    }
    static KVADRIKS_WIDE512 Q Or(const Q& a, const Q& b) {
        return Each([&](int i) { return _mm512_or_si512(a.w[i], b.w[i]); });
    }
    static KVADRIKS_WIDE512 Q Xor(const Q& a, const Q& b) {
        return Each([&](int i) { return _mm512_xor_si512(a.w[i], b.w[i]); });
    }
    template <int K>
    static KVADRIKS_WIDE512 Q Next(const Q& a) { return kvadriks::Next<K, W>(a); }
    template <int K>
    static KVADRIKS_WIDE512 Q Prev(const Q& a) { return kvadriks::Prev<K, W>(a); }
};

// The set bits of each lane of the W words, summed per lane.
template <int W>
KVADRIKS_WIDE512 Z Counts(const Octet<W>& q) {
    Z sum = _mm512_popcnt_epi64(q.w[0]);
    for (int w = 1; w < W; ++w) sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(q.w[w]));
    return sum;
}

// The lines of a step before `end`, as a lane mask.
KVADRIKS_WIDE512 __mmask8 LinesBefore(int32_t end, int32_t y) {
    const int32_t left = end - y;
    return left >= 8 ? __mmask8(0xFF) : left <= 0 ? __mmask8(0) : __mmask8((1u << left) - 1);
}

struct Sums {
    Z runs, finders, squares, dark;
};

// Runs and finder-like patterns along n lines; with Rows also the 2 x 2
// blocks and the dark modules. Lines from n on are 0 in every plane up to
// n + 7, and the mask words run to r + 8.
template <int W, bool Rows>
KVADRIKS_WIDE512 void ScoreLines(const WordPlane& data, const WordPlane& fixed, const WordPlane& free,
                                 const uint64_t (*mask)[kMaskWords], int32_t n, Sums& s) {
    using Ops = OctetOps<W>;
    PackedLine fromSecondLine = kOnes.of[n];
    fromSecondLine.w[0] &= ~uint64_t(1);
    const PackedLine& blockStartLine = kOnes.of[n - 1];
    Z fromSecondAll[W], blockStartAll[W];
    for (int w = 0; w < W; ++w) {
        fromSecondAll[w] = _mm512_set1_epi64(int64_t(fromSecondLine.w[w]));
        blockStartAll[w] = _mm512_set1_epi64(int64_t(blockStartLine.w[w]));
    }
    // The mask repeats after 12 lines: a step of 8 starts it at 0, 8, 4.
    for (int32_t y = 0, r = 0; y < n; y += 8, r = r >= 4 ? r - 4 : r + 8) {
        const __mmask8 inside = LinesBefore(n, y);  // lines past n score nothing
        const Octet<W> d = Candidate<W>(data, fixed, free, mask, y, r);
        const Octet<W> before = Prev<1, W>(d);
        const Octet<W> after1 = Next<1, W>(d);
        Octet<W> fromSecond, five, starts;
        for (int w = 0; w < W; ++w) fromSecond.w[w] = _mm512_maskz_mov_epi64(inside, fromSecondAll[w]);
        RunBits<Ops>(d, before, fromSecond, five, starts);
        // Past the symbol the bits are 0: no start too close to its end matches.
        const Octet<W> f = FinderBits<Ops>(d, before, after1);
        // A run of L >= 5 scores count(five) + 2 count(starts).
        s.runs = _mm512_add_epi64(s.runs, _mm512_add_epi64(Counts(five), _mm512_slli_epi64(Counts(starts), 1)));
        s.finders = _mm512_add_epi64(s.finders, Counts(f));
        if constexpr (Rows) {
            // Blocks with their top-left corner in lines y .. y + 7 (each
            // with a line below it), the next eight lines as bottoms.
            const __mmask8 topLines = LinesBefore(n - 1, y);
            const Octet<W> below = Candidate<W>(data, fixed, free, mask, y + 1, r + 1);
            Octet<W> tops;
            for (int w = 0; w < W; ++w) tops.w[w] = _mm512_maskz_mov_epi64(topLines, blockStartAll[w]);
            s.squares = _mm512_add_epi64(s.squares, Counts(BlockBits<Ops>(d, below, after1, tops)));
            s.dark = _mm512_add_epi64(s.dark, Counts(d));
        }
    }
}

template <int W>
PenaltyScore ScoreWide(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                       const uint64_t (*columnMask)[kMaskWords], int32_t n) {
    Sums s{_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    ScoreLines<W, true>(*c.data, *c.fixed, *c.free, rowMask, n, s);
    // The fixed and free modules are symmetric about the diagonal: as
    // columns they read as rows.
    ScoreLines<W, false>(*c.dataColumns, *c.fixed, *c.free, columnMask, n, s);
    return PenaltyScore{int32_t(_mm512_reduce_add_epi64(s.runs)), kBlockWeight * int32_t(_mm512_reduce_add_epi64(s.squares)),
                        kFinderWeight * int32_t(_mm512_reduce_add_epi64(s.finders)),
                        ProportionTerm(int32_t(_mm512_reduce_add_epi64(s.dark)), n)};
}

// Versions 1-6 in their stage's layouts (qr_small_symbol.cpp, and the
// AVX2 kernels' notes): eight words a step instead of four, a candidate's
// terms weighted and summed per lane.

// The terms' operations on eight 64-bit words, each shift inside its word.
struct LaneOps {
    static KVADRIKS_WIDE512 Z And(Z a, Z b) { return _mm512_and_si512(a, b); }
    static KVADRIKS_WIDE512 Z AndNot(Z a, Z b) { return _mm512_andnot_si512(b, a); }
    static KVADRIKS_WIDE512 Z Or(Z a, Z b) { return _mm512_or_si512(a, b); }
    static KVADRIKS_WIDE512 Z Xor(Z a, Z b) { return _mm512_xor_si512(a, b); }
    template <int K>
    static KVADRIKS_WIDE512 Z Next(Z a) { return _mm512_srli_epi64(a, K); }
    template <int K>
    static KVADRIKS_WIDE512 Z Prev(Z a) { return _mm512_slli_epi64(a, K); }
};

KVADRIKS_WIDE512 Z SmallCandidate(const uint64_t* data, const uint64_t* fixed, const uint64_t* free,
                                  const uint64_t* mask, int32_t k) {
    return _mm512_ternarylogic_epi64(Load8(fixed + k), Load8(free + k), _mm512_xor_si512(Load8(data + k), Load8(mask + k)),
                                     0xF8);
}

// Runs (L - 2 for each of L >= 5) and 40 x the finder-like patterns that
// start where starts allows, along eight words, per lane.
KVADRIKS_WIDE512 Z AlongWords(Z d, Z before, Z after1, Z fromSecond, Z starts) {
    Z five, runStarts;
    RunBits<LaneOps>(d, before, fromSecond, five, runStarts);
    const Z finders = _mm512_popcnt_epi64(_mm512_and_si512(FinderBits<LaneOps>(d, before, after1), starts));
    const Z runs = _mm512_add_epi64(_mm512_popcnt_epi64(five), _mm512_slli_epi64(_mm512_popcnt_epi64(runStarts), 1));
    static_assert(kFinderWeight == 32 + 8);
    return _mm512_add_epi64(runs, _mm512_add_epi64(_mm512_slli_epi64(finders, 5), _mm512_slli_epi64(finders, 3)));
}

// 3 x the 2 x 2 blocks, per lane.
KVADRIKS_WIDE512 Z Blocks3(Z top, Z below, Z tops) {
    const Z count = _mm512_popcnt_epi64(BlockBits<LaneOps>(top, below, _mm512_srli_epi64(top, 1), tops));
    return _mm512_add_epi64(count, _mm512_slli_epi64(count, 1));
}

// A candidate's penalty before the proportion term, and its dark modules.
struct SmallParts {
    int32_t weighted, dark;
};

// Versions 4-6: a line a word, eight lines a step; the rows built once (a
// block's second row is the next line).
KVADRIKS_WIDE512 SmallParts ScoreSmallLines(const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask,
                                            int32_t n) {
    const SmallLayout& t = *s.layout;
    const int32_t steps = (n + 7) / 8;
    alignas(64) uint64_t dark[kSmallPaddedLines + 8];
    for (int32_t y = 0; y < 8 * steps; y += 8)
        _mm512_store_si512(dark + y, SmallCandidate(s.data, t.fixed, t.free, rowMask, y));
    dark[8 * steps] = 0;  // the line below the last step: past the symbol
    const Z all = _mm512_set1_epi64(-1);
    Z weighted = _mm512_setzero_si512(), darkCount = weighted;
    for (int32_t y = 0; y < 8 * steps; y += 8) {
        const Z d = _mm512_load_si512(dark + y);
        const Z fromSecond = Load8(t.fromSecond + y);
        // Past the line the bits are 0: no start too close to its end matches.
        weighted = _mm512_add_epi64(weighted, AlongWords(d, _mm512_slli_epi64(d, 1), _mm512_srli_epi64(d, 1), fromSecond, all));
        weighted = _mm512_add_epi64(weighted, Blocks3(d, _mm512_loadu_si512(dark + y + 1), Load8(t.blockTops + y)));
        darkCount = _mm512_add_epi64(darkCount, _mm512_popcnt_epi64(d));
        // The same eight lines as columns.
        const Z c = SmallCandidate(s.dataColumns, t.fixed, t.free, columnMask, y);
        weighted = _mm512_add_epi64(weighted, AlongWords(c, _mm512_slli_epi64(c, 1), _mm512_srli_epi64(c, 1), fromSecond, all));
    }
    return SmallParts{int32_t(_mm512_reduce_add_epi64(weighted)), int32_t(_mm512_reduce_add_epi64(darkCount))};
}

// Versions 1-3 as pair words (line 2k in the low half, 2k + 1 in the high).
KVADRIKS_WIDE512 SmallParts ScoreSmallPairs(const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask,
                                            int32_t n) {
    const SmallLayout& t = *s.layout;
    const int32_t words = (n + 1) / 2;
    const Z starts7 = _mm512_set1_epi64(int64_t(((uint64_t(1) << (n - 6)) - 1) * 0x100000001ull));
    Z weighted = _mm512_setzero_si512(), darkCount = weighted;
    for (int32_t k = 0; k < words; k += 8) {
        const Z fromSecond = Load8(t.fromSecond + k);
        const Z d = SmallCandidate(s.data, t.fixed, t.free, rowMask, k);
        weighted = _mm512_add_epi64(weighted, AlongWords(d, _mm512_slli_epi64(d, 1), _mm512_srli_epi64(d, 1), fromSecond, starts7));
        // A block's top row in either half; its next row in the high half or
        // in the next word's low half.
        const Z below = SmallCandidate(s.data, t.fixed, t.free, rowMask, k + 1);
        const Z next = _mm512_or_si512(_mm512_srli_epi64(d, 32), _mm512_slli_epi64(below, 32));
        weighted = _mm512_add_epi64(weighted, Blocks3(d, next, Load8(t.blockTops + k)));
        darkCount = _mm512_add_epi64(darkCount, _mm512_popcnt_epi64(d));
        const Z c = SmallCandidate(s.dataColumns, t.fixed, t.free, columnMask, k);
        weighted = _mm512_add_epi64(weighted, AlongWords(c, _mm512_slli_epi64(c, 1), _mm512_srli_epi64(c, 1), fromSecond, starts7));
    }
    return SmallParts{int32_t(_mm512_reduce_add_epi64(weighted)), int32_t(_mm512_reduce_add_epi64(darkCount))};
}

// Version 1, three lines a word, its eight words in one step; inner: every
// module but each line's first, where the module before and the module
// seven on read as light.
KVADRIKS_WIDE512 SmallParts ScoreSmallTriples(const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask) {
    constexpr int32_t n = kSmallTripleSide;
    const SmallLayout& t = *s.layout;
    const Z inner = Load8(t.fromSecond);
    const Z starts7 = Load8(t.finderStarts);
    auto along = [&](Z d) __attribute__((always_inline)) {
        // A line's neighbours in the word read as light across its ends.
        return AlongWords(d, _mm512_and_si512(_mm512_slli_epi64(d, 1), inner),
                          _mm512_srli_epi64(_mm512_and_si512(d, inner), 1), inner, starts7);
    };
    const Z d = SmallCandidate(s.data, t.fixed, t.free, rowMask, 0);
    // The line below: the next third of the word, or the next word's first.
    const Z below = SmallCandidate(s.data, t.fixed, t.free, rowMask, 1);
    const Z next = _mm512_or_si512(_mm512_srli_epi64(d, n), _mm512_slli_epi64(below, 2 * n));
    Z weighted = _mm512_add_epi64(along(d), Blocks3(d, next, Load8(t.blockTops)));
    weighted = _mm512_add_epi64(weighted, along(SmallCandidate(s.dataColumns, t.fixed, t.free, columnMask, 0)));
    return SmallParts{int32_t(_mm512_reduce_add_epi64(weighted)), int32_t(_mm512_reduce_add_epi64(_mm512_popcnt_epi64(d)))};
}

// The eight candidates, mask m's words m x words on in the layout's tables.
template <class Score>
KVADRIKS_WIDE512 void ScoreSmallCandidates(const SmallSource& source, int32_t words, int32_t side, int32_t totals[8],
                                           Score score) {
    for (int32_t m = 0; m < 8; ++m) {
        const SmallParts p = score(source, source.layout->rowMasks + m * words, source.layout->columnMasks + m * words);
        totals[m] = p.weighted + ProportionTerm(p.dark, side);
    }
}

}  // namespace

void ScoreSmallLinesAvx512(const SmallSource& s, int32_t n, int32_t totals[8]) {
    ScoreSmallCandidates(s, kSmallPaddedLines, n, totals,
                         [n](const SmallSource& c, const uint64_t* rowMask, const uint64_t* columnMask)
                             __attribute__((always_inline)) { return ScoreSmallLines(c, rowMask, columnMask, n); });
}
void ScoreSmallPairsAvx512(const SmallSource& s, int32_t n, int32_t totals[8]) {
    ScoreSmallCandidates(s, kSmallPaddedPairs, n, totals,
                         [n](const SmallSource& c, const uint64_t* rowMask, const uint64_t* columnMask)
                             __attribute__((always_inline)) { return ScoreSmallPairs(c, rowMask, columnMask, n); });
}
void ScoreSmallTriplesAvx512(const SmallSource& s, int32_t totals[8]) {
    ScoreSmallCandidates(s, kSmallTripleWords, kSmallTripleSide, totals,
                         [](const SmallSource& c, const uint64_t* rowMask, const uint64_t* columnMask)
                             __attribute__((always_inline)) { return ScoreSmallTriples(c, rowMask, columnMask); });
}

// Sixty-four modules a step, each flag tested in every byte at once; the
// bytes past the matrix are never read.
void PackPlanesAvx512(const uint8_t* modules, int32_t n, WordPlane& data, WordPlane& fixed, WordPlane& free) {
    constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
    const Z dataFlag = _mm512_set1_epi8(char(ModuleFlags::Data));
    const Z darkFlag = _mm512_set1_epi8(char(ModuleFlags::Dark));
    const Z functionFlag = _mm512_set1_epi8(char(ModuleFlags::Function));
    const PackedLine& inside = kOnes.of[n];
    const int32_t words = (n + 63) / 64;
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t w = 0; w < words; ++w) {
            const int32_t at = y * QrEncoder::kStride + 64 * w;
            const __mmask64 present = at + 64 <= kEnd ? ~__mmask64(0) : (__mmask64(1) << (kEnd - at)) - 1;
            const Z group = _mm512_maskz_loadu_epi8(present, modules + at);
            const uint64_t function = _mm512_test_epi8_mask(group, functionFlag);
            data.w[w][y] = _mm512_test_epi8_mask(group, dataFlag) & inside.w[w];
            fixed.w[w][y] = _mm512_test_epi8_mask(group, darkFlag) & function & inside.w[w];
            free.w[w][y] = ~function & inside.w[w];
        }
    }
    for (int32_t w = 0; w < words; ++w)
        for (int32_t y = n; y < n + 8; ++y) data.w[w][y] = fixed.w[w][y] = free.w[w][y] = 0;
}

PenaltyScore ScoreCandidateAvx512(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                  const uint64_t (*columnMask)[kMaskWords], int32_t n) {
    if (n <= 64) return ScoreWide<1>(c, rowMask, columnMask, n);
    if (n <= 128) return ScoreWide<2>(c, rowMask, columnMask, n);
    return ScoreWide<3>(c, rowMask, columnMask, n);
}

}  // namespace kvadriks

#endif  // KVADRIKS_X86_KERNELS
