// kvadriks-encode as a drop-in for qrencode: each type drawn as qrencode
// draws the same symbol, and qrencode command lines as scripts hold them
// giving a symbol of the same text, level and size.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/capacity_edges.h"
#include "tests/support/qr_decode.h"

namespace {

using clitest::kAsQrencode;
using clitest::kEncode;
using clitest::kQrencode;
using clitest::Reader;
using clitest::RgbaImage;
using clitest::RunResult;
using clitest::WorkDir;
using testsupport::GreyImage;

// The first list is taken by value and extended, so the caller's own list is unchanged. Order
// matters to the callers: defaults go in front, where options later on the line can override them,
// and the text goes last.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The mask under which our symbol is qrencode's module for module (the
// encoders choose masks by their own rules); -1 when none is.
int MatchingMask(const WorkDir& dir, const std::vector<std::string>& symbol) {
    // In ASCII with no margin the output is nothing but the modules, so equal strings mean equal
    // symbols. The symbol arguments carry level and text and are the same for both programs.
    const RunResult theirs = dir.Run(kQrencode, Join({"-t", "ASCII", "-m", "0"}, symbol));
    if (theirs.status != 0) return -1;
    // QR codes have eight masks, 0 to 7. Trying them in turn costs up to eight runs, but needs no
    // knowledge of how qrencode scores them. A failed run of ours counts as no match.
    for (int mask = 0; mask < 8; ++mask) {
        const RunResult ours = dir.Run(kEncode, Join({"-t", "ASCII", "-m", "0", "--mask", std::to_string(mask)}, symbol));
        if (ours.status == 0 && ours.out == theirs.out) return mask;
    }
    return -1;
}

// How two outputs are held against each other. The terminal types must agree byte for byte. The
// others may be written differently as files and still be the same drawing, so their pixels or,
// for XPM, their strings are compared.
enum class Compare { Bytes, Png, Svg, Eps, Xpm };

struct DrawingCase {
    const char* name;
    std::vector<std::string> args;  // output options, the same for both programs
    Compare compare;
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

// The bytes of the pHYs chunk, resolution and unit.
std::string Phys(const std::string& png) {
    // Looks for the chunk by its type name; the nine bytes after that are two four-byte
    // resolutions and the unit. A PNG without the chunk gives an empty string, so two files that
    // both lack it compare equal.
    const size_t at = png.find("pHYs");
    return at == std::string::npos ? "" : png.substr(at + 4, 9);
}

// The printed width of an SVG in inches, from its width attribute.
double SvgInches(const std::string& svg) {
    std::smatch m;
    // The pattern wants width as the first attribute of the svg element, in pt, cm or in. Anything
    // else gives 0.
    if (!std::regex_search(svg, m, std::regex("<svg width=\"([0-9.]+)(pt|cm|in)\""))) return 0;
    const double value = std::stod(m[1]);
    // 72 points or 2.54 centimetres make an inch, so "72pt" and "2.54cm" both give 1.
    return m[2] == "pt" ? value / 72 : m[2] == "cm" ? value / 2.54 : value;
}

// The quoted strings of an XPM: size, colours and pixel rows.
std::vector<std::string> XpmStrings(const std::string& xpm) {
    std::vector<std::string> strings;
    // The regex needs a name of its own because the iterator keeps a pointer to it, so it has to
    // outlive the loop. Capture 1 is the text without its quotes, and the C code around the
    // strings plays no part in the comparison.
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xpm.begin(), xpm.end(), quoted); it != std::sregex_iterator(); ++it)
        strings.push_back((*it)[1]);
    return strings;
}

class SameDrawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(SameDrawing, AsQrencodeDrawsTheSameSymbol) {
    // Runs in two stages. The first finds the mask that qrencode chose for this text, the second
    // draws the symbol in the type under test with that mask forced on our side. Whatever still
    // differs then comes from the drawing, not from the encoding.
    const DrawingCase& c = GetParam();
    WorkDir dir;
    // Lower case and spaces: one byte segment for any segmentation rule.
    const std::vector<std::string> symbol = {"-l", "Q", "kvadriks draws qr codes"};
    const int mask = MatchingMask(dir, symbol);
    // Without a matching mask the symbols themselves differ, and comparing their drawings would
    // say nothing.
    ASSERT_GE(mask, 0) << "no mask gives qrencode's symbol";

