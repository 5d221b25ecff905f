// The ECI header: its three widths, its share of the capacity, and a reader
// that reports it and decodes the text in its character set.
#include <gtest/gtest.h>

#include <string>

#include "tests/encoder/qr_encoder_test_access.h"
#include "tests/support/qr_decode.h"

namespace {

using encodertest::Hex;

// Encodes short texts with a chosen ECI designator and checks the outcome as raw codewords, as the
// version or exception Encode settles on, as the segments it made, and as a decoder reads the
// drawn symbol. StreamStart pins version 1-L, so the hex it returns depends on designator and text
// alone. Designator -1 stands for no header. Settings have to be in place before Encode, which
// writes its chosen version back into the object, so each case starts with a new encoder.
std::string StreamStart(int32_t designator, const std::string& text, int32_t bytes) {
    QrEncoder e;
    e.SetText(text);
    e.eciDesignator = designator;
    e.autoVersion = false;
    e.version = 1;
    e.level = ErrorCorrectionLevel::L;
    e.Encode();
    return Hex(QrEncoderTestAccess::DataCodewords(e), bytes);
}

TEST(Eci, HeaderInEightSixteenAndTwentyFourBits) {
    struct Case {
        int32_t designator;
        const char* start;  // mode 0111, designator, then the terminator
    };
    // Both ends of each width: 8 bits up to 127, 16 up to 16383, 24 above. For 26 the bits are
    // 0111 00011010 and the terminator 0000, which gives 71 A0.
    const Case cases[] = {
        {0, "70 00 EC"},          {26, "71 A0 EC"},         {127, "77 F0 EC"},
        {128, "78 08 00 EC"},     {1000, "78 3E 80 EC"},    {16383, "7B FF F0 EC"},
        {16384, "7C 04 00 00 EC"}, {999999, "7C F4 23 F0 EC"},
    };
    for (const Case& c : cases) {
        const std::string start = c.start;
        // Three characters per byte less the last space: "70 00 EC" has 8, so (8 + 1) / 3 = 3
        // bytes. The pad byte EC at the end proves that nothing follows the terminator.
        EXPECT_EQ(StreamStart(c.designator, "", int32_t(start.size() + 1) / 3), start) << c.designator;
    }
    // The first segment follows the header directly: byte mode, count 1, 'A'.
    EXPECT_EQ(StreamStart(26, "a", 4), "71 A4 01 61");
}

TEST(Eci, HeaderCountsInTheVersionChoice) {
    struct Case {
        std::string text;
        int32_t designator;
        ErrorCorrectionLevel level;
        int32_t version;
    };
    // Version 1-L holds 152 bits and n bytes take 4 + 8 + 8n. With designator 26, 16 bytes fill it
    // exactly, while 17 need 148 + 12 = 160 and move to version 2.
    const Case cases[] = {
        {std::string(17, 'a'), -1, ErrorCorrectionLevel::L, 1},  // 148 of 152 bits
        {std::string(17, 'a'), 26, ErrorCorrectionLevel::L, 2},
        {std::string(16, 'a'), 26, ErrorCorrectionLevel::L, 1},  // 140 + 12
        {std::string(14, 'a'), 999999, ErrorCorrectionLevel::L, 1},  // 124 + 28
        {std::string(15, 'a'), 999999, ErrorCorrectionLevel::L, 2},
    };
    for (const Segmentation how : {Segmentation::Greedy, Segmentation::Optimal}) {
        for (const Case& c : cases) {
            QrEncoder e;
            e.SetText(c.text);
            e.eciDesignator = c.designator;
            e.level = c.level;
            e.segmentation = how;
            e.Encode();
            EXPECT_EQ(e.version, c.version) << c.text.size() << " " << c.designator;
        }
    }
}

TEST(Eci, DesignatorOutsideTheRangeFitsNothing) {
    // The nearest values outside the range: -1 is taken as no header and 999999 is the largest
    // designator.
    for (const int32_t designator : {-2, 1000000}) {
        QrEncoder e;
        e.SetText("a");
        e.eciDesignator = designator;
        EXPECT_THROW(e.Encode(), EVyQRVerSizeOver) << designator;
        // One past version 40, the largest, so a caller can tell that no version would do.
        EXPECT_EQ(e.minimalVersion, 41);
    }
}

TEST(Eci, ReaderReportsItAndDecodesInItsCharacterSet) {
    struct Case {
        const char* what;
        // Already in the character set the designator names; the reader's answer is UTF-8, so E9
        // under ECI 3 comes back as C3 A9.
        std::string bytes;
        int32_t designator;
        std::string text;  // UTF-8
    };
    // The literals are split before "e" because a hex escape takes in every hex digit that
    // follows, and \x9Fe would be one escape.
    const Case cases[] = {
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC", 26,
         "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC"},
        {"ISO 8859-1", "caf\xE9", 3, "caf\xC3\xA9"},
        {"Shift JIS, Kanji mode", "\x93\xFA\x96\x7B 2024", 20, "\xE6\x97\xA5\xE6\x9C\xAC 2024"},
        {"ISO 8859-5", "\xBC\xD8\xE0", 7, "\xD0\x9C\xD0\xB8\xD1\x80"},
    };
    for (const Segmentation how : {Segmentation::Greedy, Segmentation::Optimal}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QrEncoder e;
            e.SetText(c.bytes);
            e.eciDesignator = c.designator;
            e.segmentation = how;
            e.Encode();
            const auto read = testsupport::DecodeQrSymbol(testsupport::RenderModules(encodertest::DarkMatrix(e)));
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->eci, c.designator);
            EXPECT_EQ(read->text, c.text);
        }
    }
}

// Kanji mode reads as Shift JIS, so under any other ECI, or when the text is
// said not to be Shift JIS, the same bytes stay bytes.
TEST(Eci, KanjiModeOnlyWithoutEciOrWithShiftJis) {
    const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA";
    struct Case {
        int32_t designator;
        bool kanjiMode;
        bool kanji;
    };
    for (const Segmentation how : {Segmentation::Greedy, Segmentation::Optimal}) {
        // Kanji mode needs both the flag and a designator of -1 or 20; each of the last three
        // cases breaks one of these conditions.
        for (const Case c : {Case{-1, true, true}, Case{20, true, true}, Case{26, true, false}, Case{3, true, false},
                             Case{-1, false, false}}) {
            QrEncoder e;
            e.SetText(sjis);
            e.eciDesignator = c.designator;
            e.kanjiMode = c.kanjiMode;
            e.segmentation = how;
            e.Encode();
            bool kanji = false;
            // One Kanji segment anywhere is enough. For these three characters it is also the
            // cheaper choice, 4 + 8 + 39 = 51 bits against 60 as bytes, so its absence comes from
            // the rule and not from the cost.
            e.VisitSegments([&](EncodingMode mode, int32_t, int32_t) { kanji |= mode == EncodingMode::Kanji; });
            EXPECT_EQ(kanji, c.kanji) << c.designator;
        }
    }
}

}  // namespace
