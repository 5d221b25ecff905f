// Programs no one here wrote, built for libqrencode, run on ours through
// LD_LIBRARY_PATH: Debian's qrencode (its own capacity edges, Micro QR,
// structured append), python3-qrencode and Perl's Text::QRCode. Every
// symbol is read back; qrencode on the distribution's library gives the
// version ours may not exceed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/qrencode_compat/run_program.h"
#include "tests/support/capacity_edges.h"
#include "tests/support/family_decode.h"
#include "tests/support/qr_decode.h"

namespace {

using compattest::Library;
using compattest::Lines;
using compattest::Sandbox;
using testsupport::CapacityEdge;
using testsupport::GreyImage;

// qrencode's ASCII drawing without margin: two characters a module.
std::vector<std::string> Rows(const std::string& ascii) {
    // Empty lines are dropped, so the number of rows is the symbol's height in modules, and empty
    // text gives no rows at all.
    std::vector<std::string> rows;
    for (const std::string& line : Lines(ascii))
        if (!line.empty()) rows.push_back(line);
    return rows;
}

// The outcome of one run: rows stays empty unless status is 0, so callers check status first.
struct Drawn {
    int status = -1;
    std::vector<std::string> rows;
};

// Runs the program once in the given sandbox. The caller's options follow the fixed ones, and the
// text goes last as the argument to encode.
Drawn Qrencode(const Sandbox& box, Library library, std::vector<std::string> args, const std::string& text) {
    // A margin of 0 leaves only the symbol in the drawing, which lets the tests take a version
    // from the row count.
    std::vector<std::string> all{"-t", "ASCII", "-m", "0", "-o", "symbol.txt"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(text);
    Drawn drawn;
    drawn.status = box.Run(library, KVADRIKS_QRENCODE_PROGRAM, all).status;
    // The file is read before returning, so a second call in the same sandbox may overwrite it.
    // After a failed run it is not read, so an earlier symbol cannot pass for the new one.
    if (drawn.status == 0) drawn.rows = Rows(box.Read("symbol.txt"));
    return drawn;
}

class QrencodeCapacityEdges : public testing::TestWithParam<CapacityEdge> {};

TEST_P(QrencodeCapacityEdges, OnOurLibrary) {
    const CapacityEdge& edge = GetParam();
    const std::string text = testsupport::CapacityEdgeText(edge);
    Sandbox box;
    std::vector<std::string> args{"-l", "L"};
    // An empty option string means the edge needs no option; pushing it would hand the program an
    // empty argument.
    if (*testsupport::CapacityEdgeOptions(edge)) args.push_back(testsupport::CapacityEdgeOptions(edge));
    const Drawn drawn = Qrencode(box, Library::Ours, args, text);
    // Text beyond the capacity must make the program fail, and then there is no symbol to read.
    if (!edge.fits) {
        EXPECT_NE(drawn.status, 0);
        return;
    }
    ASSERT_EQ(drawn.status, 0);
    // A side is 17 + 4 * version modules, so version 40 gives 17 + 160 = 177.
    ASSERT_EQ(drawn.rows.size(), 177u);  // version 40
    const auto bytes = testsupport::DecodeQr(compattest::ImageOfRows(drawn.rows, '#', 2));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, text);
}

// Each edge's name becomes part of its test's name, so names must be unique and hold only
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Edges, QrencodeCapacityEdges, testing::ValuesIn(testsupport::kCapacityEdges),
                         [](const auto& info) { return std::string(info.param.name); });

