// Constant tables of the encoder, shared read-only by every QrEncoder.
// The standard's capacities and the byte classes live in qr_tables.cpp, the
// pattern templates and module positions in qr_matrix.cpp; tables that follow
// from a formula are computed here at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "encoder/qr_encoder.h"

// One group of equal Reed-Solomon blocks.
struct BlockGroup {
    int32_t blocks;
    int32_t codewords;      // c, per block
    int32_t dataCodewords;  // k, per block
    int32_t correctable;    // r as the standard lists it; not read
};

// Capacity and block structure of one level of one version.
struct LevelInfo {
    int32_t dataCodewords;
    int32_t capacity[4];  // characters, by EncodingMode; not read
    int32_t groupCount;   // 1 or 2
    BlockGroup groups[2]; // the second all zero when groupCount is 1
};

// One row of the version table: 72 int32s, in this order.
struct QrVersionInfo {
    int32_t version;
    int32_t side;            // 17 + 4 * version
    int32_t totalCodewords;
    int32_t remainderBits;
    int32_t countBits[4];    // character-count width, by EncodingMode
    LevelInfo levels[4];     // by ErrorCorrectionLevel
    int32_t alignmentCount;  // 0 for version 1, else 2-7
    int32_t alignment[7];    // ascending centre coordinates, 0 beyond the count
};
static_assert(sizeof(BlockGroup) == 4 * sizeof(int32_t));
static_assert(sizeof(LevelInfo) == 14 * sizeof(int32_t));
static_assert(sizeof(QrVersionInfo) == 72 * sizeof(int32_t));
static_assert(offsetof(QrVersionInfo, levels) == 8 * sizeof(int32_t));
static_assert(offsetof(QrVersionInfo, alignmentCount) == 64 * sizeof(int32_t));

// Row v describes version v; row 0 is all zeros.
extern const QrVersionInfo VersionTable[41];
// 4-bit mode indicators, by EncodingMode.
extern const int32_t ModeIndicatorTable[4];
// Mode class of a byte when it starts or continues a segment; Kanji marks a lead byte.
extern const std::array<EncodingMode, 256> ByteClassTable;
// Alphanumeric value by ASCII code, -1 outside the 45-character set.
extern const std::array<int8_t, 128> AlnumValueTable;

// The n (1-30) check codewords of one block of k data codewords: the
// remainder of data(x) * x^n divided by the generator of degree n.
void ReedSolomonCheck(const uint8_t* data, int32_t k, int32_t n, uint8_t* check);

// A (row, column) pair; a negative value v stands for v + N.
struct ModulePosition {
    int32_t row;
    int32_t column;
};
// The position in a symbol of n modules. Table values lie in -n .. n - 1,
// so (v + n) mod n needs no division.
constexpr ModulePosition Resolve(const ModulePosition& p, int32_t n) {
    return ModulePosition{p.row < 0 ? p.row + n : p.row, p.column < 0 ? p.column + n : p.column};
}
extern const uint8_t FinderTemplate[7][7];
extern const uint8_t AlignmentTemplate[5][5];
// Two copies of 15; entry j of a copy carries format bit j (bit 0 least significant).
// Copy A runs down column 8, copy B along row 8; both skip the timing line.
inline constexpr ModulePosition FormatPositions[2][15] = {
    {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
     {-7, 8}, {-6, 8}, {-5, 8}, {-4, 8}, {-3, 8}, {-2, 8}, {-1, 8}},
    {{8, -1}, {8, -2}, {8, -3}, {8, -4}, {8, -5}, {8, -6}, {8, -7}, {8, -8},
     {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}},
};
inline constexpr ModulePosition DarkModulePosition = {-8, 8};
// Two copies of 18 (beside the bottom-left, then the top-right finder).
extern const ModulePosition VersionPositions[2][18];

