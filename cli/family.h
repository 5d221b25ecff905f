// Micro QR and rMQR on the command line.
#pragma once

#include "cli/options.h"
#include "cli/text_encoding.h"

namespace cli {

// Encodes the prepared text as -M or --rmqr ask and writes the symbol. Says
// what failed on standard error; returns the exit status.
int RunFamily(const Options& options, const PreparedText& text);

}  // namespace cli
