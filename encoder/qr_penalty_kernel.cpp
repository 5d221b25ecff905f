// The penalty kernel on the portable bit count, the reference of the others.
#include "encoder/qr_penalty_kernel.h"

namespace kvadriks {

PenaltyScore ScorePenaltyPortable(const PackedLine* rows, const PackedLine* columns, int32_t n) {
    if (n <= 64) return ScorePacked<1, false>(rows, columns, n);
    if (n <= 128) return ScorePacked<2, false>(rows, columns, n);
    return ScorePacked<3, false>(rows, columns, n);
}

PenaltyScore ScorePairsPortable(const uint64_t* rows, const uint64_t* columns, int32_t n) {
    return ScorePairWordsAll<false>(rows, columns, n);
}

}  // namespace kvadriks
