// Writes a finished symbol in the chosen type to a file or standard output.
#pragma once

#include <string>

#include "cli/options.h"
#include "encoder/qr_encoder.h"
#include "image/file_writer.h"

namespace cli {

// path "-" or empty: standard output; a file by the rules of
// image/file_writer.h. False with a one-line message.
bool WriteSymbol(QrEncoder& encoder, const Options& options, const std::string& path, kvadriks::FileWriter::Sync sync,
                 std::string& error);

}  // namespace cli
