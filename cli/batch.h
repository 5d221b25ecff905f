// Batch mode: one symbol per text of a list, on every CPU the process may use.
#pragma once

#include "cli/options.h"

namespace cli {

// Encodes each text of options.batchList into options.output/NNNNNN.EXT;
// reports each failed text with its line number and returns the exit status.
int RunBatch(const Options& options);

}  // namespace cli
