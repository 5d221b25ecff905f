// QrEncoder: one text in, one finished QR Code model 2 symbol out (ISO/IEC
// 18004, versions 1-40, levels L/M/Q/H, numeric, alphanumeric, byte and
// Kanji modes), and its 1-bit bitmap image.
//
//   QrEncoder encoder;                  // about 62 KB: reuse it, or make it on the heap
//   encoder.SetText("01234567");        // raw bytes; Shift JIS pairs may become Kanji
//   encoder.level = ErrorCorrectionLevel::Q;
//   encoder.Encode();                   // EVyQRVerSizeOver, EVyQRKanjiCode
//   bool dark = encoder.IsDark(x, y);   // 0 <= x, y < encoder.Size()
//   encoder.moduleSize = 4;
//   encoder.SaveBitmap(u"symbol.bmp");  // or GetBitmap() for the bytes in memory
//
// Settings are public fields, read by the next Encode (moduleSize and the
// colours by the next bitmap build); each field below says its range and
// what a value outside it does. An encoder may encode any number of texts.
//
// Memory: every work buffer is a member sized for version 40, so the
// constructor, SetText, Encode, FitsVersion and the read accessors allocate
// nothing and raise nothing but the two exceptions of Encode. Only the
// bitmap builds allocate: GetBitmap the image (freeing the one before) and
// one pixel row, and raises nothing (an allocation failure gives {nullptr,
// 0}); SaveBitmap a pixel row, a write buffer and the path's forms, and can
// raise std::bad_alloc.
//
// Threads: an encoder has no locks; use each one from one thread at a time.
// Encoders share nothing but constant tables, so one encoder per thread runs
// in parallel without any locking.
//
// The class layout (buffers and fields) is part of the shared library's ABI:
// the soname's number changes whenever it does.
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

namespace kvadriks {
// How the text is cut into mode segments. Greedy: the left-to-right cost rule
// (what the phone app uses). Optimal: the fewest bits at each version class.
// OptimalKanji: the fewest bits with every double-byte character that Kanji
// mode holds kept in Kanji mode, where Kanji mode is used at all (so that no
// such character needs an ECI to read as Shift JIS); else as Optimal.
enum class Segmentation : int32_t { Greedy = 0, Optimal = 1, OptimalKanji = 2 };
}  // namespace kvadriks

// Flag bits of one module byte. Only Dark reaches the image.
struct ModuleFlags {
    enum : uint8_t { Data = 1, Dark = 2, Function = 4 };
};

// The two exceptions of Encode; both derive from std::exception (catch them
// by their own type or as the base) and carry no message of their own.
//
// Raised when no symbol holds the text with the settings: the text is too long
// for maxVersion (or the fixed version) at the level, longer than kMaxInput,
// or a setting is out of its range (level, a fixed version, maxVersion below 1,
// eciDesignator, the structured append fields).
struct KVADRIKS_QR_API EVyQRVerSizeOver : std::exception {};
// Raised by the Greedy segmentation for a broken double-byte character: a
// Shift JIS lead byte (0x81-0x9F, 0xE0-0xEB) with a trail byte outside
// 0x40-0x7E and 0x80-0xFC, a lead byte that ends the text, or a character
// past the Kanji range (0xEBC0 and up); a text too long for any symbol before
// that character raises EVyQRVerSizeOver instead. Optimal, byteModeOnly and
// a text without Kanji mode (kanjiMode false, or an ECI other than 20) put
// such bytes in byte mode and never raise it.
struct KVADRIKS_QR_API EVyQRKanjiCode : std::exception {};

// Geometry of the last bitmap built; all -1 when none since the last Encode.
struct ImageGeometry {
    int32_t moduleColumns;
    int32_t moduleRows;
    int32_t imageWidth;   // pixels, quiet zone included
    int32_t imageHeight;
    int32_t imageSize;    // bytes of the whole bitmap file image
};

// Borrowed view of the encoder's in-memory bitmap: a whole Windows bitmap
// file (62 header bytes, 1 bit per pixel, bottom-up rows padded to 4 bytes,
// palette entry 0 darkColor, entry 1 lightColor). Valid until the next
// in-memory build on the same encoder or its destruction; never freed by the
// caller. {nullptr, 0} when the build was refused or could not allocate.
struct BitmapBuffer {
    const uint8_t* data;
    uint32_t size;
};

class QrEncoder {
public:
    // Buffer sizes: the largest symbol's needs.
    static constexpr int32_t kMaxInput = 7089;          // 40-L numeric
    static constexpr int32_t kMaxDataCodewords = 2956;  // 40-L
    static constexpr int32_t kMaxEcCodewords = 2430;    // 40-H
    static constexpr int32_t kMaxCodewords = 3706;      // version 40
    static constexpr int32_t kMaxBlockData = 123;       // 27-L, 37-L, 38-L
    static constexpr int32_t kStride = 177;             // modules per row of the matrix

    KVADRIKS_QR_API QrEncoder();
    KVADRIKS_QR_API ~QrEncoder();
    QrEncoder(const QrEncoder&) = delete;
    QrEncoder& operator=(const QrEncoder&) = delete;

