// Random texts of digits, capitals, bytes and Kanji through both libraries
// in one process (each loaded on its own): our symbol is never of a larger
// version than libqrencode's, and reads back as the text.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qrencode.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/qr_decode.h"

namespace {

struct Library {
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle) return;
        encodeString = reinterpret_cast<decltype(encodeString)>(dlsym(handle, "QRcode_encodeString"));
        free = reinterpret_cast<decltype(free)>(dlsym(handle, "QRcode_free"));
    }
    ~Library() {
        if (handle) dlclose(handle);
    }
    void* handle;
    QRcode* (*encodeString)(const char*, int, QRecLevel, QRencodeMode, int) = nullptr;
    void (*free)(QRcode*) = nullptr;
};

// Runs of one kind each, so that the segmentations have choices to make.
std::string RandomText(std::mt19937& random, bool kanji) {
    static const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    static const char kBytes[] = "abcdefghijklmnopqrstuvwxyz,;!?&=#@";
    static const char kKanji[] = "\x88\x9f\x93\xfa\x96\x7b\xe0\x40\x8c\xea";
    std::string text;
    const int runs = 1 + int(random() % 8);
    for (int r = 0; r < runs; ++r) {
        const int kind = int(random() % (kanji ? 4 : 3));
        const int length = 1 + int(random() % (random() % 4 == 0 ? 60 : 12));
        for (int i = 0; i < length; ++i) {
            switch (kind) {
                case 0: text += char('0' + random() % 10); break;
                case 1: text += kCapitals[random() % (sizeof kCapitals - 1)]; break;
                case 2: text += kBytes[random() % (sizeof kBytes - 1)]; break;
                default: text.append(kKanji + 2 * (random() % 5), 2); break;
            }
        }
    }
    return text;
}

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
        QRcode* a = ours.encodeString(text.c_str(), 0, level, hint, 1);
        QRcode* b = theirs.encodeString(text.c_str(), 0, level, hint, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_LE(a->version, b->version) << "level " << level;
        smaller += a->version < b->version;
        if (n % 10 == 0) {
            std::vector<std::vector<bool>> dark(size_t(a->width), std::vector<bool>(size_t(a->width)));
            for (int y = 0; y < a->width; ++y)
                for (int x = 0; x < a->width; ++x) dark[size_t(y)][size_t(x)] = a->data[y * a->width + x] & 1;
            const auto bytes = testsupport::DecodeQr(testsupport::RenderModules(dark));
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, text);
        }
        ours.free(a);
        theirs.free(b);
    }
    RecordProperty("smaller", smaller);
}

}  // namespace
