#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encoder/qr_tables.h"
#include "tests/encoder/qr_encoder_test_access.h"

namespace {

// The function patterns of one version, drawn over a matrix filled with
// kUntouched: the stage must write every byte of the square and none outside.
constexpr uint8_t kUntouched = 0xA5;
struct Drawn {
    QrEncoder e;
    explicit Drawn(int32_t version) {
        e.version = version;
        std::memset(QrEncoderTestAccess::Modules(e), kUntouched, QrEncoder::kStride * QrEncoder::kStride);
        QrEncoderTestAccess::DrawFunctionPatterns(e);
    }
    uint8_t At(int32_t row, int32_t column) { return QrEncoderTestAccess::Modules(e)[row * QrEncoder::kStride + column]; }
};

TEST(DrawFunctionPatterns, VersionOneTimingRowAndColumn) {
    Drawn d(1);
    std::string row;
    std::string column;
    for (int32_t i = 0; i < 21; ++i) {
        row += char('0' + d.At(6, i));
        column += char('0' + d.At(i, 6));
    }
    EXPECT_EQ(row, "666666646464646666666");
    EXPECT_EQ(column, "666666646464646666666");
    EXPECT_EQ(d.At(21 - 8, 8), 4);  // dark module reserved, still light
    EXPECT_EQ(d.At(8, 8), 4);
    EXPECT_EQ(d.At(10, 10), 0);
}

// Checks the alignment pattern centred at (row, column): dark centre, light ring, dark border.
void ExpectAlignment(Drawn& d, int32_t row, int32_t column) {
    for (int32_t i = -2; i <= 2; ++i) {
        for (int32_t j = -2; j <= 2; ++j) {
            const int32_t ring = std::max(std::abs(i), std::abs(j));
            EXPECT_EQ(d.At(row + i, column + j), ring == 1 ? 4 : 6) << row << "," << column << " " << i << "," << j;
        }
    }
}

TEST(DrawFunctionPatterns, AlignmentPatterns) {
    Drawn v2(2);
    ExpectAlignment(v2, 18, 18);
    // No pattern at (18, 6) or (6, 18): the finders' neighbourhood stays as it was.
    EXPECT_EQ(v2.At(16, 4), 0);
    EXPECT_EQ(v2.At(4, 16), 0);
    EXPECT_EQ(v2.At(17, 4), 4);

    Drawn v7(7);
    const int32_t centres[][2] = {{6, 22}, {22, 6}, {22, 22}, {22, 38}, {38, 22}, {38, 38}};
    for (const auto& c : centres) ExpectAlignment(v7, c[0], c[1]);
}

TEST(DrawFunctionPatterns, VersionInformationReservedFromSeven) {
    for (int32_t v : {6, 7}) {
        Drawn d(v);
        const int32_t n = 17 + 4 * v;
        EXPECT_EQ(d.At(n - 11, 0), v >= 7 ? 4 : 0) << v;
        EXPECT_EQ(d.At(5, n - 9), v >= 7 ? 4 : 0) << v;
    }
}

TEST(DrawFunctionPatterns, FreeModulesHoldEveryBit) {
    for (int32_t v = 1; v <= 40; ++v) {
        Drawn d(v);
        const QrVersionInfo& row = VersionTable[v];
        const int32_t n = row.side;
        int32_t free = 0;
        int32_t outside = 0;
        for (int32_t y = 0; y < QrEncoder::kStride; ++y) {
            for (int32_t x = 0; x < QrEncoder::kStride; ++x) {
                const uint8_t m = d.At(y, x);
                if (x >= n || y >= n)
                    outside += m != kUntouched;
                else
                    free += !(m & ModuleFlags::Function);
            }
        }
        EXPECT_EQ(free, 8 * row.totalCodewords + row.remainderBits) << v;
        EXPECT_EQ(outside, 0) << v;
    }
}

TEST(PlaceCodewords, PathEndsAndRemainderStaysClear) {
    struct Case {
        int32_t version;
        int32_t remainder;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 7}, Case{7, 0}, Case{14, 3}, Case{21, 4}, Case{40, 0}}) {
        QrEncoder e;
        e.version = c.version;
        const int32_t total = VersionTable[c.version].totalCodewords;
        std::memset(QrEncoderTestAccess::FinalCodewords(e), 0xFF, size_t(total));
        QrEncoderTestAccess::DrawFunctionPatterns(e);
        QrEncoderTestAccess::PlaceCodewords(e);
        int32_t data = 0;
        int32_t clear = 0;
        const uint8_t* m = QrEncoderTestAccess::Modules(e);
        for (int32_t i = 0; i < QrEncoder::kStride * QrEncoder::kStride; ++i) {
            if (i % QrEncoder::kStride >= e.Size() || i / QrEncoder::kStride >= e.Size()) continue;  // unspecified
            EXPECT_FALSE((m[i] & ModuleFlags::Data) && (m[i] & ModuleFlags::Function));
            data += (m[i] & ModuleFlags::Data) != 0;
            clear += m[i] == 0;
        }
        EXPECT_EQ(data, 8 * total) << c.version;
        EXPECT_EQ(clear, c.remainder) << c.version;
    }
}

TEST(PlaceCodewords, FirstAndLastBitsAndNothingAfter) {
    struct Case {
        int32_t version;
        int32_t codeword;
        uint8_t value;
        int32_t row;     // -1: the bits are not placed
        int32_t column;
    };
    const Case cases[] = {
        {1, 0, 0x80, 20, 20},   // first bit: bottom-right corner
        {1, 0, 0x40, 20, 19},   // then its left neighbour
        {1, 0, 0x20, 19, 20},   // then one row up
        {1, 0, 0x01, 17, 19},
        {1, 2, 0x01, 9, 19},    // the first column pair ends below the format area
        {1, 3, 0x80, 9, 18},    // and the next one runs down from there
        {1, 3, 0x40, 9, 17},
        {1, 3, 0x20, 10, 18},
        {1, 25, 0x01, 12, 0},   // last bit: column 0, just above the separator
        // Version 2 ends with 7 remainder modules: the last data bit is
        // placed, and a byte past the last codeword is not.
        {2, 43, 0x01, 13, 1},
        {2, 44, 0xFF, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " codeword " + std::to_string(c.codeword) + " value " +
                     std::to_string(c.value));
        QrEncoder e;
        e.version = c.version;
        std::memset(QrEncoderTestAccess::FinalCodewords(e), 0, QrEncoder::kMaxCodewords);
        QrEncoderTestAccess::FinalCodewords(e)[c.codeword] = c.value;
        QrEncoderTestAccess::DrawFunctionPatterns(e);
        QrEncoderTestAccess::PlaceCodewords(e);
        int32_t found = 0;
        for (int32_t y = 0; y < e.Size(); ++y)
            for (int32_t x = 0; x < e.Size(); ++x)
                if (QrEncoderTestAccess::Modules(e)[y * QrEncoder::kStride + x] & ModuleFlags::Data) {
                    ++found;
                    EXPECT_EQ(y, c.row);
                    EXPECT_EQ(x, c.column);
                }
        EXPECT_EQ(found, c.row < 0 ? 0 : 1);
    }
}

}  // namespace
