// FNC1 in first and second position: the header bits, their share of the
// capacity, and a reader that reports the symbology identifier and returns
// the text as given, "%" and the GS separator included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/encoder/qr_encoder_test_access.h"
#include "tests/support/qr_decode.h"

namespace {

using encodertest::Hex;

std::string StreamStart(int32_t fnc1, int32_t application, const std::string& text, int32_t bytes) {
    QrEncoder e;
    e.SetText(text);
    e.fnc1 = fnc1;
    e.fnc1Application = application;
    e.autoVersion = false;
    e.version = 1;
    e.level = ErrorCorrectionLevel::L;
    e.Encode();
    return Hex(QrEncoderTestAccess::DataCodewords(e), bytes);
}

TEST(Fnc1, HeaderBits) {
    // 0101, then numeric mode, count 2, "01" in 7 bits, the terminator.
    EXPECT_EQ(StreamStart(1, 0, "01", 4), "51 00 80 80");
    // 1001 and the indicator 37, then byte mode, count 1, 'a'.
    EXPECT_EQ(StreamStart(2, 37, "a", 4), "92 54 01 61");
    // After the ECI header.
    QrEncoder e;
    e.SetText("");
    e.eciDesignator = 26;
    e.fnc1 = 1;
    e.Encode();
    EXPECT_EQ(Hex(QrEncoderTestAccess::DataCodewords(e), 3), "71 A5 00");
}

TEST(Fnc1, HeaderCountsInTheVersionChoice) {
    for (const Segmentation how : {Segmentation::Greedy, Segmentation::Optimal}) {
        for (const int32_t fnc1 : {0, 1, 2}) {
            QrEncoder e;
            e.SetText(std::string(41, '7'));  // 151 of version 1-L's 152 bits
            e.level = ErrorCorrectionLevel::L;
            e.segmentation = how;
            e.fnc1 = fnc1;
            e.Encode();
            EXPECT_EQ(e.version, fnc1 == 0 ? 1 : 2) << fnc1;
        }
    }
}

TEST(Fnc1, SettingsOutOfRangeFitNoSymbol) {
    const int32_t bad[][2] = {{3, 0}, {-1, 0}, {2, 256}, {2, -1}};
    for (const auto& b : bad) {
        QrEncoder e;
        e.SetText("1");
        e.fnc1 = b[0];
        e.fnc1Application = b[1];
        EXPECT_THROW(e.Encode(), EVyQRVerSizeOver) << b[0] << " " << b[1];
    }
}

TEST(Fnc1, ReadBackWithItsSymbologyIdentifier) {
    struct Case {
        int32_t fnc1;
        int32_t application;
        std::string text;
        const char* symbology;
        std::string read;  // what the reader returns: the indicator first
    };
    const std::string gs1 = "0109501234567890" "10ABC\x1d" "21XYZ%5";
    const Case cases[] = {
        {1, 0, gs1, "]Q3", gs1},
        {1, 0, "%%ABC%DEF 123%", "]Q3", "%%ABC%DEF 123%"},
        {1, 0, "\x1d\x1d" "ABCDEFGH\x1d", "]Q3", "\x1d\x1d" "ABCDEFGH\x1d"},  // "%%" would read "%"
        {1, 0, "A\x1d\x1d\x1d" "B", "]Q3", "A\x1d\x1d\x1d" "B"},
        {2, 37, "ABC%123", "]Q5", "37ABC%123"},
        {2, 'z' + 100, "hello", "]Q5", "zhello"},
    };
    for (const Segmentation how : {Segmentation::Greedy, Segmentation::Optimal}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            QrEncoder e;
            e.SetText(c.text);
            e.segmentation = how;
            e.fnc1 = c.fnc1;
            e.fnc1Application = c.application;
            e.Encode();
            std::vector<std::vector<bool>> dark(size_t(e.Size()), std::vector<bool>(size_t(e.Size())));
            for (int32_t y = 0; y < e.Size(); ++y)
                for (int32_t x = 0; x < e.Size(); ++x) dark[size_t(y)][size_t(x)] = e.IsDark(x, y);
            const auto symbol = testsupport::DecodeQrSymbol(testsupport::RenderModules(dark));
            ASSERT_TRUE(symbol.has_value());
            EXPECT_EQ(symbol->symbology, c.symbology);
            EXPECT_EQ(symbol->bytes, c.read);
        }
    }
}

}  // namespace
