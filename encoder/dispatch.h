// The one place that picks the encoder's fast paths: a table of kernels per
// instruction set, chosen once for the processor. The portable kernels are
// the reference of all the others (the tests compare every table's output
// with theirs), and KVADRIKS_ISA=portable|sse2|avx2|avx512 in the
// environment forces a set, so that one binary runs the whole suite on each
// path.
#pragma once

#include <atomic>
#include <cstdint>

#include "encoder/qr_packed_lines.h"
#include "encoder/qr_penalty.h"

// x86-64 with GCC or Clang: the SSE2 and AVX2 kernels are built (each chosen
// only where the processor has its instructions); elsewhere only the portable ones.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define KVADRIKS_X86_KERNELS 1
#endif

struct LevelInfo;

namespace kvadriks {

// Instruction sets in rising order; each table may use all below it.
enum class Isa : int32_t { Portable = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// Check codewords of the blocks the short Reed-Solomon kernel takes, and
// the wide one (from kShortCheck + 1).
constexpr int32_t kShortCheck = 16;
constexpr int32_t kWideCheck = 32;

// A row of a mask pattern one byte a module, with room for a last eight-byte step.
constexpr int32_t kFlipRowBytes = 177 + 7;

// What the kernels of versions 1-6 read, laid out by their stage
// (qr_small_symbol.cpp): the function patterns' dark and free modules,
// where a run may go on and where a 2 x 2 block may start, per word of the
// layout (0 past the symbol, with room for a last four-word step); mask m's
// words from rowMasks + m * (the layout's words); for three lines a word
// also where a finder-like pattern may start. Constant, one per version.
struct SmallLayout {
    const uint64_t *fixed, *free, *fromSecond, *blockTops, *rowMasks, *columnMasks, *finderStarts;
};
// A candidate's data bits as rows and as columns in that layout.
struct SmallSource {
    const uint64_t *data, *dataColumns;
    const SmallLayout* layout;
};

struct Kernels {
    Isa isa;
    // Whether scorePenalty and scorePairs count bits with the instruction.
    bool bitCount;
    // The penalty of packed lines, and of pair words (symbols of at most 31 modules).
    PenaltyScore (*scorePenalty)(const PackedLine* rows, const PackedLine* columns, int32_t n);
    PenaltyScore (*scorePairs)(const uint64_t* rows, const uint64_t* columns, int32_t n);
    // A mask candidate built and scored four (or eight) lines a step
    // (32-177 modules); null where the set has none (the candidates are then
    // built line by line).
    PenaltyScore (*scoreCandidate)(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                   const uint64_t (*columnMask)[kMaskWords], int32_t n);
    // Its planes from the matrix (stride 177) of an n x n symbol: the data
    // bits, the dark function modules and the free modules of the rows, bits
    // from n on 0 and lines n .. n + 7 cleared; null where scoreCandidate is.
    void (*packPlanes)(const uint8_t* modules, int32_t n, WordPlane& data, WordPlane& fixed, WordPlane& free);
    // The Data, Dark and Function flags of the rows of an n x n symbol
    // (stride 177) into whole words of packed lines: of more than 32
    // modules, and of at most 32.
    void (*packRows)(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function);
    void (*packShortRows)(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark,
                          PackedLine* function);
    // Placement: the rows where both modules of a column pair are free, bit
    // y of three words (bits from n on 0), from the two columns read as rows
    // a and b (the function patterns are symmetric about the diagonal); end
    // is the matrix's end.
    PackedLine (*freeRows)(const uint8_t* a, const uint8_t* b, const uint8_t* end, int32_t n);
    // A whole 64 x 64 bit block transposed in place.
    void (*transposeBlock)(uint64_t* block);
    // Recolours the free modules of the first columns of every row from
    // their data bit and the mask's row (flips[i % 12]) and returns how many
    // columns it did, a multiple of the set's step; the rest is the caller's.
    int32_t (*recolourRows)(uint8_t* modules, const uint8_t (*flips)[kFlipRowBytes], int32_t n);
    // Reed-Solomon: the check codewords of every block of a level whose n
    // is at most kShortCheck, each register in one vector; the same for n
    // of kShortCheck + 1 to kWideCheck where the level has too few data
    // codewords for the whole table of products; and count (1-4)
    // blocks of k data codewords divided side by side with registers of
    // 25-32 check codewords, from the products of the generator with every
    // factor (rows[factor], four words). Null where the set has none.
    void (*checkShort)(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec);
    void (*checkWide)(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec);
    void (*divideBlocks)(const uint8_t* data, int32_t k, const uint64_t (*rows)[4], int32_t n, uint8_t* ec,
                         int32_t count);
    // Versions 1-6: a square of 64 (32) lines of bits transposed in place.
    void (*transposeSmall)(uint64_t* lines);
    void (*transposeSmall32)(uint32_t* lines);
    // Their eight candidates' penalties, the candidates built as they are
    // scored: 21-29 modules as pair words (two lines a word), 33-41 as one
    // line a word, version 1 as three lines a word; null where the set has
    // none (the pair and packed kernels above score instead).
    void (*scoreSmallPairs)(const SmallSource& s, int32_t n, int32_t totals[8]);
    void (*scoreSmallLines)(const SmallSource& s, int32_t n, int32_t totals[8]);
    void (*scoreSmallTriples)(const SmallSource& s, int32_t totals[8]);
    // Their matrix rows from the drawing (64 bytes a row), the data rows
    // (one-line words, or 32-bit lines up to 31 modules) and the chosen
    // mask's row words on the free modules; null where the stage's own
    // eight-byte steps write them.
    void (*writeSmallRows)(uint8_t* modules, const uint8_t* drawing, const uint64_t* rows, const uint64_t* free,
                           const uint64_t* flips, int32_t n);
    void (*writeSmallShortRows)(uint8_t* modules, const uint8_t* drawing, const uint32_t* rows, const uint64_t* free,
                                const uint64_t* flips, int32_t n);
};

// The table in use: the best this processor runs, or the one KVADRIKS_ISA
// names (a set the processor lacks, or an unknown name, gives the best).
// Chosen before main (or at the first call, if that comes first); the
// environment is read only then.
namespace dispatch {
extern std::atomic<const Kernels*> active;  // null until chosen
const Kernels& Choose();
}  // namespace dispatch
inline const Kernels& ActiveKernels() {
    const Kernels* k = dispatch::active.load(std::memory_order_relaxed);
    return k != nullptr ? *k : dispatch::Choose();
}

// The table of one set; nullptr where this build or this processor lacks it.
const Kernels* KernelsFor(Isa isa);

// "portable", "sse2", "avx2", "avx512".
const char* IsaName(Isa isa);

}  // namespace kvadriks
