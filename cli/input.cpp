/*
 * Reads input bytes up to a limit and converts UTF-8 text to CP932. InputLimit works out how much
 * input can be of use, and ReadInput stops once its limit is passed. Utf8ToCp932 checks the whole
 * text with FindInvalidUtf8 before iconv sees it, so bad UTF-8 and characters CP932 lacks get
 * different messages. Byte positions in messages count from 1, those inside the code from 0.
 */
#include "cli/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <iconv.h>

#include <kvadriks/qr_encoder.h>
#include <kvadriks/structured_append.h>

namespace cli {

namespace {

// Length of the UTF-8 sequence at text[i], 0 when it is not a valid one
// (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8Length(const std::string& text, size_t i, char32_t* code = nullptr) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
    size_t left = text.size() - i;
    unsigned char b = p[0];
    size_t length;
    char32_t c;
    if (b < 0x80) {
        length = 1, c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        length = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, c = b & 0x07;
    } else {
        // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and
        // leads from 0xF5 would pass U+10FFFF.
        return 0;
    }
    // Must come before the loop, which would otherwise read past a sequence cut off by the end of
    // the text.
    if (left < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
        c = c << 6 | (p[k] & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 AF decodes to 0x2F, below 0x800, and is
    // overlong. Two-byte forms need no test, as their leads start at 0xC2.
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return 0;
    if (code) *code = c;
    return length;
}

std::string Describe(const std::string& path) { return path == "-" ? "standard input" : "\"" + path + "\""; }

}  // namespace

size_t FindInvalidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = Utf8Length(text, i);
        if (length == 0) return i;
        i += length;
    }
    return std::string::npos;
}

size_t MaxTextBytes(const Options& options) {
    return size_t(QrEncoder::kMaxInput) * size_t(options.structured ? StructuredAppend::kMaxSymbols : 1);
}

size_t InputLimit(const Options& options, bool fromFile) {
    // Half-width katakana take three bytes in UTF-8 and one in CP932, so text to be converted may
    // be three times as long as what the symbols hold.
    bool converted = !fromFile && !options.raw && !options.utf8;
    return converted ? 3 * MaxTextBytes(options) : MaxTextBytes(options);
}


ReadStatus ReadInput(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
    bytes.clear();
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read " + Describe(path) + ": " + std::strerror(errno);
        return ReadStatus::Failed;
    }
    char chunk[65536];
    ReadStatus status = ReadStatus::Ok;
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.append(chunk, got);
        // Checked after each chunk, so endless input ends here with at most one chunk read beyond
        // the limit. Input of exactly the limit passes.
        if (bytes.size() > limit) {
            error = Describe(path) + " is larger than " + std::to_string(limit) +
                    " bytes, more than any symbol holds";
            status = ReadStatus::TooLarge;
            break;
        }
        // A short read means end of input or an error, and only ferror tells which.
        if (got < sizeof chunk) {
            if (std::ferror(file)) {
                error = "cannot read " + Describe(path) + ": " + std::strerror(errno);
                status = ReadStatus::Failed;
            }
            break;
        }
    }
    if (file != stdin) std::fclose(file);
    return status;
}

// The result is assigned only on success; after a failure cp932 is empty.
bool Utf8ToCp932(const std::string& utf8, std::string& cp932, std::string& error) {
    cp932.clear();
    size_t bad = FindInvalidUtf8(utf8);
    if (bad != std::string::npos) {
        error = "the text is not UTF-8 (byte " + std::to_string(bad + 1) + "); --raw takes it unchanged";
        return false;
    }
    // CP932 keeps the ASCII bytes as they are; such a text (a URL, say) needs
    // no converter, whose set-up loads a module and is most of a short run.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        cp932 = utf8;
        return true;
    }
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1)) {
        error = std::string("no UTF-8 to CP932 conversion on this system: ") + std::strerror(errno);
        return false;
    }
    // CP932 never takes more bytes than UTF-8 for the same character.
    std::string out(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        // Success means all input was consumed, and a failure breaks below, so the loop makes at
        // most one pass.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
        // iconv leaves the input pointer at the character it could not convert. A stop at index 4
        // on U+00E9 is reported as "character U+00E9 (byte 5)".
        size_t offset = size_t(in - utf8.data());
        if (errno == EILSEQ) {
            char32_t code = 0;
            Utf8Length(utf8, offset, &code);
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
            error = std::string("character ") + name + " (byte " + std::to_string(offset + 1) +
                    ") cannot be written in CP932";
        } else {
            error = std::string("UTF-8 to CP932 conversion failed: ") + std::strerror(errno);
        }
        ok = false;
        break;
    }
    iconv_close(cd);
    if (!ok) return false;
    // Cuts the unused tail: one hiragana takes three bytes in and two out, leaving outLeft 1 and a
    // size of 2.
    out.resize(out.size() - outLeft);
    cp932 = std::move(out);
    return true;
}

}  // namespace cli
