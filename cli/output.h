// Writes a finished symbol in the chosen type to a file or standard output.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/writers.h"
#include <kvadriks/qr_encoder.h>
#include <kvadriks/file_writer.h>

namespace cli {

struct FileWrite {
    kvadriks::FileWriter::Sync sync = kvadriks::FileWriter::Sync::File;
    kvadriks::FileWriter::Expect expect = kvadriks::FileWriter::Expect::Any;
};

// path "-" or empty: standard output; a file by the rules of
// image/file_writer.h; with --verify only a symbol that reads back right.
// kExitOk when written, else kExitOutput or kExitVerify with a one-line
// message.
int WriteSymbol(QrEncoder& encoder, const Options& options, const std::string& path, const FileWrite& how,
                std::string& error);
// Any type but BMP (which the encoder itself builds), for any symbol; false
// with a one-line message.
bool WriteView(const SymbolView& symbol, const Options& options, const std::string& path, const FileWrite& how,
               std::string& error);
// The bytes of such a file (path: where it goes, for the terminal's width).
bool RenderView(const SymbolView& symbol, const Options& options, const std::string& path, std::string& bytes,
                std::string& error);

}  // namespace cli
