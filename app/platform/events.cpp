// Events. A named event is a per-user lock on a file: another process sees
// it, and the system releases it when the process ends, by a crash too.
#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform/internal.h"

namespace {

struct Event {
    std::u16string name;  // empty: unnamed
    int lockFile = -1;    // held by the first handle of the name in this process
};

std::set<Event*>& Events() {
    static std::set<Event*> events;
    return events;
}

// Handles of each name in this process, so that a second CreateEventW of
// the same name here sees it exist as well.
std::map<std::u16string, int>& NameCounts() {
    static std::map<std::u16string, int> counts;
    return counts;
}
std::map<std::u16string, int>& NameLocks() {
    static std::map<std::u16string, int> locks;
    return locks;
}

// The folder of the user's locks: $XDG_RUNTIME_DIR, else a private folder
// of the user under /tmp.
std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime && *runtime == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
    std::string folder = "/tmp/kvadriks-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else's folder, or a link planted in its place, is no place for our locks.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return {};
    return folder;
}

// The name as a file name: hex of its UTF-16 units, so any name is safe.
std::string LockFileName(const std::u16string& name) {
    static const char digits[] = "0123456789abcdef";
    std::string file = "event-";
    for (char16_t c : name)
        for (int shift = 12; shift >= 0; shift -= 4) file.push_back(digits[(c >> shift) & 15]);
    return file + ".lock";
}

}  // namespace

HANDLE CreateEventW(void*, BOOL, BOOL, LPCWSTR name) {
    auto* event = new Event;
    if (name && *name) {
        event->name = name;
        if (event->name.size() > MAX_PATH) {
            delete event;
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (NameCounts()[event->name]++ > 0) {
            Events().insert(event);
            SetLastError(ERROR_ALREADY_EXISTS);
            return event;
        }
        std::string folder = LockFolder();
        int fd = folder.empty() ? -1
                                : open((folder + "/" + LockFileName(event->name)).c_str(),
                                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            int error = errno;
            if (--NameCounts()[event->name] == 0) NameCounts().erase(event->name);
            delete event;
            SetLastError(error == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another process holds the name.
            close(fd);
            Events().insert(event);
            SetLastError(ERROR_ALREADY_EXISTS);
            return event;
        }
        NameLocks()[event->name] = fd;
    }
    Events().insert(event);
    SetLastError(ERROR_SUCCESS);
    return event;
}

BOOL CloseHandle(HANDLE handle) {
    auto* event = static_cast<Event*>(handle);
    if (!event || !Events().count(event)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Events().erase(event);
    if (!event->name.empty()) {
        auto count = NameCounts().find(event->name);
        if (count != NameCounts().end() && --count->second == 0) {
            NameCounts().erase(count);
            auto lock = NameLocks().find(event->name);
            if (lock != NameLocks().end()) {
                close(lock->second);  // releases the lock
                NameLocks().erase(lock);
            }
        }
    }
    delete event;
    return TRUE;
}
