// Where -o points, and what becomes of it: each kind of target with its exit
// status, message, the target's type and mode afterwards, and where the bytes
// arrived. Batch mode's folder kept in step with its list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/qr_decode.h"

namespace {

using clitest::RunResult;
using clitest::WorkDir;

const std::string kEncode = KVADRIKS_ENCODE;
const std::string kOld = "old contents";
constexpr unsigned kNobody = 65534;

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool IsRoot() { return geteuid() == 0; }

// The text of a PNG symbol, or "" when it is none.
std::string Decoded(const std::string& png) {
    auto image = clitest::ReadPng(png);
    if (!image) return "";
    return testsupport::DecodeQr(*image).value_or("");
}

// Every name under the folder, for stray temporary files.
std::vector<std::string> AllNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

struct Expect {
    std::string path;   // looked at with lstat
    mode_t type;        // S_IFREG, S_IFLNK, S_IFIFO, S_IFCHR, S_IFDIR
    int mode = -1;      // permission bits of what path names (links followed); -1: not checked
    bool nobody = false;  // owned by nobody:nogroup
};

enum class Arrival { File, Fifo, Stdout, Nowhere };

struct TargetCase {
    const char* name;
    std::function<void(WorkDir&)> prepare;
    std::vector<std::string> args;  // empty: -t PNG -o t target
    bool needsRoot;
    int status;
    std::string message;  // part of standard error; empty: nothing there
    std::vector<Expect> after;
    Arrival arrival;
    std::string arrivedIn;   // Arrival::File: the file that holds the symbol
    std::string unchanged;   // a file that must still hold kOld
    std::function<void(WorkDir&)> cleanup = {};
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class OutputTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTargets, WriteWhereThePathLeadsAndKeepWhatIsThere) {
    const TargetCase& c = GetParam();
    if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "needs root";
#if KVADRIKS_FILE_BACKEND_STD
    const std::string name = c.name;
    if (name == "OwnerAndGroupKept" || name == "ReadOnlyFolder" || name == "ReadOnlyFolderNoRoom" ||
        name == "OthersFileInStickyFolder" || name == "BindMountedFile")
        GTEST_SKIP() << "the standard-library writer keeps no owner and never writes in place";
#endif
    WorkDir dir;
    c.prepare(dir);
    if (IsSkipped()) return;
    std::vector<std::string> args = c.args.empty() ? std::vector<std::string>{"-t", "PNG", "-o", "t", "target"} : c.args;

    std::future<std::string> reader;
    if (c.arrival == Arrival::Fifo)
        reader = std::async(std::launch::async, [&] {
            std::ifstream in(dir.Path("t"), std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        });
    const bool viaShell = args[0] == "/bin/bash";
    RunResult run = viaShell ? dir.Run(args[0], {args.begin() + 1, args.end()}) : dir.Run(kEncode, args);

    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.message.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    for (const Expect& e : c.after) {
        struct stat link {}, file {};
        ASSERT_EQ(lstat(dir.Path(e.path).c_str(), &link), 0) << e.path;
        EXPECT_EQ(link.st_mode & S_IFMT, e.type) << e.path;
        if (e.mode >= 0) {
            ASSERT_EQ(stat(dir.Path(e.path).c_str(), &file), 0) << e.path;
            EXPECT_EQ(file.st_mode & 07777, mode_t(e.mode)) << std::oct << e.path;
        }
        if (e.nobody) {
            EXPECT_EQ(link.st_uid, kNobody) << e.path;
            EXPECT_EQ(link.st_gid, kNobody) << e.path;
        }
    }
    switch (c.arrival) {
        case Arrival::File: EXPECT_EQ(Decoded(dir.Read(c.arrivedIn)), "target") << c.arrivedIn; break;
        case Arrival::Fifo: EXPECT_EQ(Decoded(reader.get()), "target"); break;
        case Arrival::Stdout: EXPECT_EQ(Decoded(run.out), "target"); break;
        case Arrival::Nowhere: break;
    }
    if (c.arrival != Arrival::Stdout) {
        EXPECT_EQ(run.out, "");
    }
    if (!c.unchanged.empty()) {
        EXPECT_EQ(dir.Read(c.unchanged), kOld);
    }
    for (const auto& name : AllNames(dir.path)) EXPECT_EQ(name.find(".kvadriks-"), std::string::npos) << name;
    if (c.cleanup) c.cleanup(dir);
}

void WriteWithMode(WorkDir& dir, const std::string& name, mode_t mode) {
    dir.Write(name, kOld);
    chmod(dir.Path(name).c_str(), mode);
}

// A memory character device (major 1) as "t", mode 0666 whatever the umask.
void MakeDevice(WorkDir& dir, unsigned minor) {
    mknod(dir.Path("t").c_str(), S_IFCHR | 0666, makedev(1, minor));
    chmod(dir.Path("t").c_str(), 0666);
}

const mode_t kNew = NewFileMode();

// A folder "locked" of mode 0555 holding "locked/t" (when mode is given),
// for a user who may not write the folder (nobody when the tests run as root).
void LockedFolder(WorkDir& d, int mode) {
    chmod(d.path.c_str(), 0755);
    std::filesystem::create_directory(d.Path("locked"));
    if (mode >= 0) WriteWithMode(d, "locked/t", mode_t(mode));
    chmod(d.Path("locked").c_str(), 0555);
    if (IsRoot()) d.user = {kNobody, kNobody};  // root writes anywhere
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTargets,
    ::testing::Values(
        TargetCase{"NewPath", [](WorkDir&) {}, {}, false, 0, "", {{"t", S_IFREG, int(kNew)}}, Arrival::File, "t", ""},
        TargetCase{"RegularFileMode600", [](WorkDir& d) { WriteWithMode(d, "t", 0600); }, {}, false, 0, "",
                   {{"t", S_IFREG, 0600}}, Arrival::File, "t", ""},
        // The other name of a hard link keeps the old contents, as the manual says.
        TargetCase{"HardLinkedFile",
                   [](WorkDir& d) {
                       WriteWithMode(d, "t", 0640);
                       link(d.Path("t").c_str(), d.Path("other").c_str());
                   },
                   {}, false, 0, "", {{"t", S_IFREG, 0640}, {"other", S_IFREG, 0640}}, Arrival::File, "t", "other"},
        TargetCase{"OwnerAndGroupKept",
                   [](WorkDir& d) {
                       WriteWithMode(d, "t", 0640);
                       (void)!chown(d.Path("t").c_str(), kNobody, kNobody);
                   },
                   {}, true, 0, "", {{"t", S_IFREG, 0640, true}}, Arrival::File, "t", ""},
        TargetCase{"Symlink",
                   [](WorkDir& d) {
                       WriteWithMode(d, "real", 0640);
                       symlink("real", d.Path("t").c_str());
                   },
                   {}, false, 0, "", {{"t", S_IFLNK, 0640}, {"real", S_IFREG, 0640}}, Arrival::File, "real", ""},
        TargetCase{"DanglingSymlink",
                   [](WorkDir& d) {
                       std::filesystem::create_directory(d.Path("sub"));
                       symlink("sub/made.png", d.Path("t").c_str());
                   },
                   {}, false, 0, "", {{"t", S_IFLNK}, {"sub/made.png", S_IFREG, int(kNew)}}, Arrival::File,
                   "sub/made.png", ""},
        TargetCase{"FifoWithAReader", [](WorkDir& d) {
                       mkfifo(d.Path("t").c_str(), 0620);
                       chmod(d.Path("t").c_str(), 0620);
                   }, {}, false, 0, "",
                   {{"t", S_IFIFO, 0620}}, Arrival::Fifo, "", ""},
        TargetCase{"CharacterDevice",
                   [](WorkDir& d) { MakeDevice(d, 3); },  // null
                   {}, true, 0, "", {{"t", S_IFCHR, 0666}}, Arrival::Nowhere, "", ""},
        TargetCase{"FullDeviceReportsTheShortWrite",
                   [](WorkDir& d) { MakeDevice(d, 7); },  // full
                   {}, true, 4, "cannot write \"t\": No space left on device after 0 of ", {{"t", S_IFCHR, 0666}},
                   Arrival::Nowhere, "", ""},
        TargetCase{"Folder", [](WorkDir& d) { std::filesystem::create_directory(d.Path("t")); }, {}, false, 4,
                   "cannot write \"t\": it is a folder", {{"t", S_IFDIR}}, Arrival::Nowhere, "", ""},
        // No new file can take its place, but the file itself may be written:
        // in place, as qrencode writes it.
        TargetCase{"ReadOnlyFolder", [](WorkDir& d) { LockedFolder(d, 0666); }, {"-t", "PNG", "-o", "locked/t", "target"},
                   false, 0, "", {{"locked/t", S_IFREG, 0666}}, Arrival::File, "locked/t", ""},
        // Without room for the new bytes (here past a file size limit) the
        // old ones stay.
        TargetCase{"ReadOnlyFolderNoRoom", [](WorkDir& d) { LockedFolder(d, 0666); },
                   {"/bin/bash", "-c", "ulimit -f 1; exec \"$0\" -s 20 -t PNG -o locked/t \"$1\"", kEncode,
                    std::string(400, 'k')},
                   false, 4, "cannot write \"locked/t\": File too large", {{"locked/t", S_IFREG, 0666}},
                   Arrival::Nowhere, "", "locked/t"},
        TargetCase{"NewFileInReadOnlyFolder", [](WorkDir& d) { LockedFolder(d, -1); },
                   {"-t", "PNG", "-o", "locked/t", "target"}, false, 4, "cannot write \"locked/t\": Permission denied",
                   {}, Arrival::Nowhere, "", ""},
        // Someone else's writable file in a sticky folder (as /tmp): a rename
        // over it is refused (EPERM), writing it is not.
        TargetCase{"OthersFileInStickyFolder",
                   [](WorkDir& d) {
                       chmod(d.path.c_str(), 0755);
                       std::filesystem::create_directory(d.Path("sticky"));
                       chmod(d.Path("sticky").c_str(), 01777);
                       WriteWithMode(d, "sticky/t", 0666);
                       d.user = {kNobody, kNobody};
                   },
                   {"-t", "PNG", "-o", "sticky/t", "target"}, true, 0, "", {{"sticky/t", S_IFREG, 0666}},
                   Arrival::File, "sticky/t", ""},
        // A file mounted over (a container's volume): a rename over a mount
        // point fails with EBUSY. In a mount namespace of the test's own.
        TargetCase{"BindMountedFile",
                   [](WorkDir& d) {
                       WriteWithMode(d, "volume", 0644);
                       WriteWithMode(d, "t", 0644);
                       if (!IsRoot() || unshare(CLONE_NEWNS) != 0 ||
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                           mount(d.Path("volume").c_str(), d.Path("t").c_str(), nullptr, MS_BIND, nullptr) != 0)
                           GTEST_SKIP() << "bind mounts are not to be had here";
                   },
                   {}, false, 0, "", {{"t", S_IFREG, 0644}}, Arrival::File, "volume", "", 
                   [](WorkDir& d) { umount2(d.Path("t").c_str(), MNT_DETACH); }},
        // A rename could replace it, as the folder is writable; opening it could not.
        TargetCase{"ReadOnlyFile",
                   [](WorkDir& d) {
                       chmod(d.path.c_str(), 0777);
                       WriteWithMode(d, "t", 0444);
                       if (IsRoot()) d.user = {kNobody, kNobody};  // root writes anywhere
                   },
                   {}, false, 4, "cannot write \"t\": Permission denied", {{"t", S_IFREG, 0444}}, Arrival::Nowhere,
                   "", "t"},
        // Past the limit the write fails and is reported, not ended by SIGXFSZ.
        TargetCase{"FileSizeLimit", [](WorkDir& d) { WriteWithMode(d, "t", 0644); },
                   {"/bin/bash", "-c", "ulimit -f 1; exec \"$0\" -s 20 -t PNG -o t \"$1\"", kEncode,
                    std::string(400, 'k')},
                   false, 4, "cannot write \"t\": File too large", {{"t", S_IFREG, 0644}}, Arrival::Nowhere, "", "t"},
        TargetCase{"ProcessSubstitution", [](WorkDir&) {},
                   {"/bin/bash", "-c", "\"$0\" -t PNG -o >(cat > ps.png) target; s=$?; wait $!; exit $s", kEncode},
                   false, 0, "", {{"ps.png", S_IFREG}}, Arrival::File, "ps.png", ""},
        // As /dev/stdout, but a link of the test's own: a fault in the writer
        // replaces this link, never the machine's.
        TargetCase{"DescriptorLink",
                   [](WorkDir& d) { symlink("/proc/self/fd/1", d.Path("stdout").c_str()); },
                   {"-t", "PNG", "-o", "stdout", "target"}, false, 0, "", {{"stdout", S_IFLNK}}, Arrival::Stdout, "",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

std::string Numbered(int line) {
    char name[32];
    std::snprintf(name, sizeof name, "out/%06d.png", line);
    return name;
}

// A second run over the folder of a first: the lines that now fail or are
// empty lose their old files, the others are replaced; empty lines keep the
// numbering by line and are counted.
TEST(BatchFolder, FollowsTheListItWasMadeFrom) {
    WorkDir dir;
    dir.Write("first.txt", "one\ntwo\nthree\nfour\nfive\n");
    RunResult first = dir.Run(kEncode, {"--batch", "first.txt", "-o", "out", "-t", "PNG"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(dir.Names().size(), 2u);

    // Line 3 is more than version 1 holds.
    dir.Write("second.txt", "ONE\n\nthree, now too long for version 1\n\r\nFIVE\n\nSEVEN");
    RunResult second = dir.Run(kEncode, {"--batch", "second.txt", "-o", "out", "-t", "PNG", "--max-version", "1"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "kvadriks-encode: line 3: text too long for level M (largest version 1; it needs version 3)\n"
              "kvadriks-encode: 3 empty lines skipped\n"
              "kvadriks-encode: 1 of 4 texts failed\n");
    EXPECT_EQ(Decoded(dir.Read(Numbered(1))), "ONE");
    EXPECT_EQ(Decoded(dir.Read(Numbered(5))), "FIVE");
    EXPECT_EQ(Decoded(dir.Read(Numbered(7))), "SEVEN");
    for (int gone : {2, 3, 4, 6}) EXPECT_FALSE(dir.Exists(Numbered(gone))) << gone;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("out"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"000001.png", "000005.png", "000007.png"}));
}

// What the list no longer names goes: numbers past its end and another
// type's files; names not of the batch's own form, folders and links stay.
TEST(BatchFolder, LosesWhatTheListNoLongerNames) {
    WorkDir dir;
    dir.Write("five.txt", "one\ntwo\nthree\nfour\nfive\n");
    ASSERT_EQ(dir.Run(kEncode, {"--batch", "five.txt", "-o", "out", "-t", "PNG"}).status, 0);
    const std::vector<std::string> kept = {"0000001.png", "000003.png.bak", "000004.jpg", "123.png", "notes.txt"};
    for (const std::string& name : kept) dir.Write("out/" + name, kOld);
    std::filesystem::create_directory(dir.Path("out/000006.png"));
    symlink("000001.png", dir.Path("out/000007.png").c_str());

    dir.Write("two.txt", "ONE\nTWO\n");
    const RunResult second = dir.Run(kEncode, {"--batch", "two.txt", "-o", "out", "-t", "SVG"});
    ASSERT_EQ(second.status, 0) << second.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("out"))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0000001.png", "000001.svg", "000002.svg", "000003.png.bak",
                                               "000004.jpg", "000006.png", "000007.png", "123.png", "notes.txt"}));
    for (const std::string& name : kept) EXPECT_EQ(dir.Read("out/" + name), kOld) << name;
}

// One line longer than any symbol holds is not held in memory: it fails
// with its length, and the lines around it are written.
TEST(BatchFolder, AHugeLineIsNotReadIntoMemory) {
    WorkDir dir;
    // Written a piece at a time: the peak of the run counts that of this
    // process it was forked from, which must not hold the line either.
    const size_t huge = 64u << 20;
    {
        std::ofstream list(dir.Path("list.txt"), std::ios::binary);
        const std::string piece(1u << 20, 'x');
        list << "before\n";
        for (size_t written = 0; written < huge; written += piece.size()) list << piece;
        list << "\nafter\n";
    }
    const RunResult run =
        dir.Run("/bin/bash", {"-c", "exec \"$0\" --batch - -o out -t PNG < list.txt", kEncode});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kvadriks-encode: line 2: the text is " + std::to_string(huge) +
                           " bytes, more than the 7089 any symbol holds\n"
                           "kvadriks-encode: 1 of 3 texts failed\n");
    EXPECT_EQ(Decoded(dir.Read(Numbered(1))), "before");
    EXPECT_FALSE(dir.Exists(Numbered(2)));
    EXPECT_EQ(Decoded(dir.Read(Numbered(3))), "after");
    EXPECT_LT(run.peakKilobytes, long(huge >> 10)) << "the line was held in memory";
}

// A batch stopped by a signal (kill, Ctrl-C) ends by it after the files at
// hand: each file it leaves is whole, none cut short under its name.
TEST(BatchFolder, AStoppedBatchLeavesOnlyWholeFiles) {
    WorkDir dir;
    {
        std::ofstream list(dir.Path("list.txt"), std::ios::binary);
        for (int i = 0; i < 300000; ++i) list << "same\n";
    }
    ASSERT_EQ(dir.Run(kEncode, {"-t", "UTF8", "-o", "whole.txt", "same"}).status, 0);
    const std::string whole = dir.Read("whole.txt");
    const RunResult run = dir.Run(
        "/bin/bash", {"-c",
                      "\"$0\" --batch list.txt -o out -t UTF8 --jobs 4 & "
                      "until [ -e out/000100.txt ]; do sleep 0.01; done; kill -TERM $!; wait $!; echo $?",
                      kEncode});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "143\n");  // ended by SIGTERM
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("out"))) {
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes, whole) << entry.path().filename() << " is not whole";
    }
    EXPECT_GE(files, 100u);
    EXPECT_LT(files, 300000u) << "the batch ran to its end before the signal";
}

