// The module-size search, the centring and the symbol check, without the
// device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "image/screen_fit.h"

namespace {

// Texts of known versions at level L (byte mode: 17 bytes fit version 1,
// 32 version 2; 2953 version 40).
const std::string kVersion1 = "abc";
// More than the 17 bytes of version 1, less than the 32 of version 2.
const std::string kVersion2 = std::string(20, 'a');
// Version 39 holds 2809 bytes at level L, so 2900 needs version 40.
const std::string kVersion40 = std::string(2900, 'a');

// Inverts side = 17 + 4 * version: a side of 25 modules gives (25 - 17) / 4 = 2. The module size
// passed has no part in it, as Size() counts modules.
int VersionOf(const std::string& text) {
    return (CreateSymbolEncoder(text, ErrorCorrectionLevel::L, 1)->Size() - 17) / 4;
}

struct SearchCase {
    const char* name;
    const std::string* text;
    int32_t limit;
    int32_t moduleSize;
    int32_t imageWidth;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class ModuleSizeSearch : public ::testing::TestWithParam<SearchCase> {};

// The width is (modules + 8) * module size, the 8 being the quiet zone of four modules on both
// sides.
TEST_P(ModuleSizeSearch, TakesTheLargestSizeThatFits) {
    const SearchCase& c = GetParam();
    ModuleSizeChoice choice = FindModuleSize(*c.text, ErrorCorrectionLevel::L, c.limit);
    EXPECT_EQ(choice.moduleSize, c.moduleSize);
    EXPECT_EQ(choice.imageWidth, c.imageWidth);
}

// Version 1 is 29 modules wide with its quiet zone: 29 * 8 = 232 fits 240, while for 188 size 7
// gives 203 and size 6 gives 174. Version 2 is 33 wide: 33 * 7 = 231 just fits 231, and a limit of
// 230 drops it to 33 * 6 = 198. Version 40 is 185 wide even at size 1, so the result may exceed
// the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleSizeSearch,
    ::testing::Values(
        // 12 .. 9 give 348, 319, 290, 261: too wide for 240.
        SearchCase{"version1_panel_down", &kVersion1, 240, 8, 232},
        SearchCase{"version1_panel_up", &kVersion1, 188, 6, 174},
        SearchCase{"exactly_as_wide_as_the_limit", &kVersion2, 231, 7, 231},
        SearchCase{"one_pixel_short", &kVersion2, 230, 6, 198},
        SearchCase{"nothing_fits_size_1_all_the_same", &kVersion40, 176, 1, 185},
        SearchCase{"largest_size_when_room_enough", &kVersion1, 1000, 12, 348}),
    [](const auto& info) { return std::string(info.param.name); });

// The search as the screen first ran it: a fresh encoder and an in-memory
// bitmap for every size from 12 down, until one fits or size 1 is reached.
ModuleSizeChoice TrialSearch(std::string_view text, ErrorCorrectionLevel level, int32_t limit) {
    // The loop has no condition of its own; the test for the smallest size below is what ends it.
    for (int32_t size = kLargestModuleSize;; --size) {
        std::unique_ptr<QrEncoder> trial = CreateSymbolEncoder(text, level, size);
        // The pixels are not looked at; only the width reported afterwards decides.
        trial->GetBitmap();
        const int32_t width = trial->GetImageGeometry().imageWidth;
        // At the smallest size the width is returned even when it is over the limit, so limits of
        // 0 or -5 still give an answer.
        if (width <= limit || size == kSmallestModuleSize) return {size, width};
    }
}

// One encode and the arithmetic choose what the trials chose, and the
// fitted encoder draws the very bytes the trials' final encoder drew.
TEST(ScreenFit, FitMatchesTheTrialSearch) {
    // The space after \xEA in the last text is needed: a hex escape runs on through hex digits and
    // would swallow the "abc".
    std::vector<std::string> texts = {"abc", "01234567", "HELLO WORLD", std::string(20, 'a'),
                                      "MECARD:N:Kvadriks;TEL:0123456789;;", "\x93\xFA\x96\x7B\x8C\xEA abc"};
    for (int length : {60, 150, 400, 900, 1500, 2300}) {
        std::string text;
        // Yields single-byte characters from '!' to 'z', so no text is refused for a bad double
        // byte. As 37 and 90 share no factor, all 90 characters appear before the pattern repeats:
        // '!', 'F', 'k', '6' and so on.
        for (int i = 0; i < length; ++i) text += char('!' + (i * 37) % 90);
        texts.push_back(text);
    }
    // Includes both sides of the widths where the choice changes: 28 and 29 around version 1 at
    // size 1, 231 and 232 around version 1 at size 8, 2219 and 2220 around version 40 at size 12
    // (185 * 12).
    const int32_t limits[] = {-5, 0, 1, 28, 29, 100, 174, 188, 231, 232, 240, 268, 480, 2219, 2220, 5000};
    for (const std::string& text : texts) {
        for (ErrorCorrectionLevel level :
             {ErrorCorrectionLevel::L, ErrorCorrectionLevel::M, ErrorCorrectionLevel::Q, ErrorCorrectionLevel::H}) {
            // Some texts do not fit the stronger levels, such as 1500 bytes at H. Those pairs are
            // left out, since neither search has a symbol to measure.
            if (CheckSymbol(text, level) != SymbolProblem::None) continue;
            for (int32_t limit : limits) {
                const ModuleSizeChoice expected = TrialSearch(text, level, limit);
                FittedSymbol fitted = FitSymbol(text, level, limit);
                const std::string where = std::to_string(text.size()) + " bytes, level " +
                                          std::to_string(int(level)) + ", limit " + std::to_string(limit);
                ASSERT_EQ(fitted.choice.moduleSize, expected.moduleSize) << where;
                ASSERT_EQ(fitted.choice.imageWidth, expected.imageWidth) << where;
                // The search alone and the search that also hands back an encoder must agree.
                EXPECT_EQ(FindModuleSize(text, level, limit).moduleSize, expected.moduleSize) << where;
                // TrialSearch returns only numbers and its encoders are gone by now, so the
                // reference image is drawn afresh at the chosen size.
                std::unique_ptr<QrEncoder> drawn = CreateSymbolEncoder(text, level, expected.moduleSize);
                const BitmapBuffer want = drawn->GetBitmap();
                const BitmapBuffer got = fitted.encoder->GetBitmap();
                // Must stop the test on a mismatch: memcmp reads want.size bytes from both
                // buffers.
                ASSERT_EQ(got.size, want.size) << where;
                ASSERT_EQ(std::memcmp(got.data, want.data, want.size), 0) << where;
                EXPECT_EQ(fitted.encoder->GetImageGeometry().imageWidth, expected.imageWidth) << where;
            }
        }
    }
}

// Guards the search table above, whose widths hold only for these versions.
TEST(ScreenFit, SearchTextsHaveTheirVersions) {
    EXPECT_EQ(VersionOf(kVersion1), 1);
    EXPECT_EQ(VersionOf(kVersion2), 2);
    EXPECT_EQ(VersionOf(kVersion40), 40);
}

// The result tells the levels apart: at H, 37 * 7 = 259 is too wide, leaving 37 * 6 = 222, whereas
// a search that ignored the level would return 33 * 7 = 231.
TEST(ScreenFit, SearchUsesTheGivenLevel) {
    // 20 bytes: version 2 at L, version 3 (29 modules) at H, where 2-H holds 14.
    EXPECT_EQ(FindModuleSize(kVersion2, ErrorCorrectionLevel::H, 240).imageWidth, (29 + 8) * 6);
}

// The area is given as left, top, width and height, the expected rectangle as left, top, right and
// bottom.
struct CentreCase {
    const char* name;
    VisibleArea area;
    int32_t image;
    ImageRectangle expected;
};
void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.name; }

