// The structured append split: greedy longest parts, each as many bytes as
// one symbol holds with the header; for a fixed version that is the fewest
// symbols, since a shorter part never lets the next ones hold more.
#include "encoder/structured_append.h"

#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"

const char* AppendStatusText(AppendStatus status) {
    switch (status) {
        case AppendStatus::Ok: return "ok";
        case AppendStatus::TooLong: return "the text needs more than 16 symbols of the version";
        case AppendStatus::BadSetting: return "version, level or ECI designator out of range";
    }
    return "unknown status";
}

int32_t StructuredAppendParity(std::string_view text) {
    int32_t parity = 0;
    for (const char c : text) parity ^= uint8_t(c);
    return parity;
}

int32_t StructuredAppendPlanner::LongestPart(const uint8_t* text, int32_t pos, int32_t length, int32_t v) {
    const bool shiftJis = kanjiMode && (eciDesignator < 0 || eciDesignator == 20);
    const int32_t capacity = 8 * VersionTable[v].levels[int32_t(level)].dataCodewords - kHeaderBits -
                             EciHeaderBits(eciDesignator);
    const SegmentCosts costs = QrSegmentCosts(v);
    auto fits = [&](int32_t n) {
        const int32_t bits = PlanOptimalSegments(text + pos, n, costs, shiftJis, work, plan);
        return bits >= 0 && bits <= capacity;
    };
    // The fewest bits never fall as the part grows: the longest fit by halving.
    int32_t lo = 0;
    int32_t hi = length - pos < QrEncoder::kMaxInput ? length - pos : QrEncoder::kMaxInput;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    // Not between a lead byte and its trail byte.
    if (kanjiMode && lo > 1 && pos + lo < length) {
        int32_t i = pos;
        while (i < pos + lo) i += IsKanjiLead(text[i]) && i + 1 < length && KanjiValue(text[i], text[i + 1]) >= 0 ? 2 : 1;
        if (i > pos + lo) --lo;
    }
    return lo;
}

int32_t StructuredAppendPlanner::Split(const uint8_t* text, int32_t length, int32_t v, int32_t limit) {
    int32_t n = 0;
    int32_t pos = 0;
    start[0] = 0;
    do {
        const int32_t part = LongestPart(text, pos, length, v);
        if (part == 0 && length > 0) return limit + 1;  // no progress: the header alone fills the symbol
        pos += part;
        start[++n] = pos;
    } while (pos < length && n <= limit);
    return pos < length ? limit + 1 : n;
}

AppendStatus StructuredAppendPlanner::Plan(std::string_view text) {
    count = 0;
    const int32_t lv = int32_t(level);
    if (lv < 0 || lv > 3 || version < 0 || version > 40 || eciDesignator < -1 || eciDesignator > 999999)
        return AppendStatus::BadSetting;
    if (text.size() > size_t(kMaxSymbols) * QrEncoder::kMaxInput) return AppendStatus::TooLong;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    int32_t v = version;
    if (v == 0) {
        // The fewest symbols are those of version 40; then the smallest version
        // that needs no more (the count never rises with the version).
        const int32_t fewest = Split(s, length, 40, kMaxSymbols);
        if (fewest > kMaxSymbols) return AppendStatus::TooLong;
        int32_t lo = 1;
        int32_t hi = 40;
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            if (Split(s, length, mid, fewest) <= fewest) hi = mid;
            else lo = mid + 1;
        }
        v = lo;
    }
    const int32_t n = Split(s, length, v, kMaxSymbols);
    if (n > kMaxSymbols) return AppendStatus::TooLong;
    count = n;
    chosenVersion = v;
    parity = StructuredAppendParity(text);
    return AppendStatus::Ok;
}

void StructuredAppendPlanner::Prepare(QrEncoder& encoder, std::string_view text, int32_t i) const {
    encoder.level = level;
    encoder.autoVersion = false;
    encoder.version = chosenVersion;
    encoder.eciDesignator = eciDesignator;
    encoder.kanjiMode = kanjiMode;
    encoder.segmentation = Segmentation::Optimal;
    encoder.byteModeOnly = false;
    encoder.appendIndex = i;
    encoder.appendCount = count;
    encoder.appendParity = parity;
    encoder.SetText(text.substr(size_t(start[i]), size_t(start[i + 1] - start[i])));
}
