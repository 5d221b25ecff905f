// Runs the encoder with the tool's settings and words its failures.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/text_encoding.h"
#include "encoder/qr_encoder.h"

namespace cli {

// Sets the encoder from the options and encodes the form of the text that
// makes the smallest symbol (text.chosen); false with a one-line message
// when the text cannot be encoded.
bool EncodeText(QrEncoder& encoder, const Options& options, PreparedText& text, std::string& error);

// Sets the encoder from the options for one form of the text (the version
// as for one symbol, no structured append header); returns the bytes to
// encode (upper-cased for -i).
std::string ConfigureEncoder(QrEncoder& encoder, const Options& options, const TextForm& text);

// "broken double-byte code in the text" and where it breaks.
std::string BrokenDoubleByteMessage(const std::string& bytes);

char LevelLetter(ErrorCorrectionLevel level);

// a-z as A-Z; in Shift JIS not the trail bytes of double-byte characters,
// which may look like letters.
std::string UpperCase(std::string text, bool shiftJis);

// --boost: the encoded symbol again at the highest level its version still
// holds the text at (the symbol keeps its size and gets more robust).
void BoostLevel(QrEncoder& encoder, const Options& options);

// Version, level, mask, the character set and ECI, the segmentation and
// its segments, and the data capacity used, a few lines.
std::string SymbolInfo(const QrEncoder& encoder, const PreparedText& text);
// The --info line of the character set readers are told: "text: FORM, ECI N (bits)" or "..., no ECI".
std::string TextInfo(const TextForm& form, int32_t eci);

}  // namespace cli
