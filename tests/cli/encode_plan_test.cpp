// Every path of the command line writes the symbol that a fresh encoder makes
// of the same segments: the same version and, when none is asked for, the
// first mask of the lowest penalty by the reference scorer. An encoder used
// before (a retry, a fallback, the parts of a sequence, a batch) must not
// carry the last symbol's choices into the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "encoder/qr_family.h"
#include "encoder/qr_tables.h"
#include "encoder/structured_append.h"
#include "tests/cli/cli_run.h"
#include "tests/support/mask_reference.h"

namespace {

using clitest::kEncode;
using clitest::RunResult;
using clitest::WorkDir;
using L = ErrorCorrectionLevel;

// "東京 Tokyo 2024" and "ｶﾀｶﾅとかな" as given, and in Shift JIS with "a東b京c都d府".
const std::string kAlternatingUtf8 = "a\xE6\x9D\xB1" "b\xE4\xBA\xAC" "c\xE9\x83\xBD" "d\xE5\xBA\x9C";
const std::string kTokyoUtf8 = "\xE6\x9D\xB1\xE4\xBA\xAC Tokyo 2024";
const std::string kKatakanaUtf8 = "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85\xE3\x81\xA8\xE3\x81\x8B\xE3\x81\xAA";
const std::string kTokyo = "\x93\x8C\x8B\x9E Tokyo 2024";
const std::string kKatakana = "\xB6\xC0\xB6\xC5\x82\xC6\x82\xA9\x82\xC8";
const std::string kAlternating = "a\x93\x8C" "b\x8B\x9E" "c\x93\x73" "d\x95\x7B";

// The symbol a fresh encoder makes: the settings the path should have used.
struct Fresh {
    enum Kind { Qr, MicroQr, Rmqr } kind = Qr;
    std::string bytes;
    L level = L::M;
    int32_t version = 0;  // 0: the smallest that holds the text
    Segmentation segmentation = Segmentation::Optimal;
    int32_t eci = -1;
    bool kanjiMode = true;
    int32_t appendCount = 0, appendIndex = 0, appendParity = 0;
    int32_t mask = -1;  // the mask expected, when the row names one
    int32_t rmqrHeight = 0;
};

struct Symbol {
    int width = 0, height = 0;
    std::vector<bool> dark;
    int32_t version = 0, mask = -1;  // QR Code: read from the symbol
};

// The mask a QR Code symbol's format information names.
int32_t FormatMask(const Symbol& s) {
    int32_t word = 0;
    for (int32_t j = 0; j < 15; ++j) {
        const ModulePosition at = Resolve(FormatPositions[0][j], s.width);
        if (s.dark[size_t(at.row * s.width + at.column)]) word |= 1 << j;
    }
    for (int32_t i = 0; i < 32; ++i)
        if (FormatWords[size_t(i)] == word) return i & 7;
    return -1;
}

Symbol Made(const Fresh& f, std::string& check) {
    Symbol s;
    if (f.kind == Fresh::Qr) {
        auto e = std::make_unique<QrEncoder>();
        e->SetText(f.bytes);
        e->level = f.level;
        e->autoVersion = f.version == 0;
        if (f.version) e->version = f.version;
        e->segmentation = f.segmentation;
        e->eciDesignator = f.eci;
        e->kanjiMode = f.kanjiMode;
        e->appendCount = f.appendCount, e->appendIndex = f.appendIndex, e->appendParity = f.appendParity;
        e->Encode();
        check = maskref::CheckMask(*e, true);
        s.width = s.height = e->Size();
        s.version = e->version;
        s.mask = e->mask;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) s.dark.push_back(e->IsDark(x, y));
        return s;
    }
    auto e = std::make_unique<QrFamilyEncoder>();
    e->kind = f.kind == Fresh::MicroQr ? SymbolKind::MicroQr : SymbolKind::Rmqr;
    e->level = f.level;
    e->version = f.version;
    e->rmqrHeight = f.rmqrHeight;
    e->segmentation = f.segmentation;
    e->eciDesignator = f.eci;
    e->kanjiMode = f.kanjiMode;
    e->SetText(f.bytes);
    if (e->Encode() != FamilyStatus::Ok) check = "the fresh encoder failed";
    s.width = e->Width(), s.height = e->Height();
    s.version = e->ChosenVersion();
    s.mask = e->ChosenMask();
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) s.dark.push_back(e->IsDark(x, y));
    return s;
}

// A PNG of one pixel a module without a quiet zone.
Symbol Written(const WorkDir& dir, const std::string& name, bool qr) {
    Symbol s;
    const auto image = clitest::ReadPng(dir.Read(name));
    if (!image) return s;
    s.width = image->width, s.height = image->height;
    for (const uint8_t p : image->pixels) s.dark.push_back(p < 128);
    if (qr) {
        s.version = (s.width - 17) / 4;
        s.mask = FormatMask(s);
    }
    return s;
}

