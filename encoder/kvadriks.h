// The library's own API, in namespace kvadriks: what a symbol of a version
// and level holds, what a text costs, and the module rows packed one bit a
// module for image writers. QrEncoder (qr_encoder.h) stays the phone app's
// class; everything here works beside it and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoder/qr_encoder.h"
#include "encoder/qr_export.h"

namespace kvadriks {

// Data capacity of a QR Code version (1-40) at a level, in bits: eight for
// each data codeword (1-M: 128, 40-L: 23 648). 0 outside those ranges.
KVADRIKS_QR_API int32_t DataBits(int32_t version, ErrorCorrectionLevel level);

// Bits of an ECI header for a designator 0-999999: the 4-bit mode and 8, 16
// or 24 bits of designator (up to 127, 16 383, 999 999); 0 for -1, no header.
constexpr int32_t EciHeaderBits(int32_t designator) {
    return designator < 0 ? 0 : designator < 128 ? 12 : designator < 16384 ? 20 : 28;
}

// Bits of the structured append header: mode, index, count - 1, parity.
inline constexpr int32_t kAppendHeaderBits = 20;

// Shift JIS: a lead byte of a double-byte character (0x81-0x9F, 0xE0-0xFC)
// and a trail byte (0x40-0xFC but 0x7F).
constexpr bool IsShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsShiftJisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Offset of the first lead byte of the Kanji ranges (0x81-0x9F, 0xE0-0xEB)
// that Kanji mode cannot pair: it ends the text, its trail byte is outside
// 0x40-0x7E and 0x80-0xFC, or the pair is 0xEBC0 or above. -1 when every
// such pair is a Kanji character. Where the greedy segmentation of QrEncoder
// raises EVyQRKanjiCode.
KVADRIKS_QR_API ptrdiff_t BrokenDoubleByte(std::string_view text);

// Bits of one segment of count bytes (Kanji: two per character) at a
// version 1-40, its mode indicator and count field included; "HELLO" as
// Alphanumeric at version 1: 4 + 9 + 2 x 11 + 6 = 41.
KVADRIKS_QR_API int32_t SegmentBits(EncodingMode mode, int32_t count, int32_t version);

// Module rows packed one bit a module, most significant bit first, 1 for
// dark: byte i of a row holds modules 8i to 8i + 7, the last byte's unused
// low bits 0. modules: a row of a module matrix (QrEncoder::Modules() + y *
// QrEncoder::kStride, or the same of QrFamilyEncoder), ModuleFlags::Dark
// marking the dark ones; out: PackedRowBytes(count) bytes.
constexpr int32_t PackedRowBytes(int32_t count) { return (count + 7) / 8; }
KVADRIKS_QR_API void PackModuleRow(const uint8_t* modules, int32_t count, uint8_t* out);

}  // namespace kvadriks
