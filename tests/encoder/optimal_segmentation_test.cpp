// The fewest-bits segmentation against brute force and against the greedy
// rule, its version choice, and symbols read back by zxing-cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"
#include "tests/encoder/qr_encoder_test_access.h"
#include "tests/support/qr_decode.h"

namespace {

const int32_t kClassVersions[] = {1, 10, 27};

// Segments as "B2 N6 B2" (mode letter, byte count) and their bits.
struct Planned {
    std::string segments;
    int32_t bits = 0;
};

Planned Segments(const QrEncoder& e) {
    Planned p;
    e.VisitSegments([&](EncodingMode mode, int32_t count, int32_t bits) {
        if (!p.segments.empty()) p.segments += ' ';
        p.segments += "NABK"[int32_t(mode)] + std::to_string(count);
        p.bits += bits;
    });
    return p;
}

Planned PlanAt(const std::string& text, int32_t version, Segmentation how) {
    QrEncoder e;
    e.SetText(text);
    e.segmentation = how;
    e.autoVersion = false;
    e.version = version;
    e.level = ErrorCorrectionLevel::L;
    e.Encode();
    return Segments(e);
}

// The characters as a reader sees them: a Shift JIS lead byte with a trail
// byte is one, every other byte one.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        const auto trail = i + 1 < text.size() ? uint8_t(text[i + 1]) : 0;
        const size_t n = isLead && trail >= 0x40 && trail <= 0xFC && trail != 0x7F ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool Holds(EncodingMode mode, const std::string& c) {
    const auto b = uint8_t(c[0]);
    switch (mode) {
        case EncodingMode::Numeric: return c.size() == 1 && b >= '0' && b <= '9';
        case EncodingMode::Alphanumeric:
            return c.size() == 1 && b < 128 && AlnumValueTable[b] >= 0;
        case EncodingMode::Byte: return true;
        case EncodingMode::Kanji: return c.size() == 2 && KanjiValue(b, uint8_t(c[1])) >= 0;
    }
    return false;
}

// Every mode for every character; runs of one mode form a segment. Texts of
// at most kBruteForceCharacters characters.
constexpr size_t kBruteForceCharacters = 8;

// kanjiKept: a character Kanji mode holds takes no other mode.
int32_t BruteForceBits(const std::string& text, int32_t version, bool kanjiKept = false) {
    const std::vector<std::string> chars = Characters(text);
    const SegmentCosts costs = QrSegmentCosts(version);
    int32_t total = 1;
    for (size_t i = 0; i < chars.size(); ++i) total *= 4;
    int32_t best = INT32_MAX;
    for (int32_t code = 0; code < total; ++code) {
        int32_t bits = 0, c = code, runBytes = 0;
        EncodingMode run = EncodingMode::Byte;
        bool ok = true;
        for (size_t i = 0; i < chars.size() && ok; ++i, c /= 4) {
            const auto mode = EncodingMode(c % 4);
            ok = Holds(mode, chars[i]) &&
                 !(kanjiKept && mode != EncodingMode::Kanji && Holds(EncodingMode::Kanji, chars[i]));
            if (i > 0 && mode != run) {
                bits += SegmentBitsFor(costs, run, runBytes);
                runBytes = 0;
            }
            run = mode;
            runBytes += int32_t(chars[i].size());
        }
        if (!ok) continue;
        if (runBytes > 0) bits += SegmentBitsFor(costs, run, runBytes);
        if (bits < best) best = bits;
    }
    return chars.empty() ? 0 : best;
}

// Short texts over every character class, Shift JIS pairs included.
std::string RandomText(std::mt19937& rng, int32_t maxPieces) {
    static const char* const kPieces[] = {
        "0", "1", "7", "9", "A", "Z", " ", "$", ":", "a", "z", "!", "~",
        "\x88\x9F", "\x93\xFA", "\xE0\x40", "\x83\x65",  // Kanji-mode characters
        "\xB1", "\xDF",                                 // half-width katakana
        "\xF0\x40", "\xEB\xC0",                         // double-byte, outside Kanji mode
    };
    std::uniform_int_distribution<int32_t> pieces(1, maxPieces);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int32_t> runs(1, 9);
    std::string text;
    for (int32_t n = pieces(rng); n > 0; --n) {
        const char* p = kPieces[piece(rng)];
        for (int32_t r = runs(rng); r > 0 && n > 0; --r, --n) text += p;  // runs make splits worth weighing
    }
    return text;
}

struct OptimalCase {
    const char* text;
    const char* atVersion1;
    const char* atVersions10And27;
};

// Where the fewest bits lie: a digit run inside letters pays only when long
// enough for its own header, a lone digit joins the letters.
const OptimalCase kOptimalCases[] = {
    {"", "", ""},
    {"12345678", "N8", "N8"},
    {"ab123456cd", "B2 N6 B2", "B10"},
    {"1ABCDEFGHIJKLMNOP", "A17", "A17"},
    {"Hello WORLD 2024", "B5 A11", "B5 A11"},
    {"a1234567", "B1 N7", "B1 N7"},
    {"a123456", "B1 N6", "B1 N6"},
    {"a12", "B3", "B3"},
    {"ABCDEFG12345678901234", "A7 N14", "A7 N14"},
    {"\x88\x9F\x88\x9F" "123", "K4 N3", "K4 N3"},
    {"ab\x88", "B3", "B3"},  // a lead byte that ends the text is a byte
    {"\xF0\x40\x88\x9F", "B4", "B4"},
    {"\xF0\x40\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F", "B2 K12", "B2 K12"},
};

TEST(OptimalSegmentation, Table) {
    for (const OptimalCase& c : kOptimalCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlanAt(c.text, 1, Segmentation::Optimal).segments, c.atVersion1);
        EXPECT_EQ(PlanAt(c.text, 10, Segmentation::Optimal).segments, c.atVersions10And27);
        EXPECT_EQ(PlanAt(c.text, 27, Segmentation::Optimal).segments, c.atVersions10And27);
        if (Characters(c.text).size() > kBruteForceCharacters) continue;
        for (int32_t v : kClassVersions)
            EXPECT_EQ(PlanAt(c.text, v, Segmentation::Optimal).bits, BruteForceBits(c.text, v)) << v;
    }
}

