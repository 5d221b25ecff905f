// Micro QR symbols: the standard's capacities at every version and level,
// read back by both decoders; the mask choice; settings the symbol lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encoder/qr_family.h"
#include "tests/support/family_decode.h"

namespace {

using testsupport::LevelName;
using testsupport::RenderSymbol;
using L = ErrorCorrectionLevel;

// A text of n characters (Kanji: n double-byte ones) of one mode only: no run
// in it is cheaper in another mode.
std::string Text(EncodingMode mode, int32_t n) {
    // Counts characters, not bytes: n Kanji give 2n bytes.
    std::string s;
    for (int32_t i = 0; i < n; ++i) {
        switch (mode) {
            // Steps of 7 modulo 10 pass through all ten digits before repeating: 3, 0, 7, 4, 1 and
            // so on.
            case EncodingMode::Numeric: s += char('0' + (i * 7 + 3) % 10); break;
            // No digits among these 13 characters, so no part of the text could move to Numeric
            // mode and beat the capacity being tested.
            case EncodingMode::Alphanumeric: s += "AZ $%*+-./:QX"[i % 13]; break;
            case EncodingMode::Byte: s += "kvadriks"[i % 8]; break;
            case EncodingMode::Kanji: s += i % 2 ? "\x88\x9F" : "\x93\xFA"; break;
        }
    }
    return s;
}

// Characters per mode (Numeric, Alphanumeric, Byte, Kanji) from the
// standard's capacity table; 0 where the version lacks the mode.
struct Capacity {
    int32_t version;
    ErrorCorrectionLevel level;
    // Indexed by the numeric value of EncodingMode, so the columns must keep the enum's order.
    int32_t characters[4];
};
// M1, for example, has 20 data bits: a 3-bit count and five digits in 10 + 7 bits fill them
// exactly.
const Capacity kCapacities[] = {
    {1, L::L, {5, 0, 0, 0}},
    {2, L::L, {10, 6, 0, 0}},   {2, L::M, {8, 5, 0, 0}},
    {3, L::L, {23, 14, 9, 6}},  {3, L::M, {18, 11, 7, 4}},
    {4, L::L, {35, 21, 15, 9}}, {4, L::M, {30, 18, 13, 8}}, {4, L::Q, {21, 13, 9, 5}},
};

// What one symbol should read back as, kept with its image. The encoder is reused for the next
// case and the second reader runs only after all cases, so nothing here may depend on the
// encoder's current state.
struct Made {
    std::string what;
    std::string text;
    std::string version;
    ErrorCorrectionLevel level;
    testsupport::GreyImage image;
};

TEST(MicroQr, StandardCapacitiesEveryVersionAndLevelReadBack) {
    std::vector<Made> made;
    // The kind is left at its default, Micro QR, throughout these tests.
    QrFamilyEncoder e;
    for (const Capacity& c : kCapacities) {
        for (int32_t m = 0; m < 4; ++m) {
            const int32_t n = c.characters[m];
            if (n == 0) continue;
            const EncodingMode mode = EncodingMode(m);
            const std::string what = "M" + std::to_string(c.version) + "-" + LevelName(c.level) + " mode " +
                                     std::to_string(m) + " x" + std::to_string(n);
            const std::string full = Text(mode, n);
            e.level = c.level;
            // The fixed version holds the capacity and refuses one more character.
            e.version = c.version;
            e.SetText(full);
            ASSERT_EQ(e.Encode(), FamilyStatus::Ok) << what;
            e.SetText(Text(mode, n + 1));
            EXPECT_EQ(e.Encode(), FamilyStatus::TooLong) << what;
            // minimalVersion is 0 when no version holds the text, which counts as 5 here so that
            // the comparison also works for M4: 36 digits at level L give 0, read as 5 > 4. Six
            // digits at M1 must report 2 or more.
            EXPECT_GT(e.minimalVersion == 0 ? 5 : e.minimalVersion, c.version) << what;
            // The automatic choice takes exactly this version.
            e.version = 0;
            // The encoder still holds the text that was one character too long.
            e.SetText(full);
            ASSERT_EQ(e.Encode(), FamilyStatus::Ok) << what;
            EXPECT_STREQ(e.VersionName(), ("M" + std::to_string(c.version)).c_str()) << what;
            EXPECT_EQ(e.minimalVersion, c.version) << what;
            made.push_back({what, full, e.VersionName(), c.level, RenderSymbol(e)});
        }
    }
    // The distribution's reader knows Micro QR; M1 carries no level it could report.
    for (const Made& m : made) {
        std::string level;
        const auto text = testsupport::DecodeMicroQr(m.image, &level);
        ASSERT_TRUE(text.has_value()) << m.what;
        EXPECT_EQ(*text, m.text) << m.what;
    }
    // The skip leaves the test at this point, so without node the encoder checks and the first
    // reader's checks have still been made.
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    std::vector<testsupport::GreyImage> images;
    for (const Made& m : made) images.push_back(m.image);
    std::string error;
    // One call reads the whole batch; entry i of the result belongs to image i.
    const auto read = testsupport::ReadWithWasm(images, &error);
    ASSERT_TRUE(read.has_value()) << error;
    for (size_t i = 0; i < made.size(); ++i) {
        // Exactly one symbol per image, asserted before element 0 is used below.
        ASSERT_EQ((*read)[i].size(), 1u) << made[i].what;
        const testsupport::WasmSymbol& s = (*read)[i][0];
        EXPECT_EQ(s.format, "MicroQRCode") << made[i].what;
        EXPECT_EQ(s.version, made[i].version) << made[i].what;
        // Compared as raw bytes, so Kanji texts match in Shift JIS without any conversion.
        EXPECT_EQ(s.bytes, made[i].text) << made[i].what;
        if (made[i].version != "M1") {
            EXPECT_EQ(s.ecLevel, LevelName(made[i].level)) << made[i].what;
        }
    }
}

// Mixed texts take the cheapest segments the version's modes allow.
TEST(MicroQr, MixedTextsReadBackAtTheSmallestVersion) {
    struct Case {
        const char* text;
        ErrorCorrectionLevel level;
        const char* version;
    };
    // The M4-L case with 19 characters passes the 15 that Byte mode alone can hold. It fits only
    // when split: 9 bytes take 3 + 5 + 72 = 80 bits and 10 digits 3 + 6 + 34 = 43, together 123 of
    // 128.
    const Case cases[] = {
        {"", L::L, "M1"},
        {"12345", L::L, "M1"},
        {"123456", L::L, "M2"},
        {"AB12345678", L::M, "M3"},  // M2-M holds 5 letters at most
        {"ABCDE", L::M, "M2"},
        {"a", L::L, "M3"},
        {"Kvadriks 1234567890", L::L, "M4"},
        {"\x93\xFA\x96\x7B 2026", L::Q, "M4"},
        {"https://k.jp", L::M, "M4"},
    };
    std::vector<testsupport::GreyImage> images;
    std::vector<std::string> texts;
    QrFamilyEncoder e;
    // The version stays at its automatic default, so the name checked below is the encoder's own
    // choice.
    for (const Case& c : cases) {
        e.level = c.level;
        e.SetText(c.text);
        ASSERT_EQ(e.Encode(), FamilyStatus::Ok) << c.text;
        EXPECT_STREQ(e.VersionName(), c.version) << c.text;
        const auto text = testsupport::DecodeMicroQr(RenderSymbol(e));
        ASSERT_TRUE(text.has_value()) << c.text;
        EXPECT_EQ(*text, c.text);
        // zxing-cpp 2 reports no symbol for an empty one.
        if (*c.text == 0) continue;
        images.push_back(RenderSymbol(e));
        // Filled together with images, because the empty text is left out and indexes into cases
        // no longer match the batch.
        texts.push_back(c.text);
    }
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    const auto read = testsupport::ReadWithWasm(images);
    ASSERT_TRUE(read.has_value());
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ((*read)[i].size(), 1u) << texts[i];
        EXPECT_EQ((*read)[i][0].bytes, texts[i]);
    }
}

