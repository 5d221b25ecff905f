// QrEncoder: one text in, one finished QR Code model 2 symbol out, and its
// 1-bit bitmap image. Every work buffer is a member sized for version 40, so
// an Encode allocates nothing; the only allocation is the in-memory bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "encoder/qr_export.h"

// Error-correction level; also the order of the level blocks in a version row.
enum class ErrorCorrectionLevel : int32_t { L = 0, M = 1, Q = 2, H = 3 };

// Segment mode; indexes the mode indicators and the character-count widths.
enum class EncodingMode : int32_t { Numeric = 0, Alphanumeric = 1, Byte = 2, Kanji = 3 };

// How the text is cut into mode segments. Greedy: the left-to-right cost rule
// (what the phone app uses). Optimal: the fewest bits at each version class.
enum class Segmentation : int32_t { Greedy = 0, Optimal = 1 };

// Flag bits of one module byte. Only Dark reaches the image.
struct ModuleFlags {
    enum : uint8_t { Data = 1, Dark = 2, Function = 4 };
};

// Raised when the text does not fit the version of the final stream pass.
struct KVADRIKS_QR_API EVyQRVerSizeOver : std::exception {};
// Raised for a trail byte outside the Shift JIS trail ranges or a lone lead byte.
struct KVADRIKS_QR_API EVyQRKanjiCode : std::exception {};

// Geometry of the last bitmap built; all -1 when none since the last Encode.
struct ImageGeometry {
    int32_t moduleColumns;
    int32_t moduleRows;
    int32_t imageWidth;   // pixels, quiet zone included
    int32_t imageHeight;
    int32_t imageSize;    // bytes of the whole bitmap file image
};

// Borrowed view of the encoder's in-memory bitmap; valid until the next
// in-memory build on the same encoder or its destruction.
struct BitmapBuffer {
    const uint8_t* data;
    uint32_t size;
};

class KVADRIKS_QR_API QrEncoder {
public:
    static constexpr int32_t kMaxInput = 7089;          // 40-L numeric
    static constexpr int32_t kMaxDataCodewords = 2956;  // 40-L
    static constexpr int32_t kMaxEcCodewords = 2430;    // 40-H
    static constexpr int32_t kMaxCodewords = 3706;      // version 40
    static constexpr int32_t kMaxBlockData = 123;       // 27-L, 37-L, 38-L
    static constexpr int32_t kStride = 177;             // modules per row of the matrix

    QrEncoder();
    ~QrEncoder();
    QrEncoder(const QrEncoder&) = delete;
    QrEncoder& operator=(const QrEncoder&) = delete;

    // Copies the bytes (no terminating zero). A text longer than kMaxInput
    // keeps its length so that Encode raises EVyQRVerSizeOver; nothing is
    // written beyond inputText. A view, so a caller's string, literal or
    // buffer goes in without a copy of its own.
    void SetText(std::string_view text);

    // Runs the nine stages; raises EVyQRVerSizeOver or EVyQRKanjiCode.
    void Encode();

    // Whether the text fits version v (1-40) with the current settings, by
    // the fit test Encode uses; raises EVyQRKanjiCode where an Encode at v
    // would. The version setting is left as it was.
    bool FitsVersion(int32_t v);

    const ImageGeometry& GetImageGeometry() const { return geometry; }

    // Rebuilds the bitmap in memory and returns it (replaces the previous one).
    BitmapBuffer GetBitmap();
    // Writes the bitmap to a file (UTF-16 path, handed to the host as UTF-8)
    // by the rules of image/file_writer.h: a regular file appears whole or not
    // at all, a device or FIFO is written in place, a folder is refused.
    // Returns whether it was written.
    bool SaveBitmap(std::u16string path);

    // Read access to the finished symbol.
    int32_t Size() const;                                  // N = 17 + 4 * version
    bool IsDark(int32_t x, int32_t y) const { return modules[y * kStride + x] & ModuleFlags::Dark; }
    const uint8_t* Modules() const { return modules; }     // 177 x 177, stride 177
    int32_t InputLength() const { return inputLength; }
    // The bytes of the last SetText (at most kMaxInput of them).
    std::string_view Text() const {
        return {reinterpret_cast<const char*>(inputText), size_t(inputLength < kMaxInput ? inputLength : kMaxInput)};
    }

    // Calls visit(mode, count, bits) for each segment of the text at the
    // current version (after an Encode: the version used; with Optimal, only
    // after an Encode: before it, none). The ECI header is not a segment.
    template <class Visit>
    void VisitSegments(Visit visit) const {
        int32_t length = inputLength < kMaxInput ? inputLength : kMaxInput;
        int32_t count = 0;
        EncodingMode mode = EncodingMode::Byte;
        RunMemo memo;
        for (int32_t pos = 0; pos < length; pos += count) {
            NextSegment(pos, length - pos, count, mode, memo);
            if (count == 0) break;
            visit(mode, count, SegmentBits(mode, count));
        }
    }

private:
    friend class QrEncoderTestAccess;  // tests reach the stages and buffers

