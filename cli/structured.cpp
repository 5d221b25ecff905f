/*
 * Splits one text over several QR symbols and writes each to its own numbered output. The requests
 * of the encode plan are first tried as sets of parts and the cheapest wins; only then are its
 * symbols encoded and written, one after another, with a single encoder. Encoder and parts are
 * shared state that each trial overwrites, so the winner's plan has to be in place again before
 * the first symbol is encoded. When no request can be planned, the first failure's message goes to
 * standard error.
 */
#include "cli/structured.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/encode.h"
#include "cli/encode_plan.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include <kvadriks/structured_append.h>

namespace cli {

namespace {

std::string VersionNeeded(const StructuredAppend& plan) {
    return plan.MinimalVersion() > 40 ? "no version holds it in 16 symbols"
                                      : "version " + std::to_string(plan.MinimalVersion()) + " holds it in 16";
}

std::string PlanMessage(AppendStatus status, const StructuredAppend& plan, const Options& options,
                        const std::string& bytes) {
    const std::string level = std::string("level ") + LevelLetter(options.level);
    switch (status) {
        case AppendStatus::Ok: return "";
        case AppendStatus::TooManySymbols:
            // A version above 0 is fixed and named as such; otherwise the message names the
            // highest version allowed, capped at 40, the largest a QR code has.
            if (options.version > 0)
                return "text too long for " + level + " at version " + std::to_string(options.version) +
                       ": more than 16 symbols (" + VersionNeeded(plan) + ")";
            return "text too long for " + level + ": more than 16 symbols of version " +
                   std::to_string(options.maxVersion < 40 ? options.maxVersion : 40) + " (" + VersionNeeded(plan) + ")";
        case AppendStatus::VersionTooSmall:
            return "version " + std::to_string(options.version) + " at " + level +
                   " cannot hold a character of the text after the structured append header (" +
                   VersionNeeded(plan) + ")";
        case AppendStatus::BadDoubleByte: return BrokenDoubleByteMessage(bytes);
        case AppendStatus::BadSetting: break;
    }
    return AppendStatusText(status);
}

}  // namespace

std::string NumberedPath(const std::string& path, int number, const Options& options) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // A dot in a directory name or at the start of the file name begins no extension: dir.d/out
    // gives dir.d/out-01 and .png gives .png-01.
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    // qrencode keeps only its type's own extension last (.txt for the text
    // types): out.png.tmp-01, and with -t SVG out.png-01.
    if (options.asQrencode && dot < path.size()) {
        // Only the path's extension is lowered, and only for the comparison, so the name returned
        // keeps its case.
        std::string extension = path.substr(dot), own = IsTextType(options.type) ? ".txt" : TypeExtension(options.type);
        for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (extension != own) dot = path.size();
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d", number);
    return path.substr(0, dot) + suffix + path.substr(dot);
}

int WriteStructured(const Options& options, PreparedText& text) {
    auto encoder = std::make_unique<QrEncoder>();
    const EncodePlan plan(options, text, Carrier::Qr);
    const auto& requests = plan.Requests();
    StructuredAppend parts;
    auto cut = [&](const EncodeRequest& request) {
        plan.Apply(*encoder, request);
        return parts.Plan(*encoder, request.bytes, options.version);
    };

    // The fewest symbols, then the smallest version; the earlier request on a tie.
    std::string error;
    const size_t best = plan.Choose([&](const EncodeRequest& request) -> int64_t {
        const AppendStatus status = cut(request);
        if (status != AppendStatus::Ok) {
            // The message has to be made here, while parts still describes this request; the next
            // trial replaces it. It is shown only if every request fails.
            if (error.empty()) error = PlanMessage(status, parts, options, request.bytes);
            return -1;
        }
        // 64 is above the highest version, 40, so the count outweighs the version: 3 symbols of
        // version 10 cost 202, 4 of version 1 cost 257.
        return int64_t(parts.Count()) * 64 + parts.Version();
    });
    if (best == EncodePlan::npos) {
        std::fprintf(stderr, "kvadriks-encode: %s\n", error.c_str());
        return kExitBadText;
    }
    text.chosen = requests[best].form;
    if (best + 1 != requests.size()) cut(requests[best]);  // the plan holds the last request's
    for (const auto& warning : text.warnings) std::fprintf(stderr, "kvadriks-encode: warning: %s\n", warning.c_str());
    for (int32_t i = 0; i < parts.Count(); ++i) {
        try {
            plan.Apply(*encoder, requests[best]);
            parts.EncodeSymbol(*encoder, i);
        } catch (const std::exception&) {
            // The plan holds every part at its version; nothing is left to fail here.
            std::fprintf(stderr, "kvadriks-encode: symbol %d could not be encoded\n", int(i + 1));
            return kExitBadText;
        }
        if (options.info) {
            const AppendPlace place{i, parts.Count(), parts.Parity()};
            std::fputs(SymbolInfo(*encoder, text, parts.Count() > 1 ? &place : nullptr).c_str(), stderr);
        }
        // File numbers start at 1 though parts are indexed from 0, and a single symbol still gets
        // -01. The first failed write ends the loop; symbols already written stay.
        const int written = WriteSymbol(*encoder, options, NumberedPath(options.output, i + 1, options), FileWrite{}, error);
        if (written != kExitOk) {
            std::fprintf(stderr, "kvadriks-encode: %s\n", error.c_str());
            return written;
        }
    }
    return kExitOk;
}

}  // namespace cli
