#include "app/default_text.h"

#include <cstring>
#include <vector>

#include "app/platform/windows.h"
#include "app/shell_state.h"

namespace {

constexpr std::u16string_view kFolderName = u"\\Kvadriks";
constexpr std::u16string_view kFileName = u"\\MEMORY.txt";
constexpr std::u16string_view kTemporarySuffix = u".tmp";

// Reads one line into text in pieces of capacity - 1 bytes. The LF is
// consumed, not stored; from a zero byte on, the rest of the line is
// dropped. Returns whether the end of the file was met.
bool ReadLine(FILE* file, std::vector<char>& piece, std::string& text) {
    bool cut = false;
    for (;;) {
        size_t stored = 0;
        bool lineEnd = false;
        bool fileEnd = false;
        while (stored + 1 < piece.size()) {
            int c = std::fgetc(file);
            if (c == EOF) {
                fileEnd = lineEnd = true;
                break;
            }
            if (c == '\n') {
                lineEnd = true;
                break;
            }
            piece[stored++] = static_cast<char>(c);
        }
        if (!cut) {
            const void* zero = std::memchr(piece.data(), 0, stored);
            size_t keep = zero ? static_cast<size_t>(static_cast<const char*>(zero) - piece.data()) : stored;
            text.append(piece.data(), keep);
            cut = zero != nullptr;
        }
        if (lineEnd) return fileEnd;
    }
}

}  // namespace

DefaultTextPath PrepareDefaultTextPath() {
    WCHAR base[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, base, CSIDL_APPDATA, FALSE)) return {u"", false};
    std::u16string folder(base, std::char_traits<char16_t>::length(base));
    folder += kFolderName;
    std::u16string file = folder + std::u16string(kFileName);
    // The device's paths end at MAX_PATH - 1 characters; a longer one would
    // name some other file.
    if (file.size() + kTemporarySuffix.size() >= MAX_PATH) return {u"", false};
    bool created = CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
    return {file, created};
}

bool LoadTextFile(const std::u16string& path, size_t lineCapacity) {
    if (path.empty()) return false;
    FILE* file = _wfopen(path.c_str(), u"r,ccs=UTF-8");
    if (!file) return false;
    std::vector<char> piece(lineCapacity < 2 ? 2 : lineCapacity);
    std::string text;
    for (bool first = true, end = false; !end; first = false) {
        if (!first) text += "\r\n";
        end = ReadLine(file, piece, text);
    }
    bool readWhole = !std::ferror(file);
    std::fclose(file);
    if (!readWhole) return false;
    CurrentText = std::move(text);
    return true;
}

void StoreDefaultText() {
    DefaultTextPath target = PrepareDefaultTextPath();
    if (target.file.empty()) return;
    std::u16string temporary = target.file + std::u16string(kTemporarySuffix);
    // Binary: the bytes of CurrentText, CR LF included, go out unchanged.
    FILE* file = _wfopen(temporary.c_str(), u"wb");
    if (!file) return;
    bool written = std::fwrite(CurrentText.data(), 1, CurrentText.size(), file) == CurrentText.size();
    written = std::fflush(file) == 0 && written;
    written = !std::ferror(file) && written;
    written = std::fclose(file) == 0 && written;
    if (!written ||
        !MoveFileExW(temporary.c_str(), target.file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        DeleteFileW(temporary.c_str());
}
