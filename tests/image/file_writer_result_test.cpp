// What a write leaves on disk, through the public calls alone: the same for
// the POSIX writer and the standard-library one.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "image/file_writer.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using kvadriks::FileWriter;

const std::string kOld = "old contents";
// 100 * 1024 + 7 is 102407 bytes against the 12 of kOld, so a mix of old and new bytes equals
// neither.
const std::string kNew(100 * 1024 + 7, 'n');  // past the writer's buffer

// One row of the table: prepare fills an empty folder, the write goes to path, and the fields
// after it say what must hold. In the symlink cases file differs from path: it is what the link
// leads to.
struct ResultCase {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // in the scratch folder
    const char* path;                               // written, relative to it
    FileWriter::Expect expect;
    bool commit;       // false: discarded after the bytes
    // An errno value. A discarded write has 0 here too, since giving up on purpose is no error.
    int error;         // 0: the write succeeds
    const char* file;  // the file that must hold the new bytes, or the old ones on failure
    // Top-level names alone, so sub/made appears as sub. Compared as a vector, so the order
    // counts.
    std::vector<std::string> names;  // everything in the folder afterwards
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

// The stream is a temporary, closed at the end of its statement, so the bytes are written before
// the mode changes. Setting the mode afterwards keeps the umask out of it; the default is 0640.
void Old(const fs::path& path, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read) {
    std::ofstream(path, std::ios::binary) << kOld;
    fs::permissions(path, perms);
}

// A file that cannot be opened reads as an empty string, which equals neither kOld nor kNew.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WriteResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(WriteResult, ReplacedWholeOrNotAtAll) {
    const ResultCase& c = GetParam();
    testsupport::ScratchFolder scratch;
    c.prepare(scratch.path);
    // Must be taken before the write. Both calls follow links, so a dangling link gives unknown
    // and the mode check below is skipped.
    const fs::perms before = fs::exists(scratch.path / c.file) ? fs::status(scratch.path / c.file).permissions()
                                                               : fs::perms::unknown;
    FileWriter writer;
    // The chain stops at the first failing step; a case fixes the error but not whether Open,
    // Write or Commit reports it.
    bool ok = writer.Open((scratch.path / c.path).string(), FileWriter::Sync::File, c.expect) &&
              writer.Write(kNew.data(), kNew.size());
    if (c.commit) {
        ok = ok && writer.Commit();
    } else {
        writer.Discard();
        ok = false;
    }
    EXPECT_EQ(ok, c.error == 0 && c.commit);
    EXPECT_EQ(writer.Error(), c.error);
    if (ok) {
        EXPECT_EQ(writer.Written(), kNew.size());
        EXPECT_EQ(Read(scratch.path / c.file), kNew);
    } else if (fs::is_regular_file(scratch.path / c.file)) {
        EXPECT_EQ(Read(scratch.path / c.file), kOld);
    }
    // A replaced file keeps its permission bits, a kept one all of it.
    if (before != fs::perms::unknown) {
        EXPECT_EQ(fs::status(scratch.path / c.file).permissions(), before);
    }
    EXPECT_EQ(scratch.Names(), c.names);  // no temporary file left
}

using E = FileWriter::Expect;

// GroupWritableFile has mode 0720: a umask of 022 would cut a file created with that mode to 0700,
// so the bits must survive the umask.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteResult,
    ::testing::Values(
        ResultCase{"NewFile", [](const fs::path&) {}, "t", E::Any, true, 0, "t", {"t"}},
        ResultCase{"ExistingFileKeepsItsMode", [](const fs::path& d) { Old(d / "t"); }, "t", E::Any, true, 0, "t", {"t"}},
        ResultCase{"GroupWritableFile",
                   [](const fs::path& d) { Old(d / "t", fs::perms::owner_all | fs::perms::group_write); }, "t", E::Any,
                   true, 0, "t", {"t"}},
        ResultCase{"DiscardedKeepsTheOld", [](const fs::path& d) { Old(d / "t"); }, "t", E::Any, false, 0, "t", {"t"}},
        ResultCase{"DiscardedNewLeavesNothing", [](const fs::path&) {}, "t", E::Any, false, 0, "t", {}},
        ResultCase{"SymlinkReplacesItsFile",
                   [](const fs::path& d) {
                       Old(d / "real");
                       fs::create_symlink("real", d / "t");
                   },
                   "t", E::Any, true, 0, "real", {"real", "t"}},
        ResultCase{"DanglingSymlinkCreatesItsFile",
                   [](const fs::path& d) {
                       fs::create_directory(d / "sub");
                       // The link text is resolved from the link's own folder. Were the link
                       // itself replaced, sub/made would be missing and the read would come back
                       // empty.
                       fs::create_symlink("sub/made", d / "t");
                   },
                   "t", E::Any, true, 0, "sub/made", {"sub", "t"}},
        ResultCase{"Folder", [](const fs::path& d) { fs::create_directory(d / "t"); }, "t", E::Any, true, EISDIR, "t",
                   {"t"}},
        ResultCase{"MissingFolder", [](const fs::path&) {}, "none/t", E::Any, true, ENOENT, "none/t", {}},
        ResultCase{"AbsentButThere", [](const fs::path& d) { Old(d / "t"); }, "t", E::Absent, true, EEXIST, "t", {"t"}},
        ResultCase{"AbsentButALink", [](const fs::path& d) { fs::create_symlink("nowhere", d / "t"); }, "t", E::Absent,
                   true, EEXIST, "nowhere", {"t"}},
        ResultCase{"AbsentNew", [](const fs::path&) {}, "t", E::Absent, true, 0, "t", {"t"}},
        ResultCase{"AbsentDiscarded", [](const fs::path&) {}, "t", E::Absent, false, 0, "t", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
