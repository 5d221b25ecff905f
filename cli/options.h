// Command line of kvadriks-encode.
#pragma once

#include <cstdint>
#include <string>

#include "encoder/qr_encoder.h"

namespace cli {

struct Options {
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    int32_t moduleSize = 4;
    int32_t version = 0;  // 0: the smallest that holds the text
    int32_t mask = -1;    // -1: lowest penalty
    std::string output;
    bool hasOutput = false;
    std::string text;
    bool hasText = false;
    std::string inputFile;
    bool hasInputFile = false;
    bool help = false;
};

// Fills options from argv; false with a one-line message when they are bad.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

const char* UsageText();

}  // namespace cli
