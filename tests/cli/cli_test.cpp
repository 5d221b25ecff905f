// kvadriks-encode as a user runs it: every output type read back by a real
// decoder, the character sets, batch mode, and each bad input's outcome.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/qr_decode.h"
#include "tests/support/shift_jis_samples.h"

namespace {

using clitest::RunResult;
using clitest::WorkDir;
using clitest::Reader;
using testsupport::GreyImage;

using clitest::kEncode;

// "Hello, 世界 12345" and its CP932 bytes.
const std::string kHello = "Hello, \u4e16\u754c 12345";
// The two Kanji take four bytes here against six in UTF-8. The space after \x45 also ends the hex
// escape, which would otherwise take in the digits of 12345.
const std::string kHelloCp932 = "Hello, \x90\xa2\x8a\x45 12345";

// One row of the output table: how to ask for a type, where its bytes land, and what geometry must
// come back. Margin and scale are the expected result, not options passed on, so a row that leaves
// out -s and -m states the defaults: BmpByExtension expects 4 and 4.
struct TypeCase {
    const char* name;
    std::vector<std::string> args;  // besides the text
    std::string file;               // empty: standard output
    Reader reader;
    int margin;  // quiet zone the output must have, modules
    int scale;   // pixels per module of the image read back
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the bytes of the struct. It has to stay in the namespace of the type.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class OutputTypes : public ::testing::TestWithParam<TypeCase> {};

// Runs the encoder once, turns its output back into pixels with the reader of the row, then checks
// position and content separately. A wrong quiet zone therefore shows up even where the decoder
// would still read the symbol.
TEST_P(OutputTypes, DecodesToTheInputWithItsQuietZone) {
    const TypeCase& c = GetParam();
    WorkDir dir;
    std::vector<std::string> args = c.args;
    // The text goes last, behind the options of the row, so a row must not hold a TEXT of its own;
    // two are refused, as the TwoTexts case shows.
    args.push_back(kHello);
    RunResult run = dir.Run(kEncode, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // With a named file the symbol must go there alone, so standard output has to stay empty.
    if (!c.file.empty()) {
        EXPECT_EQ(run.out, "");
    }

    // An empty file name means the symbol was written to standard output, so the reader gets
    // either those bytes or the contents of the named file.
    auto image = clitest::ReadBack(dir, c.reader, c.file.empty() ? run.out : dir.Read(c.file));
    ASSERT_TRUE(image.has_value()) << "unreadable output";
    // The corner module of a QR symbol's top left finder pattern is dark, so the first dark pixel
    // lies one quiet zone in from both edges. For the Svg row, margin 6 at 5 pixels a module gives
    // (30, 30).
    EXPECT_EQ(clitest::FirstDark(*image), std::make_pair(c.margin * c.scale, c.margin * c.scale));
    // Decoders look for four light modules around a symbol, and some rows ask for margins of 0 to
    // 3. The padding is added only after the margin has been checked, as it would shift the first
    // dark pixel.
    auto decoded = testsupport::DecodeQr(clitest::Pad(*image, 4 * c.scale));
    ASSERT_TRUE(decoded.has_value()) << "no symbol read";
    // The rows name no character set, so whatever the output type, the payload must be the CP932
    // form of the text and not its UTF-8 bytes.
    EXPECT_EQ(*decoded, kHelloCp932);
}

// Scales follow the unit of the format. Text types count characters as modules and give 1, while
// SvgAtDpi turns 6 pixels at 144 dots per inch into 6 * 72 / 144 = 3 units. The lambda at the end
// makes the row's name part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, OutputTypes,
    ::testing::Values(TypeCase{"BmpByExtension", {"-l", "H", "-o", "x.bmp"}, "x.bmp", Reader::Bmp, 4, 4},
                      TypeCase{"BmpWithItsOwnMargin", {"-m", "4", "-o", "x.bmp"}, "x.bmp", Reader::Bmp, 4, 4},
                      TypeCase{"BmpToStdout", {"-t", "bmp", "-s", "2", "-o", "-"}, "", Reader::Bmp, 4, 2},
                      TypeCase{"PngByExtension", {"-s", "3", "--margin", "2", "-o", "x.PNG"}, "x.PNG", Reader::Png, 2, 3},
                      TypeCase{"PngByType", {"-t", "PNG", "-o", "symbol.img"}, "symbol.img", Reader::Png, 4, 4},
                      TypeCase{"PngWithoutExtension", {"-m", "1", "-o", "symbol"}, "symbol", Reader::Png, 1, 4},
                      TypeCase{"PngToStdoutByDefault", {"-s", "3", "-o", "-"}, "", Reader::Png, 4, 3},
                      TypeCase{"Png32", {"-t", "png32", "-s", "2", "-o", "x.png"}, "x.png", Reader::Png32, 4, 2},
                      TypeCase{"Svg", {"-s", "5", "--margin", "6", "-o", "x.svg"}, "x.svg", Reader::Svg, 6, 5},
                      TypeCase{"SvgRuns", {"--rle", "-m", "2", "-t", "SVG"}, "", Reader::Svg, 2, 4},
                      TypeCase{"SvgPathInline", {"--svg-path", "--inline", "-o", "x.svg"}, "x.svg", Reader::Svg, 4, 4},
                      TypeCase{"SvgAtDpi", {"-d", "144", "-s", "6", "-o", "x.svg"}, "x.svg", Reader::Svg, 4, 3},
                      TypeCase{"EpsByExtension", {"-s", "3", "-m", "2", "-o", "x.eps"}, "x.eps", Reader::Eps, 2, 3},
                      // At 144 dots per inch a 4-pixel module prints as 2 points.
                      TypeCase{"EpsAtDpi", {"-t", "EPS", "-d", "144"}, "", Reader::Eps, 4, 2},
                      TypeCase{"Xpm", {"-s", "2", "-m", "3", "-t", "XPM"}, "", Reader::Xpm, 3, 2},
                      TypeCase{"Utf8", {"-t", "UTF8"}, "", Reader::Utf8, 4, 1},
                      TypeCase{"Utf8Inverted", {"-t", "UTF8i", "-m", "2"}, "", Reader::Utf8Inverted, 2, 1},
                      TypeCase{"Utf8OddSideToFile", {"-t", "utf8", "--margin", "1", "-o", "x.txt"}, "x.txt",
                               Reader::Utf8, 1, 1},
                      TypeCase{"AnsiUtf8", {"-t", "ANSIUTF8"}, "", Reader::Utf8, 4, 1},
                      TypeCase{"AnsiUtf8Inverted", {"-t", "ANSIUTF8i", "-m", "3"}, "", Reader::Utf8Inverted, 3, 1},
                      TypeCase{"Ansi256Utf8", {"-t", "ANSI256UTF8", "-m", "2"}, "", Reader::Utf8, 2, 1},
                      TypeCase{"Ansi", {"-t", "ANSI", "--margin", "3"}, "", Reader::Ansi, 3, 1},
                      TypeCase{"Ansi256", {"-t", "ANSI256", "-m", "0"}, "", Reader::Ansi, 0, 1},
                      TypeCase{"Ascii", {"-t", "ASCII", "--margin", "0", "-o", "-"}, "", Reader::Ascii, 0, 1},
                      // Shortened as getopt allows: --ma is qrencode's --margin, not --mask.
                      TypeCase{"AsciiShortenedMargin", {"-t", "ASCII", "--ma=2"}, "", Reader::Ascii, 2, 1},
                      TypeCase{"AsciiInverted", {"-t", "ASCIIi", "-m", "1"}, "", Reader::AsciiInverted, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The name of -o chooses a type we write by its extension; any other name
// gets PNG, as qrencode gives it, and the name of another program's image or
// document type a one-line warning with it.
TEST(OutputNames, ChooseATypeOrGetPng) {
    struct Case {
        std::string file;
        std::string start;  // the first bytes written
        bool warned;
    };
    const std::string png = "\x89PNG";
    // Only the last extension of the last path component counts: out.svg.part gets PNG, and so
    // does dir.d/symbol, whose dot belongs to the folder. A leading dot, as in .hidden, or a
    // trailing one, as in "out.", gives no extension at all. Letter case is ignored, so OUT.SVG is
    // SVG.
    for (const Case& c : {Case{"tmp.k3J9xQ2ZaB", png, false}, Case{"out.png.tmp", png, false},
                          Case{"out.png.part", png, false}, Case{"out.svg.part", png, false}, Case{"out.1", png, false},
                          Case{"out.", png, false}, Case{".hidden", png, false}, Case{"dir.d/symbol", png, false},
                          Case{"OUT.SVG", "<?xml", false}, Case{"out.eps", "%!PS", false},
                          Case{"out.xpm", "/* XPM */", false}, Case{"out.Bmp", "BM", false},
                          Case{"photo.jpg", png, true}, Case{"photo.JPEG", png, true}, Case{"anim.gif", png, true},
                          Case{"pic.webp", png, true}, Case{"scan.tif", png, true}, Case{"scan.tiff", png, true},
                          Case{"doc.pdf", png, true}}) {
        // Puts the name into the message of a failure below, which would otherwise not tell which
        // round of the loop it came from.
        SCOPED_TRACE(c.file);
        WorkDir dir;
        // The dir.d/symbol row needs its folder beforehand: the encoder does not make the folder
        // of a single output file, and fails with status 4 as in the NoSuchFolder case.
        std::filesystem::create_directory(dir.Path("dir.d"));
        const RunResult run = dir.Run(kEncode, {"-o", c.file, "named"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Taking the prefix from position 0 cannot throw, so an output shorter than expected fails
        // the comparison instead of ending the test with an exception.
        EXPECT_EQ(dir.Read(c.file).substr(0, c.start.size()), c.start);
        if (c.warned) {
            EXPECT_NE(run.err.find("is not written: \"" + c.file + "\" gets PNG"), std::string::npos) << run.err;
            // Counting line breaks proves that the warning is a single line and that nothing else
            // was reported with it.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(Colours, ReachTheBmpPalettePngAndSvg) {
    WorkDir dir;
    // One colour comes bare and one with a leading # and capital letters, so both spellings are
    // covered. The text closes the list, which lets the loop append the whole of it behind -o.
    const std::vector<std::string> colours = {"--foreground", "102030", "--background", "#F0E0D0", kHello};
    for (const char* file : {"x.bmp", "x.png", "x.svg"}) {
        std::vector<std::string> args = {"-o", file};
        args.insert(args.end(), colours.begin(), colours.end());
        RunResult run = dir.Run(kEncode, args);
        ASSERT_EQ(run.status, 0) << file << ": " << run.err;
    }
    const std::string bmp = dir.Read("x.bmp");
    // 14 bytes of file header, 40 of info header and two palette entries of 4 bytes make 62. The
    // assertion stops the test first, as substr would throw on a file shorter than 54 bytes.
    ASSERT_GE(bmp.size(), 62u);
    // The foreground is palette entry 0 and the background entry 1. The length 8 must be given,
    // because a string built from the bare literal would end at its first zero byte.
    EXPECT_EQ(bmp.substr(54, 8), std::string("\x30\x20\x10\x00\xD0\xE0\xF0\x00", 8));  // blue, green, red, 0

    // The PNG: a palette of the two colours, and it still decodes.
    const std::string png = dir.Read("x.png");
    // The colour type is the byte at offset 25: 8 of signature, 4 of chunk length, 4 of chunk
    // type, 4 each of width and height, and 1 of bit depth come before it.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 3) << "colour type: palette";
    // PNG keeps palette entries as red, green, blue, so the bytes stand in the order of the
    // option, unlike in the BMP above. Searching for the chunk name together with the six colour
    // bytes fixes both values and their order.
    EXPECT_NE(png.find(std::string("PLTE\x10\x20\x30\xF0\xE0\xD0", 10)), std::string::npos);
    auto image = clitest::ReadPng(png);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(testsupport::DecodeQr(*image), kHelloCp932);

    const std::string svg = dir.Read("x.svg");
    // The SVG writes colours with a # and in small letters however they were given: 102030 gains
    // the sign, and F0E0D0 becomes f0e0d0.
    EXPECT_NE(svg.find("fill=\"#102030\""), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#f0e0d0\""), std::string::npos);
}

// One row of the input table. The text reaches the encoder through an argument, standard input or
// in.txt, and the expected value is the raw payload, so it shows whether a conversion took place.
struct InputCase {
    const char* name;
    std::vector<std::string> args;
    std::string stdinBytes;
    std::string fileBytes;  // written to in.txt when not empty
    std::string expected;   // payload bytes
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class Inputs : public ::testing::TestWithParam<InputCase> {};

TEST_P(Inputs, ReachTheSymbolAsTheCharacterSetSays) {
    const InputCase& c = GetParam();
    WorkDir dir;
    // A row that reads in.txt must give it some contents, since the file is not made for an empty
    // string. Empty input files are tested in BadInputs.
    if (!c.fileBytes.empty()) dir.Write("in.txt", c.fileBytes);
    std::vector<std::string> args = {"-o", "x.bmp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = dir.Run(kEncode, args, c.stdinBytes);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bmp = dir.Read("x.bmp");
    // The decoded payload is compared byte for byte with the expected string, so a lost line break
    // or an unwanted conversion fails here.
    EXPECT_EQ(testsupport::DecodeBmp(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()), c.expected);
}

// These bytes are used in both directions: as the result expected from the same text given in
// UTF-8, and as input which --raw and -r FILE must pass on unchanged.
const std::string& kShiftJis = sjis::kNihongoNoTekisuto;

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
// The length is chosen to lie above the 7089 characters of the largest symbol and below the 21267
// bytes at which standard input is refused, three times as many. A limit applied to the UTF-8
// bytes before conversion would wrongly reject it.
const std::string kKatakana2500 = Repeat("\uFF71", 2500);  // HALFWIDTH KATAKANA LETTER A

// Arguments and standard input are UTF-8 and become CP932 unless -8 or --raw says otherwise, while
// a file given with -r passes as it is. Line breaks belong to the text: the StandardInput row
// keeps its final one, and FileBytesUnchanged keeps both bytes of its \r\n.
INSTANTIATE_TEST_SUITE_P(
    Sources, Inputs,
    ::testing::Values(
        InputCase{"JapaneseTextToCp932", {"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"}, "", "", kShiftJis},
        InputCase{"HelloWorldAtH", {"-l", "H", kHello}, "", "", kHelloCp932},
        // ASCII goes through unchanged, backslash and tilde too, as CP932 maps them.
        InputCase{"AsciiUnchanged", {"https://example.org/~a\\b?q=1"}, "", "", "https://example.org/~a\\b?q=1"},
        InputCase{"Utf8Cyrillic", {"-8", "\u041a\u0432\u0430\u0434\u0440\u0438\u043a\u0441"}, "", "",
                  "\u041a\u0432\u0430\u0434\u0440\u0438\u043a\u0441"},
        InputCase{"Utf8Greek", {"--utf8", "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"}, "", "",
                  "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"},
        InputCase{"Utf8Emoji", {"-8", "QR \U0001F600\U0001F680 1234"}, "", "", "QR \U0001F600\U0001F680 1234"},
        InputCase{"StandardInput", {}, "\u4e16\u754c\n", "", "\x90\xa2\x8a\x45\n"},
        InputCase{"StandardInputByDash", {"-r", "-", "-8"}, "caf\u00e9", "", "caf\u00e9"},
        InputCase{"RawStandardInput", {"--raw"}, kShiftJis, "", kShiftJis},
        InputCase{"FileBytesUnchanged", {"-r", "in.txt"}, "", kShiftJis + "\r\nABC", kShiftJis + "\r\nABC"},
        InputCase{"TextAfterDoubleDash", {"--", "-not-an-option"}, "", "", "-not-an-option"},
        // The most any symbol holds: 7089 digits at 40-L.
        InputCase{"LargestInput", {"-l", "L", "-r", "in.txt"}, "", std::string(7089, '7'), std::string(7089, '7')},
        // 7500 bytes of UTF-8, 2500 of CP932: half-width katakana are one byte there.
        InputCase{"Utf8LongerThanAnySymbolThatFitsAsCp932", {"-l", "L"}, kKatakana2500, "", std::string(2500, '\xB1')}),
    [](const auto& info) { return std::string(info.param.name); });

struct InfoCase {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each found in the report
    // Must not be empty: find would report an empty string at position 0, and the test would fail.
    std::string absent;              // found nowhere in it
};

// Shows the text of the case, which stands last in its arguments. The list must therefore hold at
// least one entry, as back() on an empty vector is undefined.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.args.back(); }

class Info : public ::testing::TestWithParam<InfoCase> {};

TEST_P(Info, DescribesTheSymbolOnStandardErrorOnly) {
    const InfoCase& c = GetParam();
    WorkDir dir;
    std::vector<std::string> args = {"--info", "-t", "ASCII"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = dir.Run(kEncode, args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard output has to parse as an ASCII symbol, so a report line that strayed into it would
    // be noticed.
    EXPECT_TRUE(clitest::ParseAscii(run.out).has_value());
    for (const auto& line : c.lines) EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    EXPECT_EQ(run.err.find(c.absent), std::string::npos) << run.err;
}

// 22 codewords of 8 bits are the 176 bits of the first report, whose letters ABC must not go in as
// bytes. In the second, 92 of 128 bits is 71.9 percent, which the report cuts down to 71 and does
// not round.
INSTANTIATE_TEST_SUITE_P(
    Reports, Info,
    ::testing::Values(
        // 2-Q holds 22 data codewords.
        InfoCase{{"-l", "Q", "--mask", "3", "ABC12345678901234567890"},
                 {"version 2 (25x25 modules), level Q, mask 3\n", "segment Numeric: 20 digits, ", " of 176 bits ("},
                 "Byte"},
        // -8 keeps even digits in one byte segment: 4 + 8 + 80 bits of 1-M's 128.
        InfoCase{{"-8", "0123456789"},
                 {"version 1 (21x21 modules), level M, mask ", "segment Byte: 10 bytes, 92 bits\n",
                  "data: 92 of 128 bits (71%)\n"},
                 "Numeric"}));

// The parameter is simply the list of extra arguments. An empty one leaves --jobs out and so tests
// the default number of workers.
class BatchWorkers : public ::testing::TestWithParam<std::vector<std::string>> {};

// With one worker per CPU, one worker, and more workers than CPUs.
TEST_P(BatchWorkers, WriteEveryGoodLineAndReportTheBadOne) {
    WorkDir dir;
    std::string list;
    // The bad line stands in the middle, so workers have good lines before and after it, and a
    // batch that stopped at the first fault would leave files missing.
    const int lines = 300, bad = 157;
    // Lines count from 1, as the messages and the file names do. Good lines end in \r\n, which
    // must not reach the symbol. The bad one holds a lone 0xE9, which in UTF-8 would have to start
    // a longer sequence; it is the fourth byte, as the message must say.
    for (int i = 1; i <= lines; ++i)
        list += i == bad ? "caf\xe9\n" : "text " + std::to_string(i) + " \u6f22\u5b57\r\n";
    dir.Write("list.txt", list);
    // The folder out does not exist yet; in batch mode the encoder creates it.
    std::vector<std::string> args = {"--batch", "list.txt", "-o", "out", "-t", "PNG", "-s", "2"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    RunResult run = dir.Run(kEncode, args);
    // One bad text is enough to make the status 1, although the other 299 symbols are written.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 157: the text is not UTF-8 (byte 4)"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("line 1:"), std::string::npos);
    EXPECT_NE(run.err.find("1 of 300 texts failed"), std::string::npos) << run.err;

    int decoded = 0;
    for (int i = 1; i <= lines; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "out/%06d.png", i);
        if (i == bad) {
            EXPECT_FALSE(dir.Exists(name));
            continue;
        }
        auto image = clitest::ReadPng(dir.Read(name));
        ASSERT_TRUE(image.has_value()) << name;
        // The four bytes are the two Kanji in CP932. As the string ends with them, a carriage
        // return left over from the list would make the comparison fail.
        const std::string expected = "text " + std::to_string(i) + " \x8a\xbf\x8e\x9a";
        // Adds 1 for a match and 0 otherwise; a symbol that could not be read has no value and
        // compares unequal. A worker that wrote a symbol under another line's number is caught
        // too, since the text carries its own number.
        decoded += testsupport::DecodeQr(*image) == expected;
    }
    EXPECT_EQ(decoded, lines - 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, BatchWorkers,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--jobs", "1"},
                                           std::vector<std::string>{"--jobs", "64"}));

// The exit status of a batch is that of its first failed line: a text that
// cannot be encoded (1) or a symbol that cannot be written (4).
TEST(Batch, ExitsWithTheStatusOfTheFirstFailedLine) {
    struct Case {
        std::string list;
        const char* blocked;  // a folder where this line's symbol would go
        int status;
    };
    for (const Case& c : {Case{"one\ncaf\xe9\nthree\n", "out/000003.bmp", 1},
                          Case{"one\ntwo\ncaf\xe9\n", "out/000002.bmp", 4}}) {
        WorkDir dir;
        dir.Write("list.txt", c.list);
        // A folder under the symbol's own name makes the write fail even for root, whom permission
        // bits would not stop. The call creates the parent folder out as well.
        std::filesystem::create_directories(dir.Path(c.blocked));
        RunResult run = dir.Run(kEncode, {"--batch", "list.txt", "-o", "out"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("2 of 3 texts failed"), std::string::npos) << run.err;
        EXPECT_TRUE(dir.Exists("out/000001.bmp"));
    }
}

TEST(Batch, NulSeparatedTextsKeepTheirLineBreaks) {
    WorkDir dir;
    // The length is given because the text holds zero bytes: 10 for the first text with its line
    // break, 1, 6 for "second", and 1 more, which makes 18.
    dir.Write("list", std::string("first\nline\0second\0", 18));
    RunResult run = dir.Run(kEncode, {"--batch", "list", "--batch-null", "-o", "out", "-8"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Nothing but the list and the output folder may be left in the working folder, which also
    // rules out stray temporary files there.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"list", "out"}));
    const std::string first = dir.Read("out/000001.bmp"), second = dir.Read("out/000002.bmp");
    EXPECT_EQ(testsupport::DecodeBmp(reinterpret_cast<const uint8_t*>(first.data()), first.size()), "first\nline");
    EXPECT_EQ(testsupport::DecodeBmp(reinterpret_cast<const uint8_t*>(second.data()), second.size()), "second");
    // The final zero byte ends the second text and does not begin an empty third one.
    EXPECT_FALSE(dir.Exists("out/000003.bmp"));
}

// One row of the failure table. The arguments must not be empty, as the test looks at the first:
// if it is /bin/bash, that program is run in place of the encoder.
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    std::string stdinBytes;
    int status;
    std::string message;  // part of the one line on standard error
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadInputs : public ::testing::TestWithParam<BadCase> {};

// Each bad input: its exit status, one line naming the fault, and the
// existing output file untouched.
TEST_P(BadInputs, FailClearlyAndLoseNothing) {
    const BadCase& c = GetParam();
    WorkDir dir;
    // Many rows name this file as their output, so its old contents show whether a failed run
    // opened or truncated it.
    dir.Write("x.bmp", "old contents");
    dir.Write("shift-jis-broken.txt", "OK\x81\x20");
    // One digit more than the 7089 that the largest symbol holds, so the row using it tests the
    // limit exactly.
    dir.Write("big.txt", std::string(7090, '7'));
    dir.Write("list.txt", "one\n");
    dir.Write("empty.txt", "");
    // Special files of the test's own: a FIFO, and a link to a descriptor.
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    // /proc/self is resolved by the process that opens it, so the link leads to the standard
    // output of the encoder and not to that of the test.
    ASSERT_EQ(symlink("/proc/self/fd/1", dir.Path("stdout").c_str()), 0);
    const bool viaShell = c.args[0] == "/bin/bash";
    // In the shell row the encoder's path follows the script of bash -c and so becomes $0. The
    // script exits with PIPESTATUS[0], the encoder's status, since the pipeline itself would
    // return that of cat.
    RunResult run = viaShell ? dir.Run(c.args[0], {c.args.begin() + 1, c.args.end()}, c.stdinBytes)
                             : dir.Run(kEncode, c.args, c.stdinBytes);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // rfind limited to position 0 is a test for a prefix: it gives 0 only if the message starts
    // with the program's name.
    EXPECT_EQ(run.err.rfind("kvadriks-encode: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.Read("x.bmp"), "old contents");
    // The full listing proves that a failed run leaves nothing new behind, neither a temporary
    // file nor the folder out that some rows name for a batch.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.txt", "empty.txt", "fifo", "list.txt",
                                                      "shift-jis-broken.txt", "stdout", "x.bmp"}));
}

// Level H holds fewer than 1300 bytes even at version 40, so no version can be suggested. The
// first 40 characters serve the version cap: 2-M holds 26 bytes and 3-M 42, hence "it needs
// version 3".
const std::string kLong = std::string(1300, 'a');
// "a東b京c都d府" six times: with ECI 20 in byte mode version 5, each Kanji in Kanji mode more.
const std::string kAlternatingKanji = [] {
    std::string text;
    // The literals are split because b, c and d are hex digits and would be read as part of the
    // escape before them. Six rounds make 72 bytes in CP932 but 96 in UTF-8; 4-M holds 62 and 5-M
    // 84, so version 5 is enough only for the shorter form.
    for (int i = 0; i < 6; ++i) text += "a\xE6\x9D\xB1" "b\xE4\xBA\xAC" "c\xE9\x83\xBD" "d\xE5\xBA\x9C";
    return text;
}();

// The statuses fall into groups: 2 for options that are wrong or do not go together, 1 for a text
// that cannot be encoded, 3 for input that cannot be read and 4 for output that cannot be written.
// Byte positions in the messages count from 1, so the 0x81 after "OK" is byte 3. The limit of
// 21267 bytes on standard input is 3 * 7089, as a character of one CP932 byte may take three in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputs,
    ::testing::Values(
        BadCase{"BadLevel", {"-l", "X", "-o", "x.bmp", "a"}, "", 2, "bad level \"X\": use L, M, Q or H"},
        BadCase{"BadModuleSize", {"-s", "0", "-o", "x.bmp", "a"}, "", 2, "bad module size \"0\""},
        BadCase{"BadVersion", {"-v", "41", "-o", "x.bmp", "a"}, "", 2, "bad version \"41\""},
        BadCase{"BadMask", {"--mask", "8", "-o", "x.bmp", "a"}, "", 2, "bad mask \"8\""},
        BadCase{"BadMaxVersion", {"--max-version=0", "-o", "x.bmp", "a"}, "", 2, "bad maximum version \"0\""},
        BadCase{"BadColour", {"--foreground", "12345G", "-o", "x.bmp", "a"}, "", 2, "bad foreground colour"},
        BadCase{"BadType", {"-t", "JPEG", "-o", "x.bmp", "a"}, "", 2, "bad type \"JPEG\""},
        BadCase{"UnknownOption", {"--bogus", "-o", "x.bmp", "a"}, "", 2, "unknown option --bogus"},
        BadCase{"AmbiguousOption", {"--ver", "-o", "x.bmp", "a"}, "", 2, "option --ver is ambiguous"},
        BadCase{"MissingValue", {"a", "-o"}, "", 2, "option -o needs a value"},
        BadCase{"EmptyText", {"-o", "x.bmp", ""}, "", 1, "the text is empty: nothing to encode"},
        BadCase{"EmptyStandardInput", {"-o", "x.bmp"}, "", 1, "the text is empty"},
        BadCase{"EmptyFile", {"-S", "-r", "empty.txt", "-o", "x.bmp"}, "", 1, "the text is empty"},
        BadCase{"TwoTexts", {"-o", "x.bmp", "a", "b"}, "", 2, "more than one TEXT"},
        BadCase{"TextAndFile", {"-o", "x.bmp", "-r", "list.txt", "a"}, "", 2, "either TEXT or -r FILE"},
        BadCase{"TextExtension", {"-o", "x.txt", "a"}, "", 2, "cannot tell the output type from \"x.txt\""},
        BadCase{"AnsiExtension", {"-o", "x.ANS", "a"}, "", 2, "cannot tell the output type from \"x.ANS\""},
        BadCase{"NoOutput", {"a"}, "", 2, "no output"},
        BadCase{"ImageToTerminal", {"-t", "PNG", "a"}, "", 2, "PNG output needs -o FILE"},
        BadCase{"MarginOnBmp", {"--margin", "2", "-o", "x.bmp", "a"}, "", 2, "a margin of 2 does not apply to BMP"},
        BadCase{"VersionAboveCap", {"-v", "5", "--max-version", "3", "-o", "x.bmp", "a"}, "", 2, "above --max-version 3"},
        BadCase{"BatchWithText", {"--batch", "list.txt", "-o", "out", "a"}, "", 2, "--batch takes its texts"},
        BadCase{"MissingInput", {"-r", "missing.txt", "-o", "x.bmp"}, "", 3, "cannot read \"missing.txt\": No such file"},
        BadCase{"MissingList", {"--batch", "missing.txt", "-o", "out"}, "", 3, "cannot read \"missing.txt\""},
        BadCase{"InputTooLarge", {"--read-from=big.txt", "-o", "x.bmp"}, "", 1, "larger than 7089 bytes"},
        BadCase{"StandardInputTooLarge", {"-o", "x.bmp"}, std::string(30000, '1'), 1,
                "kvadriks-encode: standard input is larger than 21267 bytes, more than any symbol holds"},
        BadCase{"TooLongForLevel", {"-l", "H", "-o", "x.bmp", kLong}, "", 1,
                "text too long for level H (largest version 40; no version holds it at this level)"},
        BadCase{"TooLongForCap", {"--max-version", "2", "-o", "x.bmp", kLong.substr(0, 40)}, "", 1,
                "text too long for level M (largest version 2; it needs version 3)"},
        // Of the ways a text may go in, the message names the one that needs the least.
        BadCase{"TooLongForCapEveryWay", {"--max-version", "4", "-o", "x.bmp", kAlternatingKanji}, "", 1,
                "text too long for level M (largest version 4; it needs version 5)"},
        BadCase{"TooLongForFixed", {"-v", "1", "--strict-version", "-o", "x.bmp", "hello world, hello"}, "", 1,
                "text too long for level M at version 1 (it needs version 2)"},
        // The phone's rule refuses what the fewest-bits default writes as bytes.
        BadCase{"BrokenTrailByte", {"--greedy", "--input", "shift-jis-broken.txt", "-o", "x.bmp"}, "", 1,
                "broken double-byte code in the text at byte 3: 0x81 0x20"},
        BadCase{"LoneLeadByte", {"--greedy", "--raw", "-o", "x.bmp"}, "ab\x93", 1,
                "at byte 3: lead byte 0x93 ends the text"},
        BadCase{"NotInCp932", {"--encoding", "sjis", "-o", "x.bmp", "caf\u00e9 \U0001F600"}, "", 1,
                "character U+00E9 (byte 4) cannot be written in CP932"},
        BadCase{"EmojiNotInCp932", {"--encoding=sjis", "-o", "x.bmp"}, "QR \U0001F600", 1, "character U+1F600 (byte 4)"},
        BadCase{"NotUtf8ByDefault", {"-o", "x.bmp"}, "caf\xe9", 1, "the text is not UTF-8 (byte 4)"},
        BadCase{"UnknownEncoding", {"--encoding", "latin1", "-o", "x.bmp", "a"}, "", 2,
                "bad encoding \"latin1\": use auto, sjis, utf8, utf8-noeci or raw"},
        BadCase{"EciOutOfRange", {"--eci", "1000000", "-o", "x.bmp", "a"}, "", 2, "bad ECI designator"},
        // A converted text under another set's designator would read as other characters.
        BadCase{"StructuredToAFifo", {"-S", "-o", "fifo", "a"}, "", 2,
                "-S writes a file for each symbol: \"fifo\" is a device or descriptor"},
        // Standard output a pipe, named through a link to its descriptor.
        BadCase{"StructuredToStandardOutput",
                {"/bin/bash", "-c", "\"$0\" -S -o stdout a | cat; exit ${PIPESTATUS[0]}", kEncode}, "", 2,
                "\"stdout\" is a device or descriptor"},
        BadCase{"EciAgainstUtf8", {"--encoding", "utf8", "--eci", "20", "-o", "x.bmp", "a"}, "", 2,
                "--encoding utf8 writes UTF-8, ECI 26; --eci 20 names another character set"},
        BadCase{"EciAgainstShiftJis", {"--encoding", "sjis", "--eci", "26", "-o", "x.bmp", "a"}, "", 2,
                "--encoding sjis writes Shift JIS, ECI 20; --eci 26 names another character set"},
        BadCase{"EciAgainstAuto", {"--encoding", "auto", "--eci", "3", "-o", "x.bmp", "a"}, "", 2,
                "choose the ECI themselves: give --eci 3 with --encoding utf8, sjis or raw"},
        BadCase{"NotUtf8", {"-8", "-o", "x.bmp"}, "ab\xff", 1, "the text is not UTF-8 (byte 3)"},
        BadCase{"OverlongUtf8", {"-8", "-o", "x.bmp"}, "a\xC0\x80", 1, "the text is not UTF-8 (byte 2)"},
        BadCase{"OverlongUtf8ToCp932", {"-o", "x.bmp"}, "a\xC0\x80", 1, "not UTF-8 (byte 2)"},
        BadCase{"Utf8Surrogate", {"-8", "-o", "x.bmp"}, "ab\xED\xA0\x80", 1, "the text is not UTF-8 (byte 3)"},
        BadCase{"Utf8SurrogateToCp932", {"-o", "x.bmp"}, "ab\xED\xA0\x80", 1, "not UTF-8 (byte 3)"},
        BadCase{"BrokenPairNamesItsBytes", {"--greedy", "--raw", "-o", "x.bmp"}, "OK\x81\x7F", 1,
                "at byte 3: 0x81 0x7F is not a Shift JIS character"},
        BadCase{"NoSuchFolder", {"-o", "nowhere/x.bmp", "a"}, "", 4,
                "cannot write \"nowhere/x.bmp\": No such file or directory"},
        BadCase{"FolderAsFile", {"-o", ".", "-t", "PNG", "a"}, "", 4, "cannot write \".\""},
        BadCase{"ListIntoAFile", {"--batch", "list.txt", "-o", "x.bmp"}, "", 4, "\"x.bmp\" is not a folder"},
        BadCase{"NoJobs", {"--batch", "list.txt", "--jobs", "0", "-o", "out"}, "", 2, "bad number of jobs \"0\""},
        BadCase{"JobsWithoutBatch", {"--jobs", "2", "-o", "x.bmp", "a"}, "", 2, "--jobs needs --batch LIST"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WarningCase {
    std::vector<std::string> args;
    std::string warning;  // empty: none
};

// These rows have no name, so a failure shows the options themselves.
void PrintTo(const WarningCase& c, std::ostream* os) {
    for (const auto& arg : c.args) *os << arg << ' ';
}

class Warnings : public ::testing::TestWithParam<WarningCase> {};

// qrencode takes options that do nothing for the type; here each is said on
// standard error, once, and the symbol is still written.
TEST_P(Warnings, NameTheOptionTheTypeDoesNotUse) {
    const WarningCase& c = GetParam();
    WorkDir dir;
    std::vector<std::string> args = c.args;
    // The output name has no extension, so the type comes from -t alone, which each row must
    // therefore give.
    args.insert(args.end(), {"-o", "out", "hello"});
    RunResult run = dir.Run(kEncode, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(dir.Read("out").empty());
    if (c.warning.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        // Standard error is compared as a whole, so a second warning or the same one said twice
        // fails as well.
        EXPECT_EQ(run.err, "kvadriks-encode: warning: " + c.warning + "; ignored\n");
    }
}

// Options that belong together are named together: --svg-path alone brings a warning that lists
// --rle and --inline too. EPS does use the colours, so only the two opacity digits of FFFFFF00 are
// reported. The last two rows give options their type does use, and expect silence.
INSTANTIATE_TEST_SUITE_P(
    Cases, Warnings,
    ::testing::Values(WarningCase{{"-t", "ASCII", "-s", "8"}, "ASCII output does not use -s"},
                      WarningCase{{"-t", "UTF8", "--foreground=FF0000"}, "UTF8 output does not use --foreground and --background"},
                      WarningCase{{"-t", "EPS", "--background=FFFFFF00"}, "EPS output does not use the opacity of a colour"},
                      WarningCase{{"-t", "XPM", "-d", "300"}, "XPM output does not use -d"},
                      WarningCase{{"-t", "PNG", "--svg-path"}, "PNG output does not use --rle, --svg-path and --inline"},
                      WarningCase{{"-t", "PNG", "-d", "300", "--background=FFFFFF00"}, ""},
                      WarningCase{{"-t", "SVG", "-s", "2", "--rle", "-d", "96"}, ""}));

struct TerminalCase {
    const char* name;
    std::vector<std::string> args;
    int columns;                   // the terminal's; 0: it reports none
    // COLUMNS counts only if the terminal reports no width. TerminalBeforeColumns sets it to 20 on
    // a terminal of 50 and expects no warning, though a symbol of 21 modules would not fit into
    // 20.
    std::vector<std::string> env;
    std::string warning;           // empty: no warning
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalWidth : public ::testing::TestWithParam<TerminalCase> {};

// A symbol the terminal cuts does not scan: said on standard error, and the
// symbol is still written.
TEST_P(TerminalWidth, WarnsWhenTheSymbolIsWider) {
    const TerminalCase& c = GetParam();
    WorkDir dir;
    // The width check concerns a symbol shown on a terminal, so this needs a run with one
    // attached; the plain Run of the other tests would not reach it.
    RunResult run = dir.RunInTerminal(kEncode, c.args, c.columns, c.env);
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.warning.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    }
    // Only the ToAFile row writes x.txt; in the others the symbol is in what the terminal
    // received.
    const std::string shown = dir.Exists("x.txt") ? dir.Read("x.txt") : run.out;
    // The bound suits the shortest symbol here: UTF8 with margin 2 has 25 rows of modules, two to
    // a line of text, which makes 13 lines. A warning without a symbol stays below it.
    EXPECT_GE(std::count(shown.begin(), shown.end(), '\n'), 12) << "symbol not written";
}

// 1-M "hello" is 21 modules: 29 with the quiet zone, 58 columns in ASCII.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalWidth,
    ::testing::Values(
        TerminalCase{"AsciiTooWide", {"-t", "ASCII", "hello"}, 40, {},
                     "warning: the symbol is 58 columns wide, the terminal 40: it will not scan as shown; widen the "
                     "window, use -t UTF8 (half as wide) or write it with -o FILE"},
        TerminalCase{"AsciiFits", {"-t", "ASCII", "hello"}, 58, {}, ""},
        TerminalCase{"Utf8TooWide", {"-t", "UTF8", "-m", "2", "hello"}, 24, {},
                     "the symbol is 25 columns wide, the terminal 24: it will not scan as shown; widen the window or"},
        TerminalCase{"ColumnsWhenTheTerminalTellsNone", {"-t", "ANSIUTF8", "hello"}, 0, {"COLUMNS=20"},
                     "the terminal 20"},
        TerminalCase{"TerminalBeforeColumns", {"-t", "ANSI", "-m", "0", "hello"}, 50, {"COLUMNS=20"}, ""},
        TerminalCase{"NoSizeKnown", {"-t", "ASCII", "hello"}, 0, {}, ""},
        TerminalCase{"ToAFile", {"-t", "ASCII", "-o", "x.txt", "hello"}, 10, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Usage, HelpAndVersion) {
    WorkDir dir;
    RunResult help = dir.Run(kEncode, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"--margin", "--batch", "--utf8", "--raw", "--info", "--max-version", "--strict-version",
                             "Defaults that differ from qrencode's:", "Other differences:", "Exit status",
                             "; 5 with"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    RunResult version = dir.Run(kEncode, {"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kvadriks-encode ", 0), 0u);
}

// Every option --help lists has its entry in the man page, which also holds
// the differences from qrencode.
TEST(Usage, ManPageDescribesEveryOption) {
    WorkDir dir;
    const std::string help = dir.Run(kEncode, {"--help"}).out;
    std::ifstream in(KVADRIKS_MAN_PAGE);
    // The extra parentheses around the first iterator keep the line from being parsed as the
    // declaration of a function.
    const std::string man((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A path that cannot be opened gives an empty string, and the test stops here instead of
    // reporting each option as missing.
    ASSERT_FALSE(man.empty());
    for (const char* section : {".SH DIFFERENCES FROM QRENCODE", ".SS Defaults that differ", ".SH EXIT STATUS"})
        EXPECT_NE(man.find(section), std::string::npos) << section;
    // Captures the name without its two dashes and runs on through inner ones, so --batch-null
    // gives batch-null and not batch. It ends at a character such as = or a space.
    const std::regex option("--([a-z0-9][a-z0-9-]*)");
    int options = 0;
    // The iterator refers to the help text and the pattern without copying them, so both are named
    // variables that outlive the loop.
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        std::string escaped = "\\-\\-";
        // The man page source writes a dash as \-, so batch-null has to be looked for as
        // \-\-batch\-null.
        for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        // The whole name: "\\-\\-batch" inside "\\-\\-batch\\-null" does not count.
        bool found = false;
        // A hit that is only the start of a longer name does not end the search; it goes on one
        // character further until a whole name is found or the page ends.
        for (size_t at = man.find(escaped); at != std::string::npos && !found; at = man.find(escaped, at + 1)) {
            // Two characters are needed because a backslash alone decides nothing: \f changes the
            // font after a finished name, while \- continues the name. At the very end of the page
            // substr returns an empty string, which counts as the end of the name.
            const std::string after = man.substr(at + escaped.size(), 2);
            found = after.empty() || after[0] == ' ' || after[0] == '\n' || after[0] == '=' || after == "\\f";
        }
        EXPECT_TRUE(found) << "--" << name << " is not in the man page";
        ++options;
    }
    // Without matches the loop would check nothing and pass. The count is of mentions, so an
    // option the help names twice counts twice.
    EXPECT_GT(options, 20) << "the help lists no options";
}

}  // namespace
