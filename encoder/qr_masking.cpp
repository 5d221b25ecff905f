// Mask choice: the eight patterns, the lowest-penalty one of them, and
// applying it to the matrix.
#include "encoder/qr_encoder.h"
#include "encoder/qr_packed_lines.h"
#include "encoder/qr_penalty.h"

namespace {

using kvadriks::kPackedLines;
using kvadriks::PackedLine;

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

// The modules mask m toggles, every pattern repeating after 12 rows and 12
// columns: rows[m][i % 12] holds row i over columns 0 .. 191, columns[m][j % 12]
// column j over rows 0 .. 191, bytes[m][i % 12] row i one byte a module.
struct MaskTables {
    PackedLine rows[8][12];
    PackedLine columns[8][12];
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
    int32_t best = 0;
    int32_t chosen = 0;
    for (int32_t m = 0; m < 8; ++m) {
        for (int32_t y = 0; y < n; ++y) {
            const PackedLine& across = kMasks.rows[m][y % 12];
            const PackedLine& down = kMasks.columns[m][y % 12];
            for (int32_t w = 0; w < words; ++w) {
                dark[y].w[w] = fixed[y].w[w] | (function[y].w[w] & (data[y].w[w] ^ across.w[w]));
                darkColumns[y].w[w] =
                    fixedColumns[y].w[w] | (freeColumns[y].w[w] & (dataColumns[y].w[w] ^ down.w[w]));
            }
        }
        const kvadriks::PenaltyScore t = kvadriks::ScorePenalty(dark, darkColumns, n);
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
    PackedLine data[kPackedLines], dark[kPackedLines], function[kPackedLines], columns[kPackedLines];
    kvadriks::PackFlags(modules, n, data, dark, function);
    kvadriks::Transpose(dark, n, columns);
    const kvadriks::PenaltyScore t = kvadriks::ScorePenalty(dark, columns, n);
    return PenaltyTerms{t.runs, t.blocks, t.finders, t.proportion};
}

int32_t QrEncoder::MaskPenalty() const {
    const PenaltyTerms t = MaskPenaltyTerms();
    return t.runs + t.blocks + t.finders + t.proportion;
}
