// -S: the text over numbered files as qrencode names them, read back by
// zxing-wasm as one sequence; what no sequence holds is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/family_decode.h"

namespace {

using clitest::kEncode;
using clitest::kQrencode;
using clitest::RunResult;
using clitest::WorkDir;

std::string Cycle(const std::string& pattern, size_t n) {
    std::string s;
    while (s.size() < n) s += pattern;
    return s.substr(0, n);
}

int Parity(const std::string& bytes) {
    int parity = 0;
    for (const char c : bytes) parity ^= uint8_t(c);
    return parity;
}

// Reads every file (sorted names) of dir as one sequence: each symbol's
// index and count, the parity of the joined bytes; returns the joined bytes.
std::string ReadSequence(const WorkDir& dir, const std::vector<std::string>& names, const std::string& what) {
    std::vector<testsupport::GreyImage> images;
    for (const std::string& name : names) {
        const auto image = clitest::ReadPng(dir.Read(name));
        EXPECT_TRUE(image.has_value()) << what << " " << name;
        if (image) images.push_back(*image);
    }
    std::string error;
    const auto read = testsupport::ReadWithWasm(images, &error);
    EXPECT_TRUE(read.has_value()) << what << ": " << error;
    if (!read) return "";
    std::string joined, parity;
    for (size_t i = 0; i < read->size(); ++i) {
        EXPECT_EQ((*read)[i].size(), 1u) << what << " " << names[i];
        if ((*read)[i].size() != 1) return "";
        const testsupport::WasmSymbol& s = (*read)[i][0];
        if (names.size() > 1) {
            EXPECT_EQ(s.sequenceSize, int(names.size())) << what;
            EXPECT_EQ(s.sequenceIndex, int(i)) << what;
            if (i > 0) {
                EXPECT_EQ(s.sequenceId, parity) << what;
            }
            parity = s.sequenceId;
        }
        joined += s.bytes;
    }
    if (names.size() > 1) {
        EXPECT_EQ(parity, std::to_string(Parity(joined))) << what;
    }
    return joined;
}

std::vector<std::string> Numbered(const std::string& base, const std::string& extension, int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back(base + (i < 10 ? "-0" : "-") + std::to_string(i) + extension);
    return names;
}

// qrencode's own -S lines: the same files, read back as the same text.
TEST(Structured, QrencodeLinesGiveItsFilesAndTheText) {
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string text;
        bool sameCount;  // texts of one mode; otherwise ours may need fewer
    };
    const Case cases[] = {
        // 1-L holds 21 letters after the header: 16 symbols exactly.
        {"16 at 1-L", {"-S", "-v", "1", "-l", "L", "-o", "part.png"}, Cycle("KVADRIKS QR CODE STRUCTURED APPEND ", 336),
         true},
        {"digits, no extension", {"-S", "-v", "2", "-l", "M", "-o", "digits"}, Cycle("31415926535", 400), true},
        {"mixed at 3-Q", {"-S", "-v", "3", "-l", "Q", "-o", "mixed.png"},
         Cycle("Order 4711: 25 x M8 bolts to Kyoto; ", 300), false},
    };
    for (const Case& c : cases) {
        WorkDir theirDir, ourDir;
        ASSERT_EQ(theirDir.Run(kQrencode, c.args, c.text).status, 0) << c.what;
        const RunResult ours = ourDir.Run(kEncode, c.args, c.text);
        ASSERT_EQ(ours.status, 0) << c.what << ": " << ours.err;
        const std::vector<std::string> theirs = theirDir.Names(), names = ourDir.Names();
        if (c.sameCount)
            EXPECT_EQ(names, theirs) << c.what;
        else
            EXPECT_LE(names.size(), theirs.size()) << c.what;
        const std::string file = c.args.back();
        const size_t dot = file.find('.');
        EXPECT_EQ(names, Numbered(file.substr(0, dot), dot == std::string::npos ? "" : file.substr(dot),
                                  int(names.size())))
            << c.what;
        EXPECT_EQ(ReadSequence(ourDir, names, c.what), c.text) << c.what;
    }
}

