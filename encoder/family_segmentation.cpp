// Least-bits segmentation of a text for a Micro QR or rMQR version: the modes
// the version has, its indicator and count widths, searched exactly.
#include <utility>

#include "encoder/qr_family.h"
#include "encoder/qr_tables.h"

namespace {

constexpr int32_t kUnreached = 1 << 29;
// Sixths of a bit per character: 10/3, 11/2, 8 and 13 (per two bytes).
constexpr int32_t kSixths[4] = {20, 33, 48, 78};

int32_t RoundUp(int32_t sixths) { return (sixths + 5) / 6 * 6; }

// The double-byte characters a Kanji segment can hold: a lead byte of the
// Kanji ranges and a trail byte in 0x40-0xFC but 0x7F, below 0xEBC0.
bool KanjiPairAt(const uint8_t* s, int32_t pos, int32_t length) {
    if (pos + 1 >= length || ByteClassTable[s[pos]] != EncodingMode::Kanji) return false;
    const int32_t lead = s[pos];
    const int32_t trail = s[pos + 1];
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    return !(lead == 0xEB && trail >= 0xC0);
}

}  // namespace

int32_t FamilySegmentBits(const FamilyVersionInfo& info, EncodingMode mode, int32_t count) {
    int32_t bits = info.modeBits + info.countBits[int32_t(mode)];
    switch (mode) {
        case EncodingMode::Numeric: return bits + 10 * (count / 3) + (count % 3 == 1 ? 4 : count % 3 == 2 ? 7 : 0);
        case EncodingMode::Alphanumeric: return bits + 11 * (count / 2) + (count % 2 ? 6 : 0);
        case EncodingMode::Byte: return bits + 8 * count;
        case EncodingMode::Kanji: return bits + 13 * (count / 2);
    }
    return bits;
}

// cost[i * 4 + m]: least sixths for the first i bytes with a segment of mode m
// open at i; from[i * 4 + m] is the mode the segment of m starting at i
// follows, -1 where the segment of m goes on through i, -2 at the start.
int32_t QrFamilyEncoder::Segmentate(int32_t v) {
    const FamilyVersionInfo& info = Info(v);
    const uint8_t* s = inputText;
    const int32_t length = inputLength;
    segmentCount = 0;
    if (length == 0) return 0;
    bool allowed[4] = {};
    for (int32_t m = 0; m < info.modeCount; ++m) allowed[m] = !byteModeOnly || m == int32_t(EncodingMode::Byte);
    int32_t header[4];
    for (int32_t m = 0; m < 4; ++m) header[m] = 6 * (info.modeBits + info.countBits[m]);

    for (int32_t m = 0; m < 4; ++m) {
        cost[m] = allowed[m] ? header[m] : kUnreached;
        from[m] = -2;
    }
    for (int32_t i = 1; i <= length; ++i)
        for (int32_t m = 0; m < 4; ++m) cost[i * 4 + m] = kUnreached;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t c = s[i];
        int32_t* here = cost + i * 4;
        int32_t* next = cost + (i + 1) * 4;
        auto extend = [&](int32_t m, int32_t step) {
            if (!allowed[m] || here[m] >= kUnreached) return;
            const int32_t value = here[m] + kSixths[m];
            if (value < cost[(i + step) * 4 + m]) {
                cost[(i + step) * 4 + m] = value;
                from[(i + step) * 4 + m] = -1;
            }
        };
        if (c >= '0' && c <= '9') extend(0, 1);
        if (c < 128 && AlnumValueTable[size_t(c)] >= 0) extend(1, 1);
        extend(2, 1);
        if (KanjiPairAt(s, i, length)) extend(3, 2);
        // A new segment may start after byte i: from the cheapest open one.
        int32_t best = kUnreached;
        int32_t bestMode = -1;
        for (int32_t m = 0; m < 4; ++m)
            if (next[m] < kUnreached && RoundUp(next[m]) < best) {
                best = RoundUp(next[m]);
                bestMode = m;
            }
        if (bestMode < 0 || i + 1 == length) continue;
        for (int32_t m = 0; m < 4; ++m) {
            if (!allowed[m] || m == bestMode) continue;
            if (best + header[m] < next[m]) {
                next[m] = best + header[m];
                from[(i + 1) * 4 + m] = int8_t(bestMode);
            }
        }
    }

    int32_t mode = -1;
    int32_t best = kUnreached;
    for (int32_t m = 0; m < 4; ++m)
        if (cost[length * 4 + m] < best) {
            best = cost[length * 4 + m];
            mode = m;
        }
    if (mode < 0) return -1;

    // Walk back: the segments come out last first.
    int32_t end = length;
    int32_t pos = length;
    for (;;) {
        const int32_t f = from[pos * 4 + mode];
        if (f == -1) {
            pos -= mode == int32_t(EncodingMode::Kanji) ? 2 : 1;
            continue;
        }
        if (end > pos) {
            segmentMode[segmentCount] = uint8_t(mode);
            segmentStart[segmentCount] = int16_t(pos);
            segmentLength[segmentCount] = int16_t(end - pos);
            ++segmentCount;
        }
        if (f == -2) break;
        end = pos;
        mode = f;
    }
    int32_t bits = 0;
    for (int32_t a = 0, b = segmentCount - 1; a < b; ++a, --b) {
        std::swap(segmentMode[a], segmentMode[b]);
        std::swap(segmentStart[a], segmentStart[b]);
        std::swap(segmentLength[a], segmentLength[b]);
    }
    for (int32_t k = 0; k < segmentCount; ++k) {
        const EncodingMode m = EncodingMode(segmentMode[k]);
        const int32_t count = m == EncodingMode::Kanji ? segmentLength[k] / 2 : segmentLength[k];
        if (count >= (1 << info.countBits[int32_t(m)])) return -1;  // the count field cannot say it
        bits += FamilySegmentBits(info, m, segmentLength[k]);
    }
    return bits;
}
