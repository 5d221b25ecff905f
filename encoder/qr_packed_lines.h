// The symbol as packed lines of bits, one flag of every module, for the mask
// stage: rows straight from the matrix, columns by transposition.
#pragma once

#include <cstdint>

namespace kvadriks {

// One line of up to 177 modules packed into three words, column x at bit
// x % 64 of word x / 64; bits past the symbol are always 0.
struct PackedLine {
    uint64_t w[3];
};

constexpr int32_t kLineWords = 3;
constexpr int32_t kPackedLines = 64 * kLineWords;  // room for the transposition

// Bits 0 .. n - 1.
constexpr PackedLine Ones(int32_t n) {
    PackedLine l{};
    for (int32_t i = 0; i < kLineWords; ++i) {
        const int32_t bits = n - 64 * i;
        l.w[i] = bits >= 64 ? ~uint64_t(0) : bits > 0 ? (uint64_t(1) << bits) - 1 : 0;
    }
    return l;
}

// Ones(n) for n = 0 .. 177 as data, for the kernel files built for other
// instruction sets, which call no inline function of a shared header.
struct OnesTable {
    PackedLine of[178];
};
constexpr OnesTable MakeOnesTable() {
    OnesTable t{};
    for (int32_t n = 0; n < 178; ++n) t.of[n] = Ones(n);
    return t;
}
inline constexpr OnesTable kOnes = MakeOnesTable();

// The first n lines (lines past them all 0) into columns; only the 64 x 64
// blocks that hold modules are moved, the rest of columns is left as it was.
void Transpose(const PackedLine* lines, int32_t n, PackedLine* columns);

// Packs the Data, Dark and Function flags of every module of the n x n
// symbol (stride 177) into rows, eight modules a step; rows n .. the end of
// the last 64-row block (32 rows for n <= 32) are cleared for Transpose.
void PackFlags(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function);

}  // namespace kvadriks
