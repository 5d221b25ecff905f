// Symbols read back by an independent decoder straight from the module matrix.
#include <gtest/gtest.h>

#include <string>

#include "encoder/qr_tables.h"
#include "tests/support/encoder_case.h"
#include "tests/support/qr_decode.h"
#include "tests/support/shift_jis_samples.h"
#include "tests/encoder/qr_encoder_test_access.h"

namespace {

using encodertest::DarkMatrix;
using encodertest::Digits;

// Takes the modules from the encoder and not from its bitmap, so a failure here does not come from
// the bitmap builder. The result is empty when the decoder finds no symbol.
std::optional<std::string> Decode(const QrEncoder& e, int scale = 3) {
    return testsupport::DecodeQr(testsupport::RenderModules(DarkMatrix(e), 4, scale));
}

// Kanji and kana, all in Kanji mode.
const std::string& kKanji = sjis::kNihongoNoTekisuto;

// The expected version is checked for fixed versions too, where it equals the one asked for.
struct RoundTrip {
    const char* what;
    std::string text;
    ErrorCorrectionLevel level;
    int32_t version;  // 0: automatic
    int32_t expectVersion;
    bool byteModeOnly;
};

std::string Repeat(const std::string& s, int32_t times) {
    std::string out;
    for (int32_t i = 0; i < times; ++i) out += s;
    return out;
}

// Versions 7, 10 and 27 appear both fixed and automatic because the format changes there: version
// information starts at 7, and the count fields widen at 10 and again at 27. The 52 repeats make
// 2288 bytes, more than the 2213 of 39-M and within the 2331 of 40-M.
const RoundTrip kCases[] = {
    {"empty", "", ErrorCorrectionLevel::M, 0, 1, false},
    {"numeric", "01234567", ErrorCorrectionLevel::M, 0, 1, false},
    {"alphanumeric", "HELLO WORLD $%*+-./:", ErrorCorrectionLevel::Q, 0, 2, false},
    {"byte", "hello, world", ErrorCorrectionLevel::L, 0, 1, false},
    {"kanji", kKanji, ErrorCorrectionLevel::H, 0, 2, false},
    {"half-width katakana and controls", "\xB1\xB2\xB3\r\n\x01\xFF", ErrorCorrectionLevel::M, 0, 1, false},
    {"mixed", "ABC123abc" + kKanji + "0123456789012XYZ", ErrorCorrectionLevel::M, 0, 3, false},
    {"mecard", "MECARD:N:\x8E\x52\x93\x63,\x91\xBE\x98\x59;TEL:0312345678;EMAIL:taro@example.jp;;",
     ErrorCorrectionLevel::L, 0, 4, false},
    {"level L", "KVADRIKS LEVEL L", ErrorCorrectionLevel::L, 0, 1, false},
    {"level H", "KVADRIKS LEVEL H", ErrorCorrectionLevel::H, 0, 2, false},
    {"fixed 2", "ab123456cd", ErrorCorrectionLevel::M, 2, 2, false},
    {"fixed 7", "version seven", ErrorCorrectionLevel::Q, 7, 7, false},
    {"fixed 10", "ab123456cd", ErrorCorrectionLevel::M, 10, 10, false},
    {"fixed 27", Digits(100) + kKanji, ErrorCorrectionLevel::H, 27, 27, false},
    {"fixed 40", "forty", ErrorCorrectionLevel::L, 40, 40, false},
    {"auto 7", std::string(110, 'm'), ErrorCorrectionLevel::M, 0, 7, false},
    {"auto 10", std::string(200, 'q'), ErrorCorrectionLevel::M, 0, 10, false},
    {"auto 27 digits and kanji", Digits(1800) + kKanji, ErrorCorrectionLevel::Q, 0, 27, false},
    {"auto 40 bytes", Repeat("the quick brown fox jumps over the lazy dog ", 52), ErrorCorrectionLevel::M, 0, 40, false},
    {"auto 40 digits", Digits(7089), ErrorCorrectionLevel::L, 0, 40, false},
    {"byte mode only", "ABC123abc" + kKanji, ErrorCorrectionLevel::M, 0, 2, true},
    {"byte mode only, bytes no Kanji mode takes", "\x88\x20\xEB\xFC\x81", ErrorCorrectionLevel::H, 0, 1, true},
};

TEST(RoundTrip, DecoderReadsBackTheBytes) {
    for (const RoundTrip& c : kCases) {
        SCOPED_TRACE(c.what);
        QrEncoder e;
        testsupport::Configure(e, {.text = c.text, .level = c.level, .version = c.version, .byteModeOnly = c.byteModeOnly});
        ASSERT_NO_THROW(e.Encode());
        EXPECT_EQ(e.version, c.expectVersion);
        std::optional<std::string> decoded = Decode(e);
        // An empty optional must not be dereferenced, so an unread symbol ends the whole test and
        // the cases after it do not run.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.text);
    }
}

// Fills all 160 pairs of version and level to the last byte, so the error correction blocks and
// the placement of each pair are read back with real data throughout.
TEST(RoundTrip, EveryVersionAndLevelFilledToCapacity) {
    for (int32_t v = 1; v <= 40; ++v) {
        for (int32_t l = 0; l < 4; ++l) {
            const int32_t bytes = VersionTable[v].levels[l].capacity[int32_t(EncodingMode::Byte)];
            std::string text;
            // Lower-case letters fit neither the numeric nor the alphanumeric mode, so the text
            // stays one byte segment and the table's capacity holds exactly. For version 1 at L
            // the text starts b, g, l; v + l shifts the start from symbol to symbol.
            for (int32_t i = 0; i < bytes; ++i) text += char('a' + (i * 5 + v + l) % 26);
            QrEncoder e;
            e.SetText(text);
            e.level = ErrorCorrectionLevel(l);
            ASSERT_NO_THROW(e.Encode());
            // The version is left automatic. The version below holds fewer bytes at the same
            // level, so v is the only right answer.
            ASSERT_EQ(e.version, v) << "LMQH"[l];
            // Two pixels a module instead of three give under half the pixels, which counts at 177
            // modules a side.
            std::optional<std::string> decoded = Decode(e, 2);
            ASSERT_TRUE(decoded.has_value()) << v << "-" << "LMQH"[l];
            EXPECT_EQ(*decoded, text) << v << "-" << "LMQH"[l];
        }
    }
}

// The decoder learns the mask from the format information, so a symbol whose modules were masked
// with another pattern than the one it declares would not give its text back.
TEST(RoundTrip, EveryFixedMask) {
    for (int32_t m = 0; m < 8; ++m) {
        QrEncoder e;
        e.SetText("Mask " + std::to_string(m));
        e.mask = m;
        // Without this the version would be chosen from the text, which needs far less than
        // version 7. Version 7 also carries version information, which a mask must leave alone.
        e.autoVersion = false;
        e.version = 7;
        e.Encode();
        std::optional<std::string> decoded = Decode(e);
        ASSERT_TRUE(decoded.has_value()) << m;
        EXPECT_EQ(*decoded, "Mask " + std::to_string(m));
    }
}

}  // namespace
