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

#include "encoder/qr_check_blocks.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_penalty_terms.h"
#include "encoder/qr_small_symbols.h"
#include "encoder/qr_tables.h"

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

namespace {

// The Data, Dark and Function flags of word w of row y (modules 64w on),
// thirty-two modules a step; the bytes past the matrix are never read.
KVADRIKS_WIDE void PackWord(const uint8_t* modules, int32_t n, int32_t y, int32_t w, uint64_t& data, uint64_t& dark,
                            uint64_t& function) {
    constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
    data = dark = function = 0;
    for (int32_t g = 0; g < 2 && 64 * w + 32 * g < n; ++g) {
        const int32_t at = y * QrEncoder::kStride + 64 * w + 32 * g;
        __m256i group;
        if (at + 32 <= kEnd) {
            group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(modules + at));
        } else {
            uint8_t bytes[32] = {};
            std::memcpy(bytes, modules + at, size_t(kEnd - at));
            group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        }
        data |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(group, 7)))) << (32 * g);
        dark |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(group, 6)))) << (32 * g);
        function |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(group, 5)))) << (32 * g);
    }
}

}  // namespace

// The rows of the symbol's words.
void PackRowsAvx2(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function) {
    for (int32_t y = 0; y < n; ++y)
        for (int32_t w = 0; 64 * w < n; ++w) PackWord(modules, n, y, w, data[y].w[w], dark[y].w[w], function[y].w[w]);
}

// The same into the candidate kernel's planes, with the fixed and free
// modules worked out on the way.
void PackPlanesAvx2(const uint8_t* modules, int32_t n, WordPlane& data, WordPlane& fixed, WordPlane& free) {
    const PackedLine& inside = kOnes.of[n];
    const int32_t words = (n + 63) / 64;
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t w = 0; w < words; ++w) {
            uint64_t dataWord, darkWord, functionWord;
            PackWord(modules, n, y, w, dataWord, darkWord, functionWord);
            data.w[w][y] = dataWord & inside.w[w];
            fixed.w[w][y] = darkWord & functionWord & inside.w[w];
            free.w[w][y] = ~functionWord & inside.w[w];
        }
    }
    for (int32_t w = 0; w < words; ++w)
        for (int32_t y = n; y < n + 8; ++y) data.w[w][y] = fixed.w[w][y] = free.w[w][y] = 0;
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