// The symbols of a structured append sequence, each from a fresh encoder.
std::vector<Fresh> Parts(const Fresh& whole, int32_t version) {
    auto e = std::make_unique<QrEncoder>();
    e->level = whole.level;
    e->segmentation = whole.segmentation;
    e->eciDesignator = whole.eci;
    StructuredAppend plan;
    EXPECT_EQ(plan.Plan(*e, whole.bytes, version), AppendStatus::Ok);
    std::vector<Fresh> parts;
    for (int32_t i = 0; i < plan.Count(); ++i) {
        Fresh part = whole;
        part.bytes = std::string(plan.Part(i));
        part.version = plan.Version();
        if (plan.Count() > 1) part.appendCount = plan.Count(), part.appendIndex = i, part.appendParity = plan.Parity();
        parts.push_back(part);
    }
    return parts;
}

struct PathCase {
    enum Output { One, Sequence, Batch };
    PathCase(const char* name, std::vector<std::string> args, std::vector<Fresh> symbols, Output output = One,
             std::string list = "")
        : name(name), args(std::move(args)), symbols(std::move(symbols)), output(output), list(std::move(list)) {}

    const char* name;
    std::vector<std::string> args;  // options and TEXT; the output is added
    std::vector<Fresh> symbols;     // in the order of the files
    Output output;
    std::string list;  // Batch: the list
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class EveryPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(EveryPath, WritesTheFreshEncodersSymbol) {
    const PathCase& c = GetParam();
    WorkDir dir;
    std::vector<std::string> args = c.args;
    std::vector<std::string> files;
    if (c.output == PathCase::Batch) {
        dir.Write("list.txt", c.list);
        args.insert(args.end(), {"--batch", "list.txt", "-o", "out"});
        for (size_t i = 1; i <= c.symbols.size(); ++i) files.push_back("out/00000" + std::to_string(i) + ".png");
    } else {
        args.insert(args.end(), {"--info", "-o", "s.png"});
        for (size_t i = 1; i <= c.symbols.size(); ++i)
            files.push_back(c.output == PathCase::One ? "s.png" : "s-0" + std::to_string(i) + ".png");
    }
    args.insert(args.end(), {"-t", "PNG", "-s", "1", "-m", "0"});
    const RunResult run = dir.Run(kEncode, args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(c.symbols.empty());
    for (size_t i = 0; i < c.symbols.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const Fresh& f = c.symbols[i];
        std::string check;
        const Symbol expected = Made(f, check);
        EXPECT_EQ(check, "");
        if (f.mask >= 0) {
            EXPECT_EQ(expected.mask, f.mask);
        }
        const Symbol written = Written(dir, files[i], f.kind == Fresh::Qr);
        ASSERT_GT(written.width, 0) << "no symbol read";
        if (f.kind == Fresh::Qr) {
            EXPECT_EQ(written.version, expected.version);
            EXPECT_EQ(written.mask, expected.mask);
        }
        EXPECT_TRUE(written.width == expected.width && written.height == expected.height &&
                    written.dark == expected.dark)
            << "the modules differ from the fresh encoder's";
    }
    // --info tells of each symbol what it carries: mask and ECI.
    if (c.output != PathCase::Batch) {
        std::vector<std::string> masks, ecis;
        for (size_t at = 0; at < run.err.size();) {
            const size_t end = std::min(run.err.find('\n', at), run.err.size());
            const std::string line = run.err.substr(at, end - at);
            if (line.rfind("version ", 0) == 0) masks.push_back(line.substr(line.rfind("mask ") + 5));
            if (line.rfind("text: ", 0) == 0) ecis.push_back(line.substr(line.find(", ") + 2));
            at = end + 1;
        }
        ASSERT_EQ(masks.size(), c.symbols.size()) << run.err;
        ASSERT_EQ(ecis.size(), c.symbols.size()) << run.err;
        for (size_t i = 0; i < c.symbols.size(); ++i) {
            std::string check;
            EXPECT_EQ(masks[i], std::to_string(Made(c.symbols[i], check).mask)) << run.err;
            const int32_t eci = c.symbols[i].eci;
            EXPECT_EQ(ecis[i].substr(0, ecis[i].find(" (")), eci < 0 ? "no ECI" : "ECI " + std::to_string(eci)) << run.err;
        }
    }
    if (c.output == PathCase::Sequence) {
        EXPECT_FALSE(dir.Exists("s-0" + std::to_string(c.symbols.size() + 1) + ".png"));
    }
}

// 84 characters: four symbols of version 2 at level M.
const std::string kLong = "Kvadriks structured append, part of a longer text: Kvadriks structured append, part o";
const Fresh kPlain{.bytes = "hello"};

INSTANTIATE_TEST_SUITE_P(
    Cases, EveryPath,
    ::testing::Values(
        PathCase{"Plain", {"hello"}, {kPlain}},
        // -v without --strict-version: the smallest version, raised to it.
        PathCase{"SmallestVersionRaised", {"-v", "5", "-l", "L", "hello"}, {{.bytes = "hello", .level = L::L, .version = 5}}},
        PathCase{"SmallestVersion10", {"-v", "10", "hello"}, {{.bytes = "hello", .version = 10}}},
        PathCase{"StrictVersion", {"-v", "10", "--strict-version", "hello"}, {{.bytes = "hello", .version = 10}}},
        // Shift JIS: every Kanji in Kanji mode without an ECI ...
        PathCase{"KanjiKept", {kTokyoUtf8},
                 {{.bytes = kTokyo, .segmentation = Segmentation::OptimalKanji}}},
        // ... or the fewest bits with ECI 20, for half-width katakana ...
        PathCase{"KatakanaNeedsEci20", {kKatakanaUtf8},
                 {{.bytes = kKatakana, .eci = 20}}},
        // ... or where it makes the smaller symbol.
        PathCase{"Eci20Smaller", {kAlternatingUtf8},
                 {{.bytes = kAlternating, .eci = 20}}},
        PathCase{"GreedyKanji", {"--greedy", kTokyoUtf8},
                 {{.bytes = kTokyo, .segmentation = Segmentation::Greedy}}},
        PathCase{"GreedyKatakana",
                 {"--greedy", kKatakanaUtf8},
                 {{.bytes = kKatakana, .segmentation = Segmentation::Greedy, .eci = 20}}},
        PathCase{"FallbackRaisedToVersion",
                 {"-v", "3", "-l", "L", kKatakanaUtf8},
                 {{.bytes = kKatakana, .level = L::L, .version = 3, .eci = 20}}},
        // A later way that does not fit leaves the encoder to the one chosen.
        PathCase{"LaterWayTooLong", {"--max-version", "1", "-l", "L", kKatakanaUtf8},
                 {{.bytes = kKatakana, .level = L::L, .eci = 20}}},
        PathCase{"RmqrLaterWayTooLong", {"--rmqr", "--rmqr-height", "7", kAlternatingUtf8 + kAlternatingUtf8 + kAlternatingUtf8},
                 {{.kind = Fresh::Rmqr, .bytes = kAlternating + kAlternating + kAlternating, .eci = 20,
                   .rmqrHeight = 7}}},
        // Several forms tried, the UTF-8 one kept.
        PathCase{"OtherFormChosen", {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"},
                 {{.bytes = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", .eci = 26, .kanjiMode = false}}},
        // --boost: Q holds it at version 1, and the mask is chosen again.
        PathCase{"Boost", {"--boost", "-l", "L", "HELLO WORLD 123"},
                 {{.bytes = "HELLO WORLD 123", .level = L::Q, .version = 1, .mask = 1}}},
        PathCase{"StructuredAppend", {"-S", "-v", "2", kLong}, Parts({.bytes = kLong}, 2), PathCase::Sequence},
        PathCase{"StructuredShiftJis", {"-S", "-v", "1", "-l", "H", kTokyoUtf8},
                 Parts({.bytes = kTokyo, .level = L::H, .segmentation = Segmentation::OptimalKanji}, 1),
                 PathCase::Sequence},
        PathCase{"MicroQr", {"-M", "-l", "L", "HELLO MQR 12"}, {{.kind = Fresh::MicroQr, .bytes = "HELLO MQR 12", .level = L::L}}},
        PathCase{"MicroQrKanji", {"-M", "\xE6\x9D\xB1\xE4\xBA\xAC"},
                 {{.kind = Fresh::MicroQr, .bytes = kTokyo.substr(0, 4), .segmentation = Segmentation::OptimalKanji}}},
        PathCase{"Rmqr", {"--rmqr", kTokyoUtf8},
                 {{.kind = Fresh::Rmqr, .bytes = kTokyo, .segmentation = Segmentation::OptimalKanji}}},
        // One encoder a worker, many texts.
        PathCase{"Batch",
                 {"-l", "L"},
                 {{.bytes = "hello", .level = L::L},
                  {.bytes = kTokyo, .level = L::L, .segmentation = Segmentation::OptimalKanji},
                  {.bytes = kKatakana, .level = L::L, .eci = 20},
                  {.bytes = "HELLO WORLD 123", .level = L::L},
                  {.bytes = "https://example.com/kvadriks", .level = L::L},
                  {.bytes = "0123456789", .level = L::L},
                  {.bytes = "hello", .level = L::L}},
                 PathCase::Batch,
                 "hello\n" + kTokyoUtf8 + "\n" + kKatakanaUtf8 + "\nHELLO WORLD 123\nhttps://example.com/kvadriks\n0123456789\nhello\n"},
        PathCase{"BatchBoost",
                 {"--boost", "-l", "L"},
                 {{.bytes = "HELLO WORLD 123", .level = L::Q, .version = 1, .mask = 1},
                  {.bytes = "hello", .level = L::H, .version = 1}},
                 PathCase::Batch,
                 "HELLO WORLD 123\nhello\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
