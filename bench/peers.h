// The encoders measured side by side: ours and the independent peers.
#pragma once

#include "bench/cases.h"

#include <vector>

namespace bench {

using ModuleMatrix = std::vector<std::vector<bool>>;  // true = dark

struct Encoder {
    const char* name;
    bool (*supports)(const BenchCase&);
    // Encodes the case once at its level with automatic version and mask; when
    // out is given, the symbol's modules are copied there (empty on failure).
    void (*encode)(const BenchCase&, ModuleMatrix* out);
};

// Ours first (the phone's greedy segmentation, then the fewest-bits one),
// then the peers.
const std::vector<Encoder>& Encoders();

}  // namespace bench
