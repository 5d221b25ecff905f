// Random texts of every kind, at random levels and versions, read back by an
// independent decoder. The seed is fixed, so a failure repeats; each case is
// made from (seed, index) alone, so it repeats on its own too.
//   KVADRIKS_ROUND_TRIPS=N       cases to run (default 5000)
//   KVADRIKS_ROUND_TRIP_SEED=S   another seed
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "encoder/qr_tables.h"
#include "tests/support/encoder_case.h"
#include "tests/support/mask_reference.h"
#include "tests/support/qr_decode.h"
#include "tests/support/symbol_check.h"

namespace {

enum class Kind { Numeric, Alphanumeric, Bytes, Kanji, HalfWidthKana, Controls, Mixed, AnyBytesByteModeOnly };
constexpr int kKinds = 8;
const char* const kKindNames[kKinds] = {"numeric", "alphanumeric", "bytes",    "kanji",
                                        "half-width kana", "controls", "mixed", "any bytes, byte mode only"};

const char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

struct Rng {
    std::mt19937_64 engine;
    uint32_t Below(uint32_t n) { return n ? uint32_t(engine() % n) : 0; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
};

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEB); }

// A double-byte character in the Kanji mode's range: Shift JIS symbols,
// kana (full-width katakana is lead 0x83), level 1 and 2 Kanji.
void PutKanji(Rng& r, std::string& s) {
    uint8_t lead, trail;
    do {
        lead = uint8_t(r.Chance(20) ? 0x83 : r.Chance(80) ? 0x81 + r.Below(0x1F) : 0xE0 + r.Below(12));
        trail = uint8_t(0x40 + r.Below(0xBD));
    } while (trail == 0x7F || (lead == 0xEB && trail > 0xBF));
    s += char(lead);
    s += char(trail);
}

// One character of a single-mode kind (Kanji: two bytes).
void PutChar(Rng& r, Kind kind, std::string& s) {
    switch (kind) {
        case Kind::Numeric: s += char('0' + r.Below(10)); break;
        case Kind::Alphanumeric: s += kAlnum[r.Below(45)]; break;
        case Kind::Bytes: {  // any byte that is no lead byte
            uint8_t b;
            do b = uint8_t(r.Below(256));
            while (IsLead(b));
            s += char(b);
            break;
        }
        case Kind::Kanji: PutKanji(r, s); break;
        case Kind::HalfWidthKana: s += char(0xA1 + r.Below(0x3F)); break;
        case Kind::Controls: {
            uint32_t c = r.Below(33);
            s += char(c == 32 ? 0x7F : c);
            break;
        }
        default: s += char(r.Below(256)); break;
    }
}

struct Case {
    Kind kind;
    ErrorCorrectionLevel level;
    int32_t version;  // the version the text was sized for
    bool fixedVersion;
    int32_t mask;
    std::string text;
    bool mustFit;      // the text fits `version` whatever the segmentation
    int32_t exactVersion;  // the smallest version that holds it, when known; 0 otherwise
};

int32_t DataBits(int32_t v, ErrorCorrectionLevel level) {
    return VersionTable[v].levels[int32_t(level)].dataCodewords * 8;
}

Case MakeCase(uint64_t seed, uint64_t index) {
    Rng r{std::mt19937_64(seed * 0x9E3779B97F4A7C15ull + index)};
    Case c{};
    c.kind = Kind(index % kKinds);
    c.level = ErrorCorrectionLevel(r.Below(4));
    // Small versions are where most texts are; give them their share.
    c.version = int32_t(r.Chance(50) ? 1 + r.Below(10) : 1 + r.Below(40));
    c.fixedVersion = r.Chance(40);
    c.mask = r.Chance(25) ? int32_t(r.Below(8)) : -1;

    const LevelInfo& info = VersionTable[c.version].levels[int32_t(c.level)];
    auto length = [&](int32_t capacity) {  // often the whole capacity, else up to it
        return r.Chance(25) ? capacity : int32_t(r.Below(uint32_t(capacity) + 1));
    };
    switch (c.kind) {
        case Kind::Numeric:
        case Kind::Alphanumeric:
        case Kind::Kanji:
        case Kind::Bytes:
        case Kind::HalfWidthKana:
        case Kind::Controls: {
            int32_t mode = c.kind == Kind::Numeric ? 0 : c.kind == Kind::Alphanumeric ? 1 : c.kind == Kind::Kanji ? 3 : 2;
            int32_t n = length(info.capacity[mode]);
            for (int32_t i = 0; i < n; ++i) PutChar(r, c.kind, c.text);
            // Only one mode can take these texts, so the capacity table alone
            // gives the version. Alphanumeric and byte texts may hold digit
            // runs that the greedy segmentation splits off, at a cost that
            // can exceed the single-mode capacity.
            c.mustFit = c.kind != Kind::Alphanumeric && c.kind != Kind::Bytes;
            if (c.mustFit) {
                int32_t v = 1;
                while (VersionTable[v].levels[int32_t(c.level)].capacity[mode] < n) ++v;
                c.exactVersion = v;
            }
            break;
        }
        case Kind::Mixed: {
            // Runs of each kind; every byte costs at most 8 data bits plus one
            // segment header (at most 20 bits), so a text of up to a 28th of
            // the data bits fits whatever the segmentation. Longer ones may
            // fit.
            bool bounded = r.Chance(50);
            int32_t limit = bounded ? DataBits(c.version, c.level) / 28
                                    : info.capacity[int32_t(EncodingMode::Byte)];
            int32_t n = int32_t(r.Below(uint32_t(limit) + 1));
            while (int32_t(c.text.size()) < n) {
                Kind run = Kind(r.Below(6));
                int32_t runLength = 1 + int32_t(r.Below(r.Chance(50) ? 4 : 24));
                for (int32_t i = 0; i < runLength; ++i) PutChar(r, run, c.text);
            }
            while (int32_t(c.text.size()) > n) c.text.pop_back();
            // A cut may leave a lone lead byte at the end.
            if (!c.text.empty() && IsLead(uint8_t(c.text.back()))) c.text.back() = 'x';
            c.mustFit = bounded;
            break;
        }
        case Kind::AnyBytesByteModeOnly: {
            int32_t n = length(info.capacity[int32_t(EncodingMode::Byte)]);
            for (int32_t i = 0; i < n; ++i) c.text += char(r.Below(256));
            c.mustFit = true;
            int32_t v = 1;
            while (VersionTable[v].levels[int32_t(c.level)].capacity[2] < n) ++v;
            c.exactVersion = v;
            break;
        }
    }
    return c;
}

