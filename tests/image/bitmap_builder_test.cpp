// The bitmap layout, byte for byte, and the file sink's all-or-nothing save.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "encoder/qr_encoder.h"
#include "tests/support/encoder_case.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The top byte is widened before its shift, as a value from 0x80 up would otherwise reach the sign
// bit of int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Encodes but builds no image. The builds below read moduleSize when they run, so a test can
// change it after this call without encoding again.
void EncodeAt(QrEncoder& encoder, int32_t version, int32_t moduleSize, const char* text = "Kvadriks") {
    testsupport::Configure(encoder, {.text = text, .version = version, .moduleSize = moduleSize});
    encoder.Encode();
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using TempDir = testsupport::ScratchFolder;

// Expected sizes of one image. Width includes four quiet modules on each side, and stride is the
// row in bytes rounded up to a multiple of 4. Version 2 at size 3: (25 + 8) * 3 = 99 pixels, 13
// bytes, stride 16, so the file has 62 + 99 * 16 = 1646 bytes.
struct LayoutCase {
    int32_t version;
    int32_t moduleSize;
    int32_t width;
    int32_t stride;
    int32_t fileBytes;
};

// GoogleTest finds this by argument type and prints it for a failing case in place of the raw
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << "version " << c.version << " size " << c.moduleSize; }

class BitmapLayout : public ::testing::TestWithParam<LayoutCase> {};

