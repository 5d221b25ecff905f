// The module-size search, the centring, the visible area, and what the main
// window's paint puts on the screen, pixel for pixel.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/main_window.h"
#include "tests/app/phone_session.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"
#include "image/screen_drawing.h"

namespace {

using phonetest::PhoneTest;

// Texts of known versions at level L (byte mode: 17 bytes fit version 1,
// 32 version 2; 2953 version 40).
const std::string kVersion1 = "abc";
const std::string kVersion2 = std::string(20, 'a');
const std::string kVersion40 = std::string(2900, 'a');

// Takes its input through the global CurrentText and leaves it changed. The level comes from
// CurrentLevel, which has to be L for the versions expected here: the 20-byte text would be
// version 3 at H.
int VersionOf(const std::string& text) {
    CurrentText = text;
    return (CreateSymbolEncoder(1)->Size() - 17) / 4;
}

struct SearchCase {
    const char* name;
    // Points at one of the strings above, which live as long as the program.
    const std::string* text;
    int32_t limit;
    int32_t moduleSize;
    int32_t imageWidth;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to PhoneTest. TestWithParam would bring in a second
// ::testing::Test base and make the fixture ambiguous.
class ModuleSizeSearch : public PhoneTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ModuleSizeSearch, TakesTheLargestSizeThatFits) {
    const SearchCase& c = GetParam();
    // The comma operator finishes the assignment before FindModuleSize runs; the search reads the
    // text from the global and takes only the limit as an argument.
    ModuleSizeChoice choice = (CurrentText = *c.text, FindModuleSize(c.limit));
    EXPECT_EQ(choice.moduleSize, c.moduleSize);
    EXPECT_EQ(choice.imageWidth, c.imageWidth);
}

// Widths are (17 + 4 * version + 8) * size: 29 * 6 = 174 for version 1 with the panel up, 33 * 7 =
// 231 for version 2, and 185 for version 40 at size 1, which is returned although the limit is
// 176.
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

// If a text had another version, the widths in the search cases would be wrong for a reason
// unrelated to the search.
TEST_F(PhoneTest, SearchTextsHaveTheirVersions) {
    EXPECT_EQ(VersionOf(kVersion1), 1);
    EXPECT_EQ(VersionOf(kVersion2), 2);
    EXPECT_EQ(VersionOf(kVersion40), 40);
}

TEST_F(PhoneTest, SearchUsesTheCurrentLevel) {
    // 20 bytes: version 2 at L, version 3 (29 modules) at H, where 2-H holds 14.
    CurrentText = kVersion2;
    // Has to be set before the search, which reads it. At H the width is 37 modules, so size 7
    // gives 259 and size 6 gives the expected 222; at L the answer would be 231.
    CurrentLevel = ErrorCorrectionLevel::H;
    EXPECT_EQ(FindModuleSize(240).imageWidth, (29 + 8) * 6);
}

struct CentreCase {
    const char* name;
    VisibleArea area;
    int32_t image;
    RECT expected;
};
void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.name; }

// Needs no PhoneTest: the rectangle depends on the arguments alone.
class Centring : public ::testing::TestWithParam<CentreCase> {};

