/*
 * Compares the constant tables behind the QR encoder with known values and with each other. The
 * version rows are recomputed from the geometry of the symbol, and their block layout must add up
 * to the codeword totals. Selected rows are then compared number by number, which catches errors
 * that still add up. The mode, Galois field, generator, format and version word tables get spot
 * values plus a sweep over a whole range. The tests only read constants, so they share no state
 * and may run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "encoder/qr_tables.h"

namespace {

TEST(VersionTable, EveryRowAddsUp) {
    // The table is indexed by the version itself, so the loop starts at 1; row 0 is a filler with
    // its own test.
    for (int32_t v = 1; v <= 40; ++v) {
        const QrVersionInfo& row = VersionTable[v];
        SCOPED_TRACE(v);
        EXPECT_EQ(row.version, v);
        EXPECT_EQ(row.side, 17 + 4 * v);
        const int32_t n = row.side;
        // Data modules: everything but finders with separators, timing,
        // format, dark module, alignment patterns and version information.
        int32_t align = row.alignmentCount;
        // With a coordinates there are a * a - 3 alignment patterns of 25 modules, as three
        // corners belong to the finders. The 2 * (a - 2) patterns on the timing lines share 5
        // modules each with them, hence 10 * (a - 2) less. Version 7 has three coordinates: 25 * 6
        // - 10 = 140.
        int32_t alignModules = align > 0 ? 25 * (align * align - 3) - 10 * (align - 2) : 0;
        // The 31 is two copies of the 15 format bits plus the dark module, and the 36 two copies
        // of the 18 version bits. Version 2: 625 - 192 - 18 - 31 - 25 = 359 modules, which is 44
        // codewords and 7 remainder bits.
        int32_t dataModules = n * n - 3 * 64 - 2 * (n - 16) - 31 - alignModules - (v >= 7 ? 36 : 0);
        EXPECT_EQ(row.remainderBits, dataModules - 8 * row.totalCodewords);
        EXPECT_GE(row.remainderBits, 0);
        EXPECT_LT(row.remainderBits, 8);
        for (int32_t l = 0; l < 4; ++l) {
            const LevelInfo& info = row.levels[l];
            SCOPED_TRACE(l);
            ASSERT_TRUE(info.groupCount == 1 || info.groupCount == 2);
            int32_t total = 0;
            int32_t data = 0;
            for (int32_t g = 0; g < info.groupCount; ++g) {
                const BlockGroup& group = info.groups[g];
                total += group.blocks * group.codewords;
                data += group.blocks * group.dataCodewords;
                EXPECT_GT(group.blocks, 0);
                // Group sizes also have to stay within the encoder's own limit for the data of one
                // block, so a larger table value fails here first.
                EXPECT_LE(group.dataCodewords, QrEncoder::kMaxBlockData);
                // Same error-correction length in every block of the level.
                EXPECT_EQ(group.codewords - group.dataCodewords,
                          info.groups[0].codewords - info.groups[0].dataCodewords);
            }
            if (info.groupCount == 2) {
                // Data that does not divide evenly makes the later blocks one codeword longer: 5-Q
                // has 2 blocks of 15 and 2 of 16, together 62.
                EXPECT_EQ(info.groups[1].dataCodewords, info.groups[0].dataCodewords + 1);
            } else {
                // An absent second group must be zero, so that code adding up both groups gets the
                // same sums.
                EXPECT_EQ(info.groups[1].blocks, 0);
                EXPECT_EQ(info.groups[1].codewords, 0);
            }
            EXPECT_EQ(total, row.totalCodewords);
            EXPECT_EQ(data, info.dataCodewords);
            // Levels run L, M, Q, H, and each step up must leave strictly less room for data.
            if (l > 0) {
                EXPECT_LT(info.dataCodewords, row.levels[l - 1].dataCodewords);
            }
        }
        if (v == 1) {
            EXPECT_EQ(row.alignmentCount, 0);
        } else {
            ASSERT_GE(row.alignmentCount, 2);
            ASSERT_LE(row.alignmentCount, 7);
            // The first centre lies on the timing line at 6 and the last is 7 short of the side,
            // such as 37 - 7 = 30 for version 5. Unused places after the last one are zero.
            EXPECT_EQ(row.alignment[0], 6);
            EXPECT_EQ(row.alignment[row.alignmentCount - 1], n - 7);
            for (int32_t i = 1; i < row.alignmentCount; ++i) EXPECT_GT(row.alignment[i], row.alignment[i - 1]);
            for (int32_t i = row.alignmentCount; i < 7; ++i) EXPECT_EQ(row.alignment[i], 0);
        }
    }
}

TEST(VersionTable, CountWidthsChangeAtTenAndTwentySeven) {
    struct Case {
        int32_t version;
        int32_t widths[4];
    };
    // Both sides of each change are listed, 9 and 10 as well as 26 and 27, so a boundary off by
    // one shows. Widths are in the order numeric, alphanumeric, byte, Kanji.
    const Case cases[] = {
        {1, {10, 9, 8, 8}},      {9, {10, 9, 8, 8}},      {10, {12, 11, 16, 10}},
        {26, {12, 11, 16, 10}},  {27, {14, 13, 16, 12}},  {40, {14, 13, 16, 12}},
    };
    for (const Case& c : cases)
        for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(VersionTable[c.version].countBits[m], c.widths[m]) << c.version;
}

// Expected values for one version and level; level is the index 0 to 3 for L, M, Q, H, and
// capacity counts characters in the order numeric, alphanumeric, byte, Kanji.
struct LevelRow {
    int32_t version;
    int32_t level;
    int32_t data;
    int32_t capacity[4];
    int32_t groupCount;
    BlockGroup groups[2];
};

// Each group reads blocks, codewords, data codewords, correctable errors. Capacity follows from
// the data: 1-L has 19 codewords or 152 bits, less 4 for the mode and 8 for the count leaves 140,
// which holds 17 bytes. Correctable can be below half the error-correction codewords: 1-L has 7 of
// them but corrects 2.
const LevelRow kTellingRows[] = {
    {1, 0, 19, {41, 25, 17, 10}, 1, {{1, 26, 19, 2}, {}}},
    {1, 1, 16, {34, 20, 14, 8}, 1, {{1, 26, 16, 4}, {}}},
    {1, 2, 13, {27, 16, 11, 7}, 1, {{1, 26, 13, 6}, {}}},
    {1, 3, 9, {17, 10, 7, 4}, 1, {{1, 26, 9, 8}, {}}},
    {5, 0, 108, {255, 154, 106, 65}, 1, {{1, 134, 108, 13}, {}}},
    {5, 1, 86, {202, 122, 84, 52}, 1, {{2, 67, 43, 12}, {}}},
    {5, 2, 62, {144, 87, 60, 37}, 2, {{2, 33, 15, 9}, {2, 34, 16, 9}}},
    {5, 3, 46, {106, 64, 44, 27}, 2, {{2, 33, 11, 11}, {2, 34, 12, 11}}},
    {10, 0, 274, {652, 395, 271, 167}, 2, {{2, 86, 68, 9}, {2, 87, 69, 9}}},
    {10, 1, 216, {513, 311, 213, 131}, 2, {{4, 69, 43, 13}, {1, 70, 44, 13}}},
    {10, 2, 154, {364, 221, 151, 93}, 2, {{6, 43, 19, 12}, {2, 44, 20, 12}}},
    {10, 3, 122, {288, 174, 119, 74}, 2, {{6, 43, 15, 14}, {2, 44, 16, 14}}},
    {40, 0, 2956, {7089, 4296, 2953, 1817}, 2, {{19, 148, 118, 15}, {6, 149, 119, 15}}},
    {40, 1, 2334, {5596, 3391, 2331, 1435}, 2, {{18, 75, 47, 14}, {31, 76, 48, 14}}},
    {40, 2, 1666, {3993, 2420, 1663, 1024}, 2, {{34, 54, 24, 15}, {34, 55, 25, 15}}},
    {40, 3, 1276, {3057, 1852, 1273, 784}, 2, {{20, 45, 15, 15}, {61, 46, 16, 15}}},
};

TEST(VersionTable, TellingRows) {
    struct Header {
        int32_t version, side, total, remainder, alignmentCount;
        int32_t alignment[7];
    };
    const Header headers[] = {
        {1, 21, 26, 0, 0, {}},
        {5, 37, 134, 7, 2, {6, 30}},
        {10, 57, 346, 0, 3, {6, 28, 50}},
        {40, 177, 3706, 0, 7, {6, 30, 58, 86, 114, 142, 170}},
    };
    for (const Header& h : headers) {
        const QrVersionInfo& row = VersionTable[h.version];
        EXPECT_EQ(row.side, h.side);
        EXPECT_EQ(row.totalCodewords, h.total);
        EXPECT_EQ(row.remainderBits, h.remainder);
        EXPECT_EQ(row.alignmentCount, h.alignmentCount);
        for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(row.alignment[i], h.alignment[i]) << h.version;
    }
    for (const LevelRow& r : kTellingRows) {
        SCOPED_TRACE(testing::Message() << r.version << "-" << "LMQH"[r.level]);
        const LevelInfo& info = VersionTable[r.version].levels[r.level];
        EXPECT_EQ(info.dataCodewords, r.data);
        for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(info.capacity[m], r.capacity[m]);
        EXPECT_EQ(info.groupCount, r.groupCount);
        // Both groups are compared even when groupCount is 1; the empty braces in the expected row
        // then demand zeros.
        for (int32_t g = 0; g < 2; ++g) {
            EXPECT_EQ(info.groups[g].blocks, r.groups[g].blocks);
            EXPECT_EQ(info.groups[g].codewords, r.groups[g].codewords);
            EXPECT_EQ(info.groups[g].dataCodewords, r.groups[g].dataCodewords);
            EXPECT_EQ(info.groups[g].correctable, r.groups[g].correctable);
        }
    }
}

TEST(VersionTable, RowZeroIsEmpty) {
    // Reads the row as a flat run of 32-bit integers: 12 up to the alignment coordinates, 14 for
    // each of four levels and 4 count widths make 72. A change to the row's fields has to change
    // this number too.
    const int32_t* words = reinterpret_cast<const int32_t*>(&VersionTable[0]);
    for (int32_t i = 0; i < 72; ++i) EXPECT_EQ(words[i], 0) << i;
}

TEST(ModeTables, IndicatorsAndClasses) {
    EXPECT_EQ(ModeIndicatorTable[0], 1);
    EXPECT_EQ(ModeIndicatorTable[1], 2);
    EXPECT_EQ(ModeIndicatorTable[2], 4);
    EXPECT_EQ(ModeIndicatorTable[3], 8);

    struct Case {
        int32_t byte;
        EncodingMode mode;
    };
    // Samples sit at the edges of the ranges. Kanji is decided by the lead byte alone, 0x81 to
    // 0x9F and 0xE0 to 0xEB, so 0x80, 0xA0, 0xDF and 0xEC must fall to byte mode.
    const Case cases[] = {
        {'0', EncodingMode::Numeric},      {'9', EncodingMode::Numeric},
        {' ', EncodingMode::Alphanumeric}, {'$', EncodingMode::Alphanumeric},
        {'%', EncodingMode::Alphanumeric}, {'*', EncodingMode::Alphanumeric},
        {'+', EncodingMode::Alphanumeric}, {'-', EncodingMode::Alphanumeric},
        {'.', EncodingMode::Alphanumeric}, {'/', EncodingMode::Alphanumeric},
        {':', EncodingMode::Alphanumeric}, {'A', EncodingMode::Alphanumeric},
        {'Z', EncodingMode::Alphanumeric}, {'a', EncodingMode::Byte},
        {'z', EncodingMode::Byte},         {',', EncodingMode::Byte},
        {'#', EncodingMode::Byte},         {'@', EncodingMode::Byte},
        {0x00, EncodingMode::Byte},        {0x7F, EncodingMode::Byte},
        {0x80, EncodingMode::Byte},        {0x81, EncodingMode::Kanji},
        {0x9F, EncodingMode::Kanji},       {0xA0, EncodingMode::Byte},
        {0xDF, EncodingMode::Byte},        {0xE0, EncodingMode::Kanji},
        {0xEB, EncodingMode::Kanji},       {0xEC, EncodingMode::Byte},
        {0xFC, EncodingMode::Byte},        {0xFF, EncodingMode::Byte},
    };
    for (const Case& c : cases) EXPECT_EQ(ByteClassTable[c.byte], c.mode) << c.byte;

    // Totals over all 256 bytes catch a wrong entry that the samples miss. The 35 are 26 letters
    // and 9 signs, since digits count as numeric; byte mode is left with 168.
    int32_t counts[4] = {};
    for (int32_t b = 0; b < 256; ++b) ++counts[int32_t(ByteClassTable[b])];
    EXPECT_EQ(counts[0], 10);
    EXPECT_EQ(counts[1], 35);
    EXPECT_EQ(counts[3], 31 + 12);
}

TEST(ModeTables, AlphanumericValues) {
    const std::string set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (int32_t c = 0; c < 128; ++c) {
        // Searching for a single character does not match the string's terminator, so code 0
        // correctly expects -1.
        size_t at = set.find(char(c));
        EXPECT_EQ(AlnumValueTable[c], at == std::string::npos ? -1 : int32_t(at)) << c;
    }
    EXPECT_EQ(AlnumValueTable['+'], 40);
    EXPECT_EQ(AlnumValueTable['U'], 30);
    EXPECT_EQ(AlnumValueTable['a'], -1);
}

TEST(GaloisField, ExponentAndLogarithm) {
    // Each power doubles the one before; 128 doubled leaves the byte and is reduced to 29.
    const int32_t head[] = {1, 2, 4, 8, 16, 32, 64, 128, 29, 58, 116};
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(GfExp[i], head[i]);
    EXPECT_EQ(GfExp[255], 1);
    // The 255 powers must all differ and never be zero, so each nonzero byte occurs once and has
    // one logarithm. The loop stops at 254, which makes the logarithm of 1 equal 0 and not 255.
    bool seen[256] = {};
    for (int32_t i = 0; i < 255; ++i) {
        EXPECT_FALSE(seen[GfExp[i]]) << i;
        seen[GfExp[i]] = true;
        EXPECT_EQ(GfLog[GfExp[i]], i);
    }
    EXPECT_FALSE(seen[0]);
}

TEST(GaloisField, GeneratorRows) {
    // Coefficients are stored as exponents, without the leading one. The last is the sum of the
    // root exponents: 0 to 6 give 21, and 0 to 9 give 45.
    const uint8_t row7[] = {87, 229, 146, 149, 238, 102, 21};
    const uint8_t row10[] = {251, 67, 46, 61, 118, 70, 64, 94, 32, 45};
    for (int32_t i = 0; i < 68; ++i) {
        EXPECT_EQ(GeneratorTable[7][i], i < 7 ? row7[i] : 0) << i;
        EXPECT_EQ(GeneratorTable[10][i], i < 10 ? row10[i] : 0) << i;
    }
    // Every block length of the version table has its row.
    for (int32_t v = 1; v <= 40; ++v) {
        for (const LevelInfo& info : VersionTable[v].levels) {
            const int32_t n = info.groups[0].codewords - info.groups[0].dataCodewords;
            // A filled row of length n ends in n * (n - 1) / 2 modulo 255, which is nonzero for
            // these lengths; for 30 it is 435 - 255 = 180. A zero therefore means a missing row.
            EXPECT_NE(GeneratorTable[n][n - 1], 0) << v << " " << n;
        }
    }
    // Micro QR and rMQR blocks use other lengths up to 30.
    for (int32_t n = 2; n <= 30; ++n) EXPECT_NE(GeneratorTable[n][n - 1], 0) << n;
    for (int32_t n : {0, 31, 33, 67}) EXPECT_EQ(GeneratorTable[n][0], 0) << n;
    EXPECT_NE(GeneratorTable[68][67], 0);
}

TEST(FormatWords, StandardSequences) {
    struct Case {
        ErrorCorrectionLevel level;
        int32_t mask;
        int32_t word;
    };
    const Case cases[] = {
        {ErrorCorrectionLevel::L, 0, 0b111011111000100}, {ErrorCorrectionLevel::M, 0, 0b101010000010010},
        {ErrorCorrectionLevel::M, 3, 0b101101101001011}, {ErrorCorrectionLevel::M, 7, 0b100101010100000},
        {ErrorCorrectionLevel::Q, 0, 0b011010101011111}, {ErrorCorrectionLevel::H, 7, 0b000100000111011},
    };
    // The index swaps the level's low bit, as the format codes put M before L and H before Q: H
    // with mask 7 is (3 ^ 1) << 3 | 7 = 23.
    for (const Case& c : cases)
        EXPECT_EQ(FormatWords[((int32_t(c.level) ^ 1) << 3) | c.mask], c.word) << int32_t(c.level) << c.mask;
    // Any two format words differ in at least 7 bits.
    for (int32_t a = 0; a < 32; ++a)
        for (int32_t b = a + 1; b < 32; ++b) EXPECT_GE(std::popcount(uint32_t(FormatWords[a] ^ FormatWords[b])), 7);
}

TEST(VersionWords, StandardSequences) {
    // Symbols below version 7 carry no version information, which the table marks with -1.
    for (int32_t v = 0; v < 7; ++v) EXPECT_EQ(VersionInfoWords[v], -1);
    EXPECT_EQ(VersionInfoWords[7], 0b000111110010010100);
    EXPECT_EQ(VersionInfoWords[8], 0b001000010110111100);
    EXPECT_EQ(VersionInfoWords[40], 0b101000110001101001);
    // The version stands in the top 6 of the 18 bits, above 12 check bits.
    for (int32_t v = 7; v <= 40; ++v) EXPECT_EQ(VersionInfoWords[v] >> 12, v);
}

}  // namespace