namespace qrtables_detail {

// GF(256) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1.
constexpr std::array<uint8_t, 256> MakeGfExp() {
    std::array<uint8_t, 256> exp{};
    int32_t v = 1;
    for (int32_t i = 0; i < 255; ++i) {
        exp[i] = uint8_t(v);
        v <<= 1;
        if (v & 0x100) v ^= 0x11D;
    }
    exp[255] = 1;
    return exp;
}

constexpr std::array<uint8_t, 256> MakeGfLog() {
    std::array<uint8_t, 256> exp = MakeGfExp();
    std::array<uint8_t, 256> log{};
    for (int32_t i = 0; i < 255; ++i) log[exp[i]] = uint8_t(i);
    return log;
}

// Every width up to 30 (QR Code, Micro QR and rMQR blocks), even ones beyond.
constexpr bool HasGeneratorRow(int32_t n) {
    if (n >= 32) return n % 2 == 0 && n <= 68;
    return n >= 1 && n <= 30;
}

// Row n: exponents of (x - a^0)...(x - a^(n-1)), highest power first,
// the leading 1 left out.
constexpr std::array<std::array<uint8_t, 68>, 69> MakeGenerators() {
    std::array<uint8_t, 256> exp = MakeGfExp();
    std::array<uint8_t, 256> log = MakeGfLog();
    auto mul = [&](int32_t a, int32_t b) -> int32_t {
        return a == 0 || b == 0 ? 0 : exp[(log[a] + log[b]) % 255];
    };
    std::array<std::array<uint8_t, 68>, 69> rows{};
    for (int32_t n = 1; n <= 68; ++n) {
        if (!HasGeneratorRow(n)) continue;
        // coef[i] is the coefficient of x^(n-i); coef[0] = 1.
        std::array<int32_t, 69> coef{};
        coef[0] = 1;
        for (int32_t d = 0; d < n; ++d) {
            // multiply by (x + a^d); degree grows from d to d + 1
            for (int32_t i = d + 1; i >= 1; --i) coef[i] ^= mul(coef[i - 1], exp[d]);
        }
        for (int32_t i = 0; i < n; ++i) rows[n][i] = log[coef[i + 1]];
    }
    return rows;
}

constexpr std::array<int32_t, 32> MakeFormatWords() {
    std::array<int32_t, 32> words{};
    for (int32_t data = 0; data < 32; ++data) {
        int32_t v = data << 10;
        for (int32_t i = 4; i >= 0; --i)
            if (v & (1 << (i + 10))) v ^= 0x537 << i;
        words[data] = ((data << 10) + v) ^ 0x5412;
    }
    return words;
}

constexpr std::array<int32_t, 41> MakeVersionWords() {
    std::array<int32_t, 41> words{};
    for (int32_t v = 0; v <= 40; ++v) {
        if (v < 7) {
            words[v] = -1;
            continue;
        }
        int32_t r = v << 12;
        for (int32_t i = 5; i >= 0; --i)
            if (r & (1 << (i + 12))) r ^= 0x1F25 << i;
        words[v] = (v << 12) | r;
    }
    return words;
}

}  // namespace qrtables_detail

// Entry i is a^i; entries 0..254 run through every non-zero element, 255 is 1 again.
inline constexpr std::array<uint8_t, 256> GfExp = qrtables_detail::MakeGfExp();
// Entry v is i with a^i = v; entry 0 is unused.
inline constexpr std::array<uint8_t, 256> GfLog = qrtables_detail::MakeGfLog();
// Generator polynomials in exponent form, by error-correction codewords per block.
inline constexpr std::array<std::array<uint8_t, 68>, 69> GeneratorTable = qrtables_detail::MakeGenerators();
// 15-bit format words, indexed by (level indicator << 3) | mask.
inline constexpr std::array<int32_t, 32> FormatWords = qrtables_detail::MakeFormatWords();
// 18-bit version words; -1 for versions without version information.
inline constexpr std::array<int32_t, 41> VersionInfoWords = qrtables_detail::MakeVersionWords();

static_assert(GfExp[8] == 29 && GfExp[254] == 142);
static_assert(GeneratorTable[7][0] == 87 && GeneratorTable[7][6] == 21);
static_assert(FormatWords[0b00000] == 0b101010000010010);  // M, mask 0
static_assert(VersionInfoWords[7] == 0b000111110010010100);