TEST(Structured, WithoutAVersionTheSmallestThatNeedsTheFewest) {
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    WorkDir dir;
    // 3000 bytes at L: two symbols of 40-L hold them, and two of 28-L (1528 bytes each).
    const std::string text = Cycle("kvadriks://", 3000);
    const RunResult ours = dir.Run(kEncode, {"-S", "-l", "L", "--info", "-o", "long.png"}, text);
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(dir.Names(), Numbered("long", ".png", 2));
    EXPECT_NE(ours.err.find("version 28 "), std::string::npos) << ours.err;
    EXPECT_NE(ours.err.find("structured append: symbol 2 of 2, parity " + std::to_string(Parity(text))),
              std::string::npos)
        << ours.err;
    EXPECT_EQ(ReadSequence(dir, dir.Names(), "3000 bytes"), text);
    // Japanese goes in as Shift JIS in Kanji mode, never cut inside a character.
    WorkDir kanji;
    std::string utf8, sjis;
    for (int i = 0; i < 40; ++i) utf8 += "日本語のテキスト", sjis += "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67";
    ASSERT_EQ(kanji.Run(kEncode, {"-S", "-v", "3", "-o", "ja.png", utf8}).status, 0);
    ASSERT_GT(kanji.Names().size(), 1u);
    EXPECT_EQ(ReadSequence(kanji, kanji.Names(), "Kanji"), sjis);
    // Half-width katakana land in byte mode: every symbol says Shift JIS (ECI 20).
    WorkDir kana;
    utf8.clear(), sjis.clear();
    for (int i = 0; i < 9; ++i) utf8 += "東京ｶﾀｶﾅ都", sjis += "\x93\x8C\x8B\x9E\xB6\xC0\xB6\xC5\x93\x73";
    utf8 += "!", sjis += "!";
    const RunResult info = kana.Run(kEncode, {"-S", "-v", "2", "--info", "-o", "kana.png", utf8});
    ASSERT_EQ(info.status, 0) << info.err;
    ASSERT_GT(kana.Names().size(), 1u);
    size_t ecis = 0;
    for (size_t at = 0; (at = info.err.find("text: Shift JIS, ECI 20 (12 bits)", at)) != std::string::npos; ++at) ++ecis;
    EXPECT_EQ(ecis, kana.Names().size()) << info.err;
    EXPECT_EQ(ReadSequence(kana, kana.Names(), "katakana"), sjis);
    // Kanji and punctuation: byte mode would be fewer bits but for the ECI it
    // then needs; in Kanji mode the symbols are as many, without an ECI.
    WorkDir name;
    utf8.clear(), sjis.clear();
    for (int i = 0; i < 3; ++i) utf8 += "山田太郎;;", sjis += "\x8E\x52\x93\x63\x91\xBE\x98\x59;;";
    const RunResult plain = name.Run(kEncode, {"-S", "-v", "1", "--info", "-o", "name.png", utf8});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(name.Names(), Numbered("name", ".png", 3));
    EXPECT_EQ(plain.err.find("ECI 20"), std::string::npos) << plain.err;
    EXPECT_EQ(ReadSequence(name, name.Names(), "name"), sjis);
}

// -8 takes UTF-8 as one byte segment; the cuts still fall between its
// characters. 1-L holds 15 bytes after the header and the byte segment's.
TEST(Structured, Utf8BytesCutBetweenCharacters) {
    struct Case {
        const char* what;
        std::string character;
        int count;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {"three-byte characters", "\xE3\x81\x82", 20, {15, 15, 15, 15}},  // あ: 15 is a boundary
        {"two-byte characters", "\xC3\xA9", 40, {14, 14, 14, 14, 14, 10}},   // é: 15 is not
    };
    for (const Case& c : cases) {
        WorkDir dir;
        std::string text;
        for (int i = 0; i < c.count; ++i) text += c.character;
        const RunResult run = dir.Run(kEncode, {"-S", "-8", "-v", "1", "-l", "L", "-o", "u.png", text});
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        const std::vector<std::string> names = dir.Names();
        ASSERT_EQ(names, Numbered("u", ".png", int(c.sizes.size()))) << c.what;
        std::string joined;
        for (size_t i = 0; i < names.size(); ++i) {
            const auto image = clitest::ReadPng(dir.Read(names[i]));
            ASSERT_TRUE(image.has_value()) << c.what << " " << names[i];
            const std::string part = testsupport::DecodeQr(*image).value_or("");
            EXPECT_EQ(part.size(), c.sizes[i]) << c.what << " " << names[i];
            EXPECT_EQ(part.size() % c.character.size(), 0u) << c.what << " " << names[i];
            joined += part;
        }
        EXPECT_EQ(joined, text) << c.what;
    }
}

TEST(Structured, WhatNoSequenceHoldsIsRefusedAndNothingWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string text;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"17 at 1-L", {"-S", "-v", "1", "-l", "L", "-o", "part.png"}, Cycle("KVADRIKS QR CODE STRUCTURED APPEND ", 337),
         1, "text too long for level L at version 1: more than 16 symbols (version 2 holds it in 16)"},
        {"more than 16 of 40", {"-S", "-l", "H", "-o", "big.png"}, std::string(16 * 1273 + 1, 'x'), 1,
         "more than 16 symbols of version 40 (no version holds it in 16 symbols)"},
        {"more than 16 could hold", {"-S", "-o", "big.png"}, std::string(16 * 7089 + 1, '7'), 1,
         "the text is 113425 bytes, more than the 113424 16 symbols hold"},
        {"a character after the header", {"-S", "-v", "1", "-l", "H", "-o", "e.png"},
         "\xF0\x9F\x97\xBC\xF0\x9F\x97\xBC", 1, "version 1 at level H cannot hold a character"},
        {"standard output", {"-S", "-v", "1", "-t", "UTF8"}, "split", 2, "-S writes a file for each symbol"},
        {"batch", {"-S", "--batch", "list", "-o", "dir"}, "", 2, "-S does not go with --batch"},
    };
    for (const Case& c : cases) {
        WorkDir dir;
        const RunResult ours = dir.Run(kEncode, c.args, c.text);
        EXPECT_EQ(ours.status, c.status) << c.what;
        EXPECT_NE(ours.err.find(c.message), std::string::npos) << c.what << ": " << ours.err;
        EXPECT_TRUE(dir.Names().empty()) << c.what;
    }
}

}  // namespace
