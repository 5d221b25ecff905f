// Mask choice by penalty score, and the format and version information.
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

#include <bit>
#include <cstring>

namespace {

constexpr bool MaskCondition(int32_t m, int32_t i, int32_t j) {
    switch (m) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        case 7: return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
        default: return false;
    }
}

// One line of up to 177 modules packed into three words, column x at bit
// x % 64 of word x / 64; bits past the symbol are always 0.
struct Line {
    uint64_t w[3];
};

constexpr int32_t kWords = 3;
constexpr int32_t kPackedLines = 64 * kWords;  // room for the transposition

// The scoring is inlined whole into one entry per kind of bit count, so that
// the x86 entry built for the population-count instruction really uses it.
#if defined(__GNUC__) || defined(__clang__)
#define KVADRIKS_INLINE inline __attribute__((always_inline))
#else
#define KVADRIKS_INLINE inline
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(__POPCNT__)
#define KVADRIKS_POPCNT_ENTRY 1
#endif

// Word operations over the first W words of a line; the rest is never read.
template <int W>
KVADRIKS_INLINE Line And(const Line& a, const Line& b) {
    Line r;
    for (int i = 0; i < W; ++i) r.w[i] = a.w[i] & b.w[i];
    return r;
}
template <int W>
KVADRIKS_INLINE Line AndNot(const Line& a, const Line& b) {
    Line r;
    for (int i = 0; i < W; ++i) r.w[i] = a.w[i] & ~b.w[i];
    return r;
}
template <int W>
KVADRIKS_INLINE Line Xnor(const Line& a, const Line& b) {
    Line r;
    for (int i = 0; i < W; ++i) r.w[i] = ~(a.w[i] ^ b.w[i]);
    return r;
}
// Bit x of the result is bit x + k of a (1 <= k < 64).
template <int W>
KVADRIKS_INLINE Line Next(const Line& a, int k) {
    Line r;
    for (int i = 0; i + 1 < W; ++i) r.w[i] = (a.w[i] >> k) | (a.w[i + 1] << (64 - k));
    r.w[W - 1] = a.w[W - 1] >> k;
    return r;
}
// Bit x of the result is bit x - k of a.
template <int W>
KVADRIKS_INLINE Line Prev(const Line& a, int k) {
    Line r;
    r.w[0] = a.w[0] << k;
    for (int i = 1; i < W; ++i) r.w[i] = (a.w[i] << k) | (a.w[i - 1] >> (64 - k));
    return r;
}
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
template <int W, bool kInstruction>
KVADRIKS_INLINE int32_t Count(const Line& a) {
    int32_t c = 0;
    for (int i = 0; i < W; ++i) c += Count64<kInstruction>(a.w[i]);
    return c;
}

// Bits 0 .. n - 1.
Line Ones(int32_t n) {
    Line l{};
    for (int32_t i = 0; i < kWords; ++i) {
        const int32_t bits = n - 64 * i;
        l.w[i] = bits >= 64 ? ~uint64_t(0) : bits > 0 ? (uint64_t(1) << bits) - 1 : 0;
    }
    return l;
}

// The modules mask m toggles, every pattern repeating after 12 rows and 12
// columns: rows[m][i % 12] holds row i over columns 0 .. 191, columns[m][j % 12]
// column j over rows 0 .. 191, bytes[m][i % 12] row i one byte a module.
struct MaskTables {
    Line rows[8][12];
    Line columns[8][12];
    uint8_t bytes[8][12][QrEncoder::kStride];
};

constexpr MaskTables MakeMaskTables() {
    MaskTables t{};
    for (int32_t m = 0; m < 8; ++m) {
        for (int32_t r = 0; r < 12; ++r) {
            for (int32_t k = 0; k < kPackedLines; ++k) {
                if (MaskCondition(m, r, k)) t.rows[m][r].w[k / 64] |= uint64_t(1) << (k % 64);
                if (MaskCondition(m, k, r)) t.columns[m][r].w[k / 64] |= uint64_t(1) << (k % 64);
                if (k < QrEncoder::kStride) t.bytes[m][r][k] = MaskCondition(m, r, k) ? 1 : 0;
            }
        }
    }
    return t;
}

constexpr MaskTables kMasks = MakeMaskTables();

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