    // Our module size is qrencode's unless a case gives its own.
    const std::vector<std::string> args = Join(Join({"-s", "4"}, c.args), {"-o", "-"});
    const RunResult theirs = dir.Run(kQrencode, Join(args, symbol));
    // Only our command line gets --mask; qrencode picks the same one by itself, as the search has
    // just shown.
    const RunResult ours = dir.Run(kEncode, Join(Join(args, {"--mask", std::to_string(mask)}), symbol));
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    ASSERT_EQ(ours.status, 0) << ours.err;
    switch (c.compare) {
        case Compare::Bytes: EXPECT_EQ(ours.out, theirs.out); break;
        case Compare::Png: {
            auto a = clitest::ReadPngRgba(ours.out), b = clitest::ReadPngRgba(theirs.out);
            // Both images must have been read before either is dereferenced. The widths are
            // compared ahead of the pixels because a wrong size is then reported with its two
            // numbers.
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->width, b->width);
            EXPECT_TRUE(*a == *b) << "pixels or opacity differ";
            EXPECT_EQ(Phys(ours.out), Phys(theirs.out)) << "resolution";
            break;
        }
        // The tolerance is half of the last centimetre place, 0.005 cm, turned into inches: about
        // 0.002.
        case Compare::Svg: {
            // qrencode gives the size in centimetres to two places, we in points.
            EXPECT_NEAR(SvgInches(ours.out), SvgInches(theirs.out), 0.005 / 2.54);
            // Either both files begin with an XML declaration or neither does; --inline is the
            // option that bears on this.
            EXPECT_EQ(ours.out.find("<?xml") == 0, theirs.out.find("<?xml") == 0) << "XML declaration";
            // One pixel per point, taken from our own size and used for both files. Rendering
            // qrencode's at its own rounded size could give another pixel count, and the images
            // would then differ for no reason in the drawing. A width of 2 inches is rendered 144
            // pixels wide.
            const int width = int(std::lround(SvgInches(ours.out) * 72));
            auto a = clitest::RenderSvg(dir, ours.out, width), b = clitest::RenderSvg(dir, theirs.out, width);
            ASSERT_TRUE(a && b);
            EXPECT_TRUE(*a == *b) << "rendered pixels differ";
            break;
        }
        case Compare::Eps: {
            // EPS is compared as rendered, so the two programs may use different PostScript for
            // the same picture.
            auto a = clitest::RenderEps(dir, ours.out), b = clitest::RenderEps(dir, theirs.out);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->width, b->width);
            EXPECT_TRUE(*a == *b) << "rendered pixels differ";
            break;
        }
        case Compare::Xpm: EXPECT_EQ(XpmStrings(ours.out), XpmStrings(theirs.out)); break;
    }
}

// The arguments of a case go unchanged to both programs, so they may hold only options that both
// of them know. A case's own -s comes after the common "-s 4" and replaces it.
INSTANTIATE_TEST_SUITE_P(
    Types, SameDrawing,
    ::testing::Values(DrawingCase{"Ascii", {"-t", "ASCII"}, Compare::Bytes},
                      DrawingCase{"AsciiInverted", {"-t", "ASCIIi", "-m", "1"}, Compare::Bytes},
                      DrawingCase{"Utf8", {"-t", "UTF8"}, Compare::Bytes},
                      // Half blocks at even margins only: at an odd one qrencode
                      // draws a row less of quiet zone above than asked.
                      DrawingCase{"Utf8NoMargin", {"-t", "UTF8", "-m", "0"}, Compare::Bytes},
                      DrawingCase{"Utf8Inverted", {"-t", "UTF8i", "-m", "2"}, Compare::Bytes},
                      DrawingCase{"Ansi", {"-t", "ANSI"}, Compare::Bytes},
                      DrawingCase{"Ansi256", {"-t", "ANSI256", "-m", "1"}, Compare::Bytes},
                      DrawingCase{"AnsiUtf8", {"-t", "ANSIUTF8", "-m", "6"}, Compare::Bytes},
                      DrawingCase{"AnsiUtf8Inverted", {"-t", "ANSIUTF8i"}, Compare::Bytes},
                      DrawingCase{"Ansi256Utf8", {"-t", "ANSI256UTF8", "-m", "0"}, Compare::Bytes},
                      DrawingCase{"Png", {"-t", "PNG", "-s", "3"}, Compare::Png},
                      DrawingCase{"PngAt300Dpi", {"-t", "PNG", "-s", "2", "-m", "1", "-d", "300"}, Compare::Png},
                      DrawingCase{"PngColours", {"-t", "PNG", "--foreground=1020A0", "--background=F0E0D0"}, Compare::Png},
                      DrawingCase{"PngOpacity", {"-t", "PNG", "--foreground=FF000080", "--background=00FF0000"},
                                  Compare::Png},
                      DrawingCase{"Png32", {"-t", "PNG32", "-s", "2", "-d", "96"}, Compare::Png},
                      DrawingCase{"Png32Opacity", {"-t", "PNG32", "--foreground=102030C0", "--background=FFFFFF40"},
                                  Compare::Png},
                      DrawingCase{"Svg", {"-t", "SVG", "-s", "3"}, Compare::Svg},
                      DrawingCase{"SvgRuns", {"-t", "SVG", "--rle", "-m", "2"}, Compare::Svg},
                      DrawingCase{"SvgPath", {"-t", "SVG", "--svg-path", "-s", "2"}, Compare::Svg},
                      DrawingCase{"SvgInline", {"-t", "SVG", "--inline", "-m", "1"}, Compare::Svg},
                      DrawingCase{"SvgAt144Dpi", {"-t", "SVG", "-d", "144", "-s", "6"}, Compare::Svg},
                      DrawingCase{"SvgOpacity", {"-t", "SVG", "--foreground=20408080", "--background=FFFFFF00"},
                                  Compare::Svg},
                      DrawingCase{"Eps", {"-t", "EPS", "-s", "2"}, Compare::Eps},
                      DrawingCase{"EpsColours", {"-t", "EPS", "-m", "1", "--foreground=A00000", "--background=E0E0FF"},
                                  Compare::Eps},
                      // qrencode ends each row of a deeper bottom quiet zone with "};".
                      DrawingCase{"Xpm", {"-t", "XPM", "-s", "2", "-m", "1"}, Compare::Xpm},
                      DrawingCase{"XpmColours", {"-t", "XPM", "-s", "1", "-m", "1", "--foreground=336699"}, Compare::Xpm}),
    [](const auto& info) { return std::string(info.param.name); });

