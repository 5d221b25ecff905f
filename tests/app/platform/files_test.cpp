// Files and folders: text-mode reads, byte-exact writes, device paths,
// the application-data folder, folder creation and atomic renames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/platform/windows.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder, plus helpers that use the standard streams on the host side.
// Expectations are thus set up and checked independently of the file functions under test.
class Files : public ::testing::Test {
protected:
    std::u16string Wide(const fs::path& p) const { return p.u16string(); }
    void Write(const fs::path& p, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // when this returns.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string Read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads through the FILE* under test one character at a time. The int keeps EOF apart from the
    // byte 0xFF, which one of the cases contains.
    static std::string ReadAll(FILE* file) {
        std::string out;
        for (int c; (c = fgetc(file)) != EOF;) out.push_back(char(c));
        return out;
    }

    // Must stay above folder_, which is initialised from its path: members are built in
    // declaration order.
    testsupport::ScratchFolder scratch_{"kvadriks-files"};
    const fs::path folder_ = scratch_.path;
};

// Only the pair CR LF is translated. CR CR LF therefore becomes CR LF, since just the second CR
// belongs to a pair, and a CR at the end of the file is delivered as it is.
TEST_F(Files, TextModeReadDeliversCrLfAsLf) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string delivered;
    };
    std::string longLines;
    std::string longDelivered;
    // 3000 lines of 4 bytes make 12000 bytes in the file and 9000 delivered.
    for (int i = 0; i < 3000; ++i) longLines += "xy\r\n", longDelivered += "xy\n";
    const Case cases[] = {
        {"lines", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR stays", "a\rb", "a\rb"},
        {"CR before CR LF", "\r\r\n", "\r\n"},
        {"CR at the end", "ab\r", "ab\r"},
        {"lone LF", "a\nb", "a\nb"},
        {"other bytes unchanged", std::string("\x93\xFA\0\xFF", 4), std::string("\x93\xFA\0\xFF", 4)},
        {"past any buffer boundary", longLines, longDelivered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path p = folder_ / "in.txt";
        Write(p, c.bytes);
        // All three spellings of text mode must translate alike, and none may decode the bytes:
        // even with ccs=UTF-8 the case with invalid UTF-8 comes through unchanged.
        for (const char16_t* mode : {u"r,ccs=UTF-8", u"r", u"rt"}) {
            FILE* file = _wfopen(Wide(p).c_str(), mode);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(ReadAll(file), c.delivered);
            // fgetc returns EOF for an error as well as for the end, so the end must be told apart
            // here.
            EXPECT_FALSE(ferror(file));
            EXPECT_EQ(fclose(file), 0);
        }
        // The same file in binary mode keeps each CR, which shows that the translation belongs to
        // the mode and not to the file.
        FILE* binary = _wfopen(Wide(p).c_str(), u"rb");
        ASSERT_NE(binary, nullptr);
        EXPECT_EQ(ReadAll(binary), c.bytes);
        fclose(binary);
    }
}

TEST_F(Files, WritesStoreBytesUnchanged) {
    // Mixes CR LF, a lone LF and bytes that are not UTF-8, so that any newline translation or
    // recoding on writing would show.
    const std::string bytes = "MEMORY:\r\nNAME1:\x96\xBC\x91\x4F\nend";
    // Text mode is asymmetric here: "w" stores a lone LF as it is, although "r" turns CR LF into
    // LF.
    for (const char16_t* mode : {u"w", u"wb"}) {
        fs::path p = folder_ / "out.txt";
        FILE* file = _wfopen(Wide(p).c_str(), mode);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        EXPECT_EQ(fflush(file), 0);
        EXPECT_EQ(fclose(file), 0);
        EXPECT_EQ(Read(p), bytes);
    }
}

TEST_F(Files, BadOpensFailClearly) {
    EXPECT_EQ(_wfopen(Wide(folder_ / "missing.txt").c_str(), u"r"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // An unknown mode has to be rejected before the file system is touched; the check below shows
    // that no file was left behind.
    EXPECT_EQ(_wfopen(Wide(folder_ / "x.txt").c_str(), u"q"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(fs::exists(folder_ / "x.txt"));
}

// A pipe, a device or a folder is no file: refused at once, never waited on.
TEST_F(Files, SpecialFilesAreRefusedWithoutWaiting) {
    // Opening a FIFO normally blocks until the other end is opened, so a missing check would hang
    // the test rather than fail it. The link to it shows that the target's type counts, not the
    // link's.
    fs::path pipe = folder_ / "pipe.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, folder_ / "link.txt");
    // A socket stands for a device: special files of the test's own only.
    const fs::path socketPath = folder_ / "socket.txt";
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array, so the length is checked before strcpy. The strict
    // comparison leaves room for the terminating zero.
    ASSERT_LT(socketPath.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Four paths times four modes give sixteen refusals, for writing and appending as well as
    // reading.
    for (const fs::path& p : {pipe, folder_ / "link.txt", socketPath, folder_})
        for (const char16_t* mode : {u"r", u"rb", u"w", u"a+"}) {
            // Clears the code left by the previous round, which would otherwise satisfy the check
            // without the call setting anything.
            SetLastError(0);
            EXPECT_EQ(_wfopen(Wide(p).c_str(), mode), nullptr) << p;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << p;
        }
    close(sock);
    // Plain files still open in every mode, a new one created.
    for (const char16_t* mode : {u"w", u"r", u"a+", u"rb"}) {
        FILE* file = _wfopen(Wide(folder_ / "plain.txt").c_str(), mode);
        ASSERT_NE(file, nullptr);
        fclose(file);
    }
}

// The path mixes the host's slashes in the folder part with backslashes after it, and both must
// work as separators.
TEST_F(Files, DevicePathsWithBackslashesReachHostFiles) {
    fs::create_directories(folder_ / "Kvadriks");
    Write(folder_ / "Kvadriks" / "MEMORY.txt", "abc");
    std::u16string path = Wide(folder_) + u"\\Kvadriks\\MEMORY.txt";
    FILE* file = _wfopen(path.c_str(), u"r,ccs=UTF-8");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), "abc");
    fclose(file);
}

// Steps down the order of precedence: KVADRIKS_APPDATA, then XDG_DATA_HOME, then .local/share
// under HOME. Each variable is removed before the next is tried, because an earlier one would win.
TEST_F(Files, ApplicationDataFolder) {
    WCHAR path[MAX_PATH];
    ::setenv("KVADRIKS_APPDATA", (folder_ / "data").c_str(), 1);
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(std::u16string(path), Wide(folder_ / "data"));
    // The folder did not exist before the call, so the lookup itself creates it.
    EXPECT_TRUE(fs::is_directory(folder_ / "data"));

    ::unsetenv("KVADRIKS_APPDATA");
    ::setenv("XDG_DATA_HOME", (folder_ / "xdg").c_str(), 1);
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(std::u16string(path), Wide(folder_ / "xdg"));

    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", folder_.c_str(), 1);
    ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(std::u16string(path), Wide(folder_ / ".local" / "share"));

    ::unsetenv("HOME");
    // With none of the three variables set there is no folder to name. The call fails and leaves
    // an empty string, not the path of the previous lookup.
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(path[0], 0);
}

// A caller can treat "already exists" as success, so that code must be kept apart from real
// failures such as a missing parent folder.
TEST_F(Files, CreatingAFolderThatExistsFails) {
    std::u16string folder = Wide(folder_) + u"\\Kvadriks";
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(folder_ / "Kvadriks"));
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Parents are not created on the way: "no" is missing, so "no\such" fails with some other
    // code.
    EXPECT_FALSE(CreateDirectoryW((Wide(folder_) + u"\\no\\such").c_str(), nullptr));
    EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
}

// Without the replace flag the move must refuse and leave the target's contents alone. With it the
// new contents take over the target's name and the source name disappears, so a file can be
// written aside and then swapped in.
TEST_F(Files, RenameOverTheTarget) {
    fs::path from = folder_ / "new.tmp", to = folder_ / "MEMORY.txt";
    Write(from, "new");
    Write(to, "old");
    EXPECT_FALSE(MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Read(to), "old");
    EXPECT_TRUE(MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Read(to), "new");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_TRUE(DeleteFileW(Wide(to).c_str()));
    // Deleting a second time fails with "not found", which also proves that the first call removed
    // the file.
    EXPECT_FALSE(DeleteFileW(Wide(to).c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// A host name the device cannot spell plainly (a backslash in it, bytes
// that are no UTF-8) has a device name that reaches it, and the host's
// name of that device path is the same file.
TEST_F(Files, EveryHostNameHasADeviceName) {
    struct Case {
        std::string host;
        std::u16string device;
    };
    // A backslash inside a name is written as U+F05C, since a plain one would separate folders. A
    // byte that is not valid UTF-8 becomes a lone low surrogate, 0xDC00 plus the byte: 0xE9 gives
    // 0xDCE9.
    for (const Case& c : {Case{"back\\slash.txt", u"/back\uF05Cslash.txt"}, Case{"caf\xE9.txt", u"/caf\xDCE9.txt"}}) {
        // The host name doubles as the contents, so reading it back shows that the right file was
        // reached.
        Write(folder_ / c.host, c.host);
        std::u16string path = Wide(folder_) + c.device;
        FILE* file = _wfopen(path.c_str(), u"rb");
        ASSERT_NE(file, nullptr) << c.host;
        EXPECT_EQ(ReadAll(file), c.host);
        fclose(file);
        char host[MAX_PATH] = {};
        ASSERT_TRUE(GetHostFileName(path.c_str(), host, MAX_PATH));
        EXPECT_EQ(std::string(host), (folder_ / c.host).string());
    }
    // Device separators become the host's; no room for the zero is refused.
    std::u16string path = u"sub\\name.bmp";
    char host[MAX_PATH] = {};
    ASSERT_TRUE(GetHostFileName(path.c_str(), host, MAX_PATH));
    EXPECT_EQ(std::string(host), "sub/name.bmp");
    // The size passed is 12, exactly the characters of "sub/name.bmp", so the terminating zero
    // would be the thirteenth.
    EXPECT_FALSE(GetHostFileName(path.c_str(), host, DWORD(path.size())));
}

}  // namespace
