// Which bytes, character set and ECI a text goes into the symbol with, so
// that readers give back the same characters.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include <kvadriks/qr_encoder.h>

namespace cli {

// One way of writing a text: the encoder's bytes and how readers are told
// to read them.
struct TextForm {
    std::string bytes;
    int32_t eci = -1;        // ECI designator; -1: none
    bool kanjiMode = true;   // double-byte Shift JIS characters may use Kanji mode
    bool shiftJis = false;   // the bytes are Shift JIS (upper-casing skips its double bytes)
    bool declareShiftJis = false;  // ECI 20 when a non-ASCII byte lands outside Kanji mode
    const char* form = "";   // for --info: "ASCII", "Shift JIS", "UTF-8", "ISO-8859-7", "bytes"
};

// The forms a text may go in, most preferred first: the encoder takes the
// one of the smallest symbol, the first of those on a tie.
struct PreparedText {
    std::vector<TextForm> forms;
    size_t chosen = 0;
    std::vector<std::string> warnings;  // said on standard error; the symbol is still written
    const TextForm& Chosen() const { return forms[chosen]; }
};

// TEXT and standard input are UTF-8. auto: all ASCII as it is; otherwise the
// smallest of: Shift JIS without an ECI when standard Shift JIS (JIS X 0208)
// gives the text back unchanged (Kanji mode, what phones read as Japanese;
// ECI 20 when a Shift JIS byte would land outside Kanji mode, see
// EncodePlan), UTF-8 with ECI 26, and the first ISO 8859 part
// that holds the text, with its ECI (a byte a letter for European, Greek,
// Cyrillic, Hebrew, Arabic and Thai text). A file's bytes (and --raw) go in
// unchanged unless --encoding names a conversion; --eci N replaces the
// designator. False with a one-line message.
bool PrepareText(const Options& options, const std::string& input, bool fromFile, PreparedText& text,
                 std::string& error);

constexpr int32_t kEciShiftJis = 20;
constexpr int32_t kEciUtf8 = 26;

// The characters of a UTF-8 text that come back as others when its CP932
// form is read as standard Shift JIS (each once, in order of appearance):
// "\" and "~" (read as yen sign and overline), ¥, ‾, ～, －, the NEC and IBM
// extensions. Characters CP932 cannot hold at all are not listed.
std::vector<std::string> ShiftJisChanges(const std::string& utf8);

// Offset of the first byte that breaks Shift JIS (a byte that is no
// character, or a lead byte without its trail byte); npos when none.
size_t FindInvalidShiftJis(const std::string& bytes);

}  // namespace cli
