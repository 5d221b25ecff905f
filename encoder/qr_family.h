// QrFamilyEncoder: one text in, one Micro QR (M1-M4, ISO/IEC 18004) or rMQR
// (R7x43 ... R17x139, ISO/IEC 23941) symbol out. Like QrEncoder, every work
// buffer is a member sized for the largest symbol, so an Encode allocates
// nothing; failures come back as a FamilyStatus, never as an exception.
// Nothing of it allocates. As with QrEncoder, use each encoder from one
// thread at a time; encoders share only constant tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoder/qr_encoder.h"
#include "encoder/qr_export.h"

class QrFamilyEncoderTestAccess;

namespace kvadriks {

// The kind of a symbol; QrFamilyEncoder makes the first two, QrEncoder the third.
enum class SymbolKind : int32_t { MicroQr = 0, Rmqr = 1, QrCode = 2 };

enum class FamilyStatus : int32_t {
    Ok = 0,
    TooLong,           // no allowed size holds the text at the level
    LevelUnavailable,  // the kind, or the fixed version, has no such level
    ModeUnavailable,   // the fixed version's modes cannot write the text (M1: digits, M2: no bytes)
    BadSetting,        // version, height, width, mask or ECI designator out of range
    EciUnavailable,    // Micro QR carries no ECI
};

// Short English text for a status, for messages.
KVADRIKS_QR_API const char* FamilyStatusText(FamilyStatus status);

// One row per Micro QR version (1-4) or rMQR size (0-31).
struct FamilyVersionInfo {
    int32_t width;
    int32_t height;
    int32_t totalCodewords;
    int32_t modeBits;          // mode indicator width; 0 for M1
    int32_t modeCount;         // modes available: Numeric, Alphanumeric, Byte, Kanji in that order
    int32_t countBits[4];      // character-count width, by EncodingMode
    int32_t dataCodewords[4];  // by ErrorCorrectionLevel; 0 where the level is absent
    int32_t blocks[4];         // Reed-Solomon blocks, by ErrorCorrectionLevel
    bool halfLastCodeword;     // M1, M3: the last data codeword has 4 bits
};

// Micro QR rows 1-4 (row 0 unused); rMQR rows 0-31, R7x43 first, as the
// version indicator numbers them.
extern KVADRIKS_QR_API const FamilyVersionInfo MicroQrTable[5];
extern KVADRIKS_QR_API const FamilyVersionInfo RmqrTable[32];
// Centre columns of the rMQR alignment patterns of a width; returns their count.
KVADRIKS_QR_API int32_t RmqrAlignmentColumns(int32_t width, int32_t* columns);
// Data bits of a version at a level (M1 and M3 end on a 4-bit codeword); 0 when absent.
KVADRIKS_QR_API int32_t FamilyDataBits(const FamilyVersionInfo& info, ErrorCorrectionLevel level);

class QrFamilyEncoder {
public:
    static constexpr int32_t kMaxInput = 361;          // R17x139-M digits
    static constexpr int32_t kMaxCodewords = 232;      // R17x139
    static constexpr int32_t kMaxDataCodewords = 152;  // R17x139-M
    static constexpr int32_t kMaxBlocks = 6;           // R17x139-H
    static constexpr int32_t kStride = 139;            // columns of the matrix
    static constexpr int32_t kRows = 17;

    KVADRIKS_QR_API QrFamilyEncoder();
    QrFamilyEncoder(const QrFamilyEncoder&) = delete;
    QrFamilyEncoder& operator=(const QrFamilyEncoder&) = delete;

    // Copies up to kMaxInput bytes; a longer text keeps its length, so Encode
    // reports TooLong.
    KVADRIKS_QR_API void SetText(std::string_view text);

    // Chooses the size, writes and protects the data, builds the matrix.
    KVADRIKS_QR_API FamilyStatus Encode();

