// Versions 1-6 from the interleaved codewords to the masked matrix in one
// stage. The codeword bits go straight into packed rows and columns (two
// lines a word up to 31 modules, one a word above), the function patterns'
// planes are constants, so nothing is packed from module bytes or
// transposed; the matrix is written once, with the chosen mask, eight
// modules a step.
#include <bit>
#include <type_traits>
#include <cstring>

#include "encoder/dispatch.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_format_info.h"
#include "encoder/qr_penalty.h"
#include "encoder/qr_placement_cursor.h"
#include "encoder/qr_small_symbols.h"
#include "encoder/qr_tables.h"

#ifdef KVADRIKS_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using kvadriks::kSmallStride;
using kvadriks::kSmallVersions;
using kvadriks::MaskCondition;
using kvadriks::SmallFunction;

constexpr int32_t kMaxSide = 17 + 4 * kSmallVersions;  // 41
constexpr int32_t kMaxCodewords = 172;                  // version 6
constexpr int32_t kTotalCodewords[kSmallVersions + 1] = {0, 26, 44, 70, 100, 134, 172};

constexpr int32_t Side(int32_t v) { return 17 + 4 * v; }
// Pair words with room for a four-word step from word 13 on; lines of one
// word with room for a four-line step from line 41 on and one line below it.
constexpr int32_t kPaddedPairs = 20;
constexpr int32_t kPaddedLines = 52;

// Where one codeword goes, as columns (bit y of column x's word is row y).
// Most codewords put their even bits (7, 5, 3, 1) into four neighbouring
// rows of one column and their odd bits (6, 4, 2, 0) into four of the other
// column of the pair (a block); the others, bent around a function pattern
// or across two pairs, go bit by bit. The rows come from the columns by one
// transposition.
struct CodewordPlace {
    bool block;
    bool up;                // the walk goes up the pair
    uint8_t column[2];      // block: the column of the even bits, of the odd bits
    uint8_t low[2];         // and the lowest row of each
    uint8_t bitColumn[8];   // otherwise: each bit's column
    uint8_t bitRow[8];      // and row
    // Otherwise, per half (bits 7-4, bits 3-0): two bits into each of two
    // neighbouring rows of two columns (a half block), as a block's bits go.
    uint8_t half;              // bit h: half h is a half block
    bool halfUp[2];
    uint8_t halfColumn[2][2];  // the column of its first bit, of its second
    uint8_t halfLow[2][2];     // and the lower row of each
};

struct SmallPlacement {
    CodewordPlace at[kSmallVersions + 1][kMaxCodewords];
    // The dark function modules and the free ones as lines and as pair words;
    // the patterns are symmetric about the diagonal, so rows and columns alike.
    uint64_t fixed[kSmallVersions + 1][kPaddedLines];
    uint64_t free[kSmallVersions + 1][kPaddedLines];
    // Per line of one-line words: where a run may go on, where a 2 x 2
    // block may have its top-left corner (0 past the symbol).
    uint64_t lineFromSecond[kSmallVersions + 1][kPaddedLines];
    uint64_t lineBlockTops[kSmallVersions + 1][kPaddedLines];
    uint64_t fixedPairs[kSmallVersions + 1][kPaddedPairs];
    uint64_t freePairs[kSmallVersions + 1][kPaddedPairs];
    // Per pair word: where a run may go on (every module but each line's
    // first) and where a 2 x 2 block may have its top-left corner.
    uint64_t fromSecond[kSmallVersions + 1][kPaddedPairs];
    uint64_t blockTops[kSmallVersions + 1][kPaddedPairs];
};

