// Segmentation by bit cost, and the choice of the smallest version that fits.
#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

int32_t QrEncoder::SegmentBits(EncodingMode mode, int32_t count) const {
    int32_t bits = 4 + VersionTable[version].countBits[int32_t(mode)];
    switch (mode) {
        case EncodingMode::Numeric:
            bits += 10 * (count / 3) + (count % 3 == 1 ? 4 : count % 3 == 2 ? 7 : 0);
            break;
        case EncodingMode::Alphanumeric:
            bits += 11 * (count / 2) + (count % 2 ? 6 : 0);
            break;
        case EncodingMode::Byte:
            bits += 8 * count;
            break;
        case EncodingMode::Kanji:
            bits += 13 * (count / 2);
            break;
    }
    return bits;
}

// Greedy: extend the current mode, then weigh the run of the next class
// against absorbing it. Ties merge, so every comparison is strict.
void QrEncoder::NextSegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode) const {
    count = 0;
    if (remaining <= 0) return;
    if (byteModeOnly) {
        count = remaining;
        mode = EncodingMode::Byte;
        return;
    }
    auto classAt = [this](int32_t p) { return ByteClassTable[inputText[p]]; };
    int32_t p = pos;
    int32_t r = remaining;
    const EncodingMode cur = classAt(p);
    mode = cur;
    for (;;) {
        while (r > 0 && classAt(p) == cur) {
            // A Kanji character is two bytes, except a lead byte that ends the text.
            int32_t take = cur == EncodingMode::Kanji && r >= 2 ? 2 : 1;
            count += take;
            p += take;
            r -= take;
        }
        if (r == 0) return;
        const EncodingMode nxt = classAt(p);
        if (cur == EncodingMode::Kanji || nxt == EncodingMode::Kanji) return;
        int32_t run = 0;
        while (r > 0 && classAt(p) == nxt) {
            ++run;
            ++p;
            --r;
        }
        if (nxt < cur) {
            int32_t split = SegmentBits(cur, count) + SegmentBits(nxt, run);
            // A run between two stretches of cur also costs cur's header again.
            if (r > 0 && classAt(p) == cur) split += SegmentBits(cur, 0);
            if (split < SegmentBits(cur, count + run)) return;
            count += run;
            continue;
        }
        // A wider run: split here, or take everything so far into the wider mode.
        if (SegmentBits(cur, count) + SegmentBits(nxt, run) < SegmentBits(nxt, count + run)) return;
        count += run;
        mode = nxt;
        return;
    }
}

void QrEncoder::ChooseVersion() {
    const int32_t requested = version;
    int32_t v = 1;
    for (; v <= 40; ++v) {
        version = v;
        if (WriteDataStream(true)) break;
    }
    minimalVersion = v;
    if (!autoVersion)
        version = requested;
    else
        version = v > maxVersion ? maxVersion : v;
}
