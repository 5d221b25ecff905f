// Files and folders: device paths reach host files (each backslash is a
// folder separator), the application-data folder is the user's data folder,
// and text-mode reads deliver CR LF as LF.
//
// Every host name has a device name and back: a backslash inside a host
// name is U+F05C on the device (a separator it cannot be), and a byte that
// is no UTF-8 is U+DC80-U+DCFF, so that any file the host lists can be
// named, opened and written by the program.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform/internal.h"

namespace {

// Callers hand over errno while it is still the failing call's own value, since a later library
// call may change it. Several host errors share one device code, for example EISDIR and EROFS both
// give ERROR_ACCESS_DENIED, and a value without a case here becomes ERROR_GEN_FAILURE.
void SetErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
        case ENOTDIR:
        case ENAMETOOLONG: SetLastError(ERROR_PATH_NOT_FOUND); break;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case EBUSY: SetLastError(ERROR_ACCESS_DENIED); break;
        case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
        case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); break;
        case EXDEV: SetLastError(ERROR_NOT_SAME_DEVICE); break;
        case ENOSPC: SetLastError(ERROR_DISK_FULL); break;
        case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
        case EINVAL: SetLastError(ERROR_INVALID_PARAMETER); break;
        default: SetLastError(ERROR_GEN_FAILURE); break;
    }
}

QByteArray Native(LPCWSTR path) { return platform::HostBytes(path); }

constexpr char16_t kHostBackslash = 0xF05C;
constexpr char16_t kFirstRawByte = 0xDC80;

// Length of the UTF-8 sequence at text (1-4), 0 when none starts there.
size_t Utf8Length(const unsigned char* text, size_t left, char32_t* c) {
    unsigned char b = text[0];
    // C0 and C1 could only begin overlong two-byte forms and F5 and up would pass U+10FFFF, so
    // they are refused here; that is why the check further down has no two-byte case.
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || n > left) return 0;
    // The shift masks off the length bits of the first byte: for n = 2, 0x7F >> 2 is 0x1F, so D0
    // B9 gives 0x10, then 0x10 << 6 | 0x39 = U+0439.
    char32_t v = n == 1 ? b : b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (text[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *c = v;
    return n;
}

// A text-mode reader: the host file underneath, one CR held back when the
// byte after it is not yet known.
struct TextReader {
    FILE* file;
};

// The read callback of the text stream. "a\r\nb" arrives as "a\nb", while a CR before any other
// byte, or at the end of the file, is delivered as it is. The byte looked at after a CR goes back
// with ungetc, so a pair split between two calls cannot occur.
ssize_t ReadText(void* cookie, char* buffer, size_t size) {
    FILE* file = static_cast<TextReader*>(cookie)->file;
    size_t n = 0;
    while (n < size) {
        int c = getc(file);
        if (c == EOF) break;
        if (c == '\r') {
            int next = getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, file);
        }
        buffer[n++] = char(c);
    }
    // An error after some bytes were read still delivers those bytes; -1 is returned only when
    // there is nothing to deliver, and 0 means the end of the file.
    if (n == 0 && ferror(file)) return -1;
    return ssize_t(n);
}

// Runs when the program closes the text stream. The reader owns the host file, so both end here,
// and the result of closing the host file becomes that of the text stream.
int CloseText(void* cookie) {
    auto* reader = static_cast<TextReader*>(cookie);
    int result = fclose(reader->file);
    delete reader;
    return result;
}

bool MakeFolders(const QString& path) { return QDir().mkpath(path); }

}  // namespace

