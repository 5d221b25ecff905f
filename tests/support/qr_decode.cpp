/*
 * Turns QR pictures back into payload bytes for the tests, and draws such pictures from module
 * matrices. BMP bytes or a rendered matrix become a GreyImage, which zxing-cpp reads into a
 * DecodedSymbol; the shorter calls pass on just its bytes. A bitmap of another kind or a symbol
 * that cannot be read comes back as nullopt. No state is kept between calls.
 */
#include "tests/support/qr_decode.h"

#include <ZXing/ReadBarcode.h>

#include <exception>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

// The top byte is made unsigned before its shift: 0x80 or more shifted by 24 would not fit the int
// it promotes to.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

std::optional<DecodedSymbol> DecodeQrSymbol(const GreyImage& image, bool pure) {
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setIsPure(pure);
    // The slower search is for pictures where the symbol must first be found; a pure one skips it.
    hints.setTryHarder(!pure);
    ZXing::Result result;
    try {
        result = ZXing::ReadBarcode(view, hints);
    } catch (const std::exception&) {
        return std::nullopt;  // the reader throws on some malformed streams
    }
    if (!result.isValid()) return std::nullopt;
    DecodedSymbol symbol;
    const auto& bytes = result.bytes();
    symbol.bytes.assign(bytes.begin(), bytes.end());
    symbol.text = result.text();
    const auto level = result.ecLevel();
    if (!level.empty()) symbol.level = char(level[0]);
    symbol.symbology = result.symbologyIdentifier();
    // The ECI protocol form starts "]Q2\\000026" when the symbol starts with an ECI.
    const auto eci = result.bytesECI();
    // Skips the four characters "]Q2\" and reads the six digits after them, so "000026" gives 26.
    // The size test keeps both iterators inside the data.
    if (result.hasECI() && eci.size() >= 10 && eci[3] == '\\')
        symbol.eci = std::stoi(std::string(eci.begin() + 4, eci.begin() + 10));
    return symbol;
}

std::optional<std::string> DecodeQr(const GreyImage& image, bool pure) {
    auto symbol = DecodeQrSymbol(image, pure);
    if (!symbol) return std::nullopt;
    return symbol->bytes;
}

std::optional<GreyImage> ReadBmp1(const uint8_t* data, size_t size) {
    // 62 bytes are the 14-byte file header, a 40-byte info header and two 4-byte palette entries.
    if (size < 62 || data[0] != 'B' || data[1] != 'M') return std::nullopt;
    uint32_t offBits = Le32(data + 10);
    uint32_t infoSize = Le32(data + 14);
    int32_t width = int32_t(Le32(data + 18));
    int32_t height = int32_t(Le32(data + 22));
    if (Le16(data + 28) != 1 || Le32(data + 30) != 0 || width <= 0 || height == 0) return std::nullopt;
    bool bottomUp = height > 0;
    if (!bottomUp) height = -height;
    const uint8_t* palette = data + 14 + infoSize;
    if (14 + infoSize + 8 > size) return std::nullopt;
    uint8_t grey[2];
    for (int i = 0; i < 2; ++i) {
        const uint8_t* e = palette + 4 * i;  // blue, green, red, reserved
        // The weights add up to 1000, so white stays 255 and pure red becomes 76.
        grey[i] = uint8_t((e[0] * 114 + e[1] * 587 + e[2] * 299) / 1000);
    }
    // Rows are padded to whole 4-byte units: 29 pixels take 4 bytes, 33 take 8.
    size_t stride = ((size_t(width) + 31) / 32) * 4;
    if (offBits + stride * size_t(height) > size) return std::nullopt;
    GreyImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        // In a bottom-up file of 3 rows, y = 0 reads stored row 2.
        const uint8_t* row = data + offBits + stride * size_t(bottomUp ? height - 1 - y : y);
        for (int32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
            int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            image.pixels[size_t(y) * width + x] = grey[bit];
        }
    }
    return image;
}

std::optional<GreyImage> ReadBmp1File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadBmp1(bytes.data(), bytes.size());
}

GreyImage RenderModules(const std::vector<std::vector<bool>>& dark, int quiet, int scale) {
    int n = int(dark.size());
    GreyImage image;
    // 21 modules with quiet 4 and scale 4 give (21 + 8) * 4 = 116 pixels a side.
    image.width = image.height = (n + 2 * quiet) * scale;
    image.pixels.assign(size_t(image.width) * image.height, 255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < int(dark[y].size()); ++x)
            if (dark[y][x])
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.pixels[size_t((y + quiet) * scale + dy) * image.width + (x + quiet) * scale + dx] = 0;
    return image;
}

std::optional<std::string> DecodeBmp(const uint8_t* data, size_t size) {
    auto image = ReadBmp1(data, size);
    if (!image) return std::nullopt;
    return DecodeQr(*image);
}

}  // namespace testsupport