// A qrencode command line as a script holds it, run unchanged by both.
struct ScriptCase {
    // Becomes the last part of the test name, so it must be unique within the suite and made of
    // letters and digits.
    const char* name;
    std::vector<std::string> args;
    // Handed over as raw bytes, which need not be valid UTF-8: the Kanji cases pipe in Shift JIS.
    std::string stdinBytes;
    std::string output;  // file the line writes; empty: standard output
    // Says how the output is turned back into an image. It goes unused when qrencode refuses the
    // line, so such cases carry an arbitrary one.
    Reader reader;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// Modules across (quiet zone excluded) and pixels per module, from the
// finder pattern in the top left corner: seven modules of dark.
std::pair<int, int> SymbolGeometry(const GreyImage& image) {
    // The first dark pixel is the corner of the finder pattern, whose top row is seven dark
    // modules followed by a light one. The length of that run gives the module size, and the left
    // margin, taken as equal to the right one, gives the width without the quiet zone.
    const auto [top, left] = clitest::FirstDark(image);
    int run = 0;
    while (left + run < image.width && image.pixels[size_t(top) * image.width + left + run] < 128) ++run;
    // Worked for 21 modules of 4 pixels with a margin of 4: the image is 116 wide, left is 16 and
    // the run is 28. The module is then 28 / 7 = 4, and (116 - 2 * 16) / 4 = 21 modules across. A
    // run shorter than seven pixels gives module 0, which the next line keeps from being a
    // divisor.
    const int module = run / 7;
    return {module ? (image.width - 2 * left) / module : 0, module};
}

class Scripts : public ::testing::TestWithParam<ScriptCase> {};

// Our defaults that differ from qrencode's, made explicit for qrencode: its
// symbol under them is the one ours must match.
const std::vector<std::string> kOurDefaults = {"-l", "M", "-s", "4"};

TEST_P(Scripts, GiveTheTextLevelAndSizeOfQrencode) {
    const ScriptCase& c = GetParam();
    // Three runs, three folders: the programs write to the same file name, and a shared folder
    // would let one result overwrite another or be read in its place.
    WorkDir ourDir, theirDir, referenceDir;
    for (const WorkDir* dir : {&ourDir, &theirDir, &referenceDir}) dir->Write("url.txt", "https://example.com/a\n");
    const RunResult ours = ourDir.Run(kEncode, c.args, c.stdinBytes);
    const RunResult theirs = theirDir.Run(kQrencode, c.args, c.stdinBytes);
    // Only success or failure has to agree here, not the exact status.
    ASSERT_EQ(ours.status == 0, theirs.status == 0) << "ours: " << ours.err << "\nqrencode: " << theirs.err;
    // Both programs refused the line, so there is no output to compare.
    if (theirs.status != 0) return;

    // The defaults stand in front of the line's own arguments, so a -l or -s in the script takes
    // their place. This third run supplies the expected level and size, while the plain run of
    // qrencode supplies the expected text.
    const RunResult reference = referenceDir.Run(kQrencode, Join(kOurDefaults, c.args), c.stdinBytes);
    ASSERT_EQ(reference.status, 0) << reference.err;
    // Takes the image from standard output or from the named file, whichever the line writes to,
    // and reads it by the case's reader.
    auto read = [&](const WorkDir& dir, const RunResult& run) {
        return clitest::ReadBack(dir, c.reader, c.output.empty() ? run.out : dir.Read(c.output));
    };
    auto ourImage = read(ourDir, ours), theirImage = read(theirDir, theirs), referenceImage = read(referenceDir, reference);
    ASSERT_TRUE(ourImage && theirImage && referenceImage) << "unreadable output";
    // Some cases ask for a margin of one module only. The extra border is there for the decoder;
    // the geometry below is measured on the images without it.
    auto ourSymbol = testsupport::DecodeQrSymbol(clitest::Pad(*ourImage, 8));
    auto theirSymbol = testsupport::DecodeQrSymbol(clitest::Pad(*theirImage, 8));
    auto referenceSymbol = testsupport::DecodeQrSymbol(clitest::Pad(*referenceImage, 8));
    ASSERT_TRUE(ourSymbol) << "ours: no symbol read";
    ASSERT_TRUE(theirSymbol) << "qrencode's: no symbol read";
    ASSERT_TRUE(referenceSymbol) << "qrencode's under our defaults: no symbol read";
    // The bytes show what was stored and the text how the decoder understands it, so a wrong
    // character set can show in the second even when the first agrees.
    EXPECT_EQ(ourSymbol->bytes, theirSymbol->bytes);
    EXPECT_EQ(ourSymbol->text, theirSymbol->text);
    // Level and geometry are held against the reference and not against the plain run, which uses
    // qrencode's own defaults.
    EXPECT_EQ(ourSymbol->level, referenceSymbol->level);
    EXPECT_EQ(SymbolGeometry(*ourImage), SymbolGeometry(*referenceImage)) << "modules across, pixels per module";
    // qrencode gives an SVG's size in centimetres to two places: a pixel more at most.
    EXPECT_NEAR(ourImage->width, referenceImage->width, c.reader == Reader::Svg ? 1 : 0) << "pixels across";
}

// Lines that are refused belong here as well: for those the test ends once both programs are seen
// to fail. Lines that succeed need an output and a reader that fit their -t and -o.
INSTANTIATE_TEST_SUITE_P(
    Lines, Scripts,
    ::testing::Values(
        ScriptCase{"UrlToPng", {"-o", "qr.png", "https://example.com/"}, "", "qr.png", Reader::Png},
        ScriptCase{"SizeLevelMargin", {"-s", "6", "-l", "H", "-m", "2", "-o", "qr.png", "WIFI:S:home;T:WPA;P:pass;;"},
                   "", "qr.png", Reader::Png},
        ScriptCase{"BundledFlags", {"-lQ", "-s3", "-m1", "-oqr.png", "BEGIN:VCARD\nFN:Ann Lee\nEND:VCARD"}, "",
                   "qr.png", Reader::Png},
        ScriptCase{"LongOptions", {"--level=L", "--size=2", "--margin=3", "--output=qr.png", "0123456789012345"}, "",
                   "qr.png", Reader::Png},
        ScriptCase{"StandardInput", {"-o", "qr.png"}, "line one\nline two\n", "qr.png", Reader::Png},
        ScriptCase{"ReadFromFile", {"-r", "url.txt", "-o", "qr.png"}, "", "qr.png", Reader::Png},
        ScriptCase{"PngToStandardOutput", {"-o", "-", "-t", "PNG", "-d", "300", "tel:+15551234567"}, "", "",
                   Reader::Png},
        ScriptCase{"Colours", {"--foreground=003366", "--background", "FFFFF0", "-o", "qr.png", "navy"}, "", "qr.png",
                   Reader::Png},
        ScriptCase{"Verbose", {"--verbose", "-o", "qr.png", "figures on standard error"}, "", "qr.png", Reader::Png},
        ScriptCase{"Png32Transparent", {"-t", "PNG32", "--background=FFFFFF00", "-o", "qr.png", "hello"}, "", "qr.png",
                   Reader::Png32},
        ScriptCase{"SmallestVersion", {"-v", "5", "-o", "qr.png", "short"}, "", "qr.png", Reader::Png},
        ScriptCase{"StrictVersion", {"-v", "3", "--strict-version", "-l", "Q", "-o", "qr.png", "strict"}, "", "qr.png",
                   Reader::Png},
        ScriptCase{"StrictVersionTooSmall",
                   {"-v", "1", "--strict-version", "-o", "qr.png", "far too long for version one at any level"}, "",
                   "qr.png", Reader::Png},
        ScriptCase{"IgnoreCase", {"-i", "-o", "qr.png", "mixed Case text"}, "", "qr.png", Reader::Png},
        ScriptCase{"CaseSensitiveAfterIgnore", {"-i", "-c", "-o", "qr.png", "Keep Case"}, "", "qr.png", Reader::Png},
        ScriptCase{"EightBit", {"-8", "-o", "qr.png", "caf\u00e9 \u00fcber"}, "", "qr.png", Reader::Png},
        ScriptCase{"EightBitIgnoresCase", {"-8", "-i", "-l", "L", "-o", "qr.png", "lower"}, "", "qr.png", Reader::Png},
        ScriptCase{"KanjiFromShiftJis", {"-k", "-o", "qr.png"}, "\x93\xfa\x96\x7b\x8c\xea", "qr.png", Reader::Png},
        ScriptCase{"EightBitIgnoresKanji", {"-k", "-8", "-o", "qr.png"}, "\x93\xfa\x96\x7b", "qr.png", Reader::Png},
        ScriptCase{"Svg", {"-t", "SVG", "-o", "qr.svg", "https://example.com/svg"}, "", "qr.svg", Reader::Svg},
        ScriptCase{"SvgRunsInline", {"-t", "SVG", "--rle", "--inline", "-s", "5", "-o", "-", "inline"}, "", "",
                   Reader::Svg},
        ScriptCase{"SvgPath", {"--svg-path", "-t", "svg", "-o", "qr.svg", "path"}, "", "qr.svg", Reader::Svg},
        ScriptCase{"Eps", {"-t", "EPS", "-o", "qr.eps", "print me"}, "", "qr.eps", Reader::Eps},
        ScriptCase{"Xpm", {"-t", "XPM", "-m", "1", "-o", "qr.xpm", "pixmap"}, "", "qr.xpm", Reader::Xpm},
        ScriptCase{"PipedToTheTerminal", {"-t", "ansiutf8", "-o", "-"},
                   "otpauth://totp/Example:ann@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example", "", Reader::Utf8},
        ScriptCase{"TerminalUtf8", {"-t", "UTF8", "-m", "2", "https://example.com/t"}, "", "", Reader::Utf8},
        ScriptCase{"TerminalAnsiUtf8", {"-t", "ANSIUTF8", "terminal"}, "", "", Reader::Utf8},
        ScriptCase{"TerminalUtf8Inverted", {"-t", "UTF8i", "inverted"}, "", "", Reader::Utf8Inverted},
        ScriptCase{"TerminalAnsiUtf8Inverted", {"-t", "ANSIUTF8i", "-m", "2", "inverted"}, "", "", Reader::Utf8Inverted},
        ScriptCase{"TerminalAnsi256Utf8", {"--type=ANSI256UTF8", "colours"}, "", "", Reader::Utf8},
        ScriptCase{"TerminalAnsi", {"-t", "ansi", "ansi"}, "", "", Reader::Ansi},
        ScriptCase{"TerminalAnsi256", {"-t", "ANSI256", "-m", "1", "ansi"}, "", "", Reader::Ansi},
        ScriptCase{"TerminalAscii", {"-t", "ASCII", "-l", "H", "ascii"}, "", "", Reader::Ascii},
        ScriptCase{"TerminalAsciiInverted", {"-tASCIIi", "ascii"}, "", "", Reader::AsciiInverted},
        ScriptCase{"NoOutputFile", {"no file given"}, "", "", Reader::Png},
        ScriptCase{"BadLevel", {"-l", "X", "-o", "qr.png", "x"}, "", "qr.png", Reader::Png},
        ScriptCase{"BadType", {"-t", "JPEG", "-o", "qr.jpg", "x"}, "", "qr.jpg", Reader::Png}),
    [](const auto& info) { return std::string(info.param.name); });

// qrencode's own capacity edges at level L: where qrencode encodes, ours
// (under its own name with -l L, and as qrencode with its default) encodes a
// symbol no larger that reads back; one character more fails them all.
class CapacityEdges : public ::testing::TestWithParam<testsupport::CapacityEdge> {};

TEST_P(CapacityEdges, FitAndFailWhereQrencodes) {
    const testsupport::CapacityEdge& edge = GetParam();
    // The text is made from the table entry and piped in on standard input, so it does not have to
    // fit on a command line.
    const std::string text = testsupport::CapacityEdgeText(edge);
    std::vector<std::string> args = {"-s", "2", "-o", "qr.png"};
    // An empty option string must not be pushed: it would reach the programs as an argument of its
    // own, an empty text, and take the place of standard input.
    if (*testsupport::CapacityEdgeOptions(edge)) args.push_back(testsupport::CapacityEdgeOptions(edge));
    WorkDir theirDir;
    const RunResult theirs = theirDir.Run(kQrencode, args, text);
    // Checks the table against the qrencode at hand first, so a wrong entry is not blamed on our
    // encoder.
    ASSERT_EQ(theirs.status == 0, edge.fits) << theirs.err;
    // Empty when the text does not fit, since no file was written. That does no harm, because the
    // loop below looks at it only on the branch where the text fits.
    const auto theirImage = clitest::ReadPng(theirDir.Read("qr.png"));
    // Our own name needs "-l L" to reach qrencode's default level; under the name qrencode nothing
    // is added. The first pair is spelled out because the list takes its element type from it.
    for (const auto& [program, own] : {std::pair{kEncode, std::vector<std::string>{"-l", "L"}}, {kAsQrencode, {}}}) {
        SCOPED_TRACE(program);
        WorkDir ourDir;
        const RunResult ours = ourDir.Run(program, Join(own, args), text);
        // Too much text ends in status 1 under both names, unlike the status 2 for arguments that
        // do not make sense.
        EXPECT_EQ(ours.status, edge.fits ? 0 : 1) << ours.err;
        if (!edge.fits) {
            EXPECT_FALSE(ourDir.Exists("qr.png"));
            continue;
        }
        const auto image = clitest::ReadPng(ourDir.Read("qr.png"));
        ASSERT_TRUE(image && theirImage);
        // Not equality: a better split into segments may bring the text into a smaller version. At
        // two pixels a module on both sides the image widths can stand for the symbol sizes.
        EXPECT_LE(image->width, theirImage->width);
        const auto symbol = testsupport::DecodeQrSymbol(*image);
        ASSERT_TRUE(symbol) << "no symbol read";
        // Compared with the text that went in and not with qrencode's symbol, so the full content
        // is checked right at the limit.
        EXPECT_EQ(symbol->bytes, text);
    }
}

// One test for each table entry, named after it. Entries that fit and entries that do not go
// through the same test, which branches on their fits field.
INSTANTIATE_TEST_SUITE_P(QrencodeScript, CapacityEdges, ::testing::ValuesIn(testsupport::kCapacityEdges),
                         [](const auto& info) { return std::string(info.param.name); });

// Command lines as scripts written for qrencode hold them, run by Debian's
// qrencode and by ours under the name qrencode: the same exit status; on
// success the same kind of output, as many pixels or lines across (or a
// smaller symbol), with the same bytes read back.
struct NameCase {
    // Used as the last part of the test name, so letters and digits only, and unique in the suite.
    const char* name;
    std::vector<std::string> args;
    std::string stdinBytes;
    // Also left empty for lines that fail, because the test returns before it would read the file.
    std::string output;  // the file the line writes; empty: standard output
    // Doubles as a check of the type: when the output cannot be read by this reader, the case
    // fails. That is how a PNG inside a file named out.svg is told from a real SVG.
    Reader reader;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class UnderTheNameQrencode : public ::testing::TestWithParam<NameCase> {};

// Serves both as the file wg0.conf in the work folders and as piped input. It is long and full of
// line breaks, which have to come back unchanged.
const std::string kWireGuard =
    "[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\nAddress = 10.0.0.2/32\n"
    "DNS = 1.1.1.1\n\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
    "Endpoint = vpn.example.com:51820\nAllowedIPs = 0.0.0.0/0\n";
const std::string kOtpauth = "otpauth://totp/Example:ann@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example";

TEST_P(UnderTheNameQrencode, WritesWhatQrencodeWrites) {
    const NameCase& c = GetParam();
    WorkDir ourDir, theirDir;
    // Both folders start with the same files, so that the listings can be compared after the runs.
    for (const WorkDir* dir : {&ourDir, &theirDir}) {
        dir->Write("wg0.conf", kWireGuard);
        dir->Write("secret.txt", kOtpauth);
    }
    const RunResult theirs = theirDir.Run(kQrencode, c.args, c.stdinBytes);
    const RunResult ours = ourDir.Run(kAsQrencode, c.args, c.stdinBytes);
    // A status other than 0 or 1 means qrencode did not run as these cases assume, and the
    // comparison would be worth nothing.
    ASSERT_TRUE(theirs.status == 0 || theirs.status == 1) << theirs.err;
    // Stricter than in the Scripts suite: under this name the status itself must be the same, not
    // just success or failure.
    EXPECT_EQ(ours.status, theirs.status) << "ours: " << ours.err << "\nqrencode: " << theirs.err;
    // Comes before the early return, so a failed line is checked as well for files that qrencode
    // would not have left. It also catches an output name that was changed, such as an extension
    // added to "tmp.k3J9xQ2ZaB".
    EXPECT_EQ(ourDir.Names(), theirDir.Names());
    if (theirs.status != 0) {
        // A refused line must leave standard output empty, since a script may pipe it on, and must
        // say something on standard error.
        EXPECT_EQ(ours.out, "");
        EXPECT_NE(ours.err, "");
        return;
    }
    auto bytes = [&](const WorkDir& dir, const RunResult& run) { return c.output.empty() ? run.out : dir.Read(c.output); };
    // The image is read from the bytes with the case's reader whatever the file is called, so the
    // extension has no say here.
    auto ourImage = clitest::ReadBack(ourDir, c.reader, bytes(ourDir, ours));
    auto theirImage = clitest::ReadBack(theirDir, c.reader, bytes(theirDir, theirs));
    ASSERT_TRUE(theirImage) << "qrencode's output is unreadable";
    ASSERT_TRUE(ourImage) << "ours is not of the type qrencode wrote";
    const auto [ourModules, ourScale] = SymbolGeometry(*ourImage);
    const auto [theirModules, theirScale] = SymbolGeometry(*theirImage);
    // The scale has to agree even when the symbol sizes do not, since it comes from the options
    // and not from the text.
    EXPECT_EQ(ourScale, theirScale) << "pixels per module";
    // With as many modules across, the margins must match too, so the image sizes are equal.
    // Otherwise ours may only be the smaller one; a larger symbol fails.
    if (ourModules == theirModules) {
        EXPECT_EQ(ourImage->width, theirImage->width);
        EXPECT_EQ(ourImage->height, theirImage->height);
    } else {
        EXPECT_LT(ourModules, theirModules);
    }
    auto ourSymbol = testsupport::DecodeQrSymbol(clitest::Pad(*ourImage, 8));
    auto theirSymbol = testsupport::DecodeQrSymbol(clitest::Pad(*theirImage, 8));
    ASSERT_TRUE(ourSymbol && theirSymbol) << "no symbol read";
    EXPECT_EQ(ourSymbol->bytes, theirSymbol->bytes);
    // An ECI of ours where qrencode writes none would pass the byte comparison, so it is compared
    // by itself.
    EXPECT_EQ(ourSymbol->eci, theirSymbol->eci);
    // For the lines without -l this is where the default level is checked.
    EXPECT_EQ(ourSymbol->level, theirSymbol->level);
}

// Input that holds a zero byte is built with an explicit length, because a plain literal would end
// at that byte. Cases expected to fail leave the output empty, and their reader is not used.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnderTheNameQrencode,
    ::testing::Values(
        // qrencode's defaults: level L, 3 pixels a module, margin 4.
        NameCase{"Defaults", {"-o", "x.png", "hello"}, "", "x.png", Reader::Png},
        NameCase{"UrlDefaults", {"-o", "x.png", "https://example.com/some/path?q=1"}, "", "x.png", Reader::Png},
        // PNG whatever the name says.
        NameCase{"MktempName", {"-o", "tmp.k3J9xQ2ZaB", "hello"}, "", "tmp.k3J9xQ2ZaB", Reader::Png},
        NameCase{"PngTmp", {"-o", "out.png.tmp", "hello"}, "", "out.png.tmp", Reader::Png},
        NameCase{"PngPart", {"-o", "out.png.part", "hello"}, "", "out.png.part", Reader::Png},
        NameCase{"NumberedName", {"-o", "out.1", "hello"}, "", "out.1", Reader::Png},
        NameCase{"TrailingDot", {"-o", "out.", "hello"}, "", "out.", Reader::Png},
        NameCase{"SvgName", {"-o", "out.svg", "hello"}, "", "out.svg", Reader::Png},
        NameCase{"TextName", {"-o", "out.txt", "hello"}, "", "out.txt", Reader::Png},
        NameCase{"BmpName", {"-o", "out.bmp", "hello"}, "", "out.bmp", Reader::Png},
        // Arguments after the first TEXT are ignored; a TEXT wins over -r.
        NameCase{"ExtraArguments", {"-o", "x.png", "first", "second", "third"}, "", "x.png", Reader::Png},
        NameCase{"OptionsAfterTexts", {"first", "second", "-o", "x.png", "-l", "H"}, "", "x.png", Reader::Png},
        NameCase{"TextOverFile", {"-r", "secret.txt", "-o", "x.png", "the argument"}, "", "x.png", Reader::Png},
        // The text as its bytes: UTF-8 without an ECI, Shift JIS in byte mode
        // unless -k says it is Shift JIS.
        NameCase{"Utf8AsBytes", {"-o", "x.png", "caf\u00e9 \u00fcber"}, "", "x.png", Reader::Png},
        NameCase{"ShiftJisAsBytes", {"-o", "x.png"}, "\x93\xfa\x96\x7b\x8c\xea", "x.png", Reader::Png},
        NameCase{"ShiftJisKanji", {"-k", "-o", "x.png"}, "\x93\xfa\x96\x7b\x8c\xea", "x.png", Reader::Png},
        NameCase{"BinaryBytes8Bit", {"-8", "-o", "x.png"}, std::string("\xff\x00\x80 bin", 8), "x.png", Reader::Png},
        // From real scripts: WireGuard's, pass's, an authenticator's secret.
        NameCase{"WireGuard", {"-t", "ansiutf8"}, kWireGuard, "", Reader::Utf8},
        NameCase{"PassPng", {"-o", "-", "-s", "8", "-t", "PNG"}, "correct horse battery staple", "", Reader::Png},
        NameCase{"OtpauthUtf8", {"-t", "utf8", "-o", "-", kOtpauth}, "", "", Reader::Utf8},
        NameCase{"LargeHighFromFile", {"-s", "10", "-l", "H", "-r", "wg0.conf", "-o", "wg.png"}, "", "wg.png",
                 Reader::Png},
        NameCase{"PipedToStandardOutput", {"-o", "-"}, "piped text\n", "", Reader::Png},
        // Failures: status 1, whatever the kind, and nothing written.
        NameCase{"NoArguments", {}, "text on standard input", "", Reader::Png},
        NameCase{"NoOutputForPng", {"hello"}, "", "", Reader::Png},
        NameCase{"BadLevel", {"-l", "X", "-o", "x.png", "x"}, "", "", Reader::Png},
        NameCase{"BadType", {"-t", "JPEG", "-o", "x.png", "x"}, "", "", Reader::Png},
        NameCase{"BadVersion", {"-v", "41", "-o", "x.png", "x"}, "", "", Reader::Png},
        NameCase{"UnknownOption", {"--bogus", "-o", "x.png", "x"}, "", "", Reader::Png},
        NameCase{"EmptyText", {"-o", "x.png", ""}, "", "", Reader::Png},
        NameCase{"MissingInput", {"-r", "missing.txt", "-o", "x.png"}, "", "", Reader::Png},
        NameCase{"MissingFolder", {"-o", "nowhere/x.png", "x"}, "", "", Reader::Png},
        NameCase{"TooLongForVersion", {"-v", "1", "--strict-version", "-o", "x.png", "far too long for version one"},
                 "", "", Reader::Png}),
    [](const auto& info) { return std::string(info.param.name); });

// Under the name qrencode the text goes in as its bytes: Kanji mode only
// with -k, no ECI unless an option asks for one.
TEST(UnderTheNameQrencodeText, IsItsBytes) {
    // Three characters of two bytes each, hence the 6 bytes in the expected segments. They are
    // written as escapes because this source file is UTF-8.
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語
    struct Case {
        std::vector<std::string> args;
        std::string text;
        // A part of the report that --info writes to standard error. Where it spans several lines,
        // these must follow one another in just this order.
        const char* segments;
    };
    // The same Shift JIS bytes go in with and without -k, and the same UTF-8 text with and without
    // --encoding, so the option alone makes the difference. "é" takes two bytes in UTF-8, which
    // makes "café" 5 bytes.
    for (const Case& c : {Case{{}, sjis, "text: bytes, no ECI\nsegmentation: fewest bits\nsegment Byte: 6 bytes"},
                          Case{{"-k"}, sjis, "segment Kanji: 6 bytes"},
                          Case{{}, "caf\u00e9", "text: bytes, no ECI\nsegmentation: fewest bits\nsegment Byte: 5 bytes"},
                          Case{{"--encoding", "utf8"}, "caf\u00e9", "text: UTF-8, ECI 26"}}) {
        WorkDir dir;
        const RunResult run = dir.Run(kAsQrencode, Join(Join(c.args, {"--info", "-o", "x.png"}), {c.text}));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.segments), std::string::npos) << run.err;
        // Text taken as plain bytes is what was asked for under this name, so it must not bring a
        // warning.
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
}