class Centring : public ::testing::TestWithParam<CentreCase> {};

// The rectangle is relative to the area, so the area's top of 26 does not appear in it: for an
// image of 232 in 240 by 268, left is (240 - 232) / 2 = 4 and top is (268 - 232) / 2 = 18. Right
// and bottom are those plus 232.
TEST_P(Centring, CentresAtTheImageSizeWithTruncatingHalves) {
    const CentreCase& c = GetParam();
    ImageRectangle r = CentredRectangle(c.area, c.image, c.image);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Centring,
    ::testing::Values(CentreCase{"qvga_version1", {0, 26, 240, 268}, 232, {4, 18, 236, 250}},
                      CentreCase{"qvga_panel_up", {0, 26, 240, 188}, 174, {33, 7, 207, 181}},
                      // Overhangs equally; -9 / 2 and -35 / 2 truncate toward zero.
                      CentreCase{"version40_overhang", {0, 26, 176, 150}, 185, {-4, -17, 181, 168}},
                      CentreCase{"placeholder", {0, 26, 240, 268}, 220, {10, 24, 230, 244}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both ends of each rule: two bytes against three, 1300 bytes at L against H, whose largest
// symbol holds 1273, and the last usable Kanji code. That code packs as 0xEBBF - 0xC140 = 0x2A7F,
// then 0x2A * 0xC0 + 0x7F = 8191, the largest 13-bit value.
TEST(ScreenFit, CheckSymbolNamesTheProblem) {
    struct {
        std::string text;
        ErrorCorrectionLevel level;
        SymbolProblem problem;
    } cases[] = {
        {"ab", ErrorCorrectionLevel::L, SymbolProblem::TooShort},
        {"abc", ErrorCorrectionLevel::H, SymbolProblem::None},
        {std::string(1300, 'a'), ErrorCorrectionLevel::L, SymbolProblem::None},
        {std::string(1300, 'a'), ErrorCorrectionLevel::H, SymbolProblem::TooLong},
        {"abc\x81", ErrorCorrectionLevel::L, SymbolProblem::BadDoubleByte},
        // 0xEBBF is the last Kanji code; 0xEBC0 and up need more than 13 bits.
        {"abc\xEB\xBF", ErrorCorrectionLevel::L, SymbolProblem::None},
        {"abc\xEB\xC0", ErrorCorrectionLevel::L, SymbolProblem::BadDoubleByte},
        {"abc\xEB\xFC", ErrorCorrectionLevel::L, SymbolProblem::BadDoubleByte},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckSymbol(c.text, c.level), c.problem) << c.text.size() << " bytes";
}

}  // namespace