// Never more bits than any segmentation (brute force), nor than the greedy
// rule wherever that rule can write the text at all.
TEST(OptimalSegmentation, FewestBitsOnRandomTexts) {
    std::mt19937 rng(20240314);
    for (int32_t round = 0; round < 400; ++round) {
        const std::string text = RandomText(rng, 7);
        SCOPED_TRACE(encodertest::Hex(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
        for (int32_t v : kClassVersions) {
            const int32_t optimal = PlanAt(text, v, Segmentation::Optimal).bits;
            EXPECT_EQ(optimal, BruteForceBits(text, v)) << v;
            // Every Kanji in Kanji mode: the fewest bits under that rule.
            const int32_t kept = PlanAt(text, v, Segmentation::OptimalKanji).bits;
            EXPECT_EQ(kept, BruteForceBits(text, v, true)) << v;
            EXPECT_GE(kept, optimal) << v;
            try {
                EXPECT_LE(optimal, PlanAt(text, v, Segmentation::Greedy).bits) << v;
            } catch (const EVyQRKanjiCode&) {
                // the greedy rule refuses double-byte characters outside Kanji mode
            }
        }
    }
}

// Longer texts: the plan's bits are what the stream holds, and the symbol
// reads back as the same bytes.
TEST(OptimalSegmentation, LongerRandomTextsReadBack) {
    std::mt19937 rng(7);
    for (int32_t round = 0; round < 60; ++round) {
        const std::string text = RandomText(rng, 120);
        SCOPED_TRACE(encodertest::Hex(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
        QrEncoder e;
        e.SetText(text);
        e.segmentation = Segmentation::Optimal;
        e.level = ErrorCorrectionLevel(round % 4);
        e.Encode();
        const Planned p = Segments(e);
        const int32_t streamBits = 8 * QrEncoderTestAccess::StreamByte(e) + 7 - QrEncoderTestAccess::StreamBit(e);
        EXPECT_GE(streamBits, p.bits);
        EXPECT_LE(streamBits, p.bits + 4 + 7 + 8 * 3000);  // terminator, fill, pads
        try {
            QrEncoder greedy;
            greedy.SetText(text);
            greedy.level = e.level;
            greedy.Encode();
            EXPECT_LE(e.version, greedy.version);
            EXPECT_LE(p.bits, Segments(greedy).bits + 0);
        } catch (const EVyQRKanjiCode&) {
        }
        const auto read = testsupport::DecodeQr(testsupport::RenderModules(encodertest::DarkMatrix(e), 4, 2));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, text);
    }
}

// Bits of the fewest-bits plan at a version, through the planner itself.
int32_t PlannedBits(const std::string& text, int32_t version) {
    std::vector<uint8_t> work(text.size() + 1), plan(text.size() + 1);
    return PlanOptimalSegments(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                               QrSegmentCosts(version), true, work.data(), plan.data());
}

// The smallest version any segmentation allows: the best plan at the version
// below takes more bits than that version holds.
TEST(OptimalSegmentation, VersionIsTheSmallestThatAnyPlanAllows) {
    std::mt19937 rng(99);
    for (int32_t round = 0; round < 200; ++round) {
        const std::string text = RandomText(rng, 400);
        const auto level = ErrorCorrectionLevel(round % 4);
        QrEncoder e;
        e.SetText(text);
        e.segmentation = Segmentation::Optimal;
        e.level = level;
        e.Encode();
        EXPECT_LE(PlannedBits(text, e.version), 8 * VersionTable[e.version].levels[int32_t(level)].dataCodewords);
        if (e.version == 1) continue;
        const int32_t below = e.version - 1;
        EXPECT_GT(PlannedBits(text, below), 8 * VersionTable[below].levels[int32_t(level)].dataCodewords)
            << e.version;
    }
}

std::string ReadInput(const std::string& name) {
    std::ifstream in(std::string(KVADRIKS_BENCH_INPUTS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OptimalSegmentation, FitsWhereGreedyDoesNot) {
    struct Case {
        const char* what;
        std::string text;
        ErrorCorrectionLevel level;
        int32_t greedy;
        int32_t optimal;
    };
    std::string code = "1";
    for (int32_t i = 0; code.size() < 1200; ++i) code += "ABCD1234EFGH5678"[i % 16];
    const Case cases[] = {
        {"a digit run inside lower case", "ab123456cd", ErrorCorrectionLevel::H, 2, 2},
        {"the benchmark's 500-byte mixed text", ReadInput("c_mixed500.txt"), ErrorCorrectionLevel::Q, 21, 20},
        {"long code that starts with a digit", code, ErrorCorrectionLevel::L, 24, 20},
        // Near the top of a width class: a text the class's largest version
        // holds is planned for it.
        {"430 digits", std::string(430, '7'), ErrorCorrectionLevel::L, 8, 8},
        {"2600 digits", std::string(2600, '7'), ErrorCorrectionLevel::L, 23, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QrEncoder greedy, optimal;
        greedy.SetText(c.text);
        greedy.level = c.level;
        greedy.Encode();
        optimal.SetText(c.text);
        optimal.level = c.level;
        optimal.segmentation = Segmentation::Optimal;
        optimal.Encode();
        EXPECT_EQ(greedy.version, c.greedy);
        EXPECT_EQ(optimal.version, c.optimal);
    }
}

TEST(OptimalSegmentation, GreedyStaysTheDefault) {
    QrEncoder e;
    EXPECT_EQ(e.segmentation, Segmentation::Greedy);
    // A lead byte that ends the text: the greedy rule refuses it, the plan writes it as a byte.
    e.SetText("ab\x88");
    EXPECT_THROW(e.Encode(), EVyQRKanjiCode);
    e.segmentation = Segmentation::Optimal;
    e.Encode();
    EXPECT_EQ(Segments(e).segments, "B3");
}

// Another symbol kind's cost table: a 1-bit mode indicator, numeric and
// alphanumeric only; a byte that neither holds has no plan.
TEST(PlanOptimalSegments, CostTableOfAnotherSymbolKind) {
    uint8_t work[16], plan[16];
    const SegmentCosts twoModes{1, {4, 3, 0, 0}};
    EXPECT_EQ(PlanOptimalSegments(reinterpret_cast<const uint8_t*>("0123ABCD"), 8, twoModes, false, work, plan),
              (1 + 4 + 14) + (1 + 3 + 22));
    EXPECT_EQ(plan[0], int32_t(EncodingMode::Numeric) | SegmentPlan::Start);
    EXPECT_EQ(plan[3], int32_t(EncodingMode::Numeric));
    EXPECT_EQ(plan[4], int32_t(EncodingMode::Alphanumeric) | SegmentPlan::Start);
    EXPECT_EQ(PlanOptimalSegments(reinterpret_cast<const uint8_t*>("ab"), 2, twoModes, false, work, plan), -1);
    // Without Shift JIS every byte is one character and Kanji mode is never used.
    const SegmentCosts qr = QrSegmentCosts(1);
    EXPECT_EQ(PlanOptimalSegments(reinterpret_cast<const uint8_t*>("\x88\x9F"), 2, qr, false, work, plan),
              4 + 8 + 16);
    EXPECT_EQ(PlanOptimalSegments(reinterpret_cast<const uint8_t*>("\x88\x9F"), 2, qr, true, work, plan),
              4 + 8 + 13);
}

// A segment longer than its count field states is cut, never inside a
// double-byte character: 255 bytes fill an 8-bit count.
TEST(PlanOptimalSegments, LongSegmentsCutAtTheCountLimit) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> starts;
    };
    std::string pairs;  // double-byte characters outside Kanji mode
    for (int32_t i = 0; i < 150; ++i) pairs += "\xF0\x40";
    std::string mixed = std::string(300, 'a') + "\x88\x9F\x88\x9F\x88\x9F\x88\x9F\x88\x9F";
    const Case cases[] = {
        {"one kind of byte", std::string(300, 'a'), {0, 255}},
        {"pairs in byte mode", pairs, {0, 254}},
        {"bytes, then Kanji", mixed, {0, 255, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> work(c.text.size() + 1), plan(c.text.size());
        const int32_t bits = PlanOptimalSegments(reinterpret_cast<const uint8_t*>(c.text.data()), int32_t(c.text.size()),
                                                 QrSegmentCosts(1), true, work.data(), plan.data());
        std::vector<int32_t> starts;
        int32_t expected = 0;
        for (size_t i = 0; i < plan.size(); ++i) {
            if (!(plan[i] & SegmentPlan::Start)) continue;
            starts.push_back(int32_t(i));
            const int32_t count = PlannedSegmentLength(plan.data(), int32_t(i), int32_t(plan.size()));
            expected += SegmentBitsFor(QrSegmentCosts(1), EncodingMode(plan[i] & SegmentPlan::ModeMask), count);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(bits, expected);
    }
}

}  // namespace