// Structured append at qrencode's level: as many files, of the same names
// (the number before the type's own extension only).
TEST(UnderTheNameQrencodeStructured, WritesTheFilesQrencodeWrites) {
    // Lower-case letters need byte mode, and 300 of them are far more than one version 2 symbol
    // holds, so the text has to be spread over several files.
    const std::string text(300, 'x');
    // Covers names with a matching extension, with none, in upper case, with a foreign one after
    // it and with one that belongs to another type, since the place of the number depends on this.
    for (const std::vector<std::string>& output :
         {std::vector<std::string>{"-o", "set.png"}, {"-o", "set"}, {"-o", "SET.PNG"}, {"-o", "set.png.tmp"},
          {"-t", "SVG", "-o", "set.png"}, {"-t", "SVG", "-o", "set.svg"}, {"-t", "EPS", "-o", "set.eps"},
          {"-t", "ANSI", "-o", "set.ans"}, {"-t", "UTF8", "-o", "set.txt"}}) {
        const std::vector<std::string> args = Join(Join({"-S", "-v", "2"}, output), {text});
        SCOPED_TRACE(output.back());
        // New folders for each output, because several of them would produce the same file names
        // and leftovers would blur the listing.
        WorkDir ourDir, theirDir;
        const RunResult theirs = theirDir.Run(kQrencode, args);
        const RunResult ours = ourDir.Run(kAsQrencode, args);
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        EXPECT_EQ(ours.status, 0) << ours.err;
        // Only the names are compared, and with them the number of files. Their content is left to
        // the other tests.
        EXPECT_EQ(ourDir.Names(), theirDir.Names());
    }
}

