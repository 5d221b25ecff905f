// Symbols read back by a real decoder from the in-memory bitmap: the payload
// bytes must be the input bytes, for every mode, level and size of symbol.
#include <gtest/gtest.h>

#include <string>

#include "encoder/qr_encoder.h"
#include "tests/support/encoder_case.h"
#include "tests/support/qr_decode.h"
#include "tests/support/shift_jis_samples.h"

namespace {

using L = ErrorCorrectionLevel;

// Appends whole copies until length is reached, then cuts the surplus: Repeat("kvadriks", 15)
// builds 16 bytes and keeps 15. The cut counts bytes, not characters, so double-byte text needs an
// even length to end on a whole character, as in 2 * 1817. An empty piece with a positive length
// would loop forever.
std::string Repeat(const std::string& piece, size_t length) {
    std::string text;
    while (text.size() < length) text += piece;
    text.resize(length);
    return text;
}

const std::string& kKanji = sjis::kKanjiTesuto;
// Holds runs that suit each of the four modes: digits, capitals with punctuation, double-byte
// characters, and lower case with a line end.
const std::string kMixed = "Order 4711: 12345678901234567890 ABC-DEF/GHI " + sjis::kNihongo + " and lower case\r\n";

struct RoundTripCase {
    const char* name;
    std::string text;
    L level;
    int32_t version;          // 0: automatic
    int32_t moduleSize;
    int32_t expectedVersion;  // the automatic choice; 0: not checked
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class BitmapRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BitmapRoundTrip, DecodesToTheInputBytes) {
    const RoundTripCase& c = GetParam();
    QrEncoder encoder;
    testsupport::Configure(encoder, {.text = c.text, .level = c.level, .version = c.version, .moduleSize = c.moduleSize});
    encoder.Encode();
    // A requested version must be kept even when a smaller one would hold the text.
    if (c.version) {
        EXPECT_EQ(encoder.version, c.version);
    }
    if (c.expectedVersion) {
        EXPECT_EQ(encoder.version, c.expectedVersion);
    }

    BitmapBuffer buffer = encoder.GetBitmap();
    // ASSERT, not EXPECT: the decoder would otherwise go on to read from a null pointer.
    ASSERT_NE(buffer.data, nullptr);
    auto decoded = testsupport::DecodeBmp(buffer.data, buffer.size);
    // The optional must hold a value before it is dereferenced below. Version and mask are printed
    // because they tell which symbol failed.
    ASSERT_TRUE(decoded.has_value()) << "version " << encoder.version << " mask " << encoder.mask;
    EXPECT_EQ(*decoded, c.text);
}

// The Auto lengths sit at or near capacity limits. 15 bytes is one more than 1-M holds, so version
// 2 follows; 154 and 271 bytes exactly fill 7-L and 10-L; 2953 bytes, 7089 digits and 1817 Kanji
// exactly fill 40-L. Changing a length by one can therefore change the expected version.
INSTANTIATE_TEST_SUITE_P(
    Symbols, BitmapRoundTrip,
    ::testing::Values(
        RoundTripCase{"Numeric", "31415926535897932384626433832795", L::L, 0, 1, 1},
        RoundTripCase{"Alphanumeric", "KVADRIKS QR $%*+-./:0123", L::M, 0, 2, 0},
        RoundTripCase{"Byte", "hello, world; ~{}|", L::Q, 0, 3, 0},
        RoundTripCase{"Kanji", kKanji, L::H, 0, 4, 2},
        RoundTripCase{"Mixed", kMixed, L::M, 0, 2, 0},
        RoundTripCase{"Empty", "", L::H, 0, 1, 1},
        RoundTripCase{"FixedV1", "HELLO", L::H, 1, 5, 0},
        RoundTripCase{"FixedV2", kMixed.substr(0, 20), L::Q, 2, 3, 0},
        RoundTripCase{"FixedV7", kMixed, L::L, 7, 2, 0},
        RoundTripCase{"FixedV10", kMixed + kKanji, L::H, 10, 1, 0},
        RoundTripCase{"FixedV27", Repeat(kMixed, 600), L::Q, 27, 2, 0},
        RoundTripCase{"FixedV40", Repeat(kMixed + kKanji, 1200), L::M, 40, 1, 0},
        RoundTripCase{"AutoV2", Repeat("kvadriks", 15), L::M, 0, 2, 2},
        RoundTripCase{"AutoV7", Repeat("kvadriks", 154), L::L, 0, 2, 7},
        RoundTripCase{"AutoV10", Repeat("kvadriks", 271), L::L, 0, 1, 10},
        RoundTripCase{"AutoV27", Repeat("kvadriks", 1400), L::L, 0, 2, 27},
        RoundTripCase{"AutoV40Bytes", Repeat("kvadriks", 2953), L::L, 0, 1, 40},
        RoundTripCase{"AutoV40Digits", Repeat("8675309", 7089), L::L, 0, 2, 40},
        RoundTripCase{"AutoV40Kanji", Repeat(kKanji, 2 * 1817), L::L, 0, 1, 40},
        RoundTripCase{"AutoMixedH", Repeat(kMixed, 500), L::H, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
