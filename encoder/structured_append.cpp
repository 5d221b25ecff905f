// Structured append: the cut of a text into symbols of one version.
#include "encoder/structured_append.h"

#include "encoder/qr_tables.h"

namespace kvadriks {

namespace {

constexpr int32_t kEciShiftJis = 20, kEciUtf8 = 26;

bool Continuation(uint8_t c) { return c >= 0x80 && c <= 0xBF; }

// Length of a well-formed UTF-8 sequence at pos; 0 when there is none.
int32_t Utf8Length(std::string_view text, size_t pos) {
    const auto lead = uint8_t(text[pos]);
    const int32_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                         : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                          : 0;
    if (length == 0 || pos + size_t(length) > text.size()) return 0;
    for (int32_t i = 1; i < length; ++i)
        if (!Continuation(uint8_t(text[pos + size_t(i)]))) return 0;
    return length;
}

bool ValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const int32_t length = Utf8Length(text, pos);
        if (length == 0) return false;
        pos += size_t(length);
    }
    return true;
}

// The settings Plan and EncodeSymbol change for a while, put back as they
// were however the work ends.
class KeptSettings {
public:
    explicit KeptSettings(QrEncoder& encoder)
        : encoder(encoder),
          mask(encoder.mask),
          autoVersion(encoder.autoVersion),
          appendCount(encoder.appendCount),
          appendIndex(encoder.appendIndex),
          appendParity(encoder.appendParity) {}
    ~KeptSettings() {
        encoder.mask = mask;
        encoder.autoVersion = autoVersion;
        encoder.appendCount = appendCount;
        encoder.appendIndex = appendIndex;
        encoder.appendParity = appendParity;
    }
    KeptSettings(const KeptSettings&) = delete;
    KeptSettings& operator=(const KeptSettings&) = delete;

private:
    QrEncoder& encoder;
    const int32_t mask;
    const bool autoVersion;
    const int32_t appendCount, appendIndex, appendParity;
};

}  // namespace

const char* AppendStatusText(AppendStatus status) {
    switch (status) {
        case AppendStatus::Ok: return "ok";
        case AppendStatus::TooManySymbols: return "the text needs more than 16 symbols";
        case AppendStatus::VersionTooSmall: return "the version cannot hold a character with the sequence header";
        case AppendStatus::BadDoubleByte: return "broken double-byte code in the text";
        case AppendStatus::BadSetting: return "bad setting";
    }
    return "unknown status";
}

int32_t StructuredAppendParity(std::string_view text) {
    int32_t parity = 0;
    for (const char c : text) parity ^= uint8_t(c);
    return parity;
}

int32_t StructuredAppend::CharacterLength(int32_t pos) const {
    const auto p = size_t(pos);
    if (characters == Characters::Utf8) {
        const int32_t length = Utf8Length(text, p);
        return length > 0 ? length : 1;
    }
    if (characters == Characters::ShiftJis && p + 1 < text.size()) {
        // The pairs the segmentation reads as one character.
        const auto lead = uint8_t(text[p]), trail = uint8_t(text[p + 1]);
        const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        if (isLead && trail >= 0x40 && trail <= 0xFC && trail != 0x7F) return 2;
    }
    return 1;
}

bool StructuredAppend::PartFits(QrEncoder& encoder, int32_t v, int32_t begin, int32_t end) const {
    encoder.SetText(text.substr(size_t(begin), size_t(end - begin)));
    return encoder.FitsVersion(v);
}

int32_t StructuredAppend::Split(QrEncoder& encoder, int32_t v, int32_t limit) {
    const auto length = int32_t(text.size());
    // No part holds more characters than digits fit the version's data bits.
    const int32_t digits = 8 * VersionTable[v].levels[int32_t(encoder.level)].dataCodewords * 3 / 10 + 1;
    const int32_t most = digits < QrEncoder::kMaxInput ? digits : QrEncoder::kMaxInput;
    encoder.appendCount = kMaxSymbols;  // any count: the header's width is what matters here
    encoder.appendIndex = 0;
    encoder.appendParity = 0;
    int32_t parts = 0;
    starts[0] = 0;
    for (int32_t pos = 0; pos < length; pos = starts[parts]) {
        if (parts == limit) return limit + 1;
        // The last character boundary at or before pos + most.
        int32_t high = pos;
        while (high < length && high + CharacterLength(high) <= pos + most) high += CharacterLength(high);
        int32_t low = pos;  // a boundary that fits (none taken yet)
        if (PartFits(encoder, v, pos, high)) {
            low = high;
        } else {
            // Bisection over boundaries: low fits, high does not.
            while (low + CharacterLength(low) < high) {
                int32_t mid = low + CharacterLength(low);
                for (const int32_t half = low + (high - low) / 2; mid + CharacterLength(mid) <= half;)
                    mid += CharacterLength(mid);
                if (PartFits(encoder, v, pos, mid))
                    low = mid;
                else
                    high = mid;
            }
            if (low == pos) return 0;
        }
        starts[++parts] = low;
    }
    if (parts == 0) starts[++parts] = 0;  // the empty text: one empty symbol
    return parts;
}

