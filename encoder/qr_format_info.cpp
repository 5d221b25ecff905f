// The format word twice, the dark module, and from version 7 the version
// word twice, over the reserved modules.
#include "encoder/qr_encoder.h"
#include "encoder/qr_format_info.h"
#include "encoder/qr_tables.h"

void QrEncoder::WriteFormatAndVersionInfo() {
    kvadriks::WriteFormatWord(modules, version, level, mask);
    const int32_t versionWord = VersionInfoWords[version];
    if (versionWord == -1) return;
    const int32_t n = Size();
    for (const auto& copy : VersionPositions)
        for (int32_t j = 0; j < 18; ++j)
            if ((versionWord >> j) & 1) {
                const ModulePosition at = Resolve(copy[j], n);
                modules[at.row * kStride + at.column] |= ModuleFlags::Dark;
            }
}
