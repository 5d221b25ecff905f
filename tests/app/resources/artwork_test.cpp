// The pictures, the icon group, the title string and the marker, read back
// through the resource calls.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "tests/app/resources/program_module.h"
#include "tests/app/resources/resource_reader.h"

namespace {

// Starts at the last byte and shifts, so the first byte ends up lowest: 34 12 gives 0x1234. At
// most 4 bytes fit the result.
uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The colour of DIB pixel (x, y), y counted from the top, as 0x00BBGGRR.
COLORREF DibPixel(const uint8_t* dib, const resreader::DibHeader& h, int x, int y) {
    // A colour count of 0 means the full 256 entries of 4 bytes; 16-bit pictures have no palette
    // here.
    size_t palette = h.bitCount <= 8 ? (h.coloursUsed ? h.coloursUsed : 256u) * 4 : 0;
    const uint8_t* bits = dib + h.headerSize + palette;
    // Each row fills whole 32-bit units: 220 pixels take 220 bytes at 8 bits and 440 at 16.
    size_t stride = (static_cast<size_t>(h.width) * h.bitCount + 31) / 32 * 4;
    const uint8_t* row = bits + stride * static_cast<size_t>(h.height - 1 - y);  // bottom-up
    if (h.bitCount == 8) {
        // Palette entries lie as blue, green, red, while a COLORREF has red lowest, so the outer
        // two change places.
        const uint8_t* entry = dib + h.headerSize + 4 * row[x];
        return static_cast<COLORREF>(entry[2] | entry[1] << 8 | entry[0] << 16);
    }
    // Every depth other than 8 is read as 16-bit 5-5-5, so only those two depths may be passed in.
    uint32_t v = Le(row + 2 * x, 2);
    // Repeats the top bits at the bottom so that the full range is reached: 31 becomes 255 and 16
    // becomes 132.
    auto eight = [](uint32_t five) { return (five << 3) | (five >> 2); };
    return static_cast<COLORREF>(eight(v >> 10 & 31) | eight(v >> 5 & 31) << 8 | eight(v & 31) << 16);
}

// Compares channel by channel and allows a difference of 8, about one step of a five-bit channel,
// because a drawing surface may round the colours differently.
bool Near(COLORREF a, COLORREF b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)) > 8) return false;
    return true;
}

struct BitmapCase {
    const char* name;
    uint16_t id;
    uint16_t bitCount;
};

const BitmapCase kBitmaps[] = {
    {"placeholder", IDB_PLACEHOLDER, 8},
    {"about", IDB_ABOUT, 16},
};

TEST(Pictures, AreWholeUncompressedDibsOfTheirSizeAndDepth) {
    for (const BitmapCase& c : kBitmaps) {
        SCOPED_TRACE(c.name);
        auto [data, size] = ResourceBytes(MAKEINTRESOURCEW(c.id), RT_BITMAP);
        ASSERT_NE(data, nullptr);
        auto h = resreader::ReadDibHeader(data, size);
        ASSERT_TRUE(h.has_value()) << "no BITMAPINFOHEADER at the start (a file header left in?)";
        EXPECT_EQ(h->width, 220);
        EXPECT_EQ(h->height, 220);
        EXPECT_EQ(h->planes, 1);
        EXPECT_EQ(h->bitCount, c.bitCount);
        EXPECT_EQ(h->compression, 0u);  // BI_RGB: 16 bits mean 5-5-5
        // Equality catches both a cut-off picture and bytes left over behind it. The 16-bit one
        // must have 40 + 440 * 220 = 96840 bytes.
        EXPECT_EQ(size, resreader::DibBytes(*h, false));
    }
}

