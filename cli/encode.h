// Runs the encoder with the tool's settings and words its failures.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/text_encoding.h"
#include <kvadriks/qr_encoder.h>

namespace cli {

// Encodes the form of the text that makes the smallest symbol (text.chosen)
// as the options ask, with --boost at the highest level its version still
// holds the text at; false with a one-line message when the text cannot be
// encoded.
bool EncodeText(QrEncoder& encoder, const Options& options, PreparedText& text, std::string& error);

// "broken double-byte code in the text" and where it breaks.
std::string BrokenDoubleByteMessage(const std::string& bytes);

char LevelLetter(ErrorCorrectionLevel level);

// a-z as A-Z; in Shift JIS not the trail bytes of double-byte characters,
// which may look like letters.
std::string UpperCase(std::string text, bool shiftJis);

// A structured append symbol's place in its sequence, for --info.
struct AppendPlace {
    int32_t index;
    int32_t count;
    int32_t parity;
};

// Version, level, mask, the character set and ECI, the segmentation and
// its segments, and the data capacity used, a few lines.
std::string SymbolInfo(const QrEncoder& encoder, const PreparedText& text, const AppendPlace* place = nullptr);
// The --info line of the character set readers are told: "text: FORM, ECI N (bits)" or "..., no ECI".
std::string TextInfo(const TextForm& form, int32_t eci);

}  // namespace cli
