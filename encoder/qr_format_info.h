// Where the format word goes, worked out at compile time for every version,
// and its writer: one for versions 7-40 and the stage of versions 1-6.
#pragma once

#include <cstdint>

#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

namespace kvadriks {

// Matrix offsets (row * 177 + column) of format bit j of copy A (j) and of
// copy B (15 + j), and of the dark module (30), by version.
struct FormatOffsets {
    uint16_t at[41][31];
};
constexpr FormatOffsets MakeFormatOffsets() {
    FormatOffsets t{};
    for (int32_t v = 1; v <= 40; ++v) {
        const int32_t n = 17 + 4 * v;
        for (int32_t copy = 0; copy < 2; ++copy)
            for (int32_t j = 0; j < 15; ++j) {
                const ModulePosition p = Resolve(FormatPositions[copy][j], n);
                t.at[v][15 * copy + j] = uint16_t(p.row * QrEncoder::kStride + p.column);
            }
        const ModulePosition dark = Resolve(DarkModulePosition, n);
        t.at[v][30] = uint16_t(dark.row * QrEncoder::kStride + dark.column);
    }
    return t;
}
inline constexpr FormatOffsets kFormatOffsets = MakeFormatOffsets();

// The format word of level and mask twice (its 1-bits dark) and the dark module.
inline void WriteFormatWord(uint8_t* modules, int32_t version, ErrorCorrectionLevel level, int32_t mask) {
    const int32_t word = FormatWords[((int32_t(level) ^ 1) << 3) | mask];
    const uint16_t* at = kFormatOffsets.at[version];
    for (int32_t j = 0; j < 15; ++j) {
        const uint8_t dark = uint8_t(((word >> j) & 1) << 1);
        modules[at[j]] |= dark;
        modules[at[15 + j]] |= dark;
    }
    modules[at[30]] |= ModuleFlags::Dark;
}

}  // namespace kvadriks
