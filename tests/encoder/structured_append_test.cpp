// Structured append: texts over several symbols read back by zxing-wasm with
// their sequence index, count and parity; the cut, the version choice, the
// errors, and symbol counts against qrencode.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "encoder/structured_append.h"
#include "tests/encoder/qr_encoder_test_access.h"
#include "tests/support/family_decode.h"
#include "tests/support/shift_jis_samples.h"

namespace {

using L = ErrorCorrectionLevel;

// A text of n bytes cycling through pattern (whole pattern characters).
std::string Cycle(const std::string& pattern, size_t n) {
    std::string s;
    while (s.size() < n) s += pattern;
    return s.substr(0, n);
}

testsupport::GreyImage Render(const QrEncoder& e) {
    return testsupport::RenderModules(encodertest::DarkMatrix(e), 4, 2);
}

std::string Bits(int32_t value, int32_t width) {
    std::string bits;
    for (int32_t b = width - 1; b >= 0; --b) bits += (value >> b) & 1 ? '1' : '0';
    return bits;
}

// The first n bits of the symbol's data codewords.
std::string LeadingBits(QrEncoder& e, size_t n) {
    const uint8_t* data = QrEncoderTestAccess::DataCodewords(e);
    std::string bits;
    for (size_t i = 0; i < n; ++i) bits += (data[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return bits;
}

int32_t Parity(const std::string& text) {
    int32_t parity = 0;
    for (const char c : text) parity ^= uint8_t(c);
    return parity;
}

// Words, digits and Kanji in turn.
std::string Mixed(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += i % 3 == 0 ? "Kvadriks " : i % 3 == 1 ? "0123456789012 " : sjis::kNihongo;
    return s.substr(0, n);
}

// Where the characters of a text start (and its end): Shift JIS pairs, or
// with utf8 the UTF-8 sequences, are one character each.
std::vector<size_t> CharacterStarts(const std::string& s, bool utf8) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size();) {
        starts.push_back(i);
        const auto c = uint8_t(s[i]);
        if (utf8)
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        else
            i += (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
    }
    starts.push_back(s.size());
    return starts;
}

bool IsStart(const std::vector<size_t>& starts, size_t pos) {
    return std::binary_search(starts.begin(), starts.end(), pos);
}

// "東京都渋谷区神南一丁目" in Shift JIS: Kanji mode only.
const std::string kKanji =
    "\x93\x8C\x8B\x9E\x93\x73\x8F\x61\x92\x4A\x8B\xE6\x90\x5F\x93\xEC\x88\xEA\x92\x9A\x96\xDA";
// UTF-8 of two, three and four bytes (ECI 26).
const std::string kUtf8 = "Gr\xC3\xBC\xC3\x9F" "e aus \xE4\xBA\xAC\xE9\x83\xBD \xF0\x9F\x97\xBC 2026, ";
const std::string kLetters = "KVADRIKS QR CODE STRUCTURED APPEND ";

struct Case {
    const char* what;
    std::string text;
    ErrorCorrectionLevel level;
    Segmentation segmentation;
    int32_t eci;
    int32_t version;  // 0: the automatic choice
    int32_t count;    // the symbols expected
    int32_t expectedVersion;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"digits over 1-L", std::string(100, '7'), L::L, Segmentation::Optimal, -1, 1, 3, 1},
        // 1-H holds 5 bytes after the header: 16 x 5 exactly.
        {"sixteen of 1-H", Cycle("kvadriks", 16 * 5), L::H, Segmentation::Optimal, -1, 1, 16, 1},
        // 1-L holds 21 alphanumeric characters after the header: 16 x 21 exactly.
        {"exactly 16 at 1-L", Cycle(kLetters, 336), L::L, Segmentation::Optimal, -1, 1, 16, 1},
        {"ASCII mixed at 3-M", Cycle("Order 4711: 25 x M8 bolts, ship to Kyoto; ", 300), L::M, Segmentation::Optimal,
         -1, 3, 8, 3},
        {"ASCII mixed, greedy", Cycle("Order 4711: 25 x M8 bolts, ship to Kyoto; ", 300), L::M,
         Segmentation::Greedy, -1, 3, 8, 3},
        // 2-M: 14 Kanji after the header, 16 x 14 exactly.
        {"Kanji at 2-M", Cycle(kKanji, 448), L::M, Segmentation::Optimal, -1, 2, 16, 2},
        {"Kanji, 3 a symbol at 1-H", sjis::kNihongoNoTekisuto + sjis::kNihongoNoTekisuto, L::H, Segmentation::Optimal,
         -1, 1, 6, 1},
        {"mixed with Kanji, automatic", Mixed(3000), L::Q, Segmentation::Optimal, -1, 0, 2, 37},
        {"Kanji and digits at 4-Q", Cycle(kKanji + "0123456789", 500), L::Q, Segmentation::Optimal, -1, 4, 0, 4},
        {"UTF-8 with ECI 26 at 2-L", Cycle(kUtf8, 300), L::L, Segmentation::Optimal, 26, 2, 0, 2},
        // Parity 0x41: part 1 of 2 starts 30 14 17 1A.
        {"ECI 26 after the header", "A" + Cycle("\xC3\xBC", 24), L::L, Segmentation::Optimal, 26, 1, 2, 1},
        // The fewest symbols (two at 40-L), then the smallest version with two
    // (28-L holds 1528 bytes, 27-L 1468).
        {"automatic, 3000 bytes", Cycle("kvadriks://", 3000), L::L, Segmentation::Optimal, -1, 0, 2, 28},
        {"one symbol, no header", "Kvadriks", L::H, Segmentation::Optimal, -1, 0, 1, 2},
    };
    return cases;
}

