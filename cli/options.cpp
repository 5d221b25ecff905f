/*
 * Turns a command line into a filled Options, or into false with a message in error, and writes
 * the help from the same table of options. ParseOptions walks argv, looks each option up in
 * kOptions and runs that row's apply function, which stores the value at once. CheckCombination
 * then goes over the finished Options, so its checks see the last value given, whatever the order
 * of the arguments; it also settles the output type, builds a payload's text and collects
 * warnings. A request for help or the version skips that second stage. Type names and extensions
 * come from one table, kTypes, which the exported lookups read too.
 */
#include "cli/options.h"

#include <charconv>
#include <utility>
#include <string_view>

#include <sys/stat.h>

#include "cli/text_encoding.h"
#include "cli/verify.h"

namespace cli {

namespace {

// One output type as the user names it and as files carry it. ParseType, InferType, TypeList,
// TypeName and TypeExtension all read these rows, so a new type becomes known to them with one
// row; IsTextType and TakesColours keep lists of their own and have to be extended separately.
struct TypeEntry {
    OutputType type;
    const char* name;
    const char* extension;  // names the type when the output file has it
    bool byExtension;       // the extension alone chooses this type
};

// Several types share an extension, so at most one row for it may have byExtension set: ".png"
// means PNG, and PNG32 has to be asked for with -t. Rows with ".txt" and ".ans" leave it unset,
// which makes InferType refuse such names. The order of the rows is the order TypeList prints.
// Extensions stand here in lower case because TypeExtension hands them out as they are;
// comparisons go through Upper.
constexpr TypeEntry kTypes[] = {
    {OutputType::Png, "PNG", ".png", true},
    {OutputType::Png32, "PNG32", ".png", false},
    {OutputType::Eps, "EPS", ".eps", true},
    {OutputType::Svg, "SVG", ".svg", true},
    {OutputType::Xpm, "XPM", ".xpm", true},
    {OutputType::Ansi, "ANSI", ".ans", false},
    {OutputType::Ansi256, "ANSI256", ".ans", false},
    {OutputType::Ascii, "ASCII", ".txt", false},
    {OutputType::AsciiInverted, "ASCIIi", ".txt", false},
    {OutputType::Utf8, "UTF8", ".txt", false},
    {OutputType::Utf8Inverted, "UTF8i", ".txt", false},
    {OutputType::AnsiUtf8, "ANSIUTF8", ".ans", false},
    {OutputType::AnsiUtf8Inverted, "ANSIUTF8i", ".ans", false},
    {OutputType::Ansi256Utf8, "ANSI256UTF8", ".ans", false},
    {OutputType::Bmp, "BMP", ".bmp", true},
};

// Changes a-z only, without looking at the locale, so the bytes of a multi-byte character in a
// path or value pass through as they are.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

// The names joined with ", " in table order, for messages that offer the choices. The separator is
// added before each name but the first, so none is left at the end.
std::string TypeList() {
    std::string list;
    for (const auto& entry : kTypes) list += (list.empty() ? "" : ", ") + std::string(entry.name);
    return list;
}

// The whole text has to be a decimal number: "12x", " 12", "+12" and an empty text fail, as does a
// number too large for 32 bits. Both bounds are inclusive. A number that parses but lies outside
// them has already been stored in value when false comes back, so a caller that goes on after a
// failure must reset it, as --rmqr-width does.
bool ParseInt(std::string_view text, int32_t low, int32_t high, int32_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Takes one letter in either case. The level is the letter's place in "LMQH", so "q" gives 2; this
// holds only while the values of ErrorCorrectionLevel run from 0 in that same order. On failure
// level keeps its value.
bool ParseLevel(std::string_view text, ErrorCorrectionLevel& level) {
    const std::string upper = Upper(text);
    const std::string_view letters = "LMQH";
    if (upper.size() != 1 || letters.find(upper[0]) == std::string_view::npos) return false;
    level = ErrorCorrectionLevel(int32_t(letters.find(upper[0])));
    return true;
}

// Type names as qrencode spells them, in any case ("UTF-8" too).
bool ParseType(std::string_view text, OutputType& type) {
    // Both sides are put in upper case, since the table holds mixed names: "utf8i" and the table's
    // "UTF8i" both become "UTF8I". The whole name has to match, so "ASCII" and "ASCIIi" stay
    // apart.
    std::string upper = Upper(text);
    if (upper == "UTF-8") upper = "UTF8";
    for (const auto& entry : kTypes)
        if (upper == Upper(entry.name)) {
            type = entry.type;
            return true;
        }
    return false;
}

// RRGGBB or RRGGBBAA in hexadecimal, with or without a leading "#".
bool ParseColour(std::string_view text, Colour& colour) {
    // One "#" at most is dropped before the length is checked, so "#ff8000" counts as six digits.
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return false;
    // The fourth part starts at 255, so a colour of six digits is opaque. "ff8000" gives 255, 128,
    // 0, 255, and "ff800080" the same colour with an opacity of 128.
    uint8_t parts[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < text.size() / 2; ++i) {
        // Each pair has to be used up completely: for "1g" the conversion succeeds with 1 but
        // stops before the "g", and the test of end catches it. Two hexadecimal digits are at most
        // 255, so they fit a part. The colour is stored after the last pair has passed, which
        // leaves it untouched on failure.
        auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, parts[i], 16);
        if (ec != std::errc() || end != text.data() + 2 * i + 2) return false;
    }
    colour = Colour{parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// The values index kHeadings in OptionList, and its loop runs up to Other. A new section therefore
// goes before Other, with its heading at the same place in that array.
enum class Section { Input, Payload, Output, Symbol, Batch, Other };

// One row per option: its names, its value, where --help lists it and what
// it does. A new option is one row here (and, when it must be checked
// against others, a line in CheckCombination).
struct OptionSpec {
    char shortName;         // 0: long only
    // Without the leading dashes, and present in each row: the lookup and the help both read it
    // without a null test, and messages name the option by it.
    const char* longName;
    const char* valueName;  // nullptr: takes no value
    Section section;
    const char* help;       // lines of at most 54 characters
    // Stores the value in o and returns true, or returns false with error set, which ends the
    // parsing. A flag gets an empty value. The rows use lambdas without captures, since a plain
    // function pointer can hold nothing else.
    bool (*apply)(Options& o, std::string_view value, std::string& error);
    const char* qrencodeHelp = nullptr;  // under the name qrencode, where its defaults differ
};

// Returns false every time, so that a row can be written as "return ParseInt(...) || Bad(...)":
// the message is built only when the parser has failed, and the whole expression is then the
// failure to return.
bool Bad(std::string& error, const char* what, std::string_view value, const std::string& allowed) {
    error = std::string("bad ") + what + " \"" + std::string(value) + "\": use " + allowed;
    return false;
}

// Sets the message and gives the false that the caller passes on, so a refusal is a single return
// statement.
bool Refuse(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// Giving the same kind again is accepted, while a second, different kind is refused at once,
// during parsing. --geo, --sms and --mailto store their value before they call this, so when one
// of them is repeated the last value counts.
bool SetPayload(Options& o, PayloadKind kind, std::string& error) {
    if (o.payload != PayloadKind::None && o.payload != kind)
        return Refuse(error, std::string("give one payload: ") + PayloadOption(o.payload) + " and " +
                                 PayloadOption(kind) + " do not go together");
    o.payload = kind;
    return true;
}

// Keeps the value and also notes the option's name. Whether a field fits the payload can't be
// decided here, because --ssid may come before --wifi; CheckCombination goes through the noted
// names once the payload is known.
bool Field(Options& o, const char* option, std::string& field, std::string_view value) {
    field = std::string(value);
    o.fieldOptions.push_back(option);
    return true;
}

// The order of the rows is the order of the help within a section; the lookup doesn't depend on
// it. A flag's function returns the assignment itself, as in "return o.raw = true", which stores
// the flag and reports success together. A new long name can make a beginning ambiguous that
// matched one option before, though the names in kQrencodeLongNames are given precedence in that
// case.
const OptionSpec kOptions[] = {
    // Input.
    {'r', "read-from", "FILE", Section::Input,
     "read the text from FILE, bytes unchanged; \"-\" reads\nstandard input (UTF-8, converted like TEXT)",
     [](Options& o, std::string_view v, std::string&) {
         // -r and --input share these two fields, so the last one given counts. The separate flag
         // tells an empty file name from no option at all.
         o.inputFile = std::string(v), o.hasInputFile = true;
         return true;
     },
     "read the text from FILE (a TEXT argument wins)"},
    {0, "input", "FILE", Section::Input, "the same as -r",
     [](Options& o, std::string_view v, std::string&) {
         o.inputFile = std::string(v), o.hasInputFile = true;
         return true;
     }},
    {0, "raw", nullptr, Section::Input, "take TEXT and standard input as bytes, unconverted",
     [](Options& o, std::string_view, std::string&) { return o.raw = true; }},
    {'8', "8bit", nullptr, Section::Input,
     "encode the whole text as one 8-bit byte segment\n(UTF-8 as it is, the form phones expect for\nnon-Japanese text); -k, -c and -i are then ignored",
     [](Options& o, std::string_view, std::string&) { return o.utf8 = true; },
     "encode the whole text as one 8-bit byte segment;\n-k, -c and -i are then ignored"},
    {0, "utf8", nullptr, Section::Input, "the same as -8",
     [](Options& o, std::string_view, std::string&) { return o.utf8 = true; }},
    {'k', "kanji", nullptr, Section::Input,
     "the input is Shift JIS: its bytes go in unchanged and\nits Kanji in Kanji mode",
     [](Options& o, std::string_view, std::string&) { return o.kanji = true; }},
    {0, "encoding", "NAME", Section::Input,
     "how TEXT and standard input go in: auto (ASCII as it\nis, Japanese as Shift JIS, the rest UTF-8 with\nECI 26 or, when smaller, ISO 8859 with its ECI),\nsjis, utf8 (with ECI 26), utf8-noeci or raw",
     [](Options& o, std::string_view v, std::string& e) {
         static const std::pair<const char*, TextEncoding> kNames[] = {
             {"auto", TextEncoding::Auto},       {"sjis", TextEncoding::ShiftJis},
             {"utf8", TextEncoding::Utf8},       {"utf8-noeci", TextEncoding::Utf8NoEci},
             {"raw", TextEncoding::Raw},
         };
         // Unlike the names of output types, these are compared as they stand, so "UTF8" is
         // refused. The comma expression ends in hasEncoding = true, which is also the value
         // returned. That flag matters later: naming "auto" is not the same as leaving the option
         // out, both for --eci and under the name qrencode.
         for (const auto& [name, encoding] : kNames)
             if (v == name) return o.encoding = encoding, o.hasEncoding = true;
         return Bad(e, "encoding", v, "auto, sjis, utf8, utf8-noeci or raw");
     }},
    {0, "eci", "N", Section::Input,
     "write ECI designator N (0-999999) before the text;\nwithout --encoding the bytes go in unchanged",
     [](Options& o, std::string_view v, std::string& e) {
         // Zero is a valid designator, so a negative value is what means "not given" in the checks
         // below.
         return ParseInt(v, 0, 999999, o.eci) || Bad(e, "ECI designator", v, "0 to 999999");
     }},
    {'c', "casesensitive", nullptr, Section::Input, "keep lower-case letters as they are (default)",
     [](Options& o, std::string_view, std::string&) {
         // Can't be written as "return o.ignoreCase = false", since that value would report a
         // failure. Of -c and -i the last one given counts.
         o.ignoreCase = false;
         return true;
     }},
    {'i', "ignorecase", nullptr, Section::Input,
     "write a-z as A-Z, so that more of the text fits the\nalphanumeric mode",
     [](Options& o, std::string_view, std::string&) { return o.ignoreCase = true; }},

    // Payloads.
    {0, "wifi", nullptr, Section::Payload, "a Wi-Fi network: --ssid, --password, --security,\n--hidden",
     [](Options& o, std::string_view, std::string& e) { return SetPayload(o, PayloadKind::Wifi, e); }},
    {0, "ssid", "NAME", Section::Payload, "the network's name",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--ssid", o.fields.ssid, v); }},
    {0, "password", "KEY", Section::Payload, "the network's key",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--password", o.fields.password, v); }},
    {0, "security", "TYPE", Section::Payload, "WPA (default with a key), WEP or nopass",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--security", o.fields.security, v); }},
    {0, "hidden", nullptr, Section::Payload, "the network does not announce its name",
     [](Options& o, std::string_view, std::string&) {
         // Field stores a text and this field is a flag, so the name is noted by hand; without it
         // CheckCombination would accept --hidden beside any payload.
         o.fieldOptions.push_back("--hidden");
         return o.fields.hidden = true;
     }},
    {0, "mecard", nullptr, Section::Payload,
     "a DoCoMo contact card: --name, --reading, --phone,\n--email, --address, --url, --note",
     [](Options& o, std::string_view, std::string& e) { return SetPayload(o, PayloadKind::Mecard, e); }},
    {0, "vcard", nullptr, Section::Payload, "a vCard 3.0 contact card, the same fields",
     [](Options& o, std::string_view, std::string& e) { return SetPayload(o, PayloadKind::Vcard, e); }},
    {0, "name", "TEXT", Section::Payload, "the contact's name",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--name", o.fields.name, v); }},
    {0, "reading", "TEXT", Section::Payload, "how the name is read (its kana)",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--reading", o.fields.reading, v); }},
    {0, "phone", "NUMBER", Section::Payload, "telephone number",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--phone", o.fields.phone, v); }},
    {0, "email", "ADDRESS", Section::Payload, "e-mail address",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--email", o.fields.email, v); }},
    {0, "address", "TEXT", Section::Payload, "postal address",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--address", o.fields.address, v); }},
    {0, "url", "URL", Section::Payload, "web address",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--url", o.fields.url, v); }},
    {0, "note", "TEXT", Section::Payload, "a note",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--note", o.fields.note, v); }},
    {0, "geo", "LAT,LON[,ALT]", Section::Payload, "a place, in degrees (and metres of altitude)",
     [](Options& o, std::string_view v, std::string& e) {
         // The text is stored as it came; nothing looks at the coordinates until CheckCombination
         // hands the fields to BuildPayload.
         o.fields.geo = std::string(v);
         return SetPayload(o, PayloadKind::Geo, e);
     }},
    {0, "sms", "NUMBER", Section::Payload, "a text message to NUMBER: --message",
     [](Options& o, std::string_view v, std::string& e) {
         o.fields.number = std::string(v);
         return SetPayload(o, PayloadKind::Sms, e);
     }},
    {0, "message", "TEXT", Section::Payload, "the text message",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--message", o.fields.message, v); }},
    {0, "mailto", "ADDRESS", Section::Payload, "an e-mail to ADDRESS: --subject, --body",
     [](Options& o, std::string_view v, std::string& e) {
         o.fields.to = std::string(v);
         return SetPayload(o, PayloadKind::Mailto, e);
     }},
    {0, "subject", "TEXT", Section::Payload, "the e-mail's subject",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--subject", o.fields.subject, v); }},
    {0, "body", "TEXT", Section::Payload, "the e-mail's text",
     [](Options& o, std::string_view v, std::string&) { return Field(o, "--body", o.fields.body, v); }},

    // Output.
    {'o', "output", "FILE", Section::Output, "file to write; \"-\" for standard output",
     [](Options& o, std::string_view v, std::string&) {
         o.output = std::string(v), o.hasOutput = true;
         return true;
     }},
    {'t', "type", "TYPE", Section::Output,
     "PNG, PNG32, EPS, SVG, XPM, ANSI, ANSI256, ASCII,\nASCIIi, UTF8, UTF8i, ANSIUTF8, ANSIUTF8i, ANSI256UTF8\n"
     "or BMP; without it the extension of FILE decides\n(.png, .eps, .svg, .xpm, .bmp; any other: PNG)",
     [](Options& o, std::string_view v, std::string& e) {
         return ParseType(v, o.type) || Bad(e, "type", v, TypeList());
     },
     "PNG, PNG32, EPS, SVG, XPM, ANSI, ANSI256, ASCII,\nASCIIi, UTF8, UTF8i, ANSIUTF8, ANSIUTF8i, ANSI256UTF8\n"
     "or BMP (default PNG, whatever FILE is named)"},
    {'s', "size", "N", Section::Output,
     "pixels per module of the images, 1-100 (default 4)",
     [](Options& o, std::string_view v, std::string& e) {
         // The size alone can't show whether -s was given, as it has a default. The flag lets
         // CheckCombination warn about -s for a text type without warning everyone who left it
         // out.
         o.hasModuleSize = true;
         return ParseInt(v, 1, 100, o.moduleSize) || Bad(e, "module size", v, "1 to 100");
     },
     "pixels per module of the images, 1-100 (default 3)"},
    {'m', "margin", "N", Section::Output,
     "quiet zone in modules, 0-100 (default 4; the BMP\nalways has 4)",
     [](Options& o, std::string_view v, std::string& e) {
         // Tells a margin that was asked for from the default: only without it do Micro QR and
         // rMQR switch to two modules, and only with it can a margin be refused for BMP.
         o.hasMargin = true;
         return ParseInt(v, 0, 100, o.margin) || Bad(e, "margin", v, "0 to 100 modules");
     }},
    {'d', "dpi", "N", Section::Output,
     "resolution: written into the PNG, and the printed\nsize of EPS and SVG, 1-10000 (default 72)",
     [](Options& o, std::string_view v, std::string& e) {
         o.hasDpi = true;
         return ParseInt(v, 1, 10000, o.dpi) || Bad(e, "resolution", v, "1 to 10000 dots per inch");
     }},
    {0, "foreground", "RRGGBB[AA]", Section::Output,
     "colour of the dark modules, in hexadecimal; AA is\nthe opacity (PNG, PNG32, SVG; EPS, XPM and BMP\ntake the colour only when opaque)",
     [](Options& o, std::string_view v, std::string& e) {
         // Both colour options set this one flag, which serves the warning for types without
         // colours. The opacity is checked from the colours themselves.
         o.hasColours = true;
         return ParseColour(v, o.foreground) || Bad(e, "foreground colour", v, "RRGGBB or RRGGBBAA in hexadecimal");
     }},
    {0, "background", "RRGGBB[AA]", Section::Output, "colour of the light modules and the quiet zone",
     [](Options& o, std::string_view v, std::string& e) {
         o.hasColours = true;
         return ParseColour(v, o.background) || Bad(e, "background colour", v, "RRGGBB or RRGGBBAA in hexadecimal");
     }},
    {0, "rle", nullptr, Section::Output, "SVG: one rectangle per run of dark modules",
     [](Options& o, std::string_view, std::string&) { return o.svgRle = true; }},
    {0, "svg-path", nullptr, Section::Output, "SVG: one path for all dark modules",
     [](Options& o, std::string_view, std::string&) { return o.svgPath = true; }},
    {0, "inline", nullptr, Section::Output, "SVG: no XML declaration, for embedding in HTML",
     [](Options& o, std::string_view, std::string&) { return o.svgInline = true; }},

    // Symbol.
    {'l', "level", "L", Section::Symbol, "error correction level L, M, Q or H (default M)",
     [](Options& o, std::string_view v, std::string& e) {
         return ParseLevel(v, o.level) || Bad(e, "level", v, "L, M, Q or H");
     },
     "error correction level L, M, Q or H (default L)"},
    {'v', "symversion", "N", Section::Symbol,
     "smallest version 1-40 to use (default: the smallest\nthat holds the text); 0: automatic",
     [](Options& o, std::string_view v, std::string& e) {
         // 0 is stored like any other number and counts as "no version" in the checks, so "-v 0"
         // also takes back an earlier -v.
         return ParseInt(v, 0, 40, o.version) || Bad(e, "version", v, "1 to 40");
     }},
    {0, "strict-version", nullptr, Section::Symbol,
     "the version of -v exactly: fail when the text needs\na larger one",
     [](Options& o, std::string_view, std::string&) { return o.strictVersion = true; }},
    {0, "max-version", "N", Section::Symbol, "largest version the automatic choice may take (40)",
     [](Options& o, std::string_view v, std::string& e) {
         return ParseInt(v, 1, 40, o.maxVersion) || Bad(e, "maximum version", v, "1 to 40");
     }},
    {0, "mask", "N", Section::Symbol, "fixed mask pattern 0-7 (default: lowest penalty)",
     [](Options& o, std::string_view v, std::string& e) {
         return ParseInt(v, 0, 7, o.mask) || Bad(e, "mask", v, "0 to 7");
     }},
    {'M', "micro", nullptr, Section::Symbol,
     "Micro QR Code M1-M4 (-v 1-4: the smallest version;\nlevels L, M and Q in M4 only, M1 is L)",
     [](Options& o, std::string_view, std::string&) { return o.micro = true; }},
    {0, "rmqr", nullptr, Section::Symbol,
     "rectangular Micro QR Code (rMQR), the smallest area;\n-v 1-32 names the size (R7x43 ... R17x139), levels\nM and H",
     [](Options& o, std::string_view, std::string&) { return o.rmqr = true; }},
    {0, "rmqr-height", "N", Section::Symbol, "rMQR of height N modules (7, 9, 11, 13, 15 or 17)",
     [](Options& o, std::string_view v, std::string& e) {
         // The allowed heights are exactly the odd numbers from 7 to 17, so 8 passes the range but
         // fails the remainder. The order of the two tests matters, because ParseInt fills in the
         // height that the second one reads.
         return (ParseInt(v, 7, 17, o.rmqrHeight) && o.rmqrHeight % 2 == 1) ||
                Bad(e, "rMQR height", v, "7, 9, 11, 13, 15 or 17");
     }},
    {0, "rmqr-width", "N", Section::Symbol, "rMQR of width N modules (27, 43, 59, 77, 99 or 139)",
     [](Options& o, std::string_view v, std::string& e) {
         // With equal bounds ParseInt tests for one exact width. For "43" the first round stores
         // 43 but fails against 27, and the second succeeds.
         for (int32_t w : {27, 43, 59, 77, 99, 139})
             if (ParseInt(v, w, w, o.rmqrWidth)) return true;
         // A number such as 30 fails each round, yet ParseInt has stored it by then. It goes back
         // to 0, the value that means no width was asked for.
         o.rmqrWidth = 0;
         return Bad(e, "rMQR width", v, "27, 43, 59, 77, 99 or 139");
     }},
    {'S', "structured", nullptr, Section::Symbol,
     "structured append: the text over up to 16 symbols\nof one version, written to FILE-01, FILE-02, ...\n"
     "(out.png: out-01.png); -v N: every symbol of version\nN, else the smallest that needs the fewest symbols",
     [](Options& o, std::string_view, std::string&) { return o.structured = true; }},
    {0, "greedy", nullptr, Section::Symbol,
     "cut the text into modes by the phone's rule instead of\nthe fewest bits",
     [](Options& o, std::string_view, std::string&) { return o.greedy = true; }},
    {0, "boost", nullptr, Section::Symbol,
     "raise the level as far as the version the text takes\nallows (the symbol keeps its size)",
     [](Options& o, std::string_view, std::string&) { return o.boost = true; }},
    {0, "verify", nullptr, Section::Symbol,
     "read each symbol back with zxing-cpp before it is\nwritten; exit status 5 and nothing written when its\n"
     "text, level or version differ",
     [](Options& o, std::string_view, std::string&) { return o.verify = true; },
     "read each symbol back with zxing-cpp before it is\nwritten; exit status 1 and nothing written when its\n"
     "text, level or version differ"},
    {0, "info", nullptr, Section::Symbol,
     "print version, level, mask, segments and the data\ncapacity used to standard error",
     [](Options& o, std::string_view, std::string&) { return o.info = true; }},
    {0, "verbose", nullptr, Section::Symbol, "the same as --info",
     [](Options& o, std::string_view, std::string&) { return o.info = true; }},

    // Batch.
    {0, "batch", "LIST", Section::Batch,
     "encode each line of LIST (\"-\": standard input) into\nDIR/NNNNNN.EXT, NNNNNN the line number (empty lines\nare skipped; without -t: BMP); one worker per CPU\nthe process may run on (see --jobs)",
     [](Options& o, std::string_view v, std::string&) {
         // An empty LIST still counts as batch mode, since the flag and not the name decides.
         o.batchList = std::string(v), o.batch = true;
         return true;
     }},
    {0, "batch-null", nullptr, Section::Batch, "the texts of LIST end with NUL bytes instead of lines",
     [](Options& o, std::string_view, std::string&) { return o.batchNull = true; }},
    {0, "sync", nullptr, Section::Batch,
     "sync each file as it is written (default: the whole\nbatch once at the end)",
     [](Options& o, std::string_view, std::string&) { return o.sync = true; }},
    {0, "jobs", "N", Section::Batch, "N workers, 1-1024 (default: one per CPU the process\nmay run on)",
     [](Options& o, std::string_view v, std::string& e) {
         // The range starts at 1, which leaves 0 free to mean that --jobs was not given.
         return ParseInt(v, 1, 1024, o.jobs) || Bad(e, "number of jobs", v, "1 to 1024");
     }},

    {'h', "help", nullptr, Section::Other, "show this help",
     [](Options& o, std::string_view, std::string&) { return o.help = true; }},
    {'V', "version", nullptr, Section::Other, "show the program version",
     [](Options& o, std::string_view, std::string&) { return o.showVersion = true; }},
};

// The extension of the last path component, with its dot; empty when none.
std::string Extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A dot at the start of the name marks a hidden file, not an extension: ".png" gives nothing,
    // while "out.tar.png" gives ".png". Cutting at the slash first keeps a folder's dot out of it,
    // so "a.b/out" has no extension either.
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
}

// A type we write is chosen by its extension; any other name gets PNG, as
// qrencode gives it (mktemp's names, out.png.tmp, out.1). A name of a text
// type is refused: which one is not to be told, and PNG bytes would surprise.
// Another program's image or document type gets PNG with a warning.
bool InferType(const std::string& path, Options& o, std::string& error) {
    // In upper case with its dot, as the comparisons below need it: "Out.Svg" becomes ".SVG".
    const std::string extension = Upper(Extension(path));
    o.type = OutputType::Png;
    if (extension.empty()) return true;
    // This loop has to come before the one that refuses, and each has its own condition: here a
    // row must allow the choice by extension, there it must be a text type.
    for (const auto& entry : kTypes)
        if (entry.byExtension && extension == Upper(entry.extension)) {
            o.type = entry.type;
            return true;
        }
    for (const auto& entry : kTypes)
        if (IsTextType(entry.type) && extension == Upper(entry.extension))
            return Refuse(error, "cannot tell the output type from \"" + path + "\": give -t " + TypeList());
    // These names only add a warning and leave the type at PNG. The message drops the dot, so
    // ".JPG" is shown as "JPG".
    for (std::string_view other : {".JPG", ".JPEG", ".GIF", ".WEBP", ".TIF", ".TIFF", ".PDF"})
        if (extension == other)
            o.warnings.push_back(extension.substr(1) + " is not written: \"" + path +
                                 "\" gets PNG (-t PNG, or a name in .png, says so)");
    return true;
}

// The types for which --foreground and --background bring no warning. That covers the opaque
// colour only; opacity is checked apart from this, for BMP, EPS and XPM.
bool TakesColours(OutputType type) {
    return type == OutputType::Bmp || type == OutputType::Png || type == OutputType::Png32 ||
           type == OutputType::Eps || type == OutputType::Svg || type == OutputType::Xpm;
}

// Settles the output type and refuses options that do not go together.
// Options qrencode accepts and ignores for a type are warned about instead.
bool CheckCombination(Options& o, std::string& error) {
    // Each flag counts as 0 or 1, so a sum above 1 means that at least two were given.
    if (int(o.micro) + int(o.rmqr) + int(o.structured) > 1)
        return Refuse(error, "-M, --rmqr and -S do not go together (structured append is QR Code only)");
    // Height and width are 0 unless given, since their parsers accept nothing below 7 and 27. One
    // of them alone is enough to need --rmqr.
    if ((o.rmqrHeight || o.rmqrWidth) && !o.rmqr) return Refuse(error, "--rmqr-height and --rmqr-width need --rmqr");
    if ((o.rmqrHeight || o.rmqrWidth) && o.version)
        return Refuse(error, "-v names the rMQR size: give it or --rmqr-height and --rmqr-width, not both");
    // -v was parsed against 1-40 before the kind of symbol was known, so the tighter limits of the
    // other two families are applied here. The same goes for the mask, which was accepted up to 7.
    if (o.micro && o.version > 4)
        return Refuse(error, "Micro QR has versions 1-4 (M1-M4), not " + std::to_string(o.version));
    if (o.rmqr && o.version > 32)
        return Refuse(error, "rMQR has sizes 1-32 (R7x43 ... R17x139), not " + std::to_string(o.version));
    if (o.micro && o.mask > 3) return Refuse(error, "Micro QR has masks 0-3, not " + std::to_string(o.mask));
    if (o.batch && (o.micro || o.rmqr))
        return Refuse(error, "--batch writes QR Code symbols: -M and --rmqr do not go with it");
    // Their quiet zone is two modules, as qrencode's -M margin.
    if ((o.micro || o.rmqr) && !o.hasMargin) o.margin = 2;
    // The batch checks come before the payload is built, so hasText still means a TEXT argument at
    // this point.
    if (o.structured && o.batch) return Refuse(error, "-S does not go with --batch");
    if (o.batch && (o.hasText || o.hasInputFile)) return Refuse(error, "--batch takes its texts from LIST, not TEXT or -r");
    // Has to come before the next check, which would refuse the pair. With the flag cleared, the
    // file is not read.
    if (o.hasText && o.hasInputFile && o.asQrencode) o.hasInputFile = false;  // qrencode takes TEXT
    if (o.hasText && o.hasInputFile) return Refuse(error, "give either TEXT or -r FILE, not both");
    if (o.batchNull && !o.batch) return Refuse(error, "--batch-null needs --batch LIST");
    if (o.jobs && !o.batch) return Refuse(error, "--jobs needs --batch LIST");
    // Neither family grows along QR Code's versions; a cap they ignored would mislead.
    if (o.maxVersion < 40 && (o.micro || o.rmqr))
        return Refuse(error, "--max-version is for QR Code: -M and --rmqr do not go with it (-v with --strict-version "
                             "gives one size)");
    // The test is for zero and above, because "--eci 0" is a request as well.
    if (o.micro && o.eci >= 0) return Refuse(error, "Micro QR carries no ECI: --eci does not go with -M");
    if ((o.verify || o.boost) && (o.micro || o.rmqr))
        return Refuse(error, std::string(o.verify ? "--verify" : "--boost") + " is for QR Code: -M and --rmqr do not go with it");
    if (o.boost && o.structured) return Refuse(error, "--boost does not go with -S: the symbols of a set share a level");
    // Refused here, before any text is read or encoded, so that a build without the library
    // doesn't get as far as a symbol it can't check.
    if (o.verify && !VerifyAvailable())
        return Refuse(error, "--verify needs zxing-cpp, which this build has not found (libzxing-dev)");
    // A payload takes the place of TEXT. These tests rely on hasText not having been set by the
    // payload yet; once BuildPayload has written o.text the flag is set, and from then on the
    // program treats the result like a text from the command line.
    if (o.payload != PayloadKind::None) {
        if (o.hasText || o.hasInputFile || o.batch)
            return Refuse(error, std::string(PayloadOption(o.payload)) + " builds the text: give no TEXT, -r or --batch");
        // Names were noted in the order given, so the message is about the first one that doesn't
        // fit.
        for (const auto& field : o.fieldOptions)
            if (!PayloadTakes(o.payload, field))
                return Refuse(error, field + " does not go with " + PayloadOption(o.payload));
        if (!BuildPayload(o.payload, o.fields, o.text, error)) return false;
        o.hasText = true;
    } else if (!o.fieldOptions.empty()) {
        // Name only the payloads the field belongs to (--hidden: --wifi).
        std::string owners;
        // Reached when fields were given but no payload. The kinds that take a field are joined
        // with " or ", and only the first noted field is looked at, since one is enough to show
        // what is lacking.
        for (PayloadKind kind : {PayloadKind::Wifi, PayloadKind::Mecard, PayloadKind::Vcard, PayloadKind::Sms,
                                 PayloadKind::Mailto})
            if (PayloadTakes(kind, o.fieldOptions.front()))
                owners += (owners.empty() ? "" : " or ") + std::string(PayloadOption(kind));
        return Refuse(error, o.fieldOptions.front() + " is a field of a payload: give " + owners);
    }
    if (o.batch && o.info) return Refuse(error, "--info does not go with --batch");
    // Equal is allowed: "-v 10 --max-version 10" passes and "-v 11 --max-version 10" does not.
    // Without --max-version the limit can't be passed, as -v itself stops at 40.
    if (o.version > o.maxVersion)
        return Refuse(error, "version " + std::to_string(o.version) + " is above --max-version " +
                                 std::to_string(o.maxVersion));

    // qrencode's -8 ignores -k, -c and -i; -k takes the bytes as they are,
    // and so does qrencode everything unless an encoding is named.
    if (o.kanji || (o.asQrencode && !o.hasEncoding)) o.raw = true;
    // Settled here and not while parsing, so -8 wins over -i whichever of the two comes first.
    if (o.utf8) o.ignoreCase = false;
    // A conversion writes the character set it names; another designator
    // would have readers decode its bytes as a different one.
    if (o.hasEncoding && o.eci >= 0 && !o.raw) {
        // Since raw has been settled above, -k skips these checks. "--encoding raw" comes in but
        // matches none of the three refusals, so it goes with any designator: its bytes are not
        // converted, and the user says what they are.
        const std::string eci = "--eci " + std::to_string(o.eci);
        if (o.encoding == TextEncoding::Utf8 && o.eci != kEciUtf8)
            return Refuse(error, "--encoding utf8 writes UTF-8, ECI 26; " + eci + " names another character set");
        if (o.encoding == TextEncoding::ShiftJis && o.eci != kEciShiftJis)
            return Refuse(error, "--encoding sjis writes Shift JIS, ECI 20; " + eci + " names another character set");
        if (o.encoding == TextEncoding::Auto || o.encoding == TextEncoding::Utf8NoEci)
            return Refuse(error, "--encoding auto and utf8-noeci choose the ECI themselves: give " + eci +
                                     " with --encoding utf8, sjis or raw");
    }

    // Standard output is meant both by "-o -" and by no -o at all. Later checks still need
    // hasOutput to tell them apart, because image bytes go to standard output only when it was
    // named.
    const bool toStdout = !o.hasOutput || o.output == "-";
    if (o.hasOutput && o.output.empty()) return Refuse(error, "empty output file name");
    if (o.structured && toStdout)
        return Refuse(error, "-S writes a file for each symbol: give -o FILE (FILE-01, FILE-02, ... are written)");
    // FILE-01 beside a device or descriptor (/dev/stdout-01) is no file the
    // user meant; /dev/stdout may lead to a regular file, so where FILE-01
    // would go counts too (a folder such as /dev/shm is fine).
    const std::string folder = o.output.substr(0, o.output.find_last_of('/') + 1);
    // The file test runs only with -S. stat follows links, so a link to a device is caught as
    // well, while a name that doesn't exist yet makes stat fail and is left to the folder tests.
    // rfind with position 0 compares the beginning only: "/dev/fd/3" has the folder "/dev/fd/" and
    // is refused, "/dev/shm/out" has "/dev/shm/" and passes. A name without a slash gives an empty
    // folder.
    if (struct stat target {}; o.structured &&
        ((stat(o.output.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) ||
         folder == "/dev/" || folder.rfind("/dev/fd/", 0) == 0 || folder.rfind("/proc/", 0) == 0))
        return Refuse(error, "-S writes a file for each symbol: \"" + o.output +
                                 "\" is a device or descriptor; give -o FILE (FILE-01, FILE-02, ... are written)");
    // From here the type is settled: a type from -t stays, and None is replaced in each branch.
    // The checks that follow depend on the final type, so they can't be moved above this.
    if (o.batch) {
        if (toStdout) return Refuse(error, "--batch needs -o DIR, the folder for the symbols");
        if (o.type == OutputType::None) o.type = OutputType::Bmp;
    } else if (o.type == OutputType::None && o.asQrencode) {
        o.type = OutputType::Png;  // whatever the file is named, as qrencode
    } else if (o.type == OutputType::None) {
        // Without -o there is no name to go by, and no default is taken. "-o -" does get one: the
        // empty path has no extension, so InferType gives PNG.
        if (!o.hasOutput) return Refuse(error, "no output: give -o FILE, or -t UTF8, ANSI or ASCII for the terminal");
        if (!InferType(toStdout ? "" : o.output, o, error)) return false;
    }
    // Applies to a type from -t and to the PNG that the name qrencode brings. SVG, EPS, XPM and
    // the terminal types may go to standard output without -o.
    if (!o.hasOutput && (o.type == OutputType::Png || o.type == OutputType::Png32 || o.type == OutputType::Bmp))
        return Refuse(error, std::string(TypeName(o.type)) + " output needs -o FILE (or -o - for standard output)");

    if ((o.micro || o.rmqr) && o.type == OutputType::Bmp)
        return Refuse(error, std::string("BMP output is QR Code only; write ") + (o.micro ? "Micro QR" : "rMQR") +
                                 " as PNG, SVG, EPS, XPM or a terminal type");
    const std::string type = TypeName(o.type);
    // Asking for the 4 modules that BMP has anyway is no conflict and passes.
    if (o.hasMargin && o.type == OutputType::Bmp && o.margin != 4)
        return Refuse(error, "a margin of " + std::to_string(o.margin) +
                                 " does not apply to BMP, whose quiet zone is always 4 modules");
    // True only when both colours are opaque, so one of them with an opacity below 255 is enough.
    // BMP is refused for it, while EPS and XPM only bring a warning further down.
    const bool opaque = o.foreground.alpha == 255 && o.background.alpha == 255;
    if (!opaque && o.type == OutputType::Bmp) return Refuse(error, "BMP has no transparency: give colours as RRGGBB");

    // For options that the chosen type leaves unused: the run goes on and the messages are kept in
    // o.warnings for the caller to print. It captures type by reference, so it can be used only
    // within this function.
    auto warn = [&](const std::string& what) { o.warnings.push_back(type + " output does not use " + what + "; ignored"); };
    if (o.hasModuleSize && IsTextType(o.type)) warn("-s");
    if (o.hasColours && !TakesColours(o.type)) warn("--foreground and --background");
    if (!opaque && (o.type == OutputType::Eps || o.type == OutputType::Xpm)) warn("the opacity of a colour");
    if (o.hasDpi && o.type != OutputType::Png && o.type != OutputType::Png32 && o.type != OutputType::Eps &&
        o.type != OutputType::Svg)
        warn("-d");
    if ((o.svgRle || o.svgPath || o.svgInline) && o.type != OutputType::Svg) warn("--rle, --svg-path and --inline");
    // A mask of 0 is a choice too, hence the test for zero and above.
    if (o.rmqr && o.mask >= 0) o.warnings.push_back("rMQR has one fixed mask; --mask ignored");
    return true;
}

// qrencode 4.1's long options: a beginning that is unambiguous among them
// stays so here, whatever our own options share it ("--ma" is --margin).
constexpr std::string_view kQrencodeLongNames[] = {
    "help", "output", "read-from", "size", "symversion", "level", "margin", "dpi", "type", "structured",
    "kanji", "casesensitive", "ignorecase", "8bit", "micro", "rle", "svg-path", "inline", "foreground",
    "background", "strict-version", "version", "verbose",
};

// Serves two ends: it settles ambiguous beginnings in FindLong, and it splits the options into the
// two lists of the qrencode help. The whole name has to match here, not a beginning.
bool IsQrencodeName(std::string_view name) {
    for (std::string_view known : kQrencodeLongNames)
        if (known == name) return true;
    return false;
}

// Returns a row of kOptions, or null with error set. A full name wins at once, even when longer
// names begin with it, as "rmqr" does for "rmqr-height". Otherwise beginnings are counted twice,
// over all options and over qrencode's alone. "--in" fits input, info and inline; only inline is
// qrencode's, so it is chosen. "--ver" fits verify, version and verbose, two of them qrencode's,
// and stays ambiguous.
const OptionSpec* FindLong(std::string_view name, std::string& error) {
    const OptionSpec* prefixMatch = nullptr;
    const OptionSpec* qrencodeMatch = nullptr;
    int prefixMatches = 0, qrencodeMatches = 0;
    for (const auto& spec : kOptions) {
        const std::string_view candidate = spec.longName;
        if (candidate == name) return &spec;
        if (candidate.substr(0, name.size()) != name) continue;
        prefixMatch = &spec, ++prefixMatches;
        if (IsQrencodeName(candidate)) qrencodeMatch = &spec, ++qrencodeMatches;
    }
    // Like getopt_long: an unambiguous beginning of a name is that option.
    if (!name.empty() && prefixMatches == 1) return prefixMatch;
    // Tried after the count over all options, so a beginning that fits a single option of ours
    // still finds it.
    if (!name.empty() && qrencodeMatches == 1) return qrencodeMatch;
    // An empty name, as in "--=x", is the beginning of every option and is kept out of both
    // choices above, so it is reported as ambiguous.
    error = prefixMatches > 1 ? "option --" + std::string(name) + " is ambiguous"
                              : "unknown option --" + std::string(name);
    return nullptr;
}

// Rows without a short name hold 0 there. The letter comes from inside an argument, which ends at
// its first NUL, so 0 is not looked up and those rows can't match.
const OptionSpec* FindShort(char letter) {
    for (const auto& spec : kOptions)
        if (spec.shortName == letter) return &spec;
    return nullptr;
}

}  // namespace

// The type has to be settled for a useful name: None has no row and gives "no". The pointer is to
// a constant of the table, so there is nothing to free.
const char* TypeName(OutputType type) {
    for (const auto& entry : kTypes)
        if (entry.type == type) return entry.name;
    return "no";
}

// With the dot and in lower case, ready to append to a file name. Types that share an extension
// give the same one, so PNG32 has ".png" like PNG.
const char* TypeExtension(OutputType type) {
    for (const auto& entry : kTypes)
        if (entry.type == type) return entry.extension;
    return "";
}

// Looks at the last component only: "/usr/bin/qrencode" matches, "qrencode-old" does not. Without
// a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is compared. A null
// pointer counts as an empty name.
bool CalledAsQrencode(const char* argv0) {
    const std::string_view path = argv0 ? argv0 : "";
    return path.substr(path.find_last_of('/') + 1) == "qrencode";
}

// Types drawn with characters, for a terminal. SVG, EPS and XPM are not among them although their
// files are text, since they have a module size and colours. A new type falls to the default and
// is treated as an image until it gets a case here.
bool IsTextType(OutputType type) {
    switch (type) {
        case OutputType::Ansi:
        case OutputType::Ansi256:
        case OutputType::Ascii:
        case OutputType::AsciiInverted:
        case OutputType::Utf8:
        case OutputType::Utf8Inverted:
        case OutputType::AnsiUtf8:
        case OutputType::AnsiUtf8Inverted:
        case OutputType::Ansi256Utf8: return true;
        default: return false;
    }
}

// getopt_long's rules: short flags bundle ("-iv1"), a value follows its
// letter or comes as the next argument, "--name=value" or "--name value",
// and arguments that are not options may stand anywhere until "--".
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    // Set before anything can fail, because the caller picks the wording of its error message by
    // it.
    options.asQrencode = argc > 0 && CalledAsQrencode(argv[0]);
    // These defaults go in before the loop, so that -l and -s can still replace them.
    if (options.asQrencode) options.level = ErrorCorrectionLevel::L, options.moduleSize = 3;
    auto apply = [&](const OptionSpec& spec, std::string_view value) { return spec.apply(options, value, error); };
    bool onlyArguments = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" and an empty argument are too short to be options and count as TEXT. An empty
        // TEXT still sets hasText, so the program doesn't turn to standard input in its place.
        if (onlyArguments || arg.size() < 2 || arg[0] != '-') {
            if (options.hasText && options.asQrencode) continue;  // qrencode encodes the first
            if (options.hasText) return Refuse(error, "more than one TEXT argument (quote a text with spaces)");
            options.text = std::string(arg);
            options.hasText = true;
            continue;
        }
        // Only the first "--" has this meaning. After it the test above takes each argument as
        // TEXT, so a later "--" is a text itself, as is one that starts with a dash.
        if (arg == "--") {
            onlyArguments = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view name = arg.substr(2), value;
            const size_t equals = name.find('=');
            // Cuts at the first "=", so "--ssid=a=b" has the name "ssid" and the value "a=b". The
            // value has to be taken before name is shortened, as it is cut from the same text.
            if (equals != std::string_view::npos) value = name.substr(equals + 1), name = name.substr(0, equals);
            const OptionSpec* spec = FindLong(name, error);
            if (!spec) return false;
            // equals is what tells whether a value was attached. "--output=" therefore has one, an
            // empty one, and doesn't take the next argument.
            if (!spec->valueName && equals != std::string_view::npos)
                return Refuse(error, "option --" + std::string(spec->longName) + " takes no value");
            if (spec->valueName && equals == std::string_view::npos) {
                if (i + 1 >= argc) return Refuse(error, "option --" + std::string(spec->longName) + " needs a value");
                // The next argument is the value whatever it looks like, even "--" or another
                // option. Stepping i here keeps the loop from reading it a second time.
                value = argv[++i];
            }
            if (!apply(*spec, value)) return false;
            continue;
        }
        // For "-iv1" the "i" takes no value and the loop goes on; "v" does take one, so the rest,
        // "1", is its value and the argument is done.
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionSpec* spec = FindShort(arg[k]);
            if (!spec) return Refuse(error, std::string("unknown option -") + arg[k]);
            if (!spec->valueName) {
                if (!apply(*spec, {})) return false;
                continue;
            }
            // All that follows the letter is the value, an "=" included, so "-s=5" gives "=5",
            // which is no number and is refused.
            std::string_view value = arg.substr(k + 1);
            if (value.empty()) {
                if (i + 1 >= argc) return Refuse(error, std::string("option -") + arg[k] + " needs a value");
                value = argv[++i];
            }
            if (!apply(*spec, value)) return false;
            // What is left of the argument was the value; going on would read its characters as
            // further options.
            break;
        }
    }
    // Options that don't fit together are no obstacle to showing the help. The loop has still read
    // the whole command line, so an unknown option after --help is reported as an error.
    if (options.help || options.showVersion) return true;
    return CheckCombination(options, error);
}

namespace {

// The options for which keep says yes, under the headings of their sections.
std::string OptionList(bool (*keep)(const OptionSpec&), bool asQrencode) {
    // Indexed by Section, so the order has to be the same. The last one is empty because the
    // options for help and version follow without a heading.
    static const char* const kHeadings[] = {"Input", "Payloads (each instead of TEXT)", "Output", "Symbol", "Batch", ""};
    std::string text;
    // Goes over the sections and not over the table, so rows are gathered under their heading even
    // if they don't stand together in kOptions.
    for (int section = 0; section <= int(Section::Other); ++section) {
        std::string lines;
        for (const auto& spec : kOptions) {
            if (int(spec.section) != section || !keep(spec)) continue;
            // Both forms are six characters wide, so the long names line up whether or not there
            // is a short one.
            std::string names = spec.shortName ? std::string("  -") + spec.shortName + ", " : "      ";
            names += std::string("--") + spec.longName;
            // Shows the value in a form that works: "-o, --output FILE" with a space, as both
            // names accept it, and "--mask=N" where there is a long name only.
            if (spec.valueName) names += std::string(spec.shortName ? " " : "=") + spec.valueName;
            // The help starts in column 24, on a line of its own after a long name.
            const std::string indent(24, ' ');
            // At least two spaces stay between name and help. "  -r, --read-from FILE" is 22
            // characters and gets two; "      --foreground=RRGGBB[AA]" is 29, so its help starts
            // on the next line.
            lines += names.size() < 23 ? names + std::string(24 - names.size(), ' ') : names + "\n" + indent;
            // A row without a text of its own for qrencode shows the common one in both helps.
            const char* help = asQrencode && spec.qrencodeHelp ? spec.qrencodeHelp : spec.help;
            // Each line break in a help text is followed by the indent, so further lines start
            // below the first. With lines of up to 54 characters the output stays within 78
            // columns.
            for (const char* c = help; *c; ++c) lines += *c == '\n' ? "\n" + indent : std::string(1, *c);
            lines += '\n';
        }
        // Leaves out the heading of a section in which keep took no row, such as the batch options
        // in the list of qrencode's own.
        if (lines.empty()) continue;
        text += std::string("\n") + kHeadings[section] + (section < int(Section::Other) ? ":\n" : "") + lines;
    }
    return text;
}

// The tests passed to OptionList as keep. This one and OurOwn are exact opposites, so the two
// lists of the qrencode help together show each option once.
bool OfQrencode(const OptionSpec& spec) { return IsQrencodeName(spec.longName); }
bool OurOwn(const OptionSpec& spec) { return !IsQrencodeName(spec.longName); }
bool Any(const OptionSpec&) { return true; }

// Under the name qrencode: qrencode's options with its defaults, ours after.
std::string QrencodeUsageText() {
    // This text states qrencode's behaviour by hand, and nothing ties it to the code: a change to
    // what ParseOptions or CheckCombination does under that name has to be made here as well.
    std::string text = R"(Usage: qrencode [OPTION]... [-o FILE] [TEXT]
Encodes a text as a QR Code symbol and writes it as an image or draws it on the
terminal. This is kvadriks-encode under the name qrencode, with qrencode's
options, defaults and exit status.

  TEXT                  the text, its bytes as they are (Kanji mode only with
                        -k); without it the text is read from standard input;
                        arguments after the first TEXT are ignored
)";
    text += OptionList(OfQrencode, true);
    text += "\nOptions of kvadriks-encode (see kvadriks-encode --help):\n";
    text += OptionList(OurOwn, true);
    text += R"(
Exit status: 0 written; 1 anything failed (bad options, a text that cannot be
encoded, an input that cannot be read, an output that cannot be written).
)";
    return text;
}

}  // namespace

// Gives the text only; the caller decides between standard output, when help was asked for, and
// standard error.
std::string UsageText(bool asQrencode) {
    if (asQrencode) return QrencodeUsageText();
    std::string text = R"(Usage: kvadriks-encode [OPTION]... [-o FILE] [TEXT]
       kvadriks-encode [OPTION]... --batch LIST -o DIR
Encodes a text as a QR Code symbol (model 2, versions 1-40, levels L, M, Q, H).
The options of qrencode 4.1 work with qrencode's meanings; run as qrencode (a
link of that name) it takes qrencode's defaults and exit status too.

  TEXT                  the text, UTF-8: ASCII as it is, Japanese as Shift JIS
                        (Kanji mode), anything else as UTF-8 or ISO 8859 with
                        an ECI (see --encoding); without TEXT and -r the text
                        is read from standard input
)";
    text += OptionList(Any, false);
    // Defaults, limits and exit statuses are written out here a second time. Changing a default,
    // the range of -s or -m or the meaning of a status means changing these lines and the row's
    // help in kOptions too.
    text += R"(
Defaults that differ from qrencode's:
  -l M                  qrencode: L; M survives more damage
  -s 4                  qrencode: 3; a module a phone reads from a screen
  TEXT, standard input  UTF-8: ASCII as it is, Japanese as Shift JIS in Kanji
                        mode, the rest UTF-8 or ISO 8859 with an ECI
                        (qrencode: the bytes as they are; -8 gives those), in
                        the segments of fewest bits
  -o FILE.svg           the type from the extension: .eps, .svg, .xpm, .bmp
                        (qrencode: PNG); .txt and .ans are refused, any other
                        extension gives PNG (.jpg, .gif, .pdf ... with a
                        warning)
  -t EPS -d N           printed at N dots per inch like SVG (qrencode: -d
                        does not apply to EPS)

Other differences: BMP, --batch, --jobs, --sync, --info, --raw, --encoding,
--eci, --greedy, --mask, --max-version, --rmqr, --boost, --verify and the
payloads are our own; -8 on TEXT or standard input takes UTF-8 only (binary: -8 --raw, or
-8 -r FILE); -s and -m at most 100; -S without -v takes the smallest version
that needs the fewest symbols (qrencode: needs -v); the exit status tells the
kind of failure (qrencode: always 1); a second TEXT, or TEXT with -r, is
refused (qrencode takes the first TEXT); options that do not apply to the type,
and a text type wider than the terminal, are warned about on standard error;
SVG sizes are in points (qrencode: centimetres to 0.01), the half-block types
keep an odd margin whole and XPM files end as XPM requires. Run as qrencode,
the defaults, the type, the text as bytes, a second TEXT and the exit status are
qrencode's.

Exit status: 0 written; 1 the text cannot be encoded (empty; too long for the
level or, with -S, for 16 symbols; broken double-byte code, a character CP932
cannot hold, not UTF-8; in batch mode: the first failed line's status); 2 bad
options; 3 the input cannot be read; 4 the output cannot be written; 5 with
--verify, a symbol does not read back as meant (nothing written).
)";
    return text;
}

}  // namespace cli
