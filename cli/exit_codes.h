// Exit status of kvadriks-encode, one per kind of failure (run as qrencode,
// every failure is 1, as qrencode has it).
#pragma once

namespace cli {

enum Exit : int {
    kExitOk = 0,
    kExitBadText = 1,    // the text cannot be encoded (too long, broken code, character set)
    kExitUsage = 2,      // bad options or arguments
    kExitInput = 3,      // the input cannot be read
    kExitOutput = 4,     // the output cannot be written
    kExitVerify = 5,     // --verify: the symbol does not read back as it was meant (nothing written)
};

}  // namespace cli
