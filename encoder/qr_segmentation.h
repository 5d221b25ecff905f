// Segment costs and the fewest-bits segmentation, shared by every symbol kind:
// a kind describes itself by a SegmentCosts per version class.
#pragma once

#include <cstdint>

#include "encoder/kvadriks.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

// The header widths of one symbol kind at one version class, and its modes.
struct SegmentCosts {
    int32_t modeBits;      // mode indicator width (4 for QR Code)
    int32_t countBits[4];  // character-count width by EncodingMode; 0: the mode does not exist
};

// The public queries' definitions, under the names the encoder uses.
using kvadriks::EciHeaderBits;
using kvadriks::IsShiftJisLead;
using kvadriks::IsShiftJisTrail;
using kvadriks::kAppendHeaderBits;

// Lead byte of a double-byte character of the Kanji ranges (0x81-0x9F, 0xE0-0xEB).
constexpr bool IsKanjiLead(uint8_t lead) { return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEB); }

// The 13-bit Kanji value of a double-byte character, or -1 when Kanji mode
// cannot hold it: a lead byte outside the Kanji ranges, a trail byte outside
// 0x40-0x7E and 0x80-0xFC, or 0xEBC0 and up (past the range: 8192 and more).
// 0x935F -> (0x93 - 0x81) * 0xC0 + 0x1F = 3487.
constexpr int32_t KanjiValueByRanges(uint8_t lead, uint8_t trail) {
    if (!IsKanjiLead(lead) || !IsShiftJisTrail(trail)) return -1;
    if (lead == 0xEB && trail >= 0xC0) return -1;
    return (lead - (lead <= 0x9F ? 0x81 : 0xC1)) * 0xC0 + (trail - 0x40);
}

// The value as the sum of a lead byte's part and a trail byte's: a byte out
// of its range has a part so negative that the sum is, and 0xEBC0 and up sum
// to 8192 and more.
struct KanjiParts {
    int16_t lead[256];
    int16_t trail[256];
};
constexpr KanjiParts MakeKanjiParts() {
    KanjiParts t{};
    for (int32_t b = 0; b < 256; ++b) {
        t.lead[b] = IsKanjiLead(uint8_t(b)) ? int16_t((b - (b <= 0x9F ? 0x81 : 0xC1)) * 0xC0) : int16_t(-0x4000);
        t.trail[b] = IsShiftJisTrail(uint8_t(b)) ? int16_t(b - 0x40) : int16_t(-0x4000);
    }
    return t;
}
inline constexpr KanjiParts kKanjiParts = MakeKanjiParts();

constexpr int32_t KanjiValue(uint8_t lead, uint8_t trail) {
    const int32_t v = kKanjiParts.lead[lead] + kKanjiParts.trail[trail];
    return uint32_t(v) < 8192 ? v : -1;
}

constexpr bool KanjiPartsMatchRanges() {
    for (int32_t lead = 0; lead < 256; ++lead)
        for (int32_t trail = 0; trail < 256; ++trail)
            if (KanjiValue(uint8_t(lead), uint8_t(trail)) != KanjiValueByRanges(uint8_t(lead), uint8_t(trail)))
                return false;
    return true;
}
static_assert(KanjiPartsMatchRanges());

// With FNC1 a reader takes an alphanumeric "%" as the GS separator (0x1D)
// and "%%" as "%": so "%" is a byte, and GS an alphanumeric character written
// as "%", but for a GS right after another, which two "%" would make "%".
constexpr uint8_t kGroupSeparator = 0x1D;
inline EncodingMode SegmentClass(const uint8_t* text, int32_t i, bool fnc1) {
    const uint8_t b = text[i];
    if (fnc1 && (b == kGroupSeparator || b == '%'))
        return b == kGroupSeparator && (i == 0 || text[i - 1] != kGroupSeparator) ? EncodingMode::Alphanumeric
                                                                                   : EncodingMode::Byte;
    return ByteClassTable[b];
}
inline int32_t AlnumValue(uint8_t b) { return b == kGroupSeparator ? AlnumValueTable['%'] : AlnumValueTable[b]; }

// Bits of a segment of count bytes in mode, header included (Kanji: count is
// twice the characters).
constexpr int32_t SegmentBitsFor(const SegmentCosts& costs, EncodingMode mode, int32_t count) {
    int32_t bits = costs.modeBits + costs.countBits[int32_t(mode)];
    switch (mode) {
        case EncodingMode::Numeric: return bits + 10 * (count / 3) + (count % 3 == 1 ? 4 : count % 3 == 2 ? 7 : 0);
        case EncodingMode::Alphanumeric: return bits + 11 * (count / 2) + (count % 2 ? 6 : 0);
        case EncodingMode::Byte: return bits + 8 * count;
        case EncodingMode::Kanji: return bits + 13 * (count / 2);
    }
    return bits;
}

// Most bytes one segment's count field can state (Kanji: two per character).
constexpr int32_t MaxSegmentBytes(const SegmentCosts& costs, EncodingMode mode) {
    const int32_t chars = (1 << costs.countBits[int32_t(mode)]) - 1;
    return mode == EncodingMode::Kanji ? 2 * chars : chars;
}

// A segmentation plan holds one byte per text byte: its mode, and Start on
// the first byte of each segment.
struct SegmentPlan {
    enum : uint8_t { ModeMask = 3, Start = 4 };
};

// Fills plan[0, length) with the segmentation of the fewest bits under costs
// and returns those bits (headers included, the ECI header not). Dynamic
// programming over the characters with the open segment's mode as state,
// exact to the bit. shiftJis: a lead byte with a trail byte is one character
// that no segment boundary splits, and Kanji mode holds the valid double-byte
// characters; otherwise every byte is a character and Kanji is never used.
// A segment longer than its count field states is cut into several.
// kanjiKept (with shiftJis): every double-byte character Kanji mode holds
// goes in Kanji mode, never in byte mode, whatever that costs (a reader then
// needs no ECI to read it as Shift JIS); a text whose costs has no Kanji
// mode then has no plan. fnc1: bytes classed as SegmentClass says for FNC1.
// work: length + 1 bytes of scratch. Allocates nothing.
int32_t PlanOptimalSegments(const uint8_t* text, int32_t length, const SegmentCosts& costs, bool shiftJis, uint8_t* work,
                            uint8_t* plan, bool kanjiKept = false, bool fnc1 = false);

// QR Code model 2 at a version: a 4-bit mode indicator and the version row's count widths.
SegmentCosts QrSegmentCosts(int32_t version);

// Bytes of the planned segment that starts at pos (at most length - pos).
int32_t PlannedSegmentLength(const uint8_t* plan, int32_t pos, int32_t length);

// Writes an ECI designator 0-999999 after its mode indicator: 8, 16 or 24
// bits (0xxxxxxx, 10xxxxxx xxxxxxxx, 110xxxxx ...), through put(bits, value).
template <class Put>
void PutEciDesignator(int32_t designator, Put put) {
    if (designator < 128) {
        put(8, designator);
    } else if (designator < 16384) {
        put(16, 0x8000 | designator);
    } else {
        put(8, 0xC0 | designator >> 16);
        put(16, designator & 0xFFFF);
    }
}

// Bits of the FNC1 header: mode 0101 (first position), or 1001 and the
// 8-bit application indicator (second position); 0 without FNC1.
constexpr int32_t Fnc1HeaderBits(int32_t fnc1) { return fnc1 == 1 ? 4 : fnc1 == 2 ? 12 : 0; }