AppendStatus PlanCase(QrEncoder& e, StructuredAppend& plan, const Case& c) {
    e.level = c.level;
    e.segmentation = c.segmentation;
    e.eciDesignator = c.eci;
    return plan.Plan(e, c.text, c.version);
}

TEST(StructuredAppend, PartsReadBackWithTheirSequenceAndParity) {
    struct Made {
        const Case* c;
        int32_t count;
        std::string version;
    };
    std::vector<Made> made;
    std::vector<testsupport::GreyImage> images;
    auto e = std::make_unique<QrEncoder>();
    StructuredAppend plan;
    for (const Case& c : Cases()) {
        ASSERT_EQ(PlanCase(*e, plan, c), AppendStatus::Ok) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(plan.Count(), c.count) << c.what;
        }
        EXPECT_EQ(plan.Version(), c.expectedVersion) << c.what;
        EXPECT_EQ(plan.Parity(), Parity(c.text)) << c.what;
        const std::vector<size_t> starts = CharacterStarts(c.text, c.eci == 26);
        std::string joined;
        for (int32_t i = 0; i < plan.Count(); ++i) {
            // Cuts between characters: whole Kanji pairs, whole UTF-8 sequences.
            EXPECT_TRUE(IsStart(starts, joined.size())) << c.what << " part " << i;
            joined += plan.Part(i);
            plan.EncodeSymbol(*e, i);
            EXPECT_EQ(e->version, plan.Version()) << c.what;
            // The sequence header first (mode, index, count - 1, parity), then the ECI.
            if (plan.Count() > 1) {
                std::string head = "0011" + Bits(i, 4) + Bits(plan.Count() - 1, 4) + Bits(plan.Parity(), 8);
                if (c.eci >= 0) head += "0111" + Bits(c.eci, 8);
                EXPECT_EQ(LeadingBits(*e, head.size()), head) << c.what << " part " << i;
            }
            images.push_back(Render(*e));
            // zxing-cpp reads each symbol's own part.
            EXPECT_EQ(testsupport::DecodeQr(images.back()), std::string(plan.Part(i))) << c.what << " part " << i;
        }
        EXPECT_EQ(joined, c.text) << c.what;
        made.push_back({&c, plan.Count(), std::to_string(plan.Version())});
    }
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    std::string error;
    const auto read = testsupport::ReadWithWasm(images, &error);
    ASSERT_TRUE(read.has_value()) << error;
    size_t image = 0;
    for (const Made& m : made) {
        std::string joined;
        for (int32_t i = 0; i < m.count; ++i, ++image) {
            ASSERT_EQ((*read)[image].size(), 1u) << m.c->what << " part " << i;
            const testsupport::WasmSymbol& s = (*read)[image][0];
            EXPECT_EQ(s.format, "QRCode") << m.c->what;
            EXPECT_EQ(s.version, m.version) << m.c->what;
            EXPECT_EQ(s.ecLevel, testsupport::LevelName(m.c->level)) << m.c->what;
            if (m.count == 1) {
                EXPECT_EQ(s.sequenceSize, -1) << m.c->what;  // a plain symbol
            } else {
                EXPECT_EQ(s.sequenceSize, m.count) << m.c->what;
                EXPECT_EQ(s.sequenceIndex, i) << m.c->what;
                EXPECT_EQ(s.sequenceId, std::to_string(Parity(m.c->text))) << m.c->what;
            }
            joined += s.bytes;
        }
        EXPECT_EQ(joined, m.c->text) << m.c->what;
    }
}

