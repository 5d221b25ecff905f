// The capacity edges of qrencode's own test script: the most characters of
// each mode that version 40 at level L holds, one more, and far too many.
// Each row is a text for a qrencode command line (Kanji with -k, as Shift
// JIS), so that a program under qrencode's name and one on a
// libqrencode-compatible library are held to the same edges.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

enum class EdgeMode { Numeric, Alphanumeric, Byte, Kanji };

struct CapacityEdge {
    const char* name;
    EdgeMode mode;
    size_t characters;  // Kanji: double-byte characters, twice as many bytes
    bool fits;          // encodes at level L (version 40), else fails
};

inline constexpr CapacityEdge kCapacityEdges[] = {
    {"Digits7089", EdgeMode::Numeric, 7089, true},
    {"Digits7090", EdgeMode::Numeric, 7090, false},
    {"Digits15000", EdgeMode::Numeric, 15000, false},
    {"Capitals4296", EdgeMode::Alphanumeric, 4296, true},
    {"Capitals4297", EdgeMode::Alphanumeric, 4297, false},
    {"Bytes2953", EdgeMode::Byte, 2953, true},
    {"Bytes2954", EdgeMode::Byte, 2954, false},
    {"Kanji1817", EdgeMode::Kanji, 1817, true},
    {"Kanji1818", EdgeMode::Kanji, 1818, false},
};

// Only characters of the edge's mode, so that no segmentation can do better:
// digits, capital letters, lower-case letters (byte mode without -8), and
// Shift JIS Kanji of both of the mode's ranges.
inline std::string CapacityEdgeText(const CapacityEdge& edge) {
    static const char kKanji[] = "\x88\x9F\x93\xFA\x96\x7B\xE0\x40\xEA\xA4";  // 亜 日 本 漾 熙
    std::string text;
    for (size_t i = 0; i < edge.characters; ++i) {
        switch (edge.mode) {
            case EdgeMode::Numeric: text += char('0' + i % 10); break;
            case EdgeMode::Alphanumeric: text += char('A' + i % 26); break;
            case EdgeMode::Byte: text += char('a' + i % 26); break;
            case EdgeMode::Kanji: text.append(kKanji + 2 * (i % 5), 2); break;
        }
    }
    return text;
}

// The qrencode options an edge is encoded with, besides its text.
inline const char* CapacityEdgeOptions(const CapacityEdge& edge) {
    return edge.mode == EdgeMode::Kanji ? "-k" : "";
}

}  // namespace testsupport
