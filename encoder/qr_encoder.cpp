// QrEncoder: construction, input and the encode pipeline.
#include "encoder/qr_encoder.h"

#include <cstring>

#include "encoder/qr_tables.h"

// The text, the codeword buffers and the planner's are written by their
// stages before anything reads them, so they are not cleared here: a fresh
// encoder is made for every paint, and clearing them (30 KB) would cost a
// small symbol more than its error correction. The matrix is cleared once;
// from then on the function-pattern stage clears only the squares symbols
// have used.
QrEncoder::QrEncoder() { std::memset(modules, 0, sizeof modules); }

QrEncoder::~QrEncoder() { delete[] bitmapData; }

void QrEncoder::SetText(std::string_view text) {
    // A longer text cannot fit any symbol; its length is kept so that the
    // version choice refuses it, but only what the buffer holds is copied.
    size_t copied = text.size() < size_t(kMaxInput) ? text.size() : size_t(kMaxInput);
    std::memcpy(inputText, text.data(), copied);
    inputLength = text.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(text.size());
    planKey = 0;
    runMemo = RunMemo{};
}

void QrEncoder::Encode() {
    geometry = ImageGeometry{-1, -1, -1, -1, -1};
    planKey = 0;  // settings may have changed since the last plan
    ChooseVersion();
    WriteDataStream(false);
    ComputeErrorCorrection();
    InterleaveCodewords();
    DrawFunctionPatterns();
    PlaceCodewords();
    SelectAndApplyMask();
    WriteFormatAndVersionInfo();
}

int32_t QrEncoder::Size() const { return 17 + 4 * version; }
