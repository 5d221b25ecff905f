// The edit window, opened from the main window as a user does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/edit_window.h"
#include "app/main_window.h"
#include "tests/support/phone_session.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"
#include "app/window_support.h"

namespace {

using phonetest::MessageTexts;
using phonetest::PhoneTest;
using testctl::Queue;

// Opens the edit window from the main window; steps run inside it and end
// it themselves; then the main window is left.
void RunEditWith(std::function<void()> steps) {
    // All steps are queued before RunMainWindow, which runs them and returns once the main window
    // has been left. The order matters: the first step opens the edit window, the caller's steps
    // run in it, and the last OK goes to the main window. If the caller's steps did not close the
    // edit window, that OK would go to it instead.
    Queue([] {
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_EDIT_CURRENT);
    });
    Queue(std::move(steps));
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
}

// Looked up afresh at each call in whatever window is in front, so it finds the field only while
// the edit window is the foreground window.
HWND Field() { return GetDlgItem(testctl::Foreground(), IDC_EDIT); }

std::u16string FieldText() {
    HWND field = Field();
    // One unit more than the length, because the size given to GetWindowTextW counts the closing
    // zero while its result does not. For "abc" the buffer has 4 units, 3 are copied, and the
    // second resize drops the zero.
    std::u16string text(size_t(GetWindowTextLengthW(field)) + 1, u'\0');
    text.resize(size_t(GetWindowTextW(field, text.data(), int(text.size()))));
    return text;
}

// Gives one line more than there are CR LF breaks: an empty text is one empty line, and "a\r\n" is
// "a" and an empty line. A lone CR or LF does not split.
std::vector<std::u16string> Lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

class RoundTrip : public PhoneTest, public ::testing::WithParamInterface<std::u16string> {};

TEST_P(RoundTrip, OpeningAndSavingGivesTheSameText) {
    CurrentText = phonetest::ToDevice(GetParam());
    // Kept as device bytes, so the last comparison also catches a change that would look the same
    // after conversion to UTF-16.
    std::string before = CurrentText;
    std::u16string shown;
    RunEditWith([&] {
        shown = FieldText();
        testctl::PressOk();
    });
    EXPECT_TRUE(shown == GetParam());
    EXPECT_EQ(CurrentText, before);
    EXPECT_TRUE(MessageTexts().empty());
}

// The texts cover nothing at all, single bytes, two-byte characters with a final line break that
// must survive, and half-width katakana next to Cyrillic.
INSTANTIATE_TEST_SUITE_P(Texts, RoundTrip,
                         ::testing::Values(u"", u"plain ascii", u"名前\r\nTEL:09012345678\r\n",
                                           u"\uFF96\uFF90\uFF76\uFF9E\uFF85 Квадрикс"));

TEST_F(PhoneTest, DocomoTemplateIsOneLineAndBecomesTheSymbol) {
    std::u16string field;
    std::optional<std::string> shown;
    // The steps are queued one by one instead of through RunEditWith, because the main window has
    // to be looked at between saving and leaving.
    Queue([] {
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_EDIT_CURRENT);
    });
    Queue([&] {
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_TEMPLATE_DOCOMO);
        field = FieldText();
        EXPECT_TRUE(CurrentText.empty());  // the template changes only the field
        // Saves through the menu command, where most other tests here press OK.
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_SAVE);
    });
    Queue([&] {
        // The symbol must be read from the screen before OK closes the main window.
        shown = phonetest::DecodeScreen(testctl::GrabScreen());
        testctl::PressOk();
    });
    RunMainWindow();
    const std::u16string head = u"MECARD:N:名前;SOUND:\uFF96\uFF90\uFF76\uFF9E\uFF85;TEL:09012345678;EMAIL:";
    const std::u16string tail = u";ADR:住所;;";
    // Strictly greater, so that something is left between head and tail. It also keeps the size
    // subtraction below from wrapping round.
    ASSERT_GT(field.size(), head.size() + tail.size());
    EXPECT_TRUE(field.compare(0, head.size(), head) == 0);
    EXPECT_TRUE(field.compare(field.size() - tail.size(), tail.size(), tail) == 0);
    std::u16string address = field.substr(head.size(), field.size() - head.size() - tail.size());
    // More than twelve characters, since the ending compared here is twelve long by itself: the
    // part before it must not be empty.
    EXPECT_TRUE(address.size() > 12 && address.substr(address.size() - 12) == u"@example.com");
    EXPECT_EQ(field.find(u'\n'), std::u16string::npos);
    // With the next check this follows the text all the way: field, saved device bytes, then the
    // bytes decoded from the symbol on the screen.
    EXPECT_EQ(CurrentText, phonetest::ToDevice(field));
    EXPECT_EQ(shown, CurrentText);
}

