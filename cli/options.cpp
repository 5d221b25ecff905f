#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace cli {

namespace {

struct TypeEntry {
    OutputType type;
    const char* name;
    const char* extension;
};

constexpr TypeEntry kTypes[] = {
    {OutputType::Bmp, "BMP", ".bmp"},   {OutputType::Png, "PNG", ".png"},    {OutputType::Svg, "SVG", ".svg"},
    {OutputType::Utf8, "UTF8", ".txt"}, {OutputType::Ansi, "ANSI", ".ans"}, {OutputType::Ascii, "ASCII", ".txt"},
};

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

bool ParseInt(std::string_view text, int32_t low, int32_t high, int32_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool ParseLevel(std::string_view text, ErrorCorrectionLevel& level) {
    const std::string upper = Upper(text);
    const std::string_view letters = "LMQH";
    if (upper.size() != 1 || letters.find(upper[0]) == std::string_view::npos) return false;
    level = ErrorCorrectionLevel(int32_t(letters.find(upper[0])));
    return true;
}

bool ParseType(std::string_view text, OutputType& type) {
    const std::string upper = Upper(text);
    for (const auto& entry : kTypes)
        if (upper == entry.name || (upper == "UTF-8" && entry.type == OutputType::Utf8)) {
            type = entry.type;
            return true;
        }
    return false;
}

bool ParseColour(std::string_view text, Rgb& colour) {
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6) return false;
    uint8_t parts[3];
    for (int i = 0; i < 3; ++i) {
        auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, parts[i], 16);
        if (ec != std::errc() || end != text.data() + 2 * i + 2) return false;
    }
    colour = Rgb{parts[0], parts[1], parts[2]};
    return true;
}

enum class Key {
    Level, Size, Version, Mask, Output, Input, Type, Margin, MaxVersion, Foreground, Background,
    Batch, BatchNull, Info, Raw, Utf8, Help, ShowVersion,
};

struct OptionSpec {
    char shortName;  // 0: long only
    const char* longName;
    bool takesValue;
    Key key;
};

constexpr OptionSpec kOptions[] = {
    {'l', "level", true, Key::Level},
    {'s', "size", true, Key::Size},
    {'v', "symversion", true, Key::Version},
    {'m', "mask", true, Key::Mask},
    {'o', "output", true, Key::Output},
    {'i', "input", true, Key::Input},
    {'t', "type", true, Key::Type},
    {0, "margin", true, Key::Margin},
    {0, "max-version", true, Key::MaxVersion},
    {0, "foreground", true, Key::Foreground},
    {0, "background", true, Key::Background},
    {0, "batch", true, Key::Batch},
    {0, "batch-null", false, Key::BatchNull},
    {0, "info", false, Key::Info},
    {0, "raw", false, Key::Raw},
    {'8', "utf8", false, Key::Utf8},
    {'h', "help", false, Key::Help},
    {'V', "version", false, Key::ShowVersion},
};

