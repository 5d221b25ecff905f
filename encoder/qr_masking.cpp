// Mask choice: the eight patterns, the lowest-penalty one of them, and
// applying it to the matrix.
#include <cstring>

#include "encoder/dispatch.h"
#include "encoder/kernels.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_module_groups.h"
#include "encoder/qr_packed_lines.h"
#include "encoder/qr_penalty.h"
#include "encoder/qr_mask_patterns.h"

namespace {

using kvadriks::kPackedLines;
using kvadriks::PackedLine;

using kvadriks::MaskCondition;

using kvadriks::kMaskPatterns;

// The modules mask m toggles, one byte a module: bytes[m][i % 12] row i.
struct MaskBytes {
    uint8_t bytes[8][12][kvadriks::kFlipRowBytes];  // room for a last eight-byte step
};

constexpr MaskBytes MakeMaskBytes() {
    MaskBytes t{};
    for (int32_t m = 0; m < 8; ++m)
        for (int32_t r = 0; r < 12; ++r)
            for (int32_t k = 0; k < QrEncoder::kStride; ++k) t.bytes[m][r][k] = MaskCondition(m, r, k) ? 1 : 0;
    return t;
}

constexpr MaskBytes kMasks = MakeMaskBytes();

// The dark modules of mask m's candidate as rows and as columns: the dark
// function modules, and the free ones whose data bit the mask leaves set or
// sets (W words a line).
struct CandidatePlanes {
    const PackedLine *data, *fixed, *free;                      // rows
    const PackedLine *dataColumns, *fixedColumns, *freeColumns;  // the same as columns
};

template <int32_t W>
void BuildCandidate(int32_t m, int32_t n, const CandidatePlanes& p, PackedLine* dark, PackedLine* darkColumns) {
    for (int32_t y = 0, r = 0; y < n; ++y, r = r == 11 ? 0 : r + 1) {
        for (int32_t w = 0; w < W; ++w) {
            const uint64_t across = kMaskPatterns.rows[m][w][r];
            const uint64_t down = kMaskPatterns.columns[m][w][r];
            dark[y].w[w] = p.fixed[y].w[w] | (p.free[y].w[w] & (p.data[y].w[w] ^ across));
            darkColumns[y].w[w] =
                p.fixedColumns[y].w[w] | (p.freeColumns[y].w[w] & (p.dataColumns[y].w[w] ^ down));
        }
    }
}

// The first n lines of a plane transposed into another, 64 x 64 bit blocks
// in place where they land (lines from n on read as 0); lines n .. n + 7
// of the columns cleared.
void TransposePlane(const kvadriks::WordPlane& lines, int32_t n, kvadriks::WordPlane& columns) {
    const int32_t words = (n + 63) / 64;
    void (*const transposeBlock)(uint64_t*) = kvadriks::ActiveKernels().transposeBlock;
    for (int32_t bi = 0; bi < words; ++bi) {
        const int32_t rows = n - 64 * bi < 64 ? n - 64 * bi : 64;
        for (int32_t bj = 0; bj < words; ++bj) {
            uint64_t* block = columns.w[bi] + 64 * bj;
            std::memcpy(block, lines.w[bj] + 64 * bi, sizeof(uint64_t) * size_t(rows));
            std::memset(block + rows, 0, sizeof(uint64_t) * size_t(64 - rows));
            transposeBlock(block);
        }
    }
    for (int32_t w = 0; w < words; ++w)
        for (int32_t y = n; y < n + 8; ++y) columns.w[w][y] = 0;
}

// Lines 2k and 2k + 1 of a symbol of at most 31 modules as one word (lines
// past the symbol are 0).
void PairUp(const PackedLine* lines, int32_t n, uint64_t* pairs) {
    for (int32_t k = 0; 2 * k < n; ++k) pairs[k] = lines[2 * k].w[0] | lines[2 * k + 1].w[0] << 32;
}


}  // namespace

namespace kvadriks {

int32_t RecolourRowsNone(uint8_t*, const uint8_t (*)[kFlipRowBytes], int32_t) { return 0; }

}  // namespace kvadriks

