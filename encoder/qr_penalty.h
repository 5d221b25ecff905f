// This system's penalty score over packed dark rows and the same modules as
// columns: long runs, 2x2 blocks, 1:1:3:1:1 patterns with one light module
// (or the edge) on each side, and the share of dark modules.
#pragma once

#include <cstdint>

#include "encoder/qr_packed_lines.h"

namespace kvadriks {

struct PenaltyScore {
    int32_t runs, blocks, finders, proportion;
};

// The portable kernel, the reference of the others (dispatch.h picks the
// one in use); bits past module n - 1 of every line are 0.
PenaltyScore ScorePenaltyPortable(const PackedLine* rows, const PackedLine* columns, int32_t n);

// The same for symbols of at most 31 modules given as pair words: word k
// holds line 2k in bits 0-30 and line 2k + 1 from bit 32, (n + 1) / 2 words,
// bits past the symbol 0.
constexpr int32_t kMaxPairSize = 31;
constexpr int32_t kPairWords = (kMaxPairSize + 1) / 2;
PenaltyScore ScorePairsPortable(const uint64_t* rows, const uint64_t* columns, int32_t n);

// Lines as planes of words: word w of line y at w[w][y], lines from n on 0
// up to n + 7, so that four lines (and the four after the next) load at once.
constexpr int32_t kPlaneLines = 192;
struct WordPlane {
    uint64_t w[kLineWords][kPlaneLines];
};
// A mask pattern's words for lines 0 .. 16 (repeating after 12), so that
// eight lines from any start below 12 and the eight after the next load at
// once: [word][line].
constexpr int32_t kMaskWords = 17;
// What a candidate is built from: data bits as rows and as columns, the dark
// function modules and the free modules (both symmetric about the diagonal,
// so one plane serves rows and columns).
struct CandidateSource {
    const WordPlane *data, *dataColumns, *fixed, *free;
};

}  // namespace kvadriks
