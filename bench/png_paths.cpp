// The ways to make the command line's PNG files, side by side in one run on
// the same symbols: libpng as the tool used it before (zlib's defaults, each
// pixel looked up), libpng tuned two ways on rows packed straight from the
// module rows (no filter and run-length deflate; or Up for repeated rows and
// zlib's default level), libspng (no filter, the same rows) and the tool's
// own writer (libdeflate, the same rows, Up for repeated rows). Each takes its turn in
// every round; the medians of the rounds are printed, with the mean file
// size, and every path's pixels are checked against the tool's.
// Usage: kvadriks-png-paths LIST [SYMBOLS [ROUNDS]]   (the first 2000 texts of LIST
// (bench/urls.sh), 7 rounds by default)
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include "cli/writers.h"
#include "encoder/qr_encoder.h"

namespace {

using cli::Style;
using cli::SymbolView;

// libpng's write callback: the io pointer is the string handed to png_set_write_fn, and each chunk
// of output lands at its end, so the caller empties the string first.
void Append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// A null flush callback would make libpng use its own, which treats the io pointer as a FILE; here
// it is a string, so an empty function stands in.
void NoFlush(png_structp) {}

// Before keeps zlib's defaults and the lookup of each pixel; Rle and Up both take the packed rows
// and differ only in filter and deflate strategy.
enum class Tuning { Before, Rle, Up };

// Black on white (1-bit greyscale) or PNG32, with the resolution.
bool LibpngWrite(png_structp png, png_infop info, const SymbolView& symbol, const Style& style, bool rgba, Tuning tuned,
                 std::vector<png_byte>& row, std::string& out) {
    // A libpng error jumps back here and becomes a false return. The jump runs no destructors, so
    // the row buffer and the output string belong to the caller and this frame holds only plain
    // values.
    if (setjmp(png_jmpbuf(png))) return false;
    const int32_t width = cli::Across(symbol, style) * style.scale;
    const int32_t height = cli::Down(symbol, style) * style.scale;
    png_set_write_fn(png, &out, Append, NoFlush);
    if (tuned != Tuning::Before) {
        if (tuned == Tuning::Rle) {
            // No filter, run-length deflate.
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_compression_strategy(png, Z_RLE);
        } else {
            // libpng picks Up for a repeated row (all zeros), zlib's default level.
            png_set_filter(png, PNG_FILTER_TYPE_BASE, (rgba ? PNG_FILTER_SUB : PNG_FILTER_NONE) | PNG_FILTER_UP);
        }
    }
    // The header and the resolution have to be set before png_write_info, which writes them out
    // ahead of the first row.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), rgba ? 8 : 1,
                 rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG counts pixels per metre and an inch is 0.0254 m: 300 dpi gives 11811.02, cut to 11811.
    const auto perMetre = png_uint_32(style.dpi / 0.0254);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        if (tuned != Tuning::Before) {
            if (y % style.scale == 0) {
                if (rgba)
                    cli::ColourPixelRow(symbol, style, y / style.scale, row.data());
                else
                    cli::PackPixelRow(symbol, style, y / style.scale, row.data());
            }
        } else {
            // As before: every pixel looked up on its own.
            std::fill(row.begin(), row.end(), png_byte(0));
            for (int32_t x = 0; x < width; ++x) {
                // Divide first, then take off the margin: at scale 4 and margin 4, x = 15 gives 3
                // - 4 = -1, still quiet zone, and x = 16 gives module 0.
                const int32_t mx = x / style.scale - style.margin, my = y / style.scale - style.margin;
                // The range tests come first, so a quiet-zone pixel counts as light without
                // indexing the matrix. Rows lie stride bytes apart, which may be more than
                // columns.
                const bool dark = mx >= 0 && mx < symbol.columns && my >= 0 && my < symbol.rows &&
                                  (symbol.modules[my * symbol.stride + mx] & ModuleFlags::Dark);
                if (rgba) {
                    const cli::Colour& c = dark ? style.dark : style.light;
                    png_byte* pixel = &row[size_t(x) * 4];
                    pixel[0] = c.red, pixel[1] = c.green, pixel[2] = c.blue, pixel[3] = c.alpha;
                } else if (!dark) {
                    // In 1-bit greyscale 0 is black, so the cleared row needs bits only for light
                    // pixels. The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                    row[size_t(x >> 3)] |= png_byte(0x80 >> (x & 7));
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

// Bytes in one pixel line: four a pixel for RGBA, otherwise eight pixels to a byte, rounded up, so
// 58 pixels take (58 + 7) / 8 = 8 bytes.
size_t RowBytes(const SymbolView& symbol, const Style& style, bool rgba) {
    const size_t width = size_t(cli::Across(symbol, style) * style.scale);
    return rgba ? width * 4 : (width + 7) / 8;
}

// Owns what LibpngWrite works on: the row and both libpng structures live here, so the one destroy
// call below serves success and a jump out of an error alike. If either structure cannot be made,
// the write is skipped and the result is false.
bool Libpng(const SymbolView& symbol, const Style& style, bool rgba, Tuning tuned, std::string& out) {
    out.clear();
    std::vector<png_byte> row(RowBytes(symbol, style, rgba));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && LibpngWrite(png, info, symbol, style, rgba, tuned, row, out);
    png_destroy_write_struct(&png, &info);
    return ok;
}

// libspng gets the whole image in one call, so all pixel lines are laid out in memory first; that
// work is part of this path's time.
bool Spng(const SymbolView& symbol, const Style& style, bool rgba, std::string& out) {
    out.clear();
    const size_t line = RowBytes(symbol, style, rgba);
    const int32_t height = cli::Down(symbol, style) * style.scale;
    std::vector<uint8_t> image(line * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.data() + size_t(y) * line;
        if (y % style.scale)
            std::copy(row - line, row, row);
        else if (rgba)
            cli::ColourPixelRow(symbol, style, y / style.scale, row);
        else
            cli::PackPixelRow(symbol, style, y / style.scale, row);
    }
    // The deleter frees the context on each of the returns below.
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) return false;
    // Has to be set before encoding, since spng_get_png_buffer hands out the file only from this
    // mode.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(cli::Across(symbol, style) * style.scale);
    ihdr.height = uint32_t(height);
    ihdr.bit_depth = rgba ? 8 : 1;
    ihdr.color_type = rgba ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_GRAYSCALE;
    spng_set_ihdr(ctx.get(), &ihdr);
    // The last field is the unit, 1 for the metre; the values are converted and cut as in the
    // libpng path.
    spng_phys phys{uint32_t(style.dpi / 0.0254), uint32_t(style.dpi / 0.0254), 1};
    spng_set_phys(ctx.get(), &phys);
    // SPNG_FMT_PNG means the pixels are already in the layout the header declares, and finalizing
    // writes the closing chunk.
    if (spng_encode_image(ctx.get(), image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) return false;
    size_t size = 0;
    int error = 0;
    // The buffer passes to the caller, hence the copy into out and the std::free; freeing the
    // context does not release it.
    void* png = spng_get_png_buffer(ctx.get(), &size, &error);
    if (!png) return false;
    out.assign(static_cast<const char*>(png), size);
    std::free(png);
    return true;
}

// Fits cli::RenderPng to the signature the path table needs; the error text is dropped and only
// success or failure is passed on.
bool Ours(const SymbolView& symbol, const Style& style, bool rgba, std::string& out) {
    std::string error;
    return cli::RenderPng(symbol, style, rgba, out, error);
}

// The file's pixels as 8-bit RGBA; empty when it does not read.
std::vector<uint8_t> Pixels(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    // The format is chosen between the two read calls and before PNG_IMAGE_SIZE, which depends on
    // it. Expanding to RGBA lets files of different encodings be compared byte for byte.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

// One way of making a file: the bool asks for PNG32 instead of 1-bit greyscale, the string
// receives the file, and false means it was not made.
struct Path {
    const char* name;
    bool (*write)(const SymbolView&, const Style&, bool, std::string&);
};

const Path kPaths[] = {
    {"libpng, before", [](const SymbolView& s, const Style& st, bool rgba, std::string& out) {
         return Libpng(s, st, rgba, Tuning::Before, out);
     }},
    {"libpng, no filter, RLE", [](const SymbolView& s, const Style& st, bool rgba, std::string& out) {
         return Libpng(s, st, rgba, Tuning::Rle, out);
     }},
    {"libpng, Up filter", [](const SymbolView& s, const Style& st, bool rgba, std::string& out) {
         return Libpng(s, st, rgba, Tuning::Up, out);
     }},
    {"libspng", Spng},
    {"libdeflate (ours)", Ours},
};

struct Size {
    const char* name;
    int32_t scale, margin;
    bool rgba;
};

const Size kSizes[] = {
    {"PNG, 2 px, no quiet zone", 2, 0, false},
    {"PNG, 4 px, quiet zone 4", 4, 4, false},
    {"PNG32, 4 px, quiet zone 4", 4, 4, true},
};

// Takes a copy, so the caller's order stays. It needs at least one value; for an even count it
// gives the upper middle, the third of four.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// Encodes, checks, times, then prints. Exit status 2 means bad usage or no texts, 1 a failed write
// or differing pixels, 0 that every sampled symbol matched.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvadriks-png-paths LIST [SYMBOLS [ROUNDS]]\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    // atoi gives 0 for text that is no number, and max lifts that to 1, so at least one symbol and
    // one round are run.
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    // Each text encoded once; the images are made from these copies of the
    // module matrices.
    std::vector<std::vector<uint8_t>> matrices;
    std::vector<int32_t> sizes;
    auto encoder = std::make_unique<QrEncoder>();
    for (std::string text; int(matrices.size()) < count && std::getline(list, text);) {
        encoder->SetText(text);
        encoder->Encode();
        // Whole rows are copied at the encoder's stride, padding included, because the encoder is
        // reused for the next text; the views below must therefore use kStride too.
        matrices.emplace_back(encoder->Modules(), encoder->Modules() + size_t(QrEncoder::kStride) * encoder->Size());
        sizes.push_back(encoder->Size());
    }
    if (matrices.empty()) {
        std::fprintf(stderr, "kvadriks-png-paths: no texts in %s\n", argv[1]);
        return 2;
    }
    // The view points into matrices, which must not change while views are in use.
    auto view = [&](size_t i) { return SymbolView{sizes[i], sizes[i], matrices[i].data(), QrEncoder::kStride}; };

    constexpr size_t kPathCount = std::size(kPaths), kSizeCount = std::size(kSizes);
    std::vector<double> times[kSizeCount][kPathCount];
    size_t bytes[kSizeCount][kPathCount] = {};
    std::string out;
    bool same = true;
    for (size_t s = 0; s < kSizeCount; ++s) {
        Style style;
        style.scale = kSizes[s].scale;
        style.margin = kSizes[s].margin;
        // Every path's pixels against ours, on a sample of the symbols.
        for (size_t i = 0; i < matrices.size(); i += 97) {
            std::string reference;
            Ours(view(i), style, kSizes[s].rgba, reference);
            const std::vector<uint8_t> expected = Pixels(reference);
            for (const Path& path : kPaths) {
                // An unreadable reference counts as a mismatch; otherwise two empty pixel lists
                // would compare equal. Our own path runs through the same test.
                if (!path.write(view(i), style, kSizes[s].rgba, out) || expected.empty() || Pixels(out) != expected) {
                    std::fprintf(stderr, "%s, %s: symbol %zu does not match\n", path.name, kSizes[s].name, i + 1);
                    same = false;
                }
            }
        }
    }
    // Rounds are the outer loop, so a slow spell of the machine spreads over all paths instead of
    // falling on one.
    for (int round = 0; round < rounds; ++round)
        for (size_t s = 0; s < kSizeCount; ++s)
            for (size_t p = 0; p < kPathCount; ++p) {
                Style style;
                style.scale = kSizes[s].scale;
                style.margin = kSizes[s].margin;
                size_t total = 0;
                const auto start = std::chrono::steady_clock::now();
                for (size_t i = 0; i < matrices.size(); ++i) {
                    if (!kPaths[p].write(view(i), style, kSizes[s].rgba, out)) return 1;
                    total += out.size();
                }
                const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
                // One sample is the batch's time divided by its symbols, so a round adds one value
                // for each size and path.
                times[s][p].push_back(took.count() / double(matrices.size()));
                // Overwritten in each round, so the last one's mean is printed, with the fraction
                // dropped.
                bytes[s][p] = total / matrices.size();
            }

    std::printf("%zu symbols (version %d), median of %d rounds: microseconds an image, mean bytes\n", matrices.size(),
                (sizes[0] - 17) / 4, rounds);
    std::printf("%-28s", "");
    for (const Path& path : kPaths) std::printf(" %23s", path.name);
    std::printf("\n");
    for (size_t s = 0; s < kSizeCount; ++s) {
        std::printf("%-28s", kSizes[s].name);
        for (size_t p = 0; p < kPathCount; ++p) {
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.2f us %zu B", Median(times[s][p]), bytes[s][p]);
            std::printf(" %23s", cell);
        }
        std::printf("\n");
    }
    // A mismatch does not stop the timing; it shows in the exit status after the table is printed.
    return same ? 0 : 1;
}
