// The stored default text, "MEMORY.txt" in the folder "\Kvadriks" of the
// application-data folder, and the line reader that loads any text file
// into CurrentText.
#pragma once

#include <cstddef>
#include <string>

// Line capacities of the two readers: the start-up load and the file import.
constexpr size_t kStartupLineCapacity = 1024;
constexpr size_t kImportLineCapacity = 4096;

struct DefaultTextPath {
    std::u16string file;  // "<data folder>\Kvadriks\MEMORY.txt"; empty when there is no data folder
    bool folderCreated;   // this call created "\Kvadriks": the mark of a first start
};

// Finds the file's path and creates its folder when it is missing.
DefaultTextPath PrepareDefaultTextPath();

// Replaces CurrentText by the file's text, its lines joined with CR LF; a
// zero byte cuts the rest of its line. A line longer than lineCapacity - 1
// bytes is read whole, piece by piece. Returns false, with CurrentText
// unchanged, when the file cannot be opened or read to its end.
bool LoadTextFile(const std::u16string& path, size_t lineCapacity);

// Writes CurrentText as the default text: into a file beside it first, then
// renamed over it, so a failed store leaves the old text as it was. Silent
// on failure, and a no-op without a data folder.
void StoreDefaultText();
