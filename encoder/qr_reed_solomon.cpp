// Reed-Solomon error correction per block, and the interleaving of blocks.
#include <array>
#include <cstring>

#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

namespace {

constexpr int32_t kMaxCheck = 30;  // check codewords per block, the most the version table asks

// alpha^i for i = 0 .. 509: a sum of two logarithms needs no reduction.
constexpr std::array<uint8_t, 510> MakeExpTwice() {
    std::array<uint8_t, 510> t{};
    for (int32_t i = 0; i < 510; ++i) t[size_t(i)] = GfExp[size_t(i % 255)];
    return t;
}
constexpr std::array<uint8_t, 510> kExpTwice = MakeExpTwice();

}  // namespace

// The division register holds only the n check codewords: each data codeword
// shifts it by one place and adds the generator times the leaving term. With
// many codewords to divide, the products of the generator with every factor
// are tabulated first, so a step is one shift and one n-byte XOR.
void QrEncoder::ComputeErrorCorrection() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    // Every block of a version and level has the same number of check codewords.
    const int32_t n = info.groups[0].codewords - info.groups[0].dataCodewords;
    const uint8_t* gen = GeneratorTable[n].data();
    uint8_t products[256][kMaxCheck];
    const bool tabulate = info.dataCodewords >= 256;
    if (tabulate) {
        std::memset(products[0], 0, kMaxCheck);
        for (int32_t f = 1; f < 256; ++f) {
            const int32_t l = GfLog[size_t(f)];
            for (int32_t i = 0; i < n; ++i) products[f][i] = kExpTwice[size_t(gen[i] + l)];
            for (int32_t i = n; i < kMaxCheck; ++i) products[f][i] = 0;  // keeps reg[n ..] clear
        }
    }
    uint8_t* reg = rsBlock;
    int32_t d = 0;
    int32_t e = 0;
    for (int32_t g = 0; g < info.groupCount; ++g) {
        const BlockGroup& group = info.groups[g];
        const int32_t k = group.dataCodewords;
        for (int32_t b = 0; b < group.blocks; ++b) {
            std::memset(reg, 0, size_t(kMaxCheck) + 1);
            const uint8_t* data = dataCodewords + d;
            for (int32_t step = 0; step < k; ++step) {
                const int32_t factor = data[step] ^ reg[0];
                if (tabulate) {
                    const uint8_t* row = products[factor];
                    for (int32_t i = 0; i < kMaxCheck; ++i) reg[i] = uint8_t(reg[i + 1] ^ row[i]);
                } else {
                    for (int32_t i = 0; i < n; ++i) reg[i] = reg[i + 1];
                    reg[n - 1] = 0;
                    if (factor != 0) {
                        const int32_t l = GfLog[size_t(factor)];
                        for (int32_t i = 0; i < n; ++i) reg[i] ^= kExpTwice[size_t(gen[i] + l)];
                    }
                }
            }
            std::memcpy(ecCodewords + e, reg, size_t(n));
            d += k;
            e += n;
        }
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
