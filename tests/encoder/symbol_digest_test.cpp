// Digests of a corpus of everyday symbols (links, contact cards, Wi-Fi and
// phone texts, Japanese text, digits, every version at every level) against
// the digests an x86-64 build wrote: a build for another processor, byte
// order or fast path must give the same modules and the same bitmap bytes.
//
// After a deliberate change of output, print the new table with
//   encoder_reference_tests --gtest_also_run_disabled_tests --gtest_filter='*PrintDigests'
// from an x86-64 build and replace symbol_digests.txt with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/qr_encoder.h"
#include "encoder/qr_tables.h"

namespace {

using Rng = std::mt19937;

uint32_t Below(Rng& rng, uint32_t n) { return uint32_t(rng() % n); }

std::string Word(Rng& rng, int32_t letters) {
    std::string s;
    for (int32_t i = 0; i < letters; ++i) s += char('a' + Below(rng, 26));
    return s;
}
std::string Number(Rng& rng, int32_t digits) {
    std::string s;
    for (int32_t i = 0; i < digits; ++i) s += char('0' + Below(rng, 10));
    return s;
}
// Hiragana and kanji as Shift JIS pairs.
std::string Japanese(Rng& rng, int32_t characters) {
    std::string s;
    for (int32_t i = 0; i < characters; ++i) {
        if (Below(rng, 2)) {
            s += char(0x82);
            s += char(0x9F + Below(rng, 83));
        } else {
            s += char(0x88 + Below(rng, 0x10));
            s += char(0x40 + Below(rng, 0x3F));
        }
    }
    return s;
}

// Texts people put in symbols, of lengths from a few bytes to a page. The
// pieces are drawn one statement each: the order in which the operands of
// + are evaluated differs between compilers and processors.
std::string EverydayText(Rng& rng, int32_t i) {
    std::string s;
    auto add = [&](const std::string& piece) { s += piece; };
    switch (i % 9) {
        case 0:
            add("https://");
            add(Word(rng, 3 + int32_t(Below(rng, 10))));
            add(".example.org/");
            add(Word(rng, int32_t(Below(rng, 40))));
            break;
        case 1:
            add("MECARD:N:");
            add(Japanese(rng, 2 + int32_t(Below(rng, 4))));
            add(";TEL:0");
            add(Number(rng, 10));
            add(";EMAIL:");
            add(Word(rng, 6));
            add("@example.jp;;");
            break;
        case 2:
            add("MEMORY:");
            add(Japanese(rng, 3));
            add("\r\nNAME1:");
            add(Japanese(rng, 4));
            add("\r\nTEL1:0");
            add(Number(rng, 10));
            add("\r\nMAIL1:");
            add(Word(rng, 8));
            add("@example.ne.jp\r\n");
            break;
        case 3:
            add("WIFI:S:");
            add(Word(rng, 8));
            add(";T:WPA;P:");
            add(Word(rng, 12 + int32_t(Below(rng, 20))));
            add(";;");
            break;
        case 4:
            add("TEL:+81");
            add(Number(rng, 10));
            break;
        case 5: {
            const uint32_t longest = Below(rng, 4) ? 60 : 3000;
            add(Number(rng, 1 + int32_t(Below(rng, longest))));
            break;
        }
        case 6: {
            const uint32_t longest = Below(rng, 4) ? 40 : 600;
            add(Japanese(rng, 3 + int32_t(Below(rng, longest))));
            break;
        }
        case 7: {
            const uint32_t longest = Below(rng, 3) ? 20 : 150;
            for (int32_t n = int32_t(Below(rng, longest)); n >= 0; --n) {
                add(Word(rng, 2 + int32_t(Below(rng, 8))));
                add(" ");
            }
            break;
        }
        default:
            add("SMSTO:0");
            add(Number(rng, 10));
            add(":");
            add(Word(rng, 5));
            add(" ");
            add(Japanese(rng, int32_t(Below(rng, 30))));
            break;
    }
    return s;
}

struct Symbol {
    std::string text;
    ErrorCorrectionLevel level;
    int32_t version;  // 0: automatic
};

// 92 everyday texts at each level, then every version at every level with a
// text that fills about half of it.
std::vector<Symbol> Corpus() {
    std::vector<Symbol> corpus;
    Rng rng(2027);
    for (int32_t i = 0; i < 92; ++i) {
        const std::string text = EverydayText(rng, i);
        for (int32_t l = 0; l < 4; ++l) corpus.push_back({text, ErrorCorrectionLevel(l), 0});
    }
    for (int32_t v = 1; v <= 40; ++v) {
        for (int32_t l = 0; l < 4; ++l) {
            const int32_t bytes = VersionTable[v].levels[l].dataCodewords / 2;
            std::string text = "https://example.org/?q=";
            while (int32_t(text.size()) < bytes) {
                text += Word(rng, 1 + int32_t(Below(rng, 7)));
                text += Below(rng, 3) ? "+" : "0123";
            }
            text.resize(size_t(bytes));
            corpus.push_back({text, ErrorCorrectionLevel(l), v});
        }
    }
    return corpus;
}

uint64_t Fnv1a(uint64_t h, uint8_t byte) { return (h ^ byte) * 1099511628211ull; }

// One line of the table: case, level, version, mask, the dark modules' digest
// and the bitmap file's.
std::string DigestLine(QrEncoder& e, int32_t index, const Symbol& s) {
    e.SetText(s.text);
    e.level = s.level;
    e.autoVersion = s.version == 0;
    if (s.version != 0) e.version = s.version;
    e.mask = -1;
    e.moduleSize = 1 + index % 3;
    e.Encode();
    uint64_t modules = 1469598103934665603ull, bitmap = modules;
    for (int32_t y = 0; y < e.Size(); ++y)
        for (int32_t x = 0; x < e.Size(); ++x) modules = Fnv1a(modules, e.IsDark(x, y));
    const BitmapBuffer b = e.GetBitmap();
    for (uint32_t i = 0; i < b.size; ++i) bitmap = Fnv1a(bitmap, b.data[i]);
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %d %d %016llx %016llx", index, int(s.level), e.version, e.mask,
                  static_cast<unsigned long long>(modules), static_cast<unsigned long long>(bitmap));
    return line;
}

