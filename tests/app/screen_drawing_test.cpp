// The visible area, and what the main window's paint puts on the screen,
// pixel for pixel.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/main_window.h"
#include "tests/support/phone_session.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"
#include "app/screen_drawing.h"

namespace {

using phonetest::PhoneTest;

// Three bytes, the shortest text drawn as a symbol, as ThreeBytesMakeASymbol and the two_bytes
// placeholder case show. The text fits version 1 with its 21 modules, and a margin of 4 modules on
// each side makes the image 29 modules wide.
const std::string kVersion1 = "abc";

// The area is expected in screen pixels of the profile, as left, top, width and height. VGA
// doubles each QVGA number, and a raised panel takes 80 rows in QVGA (268 - 188) and 160 in VGA.
struct AreaCase {
    const char* profile;
    bool panelUp;
    VisibleArea expected;
};
// GoogleTest finds this overload by its name and prints the case with it when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.profile << (c.panelUp ? " panel up" : " panel down"); }

class VisibleAreaOfProfile : public PhoneTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(VisibleAreaOfProfile, EndsAtThePanelOrAtItsPlace) {
    const AreaCase& c = GetParam();
    phonetest::UseProfile(c.profile);
    testctl::SetPanel(c.panelUp);
    // No case expects -1, so a field that GetVisibleArea leaves unset shows up as a mismatch.
    VisibleArea area{-1, -1, -1, -1};
    ASSERT_TRUE(GetVisibleArea(area));
    EXPECT_EQ(area.left, c.expected.left);
    EXPECT_EQ(area.top, c.expected.top);
    EXPECT_EQ(area.width, c.expected.width);
    EXPECT_EQ(area.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisibleAreaOfProfile,
                         ::testing::Values(AreaCase{"QVGA", false, {0, 26, 240, 268}},
                                           AreaCase{"QVGA", true, {0, 26, 240, 188}},
                                           AreaCase{"VGA", false, {0, 52, 480, 536}},
                                           AreaCase{"VGA", true, {0, 52, 480, 376}}));

// ---- The paint of the main window, read from the device screen. The
// client area starts below the 26-pixel task bar.

constexpr int kClientTop = 26;

// Builds the expected picture with the program's own encoder from CurrentText and CurrentLevel, so
// both must still hold the values the window painted with. The text has to be one the encoder
// accepts, because the image is taken without a check.
testsupport::GreyImage SymbolImage(int32_t moduleSize) {
    std::unique_ptr<QrEncoder> encoder = CreateSymbolEncoder(CurrentText, CurrentLevel, moduleSize);
    BitmapBuffer bitmap = encoder->GetBitmap();
    return *testsupport::ReadBmp1(bitmap.data, bitmap.size);
}

// The placeholder picture as black and white would not do: compare colours.
int PlaceholderMismatches(const testctl::ScreenImage& screen, int x, int y) {
    HBITMAP picture = LoadBitmapW(ProgramInstance, MAKEINTRESOURCEW(IDB_PLACEHOLDER));
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, picture);
    int wrong = 0;
    for (int row = 0; row < kPlaceholderSize; ++row)
        for (int column = 0; column < kPlaceholderSize; ++column) {
            COLORREF c = GetPixel(memory, column, row);
            // COLORREF keeps red in the lowest byte while the screen image keeps it in the highest
            // of three, so red and blue swap places: 0x00332211 becomes 0x112233. The comparison
            // then masks off the screen's top byte.
            uint32_t want = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            if ((screen.At(x + column, y + row) & 0xFFFFFF) != want) ++wrong;
        }
    // The picture is still selected into the memory context, and GDI does not delete a selected
    // bitmap, so the context has to go first.
    DeleteDC(memory);
    DeleteObject(picture);
    return wrong;
}

// Runs the main window over the current text and grabs its first paint.
testctl::ScreenImage PaintedScreen(bool panelUp) {
    testctl::ScreenImage screen;
    // Queued before RunMainWindow, which runs the window the steps act on. The lambda fills the
    // local screen by reference, so it has to finish before this function returns; pressing OK
    // last ends the run.
    testctl::Queue([&] {
        testctl::SetPanel(panelUp);
        screen = testctl::GrabScreen();
        testctl::PressOk();
    });
    RunMainWindow();
    return screen;
}

// Expected module size and top left corner of the symbol image, margin included. Both follow from
// the QVGA area of 240 by 268 pixels, or 240 by 188 with the panel up.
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
    EXPECT_EQ(phonetest::Mismatches(screen, c.x, kClientTop + c.y, symbol), 0);
    // Left and right of the image, the area is white.
    int bottom = kClientTop + (c.panelUp ? 188 : 268);
    // The right edge and the bottom are exclusive ends: with the panel up this looks at columns 0
    // to 32 and at rows 26 to 213.
    EXPECT_EQ(phonetest::NonWhite(screen, 0, kClientTop, c.x, bottom), 0);
    EXPECT_EQ(phonetest::NonWhite(screen, c.x + symbol.width, kClientTop, 240, bottom), 0);
}

