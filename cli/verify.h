// --verify: every symbol read back by zxing-cpp from the image about to be
// written, and compared with what was meant, before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/options.h"
#include <kvadriks/qr_encoder.h>

namespace cli {

// Whether this build can verify (zxing-cpp was found when it was made).
bool VerifyAvailable();

// Reads the symbol back from the bytes of the file about to be written (PNG,
// PNG32 and BMP: the image itself, over white; the other types: the modules
// they are drawn from) and compares its payload bytes, level and version
// with the encoder's. False with a one-line message saying what differs.
bool VerifySymbol(const QrEncoder& encoder, const Options& options, const uint8_t* file, size_t size,
                  std::string& error);

}  // namespace cli
