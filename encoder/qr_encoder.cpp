// QrEncoder: construction, input and the encode pipeline.
#include "encoder/qr_encoder.h"

#include <cstring>

#include "encoder/qr_tables.h"

// Nothing is cleared here: every buffer, the matrix included, is written by
// its stage before anything reads it, and a stage writes only the square of
// the symbol it builds. A fresh encoder is made for every paint, and clearing
// the matrix alone (31 KB) would cost a small symbol a fifth of its encode.
QrEncoder::QrEncoder() = default;

QrEncoder::~QrEncoder() { delete[] bitmapData; }

void QrEncoder::SetText(std::string_view text) {
    // A longer text cannot fit any symbol; its length is kept so that the
    // version choice refuses it, but only what the buffer holds is copied.
    size_t copied = text.size() < size_t(kMaxInput) ? text.size() : size_t(kMaxInput);
    std::memcpy(inputText, text.data(), copied);
    inputLength = text.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(text.size());
    planKey = 0;
    runMemo = RunMemo{};
    kept.key = 0;
}

void QrEncoder::Encode() {
    geometry = ImageGeometry{-1, -1, -1, -1, -1};
    planKey = 0;  // settings may have changed since the last plan
    ChooseVersion();
    WriteDataStream(false);
    ComputeErrorCorrection();
    InterleaveCodewords();
    if (version <= 6) {
        BuildSmallSymbol();
        return;
    }
    DrawFunctionPatterns();
    PlaceCodewords();
    SelectAndApplyMask();
    WriteFormatAndVersionInfo();
}

int32_t QrEncoder::Size() const { return 17 + 4 * version; }