namespace {

// The smallest version from low to high for which holds(v), 41 when none.
// Within a class of count widths (1-9, 10-26, 27-40) a larger version holds
// all that a smaller one does, so each class is searched by halving; across
// classes the wider count fields may cost more than the larger symbol gives.
template <class Holds>
int32_t SmallestVersion(int32_t low, int32_t high, Holds holds) {
    constexpr int32_t kClasses[3][2] = {{1, 9}, {10, 26}, {27, 40}};
    for (const auto& c : kClasses) {
        int32_t lo = c[0] > low ? c[0] : low, hi = c[1] < high ? c[1] : high;
        if (lo > hi || !holds(hi)) continue;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (holds(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    return 41;
}

}  // namespace

AppendStatus StructuredAppend::Plan(QrEncoder& encoder, std::string_view whole, int32_t fixedVersion) {
    const KeptSettings kept(encoder);
    text = whole;
    count = 0;
    version = 0;
    minimalVersion = 41;
    parity = StructuredAppendParity(text);
    if (fixedVersion < 0 || fixedVersion > 40 || text.size() > size_t(kMaxSymbols) * QrEncoder::kMaxInput)
        return fixedVersion < 0 || fixedVersion > 40 ? AppendStatus::BadSetting : AppendStatus::TooManySymbols;
    const int32_t eci = encoder.eciDesignator;
    // Without an ECI the text's own form decides: UTF-8 when it reads as UTF-8.
    characters = eci == kEciUtf8 ? Characters::Utf8
                 : eci == kEciShiftJis ? Characters::ShiftJis
                 : eci >= 0 ? Characters::Bytes
                 : ValidUtf8(text) ? Characters::Utf8
                                   : Characters::ShiftJis;
    const int32_t highest = fixedVersion > 0 ? fixedVersion : encoder.maxVersion < 40 ? encoder.maxVersion : 40;
    const int32_t lowest = fixedVersion > 0 ? fixedVersion : 1;
    if (highest < 1) return AppendStatus::BadSetting;
    try {
        // One symbol, without the header, when it holds the whole text.
        encoder.appendCount = 0;
        if (text.size() <= size_t(QrEncoder::kMaxInput)) {
            encoder.SetText(text);
            const int32_t v = SmallestVersion(lowest, highest, [&](int32_t v) { return encoder.FitsVersion(v); });
            if (v <= 40) {
                version = v;
                count = 1;
                starts[0] = 0;
                starts[1] = int32_t(text.size());
                return AppendStatus::Ok;
            }
        }
        // The fewest symbols are those of the largest version; then the
        // smallest version that needs no more of them.
        const int32_t fewest = Split(encoder, highest, kMaxSymbols);
        auto spreads = [&](int32_t most) {
            return [&encoder, this, most](int32_t v) {
                const int32_t n = Split(encoder, v, most);
                return n > 0 && n <= most;
            };
        };
        if (fewest == 0 || fewest > kMaxSymbols) {
            minimalVersion = SmallestVersion(1, 40, spreads(kMaxSymbols));
            return fewest == 0 ? AppendStatus::VersionTooSmall : AppendStatus::TooManySymbols;
        }
        version = SmallestVersion(lowest, highest, spreads(fewest));
        count = Split(encoder, version, fewest);
    } catch (const EVyQRKanjiCode&) {
        count = 0;
        version = 0;
        return AppendStatus::BadDoubleByte;
    }
    return AppendStatus::Ok;
}

void StructuredAppend::EncodeSymbol(QrEncoder& encoder, int32_t i) const {
    const KeptSettings kept(encoder);
    encoder.SetText(Part(i));
    encoder.autoVersion = false;
    encoder.version = version;
    encoder.appendCount = count > 1 ? count : 0;
    encoder.appendIndex = count > 1 ? i : 0;
    encoder.appendParity = count > 1 ? parity : 0;
    encoder.Encode();
}

}  // namespace kvadriks