// Versions 1-6 (qr_small_symbol.cpp lays their lines out).
namespace {
namespace small {

#define KVADRIKS_SMALL_WIDE inline __attribute__((always_inline))

// The same transposition with AVX2, a vector of lines a step: the exchanges
// over runs of J >= 4 lines (64-bit lines; 8 for 32-bit ones) pair whole
// vectors, the shorter ones pair lines regrouped inside two vectors.
template <int32_t J, class Shift>
KVADRIKS_SMALL_WIDE void ExchangeVectors(__m256i& low, __m256i& high, __m256i m, Shift) {
    const __m256i t = _mm256_and_si256(_mm256_xor_si256(Shift::Right(low, J), high), m);
    low = _mm256_xor_si256(low, Shift::Left(t, J));
    high = _mm256_xor_si256(high, t);
}
struct Shift64 {
    KVADRIKS_SMALL_WIDE static __m256i Right(__m256i v, int j) { return _mm256_srli_epi64(v, j); }
    KVADRIKS_SMALL_WIDE static __m256i Left(__m256i v, int j) { return _mm256_slli_epi64(v, j); }
};
struct Shift32 {
    KVADRIKS_SMALL_WIDE static __m256i Right(__m256i v, int j) { return _mm256_srli_epi32(v, j); }
    KVADRIKS_SMALL_WIDE static __m256i Left(__m256i v, int j) { return _mm256_slli_epi32(v, j); }
};

template <class Line>
constexpr Line ExchangeMask(int32_t j) {
    constexpr int32_t kBits = 8 * sizeof(Line);
    Line m = 0;
    for (int32_t b = 0; b < kBits; b += 2 * j) m |= Line((~Line(0) >> (kBits - j)) << b);
    return m;
}
template <class Line>
KVADRIKS_SMALL_WIDE __m256i Splat(Line m) {
    if constexpr (sizeof(Line) == 8) return _mm256_set1_epi64x(int64_t(m));
    else return _mm256_set1_epi32(int32_t(m));
}
// The exchanges over runs of J lines, J a multiple of a vector's lines.
template <class Line, int32_t J, class Shift, int32_t kVectors>
KVADRIKS_SMALL_WIDE void ExchangeWhole(__m256i (&v)[kVectors]) {
    constexpr int32_t kStep = J / (32 / int32_t(sizeof(Line)));  // vectors in a run
    const __m256i m = Splat<Line>(ExchangeMask<Line>(J));
    for (int32_t base = 0; base < kVectors; base += 2 * kStep)
        for (int32_t i = 0; i < kStep; ++i) ExchangeVectors<J>(v[base + i], v[base + i + kStep], m, Shift{});
}

template <class Line>
KVADRIKS_SMALL_WIDE void TransposeWide(Line* a) {
    constexpr int32_t kBits = 8 * sizeof(Line);
    constexpr int32_t kPerVector = 32 / sizeof(Line);  // lines in a vector
    constexpr int32_t kVectors = kBits / kPerVector;
    using Shift = std::conditional_t<sizeof(Line) == 8, Shift64, Shift32>;
    __m256i v[kVectors];
    for (int32_t i = 0; i < kVectors; ++i) v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + kPerVector * i));
    if constexpr (sizeof(Line) == 8) {
        ExchangeWhole<Line, 32, Shift>(v);
        ExchangeWhole<Line, 16, Shift>(v);
        ExchangeWhole<Line, 8, Shift>(v);
        ExchangeWhole<Line, 4, Shift>(v);
        const __m256i m2 = Splat<Line>(ExchangeMask<Line>(2)), m1 = Splat<Line>(ExchangeMask<Line>(1));
        for (int32_t i = 0; i < kVectors; i += 2) {
            // Lines 0-3 | 4-7 of two vectors: runs of two as halves.
            __m256i low = _mm256_permute2x128_si256(v[i], v[i + 1], 0x20);
            __m256i high = _mm256_permute2x128_si256(v[i], v[i + 1], 0x31);
            ExchangeVectors<2>(low, high, m2, Shift{});
            __m256i a0 = _mm256_permute2x128_si256(low, high, 0x20);
            __m256i a1 = _mm256_permute2x128_si256(low, high, 0x31);
            // Neighbouring lines: even and odd.
            __m256i even = _mm256_unpacklo_epi64(a0, a1);
            __m256i odd = _mm256_unpackhi_epi64(a0, a1);
            ExchangeVectors<1>(even, odd, m1, Shift{});
            v[i] = _mm256_unpacklo_epi64(even, odd);
            v[i + 1] = _mm256_unpackhi_epi64(even, odd);
        }
    } else {
        ExchangeWhole<Line, 16, Shift>(v);
        ExchangeWhole<Line, 8, Shift>(v);
        const __m256i m4 = Splat<Line>(ExchangeMask<Line>(4)), m2 = Splat<Line>(ExchangeMask<Line>(2)),
                      m1 = Splat<Line>(ExchangeMask<Line>(1));
        for (int32_t i = 0; i < kVectors; i += 2) {
            // Lines 0-3 | 4-7 of each vector: runs of four as halves.
            __m256i low = _mm256_permute2x128_si256(v[i], v[i + 1], 0x20);
            __m256i high = _mm256_permute2x128_si256(v[i], v[i + 1], 0x31);
            ExchangeVectors<4>(low, high, m4, Shift{});
            // Runs of two: the 64-bit halves of each 128-bit lane.
            __m256i a = _mm256_unpacklo_epi64(low, high);
            __m256i b = _mm256_unpackhi_epi64(low, high);
            ExchangeVectors<2>(a, b, m2, Shift{});
            // Neighbouring lines: even and odd.
            const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
            __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
            __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
            ExchangeVectors<1>(even, odd, m1, Shift{});
            a = _mm256_unpacklo_epi32(even, odd);
            b = _mm256_unpackhi_epi32(even, odd);
            low = _mm256_unpacklo_epi64(a, b);
            high = _mm256_unpackhi_epi64(a, b);
            v[i] = _mm256_permute2x128_si256(low, high, 0x20);
            v[i + 1] = _mm256_permute2x128_si256(low, high, 0x31);
        }
    }
    for (int32_t i = 0; i < kVectors; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + kPerVector * i), v[i]);
}