constexpr SmallPlacement MakeSmallPlacement() {
    SmallPlacement t{};
    for (int32_t v = 1; v <= kSmallVersions; ++v) {
        const int32_t n = Side(v);
        const int32_t total = kTotalCodewords[v];
        int32_t xs[8 * kMaxCodewords] = {}, ys[8 * kMaxCodewords] = {};
        kvadriks::PlacementCursor at = kvadriks::FirstPlacement(n);
        for (int32_t bit = 0; bit < 8 * total; ++bit) {
            xs[bit] = at.x;
            ys[bit] = at.y;
            kvadriks::AdvanceCursor(at, n, [v](int32_t x, int32_t y) { return SmallFunction(v, x, y); });
        }
        for (int32_t c = 0; c < total; ++c) {
            const int32_t* cx = xs + 8 * c;
            const int32_t* cy = ys + 8 * c;
            const int32_t d = cy[2] - cy[0];
            bool block = (d == 1 || d == -1) && cy[3] - cy[1] == d;
            for (int32_t k = 0; k < 8 && block; ++k)
                block = cx[k] == cx[k & 1] && cy[k] == cy[k & 1] + d * (k >> 1);
            CodewordPlace& p = t.at[v][c];
            p.block = block;
            p.up = d < 0;
            for (int32_t g = 0; g < 2; ++g) {
                p.column[g] = uint8_t(cx[g]);
                p.low[g] = uint8_t(d < 0 ? cy[g + 6] : cy[g]);
            }
            for (int32_t k = 0; k < 8; ++k) {
                p.bitColumn[k] = uint8_t(cx[k]);
                p.bitRow[k] = uint8_t(cy[k]);
            }
            for (int32_t h = 0; h < 2 && !block; ++h) {
                const int32_t* hx = cx + 4 * h;
                const int32_t* hy = cy + 4 * h;
                const int32_t e = hy[2] - hy[0];
                if ((e == 1 || e == -1) && hy[3] - hy[1] == e && hx[2] == hx[0] && hx[3] == hx[1] && hx[0] != hx[1]) {
                    p.half |= uint8_t(1 << h);
                    p.halfUp[h] = e < 0;
                    for (int32_t g = 0; g < 2; ++g) {
                        p.halfColumn[h][g] = uint8_t(hx[g]);
                        p.halfLow[h][g] = uint8_t(e < 0 ? hy[g + 2] : hy[g]);
                    }
                }
            }
        }
        if (n <= kvadriks::kMaxPairSize) {
            const uint64_t inLine = (uint64_t(1) << n) - 1;
            const uint64_t starts = (uint64_t(1) << (n - 1)) - 1;
            for (int32_t k = 0; 2 * k < n; ++k) {
                const bool second = 2 * k + 1 < n;
                t.fromSecond[v][k] = (inLine & ~uint64_t(1)) * (second ? 0x100000001ull : 1);
                t.blockTops[v][k] = (second ? starts : 0) | (2 * k + 2 < n ? starts << 32 : 0);
            }
        }
        for (int32_t y = 0; y < n; ++y) {
            t.lineFromSecond[v][y] = ((uint64_t(1) << n) - 1) & ~uint64_t(1);
            if (y + 1 < n) t.lineBlockTops[v][y] = (uint64_t(1) << (n - 1)) - 1;
        }
        const uint8_t* drawing = kvadriks::kSmallTemplates.rows[v];
        for (int32_t row = 0; row < n; ++row)
            for (int32_t col = 0; col < n; ++col) {
                const uint8_t b = drawing[row * kSmallStride + col];
                const uint64_t bit = uint64_t(1) << col;
                const bool paired = n <= kvadriks::kMaxPairSize;
                const uint64_t pairBit = paired ? uint64_t(1) << (32 * (row & 1) + col) : 0;
                if (b == 0) {
                    t.free[v][row] |= bit;
                    if (paired) t.freePairs[v][row >> 1] |= pairBit;
                }
                if (b & ModuleFlags::Dark) {
                    t.fixed[v][row] |= bit;
                    if (paired) t.fixedPairs[v][row >> 1] |= pairBit;
                }
            }
    }
    return t;
}
constexpr SmallPlacement kPlacement = MakeSmallPlacement();

// A group of Bits placement bits (first bit highest) split into the pair's
// two columns: the right one takes bits Bits-1, Bits-3, ..., the left one
// Bits-2, Bits-4, ..., bit 0 at the lowest row, for either way along the
// pair. Whole blocks take eight bits (four rows), half blocks four (two).
template <int32_t Bits>
struct ColumnSplit {
    uint8_t right[2][1 << Bits], left[2][1 << Bits];
};
template <int32_t Bits>
constexpr ColumnSplit<Bits> MakeColumnSplit() {
    ColumnSplit<Bits> t{};
    constexpr int32_t rows = Bits / 2;
    for (int32_t up = 0; up < 2; ++up)
        for (int32_t b = 0; b < (1 << Bits); ++b)
            for (int32_t k = 0; k < rows; ++k) {
                const int32_t row = up ? rows - 1 - k : k;  // the walk's k-th row above the lowest
                t.right[up][b] |= uint8_t(((b >> (Bits - 1 - 2 * k)) & 1) << row);
                t.left[up][b] |= uint8_t(((b >> (Bits - 2 - 2 * k)) & 1) << row);
            }
    return t;
}
constexpr ColumnSplit<8> kBlockColumns = MakeColumnSplit<8>();
constexpr ColumnSplit<4> kHalfColumns = MakeColumnSplit<4>();

// The mask patterns (qr_mask_patterns.h) in the one-line layout, lines
// 0 .. 51 for the one-line-word kernel, and as pair words 0 .. 19 for the
// eight-line kernel (period 6 words).
using kvadriks::kMaskPatterns;
struct SmallMasks {
    uint64_t paddedRows[8][kPaddedPairs], paddedColumns[8][kPaddedPairs];
    uint64_t paddedLineRows[8][kPaddedLines], paddedLineColumns[8][kPaddedLines];
};
constexpr SmallMasks MakeSmallMasks() {
    SmallMasks t{};
    for (int32_t m = 0; m < 8; ++m)
        for (int32_t y = 0; y < kPaddedLines; ++y) {
            t.paddedLineRows[m][y] = kMaskPatterns.rows[m][0][y % 12];
            t.paddedLineColumns[m][y] = kMaskPatterns.columns[m][0][y % 12];
        }
    for (int32_t m = 0; m < 8; ++m)
        for (int32_t k = 0; k < kPaddedPairs; ++k) {
            t.paddedRows[m][k] = kMaskPatterns.rowPairs[m][k % 6];
            t.paddedColumns[m][k] = kMaskPatterns.columnPairs[m][k % 6];
        }
    return t;
}
constexpr SmallMasks kSmallMasks = MakeSmallMasks();

