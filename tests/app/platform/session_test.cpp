// Whole sessions through the test controller: nested modal dialogs, the
// menu bar and its popups, message boxes, the panel, the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/platform/windows.h"
#include "tests/app/platform/test_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_controller.h"

namespace {

using namespace testprog;

// The tests queue steps and then call RunMain, which runs the program's window while the steps
// drive it. Results are read from TheLog and from the controller's records.
class Session : public ::testing::Test {
protected:
    // The log and the controller's records outlive a test, so they are reset here. Message boxes
    // are recorded, so that a step need not wait for one to be closed.
    void SetUp() override {
        TheLog() = Log{};
        testctl::ClearFailures();
        testctl::ClearMessageBoxes();
        testctl::RecordMessageBoxes(true);
    }
    // A step still queued at the end means that the program closed before the script was through,
    // and its checks never ran.
    void TearDown() override { EXPECT_TRUE(testctl::ScriptDone()); }
};

// The mask drops the alpha byte, so only the colour is compared.
bool IsBlack(uint32_t argb) { return (argb & 0xFFFFFF) == 0; }
bool IsWhite(uint32_t argb) { return (argb & 0xFFFFFF) == 0xFFFFFF; }

// One pass through a session: a command that shows a message box, the painted screen, a nested
// window opened and closed, then OK in the main window. Records are compared after RunMain has
// returned.
TEST_F(Session, PopupCommandMessageBoxScreenAndNestedWindow) {
    HWND small = nullptr;
    testctl::Queue([] {
        EXPECT_EQ(testctl::TaskBarCaption(), u"Тест");
        EXPECT_EQ(testctl::SoftKeys(), (std::vector<std::u16string>{u"Опции", u"Справка"}));
        EXPECT_TRUE(testctl::OpenPopup(0));
        EXPECT_TRUE(testctl::PickCommand(kShowMessage));
    });
    testctl::Queue([] {
        testctl::ScreenImage screen = testctl::GrabScreen();
        ASSERT_EQ(screen.width, 240);
        ASSERT_EQ(screen.height, 320);
        // The client area starts below the 26-pixel task bar.
        EXPECT_TRUE(IsBlack(screen.At(10, 26 + 10)));
        // Client pixel 49 is black and pixel 50 white along the diagonal, which pins the corner of
        // the black area to the pixel.
        EXPECT_TRUE(IsBlack(screen.At(49, 26 + 49)));
        EXPECT_TRUE(IsWhite(screen.At(50, 26 + 50)));
        EXPECT_TRUE(IsWhite(screen.At(120, 26 + 150)));
        EXPECT_FALSE(IsWhite(screen.At(120, 5)));    // the task bar
        EXPECT_FALSE(IsWhite(screen.At(120, 310)));  // the menu bar
    });
    testctl::Queue([] {
        EXPECT_TRUE(testctl::OpenPopup(1));
        // This step is still on the stack while the next one runs inside the small window's own
        // modal loop. Code placed after this call would run only once that window had closed.
        EXPECT_TRUE(testctl::PickCommand(kOpenSmall));  // returns when the small window ends
    });
    // The handle is captured by reference because it is checked again after RunMain, when the
    // window must be gone.
    testctl::Queue([&small] {
        small = testctl::Foreground();
        EXPECT_NE(small, TheLog().main);
        RECT rect;
        ASSERT_TRUE(GetWindowRect(small, &rect));
        // 127 x 147 dialog units in the 9-point face: the 220 x 220 picture
        // fits, as on the device (a frame of one pixel around).
        EXPECT_GE(rect.right - rect.left - 2, 220);
        EXPECT_LE(rect.right - rect.left - 2, 228);
        EXPECT_GE(rect.bottom - rect.top - 2, 220);
        EXPECT_LE(rect.bottom - rect.top - 2, 228);
        // Centred between the task bar and the menu bar.
        EXPECT_NEAR((rect.left + rect.right) / 2, 120, 1);
        // The menu bar's top edge is at 294, so the middle is (26 + 294) / 2 = 160, give or take a
        // pixel for rounding.
        EXPECT_NEAR((rect.top + rect.bottom) / 2, (26 + 294) / 2, 1);
        EXPECT_TRUE(testctl::ClickItem(kCloseButton));
    });
    testctl::Queue([] {
        // Closing the nested window must give the foreground back to the main one; PressOk then
        // closes that one.
        EXPECT_EQ(testctl::Foreground(), TheLog().main);
        EXPECT_TRUE(testctl::PressOk());
    });
    EXPECT_EQ(RunMain(), IDOK);

    EXPECT_TRUE(testctl::Failures().empty()) << testctl::Failures().front();
    EXPECT_FALSE(IsWindow(small));
    ASSERT_EQ(testctl::MessageBoxes().size(), 1u);
    // The box was recorded in the first step and must name the main window as its owner, along
    // with its exact caption, text and flags.
    const testctl::MessageBoxRecord& box = testctl::MessageBoxes()[0];
    EXPECT_EQ(box.owner, TheLog().main);
    EXPECT_EQ(box.caption, u"エラー");
    EXPECT_EQ(box.text, u"テキスト");
    EXPECT_EQ(box.type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(testctl::Foreground(), nullptr);
}

// A script that forgets to close its windows must not hang a headless run.
TEST_F(Session, AScriptThatRunsDryEndsItsDialogs) {
    testctl::Queue([] {
        ASSERT_TRUE(testctl::OpenPopup(1));
        testctl::PickCommand(kOpenSmall);  // nested, and nobody closes it
    });
    // The queue runs out with two windows open, one inside the other. Both must end, and RunMain
    // returns -1 instead of a button's result.
    EXPECT_EQ(RunMain(), -1);
    ASSERT_EQ(testctl::Failures().size(), 1u);
    EXPECT_EQ(testctl::Foreground(), nullptr);
    // This failure was expected, so it is taken off the record.
    testctl::ClearFailures();
}

// States are looked up by command id, including ids inside a nested popup, and can be read while
// no popup is open.
TEST_F(Session, MenuStatesByIdReachSubPopups) {
    testctl::Queue([] {
        // Told before the popup shows: the program grays an item then.
        EXPECT_TRUE(testctl::MenuItemState(kGrayed).enabled);
        ASSERT_TRUE(testctl::OpenPopup(0));
        // Opening the popup told the program once, and its handler grayed the item. That is why
        // the state differs from the one read just before.
        ASSERT_EQ(TheLog().popupsInitialised.size(), 1u);
        EXPECT_FALSE(testctl::MenuItemState(kGrayed).enabled);
        // A grayed item cannot be picked: the attempt returns false and records one failure, which
        // is cleared so that the final check sees only unexpected ones.
        EXPECT_FALSE(testctl::PickCommand(kGrayed));
        EXPECT_EQ(testctl::Failures().size(), 1u);
        testctl::ClearFailures();

        // The popup has to be opened again for each pick.
        ASSERT_TRUE(testctl::OpenPopup(0));
        EXPECT_TRUE(testctl::PickCommand(kLevelB));  // inside "Уровень"
        // The two levels exclude each other: picking one checks it and unchecks the other, tested
        // in both directions.
        EXPECT_TRUE(testctl::MenuItemState(kLevelB).checked);
        EXPECT_FALSE(testctl::MenuItemState(kLevelA).checked);
        ASSERT_TRUE(testctl::OpenPopup(0));
        EXPECT_TRUE(testctl::PickCommand(kLevelA));
        EXPECT_FALSE(testctl::MenuItemState(kLevelB).checked);
        EXPECT_TRUE(testctl::MenuItemState(kLevelA).checked);
        EXPECT_FALSE(testctl::MenuItemState(9999).found);
        testctl::CloseForeground();
    });
    // The result is 0 rather than IDOK, which tells this way of closing apart from the OK button.
    EXPECT_EQ(RunMain(), 0);  // ended by DestroyWindow
    EXPECT_TRUE(testctl::Failures().empty());
}

TEST_F(Session, UpdateWindowPaintsBeforeItReturns) {
    testctl::Queue([] {
        HWND main = TheLog().main;
        // Counts the WM_PAINT messages the main window has logged so far. The test compares
        // differences, so paints from opening the window do not matter.
        auto paints = [] {
            const auto& m = TheLog().mainMessages;
            return std::count(m.begin(), m.end(), UINT(WM_PAINT));
        };
        // Uses up any pending paint; otherwise it could be counted in place of the one requested
        // below.
        UpdateWindow(main);  // the first paint, if still pending
        auto before = paints();
        RECT part{0, 26, 240, 268};
        InvalidateRect(main, &part, FALSE);
        // InvalidateRect only marks the area. UpdateWindow then sends the paint directly, so the
        // count is one higher as soon as it returns.
        EXPECT_EQ(paints(), before);  // a request alone paints later
        UpdateWindow(main);
        EXPECT_EQ(paints(), before + 1);
        UpdateWindow(main);  // nothing left to paint
        EXPECT_EQ(paints(), before + 1);
        testctl::PressOk();
    });
    EXPECT_EQ(RunMain(), IDOK);
}

// The program can reach its popups through the toolbar messages alone: each button's dwData
// carries the handle of its menu.
TEST_F(Session, ToolbarButtonsCarryThePopupMenus) {
    testctl::Queue([] {
        HWND bar = SHFindMenuBar(TheLog().main);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
        for (int i = 0; i < 2; ++i) {
            TBBUTTON button{};
            ASSERT_TRUE(SendMessageW(bar, TB_GETBUTTON, WPARAM(i), LPARAM(&button)));
            HMENU popup = reinterpret_cast<HMENU>(button.dwData);
            ASSERT_NE(popup, nullptr);
            // Only the menu's own entries are counted; a submenu is one entry, whatever it holds.
            EXPECT_EQ(GetMenuItemCount(popup), i == 0 ? 5 : 1);
        }
        TBBUTTON none{};
        // Valid indexes are 0 and 1, so 2 is the first one past the end and must be refused.
        EXPECT_FALSE(SendMessageW(bar, TB_GETBUTTON, 2, LPARAM(&none)));
        testctl::PressOk();
    });
    EXPECT_EQ(RunMain(), IDOK);
}

TEST_F(Session, AFailedMenuBarIsReported) {
    // Has to be armed before RunMain, because the program creates its menu bar while its window
    // opens.
    testctl::FailNextMenuBar();
    testctl::Queue([] {
        EXPECT_TRUE(testctl::SoftKeys().empty());
        // Without a bar there is no popup to open. The attempt is recorded as a failure, which the
        // next line clears.
        EXPECT_FALSE(testctl::OpenPopup(0));
        testctl::ClearFailures();
        testctl::PressOk();  // the caption's OK button still works
    });
    EXPECT_EQ(RunMain(), IDOK);
    EXPECT_FALSE(TheLog().menuBarCreated);
    // The program must notice the failed creation, tell the user once and carry on with a usable
    // window.
    ASSERT_EQ(testctl::MessageBoxes().size(), 1u);
    EXPECT_EQ(testctl::MessageBoxes()[0].text, u"メニューバーの生成に失敗しました。");

    SHMENUBARINFO wrongSize{};
    // A structure with the wrong cbSize must be refused.
    wrongSize.cbSize = 12;
    EXPECT_FALSE(SHCreateMenuBar(&wrongSize));
}

TEST_F(Session, PanelRectanglesAndBroadcast) {
    struct Case {
        bool up;
        RECT visible;
        DWORD on;
    };
    // The visible area ends at the menu bar's top, 294, with the panel down and at the panel's
    // top, 214, with it up. The panel is thus 80 pixels high.
    const Case cases[] = {{false, {0, 26, 240, 294}, 0}, {true, {0, 26, 240, 214}, SIPF_ON}};
    for (const Case& c : cases) {
        testctl::SetPanel(c.up);
        SIPINFO sip{};
        sip.cbSize = SIPINFO_DEVICE_SIZE;
        ASSERT_TRUE(SipGetInfo(&sip));
        EXPECT_EQ(sip.fdwFlags & SIPF_ON, c.on);
        EXPECT_EQ(sip.rcVisibleDesktop.top, c.visible.top);
        EXPECT_EQ(sip.rcVisibleDesktop.bottom, c.visible.bottom);
        EXPECT_EQ(sip.rcVisibleDesktop.right, c.visible.right);
        // The panel's place is the same whether it is up or not.
        EXPECT_EQ(sip.rcSipRect.top, 214);
        EXPECT_EQ(sip.rcSipRect.bottom, 294);
        EXPECT_EQ(sip.rcSipRect.right, 240);
        // The visible area the shell computes: 268 down, 188 up.
        LONG height = ((sip.fdwFlags & SIPF_ON) ? sip.rcSipRect.top : sip.rcSipRect.bottom) - sip.rcVisibleDesktop.top;
        // 294 - 26 = 268 with the panel down and 214 - 26 = 188 with it up.
        EXPECT_EQ(height, c.up ? 188 : 268);
    }
    SIPINFO bad{};
    bad.cbSize = 20;
    EXPECT_FALSE(SipGetInfo(&bad));

    // The loop above ended with the panel up, so the first check really shows that opening the
    // window lowered it.
    testctl::Queue([] {
        // Opening lowered the panel (SIP down); each change is announced once.
        EXPECT_FALSE(testctl::PanelUp());
        // Drops the changes announced while the window opened, leaving only those made by this
        // step.
        TheLog().iniChanges.clear();
        testctl::SetPanel(true);
        testctl::SetPanel(true);
        testctl::SetPanel(false);
        // Three calls give two announcements: raising a panel that is already up changes nothing
        // and is not broadcast.
        EXPECT_EQ(TheLog().iniChanges, (std::vector<WPARAM>{SPI_SETSIPINFO, SPI_SETSIPINFO}));
        testctl::PressOk();
    });
    EXPECT_EQ(RunMain(), IDOK);
}

// Offsets count UTF-16 units with CR and LF separately, as the program sees them, so each line
// break takes two positions.
TEST_F(Session, EditFieldSelectionUndoClipboardAndLayout) {
    testctl::ClearClipboard();
    testctl::Queue([] {
        ASSERT_TRUE(testctl::OpenPopup(0));
        EXPECT_TRUE(testctl::PickCommand(kOpenEdit));
    });
    testctl::Queue([] {
        EXPECT_EQ(testctl::TaskBarCaption(), u"Редактировать");
        // Nothing focuses the field but a tap.
        EXPECT_FALSE(testctl::TypeText(u"x"));
        testctl::ClearFailures();
        ASSERT_TRUE(testctl::FocusItem(kEditField));
        HWND field = GetDlgItem(TheLog().edit, kEditField);
        EXPECT_FALSE(SendMessageW(field, EM_CANUNDO, 0, 0));  // text set by the program is no edit

        // Device units: "ab" CR LF "cd" has 6.
        ASSERT_TRUE(testctl::SelectText(4, 6));
        DWORD start = 0, end = 0;
        SendMessageW(field, EM_GETSEL, WPARAM(&start), LPARAM(&end));
        EXPECT_EQ(start, 4u);
        EXPECT_EQ(end, 6u);
        SendMessageW(field, WM_COPY, 0, 0);
        EXPECT_EQ(testctl::ClipboardText(), std::u16string(u"cd"));

        // Offsets 1 up to 4 cover "b" and the whole CR LF. Cutting them joins the lines into
        // "acd", and one undo brings back both the text and the line break.
        testctl::SelectText(1, 4);
        SendMessageW(field, WM_CUT, 0, 0);
        WCHAR text[64];
        GetWindowTextW(field, text, 64);
        EXPECT_EQ(std::u16string(text), u"acd");
        EXPECT_TRUE(SendMessageW(field, EM_CANUNDO, 0, 0));
        SendMessageW(field, WM_UNDO, 0, 0);
        GetWindowTextW(field, text, 64);
        EXPECT_EQ(std::u16string(text), u"ab\r\ncd");

        // The desktop's single LF must arrive as CR LF when pasted, and so must the Enter typed
        // afterwards.
        testctl::SetClipboardText(u"1\n2");
        testctl::SelectText(6, 6);
        SendMessageW(field, WM_PASTE, 0, 0);
        testctl::TypeText(u"z\n");
        SendMessageW(field, EM_GETSEL, WPARAM(&start), LPARAM(&end));
        // Counted out: 2 for "ab", 4 with its CR LF, 7 after "cd1", 9, 11 after "2z", and 13 after
        // the last CR LF.
        EXPECT_EQ(start, 13u);  // the end of "ab" CR LF "cd1" CR LF "2z" CR LF
        EXPECT_EQ(end, 13u);
    });
    testctl::Queue([] {
        // A reference, not a copy, so that each check below sees the rectangle as the program last
        // logged it after a panel change.
        const RECT& r = TheLog().fieldRect;
        // The field keeps 4 pixels clear on each side, hence 8 less than the visible height and a
        // top of 26 + 4.
        EXPECT_EQ(r.bottom - r.top, 268 - 8);
        testctl::SetPanel(true);
        EXPECT_EQ(r.bottom - r.top, 188 - 8);
        EXPECT_EQ(r.right - r.left, 240 - 8);
        EXPECT_EQ(r.top, 26 + 4);
        testctl::SetPanel(false);
        EXPECT_EQ(r.bottom - r.top, 268 - 8);
        EXPECT_TRUE(testctl::PressOk());
    });
    // The edit window was nested in the main one, which still has to be closed by a step of its
    // own.
    testctl::Queue([] { testctl::PressOk(); });
    EXPECT_EQ(RunMain(), IDOK);
    EXPECT_TRUE(testctl::Failures().empty()) << testctl::Failures().front();
    // The saved text is compared after the run and includes the paste, the typed letter and the
    // final line break.
    EXPECT_EQ(TheLog().savedText, u"ab\r\ncd1\r\n2z\r\n");
}

TEST_F(Session, ClipboardBlocks) {
    struct Case {
        const char* what;
        std::u16string desktop;
        std::u16string device;
    };
    // Desktop text with bare LF is handed to the program with CR LF. Empty text still counts as
    // available text and yields a block holding only the terminating zero.
    const Case cases[] = {{"lines", u"a\nb", u"a\r\nb"}, {"empty", u"", u""}, {"japanese", u"日本", u"日本"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testctl::SetClipboardText(c.desktop);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        ASSERT_NE(data, nullptr);
        // The size includes the terminating zero: "a", CR, LF, "b" and the zero are 5 units, or 10
        // bytes.
        EXPECT_EQ(LocalSize(data), (c.device.size() + 1) * sizeof(WCHAR));
        EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(data)), c.device);
        EXPECT_TRUE(CloseClipboard());
    }
    // Stands in for another program holding the clipboard, so that opening it fails.
    testctl::HoldClipboard(true);
    EXPECT_FALSE(OpenClipboard(nullptr));
    testctl::HoldClipboard(false);
    testctl::ClearClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // Two different reasons for getting nothing: here the clipboard was not opened, which sets an
    // error code; below it is open but empty.
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);  // not open
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    CloseClipboard();
}