// Symbols of up to 31 modules as pair words, four of them (eight lines) in
// a 256-bit word (AVX2), each candidate built as it is scored: the pair
// kernel's terms, counted per byte in the vector.


// The weights as shifts and additions: 40 = 32 + 8 for finder-like patterns, 3 for blocks.
static_assert(kFinderWeight == 32 + 8 && kBlockWeight == 3);

// A candidate's penalty before the proportion term, and its dark modules,
// each as four lane sums.
struct Parts {
    __m256i weighted, dark;
};

// The lane sums of eight vectors: sums[i] of v[i].
KVADRIKS_SMALL_WIDE void SumEight(const __m256i (&v)[8], uint64_t (&sums)[8]) {
    for (int32_t half = 0; half < 2; ++half) {
        __m256i pairs[2];
        for (int32_t j = 0; j < 2; ++j) {
            const __m256i a = v[4 * half + 2 * j], b = v[4 * half + 2 * j + 1];
            pairs[j] = _mm256_add_epi64(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
        }
        const __m256i four = _mm256_add_epi64(_mm256_permute2x128_si256(pairs[0], pairs[1], 0x20),
                                              _mm256_permute2x128_si256(pairs[0], pairs[1], 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * half), four);
    }
}

// The eight totals: the parts' sums and the proportion term.
KVADRIKS_SMALL_WIDE void Totals(const __m256i (&weighted)[8], const __m256i (&dark)[8], int32_t n, int32_t totals[8]) {
    uint64_t w[8], d[8];
    SumEight(weighted, w);
    SumEight(dark, d);
    for (int32_t m = 0; m < 8; ++m) totals[m] = int32_t(w[m]) + ProportionTerm(int32_t(d[m]), n);
}

KVADRIKS_SMALL_WIDE __m256i Candidate(const uint64_t* data, const uint64_t* fixed, const uint64_t* free,
                                      const uint64_t* mask, int32_t k) {
    const __m256i flipped = _mm256_xor_si256(Load4(data + k), Load4(mask + k));
    return _mm256_or_si256(Load4(fixed + k), _mm256_and_si256(Load4(free + k), flipped));
}

// The terms' operations on four 64-bit words, each shift inside its word
// (qr_penalty_terms.h).
struct LaneOps {
    static KVADRIKS_SMALL_WIDE __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
    static KVADRIKS_SMALL_WIDE __m256i AndNot(__m256i a, __m256i b) { return _mm256_andnot_si256(b, a); }
    static KVADRIKS_SMALL_WIDE __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
    static KVADRIKS_SMALL_WIDE __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
    template <int K>
    static KVADRIKS_SMALL_WIDE __m256i Next(__m256i a) { return _mm256_srli_epi64(a, K); }
    template <int K>
    static KVADRIKS_SMALL_WIDE __m256i Prev(__m256i a) { return _mm256_slli_epi64(a, K); }
};

// Runs and finder-like patterns as byte counts: runs L - 2 for each of L >= 5.
KVADRIKS_SMALL_WIDE void TermBytes(__m256i d, __m256i before, __m256i after1, __m256i fromSecond, __m256i finderStarts,
                                   __m256i& runBytes, __m256i& finderBytes) {
    __m256i five, starts;
    RunBits<LaneOps>(d, before, fromSecond, five, starts);
    const __m256i startBytes = ByteCounts(starts);
    runBytes = _mm256_add_epi8(ByteCounts(five), _mm256_add_epi8(startBytes, startBytes));
    finderBytes = ByteCounts(_mm256_and_si256(FinderBits<LaneOps>(d, before, after1), finderStarts));
}

// Runs (L - 2 for each of L >= 5) and finder-like patterns along the lines
// of four pair words, as byte counts.
KVADRIKS_SMALL_WIDE void AlongLines(__m256i d, __m256i fromSecond, __m256i starts7, __m256i& runs, __m256i& finders) {
    __m256i runBytes, finderBytes;
    TermBytes(d, _mm256_slli_epi64(d, 1), _mm256_srli_epi64(d, 1), fromSecond, starts7, runBytes, finderBytes);
    runs = Accumulate(runs, runBytes);
    finders = Accumulate(finders, finderBytes);
}

// Symbols of 33-41 modules, a line to a 64-bit word, four lines a step
// (AVX2). Each candidate's rows are built once (a block's second row is the
// next line); runs and blocks are counted together, weighted per byte.
// Runs (five and their starts) and finder-like patterns of four lines.
KVADRIKS_SMALL_WIDE void LineTerms(__m256i d, __m256i fromSecond, __m256i& runBytes, __m256i& finderBytes) {
    // Past the line the bits are 0: no start too close to its end matches.
    TermBytes(d, _mm256_slli_epi64(d, 1), _mm256_srli_epi64(d, 1), fromSecond, _mm256_set1_epi64x(-1), runBytes,
              finderBytes);
}

KVADRIKS_SMALL_WIDE Parts ScoreLinesWide(const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask,
                                          int32_t n) {
    const int32_t steps = (n + 3) / 4;
    alignas(32) uint64_t dark[kSmallPaddedLines];
    for (int32_t y = 0; y <= 4 * steps; y += 4)
        _mm256_store_si256(reinterpret_cast<__m256i*>(dark + y), Candidate(s.data, s.layout->fixed, s.layout->free, rowMask, y));
    __m256i weighted = _mm256_setzero_si256(), finders = weighted, darkCount = weighted;
    for (int32_t y = 0; y < 4 * steps; y += 4) {
        const __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(dark + y));
        const __m256i below = Load4(dark + y + 1);
        __m256i runBytes, finderBytes;
        LineTerms(d, Load4(s.layout->fromSecond + y), runBytes, finderBytes);
        const __m256i squares =
            ByteCounts(BlockBits<LaneOps>(d, below, _mm256_srli_epi64(d, 1), Load4(s.layout->blockTops + y)));
        // runs + 3 x blocks: at most 8 + 16 + 24 a byte
        weighted = Accumulate(weighted, _mm256_add_epi8(runBytes, _mm256_add_epi8(squares, _mm256_add_epi8(squares, squares))));
        darkCount = Accumulate(darkCount, ByteCounts(d));
        // The same four lines as columns.
        __m256i columnRuns, columnFinders;
        LineTerms(Candidate(s.dataColumns, s.layout->fixed, s.layout->free, columnMask, y), Load4(s.layout->fromSecond + y), columnRuns,
                  columnFinders);
        weighted = Accumulate(weighted, columnRuns);
        finders = Accumulate(finders, _mm256_add_epi8(finderBytes, columnFinders));
    }
    // 40 x the finders: 32 x and 8 x.
    weighted = _mm256_add_epi64(weighted, _mm256_add_epi64(_mm256_slli_epi64(finders, 5), _mm256_slli_epi64(finders, 3)));
    return Parts{weighted, darkCount};
}

