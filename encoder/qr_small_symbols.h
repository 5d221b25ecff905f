// What versions 1-6 share, worked out at compile time: their function
// patterns (one alignment pattern, no version areas) as module bytes, which
// modules they take.
#pragma once

#include <cstdint>

#include "encoder/qr_mask_patterns.h"

namespace kvadriks {

constexpr int32_t kSmallVersions = 6;
// Each version's drawing at 64 bytes a row: eight- and 32-byte steps over a
// row of up to 41 modules read zeros past the symbol.
constexpr int32_t kSmallStride = 64;
// Their kernels' layouts: pair words with room for a four-word step from
// word 13 on; lines of one word with room for a four-line step from line 41
// on and one line below it; version 1's side, three lines a word.
constexpr int32_t kSmallPaddedPairs = 20;
constexpr int32_t kSmallPaddedLines = 52;
constexpr int32_t kSmallTripleSide = 21;
constexpr int32_t kSmallTripleWords = 12;

// Finders with separators and format areas, the timing lines, the dark
// module and the one alignment pattern of versions 2-6.
constexpr bool SmallFunction(int32_t v, int32_t x, int32_t y) {
    const int32_t n = 17 + 4 * v;
    if (x == 6 || y == 6) return true;
    if ((x < 9 && y < 9) || (x >= n - 8 && y < 9) || (x < 9 && y >= n - 8)) return true;
    const int32_t c = n - 7;
    return v >= 2 && x >= c - 2 && x <= c + 2 && y >= c - 2 && y <= c + 2;
}

// 6 = dark function module, 4 = light function module (reserved areas
// light), 0 = free.
struct SmallTemplates {
    uint8_t rows[kSmallVersions + 1][41 * kSmallStride];
};

constexpr SmallTemplates MakeSmallTemplates() {
    constexpr uint8_t kFinder[7][7] = {
        {6, 6, 6, 6, 6, 6, 6}, {6, 4, 4, 4, 4, 4, 6}, {6, 4, 6, 6, 6, 4, 6}, {6, 4, 6, 6, 6, 4, 6},
        {6, 4, 6, 6, 6, 4, 6}, {6, 4, 4, 4, 4, 4, 6}, {6, 6, 6, 6, 6, 6, 6},
    };
    constexpr uint8_t kAlignment[5][5] = {
        {6, 6, 6, 6, 6}, {6, 4, 4, 4, 6}, {6, 4, 6, 4, 6}, {6, 4, 4, 4, 6}, {6, 6, 6, 6, 6},
    };
    SmallTemplates t{};
    for (int32_t v = 1; v <= kSmallVersions; ++v) {
        const int32_t n = 17 + 4 * v;
        uint8_t* m = t.rows[v];
        auto at = [m](int32_t row, int32_t column) -> uint8_t& { return m[row * kSmallStride + column]; };
        for (int32_t i = 0; i < 7; ++i) {
            for (int32_t j = 0; j < 7; ++j) {
                at(i, j) = kFinder[i][j];
                at(i, n - 1 - j) = kFinder[i][j];
                at(n - 1 - i, j) = kFinder[i][j];
            }
        }
        for (int32_t i = 0; i <= 7; ++i) {
            at(i, 7) = at(7, i) = at(i, n - 8) = at(n - 8, i) = at(n - 1 - i, 7) = at(7, n - 1 - i) = 4;
        }
        if (v >= 2)
            for (int32_t i = 0; i < 5; ++i)
                for (int32_t j = 0; j < 5; ++j) at(n - 9 + i, n - 9 + j) = kAlignment[i][j];
        for (int32_t i = 7; i <= n - 9; ++i) at(i, 6) = at(6, i) = i % 2 == 0 ? 6 : 4;
        // The format areas (column 8 and row 8 by the finders) and the dark module.
        for (int32_t i = 0; i <= 8; ++i) {
            at(i, 8) |= 4;
            at(8, i) |= 4;
        }
        for (int32_t i = 0; i < 8; ++i) {
            at(n - 1 - i, 8) |= 4;
            at(8, n - 1 - i) |= 4;
        }
    }
    return t;
}
inline constexpr SmallTemplates kSmallTemplates = MakeSmallTemplates();

// The drawing and the module map agree on which modules are free.
constexpr bool SmallTemplatesMatchTheMap() {
    for (int32_t v = 1; v <= kSmallVersions; ++v) {
        const int32_t n = 17 + 4 * v;
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < kSmallStride; ++x) {
                const uint8_t b = kSmallTemplates.rows[v][y * kSmallStride + x];
                if (x >= n ? b != 0 : (b != 0) != SmallFunction(v, x, y)) return false;
            }
    }
    return true;
}
static_assert(SmallTemplatesMatchTheMap());

}  // namespace kvadriks