// The first n lines (lines past them all 0) into columns; only the 64 x 64
// blocks that hold modules are moved, the rest of columns is left as it was.
void Transpose(const Line* lines, int32_t n, Line* columns) {
    uint64_t block[64];
    const int32_t words = (n + 63) / 64;
    const bool quarter = n <= 32;
    for (int32_t bi = 0; bi < words; ++bi) {
        for (int32_t bj = 0; bj < words; ++bj) {
            const int32_t rows = quarter ? 32 : 64;  // a quarter leaves words 32-63 alone
            for (int32_t r = 0; r < rows; ++r) block[r] = lines[64 * bi + r].w[bj];
            Transpose64(block, quarter);
            for (int32_t r = 0; r < rows; ++r) columns[64 * bj + r].w[bi] = block[r];
        }
    }
}

struct LineScore {
    int32_t runs = 0;
    int32_t finders = 0;
};

// Runs and finder-like patterns along n lines of n modules.
template <int W, bool P>
KVADRIKS_INLINE LineScore ScoreLines(const Line* lines, int32_t n) {
    const Line fromSecond = AndNot<W>(Ones(n), Line{{1, 0, 0}});
    LineScore s;
    for (int32_t a = 0; a < n; ++a) {
        const Line& d = lines[a];
        // same[x]: module x has the colour of module x - 1; five[x]: modules
        // x - 4 .. x share one colour. A run of L >= 5 has L - 4 places with
        // five set, the first of them its start: L - 4 + 2 = L - 2.
        const Line same = And<W>(Xnor<W>(d, Prev<W>(d, 1)), fromSecond);
        const Line five = And<W>(And<W>(same, Prev<W>(same, 1)), And<W>(Prev<W>(same, 2), Prev<W>(same, 3)));
        const Line starts = AndNot<W>(five, Prev<W>(five, 1));
        s.runs += Count<W, P>(five) + 2 * Count<W, P>(starts);
        // dark, light, dark, dark, dark, light, dark from x, light (or the
        // edge, where the bits are 0) at x - 1 and x + 7.
        Line f = AndNot<W>(d, Prev<W>(d, 1));
        f = AndNot<W>(f, Next<W>(d, 1));
        f = And<W>(f, And<W>(Next<W>(d, 2), Next<W>(d, 3)));
        f = And<W>(f, Next<W>(d, 4));
        f = AndNot<W>(f, Next<W>(d, 5));
        f = And<W>(f, Next<W>(d, 6));
        f = AndNot<W>(f, Next<W>(d, 7));
        s.finders += 40 * Count<W, P>(f);
    }
    return s;
}

// The same for symbols of at most 31 modules, two lines to a word (line a
// in bits 0-30, line a + 1 from bit 32): the zero bits between the halves
// are the edges, and only starts that fit a line count.
template <bool P>
KVADRIKS_INLINE LineScore ScoreLinePairs(const Line* lines, int32_t n) {
    const uint64_t inHalf = Ones(n).w[0];
    const uint64_t fromSecond = (inHalf & ~uint64_t(1)) * 0x100000001ull;
    const uint64_t starts7 = Ones(n - 6).w[0] * 0x100000001ull;
    LineScore s;
    int32_t runs = 0;
    int32_t finders = 0;
    for (int32_t a = 0; a < n; a += 2) {
        const bool pair = a + 1 < n;  // an odd last line has the word alone
        const uint64_t d = lines[a].w[0] | (pair ? lines[a + 1].w[0] << 32 : 0);
        const uint64_t same = ~(d ^ (d << 1)) & (pair ? fromSecond : fromSecond & 0xFFFFFFFFull);
        const uint64_t five = same & (same << 1) & (same << 2) & (same << 3);
        runs += Count64<P>(five) + 2 * Count64<P>(five & ~(five << 1));
        const uint64_t f = d & ~(d << 1) & ~(d >> 1) & (d >> 2) & (d >> 3) & (d >> 4) & ~(d >> 5) & (d >> 6) &
                           ~(d >> 7) & starts7;
        finders += Count64<P>(f);
    }
    s.runs = runs;
    s.finders = 40 * finders;
    return s;
}

struct Score {
    int32_t runs, blocks, finders, proportion;
};