KVADRIKS_SMALL_WIDE Parts ScorePairsWide(const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask,
                                          int32_t n) {
    const int32_t words = (n + 1) / 2;
    const __m256i starts7 = _mm256_set1_epi64x(int64_t(((uint64_t(1) << (n - 6)) - 1) * 0x100000001ull));
    __m256i runs = _mm256_setzero_si256(), finders = runs, squares = runs, dark = runs;
    // One word past the steps of four (version 2: the last row, and the last
    // column, each alone in it): that row and that column are taken along
    // their lines together, as two lanes of one step. The last row starts no
    // block, and its row below was read by the step before.
    const bool lastAlone = words % 4 == 1;
    const int32_t stepped = lastAlone ? words - 1 : words;
    for (int32_t k = 0; k < stepped; k += 4) {
        const __m256i fromSecond = Load4(s.layout->fromSecond + k);
        const __m256i d = Candidate(s.data, s.layout->fixed, s.layout->free, rowMask, k);
        AlongLines(d, fromSecond, starts7, runs, finders);
        // A block's top row in either half; its next row in the high half or
        // in the next word's low half.
        const __m256i below = Candidate(s.data, s.layout->fixed, s.layout->free, rowMask, k + 1);
        const __m256i next = _mm256_or_si256(_mm256_srli_epi64(d, 32), _mm256_slli_epi64(below, 32));
        squares = Accumulate(squares,
                             ByteCounts(BlockBits<LaneOps>(d, next, _mm256_srli_epi64(d, 1), Load4(s.layout->blockTops + k))));
        dark = Accumulate(dark, ByteCounts(d));
        AlongLines(Candidate(s.dataColumns, s.layout->fixed, s.layout->free, columnMask, k), fromSecond, starts7, runs, finders);
    }
    if (lastAlone) {
        // Lanes 1-3 of each load are past the symbol (0); the column's word to lane 1.
        const int32_t k = words - 1;
        const __m256i d = Candidate(s.data, s.layout->fixed, s.layout->free, rowMask, k);
        const __m256i column = Candidate(s.dataColumns, s.layout->fixed, s.layout->free, columnMask, k);
        const __m256i fromSecond = Load4(s.layout->fromSecond + k);
        dark = Accumulate(dark, ByteCounts(d));
        AlongLines(_mm256_or_si256(d, _mm256_permute4x64_epi64(column, 0xF3)),
                   _mm256_or_si256(fromSecond, _mm256_permute4x64_epi64(fromSecond, 0xF3)), starts7, runs, finders);
    }
    // runs + 3 x blocks + 40 x finders, added up in the vector.
    const __m256i blocks3 = _mm256_add_epi64(squares, _mm256_add_epi64(squares, squares));
    const __m256i finders40 = _mm256_add_epi64(_mm256_slli_epi64(finders, 5), _mm256_slli_epi64(finders, 3));
    return Parts{_mm256_add_epi64(runs, _mm256_add_epi64(blocks3, finders40)), dark};
}

