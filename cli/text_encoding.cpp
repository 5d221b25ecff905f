#include "cli/text_encoding.h"

#include <iconv.h>

#include <algorithm>

#include "cli/input.h"

namespace cli {

namespace {

// One iconv conversion of a whole string; false when any of it fails.
class Converter {
public:
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Convert(const std::string& in, std::string& out) {
        if (cd == iconv_t(-1)) return false;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out.assign(4 * in.size() + 8, '\0');
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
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

size_t Utf8SequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

bool CheckUtf8(const std::string& input, std::string& error) {
    const size_t bad = FindInvalidUtf8(input);
    if (bad == std::string::npos) return true;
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
        if (lead < 0x80 && c != "\\" && c != "~") continue;
        if (!toCp932.Convert(c, cp932)) continue;  // no CP932 form at all
        // A character that became an ASCII byte reads as that ASCII character.
        const bool becameAscii = lead >= 0x80 && cp932.size() == 1 && static_cast<unsigned char>(cp932[0]) < 0x80;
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
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead || i + 1 == bytes.size()) return i;
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return i;
        ++i;
    }
    return std::string::npos;
}

bool PrepareText(const Options& options, const std::string& input, bool fromFile, PreparedText& text,
                 std::string& error) {
    text = PreparedText{};
    TextEncoding encoding = options.encoding;
    if (options.utf8 && !options.hasEncoding) encoding = TextEncoding::Utf8NoEci;
    if ((fromFile && !options.hasEncoding) || options.raw) encoding = TextEncoding::Raw;
    if (!options.hasEncoding && options.eci >= 0) encoding = TextEncoding::Raw;  // the bytes the designator names

    switch (encoding) {
        case TextEncoding::Raw:
            text.bytes = input;
            text.shiftJis = true;
            text.form = "bytes";
            // Without an ECI readers take these bytes as Shift JIS or guess.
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
            }
            break;
        case TextEncoding::Utf8:
        case TextEncoding::Utf8NoEci:
            if (!CheckUtf8(input, error)) return false;
            text.bytes = input;
            text.eci = encoding == TextEncoding::Utf8 ? kEciUtf8 : -1;
            text.kanjiMode = false;
            text.form = "UTF-8";
            break;
        case TextEncoding::ShiftJis: {
            if (!Utf8ToCp932(input, text.bytes, error)) return false;
            text.shiftJis = true;
            text.form = "Shift JIS";
            const auto changes = ShiftJisChanges(input);
            if (!changes.empty())
                text.warnings.push_back("in standard Shift JIS readers see other characters for " + Quoted(changes));
            break;
        }
        case TextEncoding::Auto:
            if (!CheckUtf8(input, error)) return false;
            if (AllAscii(input)) {
                text.bytes = input;
                text.form = "ASCII";
            } else if (std::string cp932, ignored; Utf8ToCp932(input, cp932, ignored) && ShiftJisChanges(input).empty()) {
                text.bytes = std::move(cp932);
                text.shiftJis = true;
                text.declareShiftJis = true;
                text.form = "Shift JIS";
            } else {
                text.bytes = input;
                text.eci = kEciUtf8;
                text.kanjiMode = false;
                text.form = "UTF-8";
            }
            break;
    }
    if (options.eci >= 0) text.eci = options.eci;
    if (text.bytes.size() > size_t(QrEncoder::kMaxInput)) {
        error = "the text is " + std::to_string(text.bytes.size()) + " bytes, more than the " +
                std::to_string(QrEncoder::kMaxInput) + " any symbol holds";
        return false;
    }
    return true;
}

bool ShiftJisOutsideKanjiMode(const QrEncoder& encoder, const std::string& bytes) {
    bool outside = false;
    int32_t pos = 0;
    encoder.VisitSegments([&](EncodingMode mode, int32_t count, int32_t) {
        if (mode != EncodingMode::Kanji)
            for (int32_t i = pos; i < pos + count; ++i) outside |= static_cast<unsigned char>(bytes[size_t(i)]) >= 0x80;
        pos += count;
    });
    return outside;
}

}  // namespace cli