    // Copies the bytes (no terminating zero; any byte values, zero included)
    // into the encoder; the caller's text need not outlive the call. The
    // bytes go in unconverted: a reader takes byte mode as ISO 8859-1 or
    // UTF-8 by guess unless eciDesignator says which. A text longer than
    // kMaxInput keeps its length so that Encode raises EVyQRVerSizeOver.
    KVADRIKS_QR_API void SetText(std::string_view text);

    // Encodes the text with the current settings: version choice, data
    // stream, error correction, matrix, mask, format and version information.
    // Raises EVyQRVerSizeOver or EVyQRKanjiCode; then the matrix holds no
    // valid symbol (do not read or build it), and the encoder can be given
    // another text or settings and encoded again. Sets every geometry field
    // to -1, and leaves an earlier in-memory bitmap in place.
    KVADRIKS_QR_API void Encode();

    // Whether the text fits version v (1-40) with the current settings, by
    // the fit test Encode uses; raises EVyQRKanjiCode where an Encode at v
    // would. The version setting is left as it was.
    KVADRIKS_QR_API bool FitsVersion(int32_t v);

    // The last build's geometry (see ImageGeometry).
    const ImageGeometry& GetImageGeometry() const { return geometry; }

    // Builds the bitmap of the last encoded symbol in memory at moduleSize
    // and returns it; frees the previous one, so an earlier BitmapBuffer
    // dies here. A module size out of range builds nothing (see moduleSize).
    KVADRIKS_QR_API BitmapBuffer GetBitmap();
    // Writes the same bitmap as a file. path is UTF-16, handed to the host as
    // UTF-8 (relative paths from the working folder). A new or existing
    // regular file (or the one a symlink names) appears whole or not at all:
    // the bytes go to a temporary file in its folder that takes its place when
    // complete, and an existing file keeps its permissions, or its contents
    // when anything fails. A device or FIFO is written in place. Returns false
    // when nothing was written: an unpaired surrogate in path, a folder as the
    // target, a file or folder this user may not write, a full disk, or a
    // module size out of range.
    KVADRIKS_QR_API bool SaveBitmap(std::u16string path);

    // Read access to the finished symbol, valid after an Encode that returned.
    KVADRIKS_QR_API int32_t Size() const;  // modules per side, N = 17 + 4 * version
    // The module at column x, row y (0 <= x, y < Size(), not checked).
    bool IsDark(int32_t x, int32_t y) const { return modules[y * kStride + x] & ModuleFlags::Dark; }
    // The matrix: row y starts at y * kStride; ModuleFlags in each byte of
    // the Size() x Size() square. The bytes outside it are unspecified (an
    // earlier, larger symbol's or never written).
    const uint8_t* Modules() const { return modules; }
    // The text's length as SetText was given it (may exceed kMaxInput).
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
        ForEachSegment([](void* context, EncodingMode mode, int32_t count,
                          int32_t bits) { (*static_cast<Visit*>(context))(mode, count, bits); },
                       &visit);
    }
    // VisitSegments' walk, with a plain function and its context.
    using SegmentVisitor = void (*)(void* context, EncodingMode mode, int32_t count, int32_t bits);
    KVADRIKS_QR_API void ForEachSegment(SegmentVisitor visit, void* context) const;

private:
    friend class QrEncoderTestAccess;  // tests reach the stages and buffers

    // Stages, in Encode's order; each works on the fields only.
    // Sets version (smallest fit, capped at maxVersion, unless fixed) and minimalVersion (41: none).
    void ChooseVersion();
    // Bits of the headers and segments at the current version's count
    // widths; faultBits: the bits through the first faulty double-byte
    // segment, -1 when none. INT32_MAX when no mode holds a character. The
    // walk may stop once past limitBits, with a sum still past it.
    // keep: remember the segments for the stream pass (see KeptSegments).
    int32_t StreamBits(int32_t& faultBits, int32_t limitBits, bool keep = false);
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
        int32_t fnc1 = 0;
    };
    // Next segment at position pos with remaining bytes; count 0 when none
    // remain. Every call of one walk over the text takes the same memo.
    void NextSegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode, RunMemo& memo) const;
    // The greedy rule's next segment, before the count field's limit.
    void GreedySegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode, RunMemo& memo) const;
    // Plans the fewest-bits segmentation for the current version's class
    // (unless already planned) and returns its bits.
    int32_t PlanSegments();
    // Optimal or OptimalKanji: the segments come from a plan.
    bool Planned() const;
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
    // The penalty of each mask's candidate; wide: through the four-line
    // kernel where this processor has it (symbols over 31 modules).
    void ScoreMaskCandidates(int32_t totals[8], bool wide) const;
    // Versions 1-6: the three stages above and the format word in one, from
    // finalCodewords to the finished matrix (the placement cursor is not kept).
    void BuildSmallSymbol();
    // Its format word twice and the dark module, from offsets worked out at compile time.
    void WriteSmallFormat();
    // Its penalty of each mask's candidate from finalCodewords; kernel 0: the
    // fastest this processor runs, 1: four lines a step (AVX2), 2: without AVX2.
    void ScoreSmallCandidates(int32_t totals[8], int32_t kernel) const;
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
    // The greedy segments of ChooseVersion's walk over the whole text, for
    // the stream pass at a version of the same width class, which takes
    // them (once) instead of walking again. Only texts of few segments.
    static constexpr int32_t kKeptSegments = 32;
    struct KeptSegments {
        int32_t key = 0;  // 0: none; else width class and the settings the walk had
        int32_t count = 0;
        int32_t lengths[kKeptSegments];
        EncodingMode modes[kKeptSegments];
    };
    KeptSegments kept;
    int32_t SegmentsKey(int32_t widthClass) const;
    // The kept segments' count if they hold for the current version and
    // settings, else -1; either way they are gone after.
    int32_t TakeKeptSegments();
    int32_t planBits = 0;