// Version 1 (21 modules) three lines a 64-bit word: line i at bit 21 * (i % 3)
// of word i / 3, seven words and zeros from word 7 on (room for a four-word
// step from word 4 and the word below it). Runs and blocks stop at a line's
// ends by the masks below; a finder-like pattern reads the modules past
// either end as light.
constexpr int32_t kTripleSide = 21;
constexpr int32_t kTripleWords = 12;
struct TripleTables {
    uint64_t fixed[kTripleWords], free[kTripleWords];
    uint64_t fromSecond[kTripleWords];  // every module of a line but its first
    uint64_t blockTops[kTripleWords];   // a 2 x 2 block's top-left corner
    uint64_t finderStarts[kTripleWords];
    uint64_t rows[8][kTripleWords], columns[8][kTripleWords];  // the masks
};
constexpr TripleTables MakeTripleTables() {
    TripleTables t{};
    constexpr int32_t n = kTripleSide;
    constexpr uint64_t kLine = (uint64_t(1) << n) - 1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t w = i / 3, at = n * (i % 3);
        t.fixed[w] |= (kPlacement.fixed[1][i] & kLine) << at;
        t.free[w] |= (kPlacement.free[1][i] & kLine) << at;
        t.fromSecond[w] |= (kLine & ~uint64_t(1)) << at;
        if (i + 1 < n) t.blockTops[w] |= ((uint64_t(1) << (n - 1)) - 1) << at;
        t.finderStarts[w] |= ((uint64_t(1) << (n - 6)) - 1) << at;
        for (int32_t m = 0; m < 8; ++m) {
            t.rows[m][w] |= (kMaskPatterns.rows[m][0][i % 12] & kLine) << at;
            t.columns[m][w] |= (kMaskPatterns.columns[m][0][i % 12] & kLine) << at;
        }
    }
    return t;
}
constexpr TripleTables kTriple = MakeTripleTables();

// Byte k of the word (in memory order) is bit k of the index.
struct Spread {
    uint64_t bytes[256];
};
constexpr Spread MakeSpread() {
    Spread t{};
    for (int32_t b = 0; b < 256; ++b)
        for (int32_t k = 0; k < 8; ++k)
            if ((b >> k) & 1)
                t.bytes[b] |= uint64_t(1) << (8 * (std::endian::native == std::endian::little ? k : 7 - k));
    return t;
}
constexpr Spread kSpread = MakeSpread();

// In-place transposition of a square of bits, bit c of line r to bit r of
// line c (Line: 32 or 64 bits, as many lines). Each exchange of the
// recursion as its own loop over runs of j lines, which the compiler turns
// into vector steps.
template <class Line, int32_t J>
inline void Exchange(Line* a) {
    constexpr int32_t kBits = 8 * sizeof(Line);
    Line m = 0;
    for (int32_t b = 0; b < kBits; b += 2 * J) m |= Line((~Line(0) >> (kBits - J)) << b);
    for (int32_t base = 0; base < kBits; base += 2 * J)
        for (int32_t i = 0; i < J; ++i) {
            Line& low = a[base + i];
            Line& high = a[base + i + J];
            const Line t = Line(((low >> J) ^ high) & m);
            low ^= Line(t << J);
            high ^= t;
        }
}
template <class Line>
void TransposeLines(Line* a) {
    if constexpr (sizeof(Line) == 8) Exchange<Line, 32>(a);
    Exchange<Line, 16>(a);
    Exchange<Line, 8>(a);
    Exchange<Line, 4>(a);
    Exchange<Line, 2>(a);
    Exchange<Line, 1>(a);
}

