// Reed-Solomon error correction per block, and the interleaving of blocks.
#include <cstring>

#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

void QrEncoder::ComputeErrorCorrection() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    int32_t d = 0;
    int32_t e = 0;
    for (int32_t g = 0; g < info.groupCount; ++g) {
        const BlockGroup& group = info.groups[g];
        const int32_t k = group.dataCodewords;
        const int32_t n = group.codewords - k;
        const uint8_t* gen = GeneratorTable[n].data();
        for (int32_t b = 0; b < group.blocks; ++b) {
            // Division register: the remainder of D(x) * x^n by g(x) forms in place.
            std::memset(rsBlock, 0, sizeof rsBlock);
            std::memcpy(rsBlock, dataCodewords + d, size_t(k));
            for (int32_t step = 0; step < k; ++step) {
                const int32_t lead = rsBlock[0];
                std::memmove(rsBlock, rsBlock + 1, sizeof rsBlock - 1);
                rsBlock[sizeof rsBlock - 1] = 0;
                if (lead == 0) continue;
                const int32_t l = GfLog[lead];
                for (int32_t i = 0; i < n; ++i) rsBlock[i] ^= GfExp[(gen[i] + l) % 255];
            }
            std::memcpy(ecCodewords + e, rsBlock, size_t(n));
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