// Every part but the last is full: one more character with the header does
// not fit its version, and no smaller version spreads the text as thinly.
TEST(StructuredAppend, PartsAreFullAndTheVersionIsTheSmallest) {
    auto e = std::make_unique<QrEncoder>();
    StructuredAppend plan;
    for (const Case& c : Cases()) {
        ASSERT_EQ(PlanCase(*e, plan, c), AppendStatus::Ok) << c.what;
        const int32_t count = plan.Count(), version = plan.Version();
        if (count == 1) continue;
        const std::vector<size_t> starts = CharacterStarts(c.text, c.eci == 26);
        size_t end = 0;
        for (int32_t i = 0; i + 1 < count; ++i) {
            end += plan.Part(i).size();
            const std::string part(plan.Part(i));
            const size_t next = *std::upper_bound(starts.begin(), starts.end(), end) - end;
            e->appendCount = count;
            e->SetText(part + c.text.substr(end, next));
            EXPECT_FALSE(e->FitsVersion(version)) << c.what << " part " << i;
            e->SetText(part);
            EXPECT_TRUE(e->FitsVersion(version)) << c.what << " part " << i;
            e->appendCount = 0;
        }
        if (c.version == 0) {
            StructuredAppend at;
            const AppendStatus smaller = at.Plan(*e, c.text, version - 1);
            EXPECT_TRUE(smaller != AppendStatus::Ok || at.Count() > count) << c.what;
            ASSERT_EQ(at.Plan(*e, c.text, 40), AppendStatus::Ok) << c.what;
            EXPECT_EQ(at.Count(), count) << c.what;
        }
    }
}

// Plan and EncodeSymbol leave the caller's settings: each symbol chooses its
// own mask, and a plain Encode afterwards makes the fresh encoder's symbol.
TEST(StructuredAppend, CallersSettingsLeftAsTheyWere) {
    auto e = std::make_unique<QrEncoder>();
    e->level = L::M;
    e->segmentation = Segmentation::Optimal;
    StructuredAppend plan;
    const std::string text = Cycle("Kvadriks structured append, part of a longer text: ", 84);
    ASSERT_EQ(plan.Plan(*e, text, 2), AppendStatus::Ok);
    ASSERT_GT(plan.Count(), 2);
    auto settings = [](const QrEncoder& q) {
        return std::tuple{q.mask, q.autoVersion, q.appendCount, q.appendIndex, q.appendParity};
    };
    const auto before = settings(*e);
    EXPECT_EQ(before, std::tuple(-1, true, 0, 0, 0));
    for (int32_t i = 0; i < plan.Count(); ++i) {
        plan.EncodeSymbol(*e, i);
        EXPECT_EQ(settings(*e), before) << "part " << i;
        EXPECT_EQ(e->version, plan.Version()) << "part " << i;
        auto fresh = std::make_unique<QrEncoder>();
        fresh->SetText(plan.Part(i));
        fresh->level = L::M;
        fresh->segmentation = Segmentation::Optimal;
        fresh->autoVersion = false;
        fresh->version = plan.Version();
        fresh->appendCount = plan.Count(), fresh->appendIndex = i, fresh->appendParity = plan.Parity();
        fresh->Encode();
        EXPECT_EQ(encodertest::DarkMatrix(*e), encodertest::DarkMatrix(*fresh)) << "part " << i;
    }
    e->SetText("Kvadriks");
    e->Encode();
    auto plain = std::make_unique<QrEncoder>();
    plain->SetText("Kvadriks");
    plain->segmentation = Segmentation::Optimal;
    plain->Encode();
    EXPECT_EQ(encodertest::DarkMatrix(*e), encodertest::DarkMatrix(*plain));
}

TEST(StructuredAppend, HeaderCountedInTheFit) {
    auto e = std::make_unique<QrEncoder>();
    e->level = L::L;
    // 1-L: 152 data bits. Alone 25 letters fit; after the 20 header bits, 21.
    e->SetText(std::string(25, 'A'));
    EXPECT_TRUE(e->FitsVersion(1));
    e->appendCount = 2;
    EXPECT_FALSE(e->FitsVersion(1));
    e->SetText(std::string(21, 'A'));
    EXPECT_TRUE(e->FitsVersion(1));
    e->SetText(std::string(22, 'A'));
    EXPECT_FALSE(e->FitsVersion(1));
    e->autoVersion = false;
    e->version = 1;
    EXPECT_THROW(e->Encode(), EVyQRVerSizeOver);
    // Index, count and parity outside their fields fit no symbol.
    e->SetText("A");
    for (const auto& [total, index, parity] : {std::tuple{17, 0, 0}, {2, 2, 0}, {2, -1, 0}, {2, 0, 256}}) {
        e->appendCount = total, e->appendIndex = index, e->appendParity = parity;
        EXPECT_FALSE(e->FitsVersion(1)) << total << " " << index << " " << parity;
    }
}

