// The process entry: the arguments become the one wide command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the probe through the shell, so quotes in the arguments are resolved before the probe
// starts. The path itself is quoted so that spaces in it do no harm. Returns all of its standard
// output; status receives the raw wait status and stays untouched if the pipe cannot be opened.
std::string RunProbe(const std::string& arguments, int* status) {
    std::string command = std::string("'") + KVADRIKS_ENTRY_PROBE + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

TEST(ProcessEntry, ArgumentsJoinedBySingleSpaces) {
    struct Case {
        const char* arguments;
        const char* line;
    };
    // The quoted "a  b" keeps both inner spaces but loses its quotes: joining neither collapses
    // spaces nor quotes again.
    const Case cases[] = {
        {"", "[] own\n"},
        {"'docs/a.txt'", "[docs/a.txt] own\n"},
        {"'a  b' c", "[a  b c] own\n"},
        {"'notes/Текст テキスト.txt'", "[notes/Текст テキスト.txt] own\n"},
        {"-style fusion -platform x", "[-style fusion -platform x] own\n"},  // nothing is Qt's
    };
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_EQ(RunProbe(c.arguments, &status), c.line) << c.arguments;
        // Checked first because WEXITSTATUS means something only after a normal exit.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7);  // the program's own exit code
    }
}

}  // namespace