// Runs and finder-like patterns along the lines of four triple words, as
// byte counts; inner: every module but each line's first, where the module
// before and the module seven on read as light.
KVADRIKS_SMALL_WIDE void AlongTriples(__m256i d, __m256i inner, __m256i starts7, __m256i& runBytes,
                                      __m256i& finderBytes) {
    // A line's neighbours in the word read as light across its ends.
    TermBytes(d, _mm256_and_si256(_mm256_slli_epi64(d, 1), inner), _mm256_srli_epi64(_mm256_and_si256(d, inner), 1), inner,
              starts7, runBytes, finderBytes);
}

// Version 1's candidates, three lines a word (see TripleTables): two steps
// of four words where the pair kernel takes three.
KVADRIKS_SMALL_WIDE Parts ScoreTriplesWide(const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask) {
    constexpr int32_t n = kSmallTripleSide;
    const uint64_t* data = s.data;
    const uint64_t* dataColumns = s.dataColumns;
    const SmallLayout& t = *s.layout;
    __m256i runs = _mm256_setzero_si256(), finders = runs, squares = runs, dark = runs;
    for (int32_t k = 0; k < 8; k += 4) {
        const __m256i inner = Load4(t.fromSecond + k);
        const __m256i starts7 = Load4(t.finderStarts + k);
        const __m256i d = Candidate(data, t.fixed, t.free, rowMask, k);
        __m256i runBytes, finderBytes;
        AlongTriples(d, inner, starts7, runBytes, finderBytes);
        runs = Accumulate(runs, runBytes);
        finders = Accumulate(finders, finderBytes);
        // The line below: the next third of the word, or the next word's first.
        const __m256i below = Candidate(data, t.fixed, t.free, rowMask, k + 1);
        const __m256i next = _mm256_or_si256(_mm256_srli_epi64(d, n), _mm256_slli_epi64(below, 2 * n));
        squares = Accumulate(squares, ByteCounts(BlockBits<LaneOps>(d, next, _mm256_srli_epi64(d, 1), Load4(t.blockTops + k))));
        dark = Accumulate(dark, ByteCounts(d));
        AlongTriples(Candidate(dataColumns, t.fixed, t.free, columnMask, k), inner, starts7, runBytes, finderBytes);
        runs = Accumulate(runs, runBytes);
        finders = Accumulate(finders, finderBytes);
    }
    const __m256i blocks3 = _mm256_add_epi64(squares, _mm256_add_epi64(squares, squares));
    const __m256i finders40 = _mm256_add_epi64(_mm256_slli_epi64(finders, 5), _mm256_slli_epi64(finders, 3));
    return Parts{_mm256_add_epi64(runs, _mm256_add_epi64(blocks3, finders40)), dark};
}