bool Apply(const OptionSpec& spec, std::string_view value, Options& o, std::string& error) {
    auto bad = [&](const char* what, const char* allowed) {
        error = std::string("bad ") + what + " \"" + std::string(value) + "\": use " + allowed;
        return false;
    };
    switch (spec.key) {
        case Key::Level: return ParseLevel(value, o.level) || bad("level", "L, M, Q or H");
        case Key::Size:
            o.hasModuleSize = true;
            return ParseInt(value, 1, 100, o.moduleSize) || bad("module size", "1 to 100");
        case Key::Version: return ParseInt(value, 1, 40, o.version) || bad("version", "1 to 40");
        case Key::Mask: return ParseInt(value, 0, 7, o.mask) || bad("mask", "0 to 7");
        case Key::Margin:
            o.hasMargin = true;
            return ParseInt(value, 0, 100, o.margin) || bad("margin", "0 to 100 modules");
        case Key::MaxVersion: return ParseInt(value, 1, 40, o.maxVersion) || bad("maximum version", "1 to 40");
        case Key::Type: return ParseType(value, o.type) || bad("type", "BMP, PNG, SVG, UTF8, ANSI or ASCII");
        case Key::Foreground:
            o.hasColours = true;
            return ParseColour(value, o.foreground) || bad("foreground colour", "RRGGBB in hexadecimal");
        case Key::Background:
            o.hasColours = true;
            return ParseColour(value, o.background) || bad("background colour", "RRGGBB in hexadecimal");
        case Key::Output: o.output = std::string(value), o.hasOutput = true; return true;
        case Key::Input: o.inputFile = std::string(value), o.hasInputFile = true; return true;
        case Key::Batch: o.batchList = std::string(value), o.batch = true; return true;
        case Key::BatchNull: o.batchNull = true; return true;
        case Key::Info: o.info = true; return true;
        case Key::Raw: o.raw = true; return true;
        case Key::Utf8: o.utf8 = true; return true;
        case Key::Help: o.help = true; return true;
        case Key::ShowVersion: o.showVersion = true; return true;
    }
    return true;
}

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && Upper(text.substr(text.size() - tail.size())) == Upper(tail);
}

// Options that mean nothing for the chosen output are refused rather than ignored.
bool CheckCombination(Options& o, std::string& error) {
    auto refuse = [&](const std::string& message) {
        error = message;
        return false;
    };
    if (o.batch && (o.hasText || o.hasInputFile)) return refuse("--batch takes its texts from LIST, not TEXT or -i");
    if (o.hasText && o.hasInputFile) return refuse("give either TEXT or -i FILE, not both");
    if (o.batchNull && !o.batch) return refuse("--batch-null needs --batch LIST");
    if (o.batch && o.info) return refuse("--info does not go with --batch");
    if (o.version && o.version > o.maxVersion)
        return refuse("version " + std::to_string(o.version) + " is above --max-version " + std::to_string(o.maxVersion));

    const bool toStdout = !o.hasOutput || o.output == "-";
    if (o.batch) {
        if (toStdout) return refuse("--batch needs -o DIR, the folder for the symbols");
        if (o.type == OutputType::None) o.type = OutputType::Bmp;
    } else if (o.type == OutputType::None) {
        if (!o.hasOutput) return refuse("no output: give -o FILE, or -t UTF8, ANSI or ASCII for the terminal");
        if (toStdout) return refuse("-o - needs -t TYPE");
        for (const auto& entry : kTypes)
            if (entry.type != OutputType::Ascii && entry.type != OutputType::Utf8 && EndsWith(o.output, entry.extension))
                o.type = entry.type;
        if (o.type == OutputType::None)
            return refuse("cannot tell the output type from \"" + o.output + "\": give -t BMP, PNG, SVG, UTF8, ANSI or ASCII");
    } else if (!o.hasOutput && !IsTextType(o.type)) {
        return refuse(std::string(TypeName(o.type)) + " output needs -o FILE (or -o - for standard output)");
    }
    if (o.hasOutput && o.output.empty()) return refuse("empty output file name");

    const std::string type = TypeName(o.type);
    if (o.hasMargin && o.type == OutputType::Bmp && o.margin != 4)
        return refuse("--margin does not apply to BMP, whose quiet zone is always 4 modules");
    if (o.hasModuleSize && IsTextType(o.type)) return refuse("-s does not apply to " + type + " output");
    if (o.hasColours && (o.type == OutputType::Utf8 || o.type == OutputType::Ascii))
        return refuse("colours do not apply to " + type + " output");
    return true;
}

}  // namespace

const char* TypeName(OutputType type) {
    for (const auto& entry : kTypes)
        if (entry.type == type) return entry.name;
    return "no";
}

const char* TypeExtension(OutputType type) {
    for (const auto& entry : kTypes)
        if (entry.type == type) return entry.extension;
    return "";
}

