// This system's penalty score over packed dark rows and the same modules as
// columns: long runs, 2x2 blocks, 1:1:3:1:1 patterns with one light module
// (or the edge) on each side, and the share of dark modules.
#pragma once

#include <cstdint>

#include "encoder/qr_packed_lines.h"

// On x86-64 without the population-count instruction in the baseline, the
// kernel has a second entry built for it, chosen at run time.
// KVADRIKS_PORTABLE_BIT_COUNT keeps every build on the portable bit count.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(__POPCNT__) && \
    !defined(KVADRIKS_PORTABLE_BIT_COUNT)
#define KVADRIKS_POPCNT_ENTRY 1
#endif
// The same builds on x86-64 have a wide entry for symbols of more than 31
// modules: the candidates built and scored four lines a step (AVX2).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(KVADRIKS_PORTABLE_BIT_COUNT)
#define KVADRIKS_WIDE_ENTRY 1
#endif

namespace kvadriks {

struct PenaltyScore {
    int32_t runs, blocks, finders, proportion;
};

// The kernel's entries: the portable bit count, and the instruction's.
PenaltyScore ScorePenaltyPortable(const PackedLine* rows, const PackedLine* columns, int32_t n);
#ifdef KVADRIKS_POPCNT_ENTRY
PenaltyScore ScorePenaltyPopcnt(const PackedLine* rows, const PackedLine* columns, int32_t n);
#endif

// The score through the fastest entry this processor runs; bits past module
// n - 1 of every line are 0.
PenaltyScore ScorePenalty(const PackedLine* rows, const PackedLine* columns, int32_t n);

// The same for symbols of at most 31 modules given as pair words: word k
// holds line 2k in bits 0-30 and line 2k + 1 from bit 32, (n + 1) / 2 words,
// bits past the symbol 0.
constexpr int32_t kMaxPairSize = 31;
constexpr int32_t kPairWords = (kMaxPairSize + 1) / 2;
PenaltyScore ScorePairsPortable(const uint64_t* rows, const uint64_t* columns, int32_t n);
#ifdef KVADRIKS_POPCNT_ENTRY
PenaltyScore ScorePairsPopcnt(const uint64_t* rows, const uint64_t* columns, int32_t n);
#endif
PenaltyScore ScorePenaltyPairs(const uint64_t* rows, const uint64_t* columns, int32_t n);
// Whether ScorePenalty uses the bit-count instruction.
bool PenaltyUsesBitCountInstruction();

// Lines as planes of words: word w of line y at w[w][y], lines from n on 0
// up to n + 7, so that four lines (and the four after the next) load at once.
constexpr int32_t kPlaneLines = 192;
struct WordPlane {
    uint64_t w[kLineWords][kPlaneLines];
};
// A mask pattern's words for lines 0 .. 15 (repeating after 12): [word][line].
constexpr int32_t kMaskWords = 16;
// What a candidate is built from: data bits as rows and as columns, the dark
// function modules and the free modules (both symmetric about the diagonal,
// so one plane serves rows and columns).
struct CandidateSource {
    const WordPlane *data, *dataColumns, *fixed, *free;
};
// Whether this processor runs the wide entries: ScoreCandidateWide, and the
// 256-bit steps of the packing, the recolouring and the check codewords.
bool WideCandidateKernel();
// The penalty of the candidate of the given mask words over 32-177 modules,
// as ScorePenalty scores its packed rows and columns.
PenaltyScore ScoreCandidateWide(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                const uint64_t (*columnMask)[kMaskWords], int32_t n);

}  // namespace kvadriks
