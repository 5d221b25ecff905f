#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encoder/qr_tables.h"
#include "tests/encoder/qr_encoder_test_access.h"

namespace {

using encodertest::Picture;

// The reference symbol: 01234567 at 1-M, automatic mask.
const std::vector<std::string> kGolden = {
        "#######...###.#######",
        "#.....#..#....#.....#",
        "#.###.#..###..#.###.#",
        "#.###.#..#.##.#.###.#",
        "#.###.#..####.#.###.#",
        "#.....#.#.....#.....#",
        "#######.#.#.#.#######",
        "..........#..........",
        "#..#.##.#.####.#.....",
        "##.#....#.##.#.#...#.",
        ".#.#..#.#..#..#####..",
        "###.#..###..######.##",
        "..#..###.###.###....#",
        "........#....##.#....",
        "#######....##.#.##...",
        "#.....#.#.#...#..#.##",
        "#.###.#..#..###..####",
        "#.###.#.##...###..###",
        "#.###.#..#.#.###..#.#",
        "#.....#...###..#.#.#.",
        "#######.#....#.#.##..",
};

QrEncoder* VectorUpToPlacement() {
    auto* e = new QrEncoder;
    e->SetText("01234567");
    QrEncoderTestAccess::RunUpToPlacement(*e);
    return e;
}

TEST(MaskPenalty, EightMasksOfTheTestVector) {
    std::unique_ptr<QrEncoder> e(VectorUpToPlacement());
    const int32_t expected[8] = {1153, 1220, 1160, 1138, 1174, 1243, 1153, 1133};
    for (int32_t m = 0; m < 8; ++m) {
        QrEncoderTestAccess::ApplyMask(*e, m);
        EXPECT_EQ(QrEncoderTestAccess::MaskPenalty(*e), expected[m]) << m;
    }
    QrEncoderTestAccess::ApplyMask(*e, 7);
    const QrEncoderTestAccess::PenaltyTerms t = QrEncoderTestAccess::MaskPenaltyTerms(*e);
    EXPECT_EQ(t.runs, 203);
    EXPECT_EQ(t.blocks, 210);
    EXPECT_EQ(t.finders, 720);
    EXPECT_EQ(t.proportion, 0);
}

TEST(SelectAndApplyMask, TestVectorChoosesMaskSeven) {
    QrEncoder e;
    e.SetText("01234567");
    e.Encode();
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.mask, 7);
    EXPECT_EQ(Picture(e), kGolden);
    // A second encode keeps the stored mask and gives the same symbol.
    e.Encode();
    EXPECT_EQ(Picture(e), kGolden);
}

TEST(SelectAndApplyMask, MasksDoNotAccumulate) {
    // Applying masks in turn must leave only the last one.
    std::unique_ptr<QrEncoder> a(VectorUpToPlacement());
    std::unique_ptr<QrEncoder> b(VectorUpToPlacement());
    for (int32_t m = 0; m < 8; ++m) QrEncoderTestAccess::ApplyMask(*a, m);
    QrEncoderTestAccess::ApplyMask(*a, 2);
    QrEncoderTestAccess::ApplyMask(*b, 2);
    for (int32_t y = 0; y < a->Size(); ++y)  // the symbol's square; the rest is unspecified
        EXPECT_EQ(std::memcmp(QrEncoderTestAccess::Modules(*a) + y * QrEncoder::kStride,
                              QrEncoderTestAccess::Modules(*b) + y * QrEncoder::kStride, size_t(a->Size())),
                  0)
            << "row " << y;
}

// Mask m toggles module (row i, column j) when its condition holds.
TEST(ApplyMask, Conditions) {
    struct Case {
        int32_t mask;
        int32_t row;
        int32_t column;
        bool toggled;
    };
    // Data modules of version 1 chosen where row and column tell the masks apart.
    const Case cases[] = {
        {0, 9, 10, false}, {0, 9, 11, true},   {1, 10, 9, true},  {1, 9, 10, false},
        {2, 10, 9, true},  {2, 9, 10, false},  {3, 10, 11, true}, {3, 10, 12, false},
        {4, 10, 9, true},  {4, 9, 10, false},  {4, 12, 12, true}, {5, 11, 10, false},
        {5, 12, 9, true},  {6, 11, 10, true},  {6, 11, 9, false}, {7, 9, 9, true},
        {7, 10, 9, false}, {7, 10, 12, true},
    };
    for (const Case& c : cases) {
        QrEncoder e;
        e.version = 1;
        QrEncoderTestAccess::DrawFunctionPatterns(e);
        QrEncoderTestAccess::ApplyMask(e, c.mask);
        EXPECT_EQ(e.IsDark(c.column, c.row), c.toggled) << c.mask << " " << c.row << "," << c.column;
        EXPECT_FALSE(e.IsDark(8, 8));  // function modules are never masked
    }
}

// A version 1 matrix light everywhere but the dark modules given.
struct Fixture {
    QrEncoder e;
    Fixture() {
        e.version = 1;
        std::memset(QrEncoderTestAccess::Modules(e), 0, QrEncoder::kStride * QrEncoder::kStride);
    }
    void Dark(int32_t x, int32_t y) { QrEncoderTestAccess::Modules(e)[y * QrEncoder::kStride + x] = ModuleFlags::Dark; }
    void Row(int32_t y, const std::string& row) {
        for (int32_t x = 0; x < int32_t(row.size()); ++x)
            if (row[size_t(x)] == '#') Dark(x, y);
    }
    QrEncoderTestAccess::PenaltyTerms Terms() const { return QrEncoderTestAccess::MaskPenaltyTerms(e); }
};