// The eight candidates of a kernel in one call, so that what they share is
// set up once: score(s, rowMask, columnMask) for each mask's words, which
// stand words apart in the layout's tables.
template <class Score>
KVADRIKS_SMALL_WIDE void ScoreCandidatesWide(const SmallSource& source, int32_t words, int32_t side, int32_t totals[8],
                                             Score score) {
    // The layout's tables read once, not once for each candidate.
    const SmallLayout layout = *source.layout;
    const SmallSource s{source.data, source.dataColumns, &layout};
    __m256i weighted[8], dark[8];
    for (int32_t m = 0; m < 8; ++m) {
        const Parts t = score(s, layout.rowMasks + m * words, layout.columnMasks + m * words);
        weighted[m] = t.weighted;
        dark[m] = t.dark;
    }
    Totals(weighted, dark, side, totals);
}
KVADRIKS_SMALL_WIDE void ScoreAllLinesWide(const SmallSource& source, int32_t n, int32_t totals[8]) {
    ScoreCandidatesWide(source, kSmallPaddedLines, n, totals,
                        [n](const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask)
                            __attribute__((always_inline)) { return ScoreLinesWide(s, rowMask, columnMask, n); });
}
// A side known at compile time: the steps of four words unrolled.
template <int32_t kSide>
void ScoreAllPairsWide(const SmallSource& source, int32_t totals[8]) {
    ScoreCandidatesWide(source, kSmallPaddedPairs, kSide, totals,
                        [](const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask)
                            __attribute__((always_inline)) { return ScorePairsWide(s, rowMask, columnMask, kSide); });
}
KVADRIKS_SMALL_WIDE void ScoreAllPairsWide(const SmallSource& s, int32_t n, int32_t totals[8]) {
    switch (n) {
        case 21: ScoreAllPairsWide<21>(s, totals); break;
        case 25: ScoreAllPairsWide<25>(s, totals); break;
        default: ScoreAllPairsWide<29>(s, totals); break;  // versions 1-3 only
    }
}
KVADRIKS_SMALL_WIDE void ScoreAllTriplesWide(const SmallSource& source, int32_t totals[8]) {
    ScoreCandidatesWide(source, kSmallTripleWords, kSmallTripleSide, totals,
                        [](const SmallSource& s, const uint64_t* rowMask, const uint64_t* columnMask)
                            __attribute__((always_inline)) { return ScoreTriplesWide(s, rowMask, columnMask); });
}

// Bit k of bits as flag in byte k, or 0.
KVADRIKS_SMALL_WIDE __m256i SpreadBits(uint32_t bits, __m256i spread, __m256i select, __m256i flag) {
    const __m256i picked = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(int32_t(bits)), spread), select);
    return _mm256_and_si256(_mm256_cmpeq_epi8(picked, select), flag);
}