TEST_F(PhoneTest, SoftbankTemplateHasSixLinesWithTheSameAddress) {
    std::u16string field;
    RunEditWith([&] {
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_TEMPLATE_SOFTBANK);
        field = FieldText();
        testctl::PressOk();
    });
    std::vector<std::u16string> lines = Lines(field);
    // Has to stop the test when it fails, because the lines are indexed up to 5 below.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0] == u"MEMORY:");
    EXPECT_TRUE(lines[1] == u"NAME1:名前");
    EXPECT_TRUE(lines[2] == u"NAME2:\uFF96\uFF90\uFF76\uFF9E\uFF85");
    EXPECT_TRUE(lines[3] == u"TEL1:09012345678");
    EXPECT_TRUE(lines[5] == u"ADDRESS:住所");
    // The same address as the DoCoMo card's.
    std::u16string docomo = kDocomoTemplate;
    // Skips the six characters of "MAIL1:", which the next line checks.
    std::u16string mail = lines[4].substr(6);
    EXPECT_TRUE(lines[4].substr(0, 6) == u"MAIL1:");
    // The semicolon closes the search text, so an address that is only the beginning of the other
    // card's does not count as the same.
    EXPECT_NE(docomo.find(u"EMAIL:" + mail + u";"), std::u16string::npos);
    EXPECT_EQ(CurrentText, phonetest::ToDevice(field));
}

TEST_F(PhoneTest, EditItemsFollowSelectionClipboardAndUndo) {
    CurrentText = "abc";
    RunEditWith([] {
        // Opens the menu anew for each question and closes it again, so that the state read is the
        // present one and no popup is left in the way of the next step.
        auto state = [](UINT id) {
            testctl::OpenPopup(1);
            bool enabled = testctl::MenuItemState(id).enabled;
            testctl::ClosePopup();
            return enabled;
        };
        testctl::FocusItem(IDC_EDIT);
        // Equal start and end place the cursor after "a" with nothing selected, which must disable
        // Cut and Copy.
        testctl::SelectText(1, 1);
        EXPECT_FALSE(state(IDM_CUT));
        EXPECT_FALSE(state(IDM_COPY));
        EXPECT_FALSE(state(IDM_PASTE));  // empty clipboard
        // Whether undo is possible at this point is not fixed by the test; the menu only has to
        // agree with the field's own answer.
        EXPECT_EQ(state(IDM_UNDO), SendMessageW(Field(), EM_CANUNDO, 0, 0) != FALSE);

        testctl::SelectText(0, 1);
        EXPECT_TRUE(state(IDM_CUT));
        EXPECT_TRUE(state(IDM_COPY));
        testctl::OpenPopup(1);
        testctl::PickCommand(IDM_CUT);
        EXPECT_TRUE(FieldText() == u"bc");
        EXPECT_TRUE(testctl::ClipboardText() == std::optional<std::u16string>(u"a"));
        EXPECT_TRUE(state(IDM_PASTE));
        EXPECT_TRUE(state(IDM_UNDO));
        EXPECT_NE(SendMessageW(Field(), EM_CANUNDO, 0, 0), FALSE);

        // With the cursor at the end, the "a" cut before goes behind "bc". Undo then has to take
        // back the paste alone: "bc", not "abc".
        testctl::SelectText(2, 2);
        testctl::OpenPopup(1);
        testctl::PickCommand(IDM_PASTE);
        EXPECT_TRUE(FieldText() == u"bca");
        testctl::OpenPopup(1);
        testctl::PickCommand(IDM_UNDO);
        EXPECT_TRUE(FieldText() == u"bc");

        testctl::SelectText(0, 2);
        testctl::OpenPopup(1);
        testctl::PickCommand(IDM_COPY);
        EXPECT_TRUE(testctl::ClipboardText() == std::optional<std::u16string>(u"bc"));
        testctl::PressOk();
    });
    EXPECT_EQ(CurrentText, "bc");
}

