// As a user would: the program started with a text file, its symbol read
// from the device screen by an independent decoder, at each level, with the
// panel up and down, on both screens.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "app/phone_session.h"
#include "app/resources/resource.h"
#include "app/shell_state.h"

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
    expected.replace(expected.find('\n'), 1, "\r\n");
    std::string file = WriteFile("card.txt", bytes);

    std::optional<std::string> decoded;
    testctl::ScreenImage screen;
    testctl::Queue([&] {
        testctl::SetPanel(s.panelUp);
        testctl::OpenPopup(0);
        testctl::PickCommand(s.levelCommand);
        screen = testctl::GrabScreen();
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
    for (const char* profile : {"QVGA", "VGA"})
        for (UINT level : {IDM_LEVEL_L, IDM_LEVEL_M, IDM_LEVEL_Q, IDM_LEVEL_H})
            for (bool up : {false, true}) all.push_back({profile, level, up});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sessions, EndToEnd, ::testing::ValuesIn(Sessions()), [](const auto& info) {
    const Session& s = info.param;
    const char* level = s.levelCommand == IDM_LEVEL_L   ? "L"
                        : s.levelCommand == IDM_LEVEL_M ? "M"
                        : s.levelCommand == IDM_LEVEL_Q ? "Q"
                                                        : "H";
    return std::string(s.profile) + "_" + level + (s.panelUp ? "_panel_up" : "_panel_down");
});

// The built program, started as the run script starts it, keeps running
// with its window until it is ended.
TEST_F(PhoneTest, BuiltProgramStartsAndWaitsForTheUser) {
    std::string file = WriteFile("start.txt", "started");
    std::string program = KVADRIKS_EXECUTABLE;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "ended early, status " << status;
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
}

}  // namespace
