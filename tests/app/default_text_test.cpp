// The default-text file and the line reader, on a temporary data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/default_text.h"
#include "app/shell_state.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A device path for a host path: backslashes for its separators.
std::u16string DevicePath(const fs::path& host) {
    std::u16string out;
    // The step through unsigned char keeps a byte from 0x80 up as one unit of the same value: 0xE9
    // becomes U+00E9, where a signed char would widen to 0xFFE9.
    for (char c : host.string()) out += c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteHostFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets an empty data folder of its own.
class DefaultTextTest : public ::testing::Test {
protected:
    // CurrentText is shared by the whole program, so it is emptied here for each test. The
    // variable must name the new folder before a test calls PrepareDefaultTextPath or
    // StoreDefaultText.
    void SetUp() override {
        scratch.emplace("kvadriks-shell");
        root = scratch->path;
        dataFolder = root / "appdata";
        fs::create_directories(dataFolder);
        setenv("KVADRIKS_APPDATA", dataFolder.c_str(), 1);
        CurrentText.clear();
    }
    void TearDown() override {
        unsetenv("KVADRIKS_APPDATA");
        scratch.reset();
    }

    // SetUp creates only dataFolder. The Kvadriks folder below it is left for the code under test
    // to make, which the folderCreated checks rely on.
    fs::path DefaultFile() const { return dataFolder / "Kvadriks" / "MEMORY.txt"; }

    std::optional<testsupport::ScratchFolder> scratch;
    fs::path root;
    fs::path dataFolder;
};

// The file member holds the bytes on disk and text what CurrentText must hold after loading: an LF
// without a CR before it turns into CR LF, and an existing CR LF is not doubled.
struct ReadCase {
    const char* name;
    std::string file;
    std::string text;
};

std::string Line(size_t n, char c) { return std::string(n, c); }
// The length is passed because a string built from a bare literal would end at its first zero
// byte: Bytes("ab\0cd\ne", 7) keeps all seven bytes.
std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

// A zero byte drops the rest of its line up to the LF, however long that rest is: in the last case
// "x", a zero and 9000 more bytes load as "x", and "z" still follows as the next line. The lengths
// around 1024 and 4096 check that a line read in several pieces is joined without a break or a
// lost byte.
const ReadCase kReadCases[] = {
    {"one line", "abc", "abc"},
    {"final LF gives a final empty line", "abc\n", "abc\r\n"},
    {"empty file", "", ""},
    {"single LF", "\n", "\r\n"},
    {"empty line between", "a\n\nb", "a\r\n\r\nb"},
    {"zero byte cuts its line only", Bytes("ab\0cd\ne", 7), "ab\r\ne"},
    {"zero byte first", Bytes("\0x\ny", 4), "\r\ny"},
    {"CR LF breaks load back unchanged", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"lone CR kept", "a\rb", "a\rb"},
    {"device code page bytes kept", "\x82\xa0\n\x93\xfa\x96\x7b", "\x82\xa0\r\n\x93\xfa\x96\x7b"},
    {"1023-byte line", Line(1023, 'x') + "\nend", Line(1023, 'x') + "\r\nend"},
    {"1024-byte line", Line(1024, 'x') + "\nend", Line(1024, 'x') + "\r\nend"},
    {"1025-byte line", Line(1025, 'x') + "\nend", Line(1025, 'x') + "\r\nend"},
    {"4096-byte line", Line(4096, 'x') + "\nend", Line(4096, 'x') + "\r\nend"},
    {"long last line without LF", "a\n" + Line(9000, 'y'), "a\r\n" + Line(9000, 'y')},
    {"zero byte in a later piece", Line(3000, 'a') + Bytes("\0", 1) + Line(3000, 'b') + "\nz",
     Line(3000, 'a') + "\r\nz"},
    {"zero byte cuts every later piece", Bytes("x\0", 2) + Line(9000, 'y') + "\nz", "x\r\nz"},
};

TEST_F(DefaultTextTest, FileBytesBecomeCurrentTextAtEitherCapacity) {
    fs::path file = root / "in.txt";
    // The capacity may only change how the file is read in pieces, so both values must give the
    // same text for each case.
    for (size_t capacity : {kStartupLineCapacity, kImportLineCapacity}) {
        for (const ReadCase& c : kReadCases) {
            SCOPED_TRACE(std::string(c.name) + " at capacity " + std::to_string(capacity));
            WriteHostFile(file, c.file);
            // Old text makes a load that appends, or that leaves an empty file's result unset,
            // show up as a difference.
            CurrentText = "previous";
            ASSERT_TRUE(LoadTextFile(DevicePath(file), capacity));
            EXPECT_EQ(CurrentText, c.text);
        }
    }
}

// A file that cannot be opened, or not read to its end: this process's own
// memory opens as a regular file, and its first read fails (EIO).
TEST_F(DefaultTextTest, UnreadablePathLeavesCurrentTextAlone) {
    fs::create_directories(root / "folder");
    const std::u16string paths[] = {u"", DevicePath(root / "missing.txt"), DevicePath(root / "folder"),
                                    DevicePath("/proc/self/mem")};
    for (const std::u16string& path : paths) {
        // Set again for each path, so that one failing load cannot hide behind the text left by
        // the one before.
        CurrentText = "kept";
        EXPECT_FALSE(LoadTextFile(path, kStartupLineCapacity));
        EXPECT_EQ(CurrentText, "kept");
    }
}

TEST_F(DefaultTextTest, PrepareReportsTheFolderCreatedOnlyTheFirstTime) {
    DefaultTextPath first = PrepareDefaultTextPath();
    EXPECT_TRUE(first.folderCreated);
    EXPECT_TRUE(fs::is_directory(dataFolder / "Kvadriks"));
    const std::u16string tail = u"\\Kvadriks\\MEMORY.txt";
    // Without this check a path shorter than the tail would make the subtraction below wrap round,
    // and substr would throw.
    ASSERT_GE(first.file.size(), tail.size());
    EXPECT_EQ(first.file.substr(first.file.size() - tail.size()), tail);

    DefaultTextPath again = PrepareDefaultTextPath();
    EXPECT_FALSE(again.folderCreated);
    EXPECT_EQ(again.file, first.file);

    // Removing the folder makes the next start a first start again.
    fs::remove_all(dataFolder / "Kvadriks");
    EXPECT_TRUE(PrepareDefaultTextPath().folderCreated);
}

TEST_F(DefaultTextTest, StoredTextLoadsBackUnchanged) {
    // Two-byte characters, an empty line and a final line break are the parts that a conversion on
    // the way to disk or back would be likely to change.
    const std::string text = "MEMORY:\r\nNAME1:\x96\xbc\x91\x4f\r\n\r\nTEL1:09012345678\r\n";
    CurrentText = text;
    StoreDefaultText();
    EXPECT_EQ(ReadHostFile(DefaultFile()), text);  // the bytes as held: no BOM, no doubled CR

    CurrentText = "something else";
    ASSERT_TRUE(LoadTextFile(PrepareDefaultTextPath().file, kStartupLineCapacity));
    EXPECT_EQ(CurrentText, text);
}

TEST_F(DefaultTextTest, StoreReplacesTheOldTextWhole) {
    // 5000 bytes come first, so a store that wrote over the old file without shortening it would
    // leave 4995 old bytes behind "short".
    CurrentText = std::string(5000, 'o');
    StoreDefaultText();
    CurrentText = "short";
    StoreDefaultText();
    EXPECT_EQ(ReadHostFile(DefaultFile()), "short");
    // Exactly one entry: the temporary file used while storing must be gone as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dataFolder / "Kvadriks"), fs::directory_iterator()), 1);
}

TEST_F(DefaultTextTest, StoreThatFailsHalfWayKeepsTheOldText) {
    CurrentText = "old default";
    StoreDefaultText();
    ASSERT_EQ(ReadHostFile(DefaultFile()), "old default");

    // Files may grow to 4 KiB only: the write of a 64 KiB text fails part way.
    {
        testsupport::FileSizeLimit limit(4096);
        // If the limit were not in force, the long store would succeed and the test would say
        // nothing about failure.
        ASSERT_TRUE(limit.Active());
        CurrentText = std::string(65536, 'n');
        StoreDefaultText();
    }

    EXPECT_EQ(ReadHostFile(DefaultFile()), "old default");
    // Nothing half-written is left beside it either.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dataFolder / "Kvadriks")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"MEMORY.txt"});
}

TEST_F(DefaultTextTest, DataFolderUsedOnlyWhereTheFileCanBeNamed) {
    WriteHostFile(root / "plain", "x");
    // A folder the device's MAX_PATH buffers could not name the file in.
    fs::path deep = root / std::string(250 - root.string().size(), 'd');
    // The folder name makes the whole path 251 characters. The folder really exists, so only its
    // length can be the reason for refusing it.
    fs::create_directories(deep);
    // The file's path and its temporary's ("\Kvadriks\MEMORY.txt.tmp", 24
    // more) must end before the 260th character: a folder of 235 characters
    // is the longest that can be used.
    auto folderOf = [&](size_t length, char c) { return root / std::string(length - root.string().size() - 1, c); };
    struct Case {
        const char* name;
        fs::path folder;
        bool usable;
    };
    const Case cases[] = {
        {"runs through a plain file", root / "plain" / "appdata", false},
        {"too long for a device path", deep, false},
        {"one character under the path limit", folderOf(235, 'u'), true},
        {"at the path limit", folderOf(236, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable changes between cases within one process, so the path has to be worked out
        // anew at each call. TearDown unsets it afterwards.
        setenv("KVADRIKS_APPDATA", c.folder.c_str(), 1);
        DefaultTextPath path = PrepareDefaultTextPath();
        CurrentText = "stored?";
        StoreDefaultText();  // silent
        // A second marker between store and load shows which happened: "stored?" can only come
        // back from the file, and "not loaded" stays when there is none.
        CurrentText = "not loaded";
        const bool loaded = LoadTextFile(path.file, kStartupLineCapacity);
        if (c.usable) {
            // 235 characters of folder and 20 for "\Kvadriks\MEMORY.txt" make 255. The temporary's
            // four more end at 259, the last length that fits.
            EXPECT_EQ(path.file.size(), 255u);
            // The test did not create this folder, so the call has to make the missing parent as
            // well as Kvadriks.
            EXPECT_TRUE(path.folderCreated);
            EXPECT_TRUE(loaded);
            EXPECT_EQ(CurrentText, "stored?");
        } else {
            EXPECT_TRUE(path.file.empty());
            EXPECT_FALSE(path.folderCreated);
            EXPECT_FALSE(loaded);
            EXPECT_EQ(CurrentText, "not loaded");
        }
    }
    // The refused cases must leave no trace: the plain file is still a file, and neither overlong
    // folder has gained anything.
    EXPECT_TRUE(fs::is_regular_file(root / "plain"));
    EXPECT_TRUE(fs::is_empty(deep));
    EXPECT_FALSE(fs::exists(folderOf(236, 'a') / "Kvadriks"));
}

}  // namespace