TEST_P(Centring, CentresAtTheImageSizeWithTruncatingHalves) {
    const CentreCase& c = GetParam();
    // The image size is passed twice because symbols and the placeholder are square.
    RECT r = CentredRectangle(c.area, c.image, c.image);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

// Worked for the panel up: left (240 - 174) / 2 = 33, top (188 - 174) / 2 = 7, right 33 + 174 =
// 207, bottom 7 + 174 = 181. An image larger than the area gets a negative left and top and keeps
// its full size: -4 + 185 = 181.
INSTANTIATE_TEST_SUITE_P(
    Cases, Centring,
    ::testing::Values(CentreCase{"qvga_version1", {0, 26, 240, 268}, 232, {4, 18, 236, 250}},
                      CentreCase{"qvga_panel_up", {0, 26, 240, 188}, 174, {33, 7, 207, 181}},
                      // Overhangs equally; -9 / 2 and -35 / 2 truncate toward zero.
                      CentreCase{"version40_overhang", {0, 26, 176, 150}, 185, {-4, -17, 181, 168}},
                      CentreCase{"placeholder", {0, 26, 240, 268}, 220, {10, 24, 230, 244}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AreaCase {
    const char* profile;
    bool panelUp;
    VisibleArea expected;
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.profile << (c.panelUp ? " panel up" : " panel down"); }

class VisibleAreaOfProfile : public PhoneTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(VisibleAreaOfProfile, EndsAtThePanelOrAtItsPlace) {
    const AreaCase& c = GetParam();
    phonetest::UseProfile(c.profile);
    testctl::SetPanel(c.panelUp);
    // Starts from values that match no expectation, so a field left unwritten fails the test.
    VisibleArea area{-1, -1, -1, -1};
    ASSERT_TRUE(GetVisibleArea(area));
    EXPECT_EQ(area.left, c.expected.left);
    EXPECT_EQ(area.top, c.expected.top);
    EXPECT_EQ(area.width, c.expected.width);
    EXPECT_EQ(area.height, c.expected.height);
}

// The raised panel takes 80 rows from the height at QVGA (268 to 188) and 160 at VGA (536 to 376).
// Each VGA number is twice its QVGA counterpart, and the top stays put whatever the panel does.
INSTANTIATE_TEST_SUITE_P(Cases, VisibleAreaOfProfile,
                         ::testing::Values(AreaCase{"QVGA", false, {0, 26, 240, 268}},
                                           AreaCase{"QVGA", true, {0, 26, 240, 188}},
                                           AreaCase{"VGA", false, {0, 52, 480, 536}},
                                           AreaCase{"VGA", true, {0, 52, 480, 376}}));

// ---- The paint of the main window, read from the device screen. The
// client area starts below the 26-pixel task bar.

constexpr int kClientTop = 26;

// Draws the current text at the current level, so call it while both globals still hold what the
// window painted. The size is given by the caller, which makes the comparison independent of the
// window's own search.
testsupport::GreyImage SymbolImage(int32_t moduleSize) {
    std::unique_ptr<QrEncoder> encoder = CreateSymbolEncoder(moduleSize);
    BitmapBuffer bitmap = encoder->GetBitmap();
    return *testsupport::ReadBmp1(bitmap.data, bitmap.size);
}

// The placeholder picture as black and white would not do: compare colours.
int PlaceholderMismatches(const testctl::ScreenImage& screen, int x, int y) {
    HBITMAP picture = LoadBitmapW(ProgramInstance, MAKEINTRESOURCEW(IDB_PLACEHOLDER));
    // A memory device context compatible with the screen; the bitmap has to be selected into it
    // before GetPixel can read it.
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, picture);
    int wrong = 0;
    for (int row = 0; row < kPlaceholderSize; ++row)
        for (int column = 0; column < kPlaceholderSize; ++column) {
            COLORREF c = GetPixel(memory, column, row);
            // A COLORREF keeps red in the low byte, the grabbed screen keeps it in the high one,
            // so red and blue change places: 0x112233 becomes 0x332211.
            uint32_t want = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            // x and y are screen coordinates, so callers add kClientTop. The mask drops the top
            // byte, which carries no colour.
            if ((screen.At(x + column, y + row) & 0xFFFFFF) != want) ++wrong;
        }
    // The context goes first: GDI does not delete a bitmap that is still selected into one.
    DeleteDC(memory);
    DeleteObject(picture);
    return wrong;
}

// Runs the main window over the current text and grabs its first paint.
testctl::ScreenImage PaintedScreen(bool panelUp) {
    testctl::ScreenImage screen;
    // Queued before RunMainWindow because that call holds this thread until the window closes. The
    // panel is set before the grab so that the picture shows its state, and OK comes last to close
    // the window and let the call return. Capturing by reference is sound as screen outlives that
    // call.
    testctl::Queue([&] {
        testctl::SetPanel(panelUp);
        screen = testctl::GrabScreen();
        testctl::PressOk();
    });
    RunMainWindow();
    return screen;
}

struct PaintCase {
    const char* name;
    bool panelUp;
    int32_t moduleSize;
    int x, y;  // in the client area
};
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

class SymbolPaint : public PhoneTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(SymbolPaint, DrawsTheFittedSymbolCentredOnWhite) {
    const PaintCase& c = GetParam();
    CurrentText = kVersion1;
    testctl::ScreenImage screen = PaintedScreen(c.panelUp);
    testsupport::GreyImage symbol = SymbolImage(c.moduleSize);
    // The paint case is in client coordinates, so the symbol's top row on the screen is 26 + 18 =
    // 44 with the panel down.
    EXPECT_EQ(phonetest::Mismatches(screen, c.x, kClientTop + c.y, symbol), 0);
    // Left and right of the image, the area is white.
    int bottom = kClientTop + (c.panelUp ? 188 : 268);
    // The strips cover the full height of the visible area: with the panel down, columns from 0 to
    // 4 and from 236 to 240, where 236 is 4 + 232.
    EXPECT_EQ(phonetest::NonWhite(screen, 0, kClientTop, c.x, bottom), 0);
    EXPECT_EQ(phonetest::NonWhite(screen, c.x + symbol.width, kClientTop, 240, bottom), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SymbolPaint,
                         ::testing::Values(PaintCase{"panel_down", false, 8, 4, 18},
                                           PaintCase{"panel_up", true, 6, 33, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// All three pictures come from one run of the window, so the second and third can be right only if
// the panel change itself causes a new fit and paint. The symbol goes from size 8 at (4, 18) to
// size 6 at (33, 7) and back.
TEST_F(PhoneTest, RaisingAndLoweringThePanelRefitsTheSymbolAtOnce) {
    CurrentText = kVersion1;
    testctl::ScreenImage down, up, downAgain;
    testctl::Queue([&] {
        down = testctl::GrabScreen();
        testctl::SetPanel(true);
        up = testctl::GrabScreen();
        testctl::SetPanel(false);
        downAgain = testctl::GrabScreen();
        testctl::PressOk();
    });
    RunMainWindow();
    EXPECT_EQ(phonetest::Mismatches(down, 4, kClientTop + 18, SymbolImage(8)), 0);
    EXPECT_EQ(phonetest::Mismatches(up, 33, kClientTop + 7, SymbolImage(6)), 0);
    // Compares the whole screen, so remains of the smaller symbol or of the panel would show.
    // EXPECT_TRUE keeps a failure from printing every pixel.
    EXPECT_TRUE(downAgain.pixels == down.pixels);
}

struct PlaceholderCase {
    const char* name;
    std::string text;
    ErrorCorrectionLevel level;
};
void PrintTo(const PlaceholderCase& c, std::ostream* os) { *os << c.name; }

class PlaceholderPaint : public PhoneTest, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(PlaceholderPaint, ShowsThePictureAt10_24) {
    CurrentText = GetParam().text;
    CurrentLevel = GetParam().level;
    testctl::ScreenImage screen = PaintedScreen(false);
    // The picture is 220 pixels square: (240 - 220) / 2 = 10 and (268 - 220) / 2 = 24. Its right
    // edge at 230 is where the second white strip below begins.
    EXPECT_EQ(PlaceholderMismatches(screen, 10, kClientTop + 24), 0);
    EXPECT_EQ(phonetest::NonWhite(screen, 0, kClientTop, 10, kClientTop + 268), 0);
    EXPECT_EQ(phonetest::NonWhite(screen, 230, kClientTop, 240, kClientTop + 268), 0);
    // No symbol may be readable anywhere on the screen, which also rules out one left from an
    // earlier paint.
    EXPECT_EQ(phonetest::DecodeScreen(screen), std::nullopt);
}

// Three reasons for the picture: fewer than three bytes, more than level H can hold (1273 bytes),
// and broken double-byte text. In the last case 0x88 is a lead byte, and 0x20 lies below 0x40, the
// lowest trail byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceholderPaint,
    ::testing::Values(PlaceholderCase{"empty", "", ErrorCorrectionLevel::L},
                      PlaceholderCase{"one_byte", "a", ErrorCorrectionLevel::L},
                      PlaceholderCase{"two_bytes", "ab", ErrorCorrectionLevel::L},
                      // The encoder refuses these: the window shows the picture, not stale modules.
                      PlaceholderCase{"too_long_for_H", std::string(1300, 'a'), ErrorCorrectionLevel::H},
                      PlaceholderCase{"lone_lead_byte", "abc\x81", ErrorCorrectionLevel::L},
                      PlaceholderCase{"bad_trail_byte", "\x88\x20xyz", ErrorCorrectionLevel::L}),
    [](const auto& info) { return std::string(info.param.name); });

// Three bytes is the shortest text that gets a symbol; "ab" above still shows the picture.
TEST_F(PhoneTest, ThreeBytesMakeASymbol) {
    CurrentText = "xyz";
    EXPECT_EQ(phonetest::DecodeScreen(PaintedScreen(false)), "xyz");
}

TEST_F(PhoneTest, CheckSymbolNamesTheProblem) {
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
    };
    for (const auto& c : cases) {
        // CheckSymbol takes no arguments here, so text and level must both be set anew for each
        // case, or the previous case's values would be judged.
        CurrentText = c.text;
        CurrentLevel = c.level;
        EXPECT_EQ(CheckSymbol(), c.problem) << c.text.size() << " bytes";
    }
}

}  // namespace
