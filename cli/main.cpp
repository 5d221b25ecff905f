// kvadriks-encode: a text in, a QR Code symbol out as a 1-bit BMP.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/encode.h"
#include "cli/exit_codes.h"
#include "cli/input.h"
#include "cli/options.h"

namespace {

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "kvadriks-encode: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Options options;
    std::string error;
    if (!cli::ParseOptions(argc, argv, options, error))
        return Fail(cli::kExitUsage, error + " (see kvadriks-encode --help)");
    if (options.help) {
        std::fputs(cli::UsageText(), stdout);
        return cli::kExitOk;
    }

    std::string bytes;
    if (options.hasInputFile) {
        if (!cli::ReadInput(options.inputFile, QrEncoder::kMaxInput, bytes, error)) return Fail(cli::kExitInput, error);
    } else if (!cli::Utf8ToCp932(options.text, bytes, error)) {
        return Fail(cli::kExitBadText, error);
    }

    QrEncoder encoder;
    if (!cli::EncodeText(encoder, options, bytes, error)) return Fail(cli::kExitBadText, error);
    std::u16string path;
    if (!cli::Utf8ToUtf16(options.output, path))
        return Fail(cli::kExitOutput, "cannot write \"" + options.output + "\": the path is not UTF-8");
    errno = 0;
    if (!encoder.SaveBitmap(path))
        return Fail(cli::kExitOutput, "cannot write \"" + options.output + "\"" +
                                          (errno ? std::string(": ") + std::strerror(errno) : std::string()));
    return cli::kExitOk;
}
