// Reed-Solomon error correction per block, and the interleaving of blocks.
#include <array>
#include <cstring>
#include <type_traits>

#include "encoder/dispatch.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"


namespace {

// Check codewords per block: the most any symbol of the family asks.
constexpr int32_t kMaxBlockCheck = 30;
static_assert(kMaxBlockCheck <= kvadriks::kWideCheck);  // the wide kernel takes every longer block

// From this many data codewords the whole table of products pays for itself;
// below it the products of the two nibbles are tabulated.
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
// Only the first W = (n + 7) / 8 words are used.

// Products of the generator with every factor, as registers: each data
// codeword then costs one shift and W word XORs.
struct ProductTable {
    uint64_t rows[256][4];
};

// The products with the sixteen low and the sixteen high nibbles: a factor's
// row is the XOR of two (multiplication distributes over XOR). Built in a
// tenth of the time of the whole table, for the short blocks of small symbols.
struct NibbleTable {
    uint64_t low[16][4];
    uint64_t high[16][4];
};

// The product of the generator with alpha^power, power 0-7, as a register
// of W words (the words past them are never read).
template <int32_t W>
void PowerRow(const uint8_t* gen, int32_t n, int32_t power, uint64_t* row) {
    uint64_t r[W] = {};
    for (int32_t i = 0; i < n; ++i) r[i / 8] |= uint64_t(kExpTwice[size_t(gen[i] + power)]) << (8 * (i % 8));
    for (int32_t w = 0; w < W; ++w) row[w] = r[w];
}

// Rows of factors that are not powers of two, as sums of two rows below them.
template <int32_t W>
void SumRows(uint64_t (*rows)[4], int32_t count) {
    for (int32_t w = 0; w < W; ++w) rows[0][w] = 0;
    for (int32_t f = 3; f < count; ++f) {
        if ((f & (f - 1)) == 0) continue;
        const uint64_t* high = rows[f & (f - 1)];
        const uint64_t* low = rows[f & -f];
        for (int32_t w = 0; w < W; ++w) rows[f][w] = high[w] ^ low[w];
    }
}

// Only the products with the eight powers of two are multiplied out.
template <int32_t W>
void BuildProducts(const uint8_t* gen, int32_t n, ProductTable& t) {
    for (int32_t bit = 0; bit < 8; ++bit) PowerRow<W>(gen, n, bit, t.rows[1 << bit]);
    SumRows<W>(t.rows, 256);
}

template <int32_t W>
void BuildProducts(const uint8_t* gen, int32_t n, NibbleTable& t) {
    for (int32_t bit = 0; bit < 4; ++bit) {
        PowerRow<W>(gen, n, bit, t.low[1 << bit]);
        PowerRow<W>(gen, n, bit + 4, t.high[1 << bit]);
    }
    SumRows<W>(t.low, 16);
    SumRows<W>(t.high, 16);
}

template <int32_t W>
inline void AddRow(uint64_t* r, const ProductTable& t, uint32_t factor) {
    for (int32_t w = 0; w < W; ++w) r[w] ^= t.rows[factor][w];
}
template <int32_t W>
inline void AddRow(uint64_t* r, const NibbleTable& t, uint32_t factor) {
    for (int32_t w = 0; w < W; ++w) r[w] ^= t.low[factor & 15][w] ^ t.high[factor >> 4][w];
}


// Divides count blocks of k data codewords (stride k apart) at once, the
// independent registers keeping the processor busy while each waits on its
// table row; the n check codewords of each go to ec, n apart.
template <int32_t kBlocks, int32_t W, class Table>
void DivideBlocks(const uint8_t* data, int32_t k, const Table& t, int32_t n, uint8_t* ec) {
    if constexpr (W == 4 && std::is_same_v<Table, ProductTable>) {
        if (const auto divide = kvadriks::ActiveKernels().divideBlocks) {
            divide(data, k, t.rows, n, ec, kBlocks);
            return;
        }
    }
    uint64_t r[kBlocks][W] = {};
    for (int32_t step = 0; step < k; ++step) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            const uint32_t factor = (data[b * k + step] ^ r[b][0]) & 0xFF;
            for (int32_t w = 0; w + 1 < W; ++w) r[b][w] = r[b][w] >> 8 | r[b][w + 1] << 56;
            r[b][W - 1] >>= 8;
            AddRow<W>(r[b], t, factor);
        }
    }
    for (int32_t b = 0; b < kBlocks; ++b)
        for (int32_t i = 0; i < n; ++i) ec[b * n + i] = uint8_t(r[b][i / 8] >> (8 * (i % 8)));
}

