// The format word twice, the dark module, and from version 7 the version
// word twice, over the reserved modules.
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

void QrEncoder::WriteFormatAndVersionInfo() {
    const int32_t n = Size();
    auto addDark = [this, n](const ModulePosition& p) {
        const ModulePosition at = Resolve(p, n);
        modules[at.row * kStride + at.column] |= ModuleFlags::Dark;
    };
    const int32_t word = FormatWords[((int32_t(level) ^ 1) << 3) | mask];
    for (const auto& copy : FormatPositions)
        for (int32_t j = 0; j < 15; ++j)
            if ((word >> j) & 1) addDark(copy[j]);
    addDark(DarkModulePosition);
    const int32_t versionWord = VersionInfoWords[version];
    if (versionWord == -1) return;
    for (const auto& copy : VersionPositions)
        for (int32_t j = 0; j < 18; ++j)
            if ((versionWord >> j) & 1) addDark(copy[j]);
}
