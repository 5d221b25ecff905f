// Random texts of digits, capitals, bytes and Kanji through both libraries
// in one process (each loaded on its own): our symbol is never of a larger
// version than libqrencode's, and reads back as the text; and it has the
// version of the fewest-bits segmentation, which our library plans only
// where a bound says it may beat the greedy one.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qrencode.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/qrencode_compat/random_texts.h"
#include "tests/support/qr_decode.h"

namespace {

// One set of libqrencode's functions, opened with RTLD_LOCAL so that two libraries exporting the
// same names keep apart. A failed dlopen or lookup leaves pointers null, so the tests assert them
// before the first call.
struct Library {
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle) return;
        // dlsym returns an untyped address, so the member's declared type must match the signature
        // in qrencode.h; the compiler cannot check it.
        encodeString = reinterpret_cast<decltype(encodeString)>(dlsym(handle, "QRcode_encodeString"));
        encodeInput = reinterpret_cast<decltype(encodeInput)>(dlsym(handle, "QRcode_encodeInput"));
        inputNew2 = reinterpret_cast<decltype(inputNew2)>(dlsym(handle, "QRinput_new2"));
        append = reinterpret_cast<decltype(append)>(dlsym(handle, "QRinput_append"));
        inputFree = reinterpret_cast<decltype(inputFree)>(dlsym(handle, "QRinput_free"));
        free = reinterpret_cast<decltype(free)>(dlsym(handle, "QRcode_free"));
    }
    ~Library() {
        if (handle) dlclose(handle);
    }
    void* handle;
    QRcode* (*encodeString)(const char*, int, QRecLevel, QRencodeMode, int) = nullptr;
    QRcode* (*encodeInput)(QRinput*) = nullptr;
    QRinput* (*inputNew2)(int, QRecLevel) = nullptr;
    int (*append)(QRinput*, QRencodeMode, int, const unsigned char*) = nullptr;
    void (*inputFree)(QRinput*) = nullptr;
    void (*free)(QRcode*) = nullptr;
};

using compattest::FewestBitsVersion;
using compattest::RandomText;

// Odd n allow Kanji pairs and n % 4 is the level, so n = 5 is a Kanji text at level 1 (M). The
// longest possible text, 8 runs of 60 pairs or 960 bytes, is below the 1273 bytes of version 40 at
// level H, so length alone gives no null symbol.
TEST(QrencodeRandomTexts, NeverALargerVersionAndReadBack) {
    Library theirs(KVADRIKS_DISTRIBUTION_QRENCODE_LIBRARY), ours(KVADRIKS_OUR_QRENCODE_LIBRARY);
    ASSERT_TRUE(theirs.encodeString && theirs.free) << dlerror();
    ASSERT_TRUE(ours.encodeString && ours.free) << dlerror();
    std::mt19937 random(24);
    int smaller = 0;
    for (int n = 0; n < 1500; ++n) {
        const bool kanji = n % 2 == 1;
        const std::string text = RandomText(random, kanji);
        const auto level = QRecLevel(n % 4);
        const QRencodeMode hint = kanji ? QR_MODE_KANJI : QR_MODE_8;
        SCOPED_TRACE(text);
        // Version 0 lets the library choose the smallest, and the final 1 keeps lower case from
        // becoming capitals. RandomText makes no zero byte, so c_str() passes the whole text.
        QRcode* a = ours.encodeString(text.c_str(), 0, level, hint, 1);
        QRcode* b = theirs.encodeString(text.c_str(), 0, level, hint, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_LE(a->version, b->version) << "level " << level;
        smaller += a->version < b->version;
        // Reads back 150 of the 1500 symbols; n is even here, so their texts hold no Kanji pairs.
        if (n % 10 == 0) {
            // Each byte of data is one module, row by row; bit 0 is its colour and the higher bits
            // tell its kind, hence the & 1.
            std::vector<std::vector<bool>> dark(size_t(a->width), std::vector<bool>(size_t(a->width)));
            for (int y = 0; y < a->width; ++y)
                for (int x = 0; x < a->width; ++x) dark[size_t(y)][size_t(x)] = a->data[y * a->width + x] & 1;
            const auto bytes = testsupport::DecodeQr(testsupport::RenderModules(dark));
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, text);
        }
        // Each symbol goes back to the library that allocated it.
        ours.free(a);
        theirs.free(b);
    }
    RecordProperty("smaller", smaller);
}

