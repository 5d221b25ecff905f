// The placement cursor's walk of ISO/IEC 18004: column pairs from the right
// edge leftwards (skipping the vertical timing column), the right module
// before the left one, up the first pair and then alternately down and up,
// past the function modules. One walk for the placement stage at run time
// and for the small symbols' codeword places at compile time.
#pragma once

#include <cstdint>

namespace kvadriks {

struct PlacementCursor {
    int32_t x, y, stepX, stepY;
};

// The bottom-right module of a symbol of n modules, always a data module.
constexpr PlacementCursor FirstPlacement(int32_t n) { return {n - 1, n - 1, -1, -1}; }

// Moves c to the next module that isFunction(x, y) leaves free; x < 0 once
// past the last column pair (nothing is read there).
template <class IsFunction>
constexpr void AdvanceCursor(PlacementCursor& c, int32_t n, IsFunction isFunction) {
    for (;;) {
        c.x += c.stepX;
        if (c.stepX == 1) c.y += c.stepY;
        c.stepX = -c.stepX;
        if (c.y < 0 || c.y >= n) {  // the column pair is finished
            c.x -= 2;
            if (c.x == 6) c.x = 5;  // the vertical timing column
            c.y -= c.stepY;
            c.stepY = -c.stepY;
        }
        if (c.x < 0 || !isFunction(c.x, c.y)) return;
    }
}

}  // namespace kvadriks