void QrEncoder::ApplyMask(int32_t m) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const int32_t n = Size();
    const int32_t from = kvadriks::ActiveKernels().recolourRows(modules, kMasks.bytes[m], n);  // columns done
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* flip = kMasks.bytes[m][i % 12];
        uint8_t* row = modules + i * kStride;
        int32_t j = from;
        // Eight modules a step: function modules (0xFF in keep) stay as they
        // are, the others get Dark from their data bit and the mask.
        for (; j + 8 <= n; j += 8) {
            uint64_t module, mask;
            std::memcpy(&module, row + j, 8);
            std::memcpy(&mask, flip + j, 8);
            const uint64_t keep = ((module >> 2) & kOnes) * 0xFF;
            const uint64_t recoloured = (module & ~(kOnes << 1)) | (((module ^ mask) & kOnes) << 1);
            const uint64_t result = (module & keep) | (recoloured & ~keep);
            std::memcpy(row + j, &result, 8);
        }
        // The last few in one more step where eight bytes from j lie in the
        // matrix: those past the symbol are kept as they are (bytes n - j ..
        // 7 of the step, wherever the byte order puts them in the word).
        if (j < n && i * kStride + j + 8 <= kStride * kStride) {
            uint64_t module, mask;
            std::memcpy(&module, row + j, 8);
            std::memcpy(&mask, flip + j, 8);
            const uint64_t keep = ((module >> 2) & kOnes) * 0xFF | kvadriks::BytesFrom(n - j);
            const uint64_t recoloured = (module & ~(kOnes << 1)) | (((module ^ mask) & kOnes) << 1);
            const uint64_t result = (module & keep) | (recoloured & ~keep);
            std::memcpy(row + j, &result, 8);
            j = n;
        }
        for (; j < n; ++j) {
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
    int32_t totals[8];
    ScoreMaskCandidates(totals, true);
    int32_t chosen = 0;
    for (int32_t m = 1; m < 8; ++m)
        if (totals[m] < totals[chosen]) chosen = m;
    mask = chosen;
    ApplyMask(chosen);
}

void QrEncoder::ScoreMaskCandidates(int32_t totals[8], bool wide) const {
    const int32_t n = Size();
    const int32_t words = (n + 63) / 64;
    const kvadriks::Kernels& kernels = kvadriks::ActiveKernels();
    if (wide && kernels.scoreCandidate != nullptr) {
        // Four (or eight) lines a step, each candidate built as it is scored
        // from planes packed straight from the matrix (the fixed and free
        // ones serve the columns too, as below).
        kvadriks::WordPlane dataPlane, dataColumnPlane, fixedPlane, freePlane;
        kernels.packPlanes(modules, n, dataPlane, fixedPlane, freePlane);
        TransposePlane(dataPlane, n, dataColumnPlane);
        kvadriks::ScoreCandidatesWith(kernels, {&dataPlane, &dataColumnPlane, &fixedPlane, &freePlane}, n, totals);
        return;
    }
    PackedLine data[kPackedLines], fixed[kPackedLines], function[kPackedLines];
    kvadriks::PackFlags(modules, n, data, fixed, function);
    const PackedLine inside = kvadriks::Ones(n);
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
    PackedLine dataColumns[kPackedLines];
    kvadriks::Transpose(data, n, dataColumns);
    const PackedLine* fixedColumns = fixed;
    const PackedLine* freeColumns = function;
    PackedLine dark[kPackedLines], darkColumns[kPackedLines];
    const CandidatePlanes planes{data, fixed, function, dataColumns, fixedColumns, freeColumns};
    for (int32_t m = 0; m < 8; ++m) {
        switch (words) {
            case 1: BuildCandidate<1>(m, n, planes, dark, darkColumns); break;
            case 2: BuildCandidate<2>(m, n, planes, dark, darkColumns); break;
            default: BuildCandidate<3>(m, n, planes, dark, darkColumns); break;
        }
        const kvadriks::PenaltyScore t = kernels.scorePenalty(dark, darkColumns, n);
        totals[m] = t.runs + t.blocks + t.finders + t.proportion;
    }
}

// This system's own scoring: long runs, 2x2 blocks, 1:1:3:1:1 patterns with
// one light module (or the edge) on each side, and the share of dark modules.
QrEncoder::PenaltyTerms QrEncoder::MaskPenaltyTerms() const {
    const int32_t n = Size();
    PackedLine data[kPackedLines], dark[kPackedLines], function[kPackedLines], columns[kPackedLines];
    kvadriks::PackFlags(modules, n, data, dark, function);
    kvadriks::Transpose(dark, n, columns);
    kvadriks::PenaltyScore t;
    if (n <= kvadriks::kMaxPairSize) {  // as the mask choice scores small symbols
        uint64_t rows2[kvadriks::kPairWords], columns2[kvadriks::kPairWords];
        PairUp(dark, n, rows2);
        PairUp(columns, n, columns2);
        t = kvadriks::ActiveKernels().scorePairs(rows2, columns2, n);
    } else {
        t = kvadriks::ActiveKernels().scorePenalty(dark, columns, n);
    }
    return PenaltyTerms{t.runs, t.blocks, t.finders, t.proportion};
}

int32_t QrEncoder::MaskPenalty() const {
    const PenaltyTerms t = MaskPenaltyTerms();
    return t.runs + t.blocks + t.finders + t.proportion;
}
