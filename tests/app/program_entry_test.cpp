// Start-up: one instance, the text at start, the about window at the first
// start, exit code 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/phone_session.h"
#include "app/program_entry.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"

namespace {

using phonetest::PhoneTest;
using testctl::Queue;

int Start(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    return WinMain(phonetest::Instance(), nullptr, line.data(), SW_SHOW);
}

bool IsAbout(HWND window) { return GetDlgItem(window, IDC_CLOSE) != nullptr; }

// Picks a command of "Опции".
void Pick(UINT id) {
    testctl::OpenPopup(0);
    testctl::PickCommand(id);
}

TEST_F(PhoneTest, FirstStartShowsTheAboutWindowBeforeTheMainWindowOnce) {
    std::vector<bool> about;
    std::u16string caption;
    auto main = [&] {
        about.push_back(IsAbout(testctl::Foreground()));
        caption = testctl::TaskBarCaption();
        testctl::PressOk();
    };
    Queue([&] {
        about.push_back(IsAbout(testctl::Foreground()));
        testctl::ClickItem(IDC_CLOSE);
    });
    Queue(main);
    EXPECT_EQ(Start(u""), 0);
    EXPECT_EQ(about, (std::vector<bool>{true, false}));
    EXPECT_TRUE(caption == u"Квадрикс");
    EXPECT_TRUE(phonetest::Exists(DataFolder() + "/Kvadriks"));

    about.clear();
    Queue(main);
    EXPECT_EQ(Start(u""), 0);
    EXPECT_EQ(about, std::vector<bool>{false});
}

TEST_F(PhoneTest, SecondInstanceEndsAtOnceAndReadsNothing) {
    std::string file = WriteFile("named.txt", "named file");
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, kInstanceEventName);
    ASSERT_NE(first, nullptr);
    for (const std::u16string& line : {std::u16string(), phonetest::FromUtf8(file)}) {
        CurrentText = "";
        // No step is queued: a window that opened would be ended by the
        // controller and reported as a failure.
        EXPECT_EQ(Start(line), 0);
        EXPECT_EQ(CurrentText, "");
    }
    EXPECT_FALSE(phonetest::Exists(DataFolder() + "/Kvadriks"));

    // The built program as well, while this process holds the name.
    std::string command = "timeout 30 '" KVADRIKS_EXECUTABLE "' '" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    CloseHandle(first);
}

TEST_F(PhoneTest, CommandLineIsTheWholePathAndNoFirstStart) {
    std::string file = WriteFile("my text file.txt", "line one\nline two");
    std::string text;
    bool about = true;
    Queue([&] {
        text = CurrentText;
        about = IsAbout(testctl::Foreground());
        testctl::PressOk();
    });
    EXPECT_EQ(Start(phonetest::FromUtf8(file)), 0);
    EXPECT_EQ(text, "line one\r\nline two");
    EXPECT_FALSE(about);
    EXPECT_FALSE(phonetest::Exists(DataFolder() + "/Kvadriks"));
}

TEST_F(PhoneTest, UnreadableCommandLineFileStartsWithTheEmptyText) {
    CurrentText = "left from before";
    std::string text = "unset";
    Queue([&] {
        text = CurrentText;
        testctl::PressOk();
    });
    EXPECT_EQ(Start(phonetest::FromUtf8(root + "/missing.txt")), 0);
    EXPECT_EQ(text, "");
}

TEST_F(PhoneTest, StoredDefaultTextComesBackAtLevelL) {
    const std::u16string stored = u"名前 stored 123";
    Queue([] { testctl::ClickItem(IDC_CLOSE); });  // first start
    Queue([&] {
        testctl::SetClipboardText(stored);
        Pick(IDM_IMPORT_CLIPBOARD);
        Pick(IDM_LEVEL_H);
        Pick(IDM_STORE_DEFAULT);
        testctl::PressOk();
    });
    EXPECT_EQ(Start(u""), 0);

    std::string text;
    ErrorCorrectionLevel level = ErrorCorrectionLevel::H;
    bool anyChecked = true;
    std::optional<std::string> shown;
    Queue([&] {
        text = CurrentText;
        level = CurrentLevel;
        anyChecked = false;
        for (UINT id : {IDM_LEVEL_H, IDM_LEVEL_Q, IDM_LEVEL_M, IDM_LEVEL_L})
            anyChecked = anyChecked || testctl::MenuItemState(id).checked;
        shown = phonetest::DecodeScreen(testctl::GrabScreen());
        testctl::PressOk();
    });
    EXPECT_EQ(Start(u""), 0);
    EXPECT_EQ(text, phonetest::ToDevice(stored));
    EXPECT_EQ(level, ErrorCorrectionLevel::L);
    EXPECT_FALSE(anyChecked);
    EXPECT_EQ(shown, text);
}

}  // namespace
