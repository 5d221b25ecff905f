// Mask choice by penalty score, and the format and version information.
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

namespace {

bool MaskCondition(int32_t m, int32_t i, int32_t j) {
    switch (m) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        case 7: return ((i * j) % 3 + (i + j) % 2) % 2 == 0;
        default: return false;
    }
}

}  // namespace

void QrEncoder::ApplyMask(int32_t m) {
    const int32_t n = Size();
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            uint8_t& module = modules[i * kStride + j];
            if (module & ModuleFlags::Function) continue;
            // Recolour from the data bit, so masks can follow one another.
            const bool dark = (module & ModuleFlags::Data) != MaskCondition(m, i, j);
            module = uint8_t((module & ~ModuleFlags::Dark) | (dark ? ModuleFlags::Dark : 0));
        }
    }
}

void QrEncoder::SelectAndApplyMask() {
    // Anything outside 0-7 asks for the automatic choice.
    if (mask >= 0 && mask <= 7) {
        ApplyMask(mask);
        return;
    }
    int32_t best = 0;
    int32_t chosen = 0;
    for (int32_t m = 0; m < 8; ++m) {
        ApplyMask(m);
        const int32_t s = MaskPenalty();
        if (m == 0 || s < best) {
            best = s;
            chosen = m;
        }
    }
    mask = chosen;
    ApplyMask(chosen);
}

// This system's own scoring: long runs, 2x2 blocks, 1:1:3:1:1 patterns with
// one light module (or the edge) on each side, and the share of dark modules.
QrEncoder::PenaltyTerms QrEncoder::MaskPenaltyTerms() const {
    const int32_t n = Size();
    auto dark = [this](int32_t x, int32_t y) { return (modules[y * kStride + x] & ModuleFlags::Dark) != 0; };
    int32_t runs = 0;
    int32_t blocks = 0;
    int32_t finders = 0;
    int32_t darkCount = 0;

    for (int32_t pass = 0; pass < 2; ++pass) {
        // pass 0 walks rows, pass 1 columns; a is the line, b the place along it
        auto get = [&](int32_t a, int32_t b) { return pass == 0 ? dark(b, a) : dark(a, b); };
        for (int32_t a = 0; a < n; ++a) {
            int32_t length = 0;
            bool colour = false;
            for (int32_t b = 0; b < n; ++b) {
                const bool c = get(a, b);
                if (b > 0 && c == colour) {
                    ++length;
                    continue;
                }
                if (length >= 5) runs += length - 2;
                colour = c;
                length = 1;
            }
            if (length >= 5) runs += length - 2;

            for (int32_t b = 0; b + 7 <= n; ++b) {
                static constexpr bool kPattern[7] = {true, false, true, true, true, false, true};
                bool match = true;
                for (int32_t k = 0; k < 7 && match; ++k) match = get(a, b + k) == kPattern[k];
                if (!match) continue;
                if (b > 0 && get(a, b - 1)) continue;
                if (b + 7 < n && get(a, b + 7)) continue;
                finders += 40;
            }
        }
    }

    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            if (dark(x, y)) ++darkCount;
            if (x + 1 < n && y + 1 < n) {
                const bool c = dark(x, y);
                if (dark(x + 1, y) == c && dark(x, y + 1) == c && dark(x + 1, y + 1) == c) blocks += 3;
            }
        }
    }
    const int32_t p = 100 * darkCount / (n * n);
    const int32_t distance = p > 50 ? p - 50 : 50 - p;
    return PenaltyTerms{runs, blocks, finders, distance / 5 * 10};
}

int32_t QrEncoder::MaskPenalty() const {
    const PenaltyTerms t = MaskPenaltyTerms();
    return t.runs + t.blocks + t.finders + t.proportion;
}

void QrEncoder::WriteFormatAndVersionInfo() {
    const int32_t n = Size();
    auto addDark = [this, n](const ModulePosition& p) {
        modules[((p.row + n) % n) * kStride + (p.column + n) % n] |= ModuleFlags::Dark;
    };
    const int32_t word = FormatWords[((int32_t(level) ^ 1) << 3) | mask];
    for (const auto& copy : FormatPositions)
        for (int32_t j = 0; j < 15; ++j)
            if ((word >> j) & 1) addDark(copy[j]);
    addDark(DarkModulePosition);
    const int32_t versionWord = VersionInfoWords[version];
    if (versionWord == -1) return;
    for (const auto& copy : VersionPositions)
        for (int32_t j = 0; j < 18; ++j)
            if ((versionWord >> j) & 1) addDark(copy[j]);
}
