// Reaches the encoder's private stages and buffers for the encoder tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encoder/qr_encoder.h"

// Forwards static calls to private stages of QrEncoder and hands out its working buffers, so a
// test can run one stage on planted codewords or look between stages. The state lives in the
// encoder passed in: a stage reads what earlier ones left there, so calls follow the order in
// RunUpToPlacement. The free helpers turn bytes and finished symbols into strings or matrices that
// compare and print easily.
class QrEncoderTestAccess {
public:
    static void ChooseVersion(QrEncoder& e) { e.ChooseVersion(); }
    static bool WriteDataStream(QrEncoder& e, bool fitOnly) { return e.WriteDataStream(fitOnly); }
    static int32_t SegmentBits(const QrEncoder& e, EncodingMode mode, int32_t count) { return e.SegmentBits(mode, count); }
    static void ComputeErrorCorrection(QrEncoder& e) { e.ComputeErrorCorrection(); }
    static void InterleaveCodewords(QrEncoder& e) { e.InterleaveCodewords(); }
    static void DrawFunctionPatterns(QrEncoder& e) { e.DrawFunctionPatterns(); }
    static void PlaceCodewords(QrEncoder& e) { e.PlaceCodewords(); }
    static void ApplyMask(QrEncoder& e, int32_t m) { e.ApplyMask(m); }
    static int32_t MaskPenalty(const QrEncoder& e) { return e.MaskPenalty(); }
    using PenaltyTerms = QrEncoder::PenaltyTerms;
    static PenaltyTerms MaskPenaltyTerms(const QrEncoder& e) { return e.MaskPenaltyTerms(); }
    static void ScoreMaskCandidates(const QrEncoder& e, int32_t totals[8], bool wide) {
        e.ScoreMaskCandidates(totals, wide);
    }
    static void ScoreSmallCandidates(const QrEncoder& e, int32_t totals[8], int32_t kernel) {
        e.ScoreSmallCandidates(totals, kernel);
    }

    // Everything Encode does before the mask stage.
    static void RunUpToPlacement(QrEncoder& e) {
        e.ChooseVersion();
        e.WriteDataStream(false);
        // Check codewords are computed from the data codewords, and interleaving merges both
        // buffers, so these steps cannot swap.
        e.ComputeErrorCorrection();
        e.InterleaveCodewords();
        e.DrawFunctionPatterns();
        e.PlaceCodewords();
    }

    // These pointers lead into the encoder's own buffers and carry no length; the caller takes the
    // bounds from the version and level.
    static uint8_t* DataCodewords(QrEncoder& e) { return e.dataCodewords; }
    static uint8_t* EcCodewords(QrEncoder& e) { return e.ecCodewords; }
    static uint8_t* FinalCodewords(QrEncoder& e) { return e.finalCodewords; }
    static uint8_t* Modules(QrEncoder& e) { return e.modules; }
    static int32_t StreamByte(const QrEncoder& e) { return e.streamByte; }
    // Counts down from 7 within the current byte, so the bits written are 8 * StreamByte + 7 -
    // StreamBit: byte 2 with bit 5 means 18.
    static int32_t StreamBit(const QrEncoder& e) { return e.streamBit; }
};

namespace encodertest {

inline std::string Hex(const uint8_t* bytes, int32_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// The finished symbol as rows of '#' (dark) and '.' (light).
inline std::vector<std::string> Picture(const QrEncoder& e) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < e.Size(); ++y) {
        std::string row;
        for (int32_t x = 0; x < e.Size(); ++x) row += e.IsDark(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::vector<bool>> DarkMatrix(const QrEncoder& e) {
    // Indexed [y][x], the reverse of the argument order of IsDark(x, y).
    std::vector<std::vector<bool>> dark(size_t(e.Size()), std::vector<bool>(size_t(e.Size())));
    for (int32_t y = 0; y < e.Size(); ++y)
        for (int32_t x = 0; x < e.Size(); ++x) dark[size_t(y)][size_t(x)] = e.IsDark(x, y);
    return dark;
}

inline std::string Digits(int32_t n) {
    std::string s;
    // 7 and 10 share no factor, so ten digits in a row hold each digit once: 3074185296, then
    // again from 3.
    for (int32_t i = 0; i < n; ++i) s += char('0' + (i * 7 + 3) % 10);
    return s;
}

}  // namespace encodertest