// Headers field by field, then every stored row against the module matrix.
TEST_P(BitmapLayout, HeadersAndRowsFollowTheMatrix) {
    const LayoutCase c = GetParam();
    QrEncoder encoder;
    EncodeAt(encoder, c.version, c.moduleSize);
    BitmapBuffer buffer = encoder.GetBitmap();
    const int32_t n = 17 + 4 * c.version;
    const int32_t pixelBytes = c.width * c.stride;

    // Fetched after GetBitmap, because the geometry is unset until an image has been built.
    const ImageGeometry& g = encoder.GetImageGeometry();
    EXPECT_EQ(g.moduleColumns, n);
    EXPECT_EQ(g.moduleRows, n);
    EXPECT_EQ(g.imageWidth, c.width);
    EXPECT_EQ(g.imageHeight, c.width);
    EXPECT_EQ(g.imageSize, c.fileBytes);
    ASSERT_NE(buffer.data, nullptr);
    ASSERT_EQ(buffer.size, uint32_t(c.fileBytes));
    // Checks the case's own numbers; 62 is 14 bytes of file header, 40 of information header and 8
    // of palette.
    ASSERT_EQ(c.fileBytes, 62 + pixelBytes);

    const uint8_t* d = buffer.data;
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(Le32(d + 2), uint32_t(c.fileBytes));
    EXPECT_EQ(Le16(d + 6), 0);
    EXPECT_EQ(Le16(d + 8), 0);
    EXPECT_EQ(Le32(d + 10), 62u);
    EXPECT_EQ(Le32(d + 14), 40u);
    EXPECT_EQ(Le32(d + 18), uint32_t(c.width));
    // A positive height means rows are stored from the bottom up, which the row loop below relies
    // on.
    EXPECT_EQ(Le32(d + 22), uint32_t(c.width));
    EXPECT_EQ(Le16(d + 26), 1);
    // One bit per pixel, so each pixel is an index into the two palette entries.
    EXPECT_EQ(Le16(d + 28), 1);
    EXPECT_EQ(Le32(d + 30), 0u);
    EXPECT_EQ(Le32(d + 34), uint32_t(pixelBytes));
    EXPECT_EQ(Le32(d + 38), 0u);
    EXPECT_EQ(Le32(d + 42), 0u);
    EXPECT_EQ(Le32(d + 46), 2u);
    EXPECT_EQ(Le32(d + 50), 2u);
    EXPECT_EQ(Le32(d + 54), 0x00000000u);  // entry 0: dark, black
    EXPECT_EQ(Le32(d + 58), 0x00FFFFFFu);  // entry 1: light, white

    // Stored row s is picture row W-1-s; pixel (x, y) lies in module
    // (x / size - 4, y / size - 4), light outside the symbol. The padding of
    // the quiet-zone rows is all ones, that of the symbol rows all zeros.
    int mismatches = 0;
    for (int32_t s = 0; s < c.width; ++s) {
        const uint8_t* row = d + 62 + size_t(s) * c.stride;
        int32_t y = c.width - 1 - s;
        // Runs over the whole stride and not just the width, so the padding bits are compared as
        // well.
        for (int32_t x = 0; x < c.stride * 8; ++x) {
            // The leftmost pixel is the highest bit of its byte: pixel 10 is bit 5 of byte 1.
            int bit = row[x >> 3] >> (7 - (x & 7)) & 1;
            const int32_t quiet = 4 * c.moduleSize;
            // This is the value for padding; pixels within the width replace it below.
            int expected = y < quiet || y >= c.width - quiet ? 1 : 0;
            if (x < c.width) {
                // Divide first, then subtract: the left quiet zone gives -4 to -1 and the right
                // one n to n + 3, both outside the symbol.
                int32_t mx = x / c.moduleSize - 4, my = y / c.moduleSize - 4;
                bool inside = mx >= 0 && mx < n && my >= 0 && my < n;
                // The range test comes first, so IsDark is asked only about modules of the symbol.
                // A dark module is bit 0, matching palette entry 0.
                expected = inside && encoder.IsDark(mx, my) ? 0 : 1;
            }
            // Every mismatch is counted but only the first five are reported, since a shifted
            // image would otherwise flood the log.
            if (bit != expected && ++mismatches <= 5)
                ADD_FAILURE() << "stored row " << s << " pixel " << x << ": bit " << bit;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapLayout,
                         ::testing::Values(LayoutCase{1, 1, 29, 4, 178}, LayoutCase{1, 12, 348, 44, 15374},
                                           LayoutCase{2, 3, 99, 16, 1646}, LayoutCase{40, 12, 2220, 280, 621662},
                                           // The last size drawn from the pattern table, then sizes
                                           // drawn bit by bit, the right quiet zone too.
                                           LayoutCase{1, 16, 464, 60, 27902}, LayoutCase{1, 17, 493, 64, 31614},
                                           LayoutCase{2, 20, 660, 84, 55502}),
                         [](const auto& info) {
                             std::string name = "V";  // appended in steps: gcc 12 warns wrongly on "V" + ...
                             name += std::to_string(info.param.version);
                             name += "Size";
                             name += std::to_string(info.param.moduleSize);
                             return name;
                         });

TEST(Bitmap, FirstSymbolRowAtSizeOneStartsWithQuietZoneAndFinder) {
    QrEncoder encoder;
    EncodeAt(encoder, 1, 1);
    BitmapBuffer buffer = encoder.GetBitmap();
    ASSERT_EQ(buffer.size, 178u);
    // At size 1 a row is 29 pixels in 4 bytes. Stored rows 0 to 3 are the lower quiet zone and 25
    // to 28 the upper one, padding included.
    const uint8_t* rows = buffer.data + 62;
    for (int s : {0, 1, 2, 3, 25, 26, 27, 28})
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[s * 4 + i], 0xFF) << "quiet row " << s;
    // Matrix row 20: four quiet bits, the finder's bottom edge (columns 0-6
    // dark), the light separator; at the end column 20, four quiet bits and
    // three bits of padding.
    EXPECT_EQ(rows[16], 0xF0);
    // Columns 4 to 6 are dark and the separator in column 7 is light, giving 0001; the lower half
    // depends on the data and is masked out.
    EXPECT_EQ(rows[17] & 0xF0, 0x10);
    // The top bit is column 20, which depends on the data. The rest is 1111 for the quiet zone and
    // 000 for the padding, so 0x78.
    EXPECT_EQ(rows[19] & 0x7F, 0x78);
}

TEST(Bitmap, GeometryIsUnsetUntilABuildAndAgainAfterTheNextEncode) {
    QrEncoder encoder;
    EncodeAt(encoder, 3, 2);
    auto allUnset = [](const ImageGeometry& g) {
        return g.moduleColumns == -1 && g.moduleRows == -1 && g.imageWidth == -1 && g.imageHeight == -1 &&
               g.imageSize == -1;
    };
    EXPECT_TRUE(allUnset(encoder.GetImageGeometry()));
    encoder.GetBitmap();
    EXPECT_EQ(encoder.GetImageGeometry().imageWidth, 2 * (29 + 8));
    // Encoding again drops the geometry even with unchanged settings, as no image of the new
    // symbol exists yet.
    encoder.Encode();
    EXPECT_TRUE(allUnset(encoder.GetImageGeometry()));
}

TEST(Bitmap, SecondMemoryBuildReplacesTheFirst) {
    QrEncoder encoder;
    EncodeAt(encoder, 2, 2);
    BitmapBuffer first = encoder.GetBitmap();
    // Copied out before the next build, so the comparison at the end does not depend on the first
    // buffer still being there.
    std::vector<uint8_t> firstBytes(first.data, first.data + first.size);
    encoder.moduleSize = 5;
    BitmapBuffer second = encoder.GetBitmap();
    ASSERT_NE(second.data, nullptr);
    // Version 2 at size 5 is 5 * 33 = 165 pixels wide, 21 bytes rounded up to a stride of 24.
    EXPECT_EQ(second.size, 62u + 5 * 33 * 24);
    EXPECT_EQ(encoder.GetImageGeometry().imageSize, int32_t(second.size));
    // Going back to the smaller size must give the first image again, with nothing left over from
    // the larger one.
    encoder.moduleSize = 2;
    BitmapBuffer third = encoder.GetBitmap();
    EXPECT_EQ(std::vector<uint8_t>(third.data, third.data + third.size), firstBytes);
}

TEST(Bitmap, PaletteTakesTheEncoderColours) {
    QrEncoder encoder;
    // Bytes go into the palette in the order given, which in a bitmap is blue, green, red and a
    // zero.
    const uint8_t dark[4] = {0x10, 0x20, 0x30, 0};
    const uint8_t light[4] = {0xE0, 0xD0, 0xC0, 0};
    std::copy(dark, dark + 4, encoder.darkColor);
    std::copy(light, light + 4, encoder.lightColor);
    EncodeAt(encoder, 1, 1);
    BitmapBuffer buffer = encoder.GetBitmap();
    EXPECT_EQ(std::vector<uint8_t>(buffer.data + 54, buffer.data + 62),
              (std::vector<uint8_t>{0x10, 0x20, 0x30, 0, 0xE0, 0xD0, 0xC0, 0}));
}

TEST(Bitmap, ModuleSizeOutOfRangeBuildsNothing) {
    for (int32_t size : {0, -3, 1 << 20}) {
        QrEncoder encoder;
        EncodeAt(encoder, 40, 1);
        // Set only after encoding, so the symbol is valid and the build alone has to refuse the
        // size. At 1 << 20 the image would be far larger than a 32-bit size can express.
        encoder.moduleSize = size;
        BitmapBuffer buffer = encoder.GetBitmap();
        EXPECT_EQ(buffer.data, nullptr) << size;
        EXPECT_EQ(buffer.size, 0u) << size;
        EXPECT_FALSE(encoder.SaveBitmap(u"/nonexistent-kvadriks/x.bmp")) << size;
    }
}

TEST(BitmapFile, SavedFileEqualsTheMemoryImage) {
    TempDir dir;
    QrEncoder encoder;
    EncodeAt(encoder, 4, 3);
    // A name outside ASCII shows that the UTF-16 path reaches the file system intact.
    fs::path target = dir.path / u8"Квадрикс 世界.bmp";
    ASSERT_TRUE(encoder.SaveBitmap(target.u16string()));
    BitmapBuffer buffer = encoder.GetBitmap();
    EXPECT_EQ(ReadAll(target), std::vector<uint8_t>(buffer.data, buffer.data + buffer.size));
    // A single name in the folder means no temporary file was left beside the target.
    EXPECT_EQ(dir.Names().size(), 1u);
}

TEST(BitmapFile, ReplacesAnExistingFileWhole) {
    TempDir dir;
    fs::path target = dir.path / "x.bmp";
    // The old file is far longer than the new 178 bytes, so a tail left behind would show in the
    // size. The unnamed stream closes at the end of this statement, before the save.
    std::ofstream(target) << std::string(100000, 'z');
    QrEncoder encoder;
    EncodeAt(encoder, 1, 1);
    ASSERT_TRUE(encoder.SaveBitmap(target.u16string()));
    EXPECT_EQ(fs::file_size(target), 178u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"x.bmp"});
}

