// The named event as a single-instance lock: seen from another process,
// released when that process is killed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/platform/windows.h"
#include "tests/support/scratch_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class NamedEvent : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1); }
    // The holder ends before its folder goes.
    void TearDown() override {
        if (child_ > 0) Kill();
    }

    // Starts the holder and returns its first line.
    std::string Spawn(const std::string& name) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = KVADRIKS_EVENT_HOLDER;
        char* argv[] = {program.data(), const_cast<char*>(name.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&child_, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        return line;
    }
    void Kill() {
        kill(child_, SIGKILL);
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
    }
    static bool Exists(const std::u16string& name, HANDLE* handle) {
        *handle = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
        return GetLastError() == ERROR_ALREADY_EXISTS;
    }

    testsupport::ScratchFolder scratch_{"kvadriks-events"};
    const fs::path runtime_ = scratch_.path;
    pid_t child_ = -1;
};

TEST_F(NamedEvent, SeenFromAnotherProcessAndReleasedWhenItIsKilled) {
    ASSERT_EQ(Spawn("Quorvantis!"), "created");
    HANDLE handle = nullptr;
    EXPECT_TRUE(Exists(u"Quorvantis!", &handle));
    ASSERT_NE(handle, nullptr);  // the device gives a handle to the existing event
    EXPECT_TRUE(CloseHandle(handle));

    Kill();
    EXPECT_FALSE(Exists(u"Quorvantis!", &handle));
    ASSERT_NE(handle, nullptr);
    // Now we hold it, and another process sees that.
    EXPECT_EQ(Spawn("Quorvantis!"), "exists");
    Kill();
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_EQ(Spawn("Quorvantis!"), "created");
}

TEST_F(NamedEvent, InOneProcessTheNameLivesWhileAHandleDoes) {
    HANDLE first = nullptr, second = nullptr, third = nullptr;
    EXPECT_FALSE(Exists(u"Kvadriks/test:1", &first));
    EXPECT_TRUE(Exists(u"Kvadriks/test:1", &second));
    EXPECT_FALSE(Exists(u"another", &third));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(Spawn("Kvadriks/test:1"), "exists");  // the second handle still holds it
    Kill();
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(third));
    EXPECT_FALSE(CloseHandle(third));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