    // Stages, in Encode's order; each works on the fields only.
    // Sets version (smallest fit, capped at maxVersion, unless fixed) and minimalVersion (41: none).
    void ChooseVersion();
    // Bits of the headers and segments at the current version's count
    // widths; faultBits: the bits through the first faulty double-byte
    // segment, -1 when none. INT32_MAX when no mode holds a character. The
    // walk may stop once past limitBits, with a sum still past it.
    int32_t StreamBits(int32_t& faultBits, int32_t limitBits);
    // Bits of a segment of count bytes at the current version, header included.
    int32_t SegmentBits(EncodingMode mode, int32_t count) const;
    // Long runs of one byte class met by walks over the text: where a
    // segment is cut at its count field's limit, the next one starts inside
    // the same run, which is then not scanned again. For one text (SetText
    // clears it); the runs are kept for one end and one Kanji setting.
    struct RunMemo {
        struct Run {
            int32_t from = 0, to = 0;
            EncodingMode mode = EncodingMode::Byte;
        };
        Run runs[4];
        int32_t next = 0;
        int32_t end = -1;
        bool kanji = false;
    };
    // Next segment at position pos with remaining bytes; count 0 when none
    // remain. Every call of one walk over the text takes the same memo.
    void NextSegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode, RunMemo& memo) const;
    // The greedy rule's next segment, before the count field's limit.
    void GreedySegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode, RunMemo& memo) const;
    // Plans the fewest-bits segmentation for the current version's class
    // (unless already planned) and returns its bits.
    int32_t PlanSegments();
    // Kanji mode reads as Shift JIS: only with kanjiMode, without an ECI or with ECI 20.
    bool KanjiAllowed() const;
    // Level, text length and ECI designator within their ranges.
    bool SettingsValid() const;
    // One segment pass into dataCodewords; fitOnly reports a misfit instead of raising.
    bool WriteDataStream(bool fitOnly);
    // Appends the low n (0-16) bits of value, most significant first.
    void PutBits(int32_t n, int32_t value);
    // Check codewords of every block into ecCodewords.
    void ComputeErrorCorrection();
    // Data, then check codewords, across blocks into finalCodewords.
    void InterleaveCodewords();
    // Clears the matrix; finders, separators, alignment, timing; reserves format, version, dark module.
    void DrawFunctionPatterns();
    // Sets Data on the free modules from finalCodewords along the zig-zag path.
    void PlaceCodewords();
    // Moves the cursor to the next free module; placeX < 0 once past the last column.
    void AdvancePlacement();
    // Applies the fixed mask, or the lowest-penalty one and stores it in mask.
    void SelectAndApplyMask();
    // Recolours every data module from its data bit and mask m (0-7).
    void ApplyMask(int32_t m);
    // Penalty of the current colours, function modules included.
    int32_t MaskPenalty() const;
    struct PenaltyTerms {
        int32_t runs, blocks, finders, proportion;
    };
    PenaltyTerms MaskPenaltyTerms() const;  // MaskPenalty's four terms
    // Format word twice, the dark module, and from version 7 the version word twice.
    void WriteFormatAndVersionInfo();
    // toMemory: into bitmapData; otherwise into the file at path.
    bool BuildBitmap(bool toMemory, const std::u16string& path);

    uint8_t inputText[kMaxInput];
    uint8_t dataCodewords[kMaxDataCodewords];
    uint8_t ecCodewords[kMaxEcCodewords];
    uint8_t finalCodewords[kMaxCodewords];
    uint8_t rsBlock[kMaxBlockData];
    uint8_t modules[kStride * kStride];
    uint8_t segmentPlan[kMaxInput];      // Optimal: mode and segment starts, by byte
    uint8_t segmentWork[kMaxInput + 1];  // Optimal: the planner's back pointers
    int32_t planKey = 0;                 // version class and Kanji use of the plan; 0: none
    RunMemo runMemo;                     // the runs of the walks over this text
    int32_t planBits = 0;

public:
    int32_t version = 1;                                    // 1-40; fixed unless autoVersion
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    int32_t mask = -1;                                      // 0-7, or -1 = lowest penalty
    int32_t moduleSize = 1;                                 // pixels per module, >= 1

private:
    int32_t inputLength = 0;
    int32_t streamByte = 0;
    int32_t streamBit = 7;
    int32_t placeX = 0;
    int32_t placeY = 0;
    int32_t placeStepX = -1;
    int32_t placeStepY = -1;
    ImageGeometry geometry{-1, -1, -1, -1, -1};

public:
    uint8_t lightColor[4] = {255, 255, 255, 0};             // blue, green, red, reserved
    uint8_t darkColor[4] = {0, 0, 0, 0};

private:
    uint8_t* bitmapData = nullptr;
    uint32_t bitmapSize = 0;

public:
    int32_t minimalVersion = 0;  // smallest version that holds the text; 41 if none
    bool autoVersion = true;     // choose the smallest version up to maxVersion
    int32_t maxVersion = 40;     // 1-40
    bool byteModeOnly = false;   // the whole text as one Byte segment
    Segmentation segmentation = Segmentation::Greedy;
    // ECI designator 0-999999 written before the first segment (mode 0111 and
    // 8, 16 or 24 bits), counted by the fit test; -1: none. Any other value
    // fits no symbol (minimalVersion 41, EVyQRVerSizeOver). Kanji mode is used
    // only without an ECI or with 20 (Shift JIS); the text's bytes must be in
    // the designated character set.
    int32_t eciDesignator = -1;
    // Double-byte Shift JIS characters may go in Kanji mode; false for a text
    // in another character set without an ECI that says so.
    bool kanjiMode = true;
    // Structured append (StructuredAppend in encoder/structured_append.h
    // sets these): part appendIndex (0-15) of appendCount (1-16) symbols, with
    // appendParity (0-255) the XOR of the whole text's bytes. The 20-bit
    // header goes first, before the ECI, and counts in the fit test.
    // appendCount 0: a symbol of its own; values out of range fit no symbol.
    int32_t appendCount = 0;
    int32_t appendIndex = 0;
    int32_t appendParity = 0;
};
