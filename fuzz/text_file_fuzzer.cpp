// The text-file reader under arbitrary file contents at every line capacity
// the shell uses and at the smallest ones: it ends, and the text it builds is
// the file's lines (LF or CR LF ends a line; a zero byte cuts the rest of its
// line) joined with CR LF.
#include "app/default_text.h"
#include "app/shell_state.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, size_t capacity) {
    std::fprintf(stderr, "text reader broken at capacity %zu: %s\n", capacity, what);
    std::abort();
}

// What the reader must give for the file's bytes, computed directly.
std::string ExpectedText(const std::string& file) {
    std::string text, line;
    bool cut = false;
    auto endLine = [&] {
        text += line;
        line.clear();
        cut = false;
    };
    for (size_t i = 0; i < file.size(); ++i) {
        char c = file[i];
        if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;  // CR LF reads as LF
        if (c == '\n') {
            endLine();
            text += "\r\n";
            continue;
        }
        if (c == '\0') cut = true;
        if (!cut) line += c;
    }
    endLine();
    return text;
}

// The file of this process; written for each input and removed after it,
// since libFuzzer ends a timed run without running exit handlers.
const std::string& ScratchPath() {
    static const std::string path = "/tmp/kvadriks-text-fuzz-" + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    if (size && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);

    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string expected = ExpectedText(bytes);
    std::u16string devicePath(path.begin(), path.end());  // the name is ASCII
    for (size_t capacity : {size_t(1), size_t(2), kStartupLineCapacity, kImportLineCapacity}) {
        CurrentText = "stale";
        if (!LoadTextFile(devicePath, capacity)) Fail("a readable file reported unreadable", capacity);
        if (CurrentText != expected) Fail("text differs from the file's lines joined with CR LF", capacity);
    }
    std::remove(path.c_str());
    return 0;
}