TEST_F(PhoneTest, FieldKeepsClearOfThePanelWithAFourPixelMargin) {
    // The edges are left, top, right and bottom. The margin stays 4 pixels while the area around
    // the field doubles: the QVGA bottom 290 + 4 is 294, and the VGA bottom 584 + 4 is 588, twice
    // that. With the panel up it is 214 and 428.
    struct {
        const char* profile;
        RECT down, up;  // screen coordinates of the field
    } cases[] = {
        {"QVGA", {4, 30, 236, 290}, {4, 30, 236, 210}},
        {"VGA", {4, 56, 476, 584}, {4, 56, 476, 424}},
    };
    for (const auto& c : cases) {
        phonetest::UseProfile(c.profile);
        RECT down{}, up{}, downAgain{};
        // All three positions are taken in one opening of the window, so the field has to follow
        // the panel both ways while it is shown.
        RunEditWith([&] {
            GetWindowRect(Field(), &down);
            testctl::SetPanel(true);
            GetWindowRect(Field(), &up);
            testctl::SetPanel(false);
            GetWindowRect(Field(), &downAgain);
            testctl::PressOk();
        });
        auto same = [](const RECT& a, const RECT& b) {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        };
        EXPECT_TRUE(same(down, c.down)) << c.profile << " " << down.left << "," << down.top << "," << down.right
                                        << "," << down.bottom;
        EXPECT_TRUE(same(up, c.up)) << c.profile << " " << up.left << "," << up.top << "," << up.right << ","
                                    << up.bottom;
        EXPECT_TRUE(same(downAgain, c.down)) << c.profile;
    }
}

// One text put in the field, the device bytes that must be saved, and the messages in the order
// they appear. The name also becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct CutCase {
    const char* name;
    std::u16string field;
    std::string saved;
    std::vector<std::u16string> messages;
};
// GoogleTest finds this by the argument's namespace and prints the short name, in place of texts
// thousands of characters long.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class FieldSave : public PhoneTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(FieldSave, CutsOnAWholeCharacterOrReplacesAndTells) {
    const CutCase& c = GetParam();
    RunEditWith([&] {
        // Sets the whole text at once rather than typing it, so texts longer than the 4095 units
        // that saving reads can be tried.
        SetWindowTextW(Field(), c.field.c_str());
        testctl::PressOk();
    });
    EXPECT_EQ(CurrentText, c.saved);
    EXPECT_EQ(MessageTexts(), c.messages);
}

// Two limits apply one after the other: 4095 UTF-16 units read from the field, then 4095 bytes
// after conversion. 3000 two-byte characters pass the first but need 6000 bytes, so 2047 of them,
// 4094 bytes, remain. A character the device code page lacks becomes one "?", also when it takes
// two units, as the last one in replaced_characters does.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldSave,
    ::testing::Values(
        // The field is read into 4095 characters and a zero.
        CutCase{"single_bytes", std::u16string(5000, u'1'), std::string(4095, '1'), {messages::kEditCut}},
        // 4095 characters of two bytes each do not fit 4095 bytes: 2047 do.
        CutCase{"double_bytes", std::u16string(3000, u'名'),
                [] {
                    std::string s;
                    for (int i = 0; i < 2047; ++i) s += "\x96\xBC";
                    return s;
                }(),
                // More Kanji than the largest symbol holds: the main window says so next.
                {messages::kEditCut, messages::kTooLong}},
        CutCase{"replaced_characters", u"\u00DF\u00E9 ok \U0001F600", "?? ok ?", {messages::kReplaced}},
        // The 4095th unit is the first half of a pair: the whole pair goes.
        CutCase{"surrogate_pair_not_split", std::u16string(4094, u'1') + u"\U0001F600" + std::u16string(10, u'1'),
                std::string(4094, '1'), {messages::kEditCut}}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact limit, next to the 5000-character case above: a full field is saved without a cut and
// without a message.
TEST_F(PhoneTest, FieldOf4095CharactersIsSavedWhole) {
    RunEditWith([] {
        SetWindowTextW(Field(), std::u16string(4095, u'1').c_str());
        testctl::PressOk();
    });
    EXPECT_EQ(CurrentText, std::string(4095, '1'));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(PhoneTest, TextTooLongForTheFieldIsNotOpened) {
    CurrentText = std::string(5000, '1');
    HWND main = nullptr, after = nullptr;
    // One step does everything, because no edit window is expected to open: the OK at its end is
    // meant for the main window.
    Queue([&] {
        main = testctl::Foreground();
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_EDIT_CURRENT);
        after = testctl::Foreground();
        testctl::PressOk();
    });
    RunMainWindow();
    // The same window in front before and after the command proves that no edit window came up.
    EXPECT_EQ(after, main);
    EXPECT_EQ(CurrentText, std::string(5000, '1'));
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{messages::kTooLongToEdit});
}

