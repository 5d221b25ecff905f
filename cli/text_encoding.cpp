#include "cli/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>

#include "cli/input.h"
#include <kvadriks/kvadriks.h>

namespace cli {

namespace {

// One iconv conversion of a whole string; false when any of it fails.
class Converter {
public:
    // A pair of names iconv does not know leaves cd at -1, which Convert reports as a failed
    // conversion.
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Convert(const std::string& in, std::string& out) {
        if (cd == iconv_t(-1)) return false;
        // Puts the descriptor back in its initial state, since one Converter serves many strings
        // and a failed call may have left it in the middle of a character.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes for each input byte, and a few to spare. If that were too little,
        // iconv would fail and the result would be false, not a shortened text.
        out.assign(4 * in.size() + 8, '\0');
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        // Invalid, incomplete or unconvertible input ends here. out then still has its padded size
        // and perhaps a partial result, so callers must not use it after false.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) return false;
        out.resize(out.size() - outLeft);
        return true;
    }

private:
    iconv_t cd;
};

bool AllAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Judges by the lead byte alone: 0xE3 gives 3. A stray continuation byte would give 2, so the text
// has to be valid UTF-8 already.
size_t Utf8SequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

bool CheckUtf8(const std::string& input, std::string& error) {
    const size_t bad = FindInvalidUtf8(input);
    if (bad == std::string::npos) return true;
    // The offset counts from 0, the message from 1.
    error = "the text is not UTF-8 (byte " + std::to_string(bad + 1) + "); --raw takes it unchanged";
    return false;
}

std::string Quoted(const std::vector<std::string>& characters) {
    std::string list;
    for (const auto& c : characters) list += (list.empty() ? "\"" : " \"") + c + "\"";
    return list;
}

}  // namespace

std::vector<std::string> ShiftJisChanges(const std::string& utf8) {
    Converter toCp932("CP932", "UTF-8"), fromShiftJis("UTF-8", "SHIFT_JIS");
    std::vector<std::string> changed;
    std::string cp932, back;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::string c = utf8.substr(i, Utf8SequenceLength(lead));
        i += c.size();
        // Other ASCII characters are the same byte in both sets and need no round trip.
        if (lead < 0x80 && c != "\\" && c != "~") continue;
        if (!toCp932.Convert(c, cp932)) continue;  // no CP932 form at all
        // A character that became an ASCII byte reads as that ASCII character.
        const bool becameAscii = lead >= 0x80 && cp932.size() == 1 && static_cast<unsigned char>(cp932[0]) < 0x80;
        // The ASCII test stands apart from the round trip, which could give such a character back
        // unchanged and so miss it. The search keeps each character once, in order of appearance.
        if ((becameAscii || !fromShiftJis.Convert(cp932, back) || back != c) &&
            std::find(changed.begin(), changed.end(), c) == changed.end())
            changed.push_back(c);
    }
    return changed;
}

size_t FindInvalidShiftJis(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
        if (!kvadriks::IsShiftJisLead(b) || i + 1 == bytes.size() || !kvadriks::IsShiftJisTrail(static_cast<uint8_t>(bytes[i + 1])))
            return i;
        ++i;
    }
    return std::string::npos;
}

namespace {

// The ISO 8859 parts and their ECI designators, in the order tried.
struct Iso8859 {
    const char* name;
    int32_t eci;
};
// The order decides the result, since AutoForms stops at the first part that converts: é alone
// goes out as ISO-8859-1 with ECI 3, while a euro sign beside it moves the text to ISO-8859-15
// with ECI 17.
constexpr Iso8859 kIso8859[] = {
    {"ISO-8859-1", 3},   {"ISO-8859-15", 17}, {"ISO-8859-2", 4},   {"ISO-8859-5", 7},   {"ISO-8859-7", 9},
    {"ISO-8859-9", 11},  {"ISO-8859-13", 15}, {"ISO-8859-16", 18}, {"ISO-8859-3", 5},   {"ISO-8859-4", 6},
    {"ISO-8859-10", 12}, {"ISO-8859-14", 16}, {"ISO-8859-6", 8},   {"ISO-8859-8", 10},  {"ISO-8859-11", 13},
};

// Whether some ISO 8859 part may hold every character: none holds one from
// U+0800 up but Thai, the Latin additions of part 14, a few punctuation
// marks and the euro and drachma signs. Spares loading every converter for
// Chinese or emoji.
bool MayBeIso8859(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = Utf8SequenceLength(lead);
        if (length >= 3) {
            char32_t c = lead & (length == 3 ? 0x0F : 0x07);
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and then
            // 0x20AC, the euro sign. True at the end is no promise, as the conversion itself still
            // decides.
            for (size_t k = 1; k < length && i + k < utf8.size(); ++k) c = c << 6 | (utf8[i + k] & 0x3F);
            const bool held = (c >= 0x0E01 && c <= 0x0E5B) || (c >= 0x1E02 && c <= 0x1EF3) ||
                              (c >= 0x2015 && c <= 0x201E) || c == 0x20AC || c == 0x20AF;
            if (!held) return false;
        }
        i += length;
    }
    return true;
}

TextForm Utf8Form(const std::string& input, int32_t eci) {
    TextForm form;
    form.bytes = input;
    form.eci = eci;
    // Readers take Kanji mode as Shift JIS, which these bytes are not.
    form.kanjiMode = false;
    form.form = "UTF-8";
    return form;
}