#ifdef KVADRIKS_X86_KERNELS
#define KVADRIKS_SMALL_WIDE inline __attribute__((always_inline, target("avx2")))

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
__attribute__((target("avx2"))) void TransposeWide(Line* a) {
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
#endif

// The codeword bits of version v into rows (and columns, a bit of column x
// at row y in bit y of columns[x]).
template <class Line>
void PlaceSmall(int32_t v, const uint8_t* codewords, Line* rows, Line* columns) {
    constexpr int32_t kBits = 8 * sizeof(Line);
    for (int32_t i = 0; i < kBits; ++i) columns[i] = 0;
    const CodewordPlace* place = kPlacement.at[v];
    for (int32_t c = 0; c < kTotalCodewords[v]; ++c) {
        const uint32_t b = codewords[c];
        const CodewordPlace& p = place[c];
        if (p.block) {
            columns[p.column[0]] |= Line(Line(kBlockColumns.right[p.up][b]) << p.low[0]);
            columns[p.column[1]] |= Line(Line(kBlockColumns.left[p.up][b]) << p.low[1]);
        } else {
            for (int32_t h = 0; h < 2; ++h) {
                if (p.half & (1 << h)) {
                    const uint32_t bits = (b >> (4 - 4 * h)) & 15;
                    columns[p.halfColumn[h][0]] |= Line(Line(kHalfColumns.right[p.halfUp[h]][bits]) << p.halfLow[h][0]);
                    columns[p.halfColumn[h][1]] |= Line(Line(kHalfColumns.left[p.halfUp[h]][bits]) << p.halfLow[h][1]);
                } else {
                    for (int32_t k = 4 * h; k < 4 * h + 4; ++k)
                        columns[p.bitColumn[k]] |= Line(Line((b >> (7 - k)) & 1) << p.bitRow[k]);
                }
            }
        }
    }
    for (int32_t i = 0; i < kBits; ++i) rows[i] = columns[i];
#ifdef KVADRIKS_X86_KERNELS
    if (kvadriks::ActiveKernels().isa == kvadriks::Isa::Avx2) {
        TransposeWide(rows);
        return;
    }
#endif
    TransposeLines(rows);
}

#ifdef KVADRIKS_X86_KERNELS
// Symbols of up to 31 modules as pair words, four of them (eight lines) in
// a 256-bit word (AVX2), each candidate built as it is scored: the pair
// kernel's terms, counted per byte in the vector.

struct PairSource {
    const uint64_t *data, *dataColumns, *fixed, *free;  // kPaddedPairs words each, 0 past the symbol
    const uint64_t *fromSecond, *blockTops;             // per word: where a run may continue, where a block may start
};

KVADRIKS_SMALL_WIDE __m256i Load4(const uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

KVADRIKS_SMALL_WIDE __m256i ByteCounts(__m256i v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                           2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_and_si256(v, low);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, lo), _mm256_shuffle_epi8(table, hi));
}

KVADRIKS_SMALL_WIDE __m256i Accumulate(__m256i sum, __m256i bytes) {
    return _mm256_add_epi64(sum, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
}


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
    for (int32_t m = 0; m < 8; ++m) {
        const int32_t p = 100 * int32_t(d[m]) / (n * n);
        const int32_t distance = p > 50 ? p - 50 : 50 - p;
        totals[m] = int32_t(w[m]) + distance / 5 * 10;
    }
}

KVADRIKS_SMALL_WIDE __m256i Candidate(const uint64_t* data, const uint64_t* fixed, const uint64_t* free,
                                      const uint64_t* mask, int32_t k) {
    const __m256i flipped = _mm256_xor_si256(Load4(data + k), Load4(mask + k));
    return _mm256_or_si256(Load4(fixed + k), _mm256_and_si256(Load4(free + k), flipped));
}

// Runs (L - 2 for each of L >= 5) and finder-like patterns along the lines
// of four pair words, as byte counts.
KVADRIKS_SMALL_WIDE void AlongLines(__m256i d, __m256i fromSecond, __m256i starts7, __m256i& runs, __m256i& finders) {
    const __m256i before = _mm256_slli_epi64(d, 1);
    const __m256i same = _mm256_andnot_si256(_mm256_xor_si256(d, before), fromSecond);
    const __m256i two = _mm256_and_si256(same, _mm256_slli_epi64(same, 1));
    const __m256i five = _mm256_and_si256(two, _mm256_slli_epi64(two, 2));
    const __m256i starts = ByteCounts(_mm256_andnot_si256(_mm256_slli_epi64(five, 1), five));
    runs = Accumulate(runs, _mm256_add_epi8(ByteCounts(five), _mm256_add_epi8(starts, starts)));
    // light at x - 1, dark-light at x, x + 4 and x + 6, dark at x + 2 and x + 3.
    const __m256i after1 = _mm256_srli_epi64(d, 1);
    const __m256i darkLight = _mm256_andnot_si256(after1, d);
    const __m256i twoDark = _mm256_and_si256(d, after1);
    __m256i f = _mm256_andnot_si256(before, darkLight);
    f = _mm256_and_si256(f, _mm256_srli_epi64(twoDark, 2));
    f = _mm256_and_si256(f, _mm256_and_si256(_mm256_srli_epi64(darkLight, 4), _mm256_srli_epi64(darkLight, 6)));
    finders = Accumulate(finders, ByteCounts(_mm256_and_si256(f, starts7)));
}

// Symbols of 33-41 modules, a line to a 64-bit word, four lines a step
// (AVX2). Each candidate's rows are built once (a block's second row is the
// next line); runs and blocks are counted together, weighted per byte.
struct LineSource {
    const uint64_t *data, *dataColumns, *fixed, *free;  // kPaddedLines lines each, 0 past the symbol
    const uint64_t *fromSecond, *blockTops;
};