// Command lines as scripts hold them: the text read back, and the symbol no
// larger than qrencode makes on its own library.
TEST(QrencodeOnOurLibrary, SymbolsReadBackNoLargerThanOnItsOwn) {
    struct Line {
        std::vector<std::string> args;
        std::string text;
    };
    // Texts outside ASCII are spelled as bytes, since the encoding matters: the -k line holds
    // Shift-JIS pairs, the last line UTF-8.
    const Line lines[] = {
        {{}, "https://example.com/"},
        {{"-l", "H"}, "WIFI:S:home;T:WPA;P:secret passphrase;;"},
        {{"-8"}, "0123456789 in eight-bit mode"},
        {{"-i"}, "case folded to capitals"},
        {{"-k"}, "\x93\xfa\x96\x7b\x8c\xea and ASCII"},
        {{"-v", "10", "-l", "Q"}, "a fixed version is a minimum"},
        {{"-l", "M"}, "Hello, \xe4\xb8\x96\xe7\x95\x8c"},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        Sandbox box;
        const Drawn ours = Qrencode(box, Library::Ours, line.args, line.text);
        const Drawn theirs = Qrencode(box, Library::Distribution, line.args, line.text);
        ASSERT_EQ(ours.status, 0);
        ASSERT_EQ(theirs.status, 0);
        // Each version adds four modules to the side, so comparing row counts compares versions.
        EXPECT_LE(ours.rows.size(), theirs.rows.size());
        const auto a = testsupport::DecodeQr(compattest::ImageOfRows(ours.rows, '#', 2));
        const auto b = testsupport::DecodeQr(compattest::ImageOfRows(theirs.rows, '#', 2));
        ASSERT_TRUE(a.has_value());
        ASSERT_TRUE(b.has_value());
        // The two readings are compared with each other, not with line.text, because -i changes
        // the letters before encoding.
        EXPECT_EQ(*a, *b);
    }
}

// Micro QR (-M) and structured append (-S), read by zxing-cpp 2.x.
TEST(QrencodeOnOurLibrary, MicroQrAndStructuredAppend) {
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node was not found when the build was configured";
    Sandbox box;
    std::vector<GreyImage> images;
    // Ten digits are exactly what M2 holds at level L, and its side is 2 * 2 + 9 = 13 modules.
    const Drawn micro = Qrencode(box, Library::Ours, {"-M", "-v", "2", "-l", "L"}, "0123456789");
    ASSERT_EQ(micro.status, 0);
    ASSERT_EQ(micro.rows.size(), 13u);  // M2
    images.push_back(compattest::ImageOfRows(micro.rows, '#', 2));
    const std::string text = "Structured append spreads one text over several symbols of one version.";
    // With -S the program writes several numbered files derived from part.txt, so this calls the
    // sandbox directly: the helper reads back a single symbol.txt.
    const auto sequence = box.Run(Library::Ours, KVADRIKS_QRENCODE_PROGRAM,
                                  {"-S", "-v", "2", "-l", "M", "-t", "ASCII", "-m", "0", "-o", "part.txt", text});
    ASSERT_EQ(sequence.status, 0) << sequence.err;
    int parts = 0;
    // A structured append sequence has at most 16 symbols. The loop stops at the first name that
    // yields no rows, leaving parts as the number of symbols found.
    for (; parts < 16; ++parts) {
        const std::string name = "part-0" + std::to_string(parts + 1) + ".txt";
        const auto rows = Rows(box.Read(name));
        if (rows.empty()) break;
        images.push_back(compattest::ImageOfRows(rows, '#', 2));
    }
    ASSERT_GE(parts, 2);
    std::string error;
    const auto read = testsupport::ReadWithWasm(images, &error);
    ASSERT_TRUE(read.has_value()) << error;
    // Results come in the order of the images: the Micro QR symbol is at 0, and part i of the
    // sequence at i + 1.
    ASSERT_EQ((*read)[0].size(), 1u);
    EXPECT_EQ((*read)[0][0].format, "MicroQRCode");
    EXPECT_EQ((*read)[0][0].bytes, "0123456789");
    std::string joined;
    for (int i = 0; i < parts; ++i) {
        ASSERT_EQ((*read)[size_t(i) + 1].size(), 1u);
        const auto& s = (*read)[size_t(i) + 1][0];
        EXPECT_EQ(s.sequenceSize, parts);
        // The reader counts positions from 0 while the file names count from 1, so part-01.txt
        // must report index 0.
        EXPECT_EQ(s.sequenceIndex, i);
        joined += s.bytes;
    }
    EXPECT_EQ(joined, text);
}

