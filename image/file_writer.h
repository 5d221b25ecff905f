// Writes a file where the user points without breaking what is there.
//
// - Target absent, or an existing regular file: the bytes go to a temporary
//   file in the target's folder (an anonymous one where the file system has
//   them), which is flushed, synced and put in place once every byte is
//   written: linked as the target when it is new, else renamed over it
//   (unsynced: its name swapped with the old file's, which is then removed). An existing file keeps its permission
//   bits (and its owner and group where the process may set them); a failure
//   leaves it whole and no temporary file behind. Other hard links to the old
//   file keep the old contents.
// - Target absent, written unsynced in a batch (Expect::Absent, Sync::None)
//   into a folder in memory (tmpfs): made under its own name only where
//   nothing is there, and removed again on any failure. Unsynced, a file
//   linked in at the end is no safer after a crash, and this costs a call less.
// - Symlink: the file it names is replaced (a dangling link's target is
//   created); the link itself stays.
// - An existing file of another kind (device, FIFO, socket, a descriptor such
//   as /dev/stdout or /dev/fd/N): written directly, no temporary file.
// - Folder: refused (EISDIR), nothing written.
// - An existing regular file that a rename cannot replace although the
//   process may write it (a folder it may not write, a sticky folder, a file
//   mounted over, another file system): the write fails and CannotReplace()
//   says so; the command line then writes it in place with WriteInPlace.
//
// Paths are the host's bytes (UTF-8 on Linux), taken as they are. A POSIX part
// of the library: the Linux calls it prefers are used where the system has
// them, a named temporary file and a rename elsewhere.
//
// Without POSIX (no <unistd.h>), or built with KVADRIKS_FILE_BACKEND=std, the
// writer uses the standard library alone: a temporary file in the target's
// folder, written and flushed with error checks, then renamed over the target
// by std::filesystem; on any failure it is removed and the old file stays. It
// does less: no fsync (Sync and SyncFileSystem only flush to the system), no
// owner or group kept, only the bits std::filesystem::permissions sets; links
// followed to their file, devices and pipes written directly only as far as
// std::filesystem tells them apart (no /proc descriptors); Expect::Absent
// makes the file under its own name, exclusively; never CannotReplace(), so
// WriteInPlace always fails (EINVAL); the FileCalls seam is not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#if !__has_include(<unistd.h>) && !defined(KVADRIKS_FILE_BACKEND_STD)
#define KVADRIKS_FILE_BACKEND_STD 1
#endif

#if __has_include(<unistd.h>)
#include <sys/types.h>
#endif

#include "encoder/qr_export.h"

namespace kvadriks {

#if __has_include(<unistd.h>)
using FileMode = mode_t;
using FileResult = ssize_t;
#else
using FileMode = unsigned;
using FileResult = std::ptrdiff_t;
#endif

// The calls by which the writer makes, fills, syncs and names its files, each
// with the signature and errno convention of the POSIX call of that name. A
// test hands the writer its own set to watch their order or make one fail;
// everything else uses SystemFileCalls(). Looking at paths (lstat, readlink,
// faccessat) and the attribute calls always go to the system.
struct FileCalls {
    int (*open)(const char* path, int flags, FileMode mode);
    FileResult (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*close)(int fd);
};

// The real calls.
KVADRIKS_QR_API const FileCalls& SystemFileCalls();

class FileWriter {
public:
    // File: sync each file before it replaces the target. None: no sync, for
    // many files made durable together afterwards (SyncFileSystem).
    enum class Sync { File, None };

    // calls must outlive the writer.
    KVADRIKS_QR_API explicit FileWriter(const FileCalls& calls = SystemFileCalls());
    KVADRIKS_QR_API ~FileWriter();  // an uncommitted file is discarded
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Any: whatever is at the path. Absent: the caller expects nothing there
    // (a batch into its own folder), so the path is not looked at first; when
    // something is there after all, Open or Commit fails with EEXIST having
    // changed nothing, and the write is to be made again with Any.
    enum class Expect { Any, Absent };

    // Prepares the write as the rules above say; false (errno in Error()) when
    // the target cannot be written.
    KVADRIKS_QR_API bool Open(const std::string& path, Sync sync = Sync::File, Expect expect = Expect::Any);
    KVADRIKS_QR_API bool Write(const void* data, size_t size);
    // Flushes (syncs) and puts the file in place; false on any failure, which
    // for a replaced file means nothing changed.
    KVADRIKS_QR_API bool Commit();
    // Drops an unfinished temporary file; the target stays as it was.
    KVADRIKS_QR_API void Discard();

    // errno of the first failure, 0 when none.
    int Error() const { return error; }
    // Whether the bytes go into the target itself (so a failure may leave part of them there).
    bool Direct() const { return direct; }
    // Bytes that reached the file so far.
    uint64_t Written() const { return written; }

    // Whether the last Open or Commit failed only because no new file could
    // take the target's place (EACCES or EPERM from the folder, EBUSY from a
    // mount point, EXDEV), the target being a regular file the process may
    // write. Nothing has changed.
    bool CannotReplace() const { return cannotReplace; }
    // After such a failure: size bytes over that target in place, as cp
    // writes: the space reserved first (a failure there changes nothing),
    // then the bytes from the start, the file cut to their length and synced.
    // It keeps its inode, so other hard links see the new bytes; a crash in
    // the middle leaves a mixed file. The command line's fallback only.
    KVADRIKS_QR_API bool WriteInPlace(const void* data, size_t size);

private:
    bool OpenAnonymous(FileMode mode);
    bool OpenTemporary(FileMode mode);
    std::string TemporaryName() const;
    bool Link(const std::string& name);
    bool LinkTemporary();
    bool Exchange();
    void Start(Sync how);  // the state of a new write, the last one discarded
    bool IsOpen() const;
    bool Flush();
    bool Send(const void* data, size_t size);  // every byte, or a failure
    bool Fail(int code);
    bool Refused();  // a failure that sets CannotReplace() when it is one

    const FileCalls& calls;
    int fd = -1;
    bool direct = false;
    bool replaces = false;  // the target exists and is renamed over
    bool absent = false;    // Expect::Absent: linked as the target or not at all
    bool cannotReplace = false;
    Sync sync = Sync::File;
    std::string target;
    std::string temporary;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    uint64_t written = 0;
    int error = 0;
#if KVADRIKS_FILE_BACKEND_STD
    std::FILE* file = nullptr;
#endif
};

// Makes everything written on the file system that holds folder durable.
KVADRIKS_QR_API bool SyncFileSystem(const std::string& folder);

}  // namespace kvadriks