// A batch links its new files in without looking at their names first; what
// an earlier hand left under a number still gets the rules of -o: a link is
// followed and stays, a private file stays private, a folder is refused.
TEST(BatchFolder, WhatIsUnderANumberIsWrittenByTheRulesOfItsKind) {
    WorkDir dir;
    std::filesystem::create_directories(dir.Path("out"));
    WriteWithMode(dir, "real.png", 0640);
    symlink("../real.png", dir.Path(Numbered(1)).c_str());
    WriteWithMode(dir, Numbered(2), 0600);
    std::filesystem::create_directory(dir.Path(Numbered(3)));
    dir.Write("list.txt", "one\ntwo\nthree\nfour\n");
    RunResult run = dir.Run(kEncode, {"--batch", "list.txt", "-o", "out", "-t", "PNG"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err,
              "kvadriks-encode: line 3: cannot write \"out/000003.png\": it is a folder; name a file in it\n"
              "kvadriks-encode: 1 of 4 texts failed\n");

    struct stat status {};
    ASSERT_EQ(lstat(dir.Path(Numbered(1)).c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(Decoded(dir.Read("real.png")), "one");
    ASSERT_EQ(stat(dir.Path("real.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Decoded(dir.Read(Numbered(2))), "two");
    ASSERT_EQ(stat(dir.Path(Numbered(2)).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path(Numbered(3))));
    EXPECT_EQ(Decoded(dir.Read(Numbered(4))), "four");
    for (const auto& name : AllNames(dir.path)) EXPECT_EQ(name.find(".kvadriks-"), std::string::npos) << name;
}

// -o DIR is made with every missing parent; a file in the way is named.
TEST(BatchFolder, MadeWithItsParents) {
    WorkDir dir;
    dir.Write("list.txt", "a\nb\n");
    RunResult run = dir.Run(kEncode, {"--batch", "list.txt", "-o", "deep/er/out", "--sync"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(dir.Exists("deep/er/out/000001.bmp"));
    EXPECT_TRUE(dir.Exists("deep/er/out/000002.bmp"));

    dir.Write("file", kOld);
    RunResult blocked = dir.Run(kEncode, {"--batch", "list.txt", "-o", "file/out"});
    EXPECT_EQ(blocked.status, 4);
    EXPECT_EQ(blocked.err, "kvadriks-encode: cannot make the folder \"file/out\": Not a directory\n");
    EXPECT_EQ(dir.Read("file"), kOld);
}

// A single -o FILE makes no folders: a mistyped folder is an error, not a new tree.
TEST(OutputFile, MissingFolderIsNotMade) {
    WorkDir dir;
    RunResult run = dir.Run(kEncode, {"-t", "PNG", "-o", "nowhere/x.png", "a"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "kvadriks-encode: cannot write \"nowhere/x.png\": No such file or directory\n");
    EXPECT_FALSE(dir.Exists("nowhere"));
}

}  // namespace