// The standard's score from the matrix alone: the dark modules of the right
// column and of the bottom row, row 0 and column 0 left out.
int32_t Score(const QrFamilyEncoder& e) {
    int32_t right = 0;
    int32_t bottom = 0;
    // One loop serves both edges because the symbol is square.
    for (int32_t i = 1; i < e.Width(); ++i) {
        right += e.IsDark(e.Width() - 1, i);
        bottom += e.IsDark(i, e.Height() - 1);
    }
    // The smaller sum carries the weight of 16, so a mask must darken both edges to score well:
    // sums 4 and 6 give 4 * 16 + 6 = 70, while 7 and 3 give only 3 * 16 + 7 = 55.
    return right <= bottom ? right * 16 + bottom : bottom * 16 + right;
}

TEST(MicroQr, AutomaticMaskHasTheBestScoreAndEveryMaskReads) {
    const char* texts[] = {"0", "98765", "HELLO12", "micro qr", "Kvadriks 0042"};
    QrFamilyEncoder e;
    for (const char* text : texts) {
        e.SetText(text);
        e.level = L::L;
        // Below any real score, since the sums cannot be negative.
        int32_t best = -1;
        // Micro QR has four masks, 0 to 3. Forcing each in turn finds the best reachable score
        // without relying on the encoder's own scoring.
        for (int32_t m = 0; m < 4; ++m) {
            e.mask = m;
            ASSERT_EQ(e.Encode(), FamilyStatus::Ok);
            EXPECT_EQ(e.ChosenMask(), m);
            best = std::max(best, Score(e));
            const auto read = testsupport::DecodeMicroQr(RenderSymbol(e));
            ASSERT_TRUE(read.has_value()) << text << " mask " << m;
            EXPECT_EQ(*read, text);
        }
        e.mask = -1;
        ASSERT_EQ(e.Encode(), FamilyStatus::Ok);
        // Scores are compared rather than mask numbers, so a tie between two masks cannot fail the
        // test.
        EXPECT_EQ(Score(e), best) << text;
    }
}

