// The program's popups, boxes and windows as they show on the phone's screen
// in both profiles: inside the screen, and on the VGA screen at exactly twice
// the size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"
#include "app/window_support.h"
#include "tests/support/phone_session.h"

namespace {

using phonetest::PhoneTest;
using testctl::Queue;

constexpr int kLevelPopupPosition = 7;  // "Коррекция ошибок" in "Опции"

// Opens "Опции" and picks the command, as a user would.
void Pick(UINT id) {
    testctl::OpenPopup(0);
    testctl::PickCommand(id);
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

bool Inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom &&
           Width(r) > 0 && Height(r) > 0;
}

std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Everything shown on one screen, as a user opens it.
struct Shown {
    RECT desktop{};
    std::vector<RECT> options;  // "Опции" and its level submenu
    std::vector<RECT> help;     // "Справка"
    std::vector<RECT> edit;     // the edit window's "Опции" and "Изменить"
    RECT about{};
    RECT closeButton{};
    int closeText = 0;
    testctl::ScreenImage screenWithAbout;
    RECT shortBox{};
    RECT longBox{};
    int longLines = 0;
    ErrorCorrectionLevel level = ErrorCorrectionLevel::L;
};

Shown ShowEverything() {
    Shown shown;
    testctl::RecordMessageBoxes(false);
    testctl::SetClipboardText(std::u16string(5000, u'7'));  // cut to 4095 digits: a long message
    Queue([&] {
        shown.desktop = testctl::DesktopRect();
        testctl::TapSoftKey(0);
        testctl::TapSubmenu(kLevelPopupPosition);
        shown.options = testctl::PopupRects();
        testctl::TapMenuItem(IDM_LEVEL_M);
    });
    Queue([] {});  // the tapped command arrives after the popup closed
    Queue([&] {
        shown.level = CurrentLevel;
        testctl::TapSoftKey(1);
        shown.help = testctl::PopupRects();
        testctl::TapMenuItem(IDM_ABOUT);
    });
    Queue([] {});
    Queue([&] {
        HWND about = testctl::Foreground();
        GetWindowRect(about, &shown.about);
        GetWindowRect(GetDlgItem(about, IDC_CLOSE), &shown.closeButton);
        shown.closeText = testctl::DialogTextWidth(u"Закрыть");
        shown.screenWithAbout = testctl::GrabScreen();
        testctl::ClickItem(IDC_CLOSE);
    });
    Queue([] { Pick(IDM_EDIT_CURRENT); });
    Queue([&] {
        for (int key : {0, 1}) {
            testctl::TapSoftKey(key);
            for (const RECT& r : testctl::PopupRects()) shown.edit.push_back(r);
        }
        testctl::CloseForeground();
    });
    Queue([] {
        CurrentText.clear();
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_STORE_DEFAULT);  // "現在バーコードがありません。"
    });
    Queue([&] {
        shown.shortBox = testctl::MessageBoxRect();
        testctl::PressMessageBoxButton(IDOK);
    });
    Queue([] {
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_IMPORT_CLIPBOARD);
    });
    Queue([&] {
        shown.longBox = testctl::MessageBoxRect();
        shown.longLines = testctl::MessageBoxLines();
        testctl::PressMessageBoxButton(IDOK);
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    testctl::RecordMessageBoxes(true);
    return shown;
}

void ExpectInsideTheScreen(const Shown& s) {
    const RECT& d = s.desktop;
    ASSERT_EQ(s.options.size(), 2u);
    ASSERT_EQ(s.help.size(), 1u);
    ASSERT_EQ(s.edit.size(), 2u);
    for (const RECT& r : {s.options[0], s.options[1], s.help[0], s.edit[0], s.edit[1], s.about, s.shortBox, s.longBox})
        EXPECT_TRUE(Inside(r, d)) << Show(r) << " outside " << Show(d);
    // Menus open upward from their soft key, standing on the menu bar; the
    // submenu overlaps its parent rather than leave the screen.
    EXPECT_EQ(s.options[0].bottom, d.bottom);
    EXPECT_EQ(s.help[0].bottom, d.bottom);
    EXPECT_EQ(s.options[0].left, d.left);
    EXPECT_EQ(s.help[0].right, d.right);
    EXPECT_LT(s.options[1].left, s.options[0].right);
    // A long message wraps inside the screen's width.
    EXPECT_LE(Width(s.longBox), Width(d));
    EXPECT_GE(s.longLines, 2);
    EXPECT_EQ(s.level, ErrorCorrectionLevel::M);
    // "Закрыть" in a proportional face fits its button, with room to spare.
    EXPECT_GT(s.closeText, 0);
    EXPECT_LT(s.closeText, Width(s.closeButton) * 9 / 10);
}

TEST_F(PhoneTest, PopupsBoxesAndWindowsStayInsideTheScreenAndDoubleOnVga) {
    Shown qvga = ShowEverything();
    {
        SCOPED_TRACE("QVGA");
        ExpectInsideTheScreen(qvga);
        EXPECT_EQ(qvga.desktop.right, 240);
    }
    phonetest::UseProfile("VGA");
    Shown vga = ShowEverything();
    {
        SCOPED_TRACE("VGA");
        ExpectInsideTheScreen(vga);
        EXPECT_EQ(vga.desktop.right, 480);
    }
    auto doubled = [](const RECT& small, const RECT& large) {
        EXPECT_EQ(Width(large), 2 * Width(small)) << Show(small) << " and " << Show(large);
        EXPECT_EQ(Height(large), 2 * Height(small)) << Show(small) << " and " << Show(large);
        EXPECT_EQ(large.left, 2 * small.left) << Show(small) << " and " << Show(large);
        EXPECT_EQ(large.top, 2 * small.top) << Show(small) << " and " << Show(large);
    };
    for (size_t i = 0; i < 2 && i < qvga.options.size() && i < vga.options.size(); ++i)
        doubled(qvga.options[i], vga.options[i]);
    if (!qvga.help.empty() && !vga.help.empty()) doubled(qvga.help[0], vga.help[0]);
    for (size_t i = 0; i < qvga.edit.size() && i < vga.edit.size(); ++i) doubled(qvga.edit[i], vga.edit[i]);
    doubled(qvga.about, vga.about);
    doubled(qvga.shortBox, vga.shortBox);
    doubled(qvga.longBox, vga.longBox);
    EXPECT_EQ(vga.longLines, qvga.longLines);

    // The about picture: every pixel of it doubled on VGA, exactly (the part
    // above the button, which lies over it).
    int border = 1;
    int wrong = 0, compared = 0;
    for (int y = qvga.about.top + border; y < qvga.closeButton.top; ++y)
        for (int x = qvga.about.left + border; x < qvga.about.right - border; ++x) {
            uint32_t small = qvga.screenWithAbout.At(x, y);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    ++compared;
                    if (vga.screenWithAbout.At(2 * x + dx, 2 * y + dy) != small) ++wrong;
                }
        }
    EXPECT_GT(compared, 4 * 200 * 100);
    EXPECT_EQ(wrong, 0);
}