TEST(MaskPenalty, RunsAndBlocks) {
    Fixture light;
    QrEncoderTestAccess::PenaltyTerms t = light.Terms();
    EXPECT_EQ(t.runs, 42 * 19);  // every row and column one run of 21
    EXPECT_EQ(t.blocks, 20 * 20 * 3);
    EXPECT_EQ(t.finders, 0);
    EXPECT_EQ(t.proportion, 100);

    Fixture five;
    five.Row(10, ".....#####...........");
    // row 10: runs 5, 5, 11; columns 5-9: 10, 1, 10; the rest one run of 21.
    EXPECT_EQ(five.Terms().runs, (3 + 3 + 9) + 20 * 19 + 5 * (8 + 8) + 16 * 19);
}

TEST(MaskPenalty, FinderLikePatterns) {
    struct Case {
        const char* row;
        int32_t score;
    };
    const Case cases[] = {
        {"#.###.#..............", 40},  // at the left edge
        {"..............#.###.#", 40},  // at the right edge
        {".#.###.#.............", 40},  // one light module each side is enough
        {"#.###.##.............", 0},   // dark after it
        {"##.###.#.............", 0},   // dark before it
        {"#.###.#.###.#........", 80},  // two that share a module
        {"##..######..##.......", 0},   // the same ratio two modules wide
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Row(10, c.row);
        EXPECT_EQ(f.Terms().finders, c.score) << c.row;
        // The same pattern down a column counts the same.
        Fixture g;
        for (int32_t y = 0; y < 21; ++y)
            if (c.row[y] == '#') g.Dark(10, y);
        EXPECT_EQ(g.Terms().finders, c.score) << c.row;
    }
}

TEST(MaskPenalty, DarkProportion) {
    struct Case {
        int32_t dark;  // of 441
        int32_t score;
    };
    const Case cases[] = {
        {221, 0},   // p = 50
        {199, 10},  // p = 45
        {243, 10},  // p = 55
        {240, 0},   // p = 54: rounded down before the distance is taken
        {196, 10},  // p = 44
        {177, 20},  // p = 40
        {441, 100},
    };
    for (const Case& c : cases) {
        Fixture f;
        for (int32_t i = 0; i < c.dark; ++i) f.Dark(i % 21, i / 21);
        EXPECT_EQ(f.Terms().proportion, c.score) << c.dark;
    }
}

// The format word as the symbol carries it, read from copy A and copy B.
int32_t ReadFormat(const QrEncoder& e, int32_t copy) {
    const int32_t n = e.Size();
    int32_t word = 0;
    for (int32_t j = 0; j < 15; ++j) {
        const ModulePosition& p = FormatPositions[copy][j];
        if (e.IsDark((p.column + n) % n, (p.row + n) % n)) word |= 1 << j;
    }
    return word;
}

TEST(WriteFormatAndVersionInfo, FormatWordInBothCopies) {
    struct Case {
        ErrorCorrectionLevel level;
        int32_t mask;
        int32_t version;
        int32_t word;
    };
    const Case cases[] = {
        {ErrorCorrectionLevel::M, 3, 1, 0b101101101001011},
        {ErrorCorrectionLevel::M, -1, 1, 0b100101010100000},  // the test vector's choice, mask 7
        {ErrorCorrectionLevel::L, 0, 7, 0b111011111000100},
        {ErrorCorrectionLevel::H, 7, 40, 0b000100000111011},
    };
    for (const Case& c : cases) {
        QrEncoder e;
        e.SetText("01234567");
        e.level = c.level;
        e.mask = c.mask;
        e.autoVersion = false;
        e.version = c.version;
        e.Encode();
        EXPECT_EQ(ReadFormat(e, 0), c.word) << c.mask;
        EXPECT_EQ(ReadFormat(e, 1), c.word) << c.mask;
    }
}

TEST(WriteFormatAndVersionInfo, FixedMaskIsNotScored) {
    QrEncoder e;
    e.SetText("01234567");
    e.mask = 3;
    e.Encode();
    EXPECT_EQ(e.mask, 3);
    // Out of range asks for the automatic choice.
    e.mask = 8;
    e.Encode();
    EXPECT_EQ(e.mask, 7);
    EXPECT_EQ(Picture(e), kGolden);
}

TEST(WriteFormatAndVersionInfo, VersionSevenBlocks) {
    QrEncoder e;
    e.SetText("VERSION SEVEN");
    e.autoVersion = false;
    e.version = 7;
    e.Encode();
    const int32_t n = 45;
    const char* columns[6] = {"001", "010", "010", "011", "111", "000"};
    for (int32_t c = 0; c < 6; ++c) {
        std::string bottomLeft;
        std::string topRight;
        for (int32_t r = 0; r < 3; ++r) {
            bottomLeft += e.IsDark(c, n - 11 + r) ? '1' : '0';
            topRight += e.IsDark(n - 11 + r, c) ? '1' : '0';
        }
        EXPECT_EQ(bottomLeft, columns[c]) << c;
        EXPECT_EQ(topRight, columns[c]) << c;
    }
}

TEST(WriteFormatAndVersionInfo, DarkModuleAlwaysDark) {
    for (int32_t version : {1, 7, 40}) {
        for (int32_t m = 0; m < 8; ++m) {
            QrEncoder e;
            e.SetText("1");
            e.autoVersion = false;
            e.version = version;
            e.mask = m;
            e.Encode();
            EXPECT_TRUE(e.IsDark(8, e.Size() - 8)) << version << " " << m;
        }
    }
}

}  // namespace