// Every block of the version and level, four side by side, then the rest.
template <int32_t W, class Table>
void DivideAll(const LevelInfo& info, const uint8_t* data, const Table& t, int32_t n, uint8_t* ec) {
    for (int32_t g = 0; g < info.groupCount; ++g) {
        const BlockGroup& group = info.groups[g];
        const int32_t k = group.dataCodewords;
        int32_t b = 0;
        for (; b + 4 <= group.blocks; b += 4, data += 4 * k, ec += 4 * n) DivideBlocks<4, W>(data, k, t, n, ec);
        switch (group.blocks - b) {  // the rest also side by side
            case 3: DivideBlocks<3, W>(data, k, t, n, ec); break;
            case 2: DivideBlocks<2, W>(data, k, t, n, ec); break;
            case 1: DivideBlocks<1, W>(data, k, t, n, ec); break;
            default: break;
        }
        data += (group.blocks - b) * k;
        ec += (group.blocks - b) * n;
    }
}

// The table that pays for itself for this many data codewords, then every block.
template <int32_t W>
void CheckAll(const LevelInfo& info, const uint8_t* gen, int32_t n, const uint8_t* data, uint8_t* ec) {
    if (info.dataCodewords >= kTabulateFrom) {
        ProductTable table;
        BuildProducts<W>(gen, n, table);
        DivideAll<W>(info, data, table, n, ec);
    } else {
        if constexpr (W >= 3) {  // more than 16 check codewords
            if (const auto check = kvadriks::ActiveKernels().checkWide) {
                check(info, n, data, ec);
                return;
            }
        }
        NibbleTable table;
        BuildProducts<W>(gen, n, table);
        DivideAll<W>(info, data, table, n, ec);
    }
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
// shifts it by one place and adds the generator times the leaving term. The
// products of the generator are tabulated first (every factor for many
// codewords, the nibbles for few), so a step is a shift and XORs of rows.
void QrEncoder::ComputeErrorCorrection() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    // Every block of a version and level has the same number of check codewords.
    const int32_t n = info.groups[0].codewords - info.groups[0].dataCodewords;
    if (n <= kvadriks::kShortCheck && kvadriks::ActiveKernels().checkShort != nullptr) {
        kvadriks::ActiveKernels().checkShort(info, n, dataCodewords, ecCodewords);
        return;
    }
    const uint8_t* gen = GeneratorTable[n].data();
    switch ((n + 7) / 8) {
        case 1: CheckAll<1>(info, gen, n, dataCodewords, ecCodewords); break;
        case 2: CheckAll<2>(info, gen, n, dataCodewords, ecCodewords); break;
        // Where the four-word kernel divides, a register of three words is one of four.
        case 3:
            if (kvadriks::ActiveKernels().divideBlocks != nullptr) {
                CheckAll<4>(info, gen, n, dataCodewords, ecCodewords);
            } else {
                CheckAll<3>(info, gen, n, dataCodewords, ecCodewords);
            }
            break;
        default: CheckAll<4>(info, gen, n, dataCodewords, ecCodewords); break;
    }
}

void QrEncoder::InterleaveCodewords() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    const BlockGroup& last = info.groups[info.groupCount - 1];
    const int32_t kLast = last.dataCodewords;
    const int32_t nLast = last.codewords - last.dataCodewords;
    if (info.groupCount == 1 && last.blocks == 1) {  // one block: nothing to interleave
        std::memcpy(finalCodewords, dataCodewords, size_t(kLast));
        std::memcpy(finalCodewords + kLast, ecCodewords, size_t(nLast));
        return;
    }
    // Codeword i of every block is written in turn, so block b's codeword i
    // goes to i * blocks + b while every block has one; the codewords only
    // the longer blocks of the second group have follow them, and the check
    // codewords (as many in every block) after all data.
    const BlockGroup& first = info.groups[0];
    const int32_t kFirst = first.dataCodewords;
    const int32_t blocks = info.groupCount == 1 ? first.blocks : first.blocks + last.blocks;
    const uint8_t* data = dataCodewords;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t k = b < first.blocks ? kFirst : kLast;
        uint8_t* out = finalCodewords + b;
        for (int32_t i = 0; i < kFirst; ++i) out[i * blocks] = data[i];
        for (int32_t i = kFirst; i < k; ++i)
            finalCodewords[kFirst * blocks + (i - kFirst) * last.blocks + (b - first.blocks)] = data[i];
        data += k;
    }
    const int32_t dataTotal = info.dataCodewords;
    for (int32_t b = 0; b < blocks; ++b) {
        const uint8_t* ec = ecCodewords + b * nLast;
        uint8_t* out = finalCodewords + dataTotal + b;
        for (int32_t i = 0; i < nLast; ++i) out[i * blocks] = ec[i];
    }
}