// A contact card typed with the panel's keys alone: capitals, digits, the
// symbols of a URL and an address, Cyrillic, and Enter.
TEST_F(PhoneTest, PanelKeysTypeAWholeContactCard) {
    const std::u16string card =
        u"MECARD:N:Иванов,Иван;TEL:+7-900-123-45-67;EMAIL:ivan_petrov@example.ru;"
        u"URL:https://example.ru/a?b=1&c=2;NOTE:Ёлка 100%!;;";
    for (const char* profile : {"QVGA", "VGA"}) {
        SCOPED_TRACE(profile);
        phonetest::UseProfile(profile);
        CurrentText.clear();
        Queue([] { Pick(IDM_EDIT_CURRENT); });
        Queue([&] {
            testctl::FocusItem(IDC_EDIT);
            testctl::SetPanel(true);
            EXPECT_TRUE(testctl::TapKeys(card + u"\nx\b"));
            testctl::PressOk();
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();
        EXPECT_EQ(CurrentText, phonetest::ToDevice(card + u"\r\n"));
        testctl::SetPanel(false);
    }
}

// The standard controls' own metrics double on VGA as well: the edit
// field's scroll bar and text inset, the file list's scroll bar, the type
// box's arrow, the name field's inset.
TEST_F(PhoneTest, ControlMetricsDoubleOnVga) {
    std::vector<int> field[2], dialog[2];
    for (int profile = 0; profile < 2; ++profile) {
        phonetest::UseProfile(profile ? "VGA" : "QVGA");
        CurrentText = "metrics";
        Queue([] { Pick(IDM_EDIT_CURRENT); });
        Queue([&, profile] {
            testctl::FocusItem(IDC_EDIT);
            field[profile] = testctl::EditFieldMetrics();
            testctl::PressOk();
        });
        Queue([] { Pick(IDM_IMPORT_FILE); });
        Queue([&, profile] {
            dialog[profile] = testctl::ShownFileDialog().metrics;
            testctl::FinishFileDialog(false);
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();
    }
    ASSERT_EQ(field[0].size(), 3u);
    ASSERT_EQ(dialog[0].size(), 3u);
    ASSERT_EQ(field[1].size(), 3u);
    ASSERT_EQ(dialog[1].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GT(field[0][i], 0) << i;
        EXPECT_EQ(field[1][i], 2 * field[0][i]) << i;
        EXPECT_GT(dialog[0][i], 0) << i;
        EXPECT_EQ(dialog[1][i], 2 * dialog[0][i]) << i;
    }
}

// Every key's label keeps clear of its key's edges, on every page and in
// both profiles (the "_" sits below the line and touched the edge).
TEST_F(PhoneTest, PanelKeyLabelsKeepClearOfTheKeysEdges) {
    for (const char* profile : {"QVGA", "VGA"}) {
        SCOPED_TRACE(profile);
        phonetest::UseProfile(profile);
        CurrentText.clear();
        int checked = 0;
        Queue([] { Pick(IDM_EDIT_CURRENT); });
        Queue([&] {
            testctl::FocusItem(IDC_EDIT);
            testctl::SetPanel(true);
            int s = testctl::DesktopRect().right / 240;
            for (const char16_t* page : {u"q", u"_", u"ж"}) {
                testctl::TapKeys(page);  // leaves the panel on the page of that key
                testctl::ScreenImage screen = testctl::GrabScreen();
                for (const testctl::PanelKey& key : testctl::PanelKeys()) {
                    SCOPED_TRACE(phonetest::ToDevice(key.label));
                    int top = key.place.bottom, bottom = key.place.top;
                    for (int y = key.place.top; y < key.place.bottom; ++y)
                        for (int x = key.place.left; x < key.place.right; ++x) {
                            uint32_t p = screen.At(x, y);
                            if (((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96) {
                                top = std::min(top, y);
                                bottom = std::max(bottom, y);
                            }
                        }
                    if (bottom < top) continue;  // no dark ink (a space)
                    ++checked;
                    EXPECT_GE(top - key.place.top, 2 * s);
                    EXPECT_GE(key.place.bottom - 1 - bottom, 2 * s);
                }
            }
            testctl::PressOk();
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();
        testctl::SetPanel(false);
        EXPECT_GT(checked, 90);
    }
}

}  // namespace