// Auto: every form whose readers are told how to read it, Shift JIS first
// for the phones' sake, then UTF-8, then a single-byte set.
void AutoForms(const std::string& input, PreparedText& text) {
    // ASCII bytes are the same in the other forms, so one form without an ECI is enough.
    if (AllAscii(input)) {
        TextForm ascii;
        ascii.bytes = input;
        ascii.form = "ASCII";
        text.forms.push_back(ascii);
        return;
    }
    // A failed conversion only means that this form is not offered, so its message is dropped. One
    // changed character rules the form out too: Japanese text with a backslash in it goes on to
    // UTF-8.
    if (std::string cp932, ignored; Utf8ToCp932(input, cp932, ignored) && ShiftJisChanges(input).empty()) {
        TextForm sjis;
        sjis.bytes = std::move(cp932);
        sjis.shiftJis = true;
        sjis.declareShiftJis = true;
        sjis.form = "Shift JIS";
        text.forms.push_back(std::move(sjis));
    }
    // Added for every text that is not ASCII, so the list is never empty.
    text.forms.push_back(Utf8Form(input, kEciUtf8));
    if (!MayBeIso8859(input)) return;
    for (const auto& part : kIso8859) {
        Converter converter(part.name, "UTF-8");
        TextForm single;
        if (!converter.Convert(input, single.bytes)) continue;
        single.eci = part.eci;
        single.kanjiMode = false;
        single.form = part.name;
        text.forms.push_back(std::move(single));
        break;  // the first part that holds the text: any other takes as many bytes
    }
}

}  // namespace

bool PrepareText(const Options& options, const std::string& input, bool fromFile, PreparedText& text,
                 std::string& error) {
    text = PreparedText{};
    TextEncoding encoding = options.encoding;
    if (options.utf8 && !options.hasEncoding) encoding = TextEncoding::Utf8NoEci;
    if ((fromFile && !options.hasEncoding) || options.raw) encoding = TextEncoding::Raw;
    if (!options.hasEncoding && options.eci >= 0) encoding = TextEncoding::Raw;  // the bytes the designator names

    switch (encoding) {
        case TextEncoding::Raw: {
            TextForm raw;
            raw.bytes = input;
            // qrencode takes the text for Shift JIS (Kanji mode, -i past its
            // double bytes) only when told so.
            raw.shiftJis = raw.kanjiMode = !options.asQrencode || options.kanji;
            raw.form = "bytes";
            text.forms.push_back(std::move(raw));
            // Without an ECI readers take these bytes as Shift JIS or guess;
            // under qrencode's name the bytes are what its users expect.
            if (options.asQrencode) break;
            if (options.eci < 0 && !AllAscii(input)) {
                const std::string what = fromFile ? "the file" : "the text";
                const size_t bad = FindInvalidShiftJis(input);
                std::string why;
                if (bad != std::string::npos)
                    why = what + " is not Shift JIS (byte " + std::to_string(bad + 1) + ")";
                else if (FindInvalidUtf8(input) == std::string::npos)
                    why = what + " reads as UTF-8";
                if (!why.empty())
                    text.warnings.push_back(why + "; its bytes go in unchanged; -8 or --encoding utf8 reads it as UTF-8");
            } else if (options.eci >= 0 && options.eci != kEciUtf8 && !AllAscii(input) &&
                       FindInvalidUtf8(input) == std::string::npos) {
                // Most often a UTF-8 argument under a single-byte set's number.
                text.warnings.push_back(std::string(fromFile ? "the file" : "the text") +
                                        " reads as UTF-8, which is ECI 26, not " + std::to_string(options.eci) +
                                        "; readers will show other characters; --encoding utf8 writes it as UTF-8");
            }
            break;
        }
        case TextEncoding::Utf8:
        case TextEncoding::Utf8NoEci:
            if (!CheckUtf8(input, error)) return false;
            text.forms.push_back(Utf8Form(input, encoding == TextEncoding::Utf8 ? kEciUtf8 : -1));
            break;
        case TextEncoding::ShiftJis: {
            TextForm sjis;
            if (!Utf8ToCp932(input, sjis.bytes, error)) return false;
            sjis.shiftJis = true;
            sjis.form = "Shift JIS";
            text.forms.push_back(std::move(sjis));
            const auto changes = ShiftJisChanges(input);
            if (!changes.empty())
                text.warnings.push_back("in standard Shift JIS readers see other characters for " + Quoted(changes));
            break;
        }
        case TextEncoding::Auto:
            if (!CheckUtf8(input, error)) return false;
            AutoForms(input, text);
            break;
    }
    // The shortest form decides whether the text can fit at all.
    size_t shortest = SIZE_MAX;
    for (auto& form : text.forms) {
        if (options.eci >= 0) form.eci = options.eci, form.declareShiftJis = false;
        shortest = std::min(shortest, form.bytes.size());
    }
    if (shortest > MaxTextBytes(options)) {
        error = "the text is " + std::to_string(shortest) + " bytes, more than the " +
                std::to_string(MaxTextBytes(options)) + (options.structured ? " 16 symbols hold" : " any symbol holds");
        return false;
    }
    return true;
}

}  // namespace cli
