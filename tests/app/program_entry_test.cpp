// Start-up: one instance, the text at start, the about window at the first
// start, exit code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/phone_session.h"
#include "app/program_entry.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"
#include "app/window_support.h"

namespace {

using phonetest::PhoneTest;
using testctl::Queue;

// WinMain takes a writable line, so it gets a copy that lives until the program has ended. The
// steps queued beforehand run while this call is in progress, which is why each test queues first
// and starts afterwards.
int Start(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    return WinMain(phonetest::Instance(), nullptr, line.data(), SW_SHOW);
}

// The main window's template has no controls, so the close button is enough to tell the two apart.
bool IsAbout(HWND window) { return GetDlgItem(window, IDC_CLOSE) != nullptr; }

// Picks a command of "Опции".
void Pick(UINT id) {
    // The popup has to be open before a command can be picked from it.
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
    // Steps run in the order they were queued, so the one that closes the about window must come
    // before the one for the main window.
    Queue([&] {
        about.push_back(IsAbout(testctl::Foreground()));
        testctl::ClickItem(IDC_CLOSE);
    });
    Queue(main);
    EXPECT_EQ(Start(u""), 0);
    EXPECT_EQ(about, (std::vector<bool>{true, false}));
    EXPECT_TRUE(caption == u"Квадрикс");
    EXPECT_TRUE(phonetest::Exists(DataFolder() + "/Kvadriks"));

    // The data folder now exists, so a single step is queued: an about window here would take it
    // and record true.
    about.clear();
    Queue(main);
    EXPECT_EQ(Start(u""), 0);
    EXPECT_EQ(about, std::vector<bool>{false});
}

TEST_F(PhoneTest, SecondInstanceEndsAtOnceAndReadsNothing) {
    std::string file = WriteFile("named.txt", "named file");
    // Holding the named event makes this process look like a running first instance to everything
    // started below.
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, kInstanceEventName);
    ASSERT_NE(first, nullptr);
    for (const std::u16string& line : {std::u16string(), phonetest::FromUtf8(file)}) {
        // Emptied before each round, so that text read from the named file would show in the check
        // after the start.
        CurrentText = "";
        // No step is queued: a window that opened would be ended by the
        // controller and reported as a failure.
        EXPECT_EQ(Start(line), 0);
        EXPECT_EQ(CurrentText, "");
    }
    EXPECT_FALSE(phonetest::Exists(DataFolder() + "/Kvadriks"));

    // The built program as well, while this process holds the name.
    std::string command = "timeout 30 '" KVADRIKS_EXECUTABLE "' '" + file + "'";
    // The result is 0 only if the program itself ends with 0; one that hangs is stopped by
    // timeout, which then gives a nonzero code.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Released only after the separate process has ended, since without the event that process
    // would start as the first instance.
    CloseHandle(first);
}

TEST_F(PhoneTest, CommandLineIsTheWholePathAndNoFirstStart) {
    // The spaces in the name show that the line is not split into arguments, and the bare line
    // feed comes back as CR LF.
    std::string file = WriteFile("my text file.txt", "line one\nline two");
    std::string text;
    // Starts as true so that the check fails if the step never runs.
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
    // Both starting values differ from the expected empty text: one shows that old text is
    // dropped, the other that the step ran.
    CurrentText = "left from before";
    std::string text = "unset";
    Queue([&] {
        text = CurrentText;
        testctl::PressOk();
    });
    EXPECT_EQ(Start(phonetest::FromUtf8(root + "/missing.txt")), 0);
    EXPECT_EQ(text, "");
}

struct StartTextCase {
    const char* name;
    bool commandLine;  // else the stored default text
    std::string bytes;
    // The message boxes expected, in order; empty when the text can be encoded.
    std::vector<std::u16string> messages;
};
// Lets GoogleTest print the name of a case instead of its bytes, which can be thousands of
// characters.
void PrintTo(const StartTextCase& c, std::ostream* os) { *os << c.name; }

class StartText : public PhoneTest, public ::testing::WithParamInterface<StartTextCase> {};

// A text that cannot become a symbol is told once the main window shows,
// with the message its commands use, and not again while nothing changes.
TEST_P(StartText, ThatCannotBeEncodedIsToldOnceTheMainWindowShows) {
    const StartTextCase& c = GetParam();
    std::u16string line;
    if (c.commandLine) {
        line = phonetest::FromUtf8(WriteFile("start.txt", c.bytes));
    } else {
        // The folder must exist before the file is written, and with it in place the start goes
        // straight to the main window, as the steps below expect.
        std::filesystem::create_directories(DataFolder() + "/Kvadriks");
        WriteFile("appdata/Kvadriks/MEMORY.txt", c.bytes);
    }
    HWND main = nullptr;
    // No case expects 99 boxes, so a step that did not run cannot pass for a count of 0 or 1.
    size_t boxesWhenShown = 99;
    size_t boxesAfter = 99;
    Queue([&] {
        main = testctl::Foreground();
        boxesWhenShown = testctl::MessageBoxes().size();
    });
    // Opening and closing a popup gives the program an occasion to report the text again; the
    // count must still be that of the first report.
    Queue([&] {
        testctl::OpenPopup(1);
        testctl::ClosePopup();
        boxesAfter = testctl::MessageBoxes().size();
        testctl::PressOk();
    });
    EXPECT_EQ(Start(line), 0);
    // The text is kept even when it cannot be encoded.
    EXPECT_EQ(CurrentText, c.bytes);
    EXPECT_EQ(boxesWhenShown, 0u);  // not before the window is there
    EXPECT_EQ(boxesAfter, c.messages.size());
    EXPECT_EQ(phonetest::MessageTexts(), c.messages);
    for (const testctl::MessageBoxRecord& box : testctl::MessageBoxes()) EXPECT_EQ(box.owner, main);
}

// In the broken case 0x81 opens a double-byte character that 0x20 cannot complete. The names
// become parts of test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartText,
    ::testing::Values(
        StartTextCase{"default_text_fine", false, "stored text", {}},
        StartTextCase{"default_text_too_long", false, std::string(3000, 'a'), {messages::kTooLong}},
        StartTextCase{"command_line_broken_double_byte", true, "ab\x81\x20xy", {messages::kBadDoubleByte}},
        StartTextCase{"command_line_too_long", true, std::string(8000, '1'), {messages::kTooLong}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneTest, StoredDefaultTextComesBackAtLevelL) {
    const std::u16string stored = u"名前 stored 123";
    Queue([] { testctl::ClickItem(IDC_CLOSE); });  // first start
    Queue([&] {
        testctl::SetClipboardText(stored);
        Pick(IDM_IMPORT_CLIPBOARD);
        // The level is raised before storing, so that coming back at L shows that only the text is
        // kept.
        Pick(IDM_LEVEL_H);
        Pick(IDM_STORE_DEFAULT);
        testctl::PressOk();
    });
    EXPECT_EQ(Start(u""), 0);

    // The level and the check flag start at the opposite of what is expected, so the step has to
    // run to make them right.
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
    // An unreadable symbol leaves this without a value, which is unequal to any text.
    EXPECT_EQ(shown, text);
}

}  // namespace
