// Files that appear whole or not at all: the bytes go to a temporary file in
// the target's folder, which is renamed over the target only once every byte
// is written and flushed. Used by the bitmap builder and the command-line tool.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kvadriks {

// UTF-16 to UTF-8; false for an unpaired surrogate.
bool Utf16ToUtf8(const std::u16string& in, std::string& out);

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // an uncommitted file is discarded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file next to path; false when the folder is not writable.
    bool Open(const std::string& path);
    bool Write(const void* data, size_t size);
    // Flushes, syncs and renames over the target; false (and nothing changed) on any failure.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

    // errno of the first failure, 0 when none.
    int Error() const { return error; }

private:
    std::FILE* file = nullptr;
    std::string target;
    std::string temporary;
    int error = 0;
};

}  // namespace kvadriks
