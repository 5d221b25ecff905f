/*
 * Turns a symbol into a complete image or text in memory, then hands the bytes to a file or
 * standard output. BMP bytes come from the encoder itself, while the other types go through
 * RenderView, and both routes end in WriteBytes. Since the destination is opened only after
 * rendering and the optional check have succeeded, a failure in either leaves an existing file as
 * it was. Failures travel up as a one-line message in error, which WriteSymbol pairs with an exit
 * status.
 */
#include "cli/output.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <cstdio>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/exit_codes.h"
#include "cli/verify.h"
#include "cli/writers.h"
#include <kvadriks/file_writer.h>

namespace cli {

namespace {

// Empty or "-" means standard output here, in WriteBytes and in RenderView; the three tests must
// stay alike.
std::string Describe(const std::string& path) { return path.empty() || path == "-" ? "standard output" : "\"" + path + "\""; }

bool WriteBytes(const std::string& path, const void* data, size_t size, const FileWrite& how, std::string& error) {
    if (path.empty() || path == "-") {
        // stdout is buffered, so a full disk or closed pipe may show only at the flush; without it
        // the failure would be missed.
        if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
            error = "cannot write standard output: " + std::string(std::strerror(errno));
            return false;
        }
        return true;
    }
    kvadriks::FileWriter file;
    // The && chain stops at the first step that fails, and file.Error() then decides which
    // fallback below applies.
    if (file.Open(path, how.sync, how.expect) && file.Write(data, size) && file.Commit()) return true;
    // Something was there after all: written by the rules for what is there.
    if (how.expect == kvadriks::FileWriter::Expect::Absent && file.Error() == EEXIST &&
        file.Open(path, how.sync) && file.Write(data, size) && file.Commit())
        return true;
    // A file its folder will not let a new one replace (read-only, sticky,
    // mounted over) is written in place, as qrencode and cp write.
    if (file.CannotReplace() && file.WriteInPlace(data, size)) return true;
    if (file.Error() == EISDIR) {
        error = "cannot write " + Describe(path) + ": it is a folder; name a file in it";
        return false;
    }
    error = "cannot write " + Describe(path) + ": " + std::strerror(file.Error());
    // Written in place (a device, a pipe): say how far it got.
    if (file.Direct())
        error += " after " + std::to_string(file.Written()) + " of " + std::to_string(size) + " bytes";
    return false;
}

// entry must have room for four bytes. Pure red (255, 0, 0) is stored as 0, 0, 255, 0; the
// colour's alpha is dropped.
void PutColour(uint8_t* entry, const Colour& c) {
    entry[0] = c.blue;  // palette entries are blue, green, red, reserved
    entry[1] = c.green;
    entry[2] = c.red;
    entry[3] = 0;
}

// Columns of the terminal on standard output; 0 when it is no terminal or
// does not say. Some terminals report no size: the shell's COLUMNS then.
int32_t TerminalColumns() {
    // Tested before COLUMNS, so a pipe or a file gives 0 even when the shell exports a width.
    if (!isatty(STDOUT_FILENO)) return 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    const char* columns = std::getenv("COLUMNS");
    if (!columns) return 0;
    const std::string_view text(columns);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole value must be a positive number: "120" gives 120, while "120x", "-5", an empty
    // value or one too big for int32_t gives 0.
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

// A symbol cut by the terminal's edge does not scan; the text is still
// written, for a pipe or a wider window.
void WarnIfWiderThanTerminal(int32_t columns, OutputType type) {
    const int32_t terminal = TerminalColumns();
    // An unknown width gives no warning, and a symbol exactly as wide as the terminal still fits.
    if (terminal == 0 || columns <= terminal) return;
    // Goes to standard error because standard output carries the symbol itself.
    std::fprintf(stderr,
                 "kvadriks-encode: warning: the symbol is %d columns wide, the terminal %d: it will not scan as "
                 "shown; widen the window%s or write it with -o FILE\n",
                 int(columns), int(terminal), TwoColumnsPerModule(type) ? ", use -t UTF8 (half as wide)" : "");
}

}  // namespace

int WriteSymbol(QrEncoder& encoder, const Options& options, const std::string& path, const FileWrite& how,
                std::string& error) {
    if (options.type == OutputType::Bmp) {
        // GetBitmap takes no arguments, so colours and module size must be set on the encoder
        // first. They stay set on the caller's encoder afterwards.
        PutColour(encoder.darkColor, options.foreground);
        PutColour(encoder.lightColor, options.background);
        encoder.moduleSize = options.moduleSize;
        BitmapBuffer bitmap = encoder.GetBitmap();
        if (!bitmap.data) {
            error = "no memory for the bitmap";
            return kExitOutput;
        }
        // Checks the very bytes that are about to be written, and a mismatch returns before
        // WriteBytes touches the path.
        if (options.verify && !VerifySymbol(encoder, options, bitmap.data, bitmap.size, error)) return kExitVerify;
        return WriteBytes(path, bitmap.data, bitmap.size, how, error) ? kExitOk : kExitOutput;
    }

    std::string bytes;
    if (!RenderView(ViewOf(encoder), options, path, bytes, error)) return kExitOutput;
    if (options.verify &&
        !VerifySymbol(encoder, options, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error))
        return kExitVerify;
    return WriteBytes(path, bytes.data(), bytes.size(), how, error) ? kExitOk : kExitOutput;
}

// Returns only true or false, so a rendering failure and a writing failure differ just in the
// message. options.verify is not consulted here.
bool WriteView(const SymbolView& symbol, const Options& options, const std::string& path, const FileWrite& how,
               std::string& error) {
    std::string bytes;
    return RenderView(symbol, options, path, bytes, error) && WriteBytes(path, bytes.data(), bytes.size(), how, error);
}

// Opens nothing: path only tells whether the text is headed for standard output, where the width
// warning applies.
bool RenderView(const SymbolView& symbol, const Options& options, const std::string& path, std::string& bytes,
                std::string& error) {
    const bool toStdout = path.empty() || path == "-";
    Style style;
    style.margin = options.margin;
    style.scale = options.moduleSize;
    style.dpi = options.dpi;
    style.dark = options.foreground;
    style.light = options.background;
    style.svgRle = options.svgRle;
    style.svgPath = options.svgPath;
    style.svgInline = options.svgInline;
    switch (options.type) {
        case OutputType::Png:
        case OutputType::Png32:
            if (!RenderPng(symbol, style, options.type == OutputType::Png32, bytes, error)) return false;
            break;
        case OutputType::Svg: bytes = RenderSvg(symbol, style); break;
        case OutputType::Eps: bytes = RenderEps(symbol, style); break;
        case OutputType::Xpm: bytes = RenderXpm(symbol, style); break;
        // A SymbolView comes without the encoder that builds the bitmap, so BMP is refused here;
        // WriteSymbol handles it before calling.
        case OutputType::Bmp:
        case OutputType::None: error = "no output type"; return false;
        // Takes the character-drawn types. A new image type needs its own case above, or it would
        // be rendered as text.
        default:
            if (toStdout) WarnIfWiderThanTerminal(TextColumns(symbol, style, options.type), options.type);
            bytes = RenderText(symbol, style, options.type);
            break;
    }
    return true;
}

}  // namespace cli