// The matrix rows from the data rows and the chosen mask, 32 modules a step
// (AVX2): each bit spread to a byte by a compare, the drawing laid under.
KVADRIKS_SMALL_WIDE void WriteRowsWide(uint8_t* modules, const uint8_t* drawing, const uint64_t* rows,
                                                   const uint64_t* free, const uint64_t* flips, int32_t n) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                                            3, 3, 3, 3, 3, 3, 3);
    const __m256i select = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                            32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i dataFlag = _mm256_set1_epi8(char(ModuleFlags::Data));
    const __m256i darkFlag = _mm256_set1_epi8(char(ModuleFlags::Dark));
    for (int32_t y = 0, r = 0; y < n; ++y, r = r == 11 ? 0 : r + 1) {
        const uint64_t data = rows[y];
        const uint64_t dark = free[y] & (data ^ flips[r]);
        for (int32_t x = 0; x < n; x += 32) {
            const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawing + y * kSmallStride + x));
            const __m256i laid = _mm256_or_si256(under, _mm256_or_si256(SpreadBits(uint32_t(data >> x), spread, select, dataFlag),
                                                                         SpreadBits(uint32_t(dark >> x), spread, select, darkFlag)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(modules + y * QrEncoder::kStride + x), laid);
        }
    }
}

// The same for symbols of up to 31 modules, a row in one step: the row's
// data and dark bits broadcast as one word, each spread to its byte and
// made a flag by a minimum (Data 1, Dark 2).
static_assert(ModuleFlags::Data == 1 && ModuleFlags::Dark == 2);
KVADRIKS_SMALL_WIDE void WriteShortRowsWide(uint8_t* modules, const uint8_t* drawing,
                                                        const uint32_t* rows, const uint64_t* free,
                                                        const uint64_t* flips, int32_t n) {
    const __m256i spreadData = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                                2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i spreadDark = _mm256_add_epi8(spreadData, _mm256_set1_epi8(4));
    const __m256i select = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                            32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i one = _mm256_set1_epi8(1);
    for (int32_t y = 0, r = 0; y < n; ++y, r = r == 11 ? 0 : r + 1) {
        const uint64_t data = rows[y];
        const uint64_t dark = free[y] & (data ^ flips[r]);
        const __m256i both = _mm256_set1_epi64x(int64_t(data | dark << 32));
        const __m256i isData = _mm256_min_epu8(_mm256_and_si256(_mm256_shuffle_epi8(both, spreadData), select), one);
        const __m256i isDark = _mm256_min_epu8(_mm256_and_si256(_mm256_shuffle_epi8(both, spreadDark), select), one);
        const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawing + y * kSmallStride));
        const __m256i laid = _mm256_or_si256(under, _mm256_or_si256(isData, _mm256_add_epi8(isDark, isDark)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(modules + y * QrEncoder::kStride), laid);
    }
}

}  // namespace small
}  // namespace

void TransposeSmallAvx2(uint64_t* lines) { small::TransposeWide(lines); }
void TransposeSmall32Avx2(uint32_t* lines) { small::TransposeWide(lines); }
void ScoreSmallPairsAvx2(const SmallSource& s, int32_t n, int32_t totals[8]) { small::ScoreAllPairsWide(s, n, totals); }
void ScoreSmallLinesAvx2(const SmallSource& s, int32_t n, int32_t totals[8]) { small::ScoreAllLinesWide(s, n, totals); }
void ScoreSmallTriplesAvx2(const SmallSource& s, int32_t totals[8]) { small::ScoreAllTriplesWide(s, totals); }
void WriteSmallRowsAvx2(uint8_t* modules, const uint8_t* drawing, const uint64_t* rows, const uint64_t* free,
                        const uint64_t* flips, int32_t n) {
    small::WriteRowsWide(modules, drawing, rows, free, flips, n);
}
void WriteSmallShortRowsAvx2(uint8_t* modules, const uint8_t* drawing, const uint32_t* rows, const uint64_t* free,
                             const uint64_t* flips, int32_t n) {
    small::WriteShortRowsWide(modules, drawing, rows, free, flips, n);
}

namespace {

// Reed-Solomon (qr_reed_solomon.cpp): The same for registers of four words, each one 256-bit value (AVX2): a
// step shifts it down by a byte across both halves and adds the row.
template <int32_t kBlocks>
void DivideBlocksWide(const uint8_t* data, int32_t k, const uint64_t (*rows)[4], int32_t n, uint8_t* ec) {
    __m256i r[kBlocks];
    for (int32_t b = 0; b < kBlocks; ++b) r[b] = _mm256_setzero_si256();
    for (int32_t step = 0; step < k; ++step) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            const uint32_t factor = (data[b * k + step] ^ uint32_t(_mm256_cvtsi256_si32(r[b]))) & 0xFF;
            const __m256i high = _mm256_permute2x128_si256(r[b], r[b], 0x81);  // upper half, then zeros
            const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[factor]));
            r[b] = _mm256_xor_si256(_mm256_alignr_epi8(high, r[b], 1), row);
        }
    }
    for (int32_t b = 0; b < kBlocks; ++b) {
        uint8_t bytes[32];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), r[b]);
        std::memcpy(ec + b * n, bytes, size_t(n));
    }
}

