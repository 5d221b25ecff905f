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
    const uint8_t* text = inputText;
    const int32_t end = pos + remaining;
    auto classAt = [text](int32_t p) { return ByteClassTable[text[p]]; };
    const EncodingMode cur = classAt(pos);
    mode = cur;
    int32_t p = pos;
    for (;;) {
        if (cur == EncodingMode::Kanji) {
            // A Kanji character is two bytes, except a lead byte that ends the text.
            while (p < end && classAt(p) == cur) p += end - p >= 2 ? 2 : 1;
        } else {
            while (p < end && classAt(p) == cur) ++p;
        }
        const int32_t taken = p - pos;
        if (p == end) {
            count = taken;
            return;
        }
        const EncodingMode nxt = classAt(p);
        if (cur == EncodingMode::Kanji || nxt == EncodingMode::Kanji) {
            count = taken;
            return;
        }
        int32_t q = p + 1;
        while (q < end && classAt(q) == nxt) ++q;
        const int32_t run = q - p;
        if (nxt < cur) {
            int32_t split = SegmentBits(cur, taken) + SegmentBits(nxt, run);
            // A run between two stretches of cur also costs cur's header again.
            if (q < end && classAt(q) == cur) split += SegmentBits(cur, 0);
            if (split < SegmentBits(cur, taken + run)) {
                count = taken;
                return;
            }
            p = q;
            continue;
        }
        // A wider run: split here, or take everything so far into the wider mode.
        if (SegmentBits(cur, taken) + SegmentBits(nxt, run) < SegmentBits(nxt, taken + run)) {
            count = taken;
            return;
        }
        count = taken + run;
        mode = nxt;
        return;
    }
}

namespace {

// The characters the stream pass refuses: a bad trail byte, one past the
// Kanji range, or a lead byte that ends the text.
bool KanjiSegmentValid(const uint8_t* s, int32_t count) {
    if (count % 2) return false;
    for (int32_t i = 0; i < count; i += 2) {
        const int32_t lead = s[i];
        const int32_t trail = s[i + 1];
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
        if (lead == 0xEB && trail >= 0xC0) return false;
    }
    return true;
}

}  // namespace

// The segments depend on the version only through the count widths, so one
// walk per width class tells every version of the class what its fit-only
// pass would find: the text fits where its bits do, and a faulty double-byte
// character is raised at the first version that holds every segment up to and
// including the one it is in, as a pass would raise it.
void QrEncoder::ChooseVersion() {
    const int32_t requested = version;
    const int32_t lv = int32_t(level);
    int32_t v = 41;
    if (lv >= 0 && lv <= 3 && inputLength <= kMaxInput) {
        int32_t totalBits = 0;
        int32_t faultBits = -1;  // bits through the first faulty segment; -1: none
        const int32_t* widths = nullptr;
        for (v = 1; v <= 40; ++v) {
            version = v;
            const int32_t* w = VersionTable[v].countBits;
            if (!widths || w[0] != widths[0] || w[1] != widths[1] || w[2] != widths[2] || w[3] != widths[3]) {
                widths = w;
                totalBits = 0;
                faultBits = -1;
                int32_t count = 0;
                EncodingMode mode = EncodingMode::Byte;
                for (int32_t read = 0; read < inputLength; read += count) {
                    NextSegment(read, inputLength - read, count, mode);
                    if (count == 0) break;
                    totalBits += SegmentBits(mode, count);
                    if (faultBits < 0 && mode == EncodingMode::Kanji && !KanjiSegmentValid(inputText + read, count))
                        faultBits = totalBits;
                }
            }
            const int32_t capacity = 8 * VersionTable[v].levels[lv].dataCodewords;
            if (faultBits >= 0 && faultBits <= capacity) throw EVyQRKanjiCode();
            if (totalBits <= capacity) break;
        }
    }
    minimalVersion = v;
    if (!autoVersion)
        version = requested;
    else
        version = v > maxVersion ? maxVersion : v;
}
