// Random texts for the library's tests, in runs of one kind each (digits,
// capitals, other bytes, Kanji pairs) so that the segmentations have choices
// to make, and the version of their fewest-bits segmentation.
#pragma once

#include <random>
#include <string>

#include "encoder/qr_encoder.h"

namespace compattest {

inline std::string RandomText(std::mt19937& random, bool kanji) {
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

// The smallest version any segmentation of the text reaches at the level (0-3).
inline int FewestBitsVersion(const std::string& text, int level, bool kanji) {
    QrEncoder encoder;
    encoder.SetText(text);
    encoder.level = ErrorCorrectionLevel(level);
    encoder.kanjiMode = kanji;
    encoder.segmentation = Segmentation::Optimal;
    encoder.Encode();
    return encoder.version;
}

}  // namespace compattest