// Runs (five and their starts) and finder-like patterns of four lines.
KVADRIKS_SMALL_WIDE void LineTerms(__m256i d, __m256i fromSecond, __m256i& runBytes, __m256i& finderBytes) {
    const __m256i before = _mm256_slli_epi64(d, 1);
    const __m256i same = _mm256_andnot_si256(_mm256_xor_si256(d, before), fromSecond);
    const __m256i two = _mm256_and_si256(same, _mm256_slli_epi64(same, 1));
    const __m256i five = _mm256_and_si256(two, _mm256_slli_epi64(two, 2));
    const __m256i starts = ByteCounts(_mm256_andnot_si256(_mm256_slli_epi64(five, 1), five));
    runBytes = _mm256_add_epi8(ByteCounts(five), _mm256_add_epi8(starts, starts));
    // dark-light at x, three dark from x + 2, light-dark-light from x + 5,
    // light (or the edge) at x - 1; past the line the bits are 0. As:
    // dark-light at x, x + 4 and x + 6, dark at x + 2 and x + 3.
    const __m256i after1 = _mm256_srli_epi64(d, 1);
    const __m256i darkLight = _mm256_andnot_si256(after1, d);
    const __m256i twoDark = _mm256_and_si256(d, after1);
    __m256i f = _mm256_andnot_si256(before, darkLight);
    f = _mm256_and_si256(f, _mm256_srli_epi64(twoDark, 2));
    f = _mm256_and_si256(f, _mm256_and_si256(_mm256_srli_epi64(darkLight, 4), _mm256_srli_epi64(darkLight, 6)));
    finderBytes = ByteCounts(f);
}

KVADRIKS_SMALL_WIDE Parts ScoreLinesWide(const LineSource& s, const uint64_t* rowMask, const uint64_t* columnMask,
                                          int32_t n) {
    const int32_t steps = (n + 3) / 4;
    alignas(32) uint64_t dark[kPaddedLines];
    for (int32_t y = 0; y <= 4 * steps; y += 4)
        _mm256_store_si256(reinterpret_cast<__m256i*>(dark + y), Candidate(s.data, s.fixed, s.free, rowMask, y));
    __m256i weighted = _mm256_setzero_si256(), finders = weighted, darkCount = weighted;
    for (int32_t y = 0; y < 4 * steps; y += 4) {
        const __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(dark + y));
        const __m256i below = Load4(dark + y + 1);
        __m256i runBytes, finderBytes;
        LineTerms(d, Load4(s.fromSecond + y), runBytes, finderBytes);
        const __m256i vertical = _mm256_xor_si256(d, below);
        const __m256i differs = _mm256_or_si256(_mm256_or_si256(vertical, _mm256_srli_epi64(vertical, 1)),
                                                _mm256_xor_si256(d, _mm256_srli_epi64(d, 1)));
        const __m256i squares = ByteCounts(_mm256_andnot_si256(differs, Load4(s.blockTops + y)));
        // runs + 3 x blocks: at most 8 + 16 + 24 a byte
        weighted = Accumulate(weighted, _mm256_add_epi8(runBytes, _mm256_add_epi8(squares, _mm256_add_epi8(squares, squares))));
        darkCount = Accumulate(darkCount, ByteCounts(d));
        // The same four lines as columns.
        __m256i columnRuns, columnFinders;
        LineTerms(Candidate(s.dataColumns, s.fixed, s.free, columnMask, y), Load4(s.fromSecond + y), columnRuns,
                  columnFinders);
        weighted = Accumulate(weighted, columnRuns);
        finders = Accumulate(finders, _mm256_add_epi8(finderBytes, columnFinders));
    }
    // 40 x the finders: 32 x and 8 x.
    weighted = _mm256_add_epi64(weighted, _mm256_add_epi64(_mm256_slli_epi64(finders, 5), _mm256_slli_epi64(finders, 3)));
    return Parts{weighted, darkCount};
}

KVADRIKS_SMALL_WIDE Parts ScorePairsWide(const PairSource& s, const uint64_t* rowMask, const uint64_t* columnMask,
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
        const __m256i fromSecond = Load4(s.fromSecond + k);
        const __m256i d = Candidate(s.data, s.fixed, s.free, rowMask, k);
        AlongLines(d, fromSecond, starts7, runs, finders);
        // A block's top row in either half; its next row in the high half or
        // in the next word's low half.
        const __m256i below = Candidate(s.data, s.fixed, s.free, rowMask, k + 1);
        const __m256i vertical = _mm256_xor_si256(d, _mm256_or_si256(_mm256_srli_epi64(d, 32), _mm256_slli_epi64(below, 32)));
        const __m256i differs = _mm256_or_si256(_mm256_or_si256(vertical, _mm256_srli_epi64(vertical, 1)),
                                                _mm256_xor_si256(d, _mm256_srli_epi64(d, 1)));
        squares = Accumulate(squares, ByteCounts(_mm256_andnot_si256(differs, Load4(s.blockTops + k))));
        dark = Accumulate(dark, ByteCounts(d));
        AlongLines(Candidate(s.dataColumns, s.fixed, s.free, columnMask, k), fromSecond, starts7, runs, finders);
    }
    if (lastAlone) {
        // Lanes 1-3 of each load are past the symbol (0); the column's word to lane 1.
        const int32_t k = words - 1;
        const __m256i d = Candidate(s.data, s.fixed, s.free, rowMask, k);
        const __m256i column = Candidate(s.dataColumns, s.fixed, s.free, columnMask, k);
        const __m256i fromSecond = Load4(s.fromSecond + k);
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
    const __m256i before = _mm256_slli_epi64(d, 1);
    const __m256i same = _mm256_andnot_si256(_mm256_xor_si256(d, before), inner);
    const __m256i two = _mm256_and_si256(same, _mm256_slli_epi64(same, 1));
    const __m256i five = _mm256_and_si256(two, _mm256_slli_epi64(two, 2));
    const __m256i starts = ByteCounts(_mm256_andnot_si256(_mm256_slli_epi64(five, 1), five));
    runBytes = _mm256_add_epi8(ByteCounts(five), _mm256_add_epi8(starts, starts));
    // light at x - 1, dark-light at x, x + 4 and x + 6, dark at x + 2 and
    // x + 3; the next line's first module read as light after a line's last.
    const __m256i after1 = _mm256_srli_epi64(d, 1);
    const __m256i darkLight = _mm256_andnot_si256(_mm256_srli_epi64(_mm256_and_si256(d, inner), 1), d);
    const __m256i twoDark = _mm256_and_si256(d, after1);
    __m256i f = _mm256_andnot_si256(_mm256_and_si256(before, inner), darkLight);
    f = _mm256_and_si256(f, _mm256_srli_epi64(twoDark, 2));
    f = _mm256_and_si256(f, _mm256_and_si256(_mm256_srli_epi64(darkLight, 4), _mm256_srli_epi64(darkLight, 6)));
    finderBytes = ByteCounts(_mm256_and_si256(f, starts7));
}

