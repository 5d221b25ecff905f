// Test oracle: reads QR symbols back with zxing-cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// An 8-bit grey image, row-major, 0 = black.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Decodes the one QR symbol in the image; the payload bytes as the symbol
// holds them (zxing's Result::bytes()), or nothing when no symbol was read.
// pure: the image is a synthetic symbol with its quiet zone and nothing else.
std::optional<std::string> DecodeQr(const GreyImage& image, bool pure = true);

// What a reader reports of a symbol: its payload bytes, the text it makes of
// them (UTF-8, in the character set of its ECI or else the reader's guess),
// the level letter, the ECI designator (-1: none) and the symbology identifier.
struct DecodedSymbol {
    std::string bytes;
    std::string text;
    char level = '?';
    int eci = -1;
    std::string symbology;  // the AIM identifier: "]Q1", FNC1 first "]Q3", second "]Q5"
};
std::optional<DecodedSymbol> DecodeQrSymbol(const GreyImage& image, bool pure = true);

// Reads an uncompressed 1-bit BMP file image (bottom-up or top-down rows,
// two-entry palette) into grey pixels; nothing when it is not one.
std::optional<GreyImage> ReadBmp1(const uint8_t* data, size_t size);
std::optional<GreyImage> ReadBmp1File(const std::string& path);

// Renders a module matrix (true = dark) with a quiet zone, scale pixels per module.
GreyImage RenderModules(const std::vector<std::vector<bool>>& dark, int quiet = 4, int scale = 4);

// Shorthand: decode a 1-bit BMP file image.
std::optional<std::string> DecodeBmp(const uint8_t* data, size_t size);

}  // namespace testsupport
