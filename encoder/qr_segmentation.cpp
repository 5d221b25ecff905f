// Segmentation by bit cost (the greedy rule and the fewest-bits plan), and
// the choice of the smallest version that fits.
#include "encoder/qr_segmentation.h"

#include <array>
#include <cstring>

#include "encoder/qr_encoder.h"
#include "encoder/qr_module_groups.h"
#include "encoder/qr_tables.h"

namespace {

constexpr int32_t kNone = 1 << 28;  // cost of a state no segmentation reaches; sums of two stay in range

// Costs in sixths of a bit, so that a digit (10/3 bits) and an alphanumeric
// character (11/2) are whole numbers; a finished segment is rounded up to
// whole bits, which gives the exact 4 and 7 bits of a last one or two digits
// and the 6 bits of a last alphanumeric character.
constexpr int32_t kDigit6 = 20, kAlnum6 = 33, kByte6 = 48, kKanji6 = 78;

constexpr int32_t Whole6(int32_t sixths) { return (sixths + 5) / 6 * 6; }

// Shift JIS reading of the byte pair at text[i]: a lead byte of any
// double-byte row and a trail byte make one character.
bool DoubleByteAt(const uint8_t* text, int32_t i, int32_t length) {
    if (i + 1 >= length) return false;
    return IsShiftJisLead(text[i]) && IsShiftJisTrail(text[i + 1]);
}

constexpr uint8_t kTrail = 8;  // plan flag while planning: the second byte of a character

// Byte kinds for the uniformity scan: 0 digit, 1 other alphanumeric, 2 any
// other single byte, 3 a byte that may lead a double-byte pair.
constexpr std::array<uint8_t, 256> MakeByteKinds() {
    std::array<uint8_t, 256> kinds{};
    for (int32_t b = 0; b < 256; ++b) {
        const EncodingMode c = ByteClassTable[b];
        kinds[b] = IsShiftJisLead(uint8_t(b))                            ? 3
                   : c == EncodingMode::Numeric                           ? 0
                   : c == EncodingMode::Alphanumeric                      ? 1
                                                                          : 2;
    }
    return kinds;
}

// The per-mode costs of the text's characters when they are all of one
// kind (single[0-2]: digit, other alphanumeric, other byte; a valid or other
// double-byte pair), else nullptr.
const int32_t* UniformUnit(const uint8_t* text, int32_t length, bool shiftJis, const int32_t (*single)[4],
                           const int32_t* validPair, const int32_t* otherPair) {
    static const std::array<uint8_t, 256> kinds = MakeByteKinds();
    const uint8_t first = kinds[text[0]];
    if (first < 3 || !shiftJis) {
        // Single bytes: one kind throughout, no possible lead byte among them.
        const uint8_t kind = first < 3 ? first : 2;
        uint8_t differs = 0;
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t k = kinds[text[i]];
            differs |= uint8_t(k != kind && (shiftJis || k != 3 || kind != 2));
        }
        return differs ? nullptr : single[kind];
    }
    // Double-byte pairs throughout, all valid in Kanji mode or all not.
    if (length % 2) return nullptr;
    const bool valid = KanjiValue(text[0], text[1]) >= 0;
    for (int32_t i = 0; i < length; i += 2)
        if (!DoubleByteAt(text, i, length) || (KanjiValue(text[i], text[i + 1]) >= 0) != valid) return nullptr;
    return valid ? validPair : otherPair;
}

// Segments longer than their count field states are cut, between
// characters; the trail marks are cleared. Returns the plan's bits.
int32_t CutLongSegments(const SegmentCosts& costs, int32_t length, uint8_t* plan) {
    int32_t bits = 0;
    for (int32_t pos = 0; pos < length;) {
        const auto mode = EncodingMode(plan[pos] & SegmentPlan::ModeMask);
        const int32_t limit = MaxSegmentBytes(costs, mode);
        int32_t count = PlannedSegmentLength(plan, pos, length);
        if (count > limit) {
            count = limit;
            if (plan[pos + count] & kTrail) --count;
            plan[pos + count] |= SegmentPlan::Start;
        }
        bits += SegmentBitsFor(costs, mode, count);
        pos += count;
    }
    for (int32_t i = 0; i < length; ++i) plan[i] &= uint8_t(SegmentPlan::ModeMask | SegmentPlan::Start);
    return bits;
}

}  // namespace