// The four terms over the packed dark rows and the same modules as columns
// (bits past module n - 1 all 0).
template <int W, bool P>
KVADRIKS_INLINE Score ScorePacked(const Line* rows, const Line* columns, int32_t n) {
    LineScore across, down;
    if (W == 1 && n <= 31) {
        across = ScoreLinePairs<P>(rows, n);
        down = ScoreLinePairs<P>(columns, n);
    } else {
        across = ScoreLines<W, P>(rows, n);
        down = ScoreLines<W, P>(columns, n);
    }
    const Line blockStarts = Ones(n - 1);
    int32_t squares = 0;
    int32_t dark = Count<W, P>(rows[0]);
    for (int32_t y = 0; y + 1 < n; ++y) {
        const Line& top = rows[y];
        const Line& bottom = rows[y + 1];
        const Line vertical = Xnor<W>(top, bottom);
        const Line square =
            And<W>(And<W>(vertical, Next<W>(vertical, 1)), And<W>(Xnor<W>(top, Next<W>(top, 1)), blockStarts));
        squares += Count<W, P>(square);
        dark += Count<W, P>(bottom);
    }
    const int32_t p = 100 * dark / (n * n);
    const int32_t distance = p > 50 ? p - 50 : 50 - p;
    return Score{across.runs + down.runs, 3 * squares, across.finders + down.finders, distance / 5 * 10};
}

Score ScorePortable(const Line* rows, const Line* columns, int32_t n) {
    if (n <= 64) return ScorePacked<1, false>(rows, columns, n);
    if (n <= 128) return ScorePacked<2, false>(rows, columns, n);
    return ScorePacked<3, false>(rows, columns, n);
}

#ifdef KVADRIKS_POPCNT_ENTRY
__attribute__((target("popcnt"))) Score ScorePopcnt(const Line* rows, const Line* columns, int32_t n) {
    if (n <= 64) return ScorePacked<1, true>(rows, columns, n);
    if (n <= 128) return ScorePacked<2, true>(rows, columns, n);
    return ScorePacked<3, true>(rows, columns, n);
}
#endif

Score ScoreRows(const Line* rows, const Line* columns, int32_t n) {
#ifdef KVADRIKS_POPCNT_ENTRY
    static const bool instruction = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    if (instruction) return ScorePopcnt(rows, columns, n);
#endif
    return ScorePortable(rows, columns, n);
}

// Bit k of the result is bit `flag` of byte k of the group.
inline uint64_t Gather8(uint64_t group, int flag) {
    return (((group >> flag) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}

// Packs one flag bit of every module of the n x n symbol into rows, eight
// modules a step; rows n .. 64 * words - 1 are cleared for the transposition.
// Returns the three flags' lines through data, dark and function.
void PackFlags(const uint8_t* modules, int32_t n, Line* data, Line* dark, Line* function) {
    const int32_t lines = n <= 32 ? 32 : 64 * ((n + 63) / 64);  // a quarter transposition reads 32
    std::memset(data, 0, sizeof(Line) * size_t(lines));
    std::memset(dark, 0, sizeof(Line) * size_t(lines));
    std::memset(function, 0, sizeof(Line) * size_t(lines));
    const Line inside = Ones(n);
    constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
    for (int32_t y = 0; y < n; ++y) {
        const int32_t start = y * QrEncoder::kStride;
        for (int32_t x = 0; x < n; x += 8) {
            // Eight bytes from x on; those past the symbol are masked off below.
            uint8_t bytes[8] = {};
            const int32_t at = start + x;
            if (at + 8 <= kEnd)
                std::memcpy(bytes, modules + at, 8);
            else
                std::memcpy(bytes, modules + at, size_t(kEnd - at));
            uint64_t group;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&group, bytes, 8);
            } else {
                group = 0;
                for (int32_t k = 7; k >= 0; --k) group = group << 8 | bytes[k];
            }
            const int32_t shift = x & 63;
            data[y].w[x >> 6] |= Gather8(group, 0) << shift;
            dark[y].w[x >> 6] |= Gather8(group, 1) << shift;
            function[y].w[x >> 6] |= Gather8(group, 2) << shift;
        }
        for (int32_t w = 0; w < kWords; ++w) {
            data[y].w[w] &= inside.w[w];
            dark[y].w[w] &= inside.w[w];
            function[y].w[w] &= inside.w[w];
        }
    }
}

}  // namespace

