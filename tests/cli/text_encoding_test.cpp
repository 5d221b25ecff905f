// Texts of every script go in so that both readers, zxing-cpp and zbar, give
// back exactly the input; the encoding options; the fewest-bits default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/qr_decode.h"

namespace {

using clitest::kEncode;
using clitest::RunResult;
using clitest::WorkDir;

// Encodes texts with kEncode, reads the symbols back and checks the text, the ECI number and the
// report on standard error. ReadBackScripts goes through EncodeAndRead, which fills a Read from
// two independent decoders, once for each way of segmenting. EncodingOptions runs the encoder
// itself, uses DecodeQrSymbol alone and also checks the warnings. The last test decodes nothing
// and judges by the report. An eci of -1 means that the symbol names no encoding.
struct Read {
    std::string zxing;
    int eci = -1;
    std::string zbar;
    std::string info;
};

// Writes the symbol as PNG and reads it with both readers.
Read EncodeAndRead(const std::vector<std::string>& args, const std::string& stdinBytes = "") {
    WorkDir dir;
    // The fixed options come first and the caller's follow, so a text argument ends up last.
    std::vector<std::string> all = {"--info", "-o", "x.png"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult run = dir.Run(kEncode, all, stdinBytes);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has one to return.
    EXPECT_EQ(run.status, 0) << run.err;
    Read read;
    // Stored before the early return, so that the caller still has the messages when no image can
    // be read.
    read.info = run.err;
    const auto image = clitest::ReadPng(dir.Read("x.png"));
    if (!image) return read;
    // The comma puts both assignments under the if: without a symbol the text stays empty and eci
    // stays -1.
    if (const auto symbol = testsupport::DecodeQrSymbol(*image)) read.zxing = symbol->text, read.eci = symbol->eci;
    // With --raw zbarimg prints the data without the name of the symbology in front; -q drops its
    // summary.
    const RunResult zbar = dir.Run(clitest::kZbarimg, {"-q", "--raw", "x.png"});
    read.zbar = zbar.out;
    // zbarimg adds a line end after the data. Just one is removed, so a line end belonging to the
    // text would survive.
    if (!read.zbar.empty() && read.zbar.back() == '\n') read.zbar.pop_back();
    return read;
}

// Lies outside the real values: -1 is no ECI, and assigned numbers start at 0.
constexpr int kSomeEci = -2;  // whichever form ties for the smallest symbol, with its ECI

// The text must come back exactly from both readers. The form is looked up as part of the report,
// so the bare "text: " fits any encoding and goes with kSomeEci.
struct ScriptCase {
    const char* name;
    std::string text;
    const char* form;  // the --info line
    int eci;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ReadBackScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ReadBackScripts, BothReadersGiveBackTheText) {
    const ScriptCase& c = GetParam();
    // EncodeAndRead already passes --info, so giving it again changes nothing and the first round
    // runs the default segmentation. The second round asks for the greedy one, which must give the
    // same text, ECI and form.
    for (const char* segmentation : {"--info", "--greedy"}) {
        // Adds the option to failure messages, which would otherwise not tell the two rounds
        // apart.
        SCOPED_TRACE(segmentation);
        const Read read = EncodeAndRead({segmentation, c.text});
        EXPECT_EQ(read.zxing, c.text);
        if (c.eci == kSomeEci)
            EXPECT_GE(read.eci, 0);
        else
            EXPECT_EQ(read.eci, c.eci);
        EXPECT_EQ(read.zbar, c.text);
        EXPECT_NE(read.info.find(c.form), std::string::npos) << read.info;
    }
}

// The expected form follows from what each character set can hold. In standard Shift JIS the byte
// of the backslash is a yen sign, so JapaneseWithBackslash needs UTF-8. The en dash is in no
// ISO-8859 set, which rules those out for AccentedLatinBeyondIso8859. Greek and Cyrillic letters
// take two bytes in UTF-8 and one in their ISO set: that saving decides the long texts, while the
// short ones may go either way.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadBackScripts,
    ::testing::Values(
        ScriptCase{"Ascii", "Meet at 10:30, Dock B7 (gate #4) - https://example.org/?q=1", "text: ASCII, no ECI", -1},
        ScriptCase{"AsciiBackslash", "C:\\Temp\\~file.txt", "text: ASCII, no ECI", -1},
        ScriptCase{"Japanese", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059 2024",
                   "text: Shift JIS, no ECI", -1},
        // Fewer bits with the kanji in byte mode, but not with the ECI that then needs.
        ScriptCase{"JapaneseWithPunctuation", "\u6771\u4eac;", "text: Shift JIS, no ECI", -1},
        ScriptCase{"JapaneseCard", "MECARD:N:\u5c71\u7530\u592a\u90ce;;", "text: Shift JIS, no ECI", -1},
        ScriptCase{"JapaneseWithHalfWidthKana", "\uff7b\uff72\uff9d \u65e5\u672c", "text: Shift JIS, ECI 20", 20},
        ScriptCase{"JapaneseWithBackslash", "\u65e5\u672c C:\\dir", "text: UTF-8, ECI 26", 26},
        ScriptCase{"JapaneseWithWideTilde", "\u65e5\u672c\uff5e", "text: UTF-8, ECI 26", 26},
        // Where UTF-8 and a single-byte set give the same version, UTF-8.
        ScriptCase{"Latin1", "Gr\u00fc\u00dfe aus K\u00f6ln, caf\u00e9 cr\u00e8me", "text: ", kSomeEci},
        ScriptCase{"AccentedLatin", "Gr\u00fc\u00dfe aus K\u00f6ln, caf\u00e9 \u00e0 5\u20ac, \u0142\u00f3d\u017a",
                   "text: ", kSomeEci},
        ScriptCase{"AccentedLatinBeyondIso8859", "Cr\u00e8me br\u00fbl\u00e9e \u2013 5,50 \u20ac",
                   "text: UTF-8, ECI 26", 26},
        ScriptCase{"Greek", "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5",
                   "text: ", kSomeEci},
        // A byte a letter makes the smaller symbol.
        ScriptCase{"GreekLong",
                   "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5, "
                   "\u03c4\u03b9 \u03ba\u03ac\u03bd\u03b5\u03b9\u03c2; \u039a\u03b1\u03bb\u03ac, "
                   "\u03b5\u03c5\u03c7\u03b1\u03c1\u03b9\u03c3\u03c4\u03ce \u03c0\u03bf\u03bb\u03cd.",
                   "text: ISO-8859-7, ECI 9", 9},
        ScriptCase{"Cyrillic", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! 2024", "text: ", kSomeEci},
        ScriptCase{"CyrillicLong",
                   "\u041c\u043e\u0441\u043a\u0432\u0430, \u0443\u043b. \u0422\u0432\u0435\u0440\u0441\u043a"
                   "\u0430\u044f, \u0434. 7, \u043a\u0432. 12, \u043f\u043e\u0434\u044a\u0435\u0437\u0434 3",
                   "text: ISO-8859-5, ECI 7", 7},
        ScriptCase{"Chinese", "\u4e2d\u6587\u6587\u672c\u6d4b\u8bd5\uff0c\u8fd9\u662f\u4e00\u4e2a\u4f8b\u5b50",
                   "text: UTF-8, ECI 26", 26},
        ScriptCase{"Emoji", "QR \U0001F600\U0001F680 1234 \u2764\ufe0f", "text: UTF-8, ECI 26", 26}),
    [](const auto& info) { return std::string(info.param.name); });

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string stdinBytes;
    std::string fileBytes;  // in.txt
    // Not always the input. With ECI 3 the two UTF-8 bytes of é, C3 A9, are read as two Latin-1
    // characters, and Shift JIS turns the wide tilde into a wave dash.
    std::string zxing;      // the text zxing-cpp reads
    int eci;
    std::string info;     // found in standard error
    std::string warning;  // found in standard error; empty: no warning at all
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class EncodingOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(EncodingOptions, ChooseBytesAndEci) {
    const OptionCase& c = GetParam();
    WorkDir dir;
    // Cases without file bytes run without in.txt, so -r in.txt needs fileBytes to be set.
    if (!c.fileBytes.empty()) dir.Write("in.txt", c.fileBytes);
    std::vector<std::string> args = {"--info", "-o", "x.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = dir.Run(kEncode, args, c.stdinBytes);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto image = clitest::ReadPng(dir.Read("x.png"));
    ASSERT_TRUE(image.has_value());
    const auto symbol = testsupport::DecodeQrSymbol(*image);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(symbol->text, c.zxing);
    EXPECT_EQ(symbol->eci, c.eci);
    EXPECT_NE(run.err.find(c.info), std::string::npos) << run.err;
    // An empty warning is a check too: the word may then appear nowhere in standard error.
    if (c.warning.empty())
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    else
        EXPECT_NE(run.err.find("warning: " + c.warning), std::string::npos) << run.err;
}

// Seven characters but ten bytes in UTF-8: é takes two and the euro sign three.
const std::string kCafe = "caf\u00e9 \u20ac5";

// Byte positions in the warnings count from 1. In voilà the à is C3 A0, bytes 5 and 6; C3 alone is
// a half-width katakana in Shift JIS, but A0 is nothing, hence byte 6. In été both C3 and A9 pass
// as katakana, so that file gets the UTF-8 hint instead. In "ab" followed by 93, the last byte
// opens a pair that never closes, hence byte 3.
INSTANTIATE_TEST_SUITE_P(
    Options, EncodingOptions,
    ::testing::Values(
        OptionCase{"Utf8EvenForAscii", {"--encoding", "utf8", "plain"}, "", "", "plain", 26, "text: UTF-8, ECI 26", ""},
        OptionCase{"Utf8NoEci", {"--encoding", "utf8-noeci", kCafe}, "", "", kCafe, -1, "text: UTF-8, no ECI", ""},
        OptionCase{"EightBitIsUtf8WithoutEci", {"-8", kCafe}, "", "", kCafe, -1, "segmentation: one byte segment", ""},
        OptionCase{"EightBitWithEci", {"-8", "--encoding", "utf8", kCafe}, "", "", kCafe, 26, "text: UTF-8, ECI 26", ""},
        OptionCase{"ShiftJisWarnsOfChanges", {"--encoding", "sjis", "\u65e5\u672c\uff5e"}, "", "",
                   "\u65e5\u672c\u301c", -1, "text: Shift JIS, no ECI",
                   "in standard Shift JIS readers see other characters for \"\uff5e\""},
        OptionCase{"ShiftJisWithItsEci", {"--encoding", "sjis", "--eci", "20", "\u65e5\u672c"}, "", "", "\u65e5\u672c",
                   20, "text: Shift JIS, ECI 20", ""},
        OptionCase{"EciWithBytesUnchanged", {"--eci", "3", "-r", "in.txt"}, "", "caf\xe9", "caf\u00e9", 3,
                   "text: bytes, ECI 3", ""},
        OptionCase{"EciAgainstUtf8Bytes", {"--eci", "3", "caf\u00e9"}, "", "", "caf\u00c3\u00a9", 3, "text: bytes, ECI 3",
                   "the text reads as UTF-8, which is ECI 26, not 3"},
        OptionCase{"FileOfShiftJis", {"-r", "in.txt"}, "", "\x93\xfa\x96\x7b", "\u65e5\u672c", -1, "text: bytes", ""},
        OptionCase{"FileNotShiftJisHinted", {"-r", "in.txt"}, "", "voil\u00e0", "voil\u00e0", -1, "text: bytes",
                   "the file is not Shift JIS (byte 6); its bytes go in unchanged; -8 or --encoding utf8"},
        OptionCase{"FileOfUtf8Hinted", {"-r", "in.txt"}, "", "\u00e9t\u00e9", "\u00e9t\u00e9", -1, "text: bytes",
                   "the file reads as UTF-8; its bytes go in unchanged"},
        OptionCase{"FileConverted", {"--encoding", "auto", "-r", "in.txt"}, "", "\u00e9t\u00e9", "\u00e9t\u00e9", 26,
                   "text: UTF-8, ECI 26", ""},
        OptionCase{"StandardInputAuto", {}, "\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600", "",
                   "\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600", 26, "text: UTF-8, ECI 26", ""},
        OptionCase{"BrokenBytesWrittenAsBytes", {"--raw"}, "ab\x93", "", "ab\u0093", -1, "segment Byte: 3 bytes",
                   "the text is not Shift JIS (byte 3)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fewest bits by default, the phone's rule on request: a long code that
// starts with a digit.
TEST(Segmentation, FewestBitsByDefaultGreedyOnRequest) {
    std::string code = "1";
    // One digit, then groups of four letters and four digits up to 1200 characters. Four digits
    // take 14 bits in numeric mode and 22 in alphanumeric, but a change of mode costs more than
    // the 8 saved.
    for (int i = 0; code.size() < 1200; ++i) code += "ABCD1234EFGH5678"[i % 16];
    WorkDir dir;
    // The symbol goes to standard output and the report to standard error, so no file is needed.
    const RunResult optimal = dir.Run(kEncode, {"--info", "-l", "L", "-t", "ASCII", code});
    const RunResult greedy = dir.Run(kEncode, {"--info", "--greedy", "-l", "L", "-t", "ASCII", code});
    ASSERT_EQ(optimal.status, 0) << optimal.err;
    ASSERT_EQ(greedy.status, 0) << greedy.err;
    // As one alphanumeric segment the code takes 600 pairs of 11 bits and a 15-bit header, 6615
    // bits. Version 20 at L has room for 6888 and version 19 for 6360.
    EXPECT_NE(optimal.err.find("version 20 "), std::string::npos) << optimal.err;
    EXPECT_NE(optimal.err.find("segmentation: fewest bits"), std::string::npos);
    EXPECT_NE(greedy.err.find("version 24 "), std::string::npos) << greedy.err;
    EXPECT_NE(greedy.err.find("segmentation: greedy"), std::string::npos);
}

}  // namespace
