#include "cli/options.h"

#include <charconv>
#include <string_view>

namespace cli {

namespace {

bool ParseInt(std::string_view text, int32_t low, int32_t high, int32_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool ParseLevel(std::string_view text, ErrorCorrectionLevel& level) {
    if (text.size() != 1) return false;
    switch (text[0]) {
        case 'L': case 'l': level = ErrorCorrectionLevel::L; return true;
        case 'M': case 'm': level = ErrorCorrectionLevel::M; return true;
        case 'Q': case 'q': level = ErrorCorrectionLevel::Q; return true;
        case 'H': case 'h': level = ErrorCorrectionLevel::H; return true;
    }
    return false;
}

}  // namespace

const char* UsageText() {
    return "Usage: kvadriks-encode [-l L|M|Q|H] [-s MODULE_SIZE] [-v VERSION] [-m MASK] -o OUT.bmp (TEXT | -i FILE)\n"
           "Writes TEXT (UTF-8, converted to CP932) or the bytes of FILE as a QR Code symbol in a 1-bit BMP.\n"
           "  -l LEVEL   error correction level L, M, Q or H (default M)\n"
           "  -s SIZE    pixels per module, 1-100 (default 4)\n"
           "  -v VERSION fixed symbol version 1-40 (default: the smallest that holds the text)\n"
           "  -m MASK    fixed mask pattern 0-7 (default: the lowest penalty)\n"
           "  -o FILE    the BMP file to write\n"
           "  -i FILE    read the text from FILE, bytes unchanged (Shift JIS stays Shift JIS)\n"
           "  --help     show this help\n";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    bool onlyArguments = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (onlyArguments || arg.size() < 2 || arg[0] != '-') {
            if (options.hasText) {
                error = "more than one TEXT argument (quote a text with spaces)";
                return false;
            }
            options.text = std::string(arg);
            options.hasText = true;
            continue;
        }
        if (arg == "--") {
            onlyArguments = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        // Short options take their value attached (-lH) or as the next argument.
        char name = arg[1];
        std::string_view value;
        if (name == '-' || std::string_view("lsvmoi").find(name) == std::string_view::npos) {
            error = "unknown option " + std::string(arg);
            return false;
        }
        if (arg.size() > 2) {
            value = arg.substr(2);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "option -" + std::string(1, name) + " needs a value";
            return false;
        }
        switch (name) {
            case 'l':
                if (!ParseLevel(value, options.level)) {
                    error = "bad level \"" + std::string(value) + "\": use L, M, Q or H";
                    return false;
                }
                break;
            case 's':
                if (!ParseInt(value, 1, 100, options.moduleSize)) {
                    error = "bad module size \"" + std::string(value) + "\": use 1 to 100";
                    return false;
                }
                break;
            case 'v':
                if (!ParseInt(value, 1, 40, options.version)) {
                    error = "bad version \"" + std::string(value) + "\": use 1 to 40";
                    return false;
                }
                break;
            case 'm':
                if (!ParseInt(value, 0, 7, options.mask)) {
                    error = "bad mask \"" + std::string(value) + "\": use 0 to 7";
                    return false;
                }
                break;
            case 'o':
                options.output = std::string(value);
                options.hasOutput = true;
                break;
            case 'i':
                options.inputFile = std::string(value);
                options.hasInputFile = true;
                break;
        }
    }
    if (options.help) return true;
    if (options.hasText && options.hasInputFile) {
        error = "give either TEXT or -i FILE, not both";
        return false;
    }
    if (!options.hasText && !options.hasInputFile) {
        error = "no text: give TEXT or -i FILE";
        return false;
    }
    if (!options.hasOutput || options.output.empty()) {
        error = "no output file: give -o OUT.bmp";
        return false;
    }
    return true;
}

}  // namespace cli
