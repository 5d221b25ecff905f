// Structural invariants of a finished symbol, computed independently of the
// encoder's own tables: used by the fuzzers and the property tests.
#pragma once

#include "encoder/qr_encoder.h"

#include <string>

namespace testsupport {

// Empty when the encoder's matrix is a well-formed symbol of its version with
// the format information of (level, mask); otherwise what is wrong.
std::string CheckSymbol(const QrEncoder& encoder);

// The standard's 15-bit format word and 18-bit version word.
int FormatWord(ErrorCorrectionLevel level, int mask);
int VersionWord(int version);

}  // namespace testsupport