TEST_F(Session, FileDialogAnswers) {
    WCHAR file[256] = {};
    WCHAR title[256] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = OPENFILENAME_DEVICE_SIZE;
    // Pairs of description and pattern, each ended by a zero. The literal's own zero supplies the
    // empty string that ends the list.
    dialog.lpstrFilter = u"テキストファイル(*.txt)\0*.txt\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = 255;
    dialog.lpstrFileTitle = title;
    dialog.nMaxFileTitle = 255;
    dialog.lpstrTitle = u"テキストファイルを選択";
    dialog.lpstrDefExt = u".txt";

    // A folder of the test's own, so that no answer names a system path.
    testsupport::ScratchFolder scratch{"kvadriks-dialog"};
    const std::string folderUtf8 = (scratch.path / "folder").string();
    // A UTF-16 string never has more units than its UTF-8 form has bytes, so this size plus one
    // for the zero is enough.
    std::u16string folder(folderUtf8.size() + 1, u'\0');
    // With a length of -1 the returned count includes the terminating zero, which is taken off
    // again.
    folder.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, folderUtf8.c_str(), -1, folder.data(), int(folder.size())) - 1));

    testctl::AnswerFileDialog(folder + u"/name");
    EXPECT_TRUE(GetOpenFileNameW(&dialog));
    // The answer has no extension, so the default is added. The dot in ".txt" is not doubled:
    // "name" becomes "name.txt".
    EXPECT_EQ(std::u16string(file), folder + u"/name.txt");
    EXPECT_EQ(std::u16string(title), u"name.txt");
    // The offset points at the first character of the file name, one past the slash after the
    // folder.
    EXPECT_EQ(dialog.nFileOffset, folder.size() + 1);

    testctl::AnswerFileDialog(std::nullopt);
    EXPECT_FALSE(GetSaveFileNameW(&dialog));
    // A cancelled dialog also returns false; the extended error 0 is what tells it apart from a
    // real failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    // The name alone has 300 characters, more than the 255 allowed by nMaxFile, so the choice is
    // refused and not cut short.
    testctl::AnswerFileDialog(folder + u"/" + std::u16string(300, u'x') + u".bmp");
    EXPECT_FALSE(GetSaveFileNameW(&dialog));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));

    // The cancelled and the refused dialog are on record as well, each with its kind: the first
    // for opening, the second for saving.
    ASSERT_EQ(testctl::FileDialogs().size(), 3u);
    EXPECT_FALSE(testctl::FileDialogs()[0].save);
    EXPECT_TRUE(testctl::FileDialogs()[1].save);
    EXPECT_EQ(testctl::FileDialogs()[0].title, u"テキストファイルを選択");
    EXPECT_EQ(testctl::FileDialogs()[0].filter, u"テキストファイル(*.txt)|*.txt");
}

}  // namespace
