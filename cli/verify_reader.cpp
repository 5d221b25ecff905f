/*
 * Turns PNG bytes into a grey picture with libpng and reads a QR Code from a grey picture with
 * zxing-cpp, behind two C functions. The caller runs the first only for PNG output and may widen
 * the picture before handing it to the second. Errors end inside this module: libpng's jump back
 * into GreyOfPng and standard exceptions are caught by the entry points, and both come out as a
 * zero result.
 */
#include "cli/verify_reader.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <png.h>

namespace {

struct Grey {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// A view of the caller's bytes, not a copy. at never passes size, so the subtraction in ReadMemory
// cannot wrap.
struct MemoryReader {
    const uint8_t* data;
    size_t size, at;
};

// libpng calls this whenever it needs input. png_error does not return: it jumps to the setjmp in
// GreyOfPng, so nothing is copied past the end.
void ReadMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->at) png_error(png, "the image ends early");
    std::memcpy(out, reader->data + reader->at, count);
    reader->at += count;
}

// Row by row, and above 4 pixels a module sampled down to 2 a module (each
// sample inside its module), so that the reader's image stays small whatever
// -s is.
bool GreyOfPng(const uint8_t* data, size_t size, int32_t& scale, Grey& grey) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{data, size, 0};
    std::vector<png_byte> row;
    // Becomes true only after the last row, so a jump out of libpng leaves it false.
    bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_set_read_fn(png, &reader, ReadMemory);
        png_read_info(png, info);
        // Together these bring palette, grey, 16-bit and transparent images to one layout, 8-bit
        // RGBA, on which the 4 bytes a pixel below rely. png_read_update_info must come after them
        // to put them into effect.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        const int32_t width = int32_t(png_get_image_width(png, info)), height = int32_t(png_get_image_height(png, info));
        const int32_t step = scale > 4 ? scale : 1, out = scale > 4 ? 2 : 1;  // pixels in, pixels out a module
        // Each row is read once, which does not suit interlaced images with their several passes;
        // sampling also needs a whole number of modules each way.
        if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE && width % step == 0 && height % step == 0) {
            grey.width = width / step * out;
            grey.height = height / step * out;
            grey.pixels.resize(size_t(grey.width) * grey.height);
            row.resize(size_t(width) * 4);
            // The middle of each output pixel's share of the input: at scale 10 the samples fall
            // at 2, 7, 12, 17, two in each module and off its edges. At step 1 this gives i
            // itself.
            auto sample = [&](int32_t i) { return int32_t((2 * int64_t(i) + 1) * step / (2 * out)); };
            std::vector<int32_t> columns(size_t(grey.width));
            // Byte offsets into an RGBA row, worked out once for all rows.
            for (int32_t x = 0; x < grey.width; ++x) columns[size_t(x)] = sample(x) * 4;
            for (int32_t y = 0, kept = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
                // Rows come only in order, so those between samples are still read and then
                // dropped.
                if (kept == grey.height || y != sample(kept)) continue;
                uint8_t* to = &grey.pixels[size_t(kept) * grey.width];
                for (int32_t x = 0; x < grey.width; ++x) {
                    const png_byte* p = &row[size_t(columns[size_t(x)])];
                    // The weights add up to 256, so white stays 255 after the shift.
                    const int32_t level = (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
                    // Blends with white by alpha: a fully transparent pixel gives 255, black at
                    // alpha 128 gives 127.
                    to[x] = p[3] == 255 ? uint8_t(level) : uint8_t((level * p[3] + 255 * (255 - p[3])) / 255);
                }
                ++kept;
            }
            // 2 after sampling, otherwise unchanged; a failed read leaves the caller's scale
            // alone.
            scale = scale / step * out;
            ok = true;
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

}  // namespace

// width, height and a usable *pixels are set only when this returns 1.
extern "C" __attribute__((visibility("default"))) int32_t kvadriks_grey_of_png(const uint8_t* data, size_t size,
                                                                              int32_t* scale, uint8_t** pixels,
                                                                              int32_t* width, int32_t* height) {
    Grey grey;
    try {
        if (!GreyOfPng(data, size, *scale, grey)) return 0;
    } catch (const std::exception&) {
        return 0;  // no memory for the image
    }
    *pixels = static_cast<uint8_t*>(std::malloc(grey.pixels.size() ? grey.pixels.size() : 1));
    // At least one byte was asked for, so null can only mean that memory ran out.
    if (!*pixels) return 0;
    std::memcpy(*pixels, grey.pixels.data(), grey.pixels.size());
    *width = grey.width;
    *height = grey.height;
    return 1;
}

extern "C" __attribute__((visibility("default"))) void kvadriks_read_qr(const uint8_t* grey, int32_t width,
                                                                         int32_t height, char* bytes, int32_t capacity,
                                                                         KvadriksReading* reading) {
    *reading = KvadriksReading{0, 0, '?', 0};
    try {
        // The view refers to the caller's pixels, which must stay in place through all the
        // attempts below.
        ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        // A symbol as written is pure (its modules on a grid, its quiet zone
        // around it) and of two tones; the reader's own thresholds and then
        // its slower search only when that reading fails.
        hints.setIsPure(true);
        hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
        ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) {
            hints.setBinarizer(ZXing::Binarizer::LocalAverage);
            result = ZXing::ReadBarcode(view, hints);
        }
        if (!result.isValid()) {
            hints.setIsPure(false);
            hints.setTryHarder(true);
            result = ZXing::ReadBarcode(view, hints);
        }
        if (!result.isValid()) return;
        const auto& payload = result.bytes();
        // A payload over capacity is cut without notice, so a caller that must detect a longer one
        // needs spare room in its buffer.
        reading->length = int32_t(std::min<size_t>(payload.size(), size_t(capacity)));
        std::copy_n(payload.begin(), reading->length, bytes);
        const std::string level = result.ecLevel();
        reading->level = level.empty() ? '?' : level[0];
        const auto corners = result.position();
        // The length of the top edge, measured as a distance so that a tilted symbol is not
        // shortened. The caller divides it by the scale to count modules.
        reading->width = std::hypot(double(corners.topRight().x - corners.topLeft().x),
                                    double(corners.topRight().y - corners.topLeft().y));
        // Set last: if anything above throws, read stays 0 even when length is already filled in.
        reading->read = 1;
    } catch (const std::exception&) {
        // The reader throws on some malformed streams: not read.
    }
}
