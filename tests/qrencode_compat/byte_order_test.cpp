// The library reads a text's bytes several at a time, in the machine's own
// byte order: the checks of a piece's bytes and the bound that lets it leave
// out the fewest-bits plan. Built into the tests for other processors too
// (aarch64, s390x big-endian), with the library's sources linked in.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "qrencode_compat/qrencode.h"
#include "tests/qrencode_compat/random_texts.h"

namespace {

int Check(QRencodeMode mode, const std::string& bytes) {
    return QRinput_check(mode, int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()));
}

// Pieces of every length around the sixteen-byte steps, valid, and with one
// byte that the mode cannot hold at each place in turn. A Kanji pair with
// its bytes the other way round is outside the ranges.
TEST(QrencodeByteOrder, EveryByteOfAPieceIsChecked) {
    struct Mode {
        QRencodeMode mode;
        std::string unit, bad;
    };
    const Mode modes[] = {
        {QR_MODE_NUM, "7", "A"},
        {QR_MODE_AN, "Z", "a"},
        {QR_MODE_KANJI, "\x93\xfa", "\xfa\x93"},
    };
    for (const Mode& m : modes)
        for (size_t units = 1; units <= 40; ++units) {
            std::string piece;
            for (size_t i = 0; i < units; ++i) piece += m.unit;
            SCOPED_TRACE(std::to_string(m.mode) + " of " + std::to_string(piece.size()));
            EXPECT_EQ(Check(m.mode, piece), 0);
            for (size_t at = 0; at < units; ++at) {
                std::string wrong = piece;
                wrong.replace(at * m.unit.size(), m.unit.size(), m.bad);
                EXPECT_EQ(Check(m.mode, wrong), -1) << "at " << at;
            }
        }
}

// Whether the bound leaves the plan out or not, the version is that of the
// fewest bits: for strings, and for an input of the same text in one piece.
TEST(QrencodeByteOrder, TheFewestBitsVersion) {
    std::mt19937 random(27);
    for (int n = 0; n < 2000; ++n) {
        const bool kanji = n % 2 == 1;
        const std::string text = compattest::RandomText(random, kanji);
        const auto level = QRecLevel(n % 4);
        SCOPED_TRACE(text);
        QRcode* code = QRcode_encodeString(text.c_str(), 0, level, kanji ? QR_MODE_KANJI : QR_MODE_8, 1);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->version, compattest::FewestBitsVersion(text, level, kanji)) << "level " << level;
        QRcode_free(code);
        QRinput* input = QRinput_new2(0, level);
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(QRinput_append(input, QR_MODE_8, int(text.size()), reinterpret_cast<const unsigned char*>(text.data())),
                  0);
        code = QRcode_encodeInput(input);
        QRinput_free(input);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->version, compattest::FewestBitsVersion(text, level, false)) << "level " << level;
        QRcode_free(code);
    }
}

}  // namespace