SegmentCosts QrSegmentCosts(int32_t version) {
    const int32_t* w = VersionTable[version].countBits;
    return SegmentCosts{4, {w[0], w[1], w[2], w[3]}};
}

int32_t PlannedSegmentLength(const uint8_t* plan, int32_t pos, int32_t length) {
    int32_t p = pos + 1;
    while (p < length && !(plan[p] & SegmentPlan::Start)) ++p;
    return p - pos;
}

// State: the mode of the segment that holds the character just taken; its
// value, the fewest sixths of any segmentation of the text so far whose last
// segment is in that mode and still open. A new segment starts from the best
// state rounded to whole bits. Rounding up is monotone, so the lowest open
// cost of a mode is also the lowest once rounded: the minimum is exact.
// work[c] keeps, for each mode two bits wide, the mode of the character before
// the one starting at byte c on the best path into that mode.
int32_t PlanOptimalSegments(const uint8_t* text, int32_t length, const SegmentCosts& costs, bool shiftJis,
                            uint8_t* work, uint8_t* plan, bool kanjiKept, bool fnc1) {
    if (length <= 0) return 0;
    int32_t header[4];
    for (int32_t m = 0; m < 4; ++m)
        header[m] = costs.countBits[m] > 0 ? 6 * (costs.modeBits + costs.countBits[m]) : kNone;
    if (!shiftJis) header[3] = kNone;
    // Per-character cost of each mode by byte class; kNone where the mode cannot hold it.
    int32_t single[3][4];
    for (int32_t c = 0; c < 3; ++c) {
        single[c][0] = c == 0 ? kDigit6 : kNone;
        single[c][1] = c <= 1 ? kAlnum6 : kNone;
        single[c][2] = kByte6;
        single[c][3] = kNone;
    }
    const int32_t validPair[4] = {kNone, kNone, kanjiKept ? kNone : 2 * kByte6, kKanji6};
    const int32_t otherPair[4] = {kNone, kNone, 2 * kByte6, kNone};

    // One kind of character throughout: the one segment of the mode with the
    // cheapest character is the fewest bits when no plan that starts in
    // another mode can do better, each of its characters costing at least
    // as much.
    if (const int32_t* unit = fnc1 ? nullptr : UniformUnit(text, length, shiftJis, single, validPair, otherPair)) {
        int32_t best = -1;
        for (int32_t m = 0; m < 4; ++m)
            if (header[m] < kNone && unit[m] < kNone && (best < 0 || unit[m] < unit[best])) best = m;
        const int32_t chars = unit == single[0] || unit == single[1] || unit == single[2] ? length : length / 2;
        bool alone = best >= 0;
        for (int32_t m = 0; alone && m < 4; ++m)
            if (m != best && header[m] < kNone && unit[m] < kNone)
                alone = Whole6(header[best] + chars * unit[best]) <=
                        Whole6(header[m] + unit[m] + (chars - 1) * unit[best]);
        if (alone) {
            // Cut where the count field is full, between characters.
            int32_t limit = MaxSegmentBytes(costs, EncodingMode(best));
            if (chars != length) limit -= limit % 2;
            std::memset(plan, best, size_t(length));
            int32_t bits = 0;
            for (int32_t pos = 0; pos < length; pos += limit) {
                plan[pos] |= SegmentPlan::Start;
                bits += SegmentBitsFor(costs, EncodingMode(best), length - pos < limit ? length - pos : limit);
            }
            return bits;
        }
    }

    // Before the first character, every mode stands at zero as a closed segmentation.
    int32_t cost[4] = {kNone, kNone, kNone, kNone};
    int32_t closed = 0, from = 0;
    for (int32_t i = 0; i < length;) {
        const bool pair = shiftJis && DoubleByteAt(text, i, length);
        const int32_t* unit;
        if (pair) {
            unit = KanjiValue(text[i], text[i + 1]) >= 0 ? validPair : otherPair;
            plan[i + 1] = kTrail;
        } else {
            const EncodingMode c = SegmentClass(text, i, fnc1);
            unit = single[c == EncodingMode::Numeric ? 0 : c == EncodingMode::Alphanumeric ? 1 : 2];
        }
        plan[i] = 0;
        uint8_t trace = 0;
        for (int32_t m = 0; m < 4; ++m) {
            // Go on in the open segment, or open a new one after the best closed state.
            // An unreachable state restarts each time, so no sum grows past 3 * kNone.
            const int32_t start = closed + header[m];
            const bool goOn = cost[m] <= start;
            cost[m] = (goOn ? cost[m] : start) + unit[m];
            trace |= uint8_t((goOn ? m : from) << (2 * m));
        }
        work[i] = trace;
        i += pair ? 2 : 1;
        // Rounding up is monotone: the lowest open cost, rounded, is the lowest closed one.
        const int32_t low01 = cost[1] < cost[0] ? cost[1] : cost[0];
        const int32_t low23 = cost[3] < cost[2] ? cost[3] : cost[2];
        const int32_t from01 = cost[1] < cost[0] ? 1 : 0;
        const int32_t from23 = cost[3] < cost[2] ? 3 : 2;
        const int32_t low = low23 < low01 ? low23 : low01;
        from = low23 < low01 ? from23 : from01;
        closed = low < kNone ? Whole6(low) : kNone;
    }
    int32_t best = -1;
    for (int32_t m = 0; m < 4; ++m)
        if (cost[m] < kNone && (best < 0 || Whole6(cost[m]) < Whole6(cost[best]))) best = m;
    if (best < 0) return -1;  // a character that no available mode holds

    // Back from the end: each character gets its mode; a change of mode
    // (and the first character) starts a segment.
    for (int32_t p = length, m = best; p > 0;) {
        const int32_t start = plan[p - 1] & kTrail ? p - 2 : p - 1;
        const int32_t before = (work[start] >> (2 * m)) & 3;
        const bool opens = start == 0 || before != m;
        plan[start] = uint8_t(m | (opens ? SegmentPlan::Start : 0));
        if (p - start == 2) plan[start + 1] = uint8_t(m | kTrail);
        p = start;
        m = before;
    }

    return CutLongSegments(costs, length, plan);
}