// python3-qrencode: encode() gives (version, size, image); the image's
// bytes are 0 for dark modules.
TEST(PythonQrencodeOnOurLibrary, SymbolsReadBack) {
    Sandbox box;
    const char* script = R"(
import sys, qrencode
texts = ["hello from python", "0123456789" * 20, "MIXED case and 12345 digits", "\u4e16\u754c"]
for level in (qrencode.QR_ECLEVEL_L, qrencode.QR_ECLEVEL_H):
    for t in texts:
        version, size, image = qrencode.encode(t, level=level)
        print(version, size, image.tobytes().hex())
version, size, image = qrencode.encode("abc", version=7)
print(version, size, image.tobytes().hex())
)";
    const auto ours = box.Run(Library::Ours, KVADRIKS_SYSTEM_PYTHON, {"-c", script});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const auto theirs = box.Run(Library::Distribution, KVADRIKS_SYSTEM_PYTHON, {"-c", script});
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    const auto a = Lines(ours.out), b = Lines(theirs.out);
    ASSERT_EQ(a.size(), 9u);
    ASSERT_EQ(b.size(), a.size());
    std::string digits;
    for (int i = 0; i < 20; ++i) digits += "0123456789";
    const std::string texts[] = {"hello from python", digits, "MIXED case and 12345 digits",
                                 "\xe4\xb8\x96\xe7\x95\x8c"};
    for (size_t k = 0; k < a.size(); ++k) {
        const std::string want = k == 8 ? "abc" : texts[k % 4];
        SCOPED_TRACE(want);
        int version = 0, size = 0, theirVersion = 0;
        std::string pixels;
        std::istringstream in(a[k]), inTheirs(b[k]);
        in >> version >> size >> pixels;
        inTheirs >> theirVersion;
        EXPECT_LE(version, theirVersion);
        EXPECT_EQ(size, 17 + 4 * version);
        // Each pixel is one byte printed as two hex digits, so version 7, 45 modules wide, needs 2
        // * 45 * 45 = 4050 characters.
        ASSERT_EQ(pixels.size(), size_t(2 * size * size));
        std::vector<bool> dark;
        for (size_t i = 0; i < pixels.size(); i += 2) dark.push_back(pixels.compare(i, 2, "00") == 0);
        const auto bytes = testsupport::DecodeQr(testsupport::RenderMatrix(dark, size, size, 4));
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, want);
        // "abc" would fit a far smaller symbol, so 7 shows that the requested version reached the
        // library.
        if (k == 8) {
            EXPECT_EQ(version, 7);
        }
    }
}

// Text::QRCode: plot() gives rows of "*" (dark) and " ".
TEST(PerlTextQrcodeOnOurLibrary, SymbolsReadBack) {
    Sandbox box;
    // Rows vary in number with the version, so a "--" line closes each symbol for the loop below.
    const char* script = R"(
use Text::QRCode;
for my $t ("hello from perl", "https://example.com/?q=text-qrcode", "0123456789012345678901234567890") {
    my $rows = Text::QRCode->new(level => "M")->plot($t);
    print join("", @$_), "\n" for @$rows;
    print "--\n";
}
)";
    const auto ours = box.Run(Library::Ours, KVADRIKS_PERL, {"-e", script});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const std::string texts[] = {"hello from perl", "https://example.com/?q=text-qrcode",
                                 "0123456789012345678901234567890"};
    std::vector<std::string> rows;
    size_t symbol = 0;
    for (const std::string& line : Lines(ours.out)) {
        if (line != "--") {
            rows.push_back(line);
            continue;
        }
        // Checked before texts is indexed, since a fourth symbol would read past the array's end.
        ASSERT_LT(symbol, 3u);
        // Here a module is one character, not two as in qrencode's drawing.
        const auto bytes = testsupport::DecodeQr(compattest::ImageOfRows(rows, '*', 1));
        ASSERT_TRUE(bytes.has_value()) << texts[symbol];
        EXPECT_EQ(*bytes, texts[symbol]);
        rows.clear();
        ++symbol;
    }
    // Catches output that stops early, which the loop alone would accept.
    EXPECT_EQ(symbol, 3u);
}

}  // namespace
