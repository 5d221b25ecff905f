// rMQR function patterns and format information.
#include "encoder/qr_family.h"
#include "encoder/qr_tables.h"

namespace kvadriks {

namespace {

// The format information's two masks: beside the finder, beside the sub-finder.
constexpr int32_t kFinderSideMask = 0x1FAB2;
constexpr int32_t kSubFinderSideMask = 0x20A7B;

// BCH (18, 6) with the generator of the QR Code version information.
constexpr int32_t FormatWord(int32_t data) {
    int32_t r = data << 12;
    for (int32_t i = 5; i >= 0; --i)
        if (r & (1 << (i + 12))) r ^= 0x1F25 << i;
    return (data << 12) | r;
}

// Bit i (0 least significant) beside the finder: columns 8-10 rows 1-5 down
// each column, then column 11 rows 1-3; beside the sub-finder the same walk
// from column W-8 row H-6, its last three along row H-6.
ModulePosition FinderSide(int32_t i) { return i < 15 ? ModulePosition{1 + i % 5, 8 + i / 5} : ModulePosition{i - 14, 11}; }
ModulePosition SubFinderSide(int32_t i, int32_t w, int32_t h) {
    return i < 15 ? ModulePosition{h - 6 + i % 5, w - 8 + i / 5} : ModulePosition{h - 6, w - 20 + i};
}

}  // namespace

void QrFamilyEncoder::DrawRmqrPatterns() {
    const uint8_t dark = ModuleFlags::Function | ModuleFlags::Dark;
    const uint8_t light = ModuleFlags::Function;
    auto timing = [&](int32_t i) { return i % 2 == 0 ? dark : light; };
    // Timing along all four edges; the patterns below overwrite it.
    for (int32_t x = 0; x < width; ++x) {
        At(x, 0) = timing(x);
        At(x, height - 1) = timing(x);
    }
    for (int32_t y = 0; y < height; ++y) {
        At(0, y) = timing(y);
        At(width - 1, y) = timing(y);
    }
    // Finder and its separator.
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x) At(x, y) = FinderTemplate[y][x];
    for (int32_t y = 0; y < 8 && y < height; ++y) At(7, y) = light;
    if (height > 7)
        for (int32_t x = 0; x < 8; ++x) At(x, 7) = light;
    // Alignment patterns at the top and bottom edges, joined by timing.
    int32_t columns[4];
    const int32_t count = RmqrAlignmentColumns(width, columns);
    for (int32_t c = 0; c < count; ++c) {
        const int32_t cx = columns[c];
        for (int32_t y = 3; y < height - 3; ++y) At(cx, y) = timing(y);
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const uint8_t t = dx == 0 && dy == 0 ? light : dark;
                At(cx + dx, 1 + dy) = t;
                At(cx + dx, height - 2 + dy) = t;
            }
    }
    // Sub-finder in the bottom-right corner.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) At(width - 5 + x, height - 5 + y) = AlignmentTemplate[y][x];
    // Corner marks: top right, and bottom left below the separator.
    At(width - 2, 0) = dark;
    At(width - 2, 1) = light;
    At(width - 1, 1) = dark;
    if (height > 7) At(1, height - 1) = dark;
    if (height > 9) {
        At(0, height - 2) = dark;
        At(1, height - 2) = light;
    }
    // Format information areas.
    for (int32_t i = 0; i < 18; ++i) {
        const ModulePosition l = FinderSide(i);
        const ModulePosition r = SubFinderSide(i, width, height);
        At(l.column, l.row) = light;
        At(r.column, r.row) = light;
    }
}

void QrFamilyEncoder::WriteRmqrFormat() {
    const int32_t data = (level == ErrorCorrectionLevel::H ? 1 << 5 : 0) | chosen;
    const int32_t word = FormatWord(data);
    const int32_t left = word ^ kFinderSideMask;
    const int32_t right = word ^ kSubFinderSideMask;
    for (int32_t i = 0; i < 18; ++i) {
        const bool l = (left >> i) & 1;
        const bool r = (right >> i) & 1;
        const ModulePosition lp = FinderSide(i);
        const ModulePosition rp = SubFinderSide(i, width, height);
        At(lp.column, lp.row) = uint8_t(ModuleFlags::Function | (l ? ModuleFlags::Dark : 0));
        At(rp.column, rp.row) = uint8_t(ModuleFlags::Function | (r ? ModuleFlags::Dark : 0));
    }
}

}  // namespace kvadriks
