// kvadriks-encode: a text in, a QR Code symbol out as an image or as text.
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/batch.h"
#include "cli/encode.h"
#include "cli/exit_codes.h"
#include "cli/family.h"
#include "cli/input.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/structured.h"
#include "cli/text_encoding.h"

#ifndef KVADRIKS_VERSION
#define KVADRIKS_VERSION "unknown"
#endif

namespace {

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "kvadriks-encode: %s\n", message.c_str());
    return code;
}

int Run(int argc, char** argv) {
    cli::Options options;
    std::string error;
    if (!cli::ParseOptions(argc, argv, options, error))
        return Fail(cli::kExitUsage, error + (options.asQrencode ? " (see qrencode --help)" : " (see kvadriks-encode --help)"));
    if (options.help) {
        std::fputs(cli::UsageText(options.asQrencode).c_str(), stdout);
        return cli::kExitOk;
    }
    if (options.showVersion) {
        // Scripts that look for qrencode's version find the one whose options these are.
        std::puts(options.asQrencode ? "qrencode version 4.1 compatible (kvadriks-encode " KVADRIKS_VERSION ")"
                                     : "kvadriks-encode " KVADRIKS_VERSION);
        return cli::kExitOk;
    }
    for (const auto& warning : options.warnings) std::fprintf(stderr, "kvadriks-encode: warning: %s\n", warning.c_str());
    if (options.batch) return cli::RunBatch(options);

    // A file's bytes go in unchanged; TEXT and standard input are UTF-8.
    const bool fromFile = options.hasInputFile && options.inputFile != "-";
    std::string input = options.text;
    if (!options.hasText) {
        const std::string source = options.hasInputFile ? options.inputFile : "-";
        switch (cli::ReadInput(source, cli::InputLimit(options, fromFile), input, error)) {
            case cli::ReadStatus::Ok: break;
            case cli::ReadStatus::TooLarge: return Fail(cli::kExitBadText, error);
            case cli::ReadStatus::Failed: return Fail(cli::kExitInput, error);
        }
    }
    // An empty text is most often an empty variable or file: a symbol of
    // nothing would scan as nothing, so it fails as qrencode's does.
    if (input.empty()) return Fail(cli::kExitBadText, "the text is empty: nothing to encode");
    cli::PreparedText text;
    if (!cli::PrepareText(options, input, fromFile, text, error)) return Fail(cli::kExitBadText, error);
    if (options.structured) return cli::WriteStructured(options, text);
    if (options.micro || options.rmqr) return cli::RunFamily(options, text);

    QrEncoder encoder;
    if (!cli::EncodeText(encoder, options, text, error)) return Fail(cli::kExitBadText, error);
    for (const auto& warning : text.warnings) std::fprintf(stderr, "kvadriks-encode: warning: %s\n", warning.c_str());
    if (options.info) std::fputs(cli::SymbolInfo(encoder, text).c_str(), stderr);
    const int written = cli::WriteSymbol(encoder, options, options.hasOutput ? options.output : "-", cli::FileWrite{}, error);
    return written == cli::kExitOk ? written : Fail(written, error);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write then fails with EFBIG, which is reported,
    // instead of the signal ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 1 || !cli::CalledAsQrencode(argv[0])) return Run(argc, argv);
    // As qrencode: no arguments at all is a call for help, and every
    // failure is status 1.
    if (argc == 1) {
        std::fputs(cli::UsageText(true).c_str(), stderr);
        return 1;
    }
    return Run(argc, argv) == cli::kExitOk ? cli::kExitOk : 1;
}