// Version 1's candidates, three lines a word (see TripleTables): two steps
// of four words where the pair kernel takes three.
KVADRIKS_SMALL_WIDE Parts ScoreTriplesWide(const uint64_t* data, const uint64_t* dataColumns, const uint64_t* rowMask,
                                            const uint64_t* columnMask) {
    constexpr int32_t n = kTripleSide;
    const TripleTables& t = kTriple;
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
        const __m256i vertical =
            _mm256_xor_si256(d, _mm256_or_si256(_mm256_srli_epi64(d, n), _mm256_slli_epi64(below, 2 * n)));
        const __m256i differs = _mm256_or_si256(_mm256_or_si256(vertical, _mm256_srli_epi64(vertical, 1)),
                                                _mm256_xor_si256(d, _mm256_srli_epi64(d, 1)));
        squares = Accumulate(squares, ByteCounts(_mm256_andnot_si256(differs, Load4(t.blockTops + k))));
        dark = Accumulate(dark, ByteCounts(d));
        AlongTriples(Candidate(dataColumns, t.fixed, t.free, columnMask, k), inner, starts7, runBytes, finderBytes);
        runs = Accumulate(runs, runBytes);
        finders = Accumulate(finders, finderBytes);
    }
    const __m256i blocks3 = _mm256_add_epi64(squares, _mm256_add_epi64(squares, squares));
    const __m256i finders40 = _mm256_add_epi64(_mm256_slli_epi64(finders, 5), _mm256_slli_epi64(finders, 3));
    return Parts{_mm256_add_epi64(runs, _mm256_add_epi64(blocks3, finders40)), dark};
}

// The eight candidates of each kernel in one call, so that what they share
// is set up once.
__attribute__((target("avx2"))) void ScoreAllLinesWide(const LineSource& s, int32_t n, int32_t totals[8]) {
    __m256i weighted[8], dark[8];
    for (int32_t m = 0; m < 8; ++m) {
        const Parts t = ScoreLinesWide(s, kSmallMasks.paddedLineRows[m], kSmallMasks.paddedLineColumns[m], n);
        weighted[m] = t.weighted;
        dark[m] = t.dark;
    }
    Totals(weighted, dark, n, totals);
}
// A side known at compile time: the steps of four words unrolled.
template <int32_t kSide>
__attribute__((target("avx2"))) void ScoreAllPairsWide(const PairSource& s, int32_t totals[8]) {
    __m256i weighted[8], dark[8];
    for (int32_t m = 0; m < 8; ++m) {
        const Parts t = ScorePairsWide(s, kSmallMasks.paddedRows[m], kSmallMasks.paddedColumns[m], kSide);
        weighted[m] = t.weighted;
        dark[m] = t.dark;
    }
    Totals(weighted, dark, kSide, totals);
}
void ScoreAllPairsWide(const PairSource& s, int32_t n, int32_t totals[8]) {
    switch (n) {
        case 21: ScoreAllPairsWide<21>(s, totals); break;
        case 25: ScoreAllPairsWide<25>(s, totals); break;
        default: ScoreAllPairsWide<29>(s, totals); break;  // versions 1-3 only
    }
}
__attribute__((target("avx2"))) void ScoreAllTriplesWide(const uint64_t* data, const uint64_t* dataColumns,
                                                         int32_t totals[8]) {
    __m256i weighted[8], dark[8];
    for (int32_t m = 0; m < 8; ++m) {
        const Parts t = ScoreTriplesWide(data, dataColumns, kTriple.rows[m], kTriple.columns[m]);
        weighted[m] = t.weighted;
        dark[m] = t.dark;
    }
    Totals(weighted, dark, kTripleSide, totals);
}