// A write that fails half-way (here: the file size limit) must leave the old
// file as it was and no temporary file behind.
TEST(BitmapFile, FailedWriteKeepsTheExistingFile) {
    TempDir dir;
    fs::path target = dir.path / "x.bmp";
    std::ofstream(target) << "old contents";
    QrEncoder encoder;
    // Version 10 at size 4 is 260 pixels wide with a stride of 36, so 9422 bytes, well over the
    // limit set below.
    EncodeAt(encoder, 10, 4);

    bool saved;
    {
        // The inner scope ends the limit right after the save, before the results are read and
        // reported.
        testsupport::FileSizeLimit limit(4096);
        // Without a working limit the save would succeed and the test would prove nothing about
        // failure.
        ASSERT_TRUE(limit.Active());
        saved = encoder.SaveBitmap(target.u16string());
    }

    EXPECT_FALSE(saved);
    std::vector<uint8_t> contents = ReadAll(target);
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "old contents");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"x.bmp"});
}

TEST(BitmapFile, UnwritableTargetsReturnFalse) {
    TempDir dir;
    fs::create_directory(dir.path / "folder");
    QrEncoder encoder;
    EncodeAt(encoder, 1, 2);
    const std::u16string bad[] = {
        u"",
        (dir.path / "missing" / "x.bmp").u16string(),
        (dir.path / "folder").u16string(),  // a folder where the file should go
        (dir.path).u16string() + u"/",
        (dir.path).u16string() + u"/\xD800x.bmp",  // unpaired surrogate
    };
    for (const auto& path : bad) EXPECT_FALSE(encoder.SaveBitmap(path)) << fs::path(path).string();
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
    // None of the failed saves may leave a file behind, and the existing folder stays.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder"});
    // The geometry still tells what the image would be.
    EXPECT_EQ(encoder.GetImageGeometry().imageWidth, 2 * 29);
}

// The app's save goes through the same writer as the command line: a link
// leads to its file, which keeps its permission bits; a device is written in place.
TEST(BitmapFile, FollowsALinkKeepsTheModeAndWritesADeviceInPlace) {
    TempDir dir;
    const fs::path real = dir.path / "real.bmp", link = dir.path / "link.bmp";
    std::ofstream(real) << "old contents";
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.bmp", link);
    QrEncoder encoder;
    EncodeAt(encoder, 1, 1);
    ASSERT_TRUE(encoder.SaveBitmap(link.u16string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(real), 178u);
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.bmp", "real.bmp"}));

    // A FIFO of the test's own stands for a device: written in place, not replaced.
    const fs::path fifo = dir.path / "fifo.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::future<std::string> reader = std::async(std::launch::async, [&] {
        std::ifstream in(fifo, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const bool saved = encoder.SaveBitmap(fifo.u16string());
    if (!saved) std::ofstream{fifo};  // lets the reader go
    EXPECT_TRUE(saved);
    EXPECT_EQ(reader.get().size(), saved ? 178u : 0u);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
