/*
 * Turns UTF-16 paths into UTF-8 and writes a file through a stdio stream on a temporary name,
 * which a rename then puts in the target's place. Open comes first, then the writes, then Commit
 * or Discard. A failed write leaves its code in error, after which Write refuses and Commit
 * discards.
 */
#include "image/bitmap_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvadriks {

bool Utf16ToUtf8(const std::u16string& in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F
            // 98 80. Advancing i consumes the low half, which the next pass would otherwise reject
            // as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::string& path) {
    Discard();
    error = 0;
    if (path.empty() || path.back() == '/') {
        error = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    // A short hidden name in the target's folder (a rename never crosses file
    // systems), unique among the threads and processes writing there; O_EXCL
    // settles any collision. The mode goes through the umask as for any new
    // file, unlike mkstemp's 0600.
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    // Keeps the slash: "a/b.bmp" gives "a/", a bare name gives an empty folder and so the working
    // directory.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + ".kvadriks-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = errno;
            return false;
        }
        file = fdopen(fd, "wb");
        if (!file) {
            error = errno;
            // A failed fdopen leaves the descriptor ours to close; error is stored first because
            // these calls may change errno.
            close(fd);
            unlink(name.c_str());
            return false;
        }
        // Set only on success, so after a failed Open Discard has no name to unlink.
        target = path;
        temporary = name;
        return true;
    }
    error = EEXIST;
    return false;
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (!file || error) return false;
    // Cleared so that a short write that sets no errno becomes EIO, not a stale code.
    errno = 0;
    if (size && std::fwrite(data, 1, size, file) != size) {
        error = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool AtomicFile::Commit() {
    if (!file || error) {
        Discard();
        errno = error;
        return false;
    }
    // Data reaches the disk before the rename, so the target's name never stands for unsynced
    // bytes.
    bool ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (!ok) error = errno ? errno : EIO;
    // Closes even after a failed flush, but then keeps the earlier error.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno ? errno : EIO;
    }
    file = nullptr;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = error;  // the caller may report why
    }
    // Renamed or unlinked, the name is no longer ours; the destructor's Discard must not unlink
    // it.
    temporary.clear();
    return ok;
}

void AtomicFile::Discard() {
    int saved = errno;  // cleaning up must not hide why a write failed
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
    errno = saved;
}

}  // namespace kvadriks
