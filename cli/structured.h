// Structured append on the command line (-S): the text over up to 16 symbols
// of one version, written to FILE-01.EXT, FILE-02.EXT, ... as qrencode names
// them.
#pragma once

#include <string>

#include "cli/options.h"
#include "cli/text_encoding.h"

namespace cli {

// Plans the form of the text that needs the fewest symbols (then the
// smallest version), encodes and writes every symbol; returns the exit
// status, with its messages on standard error.
int WriteStructured(const Options& options, PreparedText& text);

// path with "-NN" before the extension of its last component:
// out.png -> out-01.png, out -> out-01, as qrencode names its files; under
// the name qrencode only before the type's own extension, as it does.
std::string NumberedPath(const std::string& path, int number, const Options& options);

}  // namespace cli
