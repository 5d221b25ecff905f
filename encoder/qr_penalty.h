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

}  // namespace kvadriks