int32_t QrEncoder::SegmentBits(EncodingMode mode, int32_t count) const {
    return SegmentBitsFor(QrSegmentCosts(version), mode, count);
}

void QrEncoder::ForEachSegment(SegmentVisitor visit, void* context) const {
    const int32_t length = inputLength < kMaxInput ? inputLength : kMaxInput;
    int32_t count = 0;
    EncodingMode mode = EncodingMode::Byte;
    RunMemo memo;
    for (int32_t pos = 0; pos < length; pos += count) {
        NextSegment(pos, length - pos, count, mode, memo);
        if (count == 0) break;
        visit(context, mode, count, SegmentBits(mode, count));
    }
}

// Greedy: extend the current mode, then weigh the run of the next class
// against absorbing it. Ties merge, so every comparison is strict.
void QrEncoder::NextSegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode,
                            RunMemo& memo) const {
    count = 0;
    if (remaining <= 0) return;
    if (byteModeOnly) {
        count = remaining;
        mode = EncodingMode::Byte;
    } else if (Planned()) {
        if (planKey == 0) return;  // no plan for this text and these settings yet
        mode = EncodingMode(segmentPlan[pos] & SegmentPlan::ModeMask);
        count = PlannedSegmentLength(segmentPlan, pos, pos + remaining);
        return;
    } else {
        GreedySegment(pos, remaining, count, mode, memo);
    }
    // A count field holds only so many characters; the rest starts a new segment.
    const int32_t limit = MaxSegmentBytes(QrSegmentCosts(version), mode);
    if (count > limit) count = limit;
}