// Bit k of bits as flag in byte k, or 0.
KVADRIKS_SMALL_WIDE __m256i SpreadBits(uint32_t bits, __m256i spread, __m256i select, __m256i flag) {
    const __m256i picked = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(int32_t(bits)), spread), select);
    return _mm256_and_si256(_mm256_cmpeq_epi8(picked, select), flag);
}

// The matrix rows from the data rows and the chosen mask, 32 modules a step
// (AVX2): each bit spread to a byte by a compare, the drawing laid under.
__attribute__((target("avx2"))) void WriteRowsWide(uint8_t* modules, const uint8_t* drawing, const uint64_t* rows,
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
__attribute__((target("avx2"))) void WriteShortRowsWide(uint8_t* modules, const uint8_t* drawing,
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
#endif

}  // namespace

namespace {

// The data bits of a small symbol as rows and as columns, lines n .. 63 0.
// Up to 31 modules they are placed as 32-bit lines (lines 32 .. 39 0), which
// in memory are the pair words already; the 64-bit lines are then filled
// only for the paths that read them (Widen).
struct SmallLines {
    bool paired, widened;
    alignas(32) uint32_t rows32[2 * kPaddedPairs], columns32[2 * kPaddedPairs];
    uint64_t rows[64], columns[64];
};

void PlaceLines(int32_t v, const uint8_t* codewords, SmallLines& l) {
    l.paired = Side(v) <= kvadriks::kMaxPairSize;
    l.widened = !l.paired;
    if (l.paired) {
        PlaceSmall(v, codewords, l.rows32, l.columns32);
        for (int32_t i = 32; i < 2 * kPaddedPairs; ++i) l.rows32[i] = l.columns32[i] = 0;
    } else {
        PlaceSmall(v, codewords, l.rows, l.columns);
    }
}

void Widen(SmallLines& l) {
    if (l.widened) return;
    l.widened = true;
    for (int32_t i = 0; i < 32; ++i) {
        l.rows[i] = l.rows32[i];
        l.columns[i] = l.columns32[i];
    }
    for (int32_t i = 32; i < 64; ++i) l.rows[i] = l.columns[i] = 0;
}

// The penalty of each mask's candidate. kernel 0: the fastest this processor
// runs; 1: four lines a step (AVX2); 2: the pair or packed kernel alone.
void ScoreCandidates(int32_t v, SmallLines& l, int32_t totals[8], int32_t kernel) {
    const int32_t n = Side(v);
    const bool paired = n <= kvadriks::kMaxPairSize;
    const uint64_t* fixed = kPlacement.fixed[v];
    const uint64_t* free = kPlacement.free[v];
    const kvadriks::Kernels& kernels = kvadriks::ActiveKernels();
    const bool wide = kernel != 2 && kernels.scoreCandidate != nullptr;
#ifdef KVADRIKS_X86_KERNELS
    // This stage's own AVX2 kernels.
    const bool ownWide = kernel == 0 && kernels.isa == kvadriks::Isa::Avx2;
    if (v == 1 && ownWide) {
        uint64_t data3[kTripleWords] = {}, columns3[kTripleWords] = {};
        for (int32_t i = 0; i < kTripleSide; ++i) {
            data3[i / 3] |= uint64_t(l.rows32[i]) << (kTripleSide * (i % 3));
            columns3[i / 3] |= uint64_t(l.columns32[i]) << (kTripleSide * (i % 3));
        }
        ScoreAllTriplesWide(data3, columns3, totals);
        return;
    }
    if (paired && ownWide && std::endian::native == std::endian::little) {
        // The 32-bit lines in memory are the pair words (lines 32 .. 39 are 0).
        uint64_t data2[kPaddedPairs], columns2[kPaddedPairs];
        std::memcpy(data2, l.rows32, sizeof data2);
        std::memcpy(columns2, l.columns32, sizeof columns2);
        const PairSource source{data2, columns2, kPlacement.fixedPairs[v], kPlacement.freePairs[v],
                                kPlacement.fromSecond[v], kPlacement.blockTops[v]};
        ScoreAllPairsWide(source, n, totals);
        return;
    }
    if (!paired && ownWide) {
        uint64_t data[kPaddedLines] = {}, dataColumns[kPaddedLines] = {};
        for (int32_t y = 0; y < n; ++y) {
            data[y] = l.rows[y];
            dataColumns[y] = l.columns[y];
        }
        const LineSource source{data, dataColumns, fixed, free, kPlacement.lineFromSecond[v],
                                kPlacement.lineBlockTops[v]};
        ScoreAllLinesWide(source, n, totals);
        return;
    }
#endif
    Widen(l);
    if (wide) {
        // Four lines a step, each candidate built as it is scored; the
        // kernel reads lines n .. n + 7 as 0.
        kvadriks::WordPlane data, dataColumns, fixedPlane, freePlane;
        for (int32_t y = 0; y < n + 8; ++y) {
            const bool in = y < n;
            data.w[0][y] = in ? l.rows[y] : 0;
            dataColumns.w[0][y] = in ? l.columns[y] : 0;
            fixedPlane.w[0][y] = in ? fixed[y] : 0;
            freePlane.w[0][y] = in ? free[y] : 0;
        }
        const kvadriks::CandidateSource source{&data, &dataColumns, &fixedPlane, &freePlane};
        for (int32_t m = 0; m < 8; ++m) {
            const kvadriks::PenaltyScore t =
                kernels.scoreCandidate(source, kMaskPatterns.rows[m], kMaskPatterns.columns[m], n);
            totals[m] = t.runs + t.blocks + t.finders + t.proportion;
        }
        return;
    }
    if (paired) {
        const int32_t words = (n + 1) / 2;
        uint64_t rows2[kvadriks::kPairWords], columns2[kvadriks::kPairWords];
        for (int32_t k = 0; k < words; ++k) {
            const bool second = 2 * k + 1 < n;
            rows2[k] = l.rows[2 * k] | (second ? l.rows[2 * k + 1] << 32 : 0);
            columns2[k] = l.columns[2 * k] | (second ? l.columns[2 * k + 1] << 32 : 0);
        }
        const uint64_t* fixed2 = kPlacement.fixedPairs[v];
        const uint64_t* free2 = kPlacement.freePairs[v];
        for (int32_t m = 0; m < 8; ++m) {
            uint64_t dark[kvadriks::kPairWords], darkColumns[kvadriks::kPairWords];
            for (int32_t k = 0, r = 0; k < words; ++k, r = r == 5 ? 0 : r + 1) {
                dark[k] = fixed2[k] | (free2[k] & (rows2[k] ^ kMaskPatterns.rowPairs[m][r]));
                darkColumns[k] = fixed2[k] | (free2[k] & (columns2[k] ^ kMaskPatterns.columnPairs[m][r]));
            }
            const kvadriks::PenaltyScore t = kernels.scorePairs(dark, darkColumns, n);
            totals[m] = t.runs + t.blocks + t.finders + t.proportion;
        }
        return;
    }
    for (int32_t m = 0; m < 8; ++m) {
        kvadriks::PackedLine dark[kMaxSide], darkColumns[kMaxSide];
        for (int32_t k = 0, r = 0; k < n; ++k, r = r == 11 ? 0 : r + 1) {
            dark[k].w[0] = fixed[k] | (free[k] & (l.rows[k] ^ kMaskPatterns.rows[m][0][r]));
            darkColumns[k].w[0] = fixed[k] | (free[k] & (l.columns[k] ^ kMaskPatterns.columns[m][0][r]));
        }
        const kvadriks::PenaltyScore t = kernels.scorePenalty(dark, darkColumns, n);
        totals[m] = t.runs + t.blocks + t.finders + t.proportion;
    }
}

}  // namespace

void QrEncoder::ScoreSmallCandidates(int32_t totals[8], int32_t kernel) const {
    SmallLines l;
    PlaceLines(version, finalCodewords, l);
    ScoreCandidates(version, l, totals, kernel);
}

void QrEncoder::BuildSmallSymbol() {
    const int32_t v = version;
    const int32_t n = Size();
    SmallLines l;
    PlaceLines(v, finalCodewords, l);
    int32_t chosen = mask;
    if (chosen < 0 || chosen > 7) {  // anything outside 0-7 asks for the automatic choice
        int32_t totals[8];
        ScoreCandidates(v, l, totals, 0);
        chosen = 0;
        for (int32_t m = 1; m < 8; ++m)
            if (totals[m] < totals[chosen]) chosen = m;
        mask = chosen;
    }
    // The matrix row by row, 32 or eight modules a step: the drawing, the
    // data bits and, on the free modules, the masked colour. A step past the
    // symbol writes zeros there.
    const uint64_t* free = kPlacement.free[v];
    const uint8_t* drawing = kvadriks::kSmallTemplates.rows[v];
#ifdef KVADRIKS_X86_KERNELS
    if (kvadriks::ActiveKernels().isa == kvadriks::Isa::Avx2) {
        if (l.paired) WriteShortRowsWide(modules, drawing, l.rows32, free, kMaskPatterns.rows[chosen][0], n);
        else WriteRowsWide(modules, drawing, l.rows, free, kMaskPatterns.rows[chosen][0], n);
        WriteSmallFormat();
        return;
    }
#endif
    Widen(l);
    const int32_t steps = (n + 7) / 8;
    for (int32_t y = 0, r = 0; y < n; ++y, r = r == 11 ? 0 : r + 1) {
        uint64_t data = l.rows[y];
        uint64_t dark = free[y] & (data ^ kMaskPatterns.rows[chosen][0][r]);
        const uint8_t* from = drawing + y * kSmallStride;
        uint8_t* to = modules + y * kStride;
        for (int32_t s = 0; s < steps; ++s) {
            uint64_t group;
            std::memcpy(&group, from + 8 * s, 8);
            group |= kSpread.bytes[data & 0xFF] | kSpread.bytes[dark & 0xFF] << 1;
            std::memcpy(to + 8 * s, &group, 8);
            data >>= 8;
            dark >>= 8;
        }
    }
    WriteSmallFormat();
}

// The format word twice and the dark module, as WriteFormatAndVersionInfo
// writes them (versions 1-6 have no version word).
void QrEncoder::WriteSmallFormat() { kvadriks::WriteFormatWord(modules, version, level, mask); }
