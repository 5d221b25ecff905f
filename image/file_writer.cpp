#include "image/file_writer.h"

// The POSIX writer; image/file_writer_std.cpp holds the other.
#if !KVADRIKS_FILE_BACKEND_STD

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(KVADRIKS_PORTABLE_FILES) && defined(__linux__)
#include <sys/vfs.h>
#endif

// The Linux calls that make a write cheaper or safer, each where the system
// has it; without them (another POSIX system, or KVADRIKS_PORTABLE_FILES) a
// named temporary file is renamed over the target and file systems are
// synced whole. /proc links are looked for at run time either way.
#if !defined(KVADRIKS_PORTABLE_FILES) && defined(__linux__)
#if defined(O_TMPFILE)
#define KVADRIKS_HAVE_O_TMPFILE 1  // anonymous files, named by linkat through /proc
#endif
#if defined(RENAME_EXCHANGE)
#define KVADRIKS_HAVE_RENAMEAT2 1  // two names swapped in one step
#endif
#if defined(SYNC_FILE_RANGE_WRITE)
#define KVADRIKS_HAVE_SYNC_FILE_RANGE 1  // write-back started early
#endif
#define KVADRIKS_HAVE_SYNCFS 1  // one file system synced
#define KVADRIKS_HAVE_STATFS_TYPE 1  // a file system's kind by its magic number
#endif
#if defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0
#define KVADRIKS_HAVE_POSIX_FALLOCATE 1
#endif

namespace kvadriks {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit, ELOOP beyond

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Proc {
    bool known;
    dev_t dev;
};

const Proc& ProcFileSystem() {
    static const Proc proc = [] {
        struct stat self {};
        const bool known = lstat("/proc/self/fd", &self) == 0;
        return Proc{known, self.st_dev};
    }();
    return proc;
}

// The links under /proc (behind /dev/stdout, /dev/fd/N) name open files, not
// paths: read as text they lead nowhere ("pipe:[1234]"), so they are opened
// through the kernel instead of being followed.
bool IsProcLink(const struct stat& link) { return ProcFileSystem().known && link.st_dev == ProcFileSystem().dev; }

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The descriptor of this process that a /proc link names (".../fd/N"), or -1.
int OwnDescriptor(const std::string& link, const struct stat& file) {
    const std::string name = link.substr(link.rfind('/') + 1);
    int fd = -1;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (ec != std::errc() || end != name.data() + name.size() || fd < 0) return -1;
    struct stat open {};
    if (fstat(fd, &open) != 0 || open.st_dev != file.st_dev || open.st_ino != file.st_ino) return -1;
    return fd;
}

struct Target {
    std::string path;  // the file to replace, create or open
    bool exists = false;
    bool viaProc = false;
    struct stat status {};
};

// Follows the links at the end of path one at a time, as text, so that a
// dangling link still names the file to create. 0 or an errno.
int Resolve(const std::string& path, Target& target) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT) return errno;
            target.path = current;
            return 0;
        }
        if (!S_ISLNK(status.st_mode) || IsProcLink(status)) {
            target.viaProc = S_ISLNK(status.st_mode);
            if (target.viaProc && stat(current.c_str(), &status) != 0) return errno;
            target.path = current;
            target.exists = true;
            target.status = status;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), link, sizeof link);
        if (length < 0) return errno;
        if (size_t(length) == sizeof link) return ENAMETOOLONG;
        std::string next(link, size_t(length));
        current = next.front() == '/' ? next : FolderOf(current) + next;
    }
    return ELOOP;
}