public:
    // The symbol's version, 1-40. With autoVersion each Encode overwrites it
    // with the version it chose; without, it is the fixed version to use (a
    // value outside 1-40 raises EVyQRVerSizeOver).
    int32_t version = 1;
    // Error-correction level; a value cast from outside 0-3 raises
    // EVyQRVerSizeOver.
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    // Mask pattern 0-7, or -1: the pattern of the lowest penalty. Encode
    // stores the pattern it used here, so a second Encode keeps that one
    // unless this is set back to -1. Any other value counts as -1.
    int32_t mask = -1;
    // Pixels per module in the bitmap, quiet zone of 4 modules included:
    // the image is moduleSize * (Size() + 8) pixels square. From 1 up to the
    // largest size whose file stays under 2 GiB (708 at version 40, 4519 at
    // version 1). Outside that a build makes nothing: GetBitmap frees the
    // previous image and returns {nullptr, 0}, SaveBitmap returns false and
    // leaves the file as it was, and the geometry is not changed.
    int32_t moduleSize = 1;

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
    // The bitmap's two palette colours as blue, green, red and a reserved
    // byte (written as 0): light modules and the quiet zone, dark modules.
    uint8_t lightColor[4] = {255, 255, 255, 0};
    uint8_t darkColor[4] = {0, 0, 0, 0};

private:
    uint8_t* bitmapData = nullptr;
    uint32_t bitmapSize = 0;

public:
    // Written by Encode (also with a fixed version, and before it raises
    // EVyQRVerSizeOver): the smallest version 1-40 that holds the text at the
    // level with the other settings; 41 when none does.
    int32_t minimalVersion = 0;
    // true: Encode chooses the smallest version that holds the text, up to
    // maxVersion; false: it uses version as set.
    bool autoVersion = true;
    // The largest version the automatic choice may take, 1-40. Above 40 it
    // counts as 40; below 1 every Encode with autoVersion raises
    // EVyQRVerSizeOver.
    int32_t maxVersion = 40;
    // true: the whole text as one byte-mode segment (UTF-8 texts, binary
    // data); segmentation is then not used.
    bool byteModeOnly = false;
    // How the text is cut into mode segments; Greedy is the default.
    kvadriks::Segmentation segmentation = kvadriks::Segmentation::Greedy;
    // ECI designator 0-999999 written before the first segment (mode 0111 and
    // 8, 16 or 24 bits), counted by the fit test; -1: none. Any other value
    // fits no symbol (minimalVersion 41, EVyQRVerSizeOver). Kanji mode is used
    // only without an ECI or with 20 (Shift JIS); the text's bytes must be in
    // the designated character set.
    int32_t eciDesignator = -1;
    // Double-byte Shift JIS characters may go in Kanji mode; false for a text
    // in another character set without an ECI that says so.
    bool kanjiMode = true;
    // Structured append (StructuredAppend of structured_append.h sets these):
    // part appendIndex (0-15) of appendCount (1-16) symbols, with appendParity
    // (0-255) the XOR of the whole text's bytes. The 20-bit header goes first,
    // before the ECI, and counts in the fit test. appendCount 0: a symbol of
    // its own; values out of range fit no symbol (EVyQRVerSizeOver).
    int32_t appendCount = 0;
    int32_t appendIndex = 0;
    int32_t appendParity = 0;
    // FNC1: 0 none; 1 first position (GS1 data); 2 second position, an AIM
    // application with fnc1Application (0-255: its two digits' value, or a
    // letter's ASCII code + 100) written after the mode indicator. The header
    // follows the ECI and counts in the fit test; other values fit no symbol.
    // Readers take an alphanumeric "%" as the GS separator then and "%%" as
    // "%", so the byte 0x1D goes there as "%" (in byte mode right after
    // another GS) and a "%" of the text in byte mode: what a reader returns
    // is the text as given.
    int32_t fnc1 = 0;
    int32_t fnc1Application = 0;
};

// The names of the library's types from before namespace kvadriks, for the
// programs of this tree; others define KVADRIKS_GLOBAL_NAMES to keep them.
#ifdef KVADRIKS_GLOBAL_NAMES
using kvadriks::Segmentation;
#endif
