#include "image/file_writer.h"

// What the writer does alike on every system: its state from one write to
// the next, and the bytes gathered into blocks before they reach the file.

#include <cerrno>
#include <cstring>

namespace kvadriks {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

void FileWriter::Start(Sync how) {
    Discard();
    error = 0;
    written = 0;
    used = 0;
    direct = false;
    replaces = false;
    absent = false;
    cannotReplace = false;
    sync = how;
}

bool FileWriter::IsOpen() const {
#if KVADRIKS_FILE_BACKEND_STD
    return file != nullptr;
#else
    return fd >= 0;
#endif
}

bool FileWriter::Fail(int code) {
    if (!error) error = code ? code : EIO;
    return false;
}

bool FileWriter::Write(const void* data, size_t size) {
    if (!IsOpen() || error) return false;
    if (used + size > kBufferSize && !Flush()) return false;
    if (size >= kBufferSize) return Send(data, size);  // large blocks go straight through
    if (!buffer) buffer.reset(new char[kBufferSize]);
    std::memcpy(buffer.get() + used, data, size);
    used += size;
    return true;
}

bool FileWriter::Flush() {
    const size_t held = used;
    used = 0;
    return Send(buffer.get(), held);
}

}  // namespace kvadriks
