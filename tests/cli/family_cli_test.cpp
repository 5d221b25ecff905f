// -M and --rmqr: symbols read back by zxing-wasm (Micro QR also by the
// distribution's zxing-cpp), Micro QR never larger than qrencode's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/family_decode.h"

namespace {

using clitest::kEncode;
using clitest::kQrencode;
using clitest::WorkDir;

// An empty result stands for output that did not read as a PNG, so callers assert has_value()
// before they dereference it.
std::optional<testsupport::GreyImage> Png(const WorkDir& dir, const std::string& name) {
    return clitest::ReadPng(dir.Read(name));
}

// The symbols of each image, or nothing without node.
std::optional<std::vector<std::vector<testsupport::WasmSymbol>>> Wasm(const std::vector<testsupport::GreyImage>& images) {
    // An unconfigured reader gives nullopt with no failure, which lets a caller skip. A configured
    // reader that returns nothing is recorded as a failure here, before the caller sees the empty
    // result.
    if (!testsupport::WasmReaderConfigured()) return std::nullopt;
    auto read = testsupport::ReadWithWasm(images);
    EXPECT_TRUE(read.has_value());
    return read;
}

// The loop gathers the images in the order of the cases and zxing-wasm reads them in one call
// afterwards, so result i belongs to cases[i]. Each case must therefore add exactly one image.
TEST(MicroQrCommand, ReadsBackNoLargerThanQrencode) {
    struct Case {
        std::vector<std::string> options;
        std::string text;
        const char* version;
    };
    // Five digits are the most M1 holds. Level Q exists in M4 alone, which settles the third row
    // whatever its length. "123" would fit M1, so its M3 shows -v 3 acting as a lower bound.
    // "1234" at level M starts at M2, because M1 has no level M.
    const Case cases[] = {
        {{"-l", "L"}, "12345", "M1"},
        {{"-l", "M"}, "HELLO MQR", "M3"},
        {{"-l", "Q"}, "micro 42", "M4"},
        {{"-v", "3", "-l", "L"}, "123", "M3"},  // -v: the smallest version
        {{"-v", "2", "-l", "M", "--strict-version"}, "1234", "M2"},
    };
    std::vector<testsupport::GreyImage> images;
    for (const Case& c : cases) {
        WorkDir ours, theirs;
        // Both programs get this scale and margin, so comparing pixel widths compares modules: M1
        // is 11 modules wide and comes out as (11 + 2 * 2) * 3 = 45 pixels. The shared name m.png
        // is no clash, as each program runs in its own folder.
        std::vector<std::string> args = {"-M", "-s", "3", "-m", "2", "-o", "m.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.text);
        const auto run = ours.Run(kEncode, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto image = Png(ours, "m.png");
        ASSERT_TRUE(image.has_value()) << c.text;
        // This reading needs no node, so the round trip is checked even when the test ends as
        // skipped.
        EXPECT_EQ(testsupport::DecodeMicroQr(*image), c.text);
        images.push_back(*image);
        // qrencode's symbol for the same text and level: never smaller.
        std::vector<std::string> peer;
        // Only the flag is dropped. Its -v 2 stays, so qrencode is still asked for version 2 at
        // level M.
        for (const std::string& a : args)
            if (a != "--strict-version") peer.push_back(a);
        ASSERT_EQ(theirs.Run(kQrencode, peer).status, 0);
        const auto theirImage = Png(theirs, "m.png");
        ASSERT_TRUE(theirImage.has_value());
        EXPECT_LE(image->width, theirImage->width) << c.text;
    }
    const auto read = Wasm(images);
    if (!read) GTEST_SKIP() << "node not found: zxing-wasm not run";
    for (size_t i = 0; i < images.size(); ++i) {
        // Asserted rather than expected, because the next lines index the first symbol.
        ASSERT_EQ((*read)[i].size(), 1u) << cases[i].text;
        EXPECT_EQ((*read)[i][0].version, cases[i].version) << cases[i].text;
        EXPECT_EQ((*read)[i][0].bytes, cases[i].text);
    }
}

TEST(RmqrCommand, SmallestAreaOrGivenHeightReadsBack) {
    struct Case {
        std::vector<std::string> options;
        const char* version;
    };
    const std::string text = "CABLE 0042-A";
    // With no size given the least area wins: R13x27 has 351 modules, where R7x59, the choice at
    // height 7, has 413. Width 99 alone settles on the lowest height, 7. Unlike with -M, -v names
    // the exact size here: 32 gives R17x139 although far smaller sizes hold the text.
    const Case cases[] = {
        {{}, "R13x27"},
        {{"--rmqr-height", "7"}, "R7x59"},
        {{"--rmqr-height", "17", "-l", "H"}, "R17x43"},
        {{"-v", "32"}, "R17x139"},
        {{"--rmqr-width", "99"}, "R7x99"},
        {{"--rmqr-width", "43", "--rmqr-height", "15"}, "R15x43"},
    };
    std::vector<testsupport::GreyImage> images;
    for (const Case& c : cases) {
        WorkDir dir;
        std::vector<std::string> args = {"--rmqr", "-s", "3", "-m", "2", "-o", "r.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(text);
        const auto run = dir.Run(kEncode, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto image = Png(dir, "r.png");
        ASSERT_TRUE(image.has_value());
        images.push_back(*image);
    }
    // Text beyond ASCII and Japanese goes as UTF-8 with ECI 26, as in QR Code;
    // half-width katakana, in byte mode, as Shift JIS with ECI 20.
    const std::string kana = "\uff76\uff80\uff76\uff85 \u6771\u4eac";
    // These two images follow those of the cases, so their results are found at index
    // std::size(cases) and at back().
    for (const std::string& extra : {std::string("Gr\xC3\xBC\xC3\x9F" "e"), kana}) {
        WorkDir dir;
        const auto run = dir.Run(kEncode, {"--rmqr", "-s", "3", "-o", "r.png", extra});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto image = Png(dir, "r.png");
        ASSERT_TRUE(image.has_value());
        images.push_back(*image);
    }
    // The terminal types draw the rectangle too.
    WorkDir dir;
    const auto ascii = dir.Run(kEncode, {"--rmqr", "-t", "ASCII", "-m", "2", text});
    ASSERT_EQ(ascii.status, 0) << ascii.err;
    // R13x27 with a margin of 2 on every side gives 13 + 4 = 17 lines. Each module is two
    // characters wide, so the first line break comes after 2 * 31 = 62 characters.
    EXPECT_EQ(std::count(ascii.out.begin(), ascii.out.end(), '\n'), 13 + 4);
    EXPECT_EQ(ascii.out.find('\n'), size_t(2 * (27 + 4)));
    const auto read = Wasm(images);
    if (!read) GTEST_SKIP() << "node not found: zxing-wasm not run";
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ((*read)[i].size(), 1u) << cases[i].version;
        EXPECT_EQ((*read)[i][0].version, cases[i].version);
        EXPECT_EQ((*read)[i][0].bytes, text);
    }
    ASSERT_EQ((*read)[std::size(cases)].size(), 1u);
    // The decoded text is compared here, not the bytes: the kana travel as Shift JIS, so their
    // bytes would not equal the UTF-8 input.
    EXPECT_EQ((*read)[std::size(cases)][0].text, "Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_EQ(read->back().size(), 1u);
    EXPECT_EQ(read->back()[0].text, kana);
}

TEST(FamilyCommand, RefusesWhatTheSymbolCannotDo) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 goes with values out of range and options that clash, status 1 with a level or text
    // the symbol cannot take. M4 holds 35 digits at level L, so 36 are one too many. R7x43 exists
    // and merely lacks room for 60 digits, hence 1, while R7x27 does not exist, hence 2 even for a
    // single digit.
    const Case cases[] = {
        {{"-M", "-v", "5", "-o", "m.png", "1"}, 2, "Micro QR has versions 1-4"},
        {{"-M", "-l", "H", "-o", "m.png", "1"}, 1, "Micro QR has no level H"},
        {{"-M", "-v", "1", "--strict-version", "-l", "L", "-o", "m.png", "A1"}, 1, "M1 holds digits only"},
        {{"-M", "-v", "1", "--strict-version", "-o", "m.png", "1"}, 1, "Micro QR has no level M"},
        {{"-M", "-l", "L", "-o", "m.png", std::string(36, '9')}, 1, "text too long for Micro QR"},
        {{"-M", "--mask", "5", "-o", "m.png", "1"}, 2, "Micro QR has masks 0-3"},
        {{"-M", "-o", "m.bmp", "1"}, 2, "BMP output is QR Code only"},
        {{"--rmqr", "-l", "L", "-o", "r.png", "1"}, 1, "rMQR has levels M and H only"},
        {{"--rmqr-height", "9", "-o", "r.png", "1"}, 2, "--rmqr-height and --rmqr-width need --rmqr"},
        {{"--rmqr", "--rmqr-height", "8", "-o", "r.png", "1"}, 2, "bad rMQR height"},
        {{"--rmqr", "--rmqr-width", "50", "-o", "r.png", "1"}, 2, "bad rMQR width"},
        {{"--rmqr", "--rmqr-width", "27", "-o", "r.png", std::string(27, '1')}, 1, "at width 27"},
        {{"--rmqr", "--rmqr-height", "7", "-o", "r.png", std::string(103, '1')}, 1, "at height 7"},
        // Sizes by their names; a size ruled out by height or width is not said to be none at all.
        {{"-M", "-v", "2", "--strict-version", "-o", "m.png", "HELLO WORLD"}, 1, "at level M in M2 (it needs M3)"},
        {{"--rmqr", "-v", "1", "-o", "r.png", std::string(30, '1')}, 1, "in R7x43 (it needs R11x43)"},
        {{"--rmqr", "--rmqr-height", "7", "--rmqr-width", "43", "-o", "r.png", std::string(60, '1')}, 1,
         "at height 7 and width 43 (no size of that height and width holds it)"},
        // No such size at all: said so, whatever the text.
        {{"--rmqr", "--rmqr-height", "7", "--rmqr-width", "27", "-o", "r.png", "1"}, 2,
         "rMQR has no size R7x27: height 7 comes in widths 43, 59, 77, 99, 139"},
        {{"-M", "-S", "-o", "m.png", "1"}, 2, "do not go together"},
        {{"-M", "-o", "m.png", "Gr\xC3\xBC\xC3\x9F" "e"}, 1, "Micro QR carries no ECI"},
        {{"-M", "-o", "m.png", "\uff76\uff80\uff76\uff85"}, 1, "Micro QR carries no ECI"},  // kana need ECI 20
        {{"-M", "--eci", "3", "-o", "m.png", "1"}, 2, "--eci does not go with -M"},
        {{"-M", "--max-version", "2", "-o", "m.png", "hello wor"}, 2, "--max-version is for QR Code"},
        {{"--rmqr", "--max-version", "3", "-o", "r.png", "1"}, 2, "--max-version is for QR Code"},
    };
    for (const Case& c : cases) {
        WorkDir dir;
        const auto run = dir.Run(kEncode, c.args);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The folder is new for each case, so any name in it would be output left behind by a
        // refused run.
        EXPECT_TRUE(dir.Names().empty()) << c.message;
    }
}

}  // namespace
