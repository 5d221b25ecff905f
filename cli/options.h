// Command line of kvadriks-encode: qrencode's options with qrencode's
// meanings, and our own as long options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/payload.h"
#include <kvadriks/qr_encoder.h>

namespace cli {

// The "i" types draw the other polarity: for ASCII and UTF8 the plain type
// inks the light modules (for a dark terminal), as qrencode draws them.
enum class OutputType {
    None, Bmp, Png, Png32, Eps, Svg, Xpm,
    Ansi, Ansi256, Ascii, AsciiInverted, Utf8, Utf8Inverted, AnsiUtf8, AnsiUtf8Inverted, Ansi256Utf8,
};

struct Colour {
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t alpha = 255;  // 255 opaque
};

// How TEXT and standard input (UTF-8) become the symbol's bytes.
enum class TextEncoding { Auto, ShiftJis, Utf8, Utf8NoEci, Raw };

struct Options {
    // Run under the name qrencode (a link to this program): qrencode's
    // defaults, its type rule, its text as bytes and its exit status.
    bool asQrencode = false;

    // Symbol.
    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    int32_t version = 0;         // smallest version to use; 0: the smallest that holds the text
    bool strictVersion = false;  // version exactly, or fail
    int32_t maxVersion = 40;     // cap of the automatic choice
    int32_t mask = -1;           // -1: lowest penalty
    bool micro = false;          // -M
    bool structured = false;     // -S
    bool rmqr = false;           // --rmqr
    int32_t rmqrHeight = 0;      // --rmqr-height: 7-17 odd; 0: the smallest area
    int32_t rmqrWidth = 0;       // --rmqr-width: 27, 43, 59, 77, 99 or 139; 0: the smallest area

    // Input.
    std::string text;
    bool hasText = false;
    std::string inputFile;  // "-": standard input
    bool hasInputFile = false;
    bool raw = false;         // TEXT and standard input taken as bytes, not converted
    bool utf8 = false;        // -8: the whole text as one 8-bit byte segment
    bool kanji = false;       // -k: the input is Shift JIS, taken unchanged
    bool ignoreCase = false;  // -i: a-z written as A-Z
    TextEncoding encoding = TextEncoding::Auto;
    bool hasEncoding = false;
    int32_t eci = -1;         // --eci: designator written before the text; -1: as the encoding says
    bool greedy = false;      // --greedy: the phone's segmentation instead of the fewest bits

    // Output.
    OutputType type = OutputType::None;  // after parsing: the type to write
    std::string output;                  // "-" or empty: standard output
    bool hasOutput = false;
    int32_t moduleSize = 4;
    bool hasModuleSize = false;
    int32_t margin = 4;  // quiet zone in modules; the BMP always has 4
    bool hasMargin = false;
    int32_t dpi = 72;  // PNG resolution; EPS and SVG physical size
    bool hasDpi = false;
    Colour foreground{0, 0, 0, 255};
    Colour background{255, 255, 255, 255};
    bool hasColours = false;
    bool svgRle = false;     // --rle: a rectangle per run of dark modules
    bool svgPath = false;    // --svg-path: one path for all dark modules
    bool svgInline = false;  // --inline: no XML declaration

    bool boost = false;   // the highest level the version holds the text at
    bool verify = false;  // each symbol read back before it is written

    // A payload built from fields (--wifi, ...), which becomes the TEXT.
    PayloadKind payload = PayloadKind::None;
    PayloadFields fields;
    std::vector<std::string> fieldOptions;  // the field options given, for the check against the kind

    bool info = false;
    std::string batchList;
    bool batch = false;
    bool batchNull = false;
    bool sync = false;  // batch: sync each file, not the whole batch once at the end
    int32_t jobs = 0;   // batch workers; 0: one per CPU the process may run on
    bool help = false;
    bool showVersion = false;

    // Options that qrencode takes but that mean nothing for the chosen output:
    // said on standard error, and the symbol is still written.
    std::vector<std::string> warnings;
};

// The base name of argv[0] is "qrencode".
bool CalledAsQrencode(const char* argv0);

// Fills options from argv and settles the output type; false with a one-line
// message when they are bad or do not go together. Under the name qrencode
// the defaults are qrencode's (-l L -s 3), the type comes from -t only (PNG
// without it), TEXT is taken as its bytes (Kanji mode only with -k), the
// first TEXT wins over later ones and over -r.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

const char* TypeName(OutputType type);
bool IsTextType(OutputType type);  // drawn in characters for a terminal
// File name extension of a type, with its dot.
const char* TypeExtension(OutputType type);

// --help; under the name qrencode qrencode's options first, with its defaults.
std::string UsageText(bool asQrencode = false);

}  // namespace cli
