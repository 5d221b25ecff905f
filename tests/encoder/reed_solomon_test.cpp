#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoder/qr_tables.h"
#include "tests/encoder/qr_encoder_test_access.h"

namespace {

using encodertest::Hex;

// Reference arithmetic with no tables: carry-less multiply reduced by 0x11D.
uint8_t Mul(uint8_t a, uint8_t b) {
    int32_t r = 0;
    // Takes b from its top bit down: double r, reduce, then add a if the bit is set. Doubling
    // reaches bit 8 at most, so one XOR brings r back to a byte; Mul(0x80, 2) goes 0x80, 0x100,
    // 0x1D.
    for (int32_t i = 7; i >= 0; --i) {
        r <<= 1;
        if (r & 0x100) r ^= 0x11D;
        if ((b >> i) & 1) r ^= a;
    }
    return uint8_t(r);
}

// Remainder of data(x) * x^n by (x - a^0)...(x - a^(n-1)), highest power first.
std::vector<uint8_t> Remainder(const uint8_t* data, int32_t k, int32_t n) {
    std::vector<uint8_t> g{1};  // highest power first
    uint8_t root = 1;
    for (int32_t i = 0; i < n; ++i) {
        // Multiplies g by (x - root); subtraction is XOR in this field. For n = 2 the roots 1 and
        // 2 give {1, 1}, then {1, 3, 2}.
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= Mul(g[j], root);
        }
        g = next;
        root = Mul(root, 2);
    }
    std::vector<uint8_t> r(data, data + k);
    r.resize(size_t(k + n), 0);
    for (int32_t i = 0; i < k; ++i) {
        // Copied before the inner loop, which clears r[i]: g[0] is 1, so step j = 0 XORs f with
        // itself.
        const uint8_t f = r[size_t(i)];
        if (f == 0) continue;
        for (int32_t j = 0; j <= n; ++j) r[size_t(i + j)] ^= Mul(g[size_t(j)], f);
    }
    return std::vector<uint8_t>(r.begin() + k, r.end());
}

// Fills the data codewords with a pattern and checks every block against the reference.
void CheckAllBlocks(int32_t version, ErrorCorrectionLevel level, uint8_t firstByte) {
    SCOPED_TRACE(testing::Message() << version << "-" << "LMQH"[int32_t(level)]);
    QrEncoder e;
    e.version = version;
    e.level = level;
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    uint8_t* data = QrEncoderTestAccess::DataCodewords(e);
    for (int32_t i = 0; i < info.dataCodewords; ++i) data[i] = uint8_t(i * 37 + 11);
    // Only the first block starts with this byte, so a zero here tests a leading coefficient that
    // the division skips.
    data[0] = firstByte;
    QrEncoderTestAccess::ComputeErrorCorrection(e);
    const uint8_t* ec = QrEncoderTestAccess::EcCodewords(e);
    // d and o run on across groups: both buffers hold whole blocks one after another, not yet
    // interleaved.
    int32_t d = 0;
    int32_t o = 0;
    for (int32_t g = 0; g < info.groupCount; ++g) {
        const BlockGroup& group = info.groups[g];
        const int32_t n = group.codewords - group.dataCodewords;
        for (int32_t b = 0; b < group.blocks; ++b) {
            std::vector<uint8_t> expected = Remainder(data + d, group.dataCodewords, n);
            // A mismatch returns from this helper only, so the caller's loop goes on to its next
            // case.
            ASSERT_EQ(Hex(ec + o, n), Hex(expected.data(), n)) << "block at " << d;
            d += group.dataCodewords;
            o += n;
        }
    }
}

TEST(ComputeErrorCorrection, WorkedExampleOneM) {
    QrEncoder e;
    e.SetText("01234567");
    e.autoVersion = false;
    e.Encode();
    EXPECT_EQ(Hex(QrEncoderTestAccess::EcCodewords(e), 10), "A5 24 D4 C1 ED 36 C7 87 2C 55");
    // Mode 0001, count 0000001000, then 012, 345 and 67 in 10, 10 and 7 bits make 41 bits;
    // terminator and zero fill round them to six bytes, and EC 11 pads to 16. With a single block,
    // interleaving leaves the order unchanged.
    EXPECT_EQ(Hex(QrEncoderTestAccess::FinalCodewords(e), 26),
              "10 20 0C 56 61 80 EC 11 EC 11 EC 11 EC 11 EC 11 A5 24 D4 C1 ED 36 C7 87 2C 55");
}