// Demands equality, where the test above accepts any version up to libqrencode's: a larger one
// here means the library kept a segmentation with more bits than the text needs.
TEST(QrencodeRandomTexts, TheFewestBitsVersion) {
    Library ours(KVADRIKS_OUR_QRENCODE_LIBRARY);
    ASSERT_TRUE(ours.encodeString && ours.free) << dlerror();
    std::mt19937 random(26);
    for (int n = 0; n < 3000; ++n) {
        const bool kanji = n % 2 == 1;
        const std::string text = RandomText(random, kanji);
        const auto level = QRecLevel(n % 4);
        SCOPED_TRACE(text);
        QRcode* code = ours.encodeString(text.c_str(), 0, level, kanji ? QR_MODE_KANJI : QR_MODE_8, 1);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->version, FewestBitsVersion(text, level, kanji)) << "level " << level;
        ours.free(code);
    }
}

// Pieces in the modes their characters allow, as a caller gives them: the
// same versions as the fewest bits of their text, never above libqrencode's.
TEST(QrencodeRandomPieces, TheFewestBitsVersionNeverALargerOne) {
    Library theirs(KVADRIKS_DISTRIBUTION_QRENCODE_LIBRARY), ours(KVADRIKS_OUR_QRENCODE_LIBRARY);
    for (const Library* library : {&theirs, &ours})
        ASSERT_TRUE(library->encodeInput && library->inputNew2 && library->append && library->inputFree)
            << dlerror();
    std::mt19937 random(25);
    for (int n = 0; n < 1500; ++n) {
        const std::string text = RandomText(random, true);
        const auto level = QRecLevel(n % 4);
        SCOPED_TRACE(text);
        // Cut where the class changes: digits numeric, capitals alphanumeric,
        // Kanji pairs Kanji, the rest 8-bit.
        auto modeAt = [&text](size_t i) {
            // Unsigned, since a signed char would make 0x88 negative and miss the Kanji test. i
            // must be at the first byte of a pair: the second bytes of 96 7B and E0 40 are below
            // 0x80 and would count as 8-bit.
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) return QR_MODE_KANJI;
            if (c >= '0' && c <= '9') return QR_MODE_NUM;
            if (std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:").find(char(c)) != std::string_view::npos)
                return QR_MODE_AN;
            return QR_MODE_8;
        };
        int versions[2];
        for (int which = 0; which < 2; ++which) {
            const Library& library = which == 0 ? theirs : ours;
            QRinput* input = library.inputNew2(0, level);
            ASSERT_NE(input, nullptr);
            // "AB12x" becomes "AB" alphanumeric, "12" numeric and "x" 8-bit; neighbouring runs of
            // one kind merge into one piece.
            for (size_t i = 0; i < text.size();) {
                const QRencodeMode mode = modeAt(i);
                size_t j = i + (mode == QR_MODE_KANJI ? 2 : 1);
                while (j < text.size() && modeAt(j) == mode) j += mode == QR_MODE_KANJI ? 2 : 1;
                // The length counts bytes, so three Kanji pairs give 6.
                ASSERT_EQ(library.append(input, mode, int(j - i), reinterpret_cast<const unsigned char*>(text.data() + i)),
                          0);
                i = j;
            }
            QRcode* code = library.encodeInput(input);
            // Freed before the null check, which leaves the test on failure; the symbol does not
            // need its input any more.
            library.inputFree(input);
            ASSERT_NE(code, nullptr);
            versions[which] = code->version;
            library.free(code);
        }
        EXPECT_LE(versions[1], versions[0]) << "level " << level;
        EXPECT_EQ(versions[1], FewestBitsVersion(text, level, true)) << "level " << level;
    }
}

}  // namespace
