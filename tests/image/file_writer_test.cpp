// The file writer through its own set of file calls: the order in which a
// file is synced and named, and what a failed write leaves where the file
// system has no anonymous files.
#include <gtest/gtest.h>

#include <fcntl.h>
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

struct Call {
    std::string name;  // "open", "fsync", "linkat", "rename", ...
    int fd = -1;       // the descriptor used or returned
    std::string path;  // the name given, or made by a link or rename
};

// The calls of one test, and how the injected file system differs.
struct Recorder {
    std::vector<Call> calls;
    bool anonymousFiles = true;  // false: O_TMPFILE is refused as on a file system without it
    bool descriptorLinks = true; // false: a link by the descriptor alone is refused as before Linux 6.10
    long writeLimit = -1;        // bytes the file takes before a write fails with EFBIG; -1: no limit
    long written = 0;
};

Recorder* recorder = nullptr;

const FileCalls kRecording{
    [](const char* path, int flags, mode_t mode) {
        const bool anonymous = (flags & O_TMPFILE) == O_TMPFILE;
        if (anonymous && !recorder->anonymousFiles) {
            errno = EOPNOTSUPP;
            return -1;
        }
        const int fd = ::open(path, flags, mode);
        recorder->calls.push_back({(flags & O_DIRECTORY) && !anonymous ? "open folder" : "open", fd, path});
        return fd;
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
        if (recorder->writeLimit >= 0 && recorder->written + long(size) > recorder->writeLimit) {
            errno = EFBIG;
            return -1;
        }
        recorder->written += long(size);
        return ::write(fd, data, size);
    },
    [](int fd) {
        recorder->calls.push_back({"fsync", fd, ""});
        return ::fsync(fd);
    },
    [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        if (!recorder->descriptorLinks && (flags & AT_EMPTY_PATH)) {
            recorder->calls.push_back({"linkat refused", -1, to});
            errno = ENOENT;
            return -1;
        }
        recorder->calls.push_back({"linkat", -1, to});
        return ::linkat(fromFolder, from, toFolder, to, flags);
    },
    [](const char* from, const char* to) {
        recorder->calls.push_back({"rename", -1, to});
        return std::rename(from, to);
    },
    [](const char* path) {
        recorder->calls.push_back({"unlink", -1, path});
        return ::unlink(path);
    },
    [](int fd) {
        recorder->calls.push_back({"close", fd, ""});
        return ::close(fd);
    },
};

class FileWriterCalls : public ::testing::Test {
protected:
    void SetUp() override { recorder = &record; }
    void TearDown() override { recorder = nullptr; }

