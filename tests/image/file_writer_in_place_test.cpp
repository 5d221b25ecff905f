// A file that no rename may replace, written in place: which failures lead
// there, and what the file holds, on which inode, synced before it is closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/file_writer.h"
#include "tests/support/scratch_folder.h"

namespace {

using kvadriks::FileCalls;
using kvadriks::FileWriter;

// The file system of one test: a rename over the target fails with
// renameError (0: it works); the calls made on descriptors are noted.
int renameError = 0;
std::vector<std::string> noted;

const FileCalls kRenameRefused{
    [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        noted.push_back((flags & O_TRUNC) ? "open truncating" : "open");
        return fd;
    },
    [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    [](int fd) {
        noted.push_back("fsync");
        return ::fsync(fd);
    },
    [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        return ::linkat(fromFolder, from, toFolder, to, flags);
    },
    [](const char* from, const char* to) {
        if (renameError) {
            errno = renameError;
            return -1;
        }
        return std::rename(from, to);
    },
    [](const char* path) { return ::unlink(path); },
    [](int fd) {
        noted.push_back("close");
        return ::close(fd);
    },
};

class InPlace : public ::testing::Test {
protected:
#if KVADRIKS_FILE_BACKEND_STD
    void SetUp() override { GTEST_SKIP() << "the standard-library writer never writes in place"; }
#endif
    void TearDown() override {
        renameError = 0;
        noted.clear();
    }
    std::string Path(const char* name) const { return (scratch.path / name).string(); }
    std::string Read(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ino_t Inode(const char* name) const {
        struct stat status {};
        return stat(Path(name).c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // The whole write as the command line makes it: replaced, else in place.
    bool Save(FileWriter& writer, const std::string& data) const {
        if (writer.Open(Path("t")) && writer.Write(data.data(), data.size()) && writer.Commit()) return true;
        return writer.CannotReplace() && writer.WriteInPlace(data.data(), data.size());
    }

    testsupport::ScratchFolder scratch;
};

// Each refusal by the folder or the mount table: the bytes go into the old
// inode, cut to their length (the old file was longer), which other hard
// links then show; synced before the close, and no temporary file is left.
TEST_F(InPlace, WhereNoRenameMayReplaceTheFile) {
    for (int refusal : {EACCES, EPERM, EBUSY, EXDEV}) {
        SCOPED_TRACE(refusal);
        std::ofstream(Path("t"), std::ios::binary) << std::string(5000, 'o');
        chmod(Path("t").c_str(), 0640);
        std::remove(Path("other").c_str());
        ASSERT_EQ(link(Path("t").c_str(), Path("other").c_str()), 0);
        const ino_t inode = Inode("t");
        renameError = refusal;
        noted.clear();

        FileWriter writer(kRenameRefused);
        ASSERT_TRUE(Save(writer, "new bytes")) << writer.Error();
        EXPECT_EQ(Read("t"), "new bytes");
        EXPECT_EQ(Read("other"), "new bytes");
        EXPECT_EQ(Inode("t"), inode);
        struct stat status {};
        ASSERT_EQ(stat(Path("t").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        // The last file opened is the target, not truncated before the bytes are there.
        ASSERT_GE(noted.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(noted.end() - 3, noted.end()),
                  (std::vector<std::string>{"open", "fsync", "close"}));
        EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"other", "t"}));
    }
}

// Other failures of a replacement are not the folder's: nothing is written
// in place (WriteInPlace refuses), and the old file stays.
TEST_F(InPlace, NotForOtherFailures) {
    std::ofstream(Path("t"), std::ios::binary) << "old contents";
    for (int failure : {EIO, ENOSPC, EROFS}) {
        SCOPED_TRACE(failure);
        renameError = failure;
        FileWriter writer(kRenameRefused);
        EXPECT_FALSE(Save(writer, "new bytes"));
        EXPECT_FALSE(writer.CannotReplace());
        EXPECT_EQ(writer.Error(), failure);
        EXPECT_FALSE(writer.WriteInPlace("x", 1));
        EXPECT_EQ(Read("t"), "old contents");
    }
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"t"}));
}

}  // namespace