// Whether name still leads to the open file fd: a file this writer made
// under its name is removed after a failure only while it is still there,
// not another writer's file that has replaced it meanwhile.
bool StillNamed(int fd, const std::string& name) {
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && lstat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Whether the file system under path's folder keeps its files in memory
// (tmpfs, ramfs): nothing there is written back to a device, and a create
// waits on no journal. Asked once per folder and thread, as a batch writes
// into one folder.
bool InMemory(const std::string& path) {
#if KVADRIKS_HAVE_STATFS_TYPE
    constexpr long kTmpfs = 0x01021994, kRamfs = 0x858458f6;
    thread_local bool known = false, inMemory = false;
    thread_local std::string folder;  // as FolderOf gives it
    const size_t slash = path.rfind('/');
    const size_t length = slash == std::string::npos ? 0 : slash + 1;
    if (!known || folder.size() != length || path.compare(0, length, folder) != 0) {
        folder.assign(path, 0, length);
        struct statfs system {};
        inMemory = statfs(length ? folder.c_str() : ".", &system) == 0 &&
                   (long(system.f_type) == kTmpfs || long(system.f_type) == kRamfs);
        known = true;
    }
    return inMemory;
#else
    (void)path;
    return false;
#endif
}

// The owner and group (where this process may set them) and the permission
// bits of the file being replaced, for its successor. Owner first: a change of
// owner clears the set-user-ID bits.
bool TakeOverAttributes(int fd, const struct stat& old) {
    struct stat now {};
    if (fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)!fchown(fd, uid_t(-1), old.st_gid);  // a group of ours may still be kept
    return fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

const FileCalls& SystemFileCalls() {
    static const FileCalls system{
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
            return ::linkat(fromFolder, from, toFolder, to, flags);
        },
        [](const char* from, const char* to) { return std::rename(from, to); },
        [](const char* path) { return ::unlink(path); },
        [](int fd) { return ::close(fd); },
    };
    return system;
}

FileWriter::FileWriter(const FileCalls& calls) : calls(calls) {}

FileWriter::~FileWriter() { Discard(); }


// The folder (or the mount table) refuses a new file in the target's place,
// not the target itself, which the process was found to be able to write.
bool FileWriter::Refused() {
    cannotReplace = replaces && (error == EACCES || error == EPERM || error == EBUSY || error == EXDEV);
    return false;
}

bool FileWriter::Open(const std::string& path, Sync how, Expect expect) {
    Start(how);
    if (path.empty()) return Fail(ENOENT);
    if (expect == Expect::Absent) {
        // No look at the path first: in a folder of many new files each look
        // waits on the directory as a write does, and the link finds out anyway.
        target = path;
        absent = true;
        if (how == Sync::None && InMemory(path)) {
            // Unsynced, an anonymous file linked in at the end is after a
            // crash no safer than one made under its own name, which costs a
            // call and a path walk less: made only where nothing is (O_EXCL
            // refuses a link too) and removed again on any failure. Not on a
            // disk, where a create holds the folder's lock while the inode
            // is allocated and journaled, and parallel writers wait on it
            // (20 000 PNG files, 15 workers on ext4: 0.43 s against 0.34 s).
            fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd < 0) return Fail(errno);
            temporary = target;
            return true;
        }
        if (OpenAnonymous(0666)) return true;
        if (error) return false;
        // No anonymous files here: a named temporary one, linked as the
        // target at the end (a link, unlike a rename, replaces nothing).
        if (OpenTemporary(0666)) return true;
        return false;
    }
    Target found;
    if (const int failure = Resolve(path, found)) return Fail(failure);
    if (found.exists && S_ISDIR(found.status.st_mode)) return Fail(EISDIR);

    if (found.exists && (found.viaProc || !S_ISREG(found.status.st_mode))) {
        // Written in place: a device, FIFO or socket cannot be replaced by a
        // rename, and a descriptor is what the caller handed over.
        const int own = found.viaProc ? OwnDescriptor(found.path, found.status) : -1;
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(found.status.st_mode) ? O_TRUNC : 0);
        fd = own >= 0 ? fcntl(own, F_DUPFD_CLOEXEC, 0) : calls.open(found.path.c_str(), flags, 0);
        if (fd < 0) return Fail(errno);
        direct = true;
        target = found.path;
        return true;
    }

    // A rename would replace a file its owner made read-only; refused as
    // writing into it would be.
    if (found.exists && faccessat(AT_FDCWD, found.path.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);

    // The file is made in the target's folder (a rename never crosses file
    // systems). A new file's mode goes through the umask; the successor of an
    // existing file starts private and then takes its bits.
    target = found.path;
    replaces = found.exists;
    const mode_t mode = found.exists ? 0600 : 0666;
    if (!OpenAnonymous(mode)) {
        if (error) return Refused();
        // The file system has no anonymous files: a named temporary one.
        if (!OpenTemporary(mode)) return Refused();
    }
    if (found.exists && !TakeOverAttributes(fd, found.status)) {
        Fail(errno);
        Discard();
        return false;
    }
    return true;
}