// "01234567" as M2-L: zint 2.11 draws the same matrix.
TEST(MicroQr, GoldenMatrix) {
    const std::vector<std::string> expected = {
        "1111111010101",
        "1000001011101",
        "1011101001101",
        "1011101001111",
        "1011101011100",
        "1000001010001",
        "1111111001111",
        "0000000001100",
        "1101000010001",
        "0110101010101",
        "1110011111110",
        "0001010000110",
        "1110100110111",
    };
    QrFamilyEncoder e;
    e.level = L::L;
    // Eight digits are more than the five M1 holds, so the automatic version arrives at M2 with
    // its 13 modules a side.
    e.SetText("01234567");
    ASSERT_EQ(e.Encode(), FamilyStatus::Ok);
    // Comparing every module pins the mask choice, the format information and the bit placement at
    // once.
    EXPECT_EQ(testsupport::MatrixRows(e), expected);
}

TEST(MicroQr, SettingsTheSymbolLacks) {
    struct Case {
        const char* what;
        std::string text;
        int32_t version;
        ErrorCorrectionLevel level;
        int32_t mask;
        bool byteModeOnly;
        FamilyStatus status;
    };
    // Each row breaks one rule, which shows which status is reported. "12A" in M1 lacks a mode for
    // the letter, whereas "1234567890A" in M2 has modes for everything and is merely too long. 36
    // digits are one more than M4-L holds.
    const Case cases[] = {
        {"M1 with letters", "12A", 1, L::L, -1, false, FamilyStatus::ModeUnavailable},
        {"M2 with lower case", "ab", 2, L::L, -1, false, FamilyStatus::ModeUnavailable},
        {"M2 with bytes only", "AB", 2, L::L, -1, true, FamilyStatus::ModeUnavailable},
        {"M1 at level M", "1", 1, L::M, -1, false, FamilyStatus::LevelUnavailable},
        {"M3 at level Q", "1", 3, L::Q, -1, false, FamilyStatus::LevelUnavailable},
        {"level H", "1", 0, L::H, -1, false, FamilyStatus::LevelUnavailable},
        {"version 5", "1", 5, L::L, -1, false, FamilyStatus::BadSetting},
        {"mask 4", "1", 0, L::L, 4, false, FamilyStatus::BadSetting},
        {"too long for M4-L", std::string(36, '1'), 0, L::L, -1, false, FamilyStatus::TooLong},
        {"too long for M2", "1234567890A", 2, L::L, -1, false, FamilyStatus::TooLong},
        {"beyond the input buffer", std::string(1000, '1'), 0, L::L, -1, false, FamilyStatus::TooLong},
    };
    for (const Case& c : cases) {
        // A new encoder per row, so no setting or symbol carries over from the row before.
        QrFamilyEncoder e;
        e.SetText(c.text);
        e.version = c.version;
        e.level = c.level;
        e.mask = c.mask;
        e.byteModeOnly = c.byteModeOnly;
        EXPECT_EQ(e.Encode(), c.status) << c.what;
    }
    QrFamilyEncoder eci;
    eci.SetText("1");
    // The text alone would fit, so the designator is the sole reason for the refusal.
    eci.eciDesignator = 26;
    EXPECT_EQ(eci.Encode(), FamilyStatus::EciUnavailable);
    // A refused encode leaves the settings' last good symbol untouched.
    QrFamilyEncoder e;
    e.SetText("123");
    ASSERT_EQ(e.Encode(), FamilyStatus::Ok);
    const std::string before = e.VersionName();
    // Even M4-L, the roomiest symbol, stops at 35 digits, so 40 fit nowhere and minimalVersion
    // becomes 0 whatever the level.
    e.SetText(std::string(40, '1'));
    EXPECT_EQ(e.Encode(), FamilyStatus::TooLong);
    EXPECT_EQ(e.minimalVersion, 0);
    // Three digits would take M1 at level L; M2 follows from the default level, which is M.
    EXPECT_EQ(before, "M2");
}

}  // namespace
