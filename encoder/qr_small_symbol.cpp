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
#include "encoder/kernels.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_format_info.h"
#include "encoder/qr_penalty.h"
#include "encoder/qr_placement_cursor.h"
#include "encoder/qr_small_symbols.h"
#include "encoder/qr_tables.h"


namespace {

using kvadriks::kSmallStride;
using kvadriks::kSmallVersions;
using kvadriks::MaskCondition;
using kvadriks::SmallFunction;

constexpr int32_t kMaxSide = 17 + 4 * kSmallVersions;  // 41
constexpr int32_t kMaxCodewords = 172;                  // version 6
constexpr int32_t kTotalCodewords[kSmallVersions + 1] = {0, 26, 44, 70, 100, 134, 172};

constexpr int32_t Side(int32_t v) { return 17 + 4 * v; }
constexpr int32_t kPaddedPairs = kvadriks::kSmallPaddedPairs;
constexpr int32_t kPaddedLines = kvadriks::kSmallPaddedLines;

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
constexpr int32_t kTripleSide = kvadriks::kSmallTripleSide;
constexpr int32_t kTripleWords = kvadriks::kSmallTripleWords;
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

// The constant tables of each layout, as the kernels of the table take them.
constexpr kvadriks::SmallLayout kTripleLayout{kTriple.fixed,     kTriple.free,    kTriple.fromSecond,  kTriple.blockTops,
                                              kTriple.rows[0],   kTriple.columns[0], kTriple.finderStarts};
struct SmallLayouts {
    kvadriks::SmallLayout pairs[kSmallVersions + 1], lines[kSmallVersions + 1];
};
constexpr SmallLayouts MakeSmallLayouts() {
    SmallLayouts t{};
    for (int32_t v = 1; v <= kSmallVersions; ++v) {
        t.pairs[v] = {kPlacement.fixedPairs[v],   kPlacement.freePairs[v],    kPlacement.fromSecond[v], kPlacement.blockTops[v],
                      kSmallMasks.paddedRows[0], kSmallMasks.paddedColumns[0], nullptr};
        t.lines[v] = {kPlacement.fixed[v],          kPlacement.free[v],             kPlacement.lineFromSecond[v],
                      kPlacement.lineBlockTops[v], kSmallMasks.paddedLineRows[0], kSmallMasks.paddedLineColumns[0],
                      nullptr};
    }
    return t;
}
constexpr SmallLayouts kSmallLayouts = MakeSmallLayouts();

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
    if constexpr (sizeof(Line) == 8) kvadriks::ActiveKernels().transposeSmall(rows);
    else kvadriks::ActiveKernels().transposeSmall32(rows);
}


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
    // This stage's own kernels, where the table has them.
    const bool own = kernel == 0;
    if (v == 1 && own && kernels.scoreSmallTriples != nullptr) {
        uint64_t data3[kTripleWords] = {}, columns3[kTripleWords] = {};
        for (int32_t i = 0; i < kTripleSide; ++i) {
            data3[i / 3] |= uint64_t(l.rows32[i]) << (kTripleSide * (i % 3));
            columns3[i / 3] |= uint64_t(l.columns32[i]) << (kTripleSide * (i % 3));
        }
        const kvadriks::SmallSource source{data3, columns3, &kTripleLayout};
        kernels.scoreSmallTriples(source, totals);
        return;
    }
    if (paired && own && kernels.scoreSmallPairs != nullptr && std::endian::native == std::endian::little) {
        // The 32-bit lines in memory are the pair words (lines 32 .. 39 are 0).
        uint64_t data2[kPaddedPairs], columns2[kPaddedPairs];
        std::memcpy(data2, l.rows32, sizeof data2);
        std::memcpy(columns2, l.columns32, sizeof columns2);
        const kvadriks::SmallSource source{data2, columns2, &kSmallLayouts.pairs[v]};
        kernels.scoreSmallPairs(source, n, totals);
        return;
    }
    if (!paired && own && kernels.scoreSmallLines != nullptr) {
        uint64_t data[kPaddedLines] = {}, dataColumns[kPaddedLines] = {};
        for (int32_t y = 0; y < n; ++y) {
            data[y] = l.rows[y];
            dataColumns[y] = l.columns[y];
        }
        const kvadriks::SmallSource source{data, dataColumns, &kSmallLayouts.lines[v]};
        kernels.scoreSmallLines(source, n, totals);
        return;
    }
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
        kvadriks::ScoreCandidatesWith(kernels, {&data, &dataColumns, &fixedPlane, &freePlane}, n, totals);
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

namespace kvadriks {

void TransposeSmallPortable(uint64_t* lines) { TransposeLines(lines); }
void TransposeSmall32Portable(uint32_t* lines) { TransposeLines(lines); }

}  // namespace kvadriks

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
    const kvadriks::Kernels& kernels = kvadriks::ActiveKernels();
    const uint64_t* flips = kMaskPatterns.rows[chosen][0];
    if (l.paired && kernels.writeSmallShortRows != nullptr) {
        kernels.writeSmallShortRows(modules, drawing, l.rows32, free, flips, n);
        WriteSmallFormat();
        return;
    }
    if (!l.paired && kernels.writeSmallRows != nullptr) {
        kernels.writeSmallRows(modules, drawing, l.rows, free, flips, n);
        WriteSmallFormat();
        return;
    }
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
