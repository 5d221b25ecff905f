// The C cases of api_cases.c run on the distribution's libqrencode and on
// ours: the same outcomes, never a larger version, the same module bytes
// where the versions agree, and every symbol read back as the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/qrencode_compat/run_program.h"
#include "tests/support/family_decode.h"
#include "tests/support/qr_decode.h"

namespace {

using compattest::Library;
using compattest::Sandbox;
using testsupport::GreyImage;

struct Symbol {
    int version = 0;
    int width = 0;
    std::vector<uint8_t> modules;
};

struct Outcome {
    std::string error;  // "" for symbols
    std::vector<Symbol> symbols;
};

struct Run {
    int status = -1;
    std::string library;
    std::map<std::string, Outcome> cases;
    std::string mismatches;
};

Run RunCases(Library library) {
    Sandbox sandbox;
    const auto result =
        sandbox.Run(library, KVADRIKS_API_CASES, {library == Library::Ours ? "ours" : "distribution"});
    Run run;
    run.status = result.status;
    for (const std::string& line : compattest::Lines(result.out)) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind;
        if (kind == "library") {
            in >> run.library;
        } else if (kind == "mismatch") {
            run.mismatches += line + "\n";
        } else if (kind == "failed") {
            in >> name;
            in >> run.cases[name].error;
        } else if (kind == "symbol") {
            Symbol symbol;
            int index = 0;
            std::string hex;
            in >> name >> index >> symbol.version >> symbol.width >> hex;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                symbol.modules.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
            run.cases[name].symbols.push_back(symbol);
        }
    }
    return run;
}

// Both runs once for all tests.
const Run& Distribution() {
    static const Run run = RunCases(Library::Distribution);
    return run;
}
const Run& Ours() {
    static const Run run = RunCases(Library::Ours);
    return run;
}

bool IsMicro(const Symbol& s) { return s.width < 21; }

GreyImage Image(const Symbol& s) {
    std::vector<bool> dark(s.modules.size());
    for (size_t i = 0; i < dark.size(); ++i) dark[i] = s.modules[i] & 1;
    return testsupport::RenderMatrix(dark, s.width, s.width, IsMicro(s) ? 2 : 4);
}

TEST(QrencodeApiCases, PassOnBothLibraries) {
    EXPECT_EQ(Distribution().status, 0) << Distribution().mismatches;
    EXPECT_EQ(Ours().status, 0) << Ours().mismatches;
    EXPECT_EQ(Distribution().library.find(KVADRIKS_OUR_QRENCODE_DIR), std::string::npos) << Distribution().library;
    EXPECT_EQ(Ours().library.find(KVADRIKS_OUR_QRENCODE_DIR), 0u) << Ours().library;
    EXPECT_GT(Ours().cases.size(), 40u);
}

// The same outcome, symbols no larger; where libqrencode fails on FNC1 first
// position (its own fault) ours gives a symbol.
TEST(QrencodeApiCases, SameOutcomesNeverALargerVersion) {
    for (const auto& [name, theirs] : Distribution().cases) {
        SCOPED_TRACE(name);
        const auto found = Ours().cases.find(name);
        ASSERT_NE(found, Ours().cases.end());
        const Outcome& ours = found->second;
        if (name.rfind("fnc1_first", 0) == 0) {
            EXPECT_EQ(theirs.error, "EINVAL");
            EXPECT_EQ(ours.error, "");
            continue;
        }
        EXPECT_EQ(ours.error, theirs.error);
        ASSERT_EQ(ours.symbols.size(), theirs.symbols.size());
        for (size_t i = 0; i < ours.symbols.size(); ++i) {
            EXPECT_LE(ours.symbols[i].version, theirs.symbols[i].version);
            EXPECT_EQ(IsMicro(ours.symbols[i]), IsMicro(theirs.symbols[i]));
        }
    }
}

// Bits 1-7 of a module byte follow from the geometry and the codeword
// layout alone, so at the same version they agree module for module.
TEST(QrencodeApiCases, ModuleKindsMatchAtTheSameVersion) {
    int compared = 0;
    for (const auto& [name, theirs] : Distribution().cases) {
        const Outcome& ours = Ours().cases.at(name);
        for (size_t i = 0; i < theirs.symbols.size() && i < ours.symbols.size(); ++i) {
            const Symbol &a = ours.symbols[i], &b = theirs.symbols[i];
            if (a.version != b.version || a.width != b.width) continue;
            ASSERT_EQ(a.modules.size(), size_t(a.width * a.width)) << name;
            int differ = 0;
            for (size_t m = 0; m < a.modules.size(); ++m) differ += (a.modules[m] & 0xFE) != (b.modules[m] & 0xFE);
            EXPECT_EQ(differ, 0) << name << " symbol " << i;
            ++compared;
        }
    }
    EXPECT_GT(compared, 30);
}

