// A row of a symbol table as the encoder's settings, so that every table
// means the same by "version 0" and leaves unset what it does not name.
#pragma once

#include <cstdint>
#include <string>

#include "encoder/qr_encoder.h"

namespace testsupport {

struct EncoderCase {
    std::string text;
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    int32_t version = 0;  // 0: the smallest that holds the text
    int32_t mask = -1;    // -1: the lowest penalty
    int32_t moduleSize = 1;
    bool byteModeOnly = false;
};

// Sets the encoder up for the case; encoding is left to the test.
inline void Configure(QrEncoder& encoder, const EncoderCase& c) {
    encoder.level = c.level;
    encoder.mask = c.mask;
    encoder.moduleSize = c.moduleSize;
    encoder.byteModeOnly = c.byteModeOnly;
    encoder.autoVersion = c.version == 0;
    if (c.version != 0) encoder.version = c.version;
    encoder.SetText(c.text);
}

}  // namespace testsupport