TEST_F(PhoneTest, ClosingWithoutSavingKeepsTheText) {
    CurrentText = "kept";
    RunEditWith([] {
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_TEMPLATE_SOFTBANK);
        // Closes the window without OK or Save, so the template just put in the field has to be
        // dropped.
        testctl::CloseForeground();
    });
    EXPECT_EQ(CurrentText, "kept");
}

TEST_F(PhoneTest, EditMenuBarFailureIsToldAndTheFieldStillSaves) {
    CurrentText = "before";
    // Starts with an entry, so the check for an empty list can only pass if the step inside the
    // edit window has run.
    std::vector<std::u16string> keys{u"unset"};
    Queue([] {
        // Called when the main window is already up and just before the command, so the menu bar
        // that fails is the edit window's.
        testctl::FailNextMenuBar();
        testctl::OpenPopup(0);
        testctl::PickCommand(IDM_EDIT_CURRENT);
    });
    Queue([&] {
        keys = testctl::SoftKeys();
        SetWindowTextW(Field(), u"after");
        testctl::PressOk();
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(CurrentText, "after");
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{messages::kMenuBarFailed});
}

}  // namespace

namespace {

// The order is undo, cut, copy, paste. The lists of enabled flags compared below follow the same
// order.
const std::vector<std::u16string> kFieldMenu = {u"&Отменить", u"&Вырезать", u"&Копировать", u"В&ставить"};

// An empty rectangle fails too, so a menu that was never placed cannot pass as lying inside the
// screen.
bool Within(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom &&
           r.right > r.left && r.bottom > r.top;
}

std::vector<bool> Enabled(const std::vector<testctl::PopupItemView>& items) {
    std::vector<bool> enabled;
    for (const auto& item : items) enabled.push_back(item.enabled);
    return enabled;
}

// A long press in the field opens the phone's menu of the field (no
// desktop menu, no window of its own), inside the screen even at the
// field's far corner, with the edit window's texts and rules.
TEST_F(PhoneTest, LongPressInTheFieldOpensThePhonesOwnMenu) {
    // Declared outside the loop because the VGA pass compares its menu with the one measured in
    // the QVGA pass. QVGA must therefore stay first in the list.
    RECT qvgaMenu{};
    for (const char* profile : {"QVGA", "VGA"}) {
        SCOPED_TRACE(profile);
        phonetest::UseProfile(profile);
        // The first pass leaves "a" on the clipboard; without clearing it, Paste would be enabled
        // at the start of the second.
        testctl::ClearClipboard();
        CurrentText = "abc";
        std::vector<testctl::PopupItemView> withSelection, afterCut;
        std::vector<RECT> menus, cornerMenus;
        size_t hostWindows = 0;
        RECT desktop{};
        std::u16string textAfterCut;
        Queue([] {
            testctl::OpenPopup(0);
            testctl::PickCommand(IDM_EDIT_CURRENT);
        });
        Queue([&] {
            testctl::FocusItem(IDC_EDIT);
            testctl::SelectText(0, 1);
            RECT field{};
            GetWindowRect(Field(), &field);
            desktop = testctl::DesktopRect();
            // The scale is 1 on a screen 240 pixels wide and 2 on one 480 wide, so the press lands
            // on the same spot of the field in both profiles.
            int s = desktop.right / 240;
            testctl::LongPress(field.left + 20 * s, field.top + 20 * s);
            withSelection = testctl::PopupItems();
            menus = testctl::PopupRects();
            hostWindows = testctl::HostWindows().size();
            // The entries of this menu are picked by the field's window messages, not by the IDM
            // commands of the edit window's own menu.
            testctl::TapMenuItem(WM_CUT);
        });
        // An empty step between the tap on Cut and the reading of the field; the next step counts
        // on the cut having been done.
        Queue([] {});
        Queue([&] {
            textAfterCut = FieldText();
            RECT field{};
            GetWindowRect(Field(), &field);
            int s = desktop.right / 240;
            // Near the lower right corner, where a menu opened at the finger would run off the
            // screen if it were not moved.
            testctl::LongPress(field.right - 20 * s, field.bottom - 3 * s);  // beside the scroll bar
            afterCut = testctl::PopupItems();
            cornerMenus = testctl::PopupRects();
            testctl::PressKey(0x1B);  // closes the popup
            testctl::PressOk();
        });
        Queue([] { testctl::PressOk(); });
        RunMainWindow();

        std::vector<std::u16string> texts;
        for (const auto& item : withSelection) texts.push_back(item.text);
        EXPECT_EQ(texts, kFieldMenu);
        // Undo: nothing typed yet; cut and copy: one character selected; an empty clipboard.
        EXPECT_EQ(Enabled(withSelection), (std::vector<bool>{false, true, true, false}));
        // The phone's screen is the one host window; a desktop menu would add a second.
        EXPECT_EQ(hostWindows, 1u);
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_TRUE(Within(menus[0], desktop));
        EXPECT_TRUE(textAfterCut == u"bc");
        EXPECT_TRUE(testctl::ClipboardText() == std::optional<std::u16string>(u"a"));
        // After the cut there is something to undo and something to paste, but no selection left
        // to cut or copy.
        EXPECT_EQ(Enabled(afterCut), (std::vector<bool>{true, false, false, true}));
        ASSERT_EQ(cornerMenus.size(), 1u);
        EXPECT_TRUE(Within(cornerMenus[0], desktop));
        EXPECT_EQ(CurrentText, "bc");
        RECT m = menus[0];
        if (std::string(profile) == "QVGA") {
            qvgaMenu = m;
        } else {
            EXPECT_EQ(m.right - m.left, 2 * (qvgaMenu.right - qvgaMenu.left));
            EXPECT_EQ(m.bottom - m.top, 2 * (qvgaMenu.bottom - qvgaMenu.top));
        }
    }
}

// Held still in the field, the finger opens the same menu; a short tap
// only places the cursor.
TEST_F(PhoneTest, TapAndHoldInTheFieldOpensItsMenuATapDoesNot) {
    CurrentText = "hold";
    // Both start with values the checks would refuse, so a step that never ran cannot pass.
    size_t afterTap = 9, afterHold = 0;
    std::vector<std::u16string> texts;
    Queue([] { testctl::OpenPopup(0); testctl::PickCommand(IDM_EDIT_CURRENT); });
    Queue([&] {
        RECT field{};
        GetWindowRect(Field(), &field);
        // Both presses hit the same point and differ only in how long they last, so the time alone
        // decides whether the menu opens.
        testctl::HoldPointer(field.left + 30, field.top + 30, 100);
        afterTap = testctl::PopupRects().size();
        testctl::HoldPointer(field.left + 30, field.top + 30, 900);
        afterHold = testctl::PopupRects().size();
        for (const auto& item : testctl::PopupItems()) texts.push_back(item.text);
        // Closes the menu first, so that the OK after it reaches the edit window.
        testctl::PressKey(0x1B);
        testctl::PressOk();
    });
    Queue([] { testctl::PressOk(); });
    RunMainWindow();
    EXPECT_EQ(afterTap, 0u);
    EXPECT_EQ(afterHold, 1u);
    EXPECT_EQ(texts, kFieldMenu);
}

}  // namespace
