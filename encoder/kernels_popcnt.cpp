// The penalty kernel built for the population-count instruction, this file
// built with -mpopcnt and called only through the tables of dispatch.cpp
// that the processor's population count allows.
#include "encoder/kernels.h"

#ifdef KVADRIKS_X86_KERNELS

#include "encoder/qr_penalty_kernel.h"

namespace kvadriks {

PenaltyScore ScorePairsPopcnt(const uint64_t* rows, const uint64_t* columns, int32_t n) {
    return ScorePairWordsAll<true>(rows, columns, n);
}

PenaltyScore ScorePenaltyPopcnt(const PackedLine* rows, const PackedLine* columns, int32_t n) {
    if (n <= 64) return ScorePacked<1, true>(rows, columns, n);
    if (n <= 128) return ScorePacked<2, true>(rows, columns, n);
    return ScorePacked<3, true>(rows, columns, n);
}

}  // namespace kvadriks

#endif
