// Files and folders: device paths reach host files (each backslash is a
// folder separator), the application-data folder is the user's data folder,
// and text-mode reads deliver CR LF as LF.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform/internal.h"

namespace {

// Several host errors share one device code. Pass errno as read straight after the failed call,
// since later calls may overwrite it; what is not listed becomes ERROR_GEN_FAILURE.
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

// The path in the host's file-name encoding. Keep the returned array alive as long as its
// constData() is in use.
QByteArray Native(LPCWSTR path) { return QFile::encodeName(platform::HostPath(path)); }

// A text-mode reader: the host file underneath, one CR held back when the
// byte after it is not yet known.
struct TextReader {
    // Owned by the reader: CloseText closes it and then frees the reader.
    FILE* file;
};

// Both bytes of a pair are taken from the host stream in one step, so a CR LF at the edge of the
// caller's buffer is still joined. "a\r\nb" arrives as three bytes. A CR before anything else
// stays a CR and the byte after it is pushed back, so "\r\r\n" gives CR, LF.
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
    // Bytes already read are delivered first; an error is reported when there are none, and a
    // plain 0 means the end of the file.
    if (n == 0 && ferror(file)) return -1;
    return ssize_t(n);
}

int CloseText(void* cookie) {
    auto* reader = static_cast<TextReader*>(cookie);
    int result = fclose(reader->file);
    delete reader;
    return result;
}

bool MakeFolders(const QString& path) { return QDir().mkpath(path); }

}  // namespace

namespace platform {

QString HostPath(LPCWSTR path) {
    QString host = ToQString(path);
    host.replace(QChar(u'\\'), QChar(u'/'));
    return host;
}

}  // namespace platform

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int csidl, BOOL create) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Emptied first, so the caller finds an empty string after any failure below.
    path[0] = 0;
    auto env = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as not set.
        return value && *value ? QFile::decodeName(value) : QString();
    };
    QString folder;
    if (csidl == CSIDL_APPDATA) {
        // The program's own variable wins, then XDG_DATA_HOME if it is absolute, then .local/share
        // under HOME. A folder id other than the two handled here leaves the name empty and fails
        // with ERROR_PATH_NOT_FOUND.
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
    if (folder.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    while (folder.size() > 1 && folder.endsWith(QChar(u'/'))) folder.chop(1);
    std::u16string wide = folder.toStdU16String();
    // The longest path accepted has MAX_PATH - 1 characters, which leaves room for the terminator.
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

BOOL CreateDirectoryW(LPCWSTR path, void*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Makes one level only: a missing parent fails with ENOENT. The mode is narrowed by the
    // process's umask.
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
        // rename puts the source in the target's place in one step, so another process sees either
        // the old file or the new one.
        result = rename(source.constData(), target.constData());
    } else {
        result = renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link fails
            // on an existing target just as well.
            result = link(source.constData(), target.constData());
            // The source name goes only after the link exists, so the file has a name at every
            // moment.
            if (result == 0) unlink(source.constData());
        }
    }
    if (result != 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    // A rename changes the folder, so the folder is what gets synced; the file's own data is not
    // flushed here. The move has already happened, so a failure in this step does not change the
    // result.
    if (flags & MOVEFILE_WRITE_THROUGH) {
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
        // With a null path unlink never ran and errno means nothing, so ENOENT stands in for it.
        SetErrorFromErrno(path ? errno : ENOENT);
        return FALSE;
    }
    return TRUE;
}

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    if (!path || !mode || !*path) {
        errno = EINVAL;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // "r,ccs=UTF-8": the code-set option converts nothing here.
    std::string flags;
    // "r, ccs=UTF-8" ends as "r" and "r b" as "rb". A character beyond ASCII empties the flags,
    // which fails the check below instead of being cut down to some other letter.
    for (const WCHAR* m = mode; *m && *m != u','; ++m) {
        if (*m == u' ') continue;
        if (*m > 0x7F) {
            flags.clear();
            break;
        }
        flags.push_back(char(*m));
    }
    bool valid = !flags.empty() && (flags[0] == 'r' || flags[0] == 'w' || flags[0] == 'a') &&
                 flags.find_first_not_of("+btx", 1) == std::string::npos;
    if (!valid) {
        errno = EINVAL;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool binary = flags.find('b') != std::string::npos;
    bool update = flags.find('+') != std::string::npos;
    // The stream needs just the letter and the plus: b changes nothing on Linux, t is the default,
    // and x has its effect in the open flags.
    std::string host(1, flags[0]);
    if (update) host += '+';
    // The device's files are plain files: opened without waiting, so that a
    // pipe or a device met here is refused instead of holding the program.
    int open = (update ? O_RDWR : flags[0] == 'r' ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC;
    if (flags[0] == 'w') open |= O_CREAT | O_TRUNC;
    if (flags[0] == 'a') open |= O_CREAT | O_APPEND;
    if (flags[0] != 'r' && flags.find('x') != std::string::npos) open |= O_EXCL;
    QByteArray native = Native(path);
    int fd = ::open(native.constData(), open, 0666);
    if (fd < 0) {
        // ENXIO is what a non-blocking open for writing gives on a pipe without a reader; it is
        // reported as refused access, like the other files that are not plain.
        SetErrorFromErrno(errno == ENXIO ? EACCES : errno);
        return nullptr;
    }
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that will be used.
    // Waiting is switched on again once the file is known to be plain. If fstat fails, st is still
    // zero and the error becomes EACCES.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        SetErrorFromErrno(error);
        errno = error;
        return nullptr;
    }
    FILE* file = fdopen(fd, host.c_str());
    if (!file) {
        // Saved before close, which may set errno itself.
        int error = errno;
        ::close(fd);
        SetErrorFromErrno(error);
        return nullptr;
    }
    // Only a read-only text stream is converted. Text written or opened for update goes through
    // the host stream unchanged, so LF stays LF.
    if (binary || update || flags[0] != 'r') return file;
    auto* reader = new TextReader{file};
    // No write and no seek function: the text stream reads forward only, since its positions would
    // not match those in the host file.
    cookie_io_functions_t functions{ReadText, nullptr, nullptr, CloseText};
    FILE* text = fopencookie(reader, "r", functions);
    if (!text) {
        int error = errno;
        // The stream was not made, so CloseText will not run and both the file and the reader are
        // released here.
        fclose(file);
        delete reader;
        SetErrorFromErrno(error);
        return nullptr;
    }
    return text;
}