TEST(StructuredAppend, BadInputGetsAClearStatus) {
    struct Bad {
        const char* what;
        std::string text;
        ErrorCorrectionLevel level;
        Segmentation segmentation;
        int32_t eci;
        int32_t version;
        AppendStatus status;
        int32_t minimalVersion;  // the smallest that would do; 41: none
    };
    const Bad cases[] = {
        {"17 of 1-H", Cycle("kvadriks", 16 * 5 + 1), L::H, Segmentation::Optimal, -1, 1, AppendStatus::TooManySymbols,
         2},
        {"17 at 1-L", Cycle(kLetters, 337), L::L, Segmentation::Optimal, -1, 1, AppendStatus::TooManySymbols, 2},
        {"Kanji: 17 at 2-M", Cycle(kKanji, 450), L::M, Segmentation::Optimal, -1, 2, AppendStatus::TooManySymbols, 3},
        {"more than 16 of 40-L", std::string(16 * 2953 + 1, 'a'), L::L, Segmentation::Optimal, -1, 0,
         AppendStatus::TooManySymbols, 41},
        // 1-H: 72 data bits. Two four-byte characters need two symbols, but
        // header, ECI, mode and count leave 24 bits, less than one of them.
        {"four-byte characters at 1-H", "\xF0\x9F\x97\xBC\xF0\x9F\x97\xBC", L::H, Segmentation::Optimal, 26, 1,
         AppendStatus::VersionTooSmall, 2},
        {"a lead byte without its trail", Cycle(kKanji, 100) + "\x93", L::M, Segmentation::Greedy, -1, 1,
         AppendStatus::BadDoubleByte, 41},
        {"version 41", "A", L::M, Segmentation::Optimal, -1, 41, AppendStatus::BadSetting, 41},
    };
    auto e = std::make_unique<QrEncoder>();
    StructuredAppend plan;
    for (const Bad& c : cases) {
        e->level = c.level;
        e->segmentation = c.segmentation;
        e->eciDesignator = c.eci;
        EXPECT_EQ(plan.Plan(*e, c.text, c.version), c.status) << c.what;
        EXPECT_EQ(plan.MinimalVersion(), c.minimalVersion) << c.what;
        EXPECT_EQ(plan.Count(), 0) << c.what;
    }
}

// qrencode's symbol count at the same version and level: never more symbols;
// as many for texts of one mode, which both segment alike.
TEST(StructuredAppend, SymbolCountAgainstQrencode) {
    struct Peer {
        std::string text;
        int32_t version;
        ErrorCorrectionLevel level;
        bool kanji;
        bool sameCount;
    };
    const Peer cases[] = {
        {Cycle(kLetters, 336), 1, L::L, false, true},
        {Cycle("0123456789", 900), 2, L::M, false, true},
        {Cycle(kKanji, 448), 2, L::M, true, true},
        {Cycle("kvadriks", 600), 5, L::H, false, true},
        {Cycle("Order 4711: 25 x M8 bolts, ship to Kyoto; ", 500), 4, L::Q, false, false},
        {Cycle("ABC123456789xyz" + kKanji, 900), 6, L::L, true, false},
    };
    const QRecLevel peerLevel[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    auto e = std::make_unique<QrEncoder>();
    StructuredAppend plan;
    for (const Peer& c : cases) {
        const std::string what = std::to_string(c.text.size()) + " bytes at " + std::to_string(c.version);
        QRcode_List* list = QRcode_encodeStringStructured(c.text.c_str(), c.version, peerLevel[int(c.level)],
                                                          c.kanji ? QR_MODE_KANJI : QR_MODE_8, 1);
        ASSERT_NE(list, nullptr) << what;
        const int32_t peerCount = QRcode_List_size(list);
        QRcode_List_free(list);
        e->level = c.level;
        e->segmentation = Segmentation::Optimal;
        e->eciDesignator = -1;
        ASSERT_EQ(plan.Plan(*e, c.text, c.version), AppendStatus::Ok) << what;
        if (c.sameCount)
            EXPECT_EQ(plan.Count(), peerCount) << what;
        else
            EXPECT_LE(plan.Count(), peerCount) << what;
    }
}

}  // namespace