namespace platform {

// Converts unit by unit; a forward slash passes through unchanged, and a null path gives empty
// bytes.
QByteArray HostBytes(LPCWSTR path) {
    QByteArray host;
    for (size_t i = 0, n = WideLength(path); i < n; ++i) {
        char32_t c = path[i];
        if (c == u'\\') {
            host += '/';
        } else if (c == kHostBackslash) {
            host += '\\';
        } else if (c >= kFirstRawByte && c <= 0xDCFF) {
            host += char(c - kFirstRawByte + 0x80);
        } else {
            // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (path[++i] - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;  // half a pair names nothing
            char buffer[4];
            int length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            if (length == 1) buffer[0] = char(c);
            // Fills the continuation bytes from the last to the second, six bits each, leaving in
            // c the bits of the first byte. U+0439 gives B9 and leaves 0x10.
            for (int k = length - 1; length > 1 && k > 0; --k, c >>= 6) buffer[k] = char(0x80 | (c & 0x3F));
            // The shift makes the length mark, whose higher bits the cast drops: 0xF00 >> 2 is
            // 0x3C0, so C0 | 0x10 gives D0 for U+0439.
            if (length > 1) buffer[0] = char((0xF00 >> length) | c);
            host.append(buffer, length);
        }
    }
    return host;
}

// The host's "/" stays as it is, and HostBytes accepts it in that form too.
QString DeviceName(const QByteArray& host) {
    QString device;
    const auto* bytes = reinterpret_cast<const unsigned char*>(host.constData());
    size_t size = size_t(host.size());
    for (size_t i = 0; i < size;) {
        char32_t c = 0;
        size_t n = Utf8Length(bytes + i, size - i, &c);
        // Only one byte is consumed, so decoding resumes at the very next one and a valid
        // character after a bad byte is kept. Bytes below 0x80 always decode, hence the result
        // starts at U+DC80.
        if (n == 0) {
            device += QChar(char16_t(kFirstRawByte + bytes[i] - 0x80));
            ++i;
            continue;
        }
        if (c == U'\\')
            device += QChar(kHostBackslash);
        else
            device += QString::fromUcs4(&c, 1);
        i += n;
    }
    return device;
}

// For display only: U+FFFD does not lead back to the byte it replaces, so a shown name must not be
// used to open a file.
QString ShownName(const QString& device) {
    QString shown = device;
    for (QChar& c : shown) {
        if (c.unicode() == kHostBackslash) c = QChar(u'\\');
        else if (c.unicode() >= kFirstRawByte && c.unicode() <= 0xDCFF) c = QChar(0xFFFD);
    }
    return shown;
}

}  // namespace platform

