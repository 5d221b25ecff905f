// Writes a finished symbol in the chosen type to a file or standard output.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/writers.h"
#include "encoder/qr_encoder.h"
#include "image/file_writer.h"

namespace cli {

struct FileWrite {
    kvadriks::FileWriter::Sync sync = kvadriks::FileWriter::Sync::File;
    kvadriks::FileWriter::Expect expect = kvadriks::FileWriter::Expect::Any;
};

// path "-" or empty: standard output; a file by the rules of
// image/file_writer.h. False with a one-line message.
bool WriteSymbol(QrEncoder& encoder, const Options& options, const std::string& path, const FileWrite& how,
                 std::string& error);
// Any type but BMP (which the encoder itself builds), for any symbol.
bool WriteView(const SymbolView& symbol, const Options& options, const std::string& path, const FileWrite& how,
               std::string& error);

}  // namespace cli
