// Benchmark inputs: bench/inputs/cases.tsv names file, level and kind of each.
#pragma once

#include "encoder/qr_encoder.h"

#include <string>
#include <vector>

namespace bench {

enum class InputKind { Text, Bytes, Kanji };

struct BenchCase {
    std::string name;
    std::string text;  // the file's bytes
    ErrorCorrectionLevel level;
    InputKind kind;    // Bytes: one byte segment; Kanji: Shift JIS double-byte text
};

// Reads cases.tsv and the files it names from dir; exits with a message on a bad table.
std::vector<BenchCase> LoadCases(const std::string& dir);

}  // namespace bench
