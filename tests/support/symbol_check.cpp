/*
 * Checks a finished symbol module by module against geometry and check words worked out here with
 * plain arithmetic. CheckSymbol drives everything: AlignmentCentres tells it where the small
 * patterns sit, while FormatWord and VersionWord, both built on Remainder, give the bits to
 * expect. The version and side are tested first because every later coordinate derives from them,
 * and the first mismatch ends the check with its message. Data and error correction modules are
 * not judged.
 */
#include "tests/support/symbol_check.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace testsupport {

namespace {

// Long division without carries: each set bit from the top down is cancelled by XORing in the
// shifted generator, leaving checkBits low bits. For version 7, 0x7000 ^ (0x1F25 << 2) = 0xC94, so
// VersionWord gives 0x7C94.
int Remainder(int value, int dataBits, int generator, int checkBits) {
    int v = value << checkBits;
    for (int i = dataBits - 1; i >= 0; --i)
        if (v >> (i + checkBits) & 1) v ^= generator << i;
    return v;
}

// Centres of the alignment patterns along one axis.
std::vector<int> AlignmentCentres(int version) {
    if (version == 1) return {};
    int n = 17 + 4 * version;
    int count = version / 7 + 2;
    // Rounded to an even step; version 7 gives 35 / 4 * 2 = 16 and centres 6, 22, 38. Version 32
    // is set by hand because the formula would yield 28.
    int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (2 * count - 2) * 2;
    std::vector<int> centres(count);
    centres[0] = 6;
    // Filled from the far end, so any unevenness falls in the gap after 6.
    for (int i = count - 1, pos = n - 7; i >= 1; --i, pos -= step) centres[i] = pos;
    return centres;
}

}  // namespace

int FormatWord(ErrorCorrectionLevel level, int mask) {
    // The XOR swaps level values 0 with 1 and 2 with 3. The mask must be 0-7, or it would spill
    // into the level bits.
    int data = (static_cast<int>(level) ^ 1) << 3 | mask;
    return (data << 10 | Remainder(data, 5, 0x537, 10)) ^ 0x5412;
}

int VersionWord(int version) { return version << 12 | Remainder(version, 6, 0x1F25, 12); }

std::string CheckSymbol(const QrEncoder& e) {
    int v = e.version;
    if (v < 1 || v > 40) return "version out of range";
    int n = e.Size();
    if (n != 17 + 4 * v) return "side is not 17 + 4 * version";
    const uint8_t* m = e.Modules();
    // Only the flags a symbol module may carry (the bytes outside the square are unspecified).
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (m[y * QrEncoder::kStride + x] & ~(ModuleFlags::Data | ModuleFlags::Dark | ModuleFlags::Function))
                return "module byte with a flag outside ModuleFlags";
    auto dark = [&](int x, int y) { return e.IsDark(x, y); };

    // Finders with their separators, at the three corners.
    const int corners[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (const auto& c : corners)
        for (int dy = -1; dy <= 7; ++dy)
            for (int dx = -1; dx <= 7; ++dx) {
                int x = c[0] + dx, y = c[1] + dy;
                if (x < 0 || y < 0 || x >= n || y >= n) continue;
                // Distance from the finder's centre in square rings: 4 is the light separator, 3
                // the dark border, 2 light, 1 and 0 the dark core.
                int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
                bool want = ring == 0 || ring == 1 || ring == 3;
                if (dark(x, y) != want) return "finder pattern damaged";
            }
    for (int i = 8; i < n - 8; ++i)
        if (dark(i, 6) != (i % 2 == 0) || dark(6, i) != (i % 2 == 0)) return "timing pattern damaged";

    std::vector<int> centres = AlignmentCentres(v);
    for (int cy : centres)
        for (int cx : centres) {
            // These three positions fall on the finders, so no pattern is drawn there. Version 2,
            // with centres 6 and 18, keeps only (18, 18).
            if ((cx == 6 && cy == 6) || (cx == 6 && cy == n - 7) || (cx == n - 7 && cy == 6)) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    int ring = std::max(std::abs(dx), std::abs(dy));
                    if (dark(cx + dx, cy + dy) != (ring != 1)) return "alignment pattern damaged";
                }
        }

    if (e.mask < 0 || e.mask > 7) return "mask not 0-7 after encode";
    int format = FormatWord(e.level, e.mask);
    for (int j = 0; j < 15; ++j) {
        bool bit = format >> j & 1;
        // Both copies step over the timing line at 6: here bit 5 is at row 5 and bit 6 at row 7.
        // Bits 8-14 continue at rows n - 7 to n - 1, just below the dark module.
        int ay = j < 6 ? j : j < 8 ? j + 1 : n - 15 + j;  // copy A down column 8
        int bx = j < 8 ? n - 1 - j : j == 8 ? 7 : 14 - j;  // copy B along row 8
        if (dark(8, ay) != bit) return "format information (column 8) wrong";
        if (dark(bx, 8) != bit) return "format information (row 8) wrong";
    }
    if (!dark(8, n - 8)) return "dark module not dark";
    if (v >= 7) {
        int word = VersionWord(v);
        for (int j = 0; j < 18; ++j) {
            bool bit = word >> j & 1;
            // Bits fill a block 6 by 3, three to a column here; the top right copy is its
            // transpose.
            if (dark(j / 3, n - 11 + j % 3) != bit) return "version information (bottom left) wrong";
            if (dark(n - 11 + j % 3, j / 3) != bit) return "version information (top right) wrong";
        }
    }
    return {};
}

}  // namespace testsupport
