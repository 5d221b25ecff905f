// The eight mask patterns, worked out at compile time once for the mask
// stage of versions 7-40 and the stage of versions 1-6: every pattern
// repeats after 12 rows and 12 columns.
#pragma once

#include <cstdint>

#include "encoder/dispatch.h"
#include "encoder/qr_packed_lines.h"
#include "encoder/qr_penalty.h"

namespace kvadriks {

// Whether mask m toggles the module in row i, column j.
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

struct MaskPatterns {
    // Word w of row i (columns 64w .. 64w + 63) of pattern m at
    // rows[m][w][i % 12]; columns[m][w][j % 12] column j over rows 64w on;
    // lines 12-15 repeat 0-3, so that a four-line step from line 12 reads on.
    uint64_t rows[8][kLineWords][kMaskWords];
    uint64_t columns[8][kLineWords][kMaskWords];
    // Rows 2r and 2r + 1 (columns 2r and 2r + 1) over 32 modules as one
    // pair word, the low half the first.
    uint64_t rowPairs[8][6];
    uint64_t columnPairs[8][6];
};

constexpr MaskPatterns MakeMaskPatterns() {
    MaskPatterns t{};
    for (int32_t m = 0; m < 8; ++m) {
        for (int32_t r = 0; r < kMaskWords; ++r) {
            for (int32_t k = 0; k < kPackedLines; ++k) {
                if (MaskCondition(m, r % 12, k)) t.rows[m][k / 64][r] |= uint64_t(1) << (k % 64);
                if (MaskCondition(m, k, r % 12)) t.columns[m][k / 64][r] |= uint64_t(1) << (k % 64);
                if (r < 12 && k < 32 && MaskCondition(m, r, k)) t.rowPairs[m][r / 2] |= uint64_t(1) << (k + 32 * (r % 2));
                if (r < 12 && k < 32 && MaskCondition(m, k, r))
                    t.columnPairs[m][r / 2] |= uint64_t(1) << (k + 32 * (r % 2));
            }
        }
    }
    return t;
}
inline constexpr MaskPatterns kMaskPatterns = MakeMaskPatterns();

// The eight candidates' totals through a table's candidate kernel.
inline void ScoreCandidatesWith(const Kernels& kernels, const CandidateSource& source, int32_t n, int32_t totals[8]) {
    for (int32_t m = 0; m < 8; ++m) {
        const PenaltyScore t = kernels.scoreCandidate(source, kMaskPatterns.rows[m], kMaskPatterns.columns[m], n);
        totals[m] = t.runs + t.blocks + t.finders + t.proportion;
    }
}

}  // namespace kvadriks
