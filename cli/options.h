// Command line of kvadriks-encode.
#pragma once

#include <cstdint>
#include <string>

#include "encoder/qr_encoder.h"

namespace cli {

enum class OutputType { None, Bmp, Png, Svg, Utf8, Ansi, Ascii };

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
};

struct Options {
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    int32_t moduleSize = 4;
    bool hasModuleSize = false;
    int32_t version = 0;      // 0: the smallest that holds the text
    int32_t maxVersion = 40;  // cap of the automatic choice
    int32_t mask = -1;        // -1: lowest penalty
    int32_t margin = 4;       // quiet zone in modules; the BMP always has 4
    bool hasMargin = false;
    OutputType type = OutputType::None;  // after parsing: the type to write
    std::string output;                  // "-" or empty: standard output
    bool hasOutput = false;
    std::string text;
    bool hasText = false;
    std::string inputFile;  // "-": standard input
    bool hasInputFile = false;
    bool raw = false;       // TEXT and standard input taken as bytes, not converted
    bool utf8 = false;      // the whole text as one 8-bit byte segment
    Rgb foreground{0, 0, 0};
    Rgb background{255, 255, 255};
    bool hasColours = false;
    bool info = false;
    std::string batchList;
    bool batch = false;
    bool batchNull = false;
    bool help = false;
    bool showVersion = false;
};

// Fills options from argv and settles the output type; false with a one-line
// message when they are bad or do not go together.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

const char* TypeName(OutputType type);
bool IsTextType(OutputType type);
// File name extension of a type, with its dot.
const char* TypeExtension(OutputType type);

const char* UsageText();

}  // namespace cli
