#include "image/file_writer.h"

// The writer on the standard library alone, for systems without POSIX (and
// on Linux with KVADRIKS_FILE_BACKEND=std, so that it is tested); what it
// does not do is in the header.
#if KVADRIKS_FILE_BACKEND_STD

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace kvadriks {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;

// An errno for what std::filesystem reports; EIO where it has none.
int Code(const std::error_code& ec) {
    const std::error_condition condition = ec.default_error_condition();
    return condition.category() == std::generic_category() && condition.value() ? condition.value() : EIO;
}

// Follows the links at the end of path one at a time, so that a dangling
// link still names the file to create. A link to something that is there but
// is no regular file (a pipe behind /dev/fd/N) is kept: opening the link
// reaches it. 0 or an errno.
int Resolve(const fs::path& path, fs::path& found, fs::file_status& status) {
    fs::path current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        std::error_code ec;
        status = fs::symlink_status(current, ec);
        if (ec && status.type() != fs::file_type::not_found) return Code(ec);
        found = current;
        if (status.type() != fs::file_type::symlink) return 0;
        const fs::file_status through = fs::status(current, ec);
        if (!ec && through.type() != fs::file_type::regular && through.type() != fs::file_type::not_found) {
            status = through;
            return 0;
        }
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) return Code(ec);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return ELOOP;
}

// Opened unbuffered: the writer holds its own buffer, and Written() counts
// only what the system took.
std::FILE* OpenFile(const std::string& name, const char* mode) {
    std::FILE* file = std::fopen(name.c_str(), mode);
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

}  // namespace

// No POSIX calls to hand over: the seam is not used by this writer.
const FileCalls& SystemFileCalls() {
    static const FileCalls none{
        [](const char*, int, FileMode) { return errno = ENOSYS, -1; },
        [](int, const void*, size_t) { return errno = ENOSYS, FileResult(-1); },
        [](int) { return errno = ENOSYS, -1; },
        [](int, const char*, int, const char*, int) { return errno = ENOSYS, -1; },
        [](const char*, const char*) { return errno = ENOSYS, -1; },
        [](const char*) { return errno = ENOSYS, -1; },
        [](int) { return errno = ENOSYS, -1; },
    };
    return none;
}

FileWriter::FileWriter(const FileCalls& calls) : calls(calls) {}

FileWriter::~FileWriter() { Discard(); }


bool FileWriter::Open(const std::string& path, Sync how, Expect expect) {
    Start(how);
    if (path.empty()) return Fail(ENOENT);
    if (expect == Expect::Absent) {
        // Made under its own name only where nothing is ("x" refuses a link
        // too), and removed again on any failure.
        target = path;
        absent = true;
        file = OpenFile(target, "wbx");
        if (!file) return Fail(errno);
        temporary = target;
        return true;
    }
    fs::path found;
    fs::file_status status;
    if (const int failure = Resolve(fs::path(path), found, status)) return Fail(failure);
    target = found.string();
    if (status.type() == fs::file_type::directory) return Fail(EISDIR);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        // A device or a pipe cannot be replaced by a rename: written as it is.
        file = OpenFile(target, "wb");
        if (!file) return Fail(errno);
        direct = true;
        return true;
    }
    replaces = status.type() == fs::file_type::regular;
    if (replaces) {
        // A rename would replace a file its owner made read-only; refused as
        // writing into it would be. Appending to it changes nothing.
        std::FILE* probe = std::fopen(target.c_str(), "ab");
        if (!probe) return Fail(errno);
        std::fclose(probe);
    }
    for (int attempt = 0; !file; ++attempt) {
        temporary = TemporaryName();
        file = OpenFile(temporary, "wbx");
        if (!file && (errno != EEXIST || attempt == 100)) {
            temporary.clear();
            return Fail(errno);
        }
    }
    if (replaces) {
        std::error_code ec;
        fs::permissions(temporary, fs::status(target, ec).permissions(), fs::perm_options::replace, ec);
        if (ec) {
            Fail(Code(ec));
            Discard();
            return false;
        }
    }
    return true;
}

// A hidden name in the target's folder, unique among the writers there;
// the exclusive open settles any collision.
std::string FileWriter::TemporaryName() const {
    static const unsigned salt = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    const std::string name = ".kvadriks-" + std::to_string(salt) + "-" + std::to_string(counter++) + ".tmp";
    return (fs::path(target).parent_path() / name).string();
}


bool FileWriter::Send(const void* data, size_t size) {
    if (size == 0) return true;
    errno = 0;
    const size_t done = std::fwrite(data, 1, size, file);
    written += done;
    return done == size || Fail(errno);
}

bool FileWriter::Commit() {
    if (!file || error) {
        Discard();
        errno = error ? error : EBADF;
        return false;
    }
    bool ok = Flush();
    if (ok && std::fflush(file) != 0) ok = Fail(errno);
    if (std::fclose(file) != 0 && ok) ok = Fail(errno);
    file = nullptr;
    if (ok && !direct && !absent) {
        std::error_code ec;
        fs::rename(temporary, target, ec);
        if (ec) ok = Fail(Code(ec));
    }
    // The temporary file, or a new one made under its own name, goes on failure.
    if (ok) temporary.clear();
    Discard();
    errno = error;
    return ok;
}

bool FileWriter::WriteInPlace(const void*, size_t) { return Fail(EINVAL); }

void FileWriter::Discard() {
    const int saved = errno;
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        std::error_code ec;
        fs::remove(temporary, ec);
        temporary.clear();
    }
    used = 0;
    errno = saved;
}

// Nothing to sync with: the files are with the system once committed.
bool SyncFileSystem(const std::string& folder) {
    std::error_code ec;
    return fs::is_directory(folder.empty() ? fs::path(".") : fs::path(folder), ec);
}

}  // namespace kvadriks

#endif  // KVADRIKS_FILE_BACKEND_STD