void QrEncoder::GreedySegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode,
                              RunMemo& memo) const {
    const uint8_t* text = inputText;
    const int32_t end = pos + remaining;
    const bool kanji = KanjiAllowed();
    const bool gs = fnc1 != 0;
    auto classAt = [text, kanji, gs](int32_t p) {
        const EncodingMode c = SegmentClass(text, p, gs);
        return c == EncodingMode::Kanji && !kanji ? EncodingMode::Byte : c;
    };
    // The end of the run of class c from p (at least one byte of c at p); a
    // Kanji character is two bytes, except a lead byte that ends the text.
    // Short runs are scanned; a long one is looked up in the memo first,
    // where a run of c holding p (at an even distance, for Kanji) ends it.
    constexpr int32_t kShort = 32;
    if (memo.end != end || memo.kanji != kanji || memo.fnc1 != fnc1) {
        memo = RunMemo{};
        memo.end = end;
        memo.kanji = kanji;
        memo.fnc1 = fnc1;
    }
    auto scan = [&](int32_t p, EncodingMode c, int32_t stop) {
        if (c == EncodingMode::Numeric) {
            // Eight digits a step: every high nibble 3, every low one below 10.
            constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0Full;
            for (uint64_t w; p + 8 <= stop; p += 8) {
                std::memcpy(&w, text + p, 8);
                const bool digits = (w & ~kNibbles) == 0x3030303030303030ull &&
                                    (((w & kNibbles) + 0x0606060606060606ull) & 0x1010101010101010ull) == 0;
                if (!digits) break;
            }
        }
        if (c != EncodingMode::Kanji) {
            while (p < stop && classAt(p) == c) ++p;
        } else {
            // Four characters a step: every lead byte (the even bytes) in
            // 0x81-0x9F or 0xE0-0xEB, each tested in its 16-bit lane.
            constexpr uint64_t kLeads = 0x00FF00FF00FF00FFull, kTop = 0x8000800080008000ull;
            constexpr uint64_t kLanes = 0x0001000100010001ull;
            for (; p + 8 <= stop; p += 8) {
                const uint64_t lead = kvadriks::LoadLittleEndian64(text + p) & kLeads;
                const uint64_t from81 = lead + (0x8000 - 0x81) * kLanes, past9F = lead + (0x8000 - 0xA0) * kLanes;
                const uint64_t fromE0 = lead + (0x8000 - 0xE0) * kLanes, pastEB = lead + (0x8000 - 0xEC) * kLanes;
                if ((((from81 & ~past9F) | (fromE0 & ~pastEB)) & kTop) != kTop) break;
            }
            while (p < stop && classAt(p) == c) p += end - p >= 2 ? 2 : 1;
        }
        return p;
    };
    auto runEnd = [&](int32_t p, EncodingMode c) {
        const int32_t from = p;
        p = scan(p, c, end - p > kShort ? p + kShort : end);
        if (p >= end || classAt(p) != c) return p;
        const int32_t stride = c == EncodingMode::Kanji ? 2 : 1;
        for (const RunMemo::Run& r : memo.runs)
            if (r.mode == c && r.from <= from && from < r.to && (from - r.from) % stride == 0) return r.to;
        p = scan(p, c, end);
        memo.runs[memo.next] = RunMemo::Run{from, p, c};
        memo.next = (memo.next + 1) % 4;
        return p;
    };
    const SegmentCosts costs = QrSegmentCosts(version);
    auto bits = [&costs](EncodingMode m, int32_t n) { return SegmentBitsFor(costs, m, n); };
    const EncodingMode cur = classAt(pos);
    mode = cur;
    int32_t p = pos;
    for (;;) {
        if (p < end && classAt(p) == cur) p = runEnd(p, cur);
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
        const int32_t q = runEnd(p, nxt);
        const int32_t run = q - p;
        if (nxt < cur) {
            int32_t split = bits(cur, taken) + bits(nxt, run);
            // A run between two stretches of cur also costs cur's header again.
            if (q < end && classAt(q) == cur) split += bits(cur, 0);
            if (split < bits(cur, taken + run)) {
                count = taken;
                return;
            }
            p = q;
            continue;
        }
        // A wider run: split here, or take everything so far into the wider mode.
        if (bits(cur, taken) + bits(nxt, run) < bits(nxt, taken + run)) {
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
    for (int32_t i = 0; i < count; i += 2)
        if (KanjiValue(s[i], s[i + 1]) < 0) return false;
    return true;
}

int32_t VersionClass(int32_t version) { return version <= 9 ? 1 : version <= 26 ? 2 : 3; }

}  // namespace

bool QrEncoder::KanjiAllowed() const { return kanjiMode && (eciDesignator < 0 || eciDesignator == 20); }

bool QrEncoder::SettingsValid() const {
    const int32_t lv = int32_t(level);
    const bool appendValid = appendCount == 0 || (appendCount >= 1 && appendCount <= 16 && appendIndex >= 0 &&
                                                  appendIndex < appendCount && appendParity >= 0 && appendParity <= 255);
    const bool fnc1Valid = fnc1 >= 0 && fnc1 <= 2 && fnc1Application >= 0 && fnc1Application <= 255;
    return lv >= 0 && lv <= 3 && inputLength <= kMaxInput && eciDesignator >= -1 && eciDesignator <= 999999 &&
           appendValid && fnc1Valid;
}

bool QrEncoder::Planned() const {
    return segmentation == Segmentation::Optimal || segmentation == Segmentation::OptimalKanji;
}

int32_t QrEncoder::PlanSegments() {
    const bool kanjiKept = segmentation == Segmentation::OptimalKanji;
    const int32_t key =
        4 * VersionClass(version) + (kanjiKept ? 2 : 0) + (KanjiAllowed() ? 1 : 0) + (fnc1 != 0 ? 16 : 0);
    if (planKey != key) {
        planBits = PlanOptimalSegments(inputText, inputLength, QrSegmentCosts(version), KanjiAllowed(), segmentWork,
                                       segmentPlan, kanjiKept, fnc1 != 0);
        planKey = key;
    }
    return planBits;
}

int32_t QrEncoder::SegmentsKey(int32_t widthClass) const {
    return widthClass | (byteModeOnly ? 4 : 0) | (KanjiAllowed() ? 8 : 0) | (Planned() ? 16 : 0) | (fnc1 != 0 ? 32 : 0);
}

int32_t QrEncoder::TakeKeptSegments() {
    const int32_t count = kept.key != 0 && kept.key == SegmentsKey(VersionClass(version)) ? kept.count : -1;
    kept.key = 0;
    return count;
}

int32_t QrEncoder::StreamBits(int32_t& faultBits, int32_t limitBits, bool keep) {
    int32_t totalBits =
        EciHeaderBits(eciDesignator) + (appendCount > 0 ? kAppendHeaderBits : 0) + Fnc1HeaderBits(fnc1);
    faultBits = -1;
    if (Planned() && !byteModeOnly) {
        // No plan takes fewer than 3.25 bits a byte (a Kanji character in two):
        // a text too long for the class's largest version is not planned for it.
        const int32_t last = version <= 9 ? 9 : version <= 26 ? 26 : 40;
        const int32_t lv = int32_t(level);
        const bool hopeless = 13 * int64_t(inputLength) / 4 > 8 * VersionTable[last].levels[lv].dataCodewords;
        const int32_t planned = hopeless ? -1 : PlanSegments();
        return planned < 0 ? INT32_MAX : totalBits + planned;  // < 0: no mode holds a character
    }
    int32_t count = 0;
    EncodingMode mode = EncodingMode::Byte;
    int32_t segments = 0;
    int32_t read = 0;
    for (; read < inputLength; read += count) {
        NextSegment(read, inputLength - read, count, mode, runMemo);
        if (count == 0) break;
        if (segments < kKeptSegments) {
            kept.lengths[segments] = count;
            kept.modes[segments] = mode;
        }
        ++segments;
        totalBits += SegmentBits(mode, count);
        if (faultBits < 0 && mode == EncodingMode::Kanji && !KanjiSegmentValid(inputText + read, count))
            faultBits = totalBits;
        // Past the limit nothing fits, and a fault further on would come later still.
        if (totalBits > limitBits) break;
    }
    if (keep && read >= inputLength && segments <= kKeptSegments) {
        kept.key = SegmentsKey(VersionClass(version));
        kept.count = segments;
    }
    return totalBits;
}

// The segments depend on the version only through the count widths, so one
// walk per width class tells every version of the class what its fit-only
// pass would find: the text fits where its bits do, and a faulty double-byte
// character is raised at the first version that holds every segment up to and
// including the one it is in, as a pass would raise it.
void QrEncoder::ChooseVersion() {
    const int32_t requested = version;
    const int32_t lv = int32_t(level);
    int32_t v = 41;
    kept.key = 0;
    if (SettingsValid()) {
        int32_t totalBits = 0;
        int32_t faultBits = -1;
        int32_t widthClass = 0;
        for (v = 1; v <= 40; ++v) {
            version = v;
            if (VersionClass(v) != widthClass) {
                widthClass = VersionClass(v);
                const int32_t last = v <= 9 ? 9 : v <= 26 ? 26 : 40;  // the class's largest version
                kept.key = 0;
                totalBits = StreamBits(faultBits, 8 * VersionTable[last].levels[lv].dataCodewords, true);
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

bool QrEncoder::FitsVersion(int32_t v) {
    if (v < 1 || v > 40 || !SettingsValid()) return false;
    const int32_t kept = version;
    version = v;
    planKey = 0;  // settings may have changed since the last plan
    int32_t faultBits = -1;
    const int32_t totalBits = StreamBits(faultBits, INT32_MAX);
    version = kept;
    const int32_t capacity = 8 * VersionTable[v].levels[int32_t(level)].dataCodewords;
    if (faultBits >= 0 && faultBits <= capacity) throw EVyQRKanjiCode();
    return totalBits <= capacity;
}
