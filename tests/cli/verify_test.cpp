// --verify reads each symbol back before it is written; --boost raises the
// level within the version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/qr_decode.h"

namespace {

using clitest::RunResult;
using clitest::WorkDir;

// Past version 8 (where a peer once broke), with every mode in it.
const std::string kLong = "HTTPS://EXAMPLE.ORG/0123456789/" + std::string(120, 'x') + "0123456789012345678901234567";

// Symbols that read back: written, status 0, nothing on standard error.
TEST(Verify, SymbolsThatReadBackAreWritten) {
    const std::vector<std::vector<std::string>> cases = {
        {"-t", "PNG", "-l", "H", "hello"},
        {"-t", "PNG", "-l", "L", kLong},
        {"-t", "PNG32", "--background", "FFFFFF00", "-s", "1", kLong},
        {"-t", "PNG", "-m", "0", "-s", "3", "no quiet zone of its own"},
        {"-t", "PNG", "-s", "9", "-m", "1", kLong},  // read sampled down, row by row
        {"-t", "PNG32", "-s", "6", "--foreground", "20408080", kLong},
        {"-t", "BMP", "-l", "Q", kLong},
        {"-t", "SVG", "-l", "M", kLong},
        {"-t", "EPS", "x"},
        {"-t", "UTF8", "--boost", kLong},
        {"-t", "PNG", "-v", "12", "--strict-version", "--mask", "3", "short text, large symbol"},
    };
    for (const auto& args : cases) {
        WorkDir dir;
        std::vector<std::string> all = {"--verify", "-o", "out"};
        all.insert(all.end(), args.begin(), args.end());
        RunResult run = dir.Run(clitest::kEncode, all);
        EXPECT_EQ(run.status, 0) << args[1] << " " << run.err;
        EXPECT_EQ(run.err, "") << args[1];
        EXPECT_TRUE(dir.Exists("out")) << args[1];
    }
}

// A symbol the reader cannot read (grey on white) is not written: status 5,
// one line, and a file already there is left as it was.
TEST(Verify, ASymbolThatDoesNotReadBackIsNotWritten) {
    WorkDir dir;
    dir.Write("old.png", "old contents");
    RunResult run = dir.Run(clitest::kEncode, {"--verify", "--foreground", "E0E0E0", "-o", "old.png", "hello"});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.err, "kvadriks-encode: verify: zxing-cpp reads no symbol in the image; nothing written\n");
    EXPECT_EQ(dir.Read("old.png"), "old contents");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.png"});

    // Without --verify the same symbol is written: the check is the reader's.
    run = dir.Run(clitest::kEncode, {"--foreground", "E0E0E0", "-o", "old.png", "hello"});
    EXPECT_EQ(run.status, 0) << run.err;
}

// In a batch each failing line is named, loses the file an earlier run
// left, and the status is 5.
TEST(Verify, BatchNamesTheLinesThatDoNotReadBack) {
    WorkDir dir;
    dir.Write("list.txt", "one\ntwo\n");
    ASSERT_EQ(dir.Run(clitest::kEncode, {"--batch", "list.txt", "-o", "out", "-t", "PNG", "--verify"}).status, 0);
    ASSERT_TRUE(dir.Exists("out/000002.png"));
    RunResult run = dir.Run(clitest::kEncode,
                            {"--batch", "list.txt", "-o", "out", "-t", "PNG", "--verify", "--foreground", "EEEEEE"});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.err,
              "kvadriks-encode: line 1: verify: zxing-cpp reads no symbol in the image; nothing written\n"
              "kvadriks-encode: line 2: verify: zxing-cpp reads no symbol in the image; nothing written\n"
              "kvadriks-encode: 2 of 2 texts failed\n");
    EXPECT_FALSE(dir.Exists("out/000001.png"));
    EXPECT_FALSE(dir.Exists("out/000002.png"));
}

// --boost: the highest level at the version the level asked for takes; the
// symbol keeps its size, the reader finds that level, --info says it.
TEST(Boost, HighestLevelTheVersionHolds) {
    const struct {
        std::string text;
        std::string level;
        char boosted;
        int version;
    } cases[] = {
        {"hello", "L", 'H', 1},             // 52 bits: 1-H holds 72
        {"abcdefghijklmn", "M", 'M', 1},    // 124 bits: 1-M 128, 1-Q 104
        {"abcdefghijklmn", "L", 'M', 1},
        {std::string(80, 'a'), "L", 'M', 5},  // 652 bits: 4-L 640, 5-M 688, 5-Q 496
    };
    for (const auto& c : cases) {
        WorkDir dir;
        RunResult run = dir.Run(clitest::kEncode, {"--boost", "--info", "-l", c.level, "-o", "b.png", c.text});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string info = "version " + std::to_string(c.version) + " (";
        EXPECT_EQ(run.err.rfind(info, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(std::string("level ") + c.boosted + ","), std::string::npos) << run.err;
        auto image = clitest::ReadPng(dir.Read("b.png"));
        ASSERT_TRUE(image);
        auto symbol = testsupport::DecodeQrSymbol(*image);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->bytes, c.text);
        EXPECT_EQ(symbol->level, c.boosted) << c.text;
        EXPECT_EQ(image->width, (17 + 4 * c.version + 8) * 4) << c.text;
    }
}

}  // namespace