// The module bytes are made by a different routine for each instruction set
// the encoder's fast paths use (KVADRIKS_ISA forces one; a set this
// processor lacks gives the best it has): every case gives the same bytes.
TEST(QrencodeApiCases, SameModuleBytesOnEveryInstructionSet) {
    const auto& usual = Ours();
    for (const char* isa : {"portable", "sse2", "avx2", "avx512"}) {
        SCOPED_TRACE(isa);
        setenv("KVADRIKS_ISA", isa, 1);
        const auto run = RunCases(Library::Ours);
        unsetenv("KVADRIKS_ISA");
        EXPECT_EQ(run.status, 0) << run.mismatches;
        ASSERT_EQ(run.cases.size(), usual.cases.size());
        for (const auto& [name, outcome] : usual.cases) {
            const Outcome& other = run.cases.at(name);
            EXPECT_EQ(other.error, outcome.error) << name;
            ASSERT_EQ(other.symbols.size(), outcome.symbols.size()) << name;
            for (size_t i = 0; i < other.symbols.size(); ++i) {
                EXPECT_EQ(other.symbols[i].version, outcome.symbols[i].version) << name;
                EXPECT_EQ(other.symbols[i].modules, outcome.symbols[i].modules) << name << " symbol " << i;
            }
        }
    }
}

// QR Code symbols through zxing-cpp; the same bytes from both libraries.
TEST(QrencodeApiCases, QrSymbolsReadBackAsTheSameBytes) {
    for (const auto& [name, theirs] : Distribution().cases) {
        const Outcome& ours = Ours().cases.at(name);
        if (ours.symbols.size() != 1 || IsMicro(ours.symbols[0]) || theirs.symbols.size() != 1) continue;
        SCOPED_TRACE(name);
        const auto a = testsupport::DecodeQrSymbol(Image(ours.symbols[0]));
        const auto b = testsupport::DecodeQrSymbol(Image(theirs.symbols[0]));
        ASSERT_TRUE(a.has_value());
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(a->bytes, b->bytes);
        EXPECT_EQ(a->eci, b->eci);
        EXPECT_EQ(a->level, b->level);
        EXPECT_EQ(a->symbology, b->symbology);
    }
}

// FNC1, which libqrencode 4.1.1 cannot write in first position: the bytes
// and the symbology identifier (]Q3 GS1, ]Q5 an AIM application) as zxing-cpp
// reports them; an alphanumeric "%" under FNC1 is the GS separator (0x1D).
TEST(QrencodeApiCases, Fnc1ReadBackWithItsSymbologyIdentifier) {
    struct Expect {
        const char* name;
        std::string bytes;
        const char* symbology;
    };
    const Expect expects[] = {
        {"fnc1_first", "0109501234567890310ABC123", "]Q3"},
        {"fnc1_first_gs", "010950123456789010ABC\x1d" "21XYZ", "]Q3"},
        {"fnc1_second", "37AB12345", "]Q5"},
        {"fnc1_second_letter", "ahello", "]Q5"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.name);
        const Outcome& ours = Ours().cases.at(e.name);
        ASSERT_EQ(ours.symbols.size(), 1u);
        const auto symbol = testsupport::DecodeQrSymbol(Image(ours.symbols[0]));
        ASSERT_TRUE(symbol.has_value());
        EXPECT_EQ(symbol->symbology, e.symbology);
        // The reader puts the application indicator before the data.
        EXPECT_EQ(symbol->bytes, e.bytes);
    }
}

// Micro QR and structured append through zxing-cpp 2.x (WebAssembly), both
// libraries' symbols in one run; structure_piece is one symbol whose header
// the caller gave (part 2 of 5).
TEST(QrencodeApiCases, MicroQrAndStructuredAppendReadBackAsTheSameBytes) {
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node was not found when the build was configured";
    std::vector<GreyImage> images;
    std::vector<std::pair<std::string, size_t>> index;  // case and symbol of each image pair
    for (const auto& [name, theirs] : Distribution().cases) {
        const Outcome& ours = Ours().cases.at(name);
        if (ours.symbols.size() != theirs.symbols.size()) continue;
        const bool sequence = ours.symbols.size() > 1 || name.rfind("structure", 0) == 0;
        for (size_t i = 0; i < ours.symbols.size(); ++i) {
            if (!sequence && !IsMicro(ours.symbols[i])) continue;
            images.push_back(Image(ours.symbols[i]));
            images.push_back(Image(theirs.symbols[i]));
            index.emplace_back(name, i);
        }
    }
    ASSERT_GT(index.size(), 10u);
    std::string error;
    const auto read = testsupport::ReadWithWasm(images, &error);
    ASSERT_TRUE(read.has_value()) << error;
    ASSERT_EQ(read->size(), images.size());
    std::map<std::string, std::string> oursJoined, theirsJoined;
    for (size_t k = 0; k < index.size(); ++k) {
        const auto& [name, i] = index[k];
        SCOPED_TRACE(name + " symbol " + std::to_string(i));
        const auto& a = (*read)[2 * k];
        const auto& b = (*read)[2 * k + 1];
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(a[0].format, b[0].format);
        EXPECT_EQ(a[0].sequenceSize, b[0].sequenceSize);
        EXPECT_EQ(a[0].sequenceIndex, b[0].sequenceIndex);
        EXPECT_EQ(a[0].sequenceId, b[0].sequenceId);
        if (a[0].sequenceSize > 1 && name.rfind("structure_piece", 0) != 0) {
            EXPECT_EQ(a[0].sequenceIndex, int(i));
        }
        oursJoined[name] += a[0].bytes;
        theirsJoined[name] += b[0].bytes;
    }
    for (const auto& [name, bytes] : oursJoined) EXPECT_EQ(bytes, theirsJoined[name]) << name;
}

}  // namespace