TEST(ComputeErrorCorrection, MatchesPolynomialDivision) {
    struct Case {
        int32_t version;
        ErrorCorrectionLevel level;
        uint8_t firstByte;
    };
    const Case cases[] = {
        {1, ErrorCorrectionLevel::H, 0x00},   // more check codewords than data; zero lead byte
        {1, ErrorCorrectionLevel::L, 0xFF},
        {5, ErrorCorrectionLevel::Q, 0x00},   // two groups
        {27, ErrorCorrectionLevel::L, 0x80},  // 123-codeword blocks fill the register
        {37, ErrorCorrectionLevel::L, 0x01},
        {38, ErrorCorrectionLevel::L, 0x00},
        {40, ErrorCorrectionLevel::H, 0x5A},  // 81 blocks, every ec byte
    };
    for (const Case& c : cases) CheckAllBlocks(c.version, c.level, c.firstByte);
}

// Every version and level, so that each kernel's range of check codewords
// (up to 16, 17-32 with few data codewords, 17-32 with the whole table) and
// each count of blocks side by side is divided on the path in use.
TEST(ComputeErrorCorrection, EveryVersionAndLevelMatchesPolynomialDivision) {
    for (int32_t version = 1; version <= 40; ++version)
        for (const ErrorCorrectionLevel level :
             {ErrorCorrectionLevel::L, ErrorCorrectionLevel::M, ErrorCorrectionLevel::Q, ErrorCorrectionLevel::H})
            CheckAllBlocks(version, level, uint8_t(version * 7));
}

TEST(InterleaveCodewords, FiveQOrder) {
    QrEncoder e;
    e.version = 5;
    e.level = ErrorCorrectionLevel::Q;
    uint8_t* data = QrEncoderTestAccess::DataCodewords(e);
    uint8_t* ec = QrEncoderTestAccess::EcCodewords(e);
    // Each value is its own index, and check values start at 100, so an output byte tells which
    // buffer and block it came from.
    for (int32_t i = 0; i < 62; ++i) data[i] = uint8_t(i);  // blocks start at 0, 15, 30, 46
    for (int32_t i = 0; i < 72; ++i) ec[i] = uint8_t(100 + i);  // blocks start at 100, 118, 136, 154
    QrEncoderTestAccess::InterleaveCodewords(e);
    const uint8_t* out = QrEncoderTestAccess::FinalCodewords(e);
    EXPECT_EQ(Hex(out, 8), Hex(std::vector<uint8_t>{0, 15, 30, 46, 1, 16, 31, 47}.data(), 8));
    // Codeword 14 of every block, then codeword 15 of the two longer blocks only.
    EXPECT_EQ(Hex(out + 56, 6), Hex(std::vector<uint8_t>{14, 29, 44, 60, 45, 61}.data(), 6));
    EXPECT_EQ(Hex(out + 62, 8), Hex(std::vector<uint8_t>{100, 118, 136, 154, 101, 119, 137, 155}.data(), 8));
    // Offset 130 is 62 data codewords plus 17 full rounds of 4, so this is the last round.
    EXPECT_EQ(Hex(out + 130, 4), Hex(std::vector<uint8_t>{117, 135, 153, 171}.data(), 4));
}

TEST(InterleaveCodewords, FortyHUsesEveryCodeword) {
    QrEncoder e;
    e.version = 40;
    e.level = ErrorCorrectionLevel::H;
    uint8_t* data = QrEncoderTestAccess::DataCodewords(e);
    // i * 7 alone repeats every 256 bytes; the added i >> 8 keeps codewords 256 apart different.
    for (int32_t i = 0; i < 1276; ++i) data[i] = uint8_t(i * 7 + (i >> 8));
    QrEncoderTestAccess::ComputeErrorCorrection(e);
    QrEncoderTestAccess::InterleaveCodewords(e);
    const uint8_t* ec = QrEncoderTestAccess::EcCodewords(e);
    const uint8_t* out = QrEncoderTestAccess::FinalCodewords(e);
    // 20 blocks of 15 data codewords, then 61 of 16; 30 check codewords each.
    int32_t o = 0;
    for (int32_t i = 0; i < 16; ++i) {
        for (int32_t b = 0; b < 81; ++b) {
            // The short blocks have no codeword 15, so the last data round visits only blocks 20
            // to 80.
            if (b < 20 && i == 15) continue;
            // The long blocks start after 20 * 15 = 300 bytes: block 21, codeword 2 is at 300 + 16
            // + 2 = 318.
            const int32_t at = b < 20 ? b * 15 + i : 300 + (b - 20) * 16 + i;
            ASSERT_EQ(out[o++], data[at]) << i << " " << b;
        }
    }
    for (int32_t i = 0; i < 30; ++i)
        for (int32_t b = 0; b < 81; ++b) ASSERT_EQ(out[o++], ec[b * 30 + i]) << i << " " << b;
    // 1276 data and 81 * 30 = 2430 check codewords.
    EXPECT_EQ(o, 3706);
    // The last block's check codewords are the reference's.
    std::vector<uint8_t> last = Remainder(data + 1260, 16, 30);
    EXPECT_EQ(Hex(ec + 2400, 30), Hex(last.data(), 30));
}

}  // namespace
