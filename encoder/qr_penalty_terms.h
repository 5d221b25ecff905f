// This system's penalty terms as bit formulas, written once for every line
// layout and instruction set. A layout's Ops give its word type V and
// And(a, b), AndNot(a, b) = a & ~b, Or, Xor, and Prev<K> / Next<K>: bit x
// of the result is bit x - K / x + K of the same line, the layout's gaps
// and ends reading as light (0).
//
// Everything here has internal linkage: each kernel file, built for its own
// instruction set, gets its own copy, and no copy built for AVX2 can stand
// in for a portable one at link time.
#pragma once

#include <cstdint>

#define KVADRIKS_TERM inline __attribute__((always_inline))

namespace kvadriks {
namespace {

// Runs: five[x] where modules x - 4 .. x share one colour (fromSecond
// clears each line's first module), starts[x] where such a run begins. A
// run of L >= 5 has L - 4 fives and one start: it scores count(five) +
// 2 count(starts) = L - 2.
template <class Ops, class V>
KVADRIKS_TERM void RunBits(V d, V before, V fromSecond, V& five, V& starts) {
    const V same = Ops::AndNot(fromSecond, Ops::Xor(d, before));
    const V two = Ops::And(same, Ops::template Prev<1>(same));
    five = Ops::And(two, Ops::template Prev<2>(two));
    starts = Ops::AndNot(five, Ops::template Prev<1>(five));
}

// Finder-like patterns starting at x: dark, light, dark, dark, dark, light,
// dark with light (or the edge) at x - 1 and x + 7, read as dark-light at
// x, x + 4 and x + 6, two dark at x + 2, light at x - 1. before and after1
// are d's modules x - 1 and x + 1 as the layout reads them. Starts too
// close to a line's end must be masked off where the layout does not clear
// them.
template <class Ops, class V>
KVADRIKS_TERM V FinderBits(V d, V before, V after1) {
    const V darkLight = Ops::AndNot(d, after1);
    const V twoDark = Ops::And(d, after1);
    V f = Ops::AndNot(darkLight, before);
    f = Ops::And(f, Ops::template Next<2>(twoDark));
    return Ops::And(f, Ops::And(Ops::template Next<4>(darkLight), Ops::template Next<6>(darkLight)));
}

// 2 x 2 blocks of one colour with their top-left corner at x of the top
// line: below is the next line as the layout lines it up, after1 the top
// line's module x + 1, tops where a block may start.
template <class Ops, class V>
KVADRIKS_TERM V BlockBits(V top, V below, V after1, V tops) {
    const V vertical = Ops::Xor(top, below);
    const V differs = Ops::Or(Ops::Or(vertical, Ops::template Next<1>(vertical)), Ops::Xor(top, after1));
    return Ops::AndNot(tops, differs);
}

// The weights of the terms, and the dark share's term of d dark modules of n x n.
constexpr int32_t kBlockWeight = 3;
constexpr int32_t kFinderWeight = 40;
constexpr int32_t ProportionTerm(int32_t dark, int32_t n) {
    const int32_t p = 100 * dark / (n * n);  // rounded down before its distance from 50
    const int32_t distance = p > 50 ? p - 50 : 50 - p;
    return distance / 5 * 10;
}

}  // namespace
}  // namespace kvadriks