// The long options of qrencode's own help come first in ours, with its
// defaults; our own options after them; -h the same.
TEST(UnderTheNameQrencodeHelp, ListsQrencodesOptionsFirst) {
    WorkDir dir;
    const RunResult theirs = dir.Run(kQrencode, {"--help"});
    const RunResult ours = dir.Run(kAsQrencode, {"--help"});
    ASSERT_EQ(theirs.status, 0);
    ASSERT_EQ(ours.status, 0) << ours.err;
    // The short and the long form must print the same text, so the checks below need only one of
    // them.
    EXPECT_EQ(dir.Run(kAsQrencode, {"-h"}).out, ours.out);
    // This heading divides the help: what stands before it is qrencode's part, what follows is
    // ours. The checks below compare positions in the text with it.
    const size_t ownPart = ours.out.find("Options of kvadriks-encode");
    ASSERT_NE(ownPart, std::string::npos) << ours.out;
    // A set, because the help may mention an option more than once.
    std::set<std::string> names;
    const std::regex longName("--([a-z0-9-]+)");
    for (auto it = std::sregex_iterator(theirs.out.begin(), theirs.out.end(), longName); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    // Guards against a loop over nothing: if qrencode's help changed its form and the pattern
    // found no names, the checks below would pass without having checked anything.
    ASSERT_GT(names.size(), 20u);
    for (const auto& name : names) {
        // The space or "=" after the name keeps a longer option from standing in for a shorter
        // one: "--svg-path" does not count as "--svg".
        const size_t at = ours.out.find("--" + name + " ");
        const size_t atValue = ours.out.find("--" + name + "=");
        // npos is the largest size_t, so the smaller of the two positions is the one that was
        // found. When neither was, the result is npos, which is not below ownPart, and the missing
        // option fails here.
        EXPECT_LT(std::min(at, atValue), ownPart) << "--" << name;
    }
    // Less than npos means that it was found at all; without this the next check would also pass
    // for an option that is missing.
    EXPECT_LT(ours.out.find("--batch"), std::string::npos);
    EXPECT_GT(ours.out.find("--batch"), ownPart);
    for (const char* qrencodeDefault : {"(default L)", "(default 3)", "default PNG"})
        EXPECT_LT(ours.out.find(qrencodeDefault), ownPart) << qrencodeDefault;
    // -V in qrencode's form, with the version whose options these are.
    EXPECT_EQ(dir.Run(kAsQrencode, {"-V"}).out.rfind("qrencode version 4.1", 0), 0u);
    // rfind with position 0 can match at the very start only, so this asks whether the text begins
    // with the version. The same is asked of the real program, which ties the claim to the
    // qrencode at hand.
    EXPECT_EQ(theirs.out.rfind("qrencode version 4.1", 0), 0u) << theirs.out;
    // With no arguments at all: the help on standard error, status 1.
    const RunResult bare = dir.Run(kAsQrencode, {});
    EXPECT_EQ(bare.status, 1);
    // The whole help, as --help prints it, only on the other stream.
    EXPECT_EQ(bare.err, ours.out);
}

// qrencode's -M: the file qrencode writes, a symbol no larger; under the
// name qrencode with its defaults alone.
TEST(Micro, WrittenAsQrencodeWritesIt) {
    // Five digits, few enough for a Micro QR symbol.
    const std::vector<std::string> args = {"-M", "-o", "qr.png", "12345"};
    WorkDir theirDir;
    // qrencode has to accept the line itself before its file can serve as the measure.
    EXPECT_EQ(theirDir.Run(kQrencode, args).status, 0);
    const auto theirImage = clitest::ReadPng(theirDir.Read("qr.png"));
    // The module sizes' defaults differ (ours 4, qrencode's 3): given.
    for (const auto& [program, own] :
         {std::pair{kEncode, std::vector<std::string>{"-l", "L", "-s", "3"}}, {kAsQrencode, {}}}) {
        SCOPED_TRACE(program);
        WorkDir ourDir;
        const RunResult ours = ourDir.Run(program, Join(own, args));
        EXPECT_EQ(ours.status, 0) << ours.err;
        // Same file name and no extra files, which matters because -M must not change how the
        // output is named.
        EXPECT_EQ(ourDir.Names(), theirDir.Names());
        const auto image = clitest::ReadPng(ourDir.Read("qr.png"));
        ASSERT_TRUE(image && theirImage);
        // A smaller symbol is allowed, a larger one is not. The images are compared by width
        // alone, which works because both sides draw 3 pixels a module.
        EXPECT_LE(image->width, theirImage->width);
    }
}

}  // namespace
