// As a user would: the program started with a text file, its symbol read
// from the device screen by an independent decoder, at each level, with the
// panel up and down, on both screens.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/phone_session.h"
#include "tests/app/vnc_screen.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"

// The calling process's own environment, which the headers need not declare; BuiltProgram builds
// its child's environment from it.
extern char** environ;

namespace {

using phonetest::PhoneTest;

struct Session {
    const char* profile;
    UINT levelCommand;
    bool panelUp;
};
void PrintTo(const Session& c, std::ostream* os) { *os << c.profile << " command " << c.levelCommand << (c.panelUp ? " panel up" : " panel down"); }

class EndToEnd : public PhoneTest, public ::testing::WithParamInterface<Session> {};

TEST_P(EndToEnd, ScreenDecodesToTheFilesText) {
    const Session& s = GetParam();
    phonetest::UseProfile(s.profile);
    // Kanji, alphanumeric, numeric and byte segments over two lines.
    std::string bytes = phonetest::ToDevice(u"Квадрикс テスト\nQR-CODE 0123456789012345 https://example.com/?q=1");
    std::string expected = bytes;
    // The text holds one line break, so a single replace is enough: "\n" becomes "\r\n" and the
    // expected symbol text is one byte longer than the file.
    expected.replace(expected.find('\n'), 1, "\r\n");
    std::string file = WriteFile("card.txt", bytes);

    std::optional<std::string> decoded;
    testctl::ScreenImage screen;
    // Queued before WinMain is called, because that call returns only once the window has ended.
    // The references stay valid since WinMain runs inside this test's own frame.
    testctl::Queue([&] {
        testctl::SetPanel(s.panelUp);
        testctl::OpenPopup(0);
        testctl::PickCommand(s.levelCommand);
        screen = testctl::GrabScreen();
        // Decoded from the image grabbed while the panel was in this session's state; it is
        // lowered only afterwards.
        decoded = phonetest::DecodeScreen(screen);
        testctl::SetPanel(false);
        testctl::PressOk();
    });
    std::u16string line = phonetest::FromUtf8(file);
    EXPECT_EQ(WinMain(phonetest::Instance(), nullptr, line.data(), SW_SHOW), 0);
    EXPECT_EQ(screen.width, std::string(s.profile) == "VGA" ? 480 : 240);
    EXPECT_EQ(decoded, expected);
}

std::vector<Session> Sessions() {
    std::vector<Session> all;
    // Two screens, four levels and two panel states make 16 sessions.
    for (const char* profile : {"QVGA", "VGA"})
        for (UINT level : {IDM_LEVEL_L, IDM_LEVEL_M, IDM_LEVEL_Q, IDM_LEVEL_H})
            for (bool up : {false, true}) all.push_back({profile, level, up});
    return all;
}

// Test names must be unique and hold only letters, digits and underscores, as in "VGA_Q_panel_up".
// A level missing from this choice would be named H and clash with the real H.
INSTANTIATE_TEST_SUITE_P(Sessions, EndToEnd, ::testing::ValuesIn(Sessions()), [](const auto& info) {
    const Session& s = info.param;
    const char* level = s.levelCommand == IDM_LEVEL_L   ? "L"
                        : s.levelCommand == IDM_LEVEL_M ? "M"
                        : s.levelCommand == IDM_LEVEL_Q ? "Q"
                                                        : "H";
    return std::string(s.profile) + "_" + level + (s.panelUp ? "_panel_up" : "_panel_down");
});

// The built program itself, started with a text file as the run script
// starts it, on Qt's headless VNC screen: its phone screen is read over the
// connection and decoded. It keeps running until it is ended.
class BuiltProgram : public PhoneTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BuiltProgram, ShowsTheFilesSymbol) {
    std::string bytes = phonetest::ToDevice(u"Квадрикс テスト\nhttps://example.com/?q=1");
    std::string expected = bytes;
    expected.replace(expected.find('\n'), 1, "\r\n");
    std::string file = WriteFile("start.txt", bytes);

    int port = phonetest::FreePort();
    ASSERT_GT(port, 0);
    std::vector<std::string> variables;
    // Inherited values of the two variables are dropped, as a duplicate name leaves open which
    // entry the child reads. Both prefixes are 16 characters long with their "=".
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "KVADRIKS_SCREEN=", 16) != 0)
            variables.push_back(*e);
    variables.push_back("QT_QPA_PLATFORM=vnc:size=640x720:port=" + std::to_string(port));
    variables.push_back(std::string("KVADRIKS_SCREEN=") + GetParam());
    std::vector<char*> envp;
    // These pointers lead into the strings of variables, so that vector must not change until the
    // spawn is done.
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::string program = KVADRIKS_EXECUTABLE;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns an error number, not -1. Stopping here also keeps a child id of 0 away
    // from waitpid and kill.
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    std::optional<std::string> decoded;
    int status = 0;
    bool ended = false;
    // At most 100 tries with 200 ms of sleep before each, so about 20 seconds plus the grabs. A
    // screen not yet fully drawn just costs another try.
    for (int attempt = 0; attempt < 100 && decoded != expected; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // With WNOHANG the result is 0 while the child runs. Its id means that it has ended and is
        // reaped, so it must not be signalled below.
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        if (std::optional<testsupport::GreyImage> screen = phonetest::GrabVncScreen(port))
            decoded = testsupport::DecodeQr(*screen, false);
    }
    EXPECT_FALSE(ended) << "ended early, status " << status;
    EXPECT_EQ(decoded, expected);
    if (!ended) {
        // The second wait reaps the child, so no zombie outlives the test.
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, BuiltProgram, ::testing::Values("QVGA", "VGA"));

}  // namespace
