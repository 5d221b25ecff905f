// Eight neighbouring module bytes read as one word, and one flag of each
// gathered into a byte: how the mask stage and the bitmap builder walk rows.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kvadriks {

// Bytes p[0] .. p[7] with p[k] in bits 8k .. 8k + 7, on any byte order.
inline uint64_t LoadLittleEndian64(const uint8_t* p) {
    uint64_t v;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        v = 0;
        for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
    }
    return v;
}

// A word whose bytes k .. 7 in memory order (k 1-7) are 0xFF, the others 0:
// the high bytes of the word on a little-endian machine, the low ones on a
// big-endian one.
inline uint64_t BytesFrom(int k) {
    if constexpr (std::endian::native == std::endian::little) return ~uint64_t(0) << (8 * k);
    else return ~uint64_t(0) >> (8 * k);
}

// Bit k of the result is bit `flag` (0-7) of byte k of group.
inline uint64_t Gather8(uint64_t group, int flag) {
    return (((group >> flag) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}

}  // namespace kvadriks
