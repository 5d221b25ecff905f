// The queries of the library API: capacities, segment costs, packed rows.
#include <bit>
#include <cstring>

#include "encoder/kvadriks.h"
#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"

namespace kvadriks {

int32_t DataBits(int32_t version, ErrorCorrectionLevel level) {
    const auto l = int32_t(level);
    if (version < 1 || version > 40 || l < 0 || l > 3) return 0;
    return 8 * VersionTable[version].levels[l].dataCodewords;
}

int32_t KanjiCode(uint8_t lead, uint8_t trail) { return ::KanjiValue(lead, trail); }

ptrdiff_t BrokenDoubleByte(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (!IsKanjiLead(bytes[i])) continue;
        if (i + 1 == n || KanjiValue(bytes[i], bytes[i + 1]) < 0) return ptrdiff_t(i);
        ++i;
    }
    return -1;
}

int32_t SegmentBits(EncodingMode mode, int32_t count, int32_t version) {
    return SegmentBitsFor(QrSegmentCosts(version < 1 ? 1 : version > 40 ? 40 : version), mode, count);
}

int32_t FormatMask(const QrEncoder& encoder) {
    const int32_t n = encoder.Size();
    int32_t word = 0;
    for (int32_t j = 0; j < 15; ++j) {
        const ModulePosition at = Resolve(FormatPositions[0][j], n);
        if (encoder.IsDark(at.column, at.row)) word |= 1 << j;
    }
    for (int32_t i = 0; i < 32; ++i)
        if (FormatWords[size_t(i)] == word) return i & 7;
    return -1;
}

void PackModuleRow(const uint8_t* modules, int32_t count, uint8_t* out) {
    static_assert(ModuleFlags::Dark == 2);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        // Eight module bytes as one word, byte i at bits 8i whatever the
        // processor's byte order; the Dark bits moved to bit 0 of each byte,
        // and the multiply gathers byte i into bit 63 - i (no two partial
        // products meet, so nothing carries).
        uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&word, modules + x, 8);
        } else {
            for (int32_t i = 0; i < 8; ++i) word |= uint64_t(modules[x + i]) << (8 * i);
        }
        word = (word >> 1) & 0x0101010101010101u;
        *out++ = uint8_t((word * 0x8040201008040201u) >> 56);
    }
    if (x < count) {
        uint8_t last = 0;
        for (int32_t i = 0; x + i < count; ++i) last |= uint8_t(((modules[x + i] >> 1) & 1) << (7 - i));
        *out = last;
    }
}

}  // namespace kvadriks
