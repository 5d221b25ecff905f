// Reading the text and putting it into the encoder's character set.
#pragma once

#include <string>

#include "cli/options.h"

namespace cli {

// Most bytes of a text the symbols hold: one symbol's, or with -S sixteen's.
size_t MaxTextBytes(const Options& options);

// Most bytes worth reading for the options: a text that fits no symbol is
// refused before any work. UTF-8 may shrink in CP932 (three bytes of a
// half-width katakana become one), so converted input may be longer.
size_t InputLimit(const Options& options, bool fromFile);

enum class ReadStatus { Ok, TooLarge, Failed };

// Reads the whole file ("-": standard input), refusing more than limit bytes
// before reading further; with a one-line message unless Ok.
ReadStatus ReadInput(const std::string& path, size_t limit, std::string& bytes, std::string& error);

// UTF-8 to CP932 (Shift JIS with the Windows extensions); false with a
// message naming the first byte that is not UTF-8 or the first character
// that CP932 cannot hold.
bool Utf8ToCp932(const std::string& utf8, std::string& cp932, std::string& error);

// Offset of the first byte that breaks UTF-8, or npos when it is all UTF-8.
size_t FindInvalidUtf8(const std::string& text);

}  // namespace cli