std::vector<std::string> ExpectedLines() {
    std::ifstream in(KVADRIKS_SYMBOL_DIGESTS);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

TEST(SymbolDigests, MatchTheX86Build) {
    const std::vector<Symbol> corpus = Corpus();
    const std::vector<std::string> want = ExpectedLines();
    ASSERT_EQ(want.size(), corpus.size()) << "table " << KVADRIKS_SYMBOL_DIGESTS;
    QrEncoder e;  // one encoder for all: nothing a symbol leaves behind may change the next
    int32_t differing = 0;
    for (size_t i = 0; i < corpus.size(); ++i) {
        const std::string got = DigestLine(e, int32_t(i), corpus[i]);
        if (got != want[i] && ++differing <= 10) ADD_FAILURE() << "got  " << got << "\nwant " << want[i];
    }
    EXPECT_EQ(differing, 0) << "of " << corpus.size() << " symbols";
}

// The corpus covers the small-symbol stage, every version and both sides of
// the 64-bit words of a packed line.
TEST(SymbolDigests, CorpusReachesEveryVersion) {
    bool seen[41] = {};
    int32_t automatic[41] = {};
    QrEncoder e;
    const std::vector<Symbol> corpus = Corpus();
    for (size_t i = 0; i < corpus.size(); ++i) {
        DigestLine(e, int32_t(i), corpus[i]);
        seen[e.version] = true;
        if (corpus[i].version == 0) ++automatic[e.version];
    }
    for (int32_t v = 1; v <= 40; ++v) EXPECT_TRUE(seen[v]) << "version " << v;
    int32_t small = 0, large = 0;
    for (int32_t v = 1; v <= 40; ++v) (v <= 6 ? small : large) += automatic[v];
    EXPECT_GT(small, 100);
    EXPECT_GT(large, 60);
}

TEST(SymbolDigests, DISABLED_PrintDigests) {
    QrEncoder e;
    const std::vector<Symbol> corpus = Corpus();
    std::printf("# case level version mask modules bitmap (see symbol_digest_test.cpp)\n");
    for (size_t i = 0; i < corpus.size(); ++i) std::printf("%s\n", DigestLine(e, int32_t(i), corpus[i]).c_str());
}

}  // namespace