void QrEncoder::ApplyMask(int32_t m) {
    const int32_t n = Size();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* flip = kMasks.bytes[m][i % 12];
        uint8_t* row = modules + i * kStride;
        for (int32_t j = 0; j < n; ++j) {
            const uint8_t module = row[j];
            // Recolour from the data bit, so masks can follow one another.
            const uint8_t recoloured = uint8_t((module & ~ModuleFlags::Dark) | (((module ^ flip[j]) & 1) << 1));
            row[j] = module & ModuleFlags::Function ? module : recoloured;
        }
    }
}

// The eight candidates are scored on packed rows and columns built straight
// from the data bits and the mask pattern, the matrix transposed once; only
// the winner is written to the matrix, which then holds exactly what
// applying it alone gives.
void QrEncoder::SelectAndApplyMask() {
    // Anything outside 0-7 asks for the automatic choice.
    if (mask >= 0 && mask <= 7) {
        ApplyMask(mask);
        return;
    }
    const int32_t n = Size();
    const int32_t words = (n + 63) / 64;
    Line data[kPackedLines], fixed[kPackedLines], function[kPackedLines];
    PackFlags(modules, n, data, fixed, function);
    const Line inside = Ones(n);
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t w = 0; w < words; ++w) {
            fixed[y].w[w] &= function[y].w[w];                        // dark function modules
            function[y].w[w] = inside.w[w] & ~function[y].w[w];       // now: the free modules
        }
    }
    // The function patterns and reserved areas are symmetric about the main
    // diagonal (finders, separators, timing, alignment, format and version
    // areas, all still light where reserved), so as columns they read as
    // they do as rows; only the data bits need the transposition.
    Line dataColumns[kPackedLines];
    Transpose(data, n, dataColumns);
    const Line* fixedColumns = fixed;
    const Line* freeColumns = function;
    Line dark[kPackedLines], darkColumns[kPackedLines];
    int32_t best = 0;
    int32_t chosen = 0;
    for (int32_t m = 0; m < 8; ++m) {
        for (int32_t y = 0; y < n; ++y) {
            const Line& across = kMasks.rows[m][y % 12];
            const Line& down = kMasks.columns[m][y % 12];
            for (int32_t w = 0; w < words; ++w) {
                dark[y].w[w] = fixed[y].w[w] | (function[y].w[w] & (data[y].w[w] ^ across.w[w]));
                darkColumns[y].w[w] =
                    fixedColumns[y].w[w] | (freeColumns[y].w[w] & (dataColumns[y].w[w] ^ down.w[w]));
            }
        }
        const Score t = ScoreRows(dark, darkColumns, n);
        const int32_t s = t.runs + t.blocks + t.finders + t.proportion;
        if (m == 0 || s < best) {
            best = s;
            chosen = m;
        }
    }
    mask = chosen;
    ApplyMask(chosen);
}

// This system's own scoring: long runs, 2x2 blocks, 1:1:3:1:1 patterns with
// one light module (or the edge) on each side, and the share of dark modules.
QrEncoder::PenaltyTerms QrEncoder::MaskPenaltyTerms() const {
    const int32_t n = Size();
    Line data[kPackedLines], dark[kPackedLines], function[kPackedLines], columns[kPackedLines];
    PackFlags(modules, n, data, dark, function);
    Transpose(dark, n, columns);
    const Score t = ScoreRows(dark, columns, n);
    return PenaltyTerms{t.runs, t.blocks, t.finders, t.proportion};
}

int32_t QrEncoder::MaskPenalty() const {
    const PenaltyTerms t = MaskPenaltyTerms();
    return t.runs + t.blocks + t.finders + t.proportion;
}

void QrEncoder::WriteFormatAndVersionInfo() {
    const int32_t n = Size();
    auto addDark = [this, n](const ModulePosition& p) {
        // Table values lie in -n .. n - 1: (v + n) mod n without a division.
        const int32_t row = p.row < 0 ? p.row + n : p.row;
        const int32_t column = p.column < 0 ? p.column + n : p.column;
        modules[row * kStride + column] |= ModuleFlags::Dark;
    };
    const int32_t word = FormatWords[((int32_t(level) ^ 1) << 3) | mask];
    for (const auto& copy : FormatPositions)
        for (int32_t j = 0; j < 15; ++j)
            if ((word >> j) & 1) addDark(copy[j]);
    addDark(DarkModulePosition);
    const int32_t versionWord = VersionInfoWords[version];
    if (versionWord == -1) return;
    for (const auto& copy : VersionPositions)
        for (int32_t j = 0; j < 18; ++j)
            if ((versionWord >> j) & 1) addDark(copy[j]);
}