    std::string Target() const { return (scratch.path / "t.png").string(); }
    void WriteOld() const { std::ofstream(Target(), std::ios::binary) << "old contents"; }
    std::string ReadTarget() const {
        std::ifstream in(Target(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The descriptor of the file written: the first one opened that is not a folder's.
    int DataFd() const {
        for (const Call& c : record.calls)
            if (c.name == "open" && c.fd >= 0) return c.fd;
        return -1;
    }
    std::vector<std::string> StrayNames() const {
        std::vector<std::string> stray;
        for (const std::string& name : scratch.Names())
            if (name != "t.png") stray.push_back(name);
        return stray;
    }

    testsupport::ScratchFolder scratch;
    Recorder record;
};

struct OrderCase {
    const char* name;
    bool anonymousFiles;
    bool targetExists;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FileWriterSyncOrder : public FileWriterCalls, public ::testing::WithParamInterface<OrderCase> {};

// A crash after the name is taken must not leave an empty or partial file
// under it: the data reaches the disk first, on every way a file gets its name.
TEST_P(FileWriterSyncOrder, FileIsSyncedBeforeItTakesItsName) {
    const OrderCase& c = GetParam();
    record.anonymousFiles = c.anonymousFiles;
    if (c.targetExists) WriteOld();
    const std::string data(100000, 'x');  // past the buffer: written before Commit too

    FileWriter writer(kRecording);
    ASSERT_TRUE(writer.Open(Target())) << writer.Error();
    ASSERT_TRUE(writer.Write(data.data(), data.size()));
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_EQ(ReadTarget(), data);
    EXPECT_EQ(StrayNames(), std::vector<std::string>{});

    const int fd = DataFd();
    ASSERT_GE(fd, 0);
    size_t synced = record.calls.size(), named = record.calls.size(), firstName = record.calls.size();
    for (size_t i = 0; i < record.calls.size(); ++i) {
        const Call& call = record.calls[i];
        if (call.name == "fsync" && call.fd == fd && synced == record.calls.size()) synced = i;
        if ((call.name == "linkat" || call.name == "rename") && firstName == record.calls.size()) firstName = i;
        if ((call.name == "linkat" || call.name == "rename") && call.path == Target()) named = i;
    }
    ASSERT_LT(named, record.calls.size()) << "the target was never named";
    EXPECT_LT(synced, firstName) << "the file got a name before it was synced";
    // And the name itself made durable after: the folder synced last.
    ASSERT_GE(record.calls.size(), 3u);
    const Call& folder = record.calls[record.calls.size() - 3];
    EXPECT_EQ(folder.name, "open folder");
    EXPECT_EQ(record.calls[record.calls.size() - 2].name, "fsync");
    EXPECT_EQ(record.calls[record.calls.size() - 2].fd, folder.fd);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileWriterSyncOrder,
                         ::testing::Values(OrderCase{"AnonymousNew", true, false},
                                           OrderCase{"AnonymousReplacing", true, true},
                                           OrderCase{"NamedNew", false, false},
                                           OrderCase{"NamedReplacing", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    bool targetExists;
    size_t size;  // under the buffer the failure comes in Commit, past it in Write
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FileWriterFailure : public FileWriterCalls, public ::testing::WithParamInterface<FailureCase> {};

// A full disk or a size limit half way: the old file whole (or no file), and
// no temporary one left beside it.
TEST_P(FileWriterFailure, FailedWriteLeavesNoTemporaryFile) {
    const FailureCase& c = GetParam();
    record.anonymousFiles = false;
    record.writeLimit = 1000;
    if (c.targetExists) WriteOld();
    const std::string data(c.size, 'x');

    FileWriter writer(kRecording);
    ASSERT_TRUE(writer.Open(Target())) << writer.Error();
    const bool wrote = writer.Write(data.data(), data.size());
    EXPECT_FALSE(wrote && writer.Commit());
    EXPECT_EQ(writer.Error(), EFBIG);
    writer.Discard();

    EXPECT_EQ(StrayNames(), std::vector<std::string>{});
    if (c.targetExists)
        EXPECT_EQ(ReadTarget(), "old contents");
    else
        EXPECT_EQ(scratch.Names(), std::vector<std::string>{});
    bool madeNamed = false;
    for (const Call& call : record.calls) madeNamed |= call.name == "open" && call.path.find(".kvadriks-") != std::string::npos;
    EXPECT_TRUE(madeNamed) << "the named temporary file was not used";
}

INSTANTIATE_TEST_SUITE_P(Cases, FileWriterFailure,
                         ::testing::Values(FailureCase{"NewInCommit", false, 5000},
                                           FailureCase{"NewInWrite", false, 100000},
                                           FailureCase{"ReplacingInCommit", true, 5000},
                                           FailureCase{"ReplacingInWrite", true, 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the kernel links no file by its descriptor alone, the file is named
// through /proc, new or replacing one, and nothing is left behind.
TEST_F(FileWriterCalls, NamedThroughProcWhereTheDescriptorIsRefused) {
    record.descriptorLinks = false;
    for (const std::string data : {"first", "second"}) {
        FileWriter writer(kRecording);
        ASSERT_TRUE(writer.Open(Target())) << writer.Error();
        ASSERT_TRUE(writer.Write(data.data(), data.size()));
        ASSERT_TRUE(writer.Commit()) << writer.Error();
        EXPECT_EQ(ReadTarget(), data);
    }
    EXPECT_EQ(StrayNames(), std::vector<std::string>{});
}

}  // namespace
