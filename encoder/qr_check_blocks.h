// What the Reed-Solomon kernels of every instruction set share: the
// generators' coefficients as bytes of a register, and the walk over a
// level's blocks, four side by side and then the rest.
//
// Everything here has internal linkage (as in qr_penalty_terms.h): each
// kernel file gets its own copy, built for its own instruction set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "encoder/qr_tables.h"

namespace kvadriks {
namespace {

// Generator n's coefficients alpha^g as bytes 0 .. n - 1 of a row of kBytes,
// for n from kFrom to kBytes (the rows below kFrom are 0).
template <int32_t kFrom, int32_t kBytes>
struct GeneratorRows {
    uint8_t g[kBytes + 1][kBytes];
};
template <int32_t kFrom, int32_t kBytes>
constexpr GeneratorRows<kFrom, kBytes> MakeGeneratorRows() {
    GeneratorRows<kFrom, kBytes> t{};
    for (int32_t n = kFrom; n <= kBytes; ++n)
        for (int32_t i = 0; i < n; ++i) t.g[n][i] = GfExp[GeneratorTable[size_t(n)][size_t(i)]];
    return t;
}

// Every block of the level, n check codewords each: divide(blocks, data, k,
// ec) with blocks a std::integral_constant of 1-4.
template <class Divide>
inline __attribute__((always_inline)) void DivideLevel(const LevelInfo& info, int32_t n, const uint8_t* data,
                                                       uint8_t* ec, Divide divide) {
    for (int32_t g = 0; g < info.groupCount; ++g) {
        const BlockGroup& group = info.groups[g];
        const int32_t k = group.dataCodewords;
        int32_t b = 0;
        for (; b + 4 <= group.blocks; b += 4, data += 4 * k, ec += 4 * n)
            divide(std::integral_constant<int32_t, 4>{}, data, k, ec);
        switch (group.blocks - b) {
            case 3: divide(std::integral_constant<int32_t, 3>{}, data, k, ec); break;
            case 2: divide(std::integral_constant<int32_t, 2>{}, data, k, ec); break;
            case 1: divide(std::integral_constant<int32_t, 1>{}, data, k, ec); break;
            default: break;
        }
        data += (group.blocks - b) * k;
        ec += (group.blocks - b) * n;
    }
}

}  // namespace
}  // namespace kvadriks
