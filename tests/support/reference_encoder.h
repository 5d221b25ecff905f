// The encoder's straightforward form, kept as the reference that the fast
// stages must match bit for bit: version choice by one fit-only pass per
// version, the stream bit by bit, the register shifted whole, every mask
// applied and scored module by module, and the bitmap drawn pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/qr_encoder.h"

namespace reference {

struct Encoder {
    uint8_t inputText[QrEncoder::kMaxInput] = {};
    uint8_t dataCodewords[QrEncoder::kMaxDataCodewords] = {};
    uint8_t ecCodewords[QrEncoder::kMaxEcCodewords] = {};
    uint8_t finalCodewords[QrEncoder::kMaxCodewords] = {};
    uint8_t rsBlock[QrEncoder::kMaxBlockData] = {};
    uint8_t modules[QrEncoder::kStride * QrEncoder::kStride] = {};

    int32_t version = 1;
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    int32_t mask = -1;
    int32_t moduleSize = 1;
    int32_t inputLength = 0;
    int32_t streamByte = 0;
    int32_t streamBit = 7;
    int32_t placeX = 0;
    int32_t placeY = 0;
    int32_t placeStepX = -1;
    int32_t placeStepY = -1;
    int32_t minimalVersion = 0;
    bool autoVersion = true;
    int32_t maxVersion = 40;
    bool byteModeOnly = false;

    void SetText(const std::string& text);
    void Encode();
    int32_t Size() const { return 17 + 4 * version; }

    void ChooseVersion();
    int32_t SegmentBits(EncodingMode mode, int32_t count) const;
    void NextSegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode) const;
    bool WriteDataStream(bool fitOnly);
    void PutBits(int32_t n, int32_t value);
    void ComputeErrorCorrection();
    void InterleaveCodewords();
    void DrawFunctionPatterns();
    void PlaceCodewords();
    void AdvancePlacement();
    void SelectAndApplyMask();
    void ApplyMask(int32_t m);
    int32_t MaskPenalty() const;
    void WriteFormatAndVersionInfo();

    // The whole bitmap file image at moduleSize, light colour white, dark black.
    std::vector<uint8_t> Bitmap() const;
};

}  // namespace reference
