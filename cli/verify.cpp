/*
 * Checks a symbol by decoding it again and comparing payload, level and version with the
 * encoder's. PNG and BMP bytes, or for other types the encoder's modules, first become an 8-bit
 * grey picture, which the reader decodes. The reader comes from a shared module opened on first
 * use, and both public functions share the outcome of that one attempt. Scale and margin are kept
 * in step with the picture, because the quiet zone added and the version computed at the end
 * depend on them.
 */
#include "cli/verify.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "cli/encode.h"
#include "cli/verify_reader.h"

namespace cli {

namespace {

constexpr int32_t kQuietModules = 4;

// One byte a pixel, 0 black to 255 white, rows top down without padding, so pixels holds width *
// height bytes.
struct Grey {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// The reader module's entry points.
struct Reader {
    // After LoadReader both pointers are set or both are null, so testing one is enough.
    KvadriksReadQr readQr = nullptr;
    KvadriksGreyOfPng greyOfPng = nullptr;
};

// The reader module: next to the program (the build tree), else where the
// installation puts it relative to the program's folder.
const Reader* LoadReader(std::string& why) {
    static Reader reader;
    static std::string failure;
    static std::once_flag once;
    // Tried once per process, also under concurrent calls; a failed attempt is remembered and not
    // repeated.
    std::call_once(once, [] {
#ifdef KVADRIKS_VERIFY_MODULE
        char self[4096];
        // readlink writes no terminator, so the string is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string();
        // Keeps the trailing slash: "/usr/bin/tool" gives "/usr/bin/". Without a slash, npos + 1
        // wraps to 0 and the folder is empty.
        folder = folder.substr(0, folder.rfind('/') + 1);
        for (const std::string& path :
             {folder + KVADRIKS_VERIFY_MODULE, folder + KVADRIKS_VERIFY_MODULE_INSTALLED}) {
            void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                // The message for the first path is kept when the second does not open either.
                if (failure.empty()) failure = dlerror();
                continue;
            }
            reader.readQr = reinterpret_cast<KvadriksReadQr>(dlsym(module, KVADRIKS_READ_QR));
            reader.greyOfPng = reinterpret_cast<KvadriksGreyOfPng>(dlsym(module, KVADRIKS_GREY_OF_PNG));
            if (reader.readQr && reader.greyOfPng) return;
            reader = Reader{};
            failure = dlerror();
        }
#else
        failure = "this build has no zxing-cpp";
#endif
    });
    // This can hold the first path's message even when the second path worked, so callers must
    // test the returned pointer, not the text.
    why = failure;
    return reader.readQr ? &reader : nullptr;
}

// A PNG's pixels as grey, by the reader module (see KvadriksGreyOfPng).
bool GreyOfPng(KvadriksGreyOfPng read, const uint8_t* data, size_t size, int32_t& scale, Grey& grey) {
    // The module allocates these pixels with malloc; they are copied into grey and released here
    // with free. scale comes back as the pixels per module of the new picture.
    uint8_t* pixels = nullptr;
    if (!read(data, size, &scale, &pixels, &grey.width, &grey.height)) return false;
    grey.pixels.assign(pixels, pixels + size_t(grey.width) * size_t(grey.height));
    std::free(pixels);
    return true;
}

// Little-endian whatever the host's byte order. The top byte is widened first, as shifting it by
// 24 in a signed int could overflow.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The encoder's own 1-bit BMP: rows bottom up, a palette of two colours.
bool GreyOfBmp(const uint8_t* data, size_t size, Grey& grey) {
    // 62 bytes are the 14-byte file header, a 40-byte info header and two palette entries of 4
    // bytes; byte 28 holds the bits per pixel.
    if (size < 62 || data[0] != 'B' || data[1] != 'M' || data[28] != 1) return false;
    const uint32_t offset = Le32(data + 10), header = Le32(data + 14);
    const int32_t width = int32_t(Le32(data + 18)), height = int32_t(Le32(data + 22));
    // A negative height, BMP's mark for rows stored top down, is refused, since the loop below
    // reads them bottom up.
    if (width <= 0 || height <= 0 || 14 + size_t(header) + 8 > size) return false;
    const uint8_t* palette = data + 14 + header;
    uint8_t level[2];
    // The weights add up to 1000, so white stays exactly 255.
    for (int i = 0; i < 2; ++i)  // blue, green, red
        level[i] = uint8_t((palette[4 * i] * 114 + palette[4 * i + 1] * 587 + palette[4 * i + 2] * 299) / 1000);
    // Rows are padded to 4 bytes: 33 pixels need 5 bytes and take (33 + 31) / 32 * 4 = 8.
    const size_t stride = (size_t(width) + 31) / 32 * 4;
    if (offset + stride * size_t(height) > size) return false;
    grey.width = width;
    grey.height = height;
    grey.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + offset + stride * size_t(height - 1 - y);
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
        for (int32_t x = 0; x < width; ++x) grey.pixels[size_t(y) * width + x] = level[row[x >> 3] >> (7 - (x & 7)) & 1];
    }
    return true;
}

// The modules themselves, for the types drawn in vectors or characters.
void GreyOfModules(const QrEncoder& encoder, int32_t scale, Grey& grey) {
    // At 21 modules and scale 4 the side is (21 + 8) * 4 = 116 pixels, and module (0, 0) starts at
    // pixel 16 both ways.
    const int32_t n = encoder.Size(), side = (n + 2 * kQuietModules) * scale;
    grey.width = grey.height = side;
    grey.pixels.assign(size_t(side) * side, 255);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            if (encoder.IsDark(x, y))
                for (int32_t dy = 0; dy < scale; ++dy)
                    std::memset(&grey.pixels[size_t((kQuietModules + y) * scale + dy) * side + (kQuietModules + x) * scale],
                                0, size_t(scale));
}

// A narrower quiet zone than the standard's four modules is made up with
// white, as the page around a print gives it; the symbol is what is checked.
void WidenQuietZone(Grey& grey, int32_t pixels) {
    // Nothing to add when the margin already has four modules or more.
    if (pixels <= 0) return;
    Grey wide;
    wide.width = grey.width + 2 * pixels;
    wide.height = grey.height + 2 * pixels;
    wide.pixels.assign(size_t(wide.width) * wide.height, 255);
    for (int32_t y = 0; y < grey.height; ++y)
        std::memcpy(&wide.pixels[size_t(y + pixels) * wide.width + pixels], &grey.pixels[size_t(y) * grey.width],
                    size_t(grey.width));
    grey = std::move(wide);
}

// At most 12 bytes, for an error message that stays on one line: a byte outside printable ASCII
// becomes an escape, 0x0A giving \x0A. A start at or past the end gives an empty string.
std::string Printable(std::string_view bytes, size_t from) {
    std::string out;
    for (size_t i = from; i < bytes.size() && i < from + 12; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

}  // namespace

// Does the real loading, so a later VerifySymbol finds the module ready.
bool VerifyAvailable() {
    std::string why;
    return LoadReader(why) != nullptr;
}

bool VerifySymbol(const QrEncoder& encoder, const Options& options, const uint8_t* file, size_t size,
                  std::string& error) {
    std::string why;
    const Reader* reader = LoadReader(why);
    if (!reader) {
        error = "cannot verify: no reader (" + why + ")";
        return false;
    }
    Grey grey;
    // Pixels per module and quiet modules of the picture in grey, not of the file: each case below
    // must leave them matching what it produced.
    int32_t scale = options.moduleSize, margin = options.margin;
    bool decoded = true;
    switch (options.type) {
        case OutputType::Png:
        case OutputType::Png32: decoded = GreyOfPng(reader->greyOfPng, file, size, scale, grey); break;
        case OutputType::Bmp:
            decoded = GreyOfBmp(file, size, grey);
            // Makes the widening below add nothing.
            margin = kQuietModules;
            break;
        default:
            scale = 4;
            margin = kQuietModules;
            GreyOfModules(encoder, scale, grey);
            break;
    }
    if (!decoded) {
        error = "verify: the image written could not be read back as an image";
        return false;
    }
    // Must follow the decoding, which may change scale: a PNG of 10 pixels a module with margin 1
    // comes back at 2 a module and gets (4 - 1) * 2 = 6 pixels on each side.
    WidenQuietZone(grey, (kQuietModules - margin) * scale);

    const std::string_view meant = encoder.Text();
    // The spare bytes let a longer payload show as longer; cut to the size of meant, one that
    // merely begins with the right text would compare equal.
    std::vector<char> bytes(meant.size() + 64);
    KvadriksReading reading{};
    reader->readQr(grey.pixels.data(), grey.width, grey.height, bytes.data(), int32_t(bytes.size()), &reading);
    if (!reading.read) {
        error = "verify: zxing-cpp reads no symbol in the image; nothing written";
        return false;
    }
    const std::string_view got(bytes.data(), size_t(reading.length));
    const char level = LevelLetter(encoder.level);
    // Versions are 4 modules apart, so a module more or less at the
    // corners' rounding cannot change the version read.
    const int32_t version = int32_t(std::lround((reading.width / scale - 17) / 4));
    // Only the first difference is reported, payload before level before version; an empty string
    // means that all three agree.
    std::string what;
    if (got != meant) {
        size_t at = 0;
        while (at < got.size() && at < meant.size() && got[at] == meant[at]) ++at;
        // For "AB" read instead of "ABC", at is 2 and the message says 2 bytes, not 3, from byte 3
        // on, with nothing quoted.
        what = got.size() != meant.size()
                   ? "reads " + std::to_string(got.size()) + " bytes, not " + std::to_string(meant.size())
                   : "reads other bytes";
        what += " from byte " + std::to_string(at + 1) + " on (\"" + Printable(got, at) + "\")";
    } else if (reading.level != level) {
        what = std::string("reads level ") + reading.level + ", not " + level;
    } else if (version != encoder.version) {
        what = "reads version " + std::to_string(version) + ", not " + std::to_string(encoder.version);
    }
    if (what.empty()) return true;
    error = "verify: the symbol " + what + "; nothing written";
    return false;
}

}  // namespace cli