    // The finished symbol; valid after an Encode that returned Ok.
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    bool IsDark(int32_t x, int32_t y) const { return modules[y * kStride + x] & ModuleFlags::Dark; }
    const uint8_t* Modules() const { return modules; }  // kRows x kStride
    // "M1" ... "M4" or "R7x43" ... "R17x139".
    KVADRIKS_QR_API const char* VersionName() const;
    // The version of the symbol in the numbering of the version setting.
    int32_t ChosenVersion() const { return kind == SymbolKind::MicroQr ? chosen : chosen + 1; }
    int32_t ChosenMask() const { return chosenMask; }
    int32_t UsedBits() const { return usedBits; }  // ECI header and segments, before the terminator
    // Calls visit(mode, count, bits) for each segment of the symbol after an
    // Encode that returned Ok, as QrEncoder::VisitSegments does.
    KVADRIKS_QR_API void ForEachSegment(QrEncoder::SegmentVisitor visit, void* context) const;
    template <class Visit>
    void VisitSegments(Visit visit) const {
        ForEachSegment([](void* context, EncodingMode mode, int32_t count,
                          int32_t bits) { (*static_cast<Visit*>(context))(mode, count, bits); },
                       &visit);
    }

    // The smallest version of the kind and level that holds the text with
    // the other settings, or 0 when none; set by every Encode.
    int32_t minimalVersion = 0;

    SymbolKind kind = SymbolKind::MicroQr;
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    // Micro QR: 1-4 = M1-M4; rMQR: 1-32 = R7x43 ... R17x139 (indicator + 1);
    // 0 = the smallest that holds the text (for rMQR the smallest area).
    int32_t version = 0;
    int32_t rmqrHeight = 0;     // rMQR with version 0: 7-17 odd fixes the height; 0 = any
    int32_t rmqrWidth = 0;      // rMQR with version 0: 27, 43, 59, 77, 99 or 139 fixes the width; 0 = any
    int32_t mask = -1;          // Micro QR: 0-3, or -1 = the best score; rMQR has one mask
    bool byteModeOnly = false;  // the whole text as one Byte segment (not in M1, M2)
    bool kanjiMode = true;      // double-byte Shift JIS characters may go in Kanji mode
    // rMQR: ECI designator 0-999999 written before the first segment (mode
    // 111 and 8, 16 or 24 bits) and counted in the fit; -1: none. Kanji mode
    // then only with 20 (Shift JIS). Micro QR has no ECI.
    int32_t eciDesignator = -1;
    // The fewest bits always; OptimalKanji keeps every double-byte character
    // Kanji mode holds in Kanji mode (Greedy counts as Optimal here).
    Segmentation segmentation = Segmentation::Optimal;

private:
    friend class ::QrFamilyEncoderTestAccess;

    const FamilyVersionInfo& Info(int32_t row) const;
    FamilyStatus CheckSettings() const;
    // Plans the fewest-bits segmentation of the text at a table row into
    // segmentPlan and returns its bits; -1 when the row's modes cannot write it.
    int32_t Segmentate(int32_t row);
    bool ModesCover(int32_t row) const;  // the modes of the row can write every byte
    bool Fits(int32_t row);
    FamilyStatus ChooseVersion();
    void WriteDataStream();
    void PutBits(int32_t n, int32_t value);
    void ComputeErrorCorrection();
    void ClearMatrix();
    void DrawMicroQrPatterns();
    void DrawRmqrPatterns();
    void PlaceCodewords();
    // Micro QR mask m (0-3) at a module; rMQR's one mask is Micro QR's 1.
    static bool MaskFlips(int32_t m, int32_t x, int32_t y);
    void ApplyMask(int32_t m);
    int32_t MicroQrMaskScore(int32_t m) const;
    void SelectMicroQrMask();
    void WriteMicroQrFormat();
    void WriteRmqrFormat();
    uint8_t& At(int32_t x, int32_t y) { return modules[y * kStride + x]; }

    uint8_t inputText[kMaxInput];
    int32_t inputLength = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t chosen = 0;  // table row of the symbol
    int32_t chosenMask = 0;
    int32_t usedBits = 0;
    int32_t streamBit = 0;
    uint8_t segmentWork[kMaxInput + 1];
    uint8_t segmentPlan[kMaxInput];
    uint8_t dataCodewords[kMaxDataCodewords];
    uint8_t ecCodewords[kMaxCodewords];
    uint8_t finalCodewords[kMaxCodewords];
    uint8_t modules[kRows * kStride];
};

}  // namespace kvadriks

#ifdef KVADRIKS_GLOBAL_NAMES
using kvadriks::FamilyDataBits;
using kvadriks::FamilyStatus;
using kvadriks::FamilyStatusText;
using kvadriks::FamilyVersionInfo;
using kvadriks::MicroQrTable;
using kvadriks::QrFamilyEncoder;
using kvadriks::RmqrAlignmentColumns;
using kvadriks::RmqrTable;
using kvadriks::SymbolKind;
#endif