// Best without a name: a new file then appears by one link instead of a
// create and a rename (the directory updates a batch on a disk waits on),
// and a crash leaves nothing behind. False with no error where the file
// system has no anonymous files.
bool FileWriter::OpenAnonymous(mode_t mode) {
#if KVADRIKS_HAVE_O_TMPFILE
    if (!ProcFileSystem().known) return false;
    const std::string folder = FolderOf(target);
    fd = calls.open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
    if (fd >= 0) return true;
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? false : Fail(errno);
#else
    (void)mode;
    return false;
#endif
}

// A named temporary file in the target's folder; false with the error.
bool FileWriter::OpenTemporary(mode_t mode) {
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = TemporaryName();
        fd = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) {
            temporary.clear();
            return Fail(errno);
        }
    }
    return true;
}

// A short hidden name in the target's folder, unique among the threads and
// processes writing there; O_EXCL or the link settles any collision.
std::string FileWriter::TemporaryName() const {
    static std::atomic<unsigned> counter{0};
    return FolderOf(target) + ".kvadriks-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

// Names the anonymous file: the target itself when it is new (false with
// EEXIST when it has appeared meanwhile), else a temporary name.
// By the descriptor itself where the kernel lets the file's opener do that
// (since Linux 6.10; before, only with CAP_DAC_READ_SEARCH): a tenth of a
// small file's cost in a batch is the walk through /proc. Elsewhere ENOENT,
// and /proc from then on.
bool FileWriter::Link(const std::string& name) {
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (calls.linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT) return false;
    }
    if (calls.linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    // The same link made through /proc: the ENOENT was the kernel's refusal.
    byDescriptor.store(false, std::memory_order_relaxed);
    return true;
}

bool FileWriter::LinkTemporary() {
    for (int attempt = 0;; ++attempt) {
        temporary = TemporaryName();
        if (Link(temporary)) return true;
        temporary.clear();
        if (errno != EEXIST || attempt == 100) return Fail(errno);
    }
}

// Unsynced, a file is put in place of an old one by swapping the two names
// and removing the old file: as atomic for a reader as a rename over it, but
// ext4 flushes a file renamed over another on the spot (20 000 files: 5-10 s
// against 2). False, with nothing changed, where the swap is not to be had.
bool FileWriter::Exchange() {
#if KVADRIKS_HAVE_RENAMEAT2
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return false;
    if (calls.unlink(temporary.c_str()) == 0 || errno == ENOENT) {
        temporary.clear();
        return true;
    }
    // Something else than a file came to the target meanwhile: back as it was.
    (void)renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
#endif
    return false;
}


bool FileWriter::Send(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = calls.write(fd, bytes + done, size - done);
        if (n > 0) {
            done += size_t(n);
            written += uint64_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A descriptor left non-blocking by whoever shares it.
            pollfd wait{fd, POLLOUT, 0};
            poll(&wait, 1, -1);
        } else {
            return Fail(n == 0 ? EIO : errno);
        }
    }
    return true;
}

