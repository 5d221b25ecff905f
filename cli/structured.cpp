/*
 * Splits a text over several linked QR symbols and writes each to its own numbered file.
 * WriteStructured plans every candidate form of the text with PlanForm, keeps the one with the
 * fewest symbols, plans it again and then encodes and writes the parts in order. One encoder and
 * one StructuredAppend plan are shared by all these steps, so whatever was planned last is what
 * EncodeSymbol works from. When no form fits, PlanMessage words the reason.
 */
#include "cli/structured.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "cli/encode.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "encoder/structured_append.h"

namespace cli {

namespace {

// Reads the plan as its last Plan call left it, so the message must be built before the next form
// is planned.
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
            if (options.version > 0)
                return "text too long for " + level + " at version " + std::to_string(options.version) +
                       ": more than 16 symbols (" + VersionNeeded(plan) + ")";
            // Without a requested version the limit named is the cap of the automatic choice, held
            // to 40.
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

// Plans one form; the parts keep the ECI the single symbol would take: 20
// when a Shift JIS byte of any part lands outside Kanji mode.
AppendStatus PlanForm(QrEncoder& encoder, const Options& options, const TextForm& form, const std::string& bytes,
                      StructuredAppend& plan) {
    // The returned bytes are not needed: the caller got them from the same call earlier and passes
    // them in. What counts here is that the encoder's settings match this form again.
    ConfigureEncoder(encoder, options, form);
    AppendStatus status = plan.Plan(encoder, bytes, options.version);
    if (status != AppendStatus::Ok || !form.declareShiftJis || encoder.eciDesignator >= 0) return status;
    // Encodes each part in turn, because the check looks at the encoder right after a symbol is
    // made. One part with a byte outside Kanji mode is enough to need the ECI in the whole set.
    auto outside = [&] {
        for (int32_t i = 0; i < plan.Count(); ++i) {
            plan.EncodeSymbol(encoder, i);
            if (ShiftJisOutsideKanjiMode(encoder, std::string(plan.Part(i)))) return true;
        }
        return false;
    };
    try {
        if (!outside()) return status;
        // As for one symbol: the phone's rule may keep every double-byte
        // character in Kanji mode without the ECI, and wins a tie.
        int32_t kanjiCount = StructuredAppend::kMaxSymbols + 1, kanjiVersion = 41;
        if (encoder.segmentation == Segmentation::Optimal) {
            encoder.segmentation = Segmentation::Greedy;
            if (plan.Plan(encoder, bytes, options.version) == AppendStatus::Ok && !outside())
                kanjiCount = plan.Count(), kanjiVersion = plan.Version();
            encoder.segmentation = Segmentation::Optimal;
        }
        // The ECI header takes bits of its own, so the parts must be divided anew and may need
        // more symbols or a larger version.
        encoder.eciDesignator = kEciShiftJis;
        status = plan.Plan(encoder, bytes, options.version);
        // With 3 symbols each, a greedy plan at version 5 beats an ECI plan at version 5 or 6 but
        // loses to one at version 4. A greedy plan also wins whenever the ECI plan fails.
        const bool kanjiSmaller = kanjiCount < plan.Count() || (kanjiCount == plan.Count() && kanjiVersion <= plan.Version());
        if (kanjiVersion <= 40 && (status != AppendStatus::Ok || kanjiSmaller)) {
            encoder.eciDesignator = -1;
            encoder.segmentation = Segmentation::Greedy;
            // The ECI attempt has overwritten the plan, so the greedy one is made again for the
            // caller.
            return plan.Plan(encoder, bytes, options.version);
        }
        return status;
    } catch (const EVyQRKanjiCode&) {
        return AppendStatus::BadDoubleByte;
    }
}

}  // namespace

// Puts the number before the extension: "out.png" and 1 give "out-01.png". A dot in a folder name
// or at the start of the file name begins no extension, so "a.b/code" gives "a.b/code-01" and
// ".code" gives ".code-01".
std::string NumberedPath(const std::string& path, int number) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d", number);
    return path.substr(0, dot) + suffix + path.substr(dot);
}

int WriteStructured(const Options& options, PreparedText& text) {
    auto encoder = std::make_unique<QrEncoder>();
    StructuredAppend plan;
    std::vector<std::string> bytes;
    for (const TextForm& form : text.forms) bytes.push_back(ConfigureEncoder(*encoder, options, form));

    // The fewest symbols, then the smallest version; the earlier form on a tie.
    size_t best = text.forms.size();
    int32_t bestCount = StructuredAppend::kMaxSymbols + 1, bestVersion = 41;
    std::string error;
    for (size_t i = 0; i < text.forms.size(); ++i) {
        const AppendStatus status = PlanForm(*encoder, options, text.forms[i], bytes[i], plan);
        if (status != AppendStatus::Ok) {
            // The first failing form's message is kept, and shown only if every form fails.
            if (error.empty()) error = PlanMessage(status, plan, options, text.forms[i].bytes);
            continue;
        }
        // Three symbols at version 12 beat four at version 10; the version decides only between
        // equal counts.
        if (plan.Count() < bestCount || (plan.Count() == bestCount && plan.Version() < bestVersion))
            best = i, bestCount = plan.Count(), bestVersion = plan.Version();
    }
    if (best == text.forms.size()) {
        std::fprintf(stderr, "kvadriks-encode: %s\n", error.c_str());
        return kExitBadText;
    }
    text.chosen = best;
    // The encoder and plan still hold the last form tried, which need not be the best one.
    PlanForm(*encoder, options, text.forms[best], bytes[best], plan);
    for (const auto& warning : text.warnings) std::fprintf(stderr, "kvadriks-encode: warning: %s\n", warning.c_str());
    for (int32_t i = 0; i < plan.Count(); ++i) {
        try {
            plan.EncodeSymbol(*encoder, i);
        } catch (const std::exception&) {
            // The plan holds every part at its version; nothing is left to fail here.
            std::fprintf(stderr, "kvadriks-encode: symbol %d could not be encoded\n", int(i + 1));
            return kExitBadText;
        }
        if (options.info) std::fputs(SymbolInfo(*encoder, text).c_str(), stderr);
        // Files are numbered from 1. A failure ends the loop at once, and nothing here takes back
        // the symbols already written.
        const int written = WriteSymbol(*encoder, options, NumberedPath(options.output, i + 1), FileWrite{}, error);
        if (written != kExitOk) {
            std::fprintf(stderr, "kvadriks-encode: %s\n", error.c_str());
            return written;
        }
    }
    return kExitOk;
}

}  // namespace cli
