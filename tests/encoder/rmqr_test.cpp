// rMQR symbols: every size at both levels filled to capacity and read back,
// the choice of the smallest area (or of a fixed height or width), and the
// settings the symbol lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/qr_family.h"
#include "tests/support/family_decode.h"

namespace {

using testsupport::LevelName;
using testsupport::RenderSymbol;
using L = ErrorCorrectionLevel;

// n characters of one mode: digits, upper case, lower case, Kanji.
std::string Text(int32_t mode, int32_t n) {
    // Indexed by mode. The first three units are ten one-byte characters each; the last is three
    // Kanji of two bytes each in Shift JIS.
    static const char* const kUnits[4] = {"1234567890", "KVADRIKS :", "kvadriks q", "\x93\xFA\x88\x9F\x96\x7B"};
    const std::string unit = kUnits[mode];
    const int32_t step = mode == 3 ? 2 : 1;
    std::string s;
    // Walks the unit and wraps at its end. A Kanji step of two bytes over a unit of six starts at
    // 0, 2 or 4, so no character is cut in half: four Kanji give characters 1, 2, 3, 1, which is 8
    // bytes for n = 4.
    for (int32_t i = 0; i < n; ++i) s += unit.substr(size_t(i * step) % unit.size(), size_t(step));
    return s;
}

// Characters at M and at H by mode (Numeric, Alphanumeric, Byte, Kanji), by
// version 1-32; the numeric, alphanumeric and byte columns are zint 2.11's.
const int32_t kCapacity[32][2][4] = {
    {{12, 7, 5, 3}, {5, 3, 2, 1}},         {{26, 16, 11, 6}, {14, 8, 6, 3}},
    {{45, 27, 19, 11}, {21, 13, 9, 5}},    {{64, 39, 27, 16}, {30, 18, 13, 8}},
    {{102, 62, 42, 26}, {54, 33, 22, 14}}, {{26, 16, 11, 6}, {14, 8, 6, 3}},
    {{47, 29, 20, 12}, {23, 14, 10, 6}},   {{71, 43, 30, 18}, {37, 23, 16, 9}},
    {{97, 59, 40, 25}, {49, 30, 20, 12}},  {{147, 89, 61, 38}, {75, 46, 31, 19}},
    {{14, 8, 6, 3}, {9, 6, 4, 2}},         {{42, 26, 18, 11}, {23, 14, 10, 6}},
    {{71, 43, 30, 18}, {33, 20, 14, 8}},   {{100, 60, 41, 25}, {52, 31, 21, 13}},
    {{133, 81, 55, 34}, {66, 40, 27, 17}}, {{198, 120, 82, 51}, {97, 59, 40, 25}},
    {{26, 16, 11, 6}, {14, 8, 6, 3}},      {{62, 37, 26, 16}, {28, 17, 12, 7}},
    {{88, 53, 36, 22}, {45, 27, 18, 11}},  {{124, 75, 51, 31}, {66, 40, 27, 17}},
    {{171, 104, 71, 44}, {80, 49, 33, 20}}, {{251, 152, 104, 64}, {126, 76, 52, 32}},
    {{76, 46, 31, 19}, {33, 20, 13, 8}},   {{112, 68, 46, 28}, {59, 36, 24, 15}},
    {{157, 95, 65, 40}, {71, 43, 29, 18}}, {{207, 126, 86, 53}, {111, 68, 46, 28}},
    {{301, 182, 125, 77}, {162, 98, 67, 41}}, {{90, 55, 37, 23}, {47, 28, 19, 12}},
    {{131, 79, 54, 33}, {63, 38, 26, 16}}, {{183, 111, 76, 47}, {87, 53, 36, 22}},
    {{236, 143, 98, 60}, {131, 79, 54, 33}}, {{361, 219, 150, 92}, {178, 108, 74, 46}},
};

// What the reader has to report for one image. It is stored apart because a single encoder makes
// all the symbols in turn and the reading comes after the last of them.
struct Made {
    std::string what;
    std::string text;
    std::string version;
    ErrorCorrectionLevel level;
};

// Each of the 256 combinations of version, level and mode is tried twice: the table's count must
// fit the fixed version, and one character more must be refused. The full symbols are collected as
// images and read in one call at the end.
TEST(Rmqr, EverySizeAndLevelAtCapacityReadsBack) {
    QrFamilyEncoder e;
    e.kind = SymbolKind::Rmqr;
    std::vector<Made> made;
    std::vector<testsupport::GreyImage> images;
    for (int32_t v = 1; v <= 32; ++v) {
        for (int32_t h = 0; h < 2; ++h) {
            const ErrorCorrectionLevel level = h ? L::H : L::M;
            for (int32_t m = 0; m < 4; ++m) {
                // Row v - 1 belongs to version v. For version 1 at M in numeric mode n is 12, so
                // 12 digits must encode and 13 must not.
                const int32_t n = kCapacity[v - 1][h][m];
                e.version = v;
                e.level = level;
                e.SetText(Text(m, n));
                const std::string what = "version " + std::to_string(v) + "-" + LevelName(level) + " mode " +
                                         std::to_string(m) + " x" + std::to_string(n);
                ASSERT_EQ(e.Encode(), FamilyStatus::Ok) << what;
                ASSERT_EQ(e.ChosenVersion(), v);
                // The version name and the image are taken before the next SetText and Encode,
                // which reuse the same encoder for the text that is too long. The two vectors grow
                // together, so made[i] describes images[i].
                made.push_back({what, Text(m, n), e.VersionName(), level});
                images.push_back(RenderSymbol(e, 3));
                // One character more, which in Kanji mode means two bytes. The version stays
                // fixed, so the encoder cannot escape to a larger size.
                e.SetText(Text(m, n + 1));
                EXPECT_EQ(e.Encode(), FamilyStatus::TooLong) << what;
            }
        }
    }
    // The capacity checks above have run by now; without the reader just the reading back is
    // skipped.
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    std::string error;
    const auto read = testsupport::ReadWithWasm(images, &error);
    ASSERT_TRUE(read.has_value()) << error;
    for (size_t i = 0; i < made.size(); ++i) {
        // Exactly one symbol must be found in each image. The check is an ASSERT because the next
        // line takes element 0, which does not exist when nothing was read.
        ASSERT_EQ((*read)[i].size(), 1u) << made[i].what;
        const testsupport::WasmSymbol& s = (*read)[i][0];
        EXPECT_EQ(s.format, "RMQRCode") << made[i].what;
        EXPECT_EQ(s.version, made[i].version) << made[i].what;
        EXPECT_EQ(s.ecLevel, LevelName(made[i].level)) << made[i].what;
        EXPECT_EQ(s.bytes, made[i].text) << made[i].what;
    }
}

// The automatic choice against every fixed size: the one taken holds the
// text and no size of smaller area does; a fixed height or width keeps to it.
TEST(Rmqr, SmallestAreaOrTheGivenHeightOrWidth) {
    // One text for each mode and some that mix them. By the capacity table, 140 digits at H fit
    // versions 27 and 32 alone (162 and 178 digits), so several of the limits below leave no size
    // for them.
    const std::string texts[] = {"1", "HELLO123", "hello world", "Kvadriks 2026 label", Text(0, 140),
                                 "https://example.com/kvadriks/" + Text(1, 40), Text(3, 20) + "0123456789"};
    struct Limit {
        int32_t height;
        int32_t width;
    };
    // Zero leaves a dimension free, so the first entry is the plain choice by area. The others fix
    // either the height or the width, never both.
    const Limit limits[] = {{0, 0}, {7, 0}, {13, 0}, {17, 0}, {0, 27}, {0, 99}, {0, 139}};
    QrFamilyEncoder e;
    e.kind = SymbolKind::Rmqr;
    for (const std::string& text : texts) {
        for (const ErrorCorrectionLevel level : {L::M, L::H}) {
            e.level = level;
            e.SetText(text);
            // Areas of the fixed sizes that hold the text.
            int32_t area[33] = {};
            // Indexed by version, so entry 0 stays unused and a best of 0 can stand for no size at
            // all. An area of 0 marks a version that does not hold the text.
            int32_t heights[33] = {};
            int32_t widths[33] = {};
            for (int32_t v = 1; v <= 32; ++v) {
                e.version = v;
                // The limit loop below leaves its last limit, width 139, in the encoder. It is
                // cleared so that the trials of fixed versions for the next level or text run
                // without it.
                e.rmqrHeight = e.rmqrWidth = 0;
                if (e.Encode() != FamilyStatus::Ok) continue;
                area[v] = e.Width() * e.Height();
                heights[v] = e.Height();
                widths[v] = e.Width();
            }
            // Works out the expected answer by brute force from the arrays, then lets the encoder
            // choose under the same limit and compares the two.
            for (const Limit& limit : limits) {
                int32_t best = 0;
                for (int32_t v = 1; v <= 32; ++v) {
                    if (area[v] == 0) continue;
                    if (limit.height && heights[v] != limit.height) continue;
                    if (limit.width && widths[v] != limit.width) continue;
                    // On equal areas the lower version stays. R7x99 and R9x77 both cover 693
                    // modules, so the check further down compares areas and not versions, and the
                    // encoder may settle such a tie either way.
                    if (best == 0 || area[v] < area[best]) best = v;
                }
                // Version 0 hands the choice to the encoder, within the height and width set next.
                e.version = 0;
                e.rmqrHeight = limit.height;
                e.rmqrWidth = limit.width;
                const FamilyStatus status = e.Encode();
                const std::string what = text.substr(0, 20) + " level " + LevelName(level) + " height " +
                                         std::to_string(limit.height) + " width " + std::to_string(limit.width);
                // A height or width that exists but has no size large enough must give TooLong,
                // not BadSetting.
                if (best == 0) {
                    EXPECT_EQ(status, FamilyStatus::TooLong) << what;
                    continue;
                }
                ASSERT_EQ(status, FamilyStatus::Ok) << what;
                EXPECT_EQ(e.Width() * e.Height(), area[best]) << what;
                EXPECT_TRUE(limit.height == 0 || e.Height() == limit.height) << what;
                EXPECT_TRUE(limit.width == 0 || e.Width() == limit.width) << what;
                // When the encoder chooses for itself, the minimal version it reports is the one
                // it took, under a limit as well.
                EXPECT_EQ(e.minimalVersion, e.ChosenVersion()) << what;
            }
        }
    }
}

// The ECI header (mode 111, then 8 or 16 bits) tells the reader the character set.
TEST(Rmqr, EciReadInItsCharacterSet) {
    struct Case {
        const char* what;
        std::string bytes;
        int32_t eci;
        std::string text;  // as the reader gives it, UTF-8
    };
    const Case cases[] = {
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e 2026", 26, "Gr\xC3\xBC\xC3\x9F" "e 2026"},
        {"ISO 8859-7", "\xE1\xE2\xE3 123", 9, "\xCE\xB1\xCE\xB2\xCE\xB3 123"},
        {"Shift JIS with Kanji mode", "\x93\xFA\x96\x7B", 20, "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"a designator of 16 bits", "ABC", 899, ""},
    };
    // One encoder serves all the cases, so each pass has to set both the text and the designator
    // again.
    QrFamilyEncoder e;
    e.kind = SymbolKind::Rmqr;
    e.version = 18;  // R13x43: the same count widths with and without the header
    std::vector<testsupport::GreyImage> images;
    for (const Case& c : cases) {
        e.SetText(c.bytes);
        // -1 means no header. This first encoding gives the bit count to compare with, and also
        // clears the designator left by the case before.
        e.eciDesignator = -1;
        ASSERT_EQ(e.Encode(), FamilyStatus::Ok);
        const int32_t plain = e.UsedBits();
        e.eciDesignator = c.eci;
        ASSERT_EQ(e.Encode(), FamilyStatus::Ok) << c.what;
        // The header costs 3 bits of mode plus the designator: 3 + 8 = 11 for designator 26, 3 +
        // 16 = 19 for 899. The data bits must not change.
        EXPECT_EQ(e.UsedBits(), plain + (c.eci < 128 ? 11 : 19)) << c.what;
        images.push_back(RenderSymbol(e, 3));
    }
    // ECI designators end at 999999, so this is the first value out of range. It is refused as a
    // setting, although the text still in the encoder fits.
    e.eciDesignator = 1000000;
    EXPECT_EQ(e.Encode(), FamilyStatus::BadSetting);
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    const auto read = testsupport::ReadWithWasm(images);
    ASSERT_TRUE(read.has_value());
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ((*read)[i].size(), 1u) << cases[i].what;
        EXPECT_EQ((*read)[i][0].bytes, cases[i].bytes) << cases[i].what;
        // The bytes must come back as they went in, whatever the designator; the text is those
        // bytes converted by the reader. A case with an empty text leaves the conversion
        // unchecked.
        EXPECT_TRUE(cases[i].text.empty() || (*read)[i][0].text == cases[i].text) << cases[i].what;
    }
}

// R7x43-M holding "12345": zint 2.11 draws the same matrix.
TEST(Rmqr, GoldenMatrix) {
    const std::vector<std::string> expected = {
        "1111111010101010101011101010101010101010111",
        "1000001001011000011110101100110011011000101",
        "1011101010111001000011110000011010111111111",
        "1011101001100011000100010101111011000010001",
        "1011101000100111111011111010001010010010101",
        "1000001011111111000110111111001000111010001",
        "1111111010101010101011101010101010101011111",
    };
    // The level is not set, so the matrix also depends on the encoder's default being M: another
    // level would change the format information and the error correction.
    QrFamilyEncoder e;
    e.kind = SymbolKind::Rmqr;
    e.version = 1;
    e.SetText("12345");
    ASSERT_EQ(e.Encode(), FamilyStatus::Ok);
    EXPECT_EQ(testsupport::MatrixRows(e), expected);
}

TEST(Rmqr, SettingsTheSymbolLacks) {
    struct Case {
        const char* what;
        std::string text;
        int32_t version;
        int32_t height;
        int32_t width;
        ErrorCorrectionLevel level;
        FamilyStatus status;
    };
    // The limits are one past what exists: version 33 after 32, 103 digits where height 7 ends at
    // 102 (version 5 at M), 27 digits where width 27 ends at 26 (version 17), 362 where the
    // largest symbol ends at 361. The level Q case has a valid fixed version, so it is the level
    // that must be refused.
    const Case cases[] = {
        {"level L", "1", 0, 0, 0, L::L, FamilyStatus::LevelUnavailable},
        {"level Q", "1", 5, 0, 0, L::Q, FamilyStatus::LevelUnavailable},
        {"version 33", "1", 33, 0, 0, L::M, FamilyStatus::BadSetting},
        {"even height", "1", 0, 8, 0, L::M, FamilyStatus::BadSetting},
        {"height 19", "1", 0, 19, 0, L::M, FamilyStatus::BadSetting},
        {"width 50", "1", 0, 0, 50, L::M, FamilyStatus::BadSetting},
        {"too long for height 7", Text(0, 103), 0, 7, 0, L::M, FamilyStatus::TooLong},
        {"too long for width 27", Text(0, 27), 0, 0, 27, L::M, FamilyStatus::TooLong},
        {"too long for any size", Text(0, 362), 0, 0, 0, L::M, FamilyStatus::TooLong},
        {"beyond the input buffer", Text(2, 5000), 0, 0, 0, L::M, FamilyStatus::TooLong},
    };
    for (const Case& c : cases) {
        // A new encoder for each case, so no setting carries over from the one before.
        QrFamilyEncoder e;
        e.kind = SymbolKind::Rmqr;
        e.SetText(c.text);
        e.version = c.version;
        e.rmqrHeight = c.height;
        e.rmqrWidth = c.width;
        e.level = c.level;
        EXPECT_EQ(e.Encode(), c.status) << c.what;
    }
}

}  // namespace