TEST(Pictures, LoadAsTheDeviceDrawsThem) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    for (const BitmapCase& c : kBitmaps) {
        SCOPED_TRACE(c.name);
        auto [data, size] = ResourceBytes(MAKEINTRESOURCEW(c.id), RT_BITMAP);
        auto h = resreader::ReadDibHeader(data, size);
        ASSERT_TRUE(h.has_value());
        HBITMAP bitmap = LoadBitmapW(ProgramModule(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bitmap, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The four corners show a flipped picture or a wrong row length, which the middle alone
        // could miss.
        const std::array<std::pair<int, int>, 5> points{{{0, 0}, {219, 0}, {0, 219}, {219, 219}, {110, 110}}};
        for (auto [x, y] : points)
            EXPECT_TRUE(Near(GetPixel(dc, x, y), DibPixel(data, *h, x, y))) << x << "," << y;
        // The bitmap has to leave the device context first, because GDI does not delete one that
        // is still selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
}

TEST(ProgramIcon, GroupNamesSixEightBitImagesThatExist) {
    auto [group, groupSize] = ResourceBytes(MAKEINTRESOURCEW(IDI_PROGRAM), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const int sizes[] = {16, 24, 32, 48, 64, 128};
    // A 6-byte header and six entries of 14 bytes make 90 in all.
    ASSERT_EQ(groupSize, 6u + 14u * 6u);
    EXPECT_EQ(Le(group, 2), 0u);
    EXPECT_EQ(Le(group + 2, 2), 1u);
    ASSERT_EQ(Le(group + 4, 2), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(sizes[i]);
        // Within an entry, width, height and colour count are bytes 0 to 2, planes are at 4, bits
        // at 6, the image's size at 8 and its id at 12.
        const uint8_t* e = group + 6 + 14 * i;
        EXPECT_EQ(e[0], sizes[i]);
        EXPECT_EQ(e[1], sizes[i]);
        EXPECT_EQ(e[2], 0);  // 256 colours are written as 0
        EXPECT_EQ(Le(e + 4, 2), 1u);
        EXPECT_EQ(Le(e + 6, 2), 8u);
        uint16_t imageId = static_cast<uint16_t>(Le(e + 12, 2));
        auto [image, imageSize] = ResourceBytes(MAKEINTRESOURCEW(imageId), RT_ICON);
        ASSERT_NE(image, nullptr) << "RT_ICON " << imageId;
        // The group repeats the size of the image, so a changed picture needs its entry changed
        // too.
        EXPECT_EQ(Le(e + 8, 4), imageSize);
        auto h = resreader::ReadDibHeader(image, imageSize);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->width, sizes[i]);
        EXPECT_EQ(h->height, 2 * sizes[i]);  // colour bits and the mask
        EXPECT_EQ(h->bitCount, 8);
        EXPECT_EQ(imageSize, resreader::DibBytes(*h, true));

        // The mask (1 = transparent) shows the sheet: the corner is clear,
        // the middle is the picture.
        size_t colourStride = (static_cast<size_t>(sizes[i]) + 3) & ~size_t{3};
        // The mask has one bit per pixel and is padded apart from the colours: 48 pixels take 48
        // colour bytes but 8 mask bytes.
        size_t maskStride = (static_cast<size_t>(sizes[i]) + 31) / 32 * 4;
        // The mask follows the 40-byte header, the 256 palette entries of 4 bytes and all the
        // colour rows.
        const uint8_t* mask = image + 40 + 1024 + colourStride * sizes[i];
        // Rows are stored bottom-up and the leftmost pixel is the top bit, so x = 10 is read from
        // bit 5 of byte 1.
        auto transparent = [&](int x, int y) {
            const uint8_t* row = mask + maskStride * static_cast<size_t>(sizes[i] - 1 - y);
            return (row[x / 8] >> (7 - x % 8) & 1) != 0;
        };
        EXPECT_TRUE(transparent(0, sizes[i] - 1));
        EXPECT_FALSE(transparent(sizes[i] / 2, sizes[i] / 2));
    }
}

TEST(ProgramStrings, TitleIsStringOne) {
    WCHAR buffer[64];
    // The result counts characters without the closing zero, hence 8 for the title.
    EXPECT_EQ(LoadStringW(ProgramModule(), IDS_TITLE, buffer, 64), 8);
    EXPECT_EQ(std::u16string(buffer), u"Квадрикс");
    // String resources are stored in blocks of 16, so these ids share the title's block and must
    // be empty slots there.
    for (UINT other : {0u, 2u, 15u}) EXPECT_EQ(LoadStringW(ProgramModule(), other, buffer, 64), 0) << other;
}

TEST(ProgramMarkers, HighResolutionAwareHoldsOne) {
    auto [data, size] = ResourceBytes(u"HI_RES_AWARE", u"CEUX");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(Le(data, 2), 1u);
}

// A table entry that no lookup reaches, or one without bytes, is a resource
// the program silently lacks.
TEST(ResourceTable, EveryEntryIsFoundUnderItsOwnTypeAndName) {
    for (size_t i = 0; i < g_programResourceCount; ++i) {
        const ResourceEntry& e = g_programResources[i];
        SCOPED_TRACE(i);
        auto [data, size] = ResourceBytes(e.name, e.type);
        // Comparing addresses and not contents also catches two entries with the same type and
        // name, since a lookup can return only one of them.
        EXPECT_EQ(data, e.data);
        EXPECT_GT(size, 0u);
        EXPECT_NE(e.data, nullptr);
    }
}

}  // namespace