// An empty environment variable counts as unset. The application-data folder comes from
// KVADRIKS_APPDATA, then from XDG_DATA_HOME if that is absolute, then from HOME.
BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int csidl, BOOL create) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Emptied first, so that each later failure leaves the caller an empty string.
    path[0] = 0;
    auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value ? platform::DeviceName(QByteArray(value)) : QString();
    };
    QString folder;
    if (csidl == CSIDL_APPDATA) {
        folder = env("KVADRIKS_APPDATA");
        if (folder.isEmpty()) {
            QString dataHome = env("XDG_DATA_HOME");
            if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome))
                folder = dataHome;
            else if (!env("HOME").isEmpty())
                folder = env("HOME") + QStringLiteral("/.local/share");
        }
    } else if (csidl == CSIDL_PERSONAL) {
        folder = env("HOME");
    }
    // Reached both for a csidl other than the two above and when the environment names no folder.
    if (folder.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    while (folder.size() > 1 && folder.endsWith(QChar(u'/'))) folder.chop(1);
    std::u16string wide = folder.toStdU16String();
    // The limit leaves room for the closing zero: at most MAX_PATH - 1 units fit.
    if (wide.size() >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The data folder of a desktop user is made on first use; the device's
    // always exists.
    (void)create;
    if (!QDir(folder).exists() && !MakeFolders(folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    platform::CopyWide(wide, path, MAX_PATH);
    return TRUE;
}

// size counts bytes, not characters, and includes the closing zero: "a\й" becomes the four bytes
// 61 2F D0 B9 and needs a size of 5.
BOOL GetHostFileName(LPCWSTR devicePath, LPSTR hostPath, DWORD size) {
    if (!devicePath || !hostPath || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QByteArray bytes = platform::HostBytes(devicePath);
    if (size_t(bytes.size()) + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The extra byte is the zero that QByteArray keeps behind its data.
    std::memcpy(hostPath, bytes.constData(), size_t(bytes.size()) + 1);
    return TRUE;
}

// Makes a single folder; its parent must already exist.
BOOL CreateDirectoryW(LPCWSTR path, void*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (mkdir(Native(path).constData(), 0777) != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QByteArray source = Native(from), target = Native(to);
    int result;
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        result = rename(source.constData(), target.constData());
    } else {
        // Refuses an existing target within the rename itself, so no other program can create one
        // between a check and the move.
        result = renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link fails
            // on an existing target just as well.
            result = link(source.constData(), target.constData());
            // The old name goes only after the new one exists, so the file has a name throughout.
            if (result == 0) unlink(source.constData());
        }
    }
    if (result != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // The rename is a change to the target's folder, so it is the folder that is synced. The
        // file's own contents are not synced here.
        QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
        int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    if (!path || unlink(Native(path).constData()) != 0) {
        // With a null path unlink was not called and errno says nothing about it, so ENOENT is
        // passed instead.
        SetErrorFromErrno(path ? errno : ENOENT);
        return FALSE;
    }
    return TRUE;
}

// Checks the mode, opens a descriptor with matching flags, accepts only a regular file, and wraps
// it in a stream. The caller closes whichever stream it gets with fclose.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    if (!path || !mode || !*path) {
        errno = EINVAL;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // "r,ccs=UTF-8": the code-set option converts nothing here.
    std::string flags;
    for (const WCHAR* m = mode; *m && *m != u','; ++m) {
        if (*m == u' ') continue;
        // Clearing the flags makes the mode fail the check below.
        if (*m > 0x7F) {
            flags.clear();
            break;
        }
        flags.push_back(char(*m));
    }
    // One of r, w or a must come first, and only +, b, t and x may follow: "r+b" passes, "rw" does
    // not.
    bool valid = !flags.empty() && (flags[0] == 'r' || flags[0] == 'w' || flags[0] == 'a') &&
                 flags.find_first_not_of("+btx", 1) == std::string::npos;
    if (!valid) {
        errno = EINVAL;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool binary = flags.find('b') != std::string::npos;
    bool update = flags.find('+') != std::string::npos;
    std::string host(1, flags[0]);
    if (update) host += '+';
    // The device's files are plain files: opened without waiting, so that a
    // pipe or a device met here is refused instead of holding the program.
    int open = (update ? O_RDWR : flags[0] == 'r' ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC;
    // fdopen neither creates nor truncates, so these effects of the mode must be asked for here.
    if (flags[0] == 'w') open |= O_CREAT | O_TRUNC;
    if (flags[0] == 'a') open |= O_CREAT | O_APPEND;
    if (flags[0] != 'r' && flags.find('x') != std::string::npos) open |= O_EXCL;
    QByteArray native = Native(path);
    int fd = ::open(native.constData(), open, 0666);
    if (fd < 0) {
        // ENXIO is what a pipe without a reader gives to a non-waiting open for writing; it is
        // reported like the other refused kinds of file.
        SetErrorFromErrno(errno == ENXIO ? EACCES : errno);
        return nullptr;
    }
    struct stat st {};
    // A folder can be opened for reading, so it is caught here rather than by open. O_NONBLOCK has
    // served its purpose once the file proves regular and is taken off again. st starts zeroed, so
    // a failed fstat reads as no folder and gives EACCES.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        SetErrorFromErrno(error);
        errno = error;
        return nullptr;
    }
    // From here the stream owns fd, and closing the stream closes it.
    FILE* file = fdopen(fd, host.c_str());
    if (!file) {
        int error = errno;
        ::close(fd);
        SetErrorFromErrno(error);
        return nullptr;
    }
    // Only plain text reading goes through ReadText; writing, appending and "r+" see the file's
    // bytes unchanged.
    if (binary || update || flags[0] != 'r') return file;
    auto* reader = new TextReader{file};
    // Without a seek function, the text stream cannot be repositioned with fseek.
    cookie_io_functions_t functions{ReadText, nullptr, nullptr, CloseText};
    FILE* text = fopencookie(reader, "r", functions);
    if (!text) {
        // Saved before fclose, which may change errno. CloseText will not run in this case, so the
        // file and the reader are released by hand.
        int error = errno;
        fclose(file);
        delete reader;
        SetErrorFromErrno(error);
        return nullptr;
    }
    return text;
}
