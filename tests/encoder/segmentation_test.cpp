/*
 * Checks how QrEncoder splits a text into mode segments, what a segment costs in bits, and which
 * version the total leads to. The segment tests set a version and walk the text with
 * VisitSegments, without encoding. The version must be set before the walk, because the count
 * fields widen at versions 10 and 27 and this can change the split. The version tests call Encode
 * and then look at the version, the minimal version and, through QrEncoderTestAccess, the bit
 * stream. Failures arrive as EVyQRVerSizeOver, after which the encoder's fields are still read.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/encoder/qr_encoder_test_access.h"

namespace {

using encodertest::Digits;

// Segments as "B2 N6 B2" (mode letter, byte count).
std::string Segments(const std::string& text, int32_t version, bool byteModeOnly = false) {
    QrEncoder e;
    e.SetText(text);
    e.version = version;
    e.byteModeOnly = byteModeOnly;
    std::string out;
    e.VisitSegments([&](EncodingMode mode, int32_t count, int32_t) {
        if (!out.empty()) out += ' ';
        // Relies on the order of EncodingMode: numeric 0, alphanumeric 1, byte 2, Kanji 3. The
        // count is in bytes for Kanji too, so one double-byte character shows as K2.
        out += "NABK"[int32_t(mode)] + std::to_string(count);
    });
    return out;
}

struct SegmentCase {
    const char* text;
    const char* atVersion1;
    const char* atVersions10And27;
};

// A split has to save more than its extra headers cost. For ab123456cd at version 1 the three
// segments take 28 + 34 + 28 = 90 bits against 92 for one byte segment, so it splits. At version
// 10 they take 36 + 36 + 36 = 108 against 100, so it merges.
const SegmentCase kSegmentCases[] = {
    {"", "", ""},
    {"12345678", "N8", "N8"},
    {"a1", "B2", "B2"},
    {"123abc", "B6", "B6"},  // split and merged both cost 60 bits: the tie merges
    {"abc123", "B6", "B6"},
    {"ABC12345678DEF", "A14", "A14"},
    {"ab1234cd", "B8", "B8"},
    {"ab123456cd", "B2 N6 B2", "B10"},  // the 16-bit byte count makes the split dearer
    {"ABCDEFG12345678901234", "A7 N14", "A7 N14"},
    {"1234567890123abcdef", "N13 B6", "N13 B6"},
    {"ab\x88\x9f" "cd", "B2 K2 B2", "B2 K2 B2"},
    {"\x88\x9f\x88\x9f", "K4", "K4"},
    {"ab\x88", "B2 K1", "B2 K1"},  // a lead byte that ends the text
};

// Versions 1, 10 and 27 are the first of the three ranges of count widths, so together they cover
// each width.
TEST(NextSegment, GreedyCostRule) {
    for (const SegmentCase& c : kSegmentCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Segments(c.text, 1), c.atVersion1);
        EXPECT_EQ(Segments(c.text, 10), c.atVersions10And27);
        EXPECT_EQ(Segments(c.text, 27), c.atVersions10And27);
    }
}

// Digits and double-byte characters must not open segments of their own, and an empty text gives
// no segment at all, not one of zero bytes.
TEST(NextSegment, ByteModeOnlyTakesEverything) {
    EXPECT_EQ(Segments("ab123456cd", 1, true), "B10");
    EXPECT_EQ(Segments("12345678", 1, true), "B8");
    EXPECT_EQ(Segments("ab\x88\x9f" "cd", 1, true), "B6");
    EXPECT_EQ(Segments("", 1, true), "");
}

TEST(SegmentBits, HeaderAndDataBits) {
    struct Case {
        int32_t version;
        EncodingMode mode;
        int32_t count;
        int32_t bits;
    };
    // A sum is 4 mode bits, the count field and the data. Seven digits are two groups of three (20
    // bits) and one digit (4); an eighth makes the rest 7 bits. Five alphanumerics are two pairs
    // (22) and a single (6). Kanji cost 13 bits for two bytes, so with 3 bytes the odd one adds
    // nothing. A count of 0 still pays for its header.
    const Case cases[] = {
        {1, EncodingMode::Numeric, 0, 14},       {1, EncodingMode::Numeric, 7, 4 + 10 + 20 + 4},
        {1, EncodingMode::Numeric, 8, 4 + 10 + 20 + 7},
        {1, EncodingMode::Alphanumeric, 0, 13},  {1, EncodingMode::Alphanumeric, 5, 4 + 9 + 22 + 6},
        {10, EncodingMode::Byte, 3, 4 + 16 + 24}, {27, EncodingMode::Kanji, 4, 4 + 12 + 26},
        {9, EncodingMode::Kanji, 3, 4 + 8 + 13},  {40, EncodingMode::Numeric, 7089, 23648},
    };
    for (const Case& c : cases) {
        QrEncoder e;
        e.version = c.version;
        EXPECT_EQ(QrEncoderTestAccess::SegmentBits(e, c.mode, c.count), c.bits) << c.version << " " << c.count;
    }
}

struct ChoiceCase {
    const char* what;
    std::string text;
    ErrorCorrectionLevel level;
    int32_t version;
};

// Most limits come in pairs, the last length that fits and one character more. With 230 bytes 9-L
// uses 4 + 8 + 1840 = 1852 of its 1856 bits; another byte makes 1860 and forces version 10.
TEST(ChooseVersion, SmallestVersionThatHolds) {
    const ChoiceCase cases[] = {
        {"empty", "", ErrorCorrectionLevel::H, 1},
        {"41 digits fill 1-L", Digits(41), ErrorCorrectionLevel::L, 1},
        {"42 digits", Digits(42), ErrorCorrectionLevel::L, 2},
        {"230 bytes fill 9-L with an 8-bit count", std::string(230, 'a'), ErrorCorrectionLevel::L, 9},
        {"231 bytes", std::string(231, 'a'), ErrorCorrectionLevel::L, 10},
        {"3283 digits fill 26-L", Digits(3283), ErrorCorrectionLevel::L, 26},
        {"3284 digits", Digits(3284), ErrorCorrectionLevel::L, 27},
        {"3517 digits fill 27-L", Digits(3517), ErrorCorrectionLevel::L, 27},
        {"3518 digits", Digits(3518), ErrorCorrectionLevel::L, 28},
        {"7089 digits fill 40-L", Digits(7089), ErrorCorrectionLevel::L, 40},
        {"3057 digits fill 40-H", Digits(3057), ErrorCorrectionLevel::H, 40},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        QrEncoder e;
        e.SetText(c.text);
        e.level = c.level;
        e.Encode();
        EXPECT_EQ(e.version, c.version);
        EXPECT_EQ(e.minimalVersion, c.version);
    }
}

TEST(ChooseVersion, FullStreamLeavesNoRoomForTerminator) {
    QrEncoder e;
    e.SetText(std::string(7089, '9'));
    e.level = ErrorCorrectionLevel::L;
    e.Encode();
    // 4 + 14 + 2363 * 10 = 23648 bits are exactly the 2956 data bytes of 40-L. The position
    // therefore stands at the top bit of the byte after them, with neither terminator nor padding
    // written.
    EXPECT_EQ(QrEncoderTestAccess::StreamByte(e), 2956);
    EXPECT_EQ(QrEncoderTestAccess::StreamBit(e), 7);
    // The stream ends with the last group 999 = 1111100111: nothing follows it.
    EXPECT_EQ(QrEncoderTestAccess::DataCodewords(e)[2955], 0xE7);
}

TEST(ChooseVersion, FixedVersionKeptAndMinimalReported) {
    QrEncoder e;
    e.autoVersion = false;
    e.version = 5;
    // 4 + 8 + 240 = 252 bits: over the 224 of 2-M and within the 352 of 3-M.
    e.SetText(std::string(30, 'a'));  // needs 3-M
    e.Encode();
    EXPECT_EQ(e.version, 5);
    EXPECT_EQ(e.minimalVersion, 3);
    EXPECT_EQ(QrEncoderTestAccess::StreamByte(e), 86);  // padded to 5-M's data codewords
}

struct TooLongCase {
    const char* what;
    std::string text;
    ErrorCorrectionLevel level;
    bool autoVersion;
    int32_t version;
    int32_t maxVersion;
    int32_t minimalVersion;
    int32_t versionAfter;
};

TEST(ChooseVersion, TooLongRaisesVerSizeOver) {
    // After a failure an automatic choice leaves the version at maxVersion, while a fixed one
    // stays as it was set. The minimal version ignores the cap: 260 bytes at M report 12 although
    // maxVersion is 10. 41 means that no version holds the text. With fixed versions 0 and 41 the
    // text itself would fit version 1, so it is the setting that fails.
    const TooLongCase cases[] = {
        {"3058 digits at H", Digits(3058), ErrorCorrectionLevel::H, true, 1, 40, 41, 40},
        {"fixed version too small", std::string(110, 'a'), ErrorCorrectionLevel::M, false, 5, 40, 7, 5},
        {"maxVersion cap", std::string(260, 'a'), ErrorCorrectionLevel::M, true, 1, 10, 12, 10},
        {"longer than the input buffer", std::string(7090, '1'), ErrorCorrectionLevel::L, true, 1, 40, 41, 40},
        {"far longer", std::string(100000, '1'), ErrorCorrectionLevel::L, true, 1, 40, 41, 40},
        {"fixed version 0", "1", ErrorCorrectionLevel::L, false, 0, 40, 1, 0},
        {"fixed version 41", "1", ErrorCorrectionLevel::L, false, 41, 40, 1, 41},
        {"maxVersion 0", "1", ErrorCorrectionLevel::L, true, 1, 0, 1, 0},
        {"level outside L-H", "1", ErrorCorrectionLevel(4), true, 1, 40, 41, 40},
    };
    for (const TooLongCase& c : cases) {
        SCOPED_TRACE(c.what);
        QrEncoder e;
        e.SetText(c.text);
        e.level = c.level;
        e.autoVersion = c.autoVersion;
        e.version = c.version;
        e.maxVersion = c.maxVersion;
        EXPECT_THROW(e.Encode(), EVyQRVerSizeOver);
        EXPECT_EQ(e.minimalVersion, c.minimalVersion);
        EXPECT_EQ(e.version, c.versionAfter);
        // A size of -1 tells the caller that there is no symbol to draw.
        EXPECT_EQ(e.GetImageGeometry().imageSize, -1);
    }
}

TEST(SetText, LongTextKeepsItsLength) {
    QrEncoder e;
    e.SetText(std::string(8000, 'x'));
    // SetText does not throw for a text longer than the input buffer; it reports the full length,
    // and the refusal is left to Encode.
    EXPECT_EQ(e.InputLength(), 8000);
    e.SetText("again");
    EXPECT_EQ(e.InputLength(), 5);
    e.Encode();  // the encoder stays usable after a refused text
    EXPECT_EQ(e.version, 1);
}

}  // namespace
