// The library's own API, in namespace kvadriks.
//
//   kvadriks::Options options;
//   options.level = kvadriks::ErrorCorrectionLevel::Q;
//   kvadriks::Symbol symbol = kvadriks::EncodeText("https://example.org", options);
//   for (int32_t y = 0; y < symbol.Height(); ++y)
//       for (int32_t x = 0; x < symbol.Width(); ++x) draw(x, y, symbol.IsDark(x, y));
//
// A call takes the text and the options and returns an immutable Symbol that
// keeps what was asked (Requested()) apart from what was chosen (Version(),
// Level(), Mask()). Every failure is an exception derived from
// kvadriks::Error, which says why: DataTooLong (the bits needed and
// available), BadDoubleByte (where the pair breaks), BadSetting (which
// option). An encode allocates the symbol's one buffer (and, once for each
// thread, an encoder that later calls reuse); the queries from DataBits on
// allocate nothing. Calls on different threads run in parallel.
//
// QrEncoder (qr_encoder.h) stays the phone app's class, and QrFamilyEncoder
// and StructuredAppend (qr_family.h, structured_append.h) the
// allocation-free encoders beneath this API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/qr_encoder.h"
#include "encoder/qr_export.h"
#include "encoder/qr_family.h"

namespace kvadriks {

using ::EncodingMode;
using ::ErrorCorrectionLevel;
using ::ModuleFlags;

// What an encode is asked for. A value outside a field's range is refused
// with BadSetting naming the field; nothing is reinterpreted.
struct Options {
    // QR Code: L, M, Q, H. Micro QR: L (M1 only L), M, Q (M4). rMQR: M, H.
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    // The smallest and the largest version the symbol may take: QR Code
    // 1-40, Micro QR 1-4 (M1-M4); a maxVersion above the kind's largest
    // counts as that. Equal: that version only. rMQR sizes (1-32: R7x43 ...
    // R17x139) take one size (minVersion = maxVersion) or, with minVersion 1
    // and maxVersion 32 or more, the smallest area (see rmqrHeight).
    int32_t minVersion = 1;
    int32_t maxVersion = 40;
    // QR Code 0-7, Micro QR 0-3; -1: the pattern of the lowest penalty.
    // rMQR has one mask and takes only -1.
    int32_t mask = -1;
    // Raise the level as far as the chosen version still holds the text.
    bool boostLevel = false;
    // QR Code: Optimal, the fewest bits; OptimalKanji, the fewest with every
    // Kanji character in Kanji mode; Greedy, the phone app's rule. Micro QR
    // and rMQR take Optimal or OptimalKanji.
    Segmentation segmentation = Segmentation::Optimal;
    // The whole text as one byte segment (UTF-8 text, binary data).
    bool byteModeOnly = false;
    // Valid Shift JIS double-byte characters may go in Kanji mode (only
    // without an ECI or with ECI 20).
    bool kanjiMode = true;
    // ECI designator 0-999999 written first (the text's bytes must be in
    // that character set: 26 UTF-8, 20 Shift JIS, 3 ISO 8859-1); -1 none.
    // Not in Micro QR.
    int32_t eci = -1;
    // rMQR with a range of sizes: the height 7-17 (odd) and the width (27,
    // 43, 59, 77, 99, 139) the size must have; 0 any.
    int32_t rmqrHeight = 0;
    int32_t rmqrWidth = 0;
};

// Everything an encode raises derives from Error; what() is one line of
// English that names the problem.
class KVADRIKS_QR_API Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);
    ~Error() override;
};

// No allowed version holds the text at the level.
class KVADRIKS_QR_API DataTooLong : public Error {
public:
    DataTooLong(const std::string& message, int32_t needed, int32_t available, int32_t minimalVersion);
    ~DataTooLong() override;
    // Bits of the headers and segments at the largest version allowed, -1
    // where the version's modes cannot write the text at all (M1: digits
    // only, M2: no bytes); for structured append those of the whole text.
    int32_t BitsNeeded() const { return needed; }
    // Data bits of that version and level (structured append: of 16
    // symbols, less their headers).
    int32_t BitsAvailable() const { return available; }
    // The smallest version of the kind that holds the text at the level; 0
    // when none does, or it is not known (Micro QR, rMQR, structured append).
    int32_t MinimalVersion() const { return minimalVersion; }

private:
    int32_t needed, available, minimalVersion;
};

// A Shift JIS lead byte that Kanji mode must pair but cannot (the Greedy
// segmentation's refusal; see BrokenDoubleByte below).
class KVADRIKS_QR_API BadDoubleByte : public Error {
public:
    BadDoubleByte(const std::string& message, ptrdiff_t offset);
    ~BadDoubleByte() override;
    ptrdiff_t Offset() const { return offset; }  // of the lead byte, from 0

private:
    ptrdiff_t offset;
};

// An option out of its range, or one the kind of symbol lacks.
class KVADRIKS_QR_API BadSetting : public Error {
public:
    BadSetting(const std::string& message, const char* option);
    ~BadSetting() override;
    const char* Option() const { return option; }  // "level", "maxVersion", ...

private:
    const char* option;
};