std::string Describe(uint64_t index, const Case& c) {
    std::string s = "case " + std::to_string(index) + " (" + kKindNames[int(c.kind)] + ", level " +
                    "LMQH"[int(c.level)] + (c.fixedVersion ? ", fixed version " : ", sized for version ") +
                    std::to_string(c.version) + ", mask " + std::to_string(c.mask) + ", " +
                    std::to_string(c.text.size()) + " bytes)";
    return s;
}

// Bits of the text's segments at version v, as the encoder splits it.
int64_t SegmentedBits(const Case& c, int32_t v) {
    QrEncoder e;
    e.SetText(c.text);
    e.version = v;
    e.byteModeOnly = c.kind == Kind::AnyBytesByteModeOnly;
    int64_t bits = 0;
    e.VisitSegments([&](EncodingMode, int32_t, int32_t b) { bits += b; });
    return bits;
}

// Empty when the case holds; otherwise what went wrong.
std::string Check(uint64_t index, const Case& c) {
    const bool fits = c.mustFit || SegmentedBits(c, c.version) <= DataBits(c.version, c.level);
    QrEncoder e;
    testsupport::Configure(e, {.text = c.text,
                               .level = c.level,
                               .version = c.fixedVersion ? c.version : 0,
                               .mask = c.mask,
                               .byteModeOnly = c.kind == Kind::AnyBytesByteModeOnly});
    try {
        e.Encode();
    } catch (const EVyQRVerSizeOver&) {
        if (c.mustFit) return "does not fit, though it fits the capacity";
        // Too long is an honest answer only if its segments overflow.
        if (fits || SegmentedBits(c, e.version) <= DataBits(e.version, c.level))
            return "reported too long, but its segments fit";
        return {};
    } catch (const EVyQRKanjiCode&) {
        return "double-byte error on a valid text";
    }
    if (c.fixedVersion && e.version != c.version) return "fixed version not kept: " + std::to_string(e.version);
    if (!c.fixedVersion && fits && e.version > c.version)
        return "version " + std::to_string(e.version) + " chosen for a text that fits " + std::to_string(c.version);
    if (!c.fixedVersion && c.exactVersion && e.version != c.exactVersion)
        return "version " + std::to_string(e.version) + " chosen; the smallest that holds it is " +
               std::to_string(c.exactVersion);
    if (c.mask >= 0 && e.mask != c.mask) return "fixed mask not kept";
    if (std::string why = testsupport::CheckSymbol(e); !why.empty()) return "malformed symbol: " + why;
    if (std::string why = maskref::CheckMask(e, c.mask < 0); !why.empty()) return why;

    std::optional<std::string> decoded;
    if (index % 8 == 0) {
        // Through the bitmap builder now and then.
        e.moduleSize = 1 + int32_t(index / 8 % 2);
        BitmapBuffer bmp = e.GetBitmap();
        decoded = testsupport::DecodeBmp(bmp.data, bmp.size);
    } else {
        std::vector<std::vector<bool>> dark(size_t(e.Size()), std::vector<bool>(size_t(e.Size())));
        for (int32_t y = 0; y < e.Size(); ++y)
            for (int32_t x = 0; x < e.Size(); ++x) dark[size_t(y)][size_t(x)] = e.IsDark(x, y);
        decoded = testsupport::DecodeQr(testsupport::RenderModules(dark, 4, 1));
    }
    if (!decoded) return "the decoder reads no symbol";
    if (*decoded != c.text) return "the decoder reads other bytes";
    return {};
}

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    unsigned long long n = std::strtoull(value, &end, 10);
    return end && *end == 0 ? n : fallback;
}

TEST(RoundTripProperty, RandomTextsDecodeToTheirBytes) {
    const uint64_t seed = EnvNumber("KVADRIKS_ROUND_TRIP_SEED", 20261222);
    const uint64_t cases = EnvNumber("KVADRIKS_ROUND_TRIPS", 5000);
    std::atomic<uint64_t> next{0};
    std::mutex lock;
    std::vector<std::string> failures;
    uint64_t failureCount = 0;
    auto work = [&] {
        for (uint64_t i; (i = next++) < cases;) {
            Case c = MakeCase(seed, i);
            std::string why;
            try {
                why = Check(i, c);
            } catch (const std::exception& error) {  // a case that throws fails alone, the run goes on
                why = std::string("exception: ") + error.what();
            }
            if (why.empty()) continue;
            std::lock_guard<std::mutex> guard(lock);
            ++failureCount;
            if (failures.size() < 20) failures.push_back(Describe(i, c) + ": " + why);
        }
    };
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(failureCount, 0u) << "of " << cases << " cases, seed " << seed;
}

}  // namespace