// Panel down: 240 / 29 gives size 8, an image of 232 pixels, at x (240 - 232) / 2 = 4 and y (268 -
// 232) / 2 = 18. Panel up: 188 / 29 gives size 6, 174 pixels, at x 33 and y 7.
INSTANTIATE_TEST_SUITE_P(Cases, SymbolPaint,
                         ::testing::Values(PaintCase{"panel_down", false, 8, 4, 18},
                                           PaintCase{"panel_up", true, 6, 33, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefitCase {
    const char* name;
    std::string text;
    int32_t downSize;  // module size and client position with the panel down
    int downX, downY;
    int32_t upSize;  // and raised
    int upX, upY;
};
void PrintTo(const RefitCase& c, std::ostream* os) { *os << c.name; }

class PanelRefit : public PhoneTest, public ::testing::WithParamInterface<RefitCase> {};

// Takes the three pictures within one run of the window, so the second and third show how it
// reacts to the panel and not a fresh start. Nothing waits between moving the panel and grabbing,
// which is the "at once" of the name.
TEST_P(PanelRefit, RaisingAndLoweringThePanelRefitsTheSymbolAtOnce) {
    const RefitCase& c = GetParam();
    CurrentText = c.text;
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
    EXPECT_EQ(phonetest::Mismatches(down, c.downX, kClientTop + c.downY, SymbolImage(c.downSize)), 0);
    EXPECT_EQ(phonetest::Mismatches(up, c.upX, kClientTop + c.upY, SymbolImage(c.upSize)), 0);
    // Compares the complete screen, so remains of the raised panel or of the smaller symbol would
    // count anywhere, not just where the symbol stands.
    EXPECT_TRUE(downAgain.pixels == down.pixels);
    // Where the raised symbol stood, above the lowered one, it is white again.
    EXPECT_EQ(phonetest::NonWhite(downAgain, 0, kClientTop, 240, kClientTop + c.downY), 0);
}

// Version 40 has 177 modules, 185 with the margin. At size 1 that gives x (240 - 185) / 2 = 27,
// rounded down, and y 41 or 1. Only level L holds 2900 bytes, so the case relies on the level in
// force when the test starts.
INSTANTIATE_TEST_SUITE_P(Cases, PanelRefit,
                         ::testing::Values(RefitCase{"version_1", kVersion1, 8, 4, 18, 6, 33, 7},
                                           // 185 pixels fit both areas at size 1: only the rows move.
                                           RefitCase{"version_40", std::string(2900, 'a'), 1, 27, 41, 1, 27, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlaceholderCase {
    const char* name;
    std::string text;
    ErrorCorrectionLevel level;
};
void PrintTo(const PlaceholderCase& c, std::ostream* os) { *os << c.name; }

class PlaceholderPaint : public PhoneTest, public ::testing::WithParamInterface<PlaceholderCase> {};

// The white strips end at column 10 and begin again at 230, which leaves 220 columns for the
// picture. Centred in 240 by 268 that gives x 10 and y (268 - 220) / 2 = 24. The last check makes
// sure that no symbol can be read from the screen.
TEST_P(PlaceholderPaint, ShowsThePictureAt10_24) {
    CurrentText = GetParam().text;
    CurrentLevel = GetParam().level;
    testctl::ScreenImage screen = PaintedScreen(false);
    EXPECT_EQ(PlaceholderMismatches(screen, 10, kClientTop + 24), 0);
    EXPECT_EQ(phonetest::NonWhite(screen, 0, kClientTop, 10, kClientTop + 268), 0);
    EXPECT_EQ(phonetest::NonWhite(screen, 230, kClientTop, 240, kClientTop + 268), 0);
    EXPECT_EQ(phonetest::DecodeScreen(screen), std::nullopt);
}

// The first three cases are too short for a symbol. 1300 bytes exceed the 1273 that level H can
// hold but would fit level L, so that case depends on its level. The last two are longer than two
// bytes, so their length is not what keeps the symbol away.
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

TEST_F(PhoneTest, ThreeBytesMakeASymbol) {
    CurrentText = "xyz";
    EXPECT_EQ(phonetest::DecodeScreen(PaintedScreen(false)), "xyz");
}

}  // namespace
