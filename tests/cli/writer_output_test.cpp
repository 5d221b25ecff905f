// Each output type drawn exactly as the files in golden/ hold it: the types
// that leave no choice byte for byte, the PNG types pixel for pixel with the
// same colour type, chunks and resolution, and no larger than a tenth above.
// Every symbol has a fixed mask, so only the writers can change its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "tests/cli/cli_run.h"

namespace {

using clitest::kEncode;
using clitest::RunResult;
using clitest::WorkDir;

std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(KVADRIKS_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct GoldenCase {
    const char* file;  // in golden/, and the test's name
    std::vector<std::string> args;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.file; }

std::string Name(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string name;
    for (const char* p = info.param.file; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

RunResult Draw(const WorkDir& dir, const GoldenCase& c) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "-", "01234567"});
    return dir.Run(kEncode, args);
}

// The QR Code symbols: version 1 at level H under mask 2.
std::vector<std::string> Qr(std::vector<std::string> args) {
    args.insert(args.begin(), {"-l", "H", "--mask", "2"});
    return args;
}

class SameBytes : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SameBytes, AsTheGoldenFile) {
    WorkDir dir;
    const RunResult r = Draw(dir, GetParam());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string golden = ReadGolden(GetParam().file);
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(r.out == golden) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Types, SameBytes,
    ::testing::Values(GoldenCase{"svg.svg", Qr({"-t", "SVG"})},
                      GoldenCase{"svg-styled.svg", Qr({"-t", "SVG", "-s", "3", "-m", "2", "-d", "300", "--rle",
                                                       "--foreground=1020A0", "--background=F0E0D080"})},
                      GoldenCase{"svg-path.svg", Qr({"-t", "SVG", "--svg-path", "--inline", "-m", "1"})},
                      GoldenCase{"eps.eps", Qr({"-t", "EPS"})},
                      GoldenCase{"eps-styled.eps", Qr({"-t", "EPS", "-s", "3", "-m", "1", "-d", "144",
                                                       "--foreground=1020A0", "--background=F0E0D0"})},
                      GoldenCase{"xpm.xpm", Qr({"-t", "XPM"})},
                      GoldenCase{"xpm-styled.xpm",
                                 Qr({"-t", "XPM", "-s", "2", "-m", "0", "--foreground=1020A0", "--background=F0E0D0"})},
                      GoldenCase{"bmp.bmp", Qr({"-t", "BMP"})},
                      GoldenCase{"bmp-styled.bmp",
                                 Qr({"-t", "BMP", "-s", "3", "--foreground=1020A0", "--background=F0E0D0"})},
                      GoldenCase{"ansi.txt", Qr({"-t", "ANSI", "-m", "1"})},
                      GoldenCase{"ansi256.txt", Qr({"-t", "ANSI256", "-m", "1"})},
                      GoldenCase{"ascii.txt", Qr({"-t", "ASCII", "-m", "1"})},
                      GoldenCase{"asciii.txt", Qr({"-t", "ASCIIi", "-m", "1"})},
                      GoldenCase{"utf8.txt", Qr({"-t", "UTF8", "-m", "1"})},
                      GoldenCase{"utf8i.txt", Qr({"-t", "UTF8i", "-m", "1"})},
                      GoldenCase{"ansiutf8.txt", Qr({"-t", "ANSIUTF8", "-m", "1"})},
                      GoldenCase{"ansiutf8i.txt", Qr({"-t", "ANSIUTF8i", "-m", "1"})},
                      GoldenCase{"ansi256utf8.txt", Qr({"-t", "ANSI256UTF8", "-m", "1"})},
                      // Wider than high, and smaller than a version 1 symbol.
                      GoldenCase{"micro.svg", {"-M", "-t", "SVG"}},
                      GoldenCase{"rmqr.txt", {"--rmqr", "-t", "UTF8", "-m", "1"}},
                      GoldenCase{"rmqr.eps", {"--rmqr", "-t", "EPS"}},
                      GoldenCase{"rmqr.xpm", {"--rmqr", "-t", "XPM", "-s", "1"}}),
    Name);

struct Chunk {
    std::string type;
    std::string data;
};

// The chunks in order, a run of IDAT chunks as one (how the data is split
// is the compressor's business); nothing when the bytes are no PNG.
std::vector<Chunk> Chunks(const std::string& png) {
    std::vector<Chunk> chunks;
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(png[at + i])); };
        const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (length > png.size() - at - 12) return {};
        Chunk chunk{png.substr(at + 4, 4), png.substr(at + 8, length)};
        if (chunk.type == "IDAT" && !chunks.empty() && chunks.back().type == "IDAT")
            chunks.back().data += chunk.data;
        else
            chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

