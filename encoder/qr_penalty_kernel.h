// The penalty kernel over packed lines and pair words, for each kind of bit
// count: qr_penalty_kernel.cpp builds the portable sum, kernels_popcnt.cpp
// the population-count instruction. Internal linkage throughout, so that
// each file gets its own copy; it calls no inline function of another header.
// The module-by-module form is the mask reference of the tests.
#pragma once

#include <cstdint>

#include "encoder/qr_packed_lines.h"
#include "encoder/qr_penalty.h"
#include "encoder/qr_penalty_terms.h"

namespace kvadriks {
namespace {

// The scoring is inlined whole into one entry per kind of bit count, so that
// the x86 entry built for the population-count instruction really uses it.
#if defined(__GNUC__) || defined(__clang__)
#define KVADRIKS_INLINE inline __attribute__((always_inline))
#else
#define KVADRIKS_INLINE inline
#endif

// Bit count: the instruction where the entry may use it, otherwise the
// portable sum (the library call would cost more than the scoring).
template <bool kInstruction>
KVADRIKS_INLINE int32_t Count64(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    if constexpr (kInstruction) return __builtin_popcountll(v);
#endif
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int32_t((v * 0x0101010101010101ull) >> 56);
}
// Lines scored side by side: word i of two lines in one 128-bit value, so
// each operation below works on both (GCC and Clang vector types: SSE2 or
// NEON, or pairs of plain words where there is neither).
#if defined(__GNUC__) || defined(__clang__)
#define KVADRIKS_LINE_PAIRS 1
typedef uint64_t TwoWords __attribute__((vector_size(16)));
#endif

template <class T>
struct LaneCount {
    static constexpr int32_t kLines = 1;
};
#ifdef KVADRIKS_LINE_PAIRS
template <>
struct LaneCount<TwoWords> {
    static constexpr int32_t kLines = 2;
};
#endif

// W words of one line (T = uint64_t) or of two lines side by side; the
// operations below work on the first W words, the rest is never read.
template <class T, int W>
struct Lines {
    T w[W];
};

template <class T, int W>
KVADRIKS_INLINE Lines<T, W> Load(const PackedLine* lines) {
    Lines<T, W> r;
    for (int i = 0; i < W; ++i) {
        if constexpr (LaneCount<T>::kLines == 1) r.w[i] = lines[0].w[i];
        else r.w[i] = T{lines[0].w[i], lines[1].w[i]};
    }
    return r;
}
template <class T, int W>
KVADRIKS_INLINE Lines<T, W> SplatLine(const PackedLine& a) {
    Lines<T, W> r;
    for (int i = 0; i < W; ++i) {
        if constexpr (LaneCount<T>::kLines == 1) r.w[i] = a.w[i];
        else r.w[i] = T{a.w[i], a.w[i]};
    }
    return r;
}
// The terms' operations on W words of lines (qr_penalty_terms.h).
template <class T, int W>
struct LineOps {
    using V = Lines<T, W>;
    template <class F>
    static KVADRIKS_INLINE V Each(F f) {
        V r;
        for (int i = 0; i < W; ++i) r.w[i] = f(i);
        return r;
    }
    static KVADRIKS_INLINE V And(const V& a, const V& b) { return Each([&](int i) { return T(a.w[i] & b.w[i]); }); }
    static KVADRIKS_INLINE V AndNot(const V& a, const V& b) { return Each([&](int i) { return T(a.w[i] & ~b.w[i]); }); }
    static KVADRIKS_INLINE V Or(const V& a, const V& b) { return Each([&](int i) { return T(a.w[i] | b.w[i]); }); }
    static KVADRIKS_INLINE V Xor(const V& a, const V& b) { return Each([&](int i) { return T(a.w[i] ^ b.w[i]); }); }
    // Bit x of the result is bit x + K of a.
    template <int K>
    static KVADRIKS_INLINE V Next(const V& a) {
        V r;
        for (int i = 0; i + 1 < W; ++i) r.w[i] = (a.w[i] >> K) | (a.w[i + 1] << (64 - K));
        r.w[W - 1] = a.w[W - 1] >> K;
        return r;
    }
    // Bit x of the result is bit x - K of a.
    template <int K>
    static KVADRIKS_INLINE V Prev(const V& a) {
        V r;
        r.w[0] = a.w[0] << K;
        for (int i = 1; i < W; ++i) r.w[i] = (a.w[i] << K) | (a.w[i - 1] >> (64 - K));
        return r;
    }
};

// The same on words of two lines (a pair word, or two side by side): the
// zero bits between the lines are their edges.
template <class T>
struct WordOps {
    using V = T;
    static KVADRIKS_INLINE V And(V a, V b) { return a & b; }
    static KVADRIKS_INLINE V AndNot(V a, V b) { return a & ~b; }
    static KVADRIKS_INLINE V Or(V a, V b) { return a | b; }
    static KVADRIKS_INLINE V Xor(V a, V b) { return a ^ b; }
    template <int K>
    static KVADRIKS_INLINE V Next(V a) { return a >> K; }
    template <int K>
    static KVADRIKS_INLINE V Prev(V a) { return a << K; }
};

template <class T, int W, bool P>
KVADRIKS_INLINE int32_t Count(const Lines<T, W>& a) {
    int32_t c = 0;
    for (int i = 0; i < W; ++i) {
        if constexpr (LaneCount<T>::kLines == 1) c += Count64<P>(a.w[i]);
        else c += Count64<P>(a.w[i][0]) + Count64<P>(a.w[i][1]);
    }
    return c;
}

struct LineScore {
    int32_t runs = 0;
    int32_t finders = 0;
};

// Runs and finder-like patterns along the lines from lines[0] on, one or two.
template <class T, int W, bool P>
KVADRIKS_INLINE void ScoreLineGroup(const PackedLine* lines, const Lines<T, W>& fromSecond, LineScore& s) {
    using Ops = LineOps<T, W>;
    const Lines<T, W> d = Load<T, W>(lines);
    const Lines<T, W> before = Ops::template Prev<1>(d);
    Lines<T, W> five, starts;
    RunBits<Ops>(d, before, fromSecond, five, starts);
    s.runs += Count<T, W, P>(five) + 2 * Count<T, W, P>(starts);
    // Past the line the bits are 0: no start too close to its end matches.
    s.finders += kFinderWeight * Count<T, W, P>(FinderBits<Ops>(d, before, Ops::template Next<1>(d)));
}

// Runs and finder-like patterns along n lines of n modules, two at a time
// where the compiler has the vector types.
template <int W, bool P>
KVADRIKS_INLINE LineScore ScoreLines(const PackedLine* lines, int32_t n) {
    PackedLine fromSecond = kOnes.of[n];
    fromSecond.w[0] &= ~uint64_t(1);
    LineScore s;
    int32_t a = 0;
#ifdef KVADRIKS_LINE_PAIRS
    const Lines<TwoWords, W> fromSecond2 = SplatLine<TwoWords, W>(fromSecond);
    for (; a + 2 <= n; a += 2) ScoreLineGroup<TwoWords, W, P>(lines + a, fromSecond2, s);
#endif
    const Lines<uint64_t, W> fromSecond1 = SplatLine<uint64_t, W>(fromSecond);
    for (; a < n; ++a) ScoreLineGroup<uint64_t, W, P>(lines + a, fromSecond1, s);
    return s;
}

// The same for symbols of at most 31 modules, two lines to a word (line a
// in bits 0-30, line a + 1 from bit 32): the zero bits between the halves
// are the edges, and only starts that fit a line count.
// Runs and finder-like patterns of the pair words in d (any of the types above).
template <class T, bool P>
KVADRIKS_INLINE void ScorePairWords(T d, T fromSecond, T starts7, int32_t& runs, int32_t& finders) {
    using Ops = WordOps<T>;
    T five, starts;
    RunBits<Ops>(d, d << 1, fromSecond, five, starts);
    const T f = FinderBits<Ops>(d, d << 1, d >> 1) & starts7;
    const Lines<T, 1> fiveLine{{five}}, startLine{{starts}}, finderLine{{f}};
    runs += Count<T, 1, P>(fiveLine) + 2 * Count<T, 1, P>(startLine);
    finders += Count<T, 1, P>(finderLine);
}

// Runs and finder-like patterns of n lines given as (n + 1) / 2 pair words,
// pair(k) the word of lines 2k and 2k + 1.
template <bool P, class Pair>
KVADRIKS_INLINE LineScore ScorePairs(Pair pair, int32_t n) {
    const uint64_t inHalf = kOnes.of[n].w[0];
    const uint64_t fromSecond = (inHalf & ~uint64_t(1)) * 0x100000001ull;
    const uint64_t starts7 = kOnes.of[n - 6].w[0] * 0x100000001ull;
    const int32_t words = (n + 1) / 2;
    LineScore s;
    int32_t runs = 0;
    int32_t finders = 0;
    int32_t k = 0;
#ifdef KVADRIKS_LINE_PAIRS
    // Four lines a step: two pair words side by side.
    const TwoWords fromSecond2{fromSecond, fromSecond};
    const TwoWords starts72{starts7, starts7};
    for (; 2 * k + 4 <= n; k += 2) ScorePairWords<TwoWords, P>(TwoWords{pair(k), pair(k + 1)}, fromSecond2, starts72, runs, finders);
#endif
    for (; k < words; ++k) {
        const bool full = 2 * k + 1 < n;  // an odd last line has the word alone
        ScorePairWords<uint64_t, P>(pair(k), full ? fromSecond : fromSecond & 0xFFFFFFFFull, starts7, runs, finders);
    }
    s.runs = runs;
    s.finders = kFinderWeight * finders;
    return s;
}

template <bool P>
KVADRIKS_INLINE LineScore ScoreLinePairs(const PackedLine* lines, int32_t n) {
    return ScorePairs<P>([lines, n](int32_t k) {
        return lines[2 * k].w[0] | (2 * k + 1 < n ? lines[2 * k + 1].w[0] << 32 : 0);
    }, n);
}

// 2 x 2 blocks of one colour with their top-left corner in the row (or the
// two rows) from rows[0] on.
template <class T, int W, bool P>
KVADRIKS_INLINE int32_t CountSquares(const PackedLine* rows, const Lines<T, W>& blockStarts) {
    using Ops = LineOps<T, W>;
    const Lines<T, W> top = Load<T, W>(rows);
    return Count<T, W, P>(BlockBits<Ops>(top, Load<T, W>(rows + 1), Ops::template Next<1>(top), blockStarts));
}

// The four terms over the packed dark rows and the same modules as columns
// (bits past module n - 1 all 0).
template <int W, bool P>
KVADRIKS_INLINE PenaltyScore ScorePacked(const PackedLine* rows, const PackedLine* columns, int32_t n) {
    LineScore across, down;
    if (W == 1 && n <= 31) {
        across = ScoreLinePairs<P>(rows, n);
        down = ScoreLinePairs<P>(columns, n);
    } else {
        across = ScoreLines<W, P>(rows, n);
        down = ScoreLines<W, P>(columns, n);
    }
    const PackedLine& blockStarts = kOnes.of[n - 1];
    int32_t squares = 0;
    int32_t dark = 0;
    int32_t y = 0;
#ifdef KVADRIKS_LINE_PAIRS
    const Lines<TwoWords, W> blockStarts2 = SplatLine<TwoWords, W>(blockStarts);
    for (; y + 2 < n; y += 2) {
        squares += CountSquares<TwoWords, W, P>(rows + y, blockStarts2);
        dark += Count<TwoWords, W, P>(Load<TwoWords, W>(rows + y));
    }
#endif
    const Lines<uint64_t, W> blockStarts1 = SplatLine<uint64_t, W>(blockStarts);
    for (; y + 1 < n; ++y) {
        squares += CountSquares<uint64_t, W, P>(rows + y, blockStarts1);
        dark += Count<uint64_t, W, P>(Load<uint64_t, W>(rows + y));
    }
    for (; y < n; ++y) dark += Count<uint64_t, W, P>(Load<uint64_t, W>(rows + y));
    return PenaltyScore{across.runs + down.runs, kBlockWeight * squares, across.finders + down.finders,
                        ProportionTerm(dark, n)};
}

// The four terms over pair words of rows and of columns. A 2 x 2 block has
// its top row in the low half of a word and the next row above it, or its
// top row in the high half and the next row in the low half of the next word.
template <bool P>
KVADRIKS_INLINE PenaltyScore ScorePairWordsAll(const uint64_t* rows, const uint64_t* columns, int32_t n) {
    const LineScore across = ScorePairs<P>([rows](int32_t k) { return rows[k]; }, n);
    const LineScore down = ScorePairs<P>([columns](int32_t k) { return columns[k]; }, n);
    const int32_t words = (n + 1) / 2;
    const uint64_t starts = kOnes.of[n - 1].w[0];
    int32_t squares = 0;
    int32_t dark = 0;
    for (int32_t k = 0; k < words; ++k) {
        const uint64_t top = rows[k];
        const uint64_t bottom = top >> 32 | (k + 1 < words ? rows[k + 1] << 32 : 0);
        // Top rows 2k (when 2k + 1 < n) and 2k + 1 (when 2k + 2 < n).
        const uint64_t valid = (2 * k + 1 < n ? starts : 0) | (2 * k + 2 < n ? starts << 32 : 0);
        squares += Count64<P>(BlockBits<WordOps<uint64_t>>(top, bottom, top >> 1, valid));
        dark += Count64<P>(top);
    }
    return PenaltyScore{across.runs + down.runs, kBlockWeight * squares, across.finders + down.finders,
                        ProportionTerm(dark, n)};
}

}  // namespace
}  // namespace kvadriks
