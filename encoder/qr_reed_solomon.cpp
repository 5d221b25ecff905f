// Reed-Solomon error correction per block, and the interleaving of blocks.
#include <array>
#include <cstring>

#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

namespace {

// Check codewords per block: the most any symbol of the family asks.
constexpr int32_t kMaxBlockCheck = 30;

// Below this many data codewords the table would cost more than it saves.
constexpr int32_t kTabulateFrom = 128;

// alpha^i for i = 0 .. 509: a sum of two logarithms needs no reduction.
constexpr std::array<uint8_t, 510> MakeExpTwice() {
    std::array<uint8_t, 510> t{};
    for (int32_t i = 0; i < 510; ++i) t[size_t(i)] = GfExp[size_t(i % 255)];
    return t;
}
constexpr std::array<uint8_t, 510> kExpTwice = MakeExpTwice();

}  // namespace

namespace {

// The division register of up to 32 check codewords as four words, codeword
// i in bits 8 (i % 8) .. of word i / 8; a step shifts it down by one codeword.
using Register = uint64_t[4];

// Products of the generator with every factor, as registers: each data
// codeword then costs one shift and four word XORs.
struct ProductTable {
    uint64_t rows[256][4];
};

// Only the products with the eight powers of two are multiplied out; the
// others are sums of those (multiplication distributes over XOR).
void BuildProducts(const uint8_t* gen, int32_t n, ProductTable& t) {
    std::memset(t.rows[0], 0, sizeof t.rows[0]);
    for (int32_t bit = 0; bit < 8; ++bit) {
        uint64_t* row = t.rows[1 << bit];
        std::memset(row, 0, sizeof t.rows[0]);
        for (int32_t i = 0; i < n; ++i) row[i / 8] |= uint64_t(kExpTwice[size_t(gen[i] + bit)]) << (8 * (i % 8));
    }
    for (int32_t f = 3; f < 256; ++f) {
        if ((f & (f - 1)) == 0) continue;
        const uint64_t* high = t.rows[f & (f - 1)];
        const uint64_t* low = t.rows[f & -f];
        for (int32_t w = 0; w < 4; ++w) t.rows[f][w] = high[w] ^ low[w];
    }
}

// Divides count blocks of k data codewords (stride k apart) at once, the
// independent registers keeping the processor busy while each waits on its
// table row; the n check codewords of each go to ec, n apart.
template <int32_t kBlocks>
void DivideBlocks(const uint8_t* data, int32_t k, const ProductTable& t, int32_t n, uint8_t* ec) {
    uint64_t r[kBlocks][4] = {};
    for (int32_t step = 0; step < k; ++step) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            const uint64_t* row = t.rows[(data[b * k + step] ^ r[b][0]) & 0xFF];
            r[b][0] = (r[b][0] >> 8 | r[b][1] << 56) ^ row[0];
            r[b][1] = (r[b][1] >> 8 | r[b][2] << 56) ^ row[1];
            r[b][2] = (r[b][2] >> 8 | r[b][3] << 56) ^ row[2];
            r[b][3] = (r[b][3] >> 8) ^ row[3];
        }
    }
    for (int32_t b = 0; b < kBlocks; ++b)
        for (int32_t i = 0; i < n; ++i) ec[b * n + i] = uint8_t(r[b][i / 8] >> (8 * (i % 8)));
}

}  // namespace

void ReedSolomonCheck(const uint8_t* data, int32_t k, int32_t n, uint8_t* check) {
    if (n < 1 || n > kMaxBlockCheck) return;  // no such generator
    const uint8_t* gen = GeneratorTable[size_t(n)].data();
    uint8_t reg[kMaxBlockCheck] = {};
    for (int32_t step = 0; step < k; ++step) {
        const int32_t factor = data[step] ^ reg[0];
        for (int32_t i = 0; i < n; ++i) reg[i] = i + 1 < n ? reg[i + 1] : 0;
        if (factor != 0) {
            const int32_t l = GfLog[size_t(factor)];
            for (int32_t i = 0; i < n; ++i) reg[i] ^= kExpTwice[size_t(gen[i] + l)];
        }
    }
    std::memcpy(check, reg, size_t(n));
}

// The division register holds only the n check codewords: each data codeword
// shifts it by one place and adds the generator times the leaving term. With
// many codewords to divide, the products of the generator with every factor
// are tabulated first, so a step is one shift and one XOR of a table row.
void QrEncoder::ComputeErrorCorrection() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    // Every block of a version and level has the same number of check codewords.
    const int32_t n = info.groups[0].codewords - info.groups[0].dataCodewords;
    const uint8_t* gen = GeneratorTable[n].data();
    if (info.dataCodewords >= kTabulateFrom) {
        ProductTable table;
        BuildProducts(gen, n, table);
        int32_t d = 0;
        int32_t e = 0;
        for (int32_t g = 0; g < info.groupCount; ++g) {
            const BlockGroup& group = info.groups[g];
            const int32_t k = group.dataCodewords;
            int32_t b = 0;
            for (; b + 4 <= group.blocks; b += 4, d += 4 * k, e += 4 * n)
                DivideBlocks<4>(dataCodewords + d, k, table, n, ecCodewords + e);
            switch (group.blocks - b) {  // the rest also side by side
                case 3: DivideBlocks<3>(dataCodewords + d, k, table, n, ecCodewords + e); break;
                case 2: DivideBlocks<2>(dataCodewords + d, k, table, n, ecCodewords + e); break;
                case 1: DivideBlocks<1>(dataCodewords + d, k, table, n, ecCodewords + e); break;
                default: break;
            }
            d += (group.blocks - b) * k;
            e += (group.blocks - b) * n;
        }
        return;
    }
    int32_t d = 0;
    int32_t e = 0;
    for (int32_t g = 0; g < info.groupCount; ++g) {
        const BlockGroup& group = info.groups[g];
        const int32_t k = group.dataCodewords;
        for (int32_t b = 0; b < group.blocks; ++b, d += k, e += n) ReedSolomonCheck(dataCodewords + d, k, n, ecCodewords + e);
    }
}

void QrEncoder::InterleaveCodewords() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    const BlockGroup& last = info.groups[info.groupCount - 1];
    const int32_t kLast = last.dataCodewords;
    const int32_t nLast = last.codewords - last.dataCodewords;
    int32_t o = 0;
    for (int32_t i = 0; i < kLast; ++i) {
        int32_t start = 0;  // first data codeword of the current block
        for (int32_t g = 0; g < info.groupCount; ++g) {
            const BlockGroup& group = info.groups[g];
            for (int32_t b = 0; b < group.blocks; ++b) {
                if (i < group.dataCodewords) finalCodewords[o++] = dataCodewords[start + i];
                start += group.dataCodewords;
            }
        }
    }
    for (int32_t i = 0; i < nLast; ++i) {
        int32_t start = 0;
        for (int32_t g = 0; g < info.groupCount; ++g) {
            const BlockGroup& group = info.groups[g];
            const int32_t n = group.codewords - group.dataCodewords;
            for (int32_t b = 0; b < group.blocks; ++b) {
                if (i < n) finalCodewords[o++] = ecCodewords[start + i];
                start += n;
            }
        }
    }
}
