// A plain second reading of the mask rules, one module at a time, for
// checking a finished symbol: its data modules carry the mask its format
// names, and an automatic choice is the lowest penalty of the eight.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoder/qr_encoder.h"

namespace maskref {

inline bool MaskCondition(int32_t m, int32_t i, int32_t j) {  // i row, j column
    switch (m) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        default: return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
    }
}

// Format and version areas and the dark module: light while masks are scored.
inline bool WrittenAfterScoring(int32_t n, int32_t version, int32_t x, int32_t y) {
    if (y == 8 && (x <= 8 || x >= n - 8) && x != 6) return true;
    if (x == 8 && (y <= 8 || y >= n - 8) && y != 6) return true;
    if (version >= 7 && ((y < 6 && x >= n - 11 && x < n - 8) || (x < 6 && y >= n - 11 && y < n - 8))) return true;
    return false;
}

// Colours (1 = dark) of the symbol as they stand while mask m is scored,
// row-major, N x N.
struct Colours {
    int32_t n;
    std::vector<uint8_t> dark;
    bool At(int32_t x, int32_t y) const { return dark[size_t(y) * size_t(n) + size_t(x)]; }
};

inline Colours ScoredColours(const QrEncoder& e, int32_t m) {
    const int32_t n = e.Size();
    const uint8_t* modules = e.Modules();
    Colours c{n, std::vector<uint8_t>(size_t(n) * size_t(n))};
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            uint8_t f = modules[y * QrEncoder::kStride + x];
            bool dark = (f & ModuleFlags::Function) ? !WrittenAfterScoring(n, e.version, x, y) && (f & ModuleFlags::Dark)
                                                    : bool(f & ModuleFlags::Data) != MaskCondition(m, y, x);
            c.dark[size_t(y) * size_t(n) + size_t(x)] = dark;
        }
    return c;
}

inline int32_t Penalty(const Colours& c) {
    const int32_t n = c.n;
    auto at = [&](int32_t x, int32_t y, bool columns) { return columns ? c.At(y, x) : c.At(x, y); };
    int32_t score = 0;
    for (bool columns : {false, true})
        for (int32_t y = 0; y < n; ++y) {
            int32_t run = 0;
            for (int32_t x = 0; x <= n; ++x) {
                if (x < n && x > 0 && at(x, y, columns) == at(x - 1, y, columns)) {
                    ++run;
                    continue;
                }
                if (run >= 5) score += run - 2;
                run = 1;
            }
            static const bool kFinder[7] = {true, false, true, true, true, false, true};
            for (int32_t x = 0; x + 7 <= n; ++x) {
                bool match = (x == 0 || !at(x - 1, y, columns)) && (x + 7 == n || !at(x + 7, y, columns));
                for (int32_t k = 0; k < 7 && match; ++k) match = at(x + k, y, columns) == kFinder[k];
                if (match) score += 40;
            }
        }
    int32_t darkCount = 0;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            bool d = c.At(x, y);
            darkCount += d;
            if (x + 1 < n && y + 1 < n && d == c.At(x + 1, y) && d == c.At(x, y + 1) && d == c.At(x + 1, y + 1))
                score += 3;
        }
    int32_t p = 100 * darkCount / (n * n);
    return score + std::abs(p - 50) / 5 * 10;
}

// Empty when every data module shows its bit under the encoder's mask and,
// when autoChosen, that mask has the lowest penalty (the lower number on a tie).
inline std::string CheckMask(const QrEncoder& e, bool autoChosen) {
    const int32_t n = e.Size();
    const uint8_t* modules = e.Modules();
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            uint8_t f = modules[y * QrEncoder::kStride + x];
            if (!(f & ModuleFlags::Function) &&
                bool(f & ModuleFlags::Dark) != (bool(f & ModuleFlags::Data) != MaskCondition(e.mask, y, x)))
                return "data module (" + std::to_string(x) + ", " + std::to_string(y) + ") not masked by mask " +
                       std::to_string(e.mask);
        }
    if (!autoChosen) return {};
    int32_t best = -1, bestScore = 0;
    for (int32_t m = 0; m < 8; ++m) {
        int32_t s = Penalty(ScoredColours(e, m));
        if (best < 0 || s < bestScore) best = m, bestScore = s;
    }
    if (best != e.mask)
        return "mask " + std::to_string(e.mask) + " chosen; the lowest penalty is mask " + std::to_string(best) +
               " (" + std::to_string(bestScore) + ")";
    return {};
}

}  // namespace maskref
