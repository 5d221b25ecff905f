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

void Flush(png_structp) {}

// The part that libpng may leave by longjmp: nothing here owns memory.
bool WritePng(png_structp png, png_infop info, const QrEncoder& symbol, const Style& style,
              std::vector<png_byte>& row, std::string& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int32_t n = symbol.Size();
    const int32_t width = (n + 2 * style.margin) * style.scale;
    const bool grey = style.dark.red == 0 && style.dark.green == 0 && style.dark.blue == 0 && style.light.red == 255 &&
                      style.light.green == 255 && style.light.blue == 255;
    png_set_write_fn(png, &out, AppendData, Flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(width), 1, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!grey) {
        // Index 0 dark, 1 light: the same bits as the greyscale form.
        png_color palette[2] = {{style.dark.red, style.dark.green, style.dark.blue},
                                {style.light.red, style.light.green, style.light.blue}};
        png_set_PLTE(png, info, palette, 2);
    }
    png_write_info(png, info);
    for (int32_t y = 0; y < width; ++y) {
        const int32_t my = y / style.scale - style.margin;
        std::fill(row.begin(), row.end(), png_byte(0));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t mx = x / style.scale - style.margin;
            const bool dark = mx >= 0 && mx < n && my >= 0 && my < n && symbol.IsDark(mx, my);
            if (!dark) row[size_t(x >> 3)] |= png_byte(0x80 >> (x & 7));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool RenderPng(const QrEncoder& symbol, const Style& style, std::string& out, std::string& error) {
    out.clear();
    const int32_t width = (symbol.Size() + 2 * style.margin) * style.scale;
    std::vector<png_byte> row(size_t(width + 7) / 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && WritePng(png, info, symbol, style, row, out);
    png_destroy_write_struct(&png, &info);
    if (!ok) error = "the PNG image could not be made";
    return ok;
}

}  // namespace cli
