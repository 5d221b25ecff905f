// Writes a finished symbol in the chosen type to a file or standard output.
#pragma once

#include <string>

#include "cli/options.h"
#include "encoder/qr_encoder.h"

namespace cli {

// path "-" or empty: standard output. A file appears whole or not at all.
// False with a one-line message.
bool WriteSymbol(QrEncoder& encoder, const Options& options, const std::string& path, std::string& error);

}  // namespace cli
