// Which entry of the penalty kernel runs: the population-count instruction
// where the processor has it and the build allows it, else the portable sum.
#include "encoder/qr_penalty.h"

namespace kvadriks {

bool PenaltyUsesBitCountInstruction() {
#ifdef KVADRIKS_POPCNT_ENTRY
    static const bool instruction = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return instruction;
#else
    return false;
#endif
}

PenaltyScore ScorePenalty(const PackedLine* rows, const PackedLine* columns, int32_t n) {
#ifdef KVADRIKS_POPCNT_ENTRY
    if (PenaltyUsesBitCountInstruction()) return ScorePenaltyPopcnt(rows, columns, n);
#endif
    return ScorePenaltyPortable(rows, columns, n);
}

PenaltyScore ScorePenaltyPairs(const uint64_t* rows, const uint64_t* columns, int32_t n) {
#ifdef KVADRIKS_POPCNT_ENTRY
    if (PenaltyUsesBitCountInstruction()) return ScorePairsPopcnt(rows, columns, n);
#endif
    return ScorePairsPortable(rows, columns, n);
}

}  // namespace kvadriks