class SamePng : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SamePng, AsTheGoldenFile) {
    WorkDir dir;
    const RunResult r = Draw(dir, GetParam());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string golden = ReadGolden(GetParam().file);
    const std::vector<Chunk> ours = Chunks(r.out), theirs = Chunks(golden);
    ASSERT_FALSE(theirs.empty());
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].type, theirs[i].type);
        // Header (size, depth, colour type), palette, opacities, resolution.
        if (ours[i].type != "IDAT") {
            EXPECT_TRUE(ours[i].data == theirs[i].data) << ours[i].type;
        }
    }
    const auto a = clitest::ReadPngRgba(r.out), b = clitest::ReadPngRgba(golden);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == *b) << "pixels or opacity differ";
    EXPECT_LE(r.out.size(), golden.size() * 11 / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Types, SamePng,
    ::testing::Values(GoldenCase{"png.png", Qr({"-t", "PNG"})},
                      GoldenCase{"png-colours.png", Qr({"-t", "PNG", "-s", "3", "-m", "1", "--foreground=1020A0",
                                                        "--background=F0E0D0"})},
                      GoldenCase{"png-alpha.png",
                                 Qr({"-t", "PNG", "-d", "300", "--foreground=FF000080", "--background=00FF0000"})},
                      GoldenCase{"png32.png", Qr({"-t", "PNG32", "-s", "2", "-d", "96"})},
                      GoldenCase{"png32-alpha.png", Qr({"-t", "PNG32", "--foreground=FF000080"})},
                      GoldenCase{"rmqr.png", {"--rmqr", "-t", "PNG", "-s", "1"}},
                      GoldenCase{"micro.png", {"-M", "-t", "PNG32", "-s", "5"}}),
    Name);

// Images too large to keep whole are compressed as they are drawn: the same
// symbol drawn at one pixel a module tells what each of their modules must be.
struct LargeCase {
    const char* name;
    std::vector<std::string> args;  // with -s 1 the reference
    int scale;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class LargePng : public ::testing::TestWithParam<LargeCase> {};

struct PngBytes {
    const std::string* bytes;
    size_t at = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (count > in->bytes->size() - in->at) png_error(png, "the image ends early");
    std::memcpy(out, in->bytes->data() + in->at, count);
    in->at += count;
}

// Row by row as stored (1 bit or RGBA), each module's first and last pixel
// of every pixel row against the reference module; the count of mismatches,
// -1 when the image does not read or has another size or type.
long Mismatches(const std::string& png, const clitest::RgbaImage& modules, int scale, bool rgba) {
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = read ? png_create_info_struct(read) : nullptr;
    PngBytes in{&png};
    std::vector<png_byte> row;
    long mismatches = -1;
    if (info && !setjmp(png_jmpbuf(read))) {
        png_set_read_fn(read, &in, ReadBytes);
        png_read_info(read, info);
        const int width = int(png_get_image_width(read, info)), height = int(png_get_image_height(read, info));
        if (width == modules.width * scale && height == modules.height * scale &&
            png_get_bit_depth(read, info) == (rgba ? 8 : 1)) {
            row.resize(png_get_rowbytes(read, info));
            const uint8_t* light = modules.pixels.data();  // the quiet zone's corner
            mismatches = 0;
            for (int y = 0; y < height; ++y) {
                png_read_row(read, row.data(), nullptr);
                for (int x = 0; x < width; x += (x % scale == 0 && scale > 1) ? scale - 1 : 1) {
                    const uint8_t* want = &modules.pixels[4 * (size_t(y / scale) * modules.width + x / scale)];
                    // 1 bit: set for light, whether grey or the palette's index 1.
                    const bool same = rgba ? std::memcmp(&row[4 * size_t(x)], want, 4) == 0
                                           : (row[x >> 3] >> (7 - (x & 7)) & 1) == (std::memcmp(want, light, 4) == 0);
                    mismatches += !same;
                }
            }
        }
    }
    png_destroy_read_struct(&read, info ? &info : nullptr, nullptr);
    return mismatches;
}

TEST_P(LargePng, DrawnAsTheSameSymbolAtOnePixelAModule) {
    const LargeCase& c = GetParam();
    WorkDir dir;
    std::vector<std::string> big = c.args, small = c.args;
    big.insert(big.end(), {"-s", std::to_string(c.scale), "-o", "-", "01234567"});
    small.insert(small.end(), {"-s", "1", "-o", "-", "01234567"});
    const RunResult large = dir.Run(kEncode, big), reference = dir.Run(kEncode, small);
    ASSERT_EQ(large.status, 0) << large.err;
    ASSERT_EQ(reference.status, 0) << reference.err;
    const auto modules = clitest::ReadPngRgba(reference.out);
    ASSERT_TRUE(modules.has_value());
    const bool rgba = std::find(c.args.begin(), c.args.end(), "PNG32") != c.args.end();
    EXPECT_EQ(Mismatches(large.out, *modules, c.scale, rgba), 0);
    const std::vector<Chunk> a = Chunks(large.out), b = Chunks(reference.out);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].type, b[i].type);
}

INSTANTIATE_TEST_SUITE_P(
    Types, LargePng,
    // More than 16 MB of scanlines each: 12 500 pixels square at 1 bit,
    // 2 600 square as RGBA.
    ::testing::Values(LargeCase{"Grey", {"-t", "PNG", "-v", "25"}, 100},
                      LargeCase{"Palette", {"-t", "PNG", "-v", "25", "--foreground=1020A080"}, 100},
                      LargeCase{"Rgba", {"-t", "PNG32", "-v", "10", "--background=F0E0D0C0"}, 40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