// One mode segment of a symbol's data: count bytes (Kanji: two a character)
// in bits, its mode indicator and count field included.
struct Segment {
    EncodingMode mode;
    int32_t count;
    int32_t bits;
};

// A finished symbol; made only by the Encode calls, never changed.
class Symbol {
public:
    SymbolKind Kind() const { return kind; }
    // Modules across and down, quiet zone not included (QR Code: both 17 +
    // 4 x version; M1-M4: 11-17; rMQR: e.g. 43 x 7).
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    // The chosen version in the numbering of Options::minVersion.
    int32_t Version() const { return version; }
    // "7", "M2", "R7x43".
    KVADRIKS_QR_API std::string VersionName() const;
    ErrorCorrectionLevel Level() const { return level; }  // raised by boostLevel
    int32_t Mask() const { return mask; }
    int32_t Eci() const { return requested.eci; }
    // Bits of the headers (structured append, ECI) and segments, before the
    // terminator; and the data bits of the version and level.
    int32_t DataBits() const { return usedBits; }
    int32_t CapacityBits() const { return capacityBits; }
    // Structured append: symbol AppendIndex() (from 0) of AppendCount(),
    // with the whole text's parity; AppendCount() 0 for a symbol alone.
    int32_t AppendIndex() const { return appendIndex; }
    int32_t AppendCount() const { return appendCount; }
    int32_t AppendParity() const { return appendParity; }
    // The options the call was given, as given.
    const Options& Requested() const { return requested; }

    // The module at column x, row y (0 <= x < Width(), 0 <= y < Height(),
    // not checked).
    bool IsDark(int32_t x, int32_t y) const { return Row(y)[x >> 3] >> (7 - (x & 7)) & 1; }
    // Row y packed one bit a module, as PackModuleRow writes it.
    const uint8_t* Row(int32_t y) const { return storage.data() + size_t(y) * size_t(RowBytes()); }
    int32_t RowBytes() const { return (width + 7) / 8; }
    int32_t SegmentCount() const { return segmentCount; }
    const Segment& SegmentAt(int32_t i) const {
        return reinterpret_cast<const Segment*>(storage.data() + segmentOffset)[i];
    }

private:
    friend struct SymbolBuilder;
    Symbol() = default;

    Options requested;
    SymbolKind kind = SymbolKind::QrCode;
    int32_t width = 0, height = 0, version = 0, mask = 0;
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    int32_t usedBits = 0, capacityBits = 0;
    int32_t appendIndex = 0, appendCount = 0, appendParity = 0;
    int32_t segmentCount = 0;
    size_t segmentOffset = 0;
    std::vector<uint8_t> storage;  // the rows, then the segments
};

// A QR Code model 2 symbol (ISO/IEC 18004) of the text's bytes, as they are.
KVADRIKS_QR_API Symbol EncodeText(std::string_view text, const Options& options = {});
// A Micro QR symbol (M1-M4) and an rMQR symbol (ISO/IEC 23941).
KVADRIKS_QR_API Symbol EncodeMicroQr(std::string_view text, const Options& options = {});
KVADRIKS_QR_API Symbol EncodeRmqr(std::string_view text, const Options& options = {});
// The text over 2 to 16 QR Code symbols of one version (the smallest in the
// range that takes the fewest symbols) with structured append headers; one
// symbol without a header when one holds it. Cuts fall between characters
// (Shift JIS pairs; UTF-8 sequences with ECI 26 or in valid UTF-8).
KVADRIKS_QR_API std::vector<Symbol> EncodeStructured(std::string_view text, const Options& options = {});

// Bits of the ECI header and the text's segments at a QR Code version 1-40
// with the options' segmentation, byte mode, Kanji and ECI settings (the
// level and versions are not read); what DataBits must hold. Raises
// BadSetting, or BadDoubleByte where the Greedy segmentation would.
KVADRIKS_QR_API int32_t TextBits(std::string_view text, int32_t version, const Options& options = {});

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

// The 13-bit Kanji mode value of a Shift JIS double-byte character (0x935F
// -> 3487), or -1 when Kanji mode cannot hold the pair.
KVADRIKS_QR_API int32_t KanjiCode(uint8_t lead, uint8_t trail);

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

// The mask pattern (0-7) that a finished symbol's format information names
// (what an encode chose, also after StructuredAppend::EncodeSymbol has put
// the mask setting back); -1 when the modules hold no format word.
KVADRIKS_QR_API int32_t FormatMask(const QrEncoder& encoder);

// Module rows packed one bit a module, most significant bit first, 1 for
// dark: byte i of a row holds modules 8i to 8i + 7, the last byte's unused
// low bits 0. modules: a row of a module matrix (QrEncoder::Modules() + y *
// QrEncoder::kStride, or the same of QrFamilyEncoder), ModuleFlags::Dark
// marking the dark ones; out: PackedRowBytes(count) bytes.
constexpr int32_t PackedRowBytes(int32_t count) { return (count + 7) / 8; }
KVADRIKS_QR_API void PackModuleRow(const uint8_t* modules, int32_t count, uint8_t* out);

}  // namespace kvadriks