bool IsTextType(OutputType type) {
    return type == OutputType::Utf8 || type == OutputType::Ansi || type == OutputType::Ascii;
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
        const OptionSpec* spec = nullptr;
        std::string_view value;
        bool hasValue = false;
        if (arg[1] == '-') {
            std::string_view name = arg.substr(2);
            size_t equals = name.find('=');
            if (equals != std::string_view::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
                hasValue = true;
            }
            for (const auto& candidate : kOptions)
                if (name == candidate.longName) spec = &candidate;
            if (spec && !spec->takesValue && hasValue) {
                error = "option --" + std::string(name) + " takes no value";
                return false;
            }
        } else {
            for (const auto& candidate : kOptions)
                if (candidate.shortName == arg[1]) spec = &candidate;
            if (spec && arg.size() > 2) {
                if (!spec->takesValue) spec = nullptr;  // no bundling of flags
                value = arg.substr(2);
                hasValue = true;
            }
        }
        if (!spec) {
            error = "unknown option " + std::string(arg);
            return false;
        }
        if (spec->takesValue && !hasValue) {
            if (i + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!Apply(*spec, value, options, error)) return false;
    }
    if (options.help || options.showVersion) return true;
    return CheckCombination(options, error);
}

const char* UsageText() {
    return R"(Usage: kvadriks-encode [OPTION]... [-o OUT] [TEXT | -i FILE]
       kvadriks-encode [OPTION]... --batch LIST -o DIR
Encodes a text as a QR Code symbol (model 2, versions 1-40, levels L, M, Q, H).

Input (one of; standard input when neither TEXT nor -i is given):
  TEXT                  the text, UTF-8, converted to CP932 (Shift JIS) so that
                        Japanese goes into Kanji mode
  -i, --input FILE      read the text from FILE, bytes unchanged; "-" reads
                        standard input (UTF-8, converted like TEXT)
      --raw             take TEXT and standard input as bytes, unconverted
  -8, --utf8            encode the UTF-8 text as one 8-bit byte segment, the
                        form phones expect for non-Japanese text

Output:
  -o, --output FILE     file to write; "-" for standard output
  -t, --type TYPE       BMP, PNG, SVG, UTF8, ANSI or ASCII; without it the
                        extension of FILE decides (.bmp, .png, .svg); without
                        -o a text type goes to standard output
  -s, --size N          pixels per module for BMP and PNG, user units for SVG,
                        1-100 (default 4)
      --margin N        quiet zone in modules for PNG, SVG and the text types,
                        0-100 (default 4; the BMP always has 4)
      --foreground RRGGBB  colour of the dark modules (BMP, PNG, SVG, ANSI)
      --background RRGGBB  colour of the light modules and the quiet zone

Symbol:
  -l, --level L         error correction level L, M, Q or H (default M)
  -v, --symversion N    fixed version 1-40 (default: the smallest that fits)
      --max-version N   largest version the automatic choice may take (40)
  -m, --mask N          fixed mask pattern 0-7 (default: lowest penalty)
      --info            print version, level, mask, segments and the data
                        capacity used to standard error

Batch:
      --batch LIST      encode each line of LIST ("-": standard input) into
                        DIR/NNNNNN.EXT, NNNNNN the line number; all cores work
      --batch-null      the texts of LIST end with NUL bytes instead of lines

  -h, --help            show this help
  -V, --version         show the program version

Types: UTF8 draws two module rows per line with half blocks, dark modules as
ink (for light terminals and files); ANSI draws them in colour and scans from
a dark terminal; ASCII draws each module as "##" or two spaces.

Exit status: 0 written; 1 the text cannot be encoded (too long for the level,
broken double-byte code, a character CP932 cannot hold, not UTF-8; in batch
mode: the first failed line's status); 2 bad options; 3 the input cannot be
read; 4 the output cannot be written.
)";
}

}  // namespace cli
