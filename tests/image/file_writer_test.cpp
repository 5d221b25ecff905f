// The file writer through its own set of file calls: the order in which a
// file is synced and named, what a failed write leaves where the file system
// has no anonymous files, and a batch's new files made under their names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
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
    bool closeFails = false;     // a file's close (not a folder's) reports EIO, as NFS may
    std::function<void(const char*)> beforeCreate;  // runs before an O_EXCL open of a path or a link to it
    std::function<void()> beforeWriteFails;         // runs as the write limit is reached
};

Recorder* recorder = nullptr;

const FileCalls kRecording{
    [](const char* path, int flags, mode_t mode) {
        const bool anonymous = (flags & O_TMPFILE) == O_TMPFILE;
        if (anonymous && !recorder->anonymousFiles) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if ((flags & O_EXCL) && recorder->beforeCreate) recorder->beforeCreate(path);
        const int fd = ::open(path, flags, mode);
        recorder->calls.push_back({(flags & O_DIRECTORY) && !anonymous ? "open folder" : "open", fd, path});
        return fd;
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
        if (recorder->writeLimit >= 0 && recorder->written + long(size) > recorder->writeLimit) {
            if (recorder->beforeWriteFails) recorder->beforeWriteFails();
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
        if (recorder->beforeCreate) recorder->beforeCreate(to);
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
        struct stat status {};
        const bool file = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
        const int result = ::close(fd);
        if (file && recorder->closeFails) {
            errno = EIO;
            return -1;
        }
        return result;
    },
};

class FileWriterCalls : public ::testing::Test {
protected:
    void SetUp() override {
#if KVADRIKS_FILE_BACKEND_STD
        GTEST_SKIP() << "the standard-library writer makes no POSIX calls to watch";
#endif
        recorder = &record;
    }
    void TearDown() override { recorder = nullptr; }

    std::string Target() const { return (where / "t.png").string(); }
    void WriteOld() const { std::ofstream(Target(), std::ios::binary) << "old contents"; }
    std::string ReadTarget() const { return Read(Target()); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Another writer's whole file put in the target's place, as a rename does.
    void ReplaceByAnother() const {
        const std::string other = (where / "theirs").string();
        std::ofstream(other, std::ios::binary) << "their contents";
        ASSERT_EQ(std::rename(other.c_str(), Target().c_str()), 0);
    }
    // The descriptor of the file written: the first one opened that is not a folder's.
    int DataFd() const {
        for (const Call& c : record.calls)
            if (c.name == "open" && c.fd >= 0) return c.fd;
        return -1;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(where)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> StrayNames() const {
        std::vector<std::string> stray;
        for (const std::string& name : Names())
            if (name != "t.png") stray.push_back(name);
        return stray;
    }

    testsupport::ScratchFolder scratch;
    std::filesystem::path where = scratch.path;  // the folder the tests write in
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

// A batch's unsynced new file, in a folder on the disk (where the system's
// temporary folder is) and in one in memory (tmpfs), which take different ways.
constexpr FileWriter::Sync kUnsynced = FileWriter::Sync::None;
constexpr FileWriter::Expect kAbsent = FileWriter::Expect::Absent;

bool InMemory(const std::filesystem::path& folder) {
    struct statfs system {};
    return statfs(folder.c_str(), &system) == 0 && (system.f_type == 0x01021994 || system.f_type == 0x858458f6);
}

class FileWriterNew : public FileWriterCalls, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        FileWriterCalls::SetUp();
        if (IsSkipped() || std::string(GetParam()) != "InMemory") return;
        if (!InMemory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
        memory.emplace("kvadriks", "/dev/shm");
        where = memory->path;
    }
    std::optional<testsupport::ScratchFolder> memory;
};

INSTANTIATE_TEST_SUITE_P(Folders, FileWriterNew, ::testing::Values("Default", "InMemory"),
                         [](const auto& info) { return std::string(info.param); });

// In memory made under its name; on a disk made anonymously and linked in.
TEST_P(FileWriterNew, IsPlacedInOneStep) {
    const std::string data = "new contents";
    FileWriter writer(kRecording);
    ASSERT_TRUE(writer.Open(Target(), kUnsynced, kAbsent)) << writer.Error();
    ASSERT_TRUE(writer.Write(data.data(), data.size()));
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_EQ(ReadTarget(), data);
    EXPECT_EQ(Names(), std::vector<std::string>{"t.png"});
    std::vector<std::string> names;
    for (const Call& call : record.calls) names.push_back(call.name);
    if (InMemory(where)) {
        EXPECT_EQ(names, (std::vector<std::string>{"open", "close"}));
        EXPECT_EQ(record.calls.front().path, Target());
    } else {
        EXPECT_EQ(names, (std::vector<std::string>{"open", "linkat", "close"}));
        EXPECT_EQ(record.calls[1].path, Target());
    }
}

// A new file that cannot be written whole is not left under its name: the
// write fails in Commit (under the buffer), in Write (past it), or the close.
TEST_P(FileWriterNew, FailedWriteLeavesNoFile) {
    struct Case {
        const char* name;
        size_t size;
        bool closeFails;
    };
    for (const Case& c : {Case{"in Commit", 5000, false}, Case{"in Write", 100000, false}, Case{"in close", 5000, true}}) {
        SCOPED_TRACE(c.name);
        record = Recorder{};
        if (c.closeFails)
            record.closeFails = true;
        else
            record.writeLimit = 1000;
        const std::string data(c.size, 'x');
        FileWriter writer(kRecording);
        ASSERT_TRUE(writer.Open(Target(), kUnsynced, kAbsent)) << writer.Error();
        const bool wrote = writer.Write(data.data(), data.size());
        EXPECT_FALSE(wrote && writer.Commit());
        EXPECT_EQ(writer.Error(), c.closeFails ? EIO : EFBIG);
        writer.Discard();
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
}

// Whatever is under the name already (a file, a link, a folder, or one that
// appears just before the file takes the name) is left as it is, with EEXIST
// for the caller to write it by the rules for what is there.
TEST_P(FileWriterNew, TouchesNothingThatIsThere) {
    const std::string real = (where / "real").string();
    std::ofstream(real, std::ios::binary) << "real contents";
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"file", [&] { WriteOld(); }},
        {"link", [&] { ASSERT_EQ(symlink("real", Target().c_str()), 0); }},
        {"dangling link", [&] { ASSERT_EQ(symlink("nowhere", Target().c_str()), 0); }},
        {"folder", [&] { ASSERT_EQ(mkdir(Target().c_str(), 0777), 0); }},
        {"appearing", [&] { record.beforeCreate = [&](const char*) { WriteOld(); }; }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        make();
        struct stat before {};
        const bool appearing = record.beforeCreate != nullptr;
        if (appearing)
            record.beforeCreate = [&](const char* path) {
                if (Target() != path) return;
                WriteOld();
                lstat(Target().c_str(), &before);
            };
        else
            ASSERT_EQ(lstat(Target().c_str(), &before), 0);
        const std::string data = "new contents";
        FileWriter writer(kRecording);
        EXPECT_FALSE(writer.Open(Target(), kUnsynced, kAbsent) && writer.Write(data.data(), data.size()) &&
                     writer.Commit());
        EXPECT_EQ(writer.Error(), EEXIST);
        writer.Discard();
        struct stat after {};
        ASSERT_EQ(lstat(Target().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(ReadTarget(), "old contents");
        }
        EXPECT_EQ(Read(real), "real contents");
        EXPECT_EQ(Names(), (std::vector<std::string>{"real", "t.png"}));
        record.beforeCreate = nullptr;
        std::filesystem::remove(Target());
    }
}

// The retry the caller makes: an existing file is still replaced whole, its
// permission bits kept, and the old file stays whole when that write fails.
TEST_P(FileWriterNew, ExistingFileIsReplacedWhole) {
    WriteOld();
    ASSERT_EQ(chmod(Target().c_str(), 0640), 0);
    const std::string data(5000, 'x');
    {
        record.writeLimit = 1000;
        FileWriter writer(kRecording);
        ASSERT_TRUE(writer.Open(Target(), kUnsynced)) << writer.Error();
        EXPECT_FALSE(writer.Write(data.data(), data.size()) && writer.Commit());
        EXPECT_EQ(writer.Error(), EFBIG);
    }
    EXPECT_EQ(ReadTarget(), "old contents");
    EXPECT_EQ(StrayNames(), std::vector<std::string>{});
    record.writeLimit = -1;
    FileWriter writer(kRecording);
    ASSERT_TRUE(writer.Open(Target(), kUnsynced)) << writer.Error();
    ASSERT_TRUE(writer.Write(data.data(), data.size()));
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_EQ(ReadTarget(), data);
    struct stat status {};
    ASSERT_EQ(stat(Target().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(StrayNames(), std::vector<std::string>{});
}

// Another writer's file that replaced the new one before its write failed
// is theirs: the failure removes only the file this writer made.
TEST_P(FileWriterNew, FailedWriteRemovesOnlyItsOwn) {
    record.writeLimit = 1000;
    record.beforeWriteFails = [&] { ReplaceByAnother(); };
    const std::string data(5000, 'x');
    FileWriter writer(kRecording);
    ASSERT_TRUE(writer.Open(Target(), kUnsynced, kAbsent)) << writer.Error();
    EXPECT_FALSE(writer.Write(data.data(), data.size()) && writer.Commit());
    EXPECT_EQ(writer.Error(), EFBIG);
    writer.Discard();
    EXPECT_EQ(ReadTarget(), "their contents");
    EXPECT_EQ(StrayNames(), std::vector<std::string>{});
}

}  // namespace
