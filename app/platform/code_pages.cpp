// Wide text to and from the device's multibyte code page, through iconv.
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>

#include "app/platform/internal.h"

namespace {

std::string IconvName(UINT codePage) {
    if (codePage == CP_UTF8) return "UTF-8";
    if (codePage == 932) return "CP932";
    if (codePage == 20127) return "ASCII";
    if (codePage == 28591) return "ISO-8859-1";
    return "CP" + std::to_string(codePage);
}

UINT Resolve(UINT codePage) { return codePage == CP_ACP || codePage == CP_OEMCP ? GetACP() : codePage; }

// One converter per direction and code page, kept for the process.
struct Converters : std::map<std::pair<UINT, bool>, iconv_t> {
    ~Converters() {
        for (auto& [key, cd] : *this)
            if (cd != iconv_t(-1)) iconv_close(cd);
    }
};

iconv_t Converter(UINT codePage, bool toWide) {
    static Converters converters;
    auto key = std::make_pair(codePage, toWide);
    auto it = converters.find(key);
    if (it != converters.end()) return it->second;
    std::string name = IconvName(codePage);
    iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
    converters[key] = cd;
    return cd;
}

// The device's stand-in for a byte sequence it cannot read.
char16_t UnreadableStandIn(UINT codePage) { return codePage == 932 ? u'\u30FB' : u'?'; }

// Converts all of in; unconvertible input is replaced via replace(), which
// returns the output for it and how many input bytes it covers.
template <class Replace>
bool Convert(iconv_t cd, const char* in, size_t inBytes, std::string* out, Replace replace) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out->clear();
    char buffer[1024];
    while (inBytes > 0) {
        char* inPtr = const_cast<char*>(in);
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(cd, &inPtr, &inBytes, &outPtr, &outLeft);
        out->append(buffer, size_t(outPtr - buffer));
        in = inPtr;
        if (result != size_t(-1)) break;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) return false;
        auto [stand, covered] = replace(in, inBytes);
        out->append(stand);
        covered = std::min(covered, inBytes);
        in += covered;
        inBytes -= covered;
    }
    return true;
}

}  // namespace

UINT GetACP() {
    // Read again whenever the setting changes; a setting that names no code
    // page iconv knows leaves the device's own.
    static std::string setting = "\x01";
    static UINT acp = 932;
    const char* value = std::getenv("KVADRIKS_CODEPAGE");
    std::string now = value ? value : "";
    if (now == setting) return acp;
    setting = now;
    acp = 932;
    char* end = nullptr;
    unsigned long number = std::strtoul(now.c_str(), &end, 10);
    if (!now.empty() && *end == 0 && number > 1 && number < 65536) {
        iconv_t probe = iconv_open("UTF-16LE", IconvName(UINT(number)).c_str());
        if (probe != iconv_t(-1)) {
            iconv_close(probe);
            acp = UINT(number);
        }
    }
    return acp;
}

namespace {

// The argument rules both conversions share, and the converter for the code
// page (resolved in place); iconv_t(-1), with the error set, when unusable.
iconv_t OpenConversion(UINT& codePage, bool toWide, const void* source, int sourceLength, const void* destination,
                       int destinationSize) {
    if (!source || sourceLength == 0 || sourceLength < -1 || destinationSize < 0 ||
        (destinationSize > 0 && !destination)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return iconv_t(-1);
    }
    codePage = Resolve(codePage);
    iconv_t cd = Converter(codePage, toWide);
    if (cd == iconv_t(-1)) SetLastError(ERROR_INVALID_PARAMETER);
    return cd;
}

// The platform's answer for a converted text of unitSize-byte units: the
// count when no buffer is given, a buffer-too-small failure, or the copy.
int Deliver(const std::string& out, size_t unitSize, void* destination, int destinationSize) {
    size_t units = out.size() / unitSize;
    if (units > size_t(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (destinationSize == 0) return int(units);
    if (units > size_t(destinationSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, out.data(), units * unitSize);
    return int(units);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination,
                        int destinationSize) {
    (void)flags;
    iconv_t cd = OpenConversion(codePage, true, source, sourceLength, destination, destinationSize);
    if (cd == iconv_t(-1)) return 0;
    size_t bytes = sourceLength == -1 ? std::char_traits<char>::length(source) + 1 : size_t(sourceLength);
    char16_t standIn = UnreadableStandIn(codePage);
    std::string out;
    bool ok = Convert(cd, source, bytes, &out, [standIn](const char*, size_t) {
        std::string s(2, '\0');
        s[0] = char(standIn & 0xFF);
        s[1] = char(standIn >> 8);
        return std::make_pair(s, size_t(1));
    });
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return Deliver(out, 2, destination, destinationSize);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR destination,
                        int destinationSize, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    (void)flags;
    iconv_t cd = OpenConversion(codePage, false, source, sourceLength, destination, destinationSize);
    if (cd == iconv_t(-1)) return 0;
    size_t units = sourceLength == -1 ? platform::WideLength(source) + 1 : size_t(sourceLength);
    std::string fallback = defaultChar && *defaultChar ? std::string(1, *defaultChar) : std::string("?");
    bool used = false;
    std::string out;
    bool ok = Convert(cd, reinterpret_cast<const char*>(source), units * 2, &out,
                      [&](const char* at, size_t left) {
                          used = true;
                          // One character: a surrogate pair counts as one.
                          size_t covered = 2;
                          if (left >= 4) {
                              uint16_t first = uint16_t(uint8_t(at[0]) | (uint8_t(at[1]) << 8));
                              uint16_t second = uint16_t(uint8_t(at[2]) | (uint8_t(at[3]) << 8));
                              if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000) covered = 4;
                          }
                          return std::make_pair(fallback, covered);
                      });
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (usedDefaultChar) *usedDefaultChar = used;
    return Deliver(out, 1, destination, destinationSize);
}
