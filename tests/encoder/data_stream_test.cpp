#include <gtest/gtest.h>

#include <string>

#include "tests/encoder/qr_encoder_test_access.h"

namespace {

using encodertest::Digits;
using encodertest::Hex;

// Runs the encoder at a fixed version and level; the data codewords in hex.
std::string DataAt(const std::string& text, int32_t version, ErrorCorrectionLevel level, int32_t count) {
    QrEncoder e;
    e.SetText(text);
    e.autoVersion = false;
    e.version = version;
    e.level = level;
    e.Encode();
    EXPECT_EQ(QrEncoderTestAccess::StreamByte(e), count);
    EXPECT_EQ(QrEncoderTestAccess::StreamBit(e), 7);
    return Hex(QrEncoderTestAccess::DataCodewords(e), count);
}

TEST(WriteDataStream, CodewordsAtOneM) {
    struct Case {
        std::string text;
        const char* codewords;
    };
    const Case cases[] = {
        {"", "00 EC 11 EC 11 EC 11 EC 11 EC 11 EC 11 EC 11 EC"},
        {"01234567", "10 20 0C 56 61 80 EC 11 EC 11 EC 11 EC 11 EC 11"},
        {"AC-42", "20 29 CE E7 21 00 EC 11 EC 11 EC 11 EC 11 EC 11"},
        {"A+", "20 11 EA 00 EC 11 EC 11 EC 11 EC 11 EC 11 EC 11"},
        {"\x93\x5F\xE4\xAA", "80 26 CF EA A8 00 EC 11 EC 11 EC 11 EC 11 EC 11"},
        {"Hello", "40 54 86 56 C6 C6 F0 EC 11 EC 11 EC 11 EC 11 EC"},
    };
    for (const Case& c : cases) EXPECT_EQ(DataAt(c.text, 1, ErrorCorrectionLevel::M, 16), c.codewords) << c.text;
}

TEST(WriteDataStream, ShortTerminatorAndNoPad) {
    // 41 digits take 151 of 1-L's 152 bits: a one-bit terminator, no pad codeword.
    EXPECT_EQ(DataAt(Digits(41), 1, ErrorCorrectionLevel::L, 19),
              "10 A5 33 68 A1 19 DA E5 D5 3C 31 28 B9 4A 13 36 8A 11 7E");
    // A stream that ends on a byte boundary with room left: full terminator, then pads.
    EXPECT_EQ(DataAt("abc", 1, ErrorCorrectionLevel::H, 9), "40 36 16 26 30 EC 11 EC 11");
}

TEST(WriteDataStream, FitOnlyPassWritesNoPads) {
    QrEncoder e;
    e.SetText("Hello");
    e.version = 1;
    EXPECT_TRUE(QrEncoderTestAccess::WriteDataStream(e, true));
    EXPECT_EQ(Hex(QrEncoderTestAccess::DataCodewords(e), 8), "40 54 86 56 C6 C6 F0 00");
    EXPECT_EQ(QrEncoderTestAccess::StreamByte(e), 7);
    // A pass that does not fit reports it instead of raising.
    e.SetText(std::string(15, 'a'));
    EXPECT_FALSE(QrEncoderTestAccess::WriteDataStream(e, true));
    EXPECT_THROW(QrEncoderTestAccess::WriteDataStream(e, false), EVyQRVerSizeOver);
}

TEST(WriteDataStream, KanjiTrailBytes) {
    struct Case {
        std::string character;
        bool accepted;
    };
    const Case cases[] = {
        {"\x88\x3F", false}, {"\x88\x40", true},  {"\x88\x7E", true},  {"\x88\x7F", false},
        {"\x88\x80", true},  {"\x88\xFC", true},  {"\x88\xFD", false}, {std::string("\x88\x00", 2), false},
        {"\xE0\x40", true},  {"\xEB\xBF", true},  {"\xEB\xC0", false}, {"\xEB\xFC", false},
        {"\x9F\xFC", true},
    };
    for (const Case& c : cases) {
        QrEncoder e;
        e.SetText("ab" + c.character + "cd");
        if (c.accepted)
            EXPECT_NO_THROW(e.Encode()) << Hex(reinterpret_cast<const uint8_t*>(c.character.data()), 2);
        else
            EXPECT_THROW(e.Encode(), EVyQRKanjiCode) << Hex(reinterpret_cast<const uint8_t*>(c.character.data()), 2);
    }
}

TEST(WriteDataStream, KanjiValueAtTheTopOfTheRange) {
    // 0xEBBF is the last Kanji code: (0xEB - 0xC1) * 0xC0 + 0x7F = 8191, all 13 bits set.
    EXPECT_EQ(DataAt("\xEB\xBF", 1, ErrorCorrectionLevel::M, 16), "80 1F FF 80 EC 11 EC 11 EC 11 EC 11 EC 11 EC 11");
}

TEST(WriteDataStream, LoneLeadByteIsRefused) {
    for (const char* text : {"\x81", "ab\x9F", "12\xE0", "\x88\x9F\xEB"}) {
        QrEncoder e;
        e.SetText(text);
        EXPECT_THROW(e.Encode(), EVyQRKanjiCode) << text;
    }
}

TEST(WriteDataStream, FirstFaultInTextOrderWins) {
    struct Case {
        const char* what;
        std::string text;
        bool kanjiFault;
    };
    const std::string bad = "\x88\x20";
    const Case cases[] = {
        // The byte run fits from some version on, and the bad character after it is reached.
        {"bad character after a run too long for small versions", std::string(500, 'a') + bad, true},
        // The run fits no version at L: every pass stops before the bad character.
        {"bad character after a run that fits nothing", std::string(2954, 'a') + bad, false},
        {"bad character before a run that fits nothing", bad + std::string(3000, 'a'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QrEncoder e;
        e.SetText(c.text);
        e.level = ErrorCorrectionLevel::L;
        if (c.kanjiFault)
            EXPECT_THROW(e.Encode(), EVyQRKanjiCode);
        else
            EXPECT_THROW(e.Encode(), EVyQRVerSizeOver);
    }
}

TEST(WriteDataStream, ByteModeOnlySendsKanjiAsBytes) {
    QrEncoder e;
    e.byteModeOnly = true;
    e.SetText("\x88\x20\x81");  // no Kanji segment, so nothing to refuse
    EXPECT_NO_THROW(e.Encode());
    EXPECT_EQ(Hex(QrEncoderTestAccess::DataCodewords(e), 6), "40 38 82 08 10 EC");
}

}  // namespace
