// Micro QR function patterns, mask choice and format information.
#include "encoder/qr_family.h"
#include "encoder/qr_tables.h"

namespace kvadriks {

namespace {

constexpr int32_t kFormatMask = 0x4445;

// Symbol number of (version, level) in the format information.
constexpr int32_t kSymbolNumber[5][3] = {{}, {0, 0, 0}, {1, 2, 0}, {3, 4, 0}, {5, 6, 7}};

// Bit 14 first: along row 8 from column 1, then up column 8 to row 1.
constexpr ModulePosition kFormatPositions[15] = {
    {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 6}, {8, 7}, {8, 8},
    {7, 8}, {6, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}};

constexpr int32_t FormatWord(int32_t data) {
    int32_t v = data << 10;
    for (int32_t i = 4; i >= 0; --i)
        if (v & (1 << (i + 10))) v ^= 0x537 << i;
    return ((data << 10) | v) ^ kFormatMask;
}

}  // namespace

void QrFamilyEncoder::DrawMicroQrPatterns() {
    const uint8_t dark = ModuleFlags::Function | ModuleFlags::Dark;
    const uint8_t light = ModuleFlags::Function;
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x) At(x, y) = FinderTemplate[y][x];
    for (int32_t i = 0; i <= 7; ++i) {
        At(7, i) = light;
        At(i, 7) = light;
    }
    // Timing along the top row and the left column. A Micro QR symbol is
    // square and at most kRows wide; the bound says so to the compiler too.
    for (int32_t i = 8; i < width && i < kRows; ++i) {
        At(i, 0) = i % 2 == 0 ? dark : light;
        At(0, i) = i % 2 == 0 ? dark : light;
    }
    for (const ModulePosition& p : kFormatPositions) At(p.column, p.row) = light;
}

// The standard's score: with SUM1 and SUM2 the dark modules of the right
// column and the bottom row (timing modules left out), 16 * min + max.
// Only those two edges count, so each mask is scored on them alone (all data
// modules but the timing ends) and just the chosen one applied.
int32_t QrFamilyEncoder::MicroQrMaskScore(int32_t m) const {
    auto dark = [&](int32_t x, int32_t y) {
        const uint8_t module = modules[y * kStride + x];
        return ((module & ModuleFlags::Data) != 0) != MaskFlips(m, x, y);
    };
    int32_t right = 0;
    int32_t bottom = 0;
    for (int32_t i = 1; i < width; ++i) {
        right += dark(width - 1, i) ? 1 : 0;
        bottom += dark(i, height - 1) ? 1 : 0;
    }
    return right <= bottom ? 16 * right + bottom : 16 * bottom + right;
}

void QrFamilyEncoder::SelectMicroQrMask() {
    if (mask >= 0 && mask <= 3) {
        chosenMask = mask;
    } else {
        int32_t bestScore = -1;
        for (int32_t m = 0; m < 4; ++m) {
            const int32_t score = MicroQrMaskScore(m);
            if (score > bestScore) {
                bestScore = score;
                chosenMask = m;
            }
        }
    }
    ApplyMask(chosenMask);
}

void QrFamilyEncoder::WriteMicroQrFormat() {
    const int32_t number = kSymbolNumber[chosen][int32_t(level)];
    const int32_t word = FormatWord(number << 2 | chosenMask);
    for (int32_t i = 0; i < 15; ++i) {
        const ModulePosition& p = kFormatPositions[i];
        const bool dark = (word >> (14 - i)) & 1;
        At(p.column, p.row) = uint8_t(ModuleFlags::Function | (dark ? ModuleFlags::Dark : 0));
    }
}

}  // namespace kvadriks