// Blocks of 17-32 check codewords with few data codewords (the nibble
// rows' range of qr_reed_solomon.cpp): as CheckShortSse2 does for up to 16,
// the register one 256-bit value and the sixteen low and sixteen high
// nibbles' rows built from the generator's coefficients by doubling every
// byte at once; a step is the byte shift across both halves and two row XORs.
constexpr auto kWideGeneratorBytes = MakeGeneratorRows<kShortCheck + 1, kWideCheck>();

// Every byte times alpha.
KVADRIKS_WIDE V DoubleBytes(V x) {
    const V overflow = _mm256_cmpgt_epi8(_mm256_setzero_si256(), x);
    return _mm256_xor_si256(_mm256_add_epi8(x, x), _mm256_and_si256(overflow, _mm256_set1_epi8(0x1D)));
}

struct WideNibbleRows {
    V low[16], high[16];
};

template <int32_t kBlocks>
void DivideNibbleBlocks(const uint8_t* data, int32_t k, const WideNibbleRows& t, int32_t n, uint8_t* ec) {
    V r[kBlocks];
    for (int32_t b = 0; b < kBlocks; ++b) r[b] = _mm256_setzero_si256();
    for (int32_t step = 0; step < k; ++step) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            const uint32_t factor = (data[b * k + step] ^ uint32_t(_mm256_cvtsi256_si32(r[b]))) & 0xFF;
            const V high = _mm256_permute2x128_si256(r[b], r[b], 0x81);  // upper half, then zeros
            const V row = _mm256_xor_si256(t.low[factor & 15], t.high[factor >> 4]);
            r[b] = _mm256_xor_si256(_mm256_alignr_epi8(high, r[b], 1), row);
        }
    }
    for (int32_t b = 0; b < kBlocks; ++b) {
        uint8_t bytes[32];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), r[b]);
        std::memcpy(ec + b * n, bytes, size_t(n));
    }
}

}  // namespace

void CheckWideAvx2(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec) {
    WideNibbleRows t;
    V power[8];
    power[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWideGeneratorBytes.g[n]));
    for (int32_t bit = 1; bit < 8; ++bit) power[bit] = DoubleBytes(power[bit - 1]);
    t.low[0] = t.high[0] = _mm256_setzero_si256();
    for (int32_t f = 1; f < 16; ++f) {
        const int32_t rest = f & (f - 1);
        if (rest == 0) {
            const int32_t bit = f == 1 ? 0 : f == 2 ? 1 : f == 4 ? 2 : 3;
            t.low[f] = power[bit];
            t.high[f] = power[bit + 4];
        } else {
            t.low[f] = _mm256_xor_si256(t.low[rest], t.low[f & -f]);
            t.high[f] = _mm256_xor_si256(t.high[rest], t.high[f & -f]);
        }
    }
    DivideLevel(info, n, data, ec, [&](auto blocks, const uint8_t* d, int32_t k, uint8_t* e) {
        DivideNibbleBlocks<decltype(blocks)::value>(d, k, t, n, e);
    });
}

void DivideBlocksAvx2(const uint8_t* data, int32_t k, const uint64_t (*rows)[4], int32_t n, uint8_t* ec,
                      int32_t blocks) {
    switch (blocks) {
        case 4: DivideBlocksWide<4>(data, k, rows, n, ec); break;
        case 3: DivideBlocksWide<3>(data, k, rows, n, ec); break;
        case 2: DivideBlocksWide<2>(data, k, rows, n, ec); break;
        default: DivideBlocksWide<1>(data, k, rows, n, ec); break;
    }
}

}  // namespace kvadriks

#endif
