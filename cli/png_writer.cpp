/*
 * Draws a symbol as a PNG in memory with libpng. RenderPng sizes the row buffer, creates the
 * libpng structures and frees them; in between, WritePng sets header, colours and resolution and
 * writes the image row by row, while AppendData gathers the output in the caller's string. The
 * result is 8-bit RGBA on request, 1-bit greyscale for opaque black on opaque white, and a 1-bit
 * palette otherwise.
 */
#include <algorithm>
#include <csetjmp>
#include <vector>

#include <png.h>

#include "cli/writers.h"

namespace cli {

namespace {

void AppendData(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Memory needs no flushing, but with a null function libpng would use its own, which takes the io
// pointer for a FILE*.
void Flush(png_structp) {}

bool IsBlack(const Colour& c) { return c.red == 0 && c.green == 0 && c.blue == 0 && c.alpha == 255; }
bool IsWhite(const Colour& c) { return c.red == 255 && c.green == 255 && c.blue == 255 && c.alpha == 255; }

// The part that libpng may leave by longjmp: nothing here owns memory.
bool WritePng(png_structp png, png_infop info, const SymbolView& symbol, const Style& style, bool rgba,
              std::vector<png_byte>& row, std::string& out) {
    // Must come before the libpng calls below: an error in one of them lands here a second time,
    // with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    const int32_t width = Across(symbol, style) * style.scale;
    const int32_t height = Down(symbol, style) * style.scale;
    const bool grey = !rgba && IsBlack(style.dark) && IsWhite(style.light);
    png_set_write_fn(png, &out, AppendData, Flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), rgba ? 8 : 1,
                 rgba ? PNG_COLOR_TYPE_RGB_ALPHA : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!rgba && !grey) {
        // Index 0 dark, 1 light: the same bits as the greyscale form.
        png_color palette[2] = {{style.dark.red, style.dark.green, style.dark.blue},
                                {style.light.red, style.light.green, style.light.blue}};
        png_set_PLTE(png, info, palette, 2);
        if (style.dark.alpha != 255 || style.light.alpha != 255) {
            png_byte alpha[2] = {style.dark.alpha, style.light.alpha};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    }
    // Pixels per metre, truncated as qrencode writes them (72 dpi: 2834).
    const auto perMetre = png_uint_32(style.dpi / 0.0254);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Indexed by the bool dark, so light comes first, the reverse of the palette's order.
    const Colour* colours[2] = {&style.light, &style.dark};
    for (int32_t y = 0; y < height; ++y) {
        const int32_t my = y / style.scale;
        // Clears the previous row. In the 1-bit forms a zero bit is dark, so the loop sets bits
        // for light pixels only.
        std::fill(row.begin(), row.end(), png_byte(0));
        for (int32_t x = 0; x < width; ++x) {
            const bool dark = DarkAt(symbol, style, x / style.scale, my);
            if (rgba) {
                const Colour& c = *colours[dark];
                png_byte* pixel = &row[size_t(x) * 4];
                pixel[0] = c.red, pixel[1] = c.green, pixel[2] = c.blue, pixel[3] = c.alpha;
            } else if (!dark) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                row[size_t(x >> 3)] |= png_byte(0x80 >> (x & 7));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool RenderPng(const SymbolView& symbol, const Style& style, bool rgba, std::string& out, std::string& error) {
    out.clear();
    const int32_t width = Across(symbol, style) * style.scale;
    // One-bit rows round up to whole bytes: 87 pixels take (87 + 7) / 8 = 11.
    std::vector<png_byte> row(rgba ? size_t(width) * 4 : size_t(width + 7) / 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && WritePng(png, info, symbol, style, rgba, row, out);
    // Reached on success and failure alike; it accepts null structures, so a failed creation needs
    // no path of its own.
    png_destroy_write_struct(&png, &info);
    if (!ok) error = "the PNG image could not be made";
    return ok;
}

}  // namespace cli