bool FileWriter::Commit() {
    if (fd < 0 || error) {
        Discard();
        errno = error ? error : EBADF;
        return false;
    }
    bool ok = Flush();
    if (ok && !direct && sync == Sync::File && calls.fsync(fd) != 0) ok = Fail(errno);
    // Unsynced, the bytes are still sent on their way now, while the caller
    // makes the next file: the sync at the end then finds little left.
#if KVADRIKS_HAVE_SYNC_FILE_RANGE
    if (ok && !direct && sync == Sync::None && !InMemory(target)) (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    // Made under its own name: in place already, or removed while its
    // descriptor still shows that the name leads to it.
    const bool created = absent && temporary == target;
    if (created && !ok) {
        Discard();
        errno = error;
        return false;
    }
    // An anonymous file is named through its descriptor, so before the close.
    bool placed = created;
    if (ok && absent && !created && !temporary.empty()) {
        // A named temporary file for a new one: linked as the target only
        // where nothing is there (EEXIST otherwise, nothing changed).
        if (calls.linkat(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), 0) == 0) {
            placed = true;
            calls.unlink(temporary.c_str());
            temporary.clear();
        } else {
            ok = Fail(errno);
        }
    } else if (ok && !direct && temporary.empty()) {
        if (!replaces && Link(target))
            placed = true;
        else if (!replaces && (errno != EEXIST || absent))
            ok = Fail(errno);
        else if (!LinkTemporary())
            ok = Refused();
    }
    if (calls.close(fd) != 0 && errno != EINTR && ok) ok = Fail(errno);
    fd = -1;
    // A new file whose close failed (its bytes may not all have arrived)
    // does not stay under the name it was just given.
    if (!ok && placed && !created) calls.unlink(target.c_str());
    if (!direct && !created) {
        if (ok && !placed && !(sync == Sync::None && Exchange()) && calls.rename(temporary.c_str(), target.c_str()) != 0) {
            Fail(errno);
            ok = Refused();
        }
        if (ok && sync == Sync::File) {
            // The new name made durable too; the file is in place either way.
            const std::string folder = FolderOf(target);
            const int dir = calls.open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            if (dir >= 0) {
                (void)calls.fsync(dir);
                calls.close(dir);
            }
        }
    }
    // A temporary file, or a new one whose close failed.
    if (!ok && !temporary.empty()) calls.unlink(temporary.c_str());
    temporary.clear();
    errno = error;
    return ok;
}

bool FileWriter::WriteInPlace(const void* data, size_t size) {
    if (!cannotReplace) return Fail(EINVAL);
    Discard();
    error = 0;
    written = 0;
    direct = false;
    cannotReplace = false;
    // The path was resolved to the file: no link may stand there now.
    fd = calls.open(target.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return Fail(errno);
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 ? S_ISREG(status.st_mode) || Fail(EINVAL) : Fail(errno);
    // Without the room for every byte the old ones stay as they are.
#if KVADRIKS_HAVE_POSIX_FALLOCATE
    if (ok && size > 0) {
        const int reserved = posix_fallocate(fd, 0, off_t(size));
        if (reserved != 0) ok = Fail(reserved);
    }
#endif
    if (ok) {
        direct = true;  // from here a failure may leave part of the bytes
        ok = Send(data, size);
    }
    if (ok && ftruncate(fd, off_t(size)) != 0) ok = Fail(errno);
    if (ok && calls.fsync(fd) != 0) ok = Fail(errno);
    if (calls.close(fd) != 0 && errno != EINTR && ok) ok = Fail(errno);
    fd = -1;
    errno = error;
    return ok;
}

void FileWriter::Discard() {
    const int saved = errno;  // cleaning up must not hide why a write failed
    // A file made under its own name that another has replaced meanwhile is theirs.
    if (fd >= 0 && absent && !temporary.empty() && !StillNamed(fd, temporary)) temporary.clear();
    if (fd >= 0) {
        calls.close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        calls.unlink(temporary.c_str());
        temporary.clear();
    }
    used = 0;
    errno = saved;
}

bool SyncFileSystem(const std::string& folder) {
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
#if KVADRIKS_HAVE_SYNCFS
    const bool ok = syncfs(dir) == 0;
#else
    // Every file system, the folder's among them (Linux and the BSDs wait
    // for the writes; POSIX lets others only start them).
    sync();
    const bool ok = true;
#endif
    close(dir);
    return ok;
}

}  // namespace kvadriks

#endif  // !KVADRIKS_FILE_BACKEND_STD
