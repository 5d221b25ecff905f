/*
 * Turns prepared text into one Micro QR or rMQR symbol and writes it. RunFamily tries each request
 * of the plan on a single encoder, keeps the one with the fewest modules and encodes it again when
 * a later attempt has replaced it. The helpers above it word the results: FamilyError and
 * FamilyInfo read the encoder as the latest Encode left it, so the attempt they describe must be
 * the last one made. Messages, warnings and the --info lines go to standard error.
 */
#include "cli/family.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/encode.h"
#include "cli/encode_plan.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/writers.h"
#include <kvadriks/qr_family.h>
#include <kvadriks/kvadriks.h>

namespace cli {

namespace {

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "kvadriks-encode: %s\n", message.c_str());
    return code;
}

std::string Path(const Options& options) { return options.hasOutput ? options.output : "-"; }

// Words a failed Encode. The options supply what was asked for; the encoder supplies only
// minimalVersion, read for TooLong. Ok gives an empty string.
std::string FamilyError(const QrFamilyEncoder& e, const Options& options, FamilyStatus status) {
    const bool micro = options.micro;
    const std::string kind = micro ? "Micro QR" : "rMQR";
    const std::string level = std::string("level ") + LevelLetter(options.level);
    switch (status) {
        case FamilyStatus::TooLong: {
            // Sizes by the names users know (M2, R11x43), not table numbers.
            auto name = [&](int32_t version) {
                // Micro QR versions are their own names, while rMQR sizes count from 1 and the
                // table from 0: version 1 reads entry 0, R7x43. Version 0 must not get here, so
                // both uses test for it first.
                if (micro) return "M" + std::to_string(version);
                const FamilyVersionInfo& size = RmqrTable[version - 1];
                return "R" + std::to_string(size.height) + "x" + std::to_string(size.width);
            };
            std::string where = options.version != 0 ? " in " + name(options.version) : "";
            const bool height = !micro && options.rmqrHeight != 0, width = !micro && options.rmqrWidth != 0;
            // A height replaces the "in ..." part and a width is added to what is there: height 11
            // with width 43 reads "at height 11 and width 43".
            if (height) where = " at height " + std::to_string(options.rmqrHeight);
            if (width) where += (height ? " and width " : " at width ") + std::to_string(options.rmqrWidth);
            // A minimalVersion of 0 means that no size holds the text; the message then blames the
            // height or width if one was given, else the level.
            std::string needs = e.minimalVersion != 0 ? "it needs " + name(e.minimalVersion)
                                : height || width ? "no size of that " + std::string(height && width ? "height and width"
                                                                                   : height ? "height" : "width") +
                                                        " holds it"
                                                  : "no " + kind + " size holds it at this level";
            return "text too long for " + kind + " at " + level + where + " (" + needs + ")";
        }
        case FamilyStatus::LevelUnavailable:
            return micro ? "Micro QR has no " + level + " here: M1 detects errors only (give -l L), M2 and M3 have "
                                                        "L and M, M4 L, M and Q"
                         : "rMQR has levels M and H only";
        case FamilyStatus::ModeUnavailable:
            return "version M" + std::to_string(options.version) +
                   (options.version == 1 ? " holds digits only" : " holds digits and upper-case letters only") +
                   (options.utf8 ? ", no 8-bit bytes" : "") + "; give a larger -v or none";
        case FamilyStatus::BadSetting:
        case FamilyStatus::EciUnavailable: return FamilyStatusText(status);
        case FamilyStatus::Ok: break;
    }
    return "";
}

std::string FamilyInfo(const QrFamilyEncoder& e, const TextForm& form) {
    char line[160];
    std::snprintf(line, sizeof line, "version %s (%dx%d modules), level %c, mask %d\n", e.VersionName(), int(e.Width()),
                  int(e.Height()), LevelLetter(e.level), int(e.ChosenMask()));
    std::string info = line + TextInfo(form, e.eciDesignator);
    // The two tables are indexed differently: M2 reads entry 2 of MicroQrTable, but rMQR size 2
    // reads entry 1 of RmqrTable.
    std::snprintf(line, sizeof line, "data: %d of %d bits\n", int(e.UsedBits()),
                  int(FamilyDataBits(e.kind == SymbolKind::MicroQr ? MicroQrTable[e.ChosenVersion()]
                                                                   : RmqrTable[e.ChosenVersion() - 1],
                                     e.level)));
    return info + line;
}

// Height and width both given name one size, which may not exist.
bool SizeExists(int32_t height, int32_t width) {
    for (const FamilyVersionInfo& size : RmqrTable)
        if (size.height == height && size.width == width) return true;
    return false;
}

// Lists the widths in table order for the message about a missing size; a height the table lacks
// gives an empty string.
std::string WidthsOf(int32_t height) {
    std::string widths;
    for (const FamilyVersionInfo& size : RmqrTable) {
        if (size.height != height) continue;
        if (!widths.empty()) widths += ", ";
        widths += std::to_string(size.width);
    }
    return widths;
}

}  // namespace

// Returns kExitUsage for a size that does not exist, kExitBadText when no request can be encoded
// and kExitOutput when writing fails. Nothing is written before a request has been encoded.
int RunFamily(const Options& options, const PreparedText& text) {
    if (options.rmqr && options.rmqrHeight && options.rmqrWidth && !SizeExists(options.rmqrHeight, options.rmqrWidth))
        return Fail(kExitUsage, "rMQR has no size R" + std::to_string(options.rmqrHeight) + "x" +
                                    std::to_string(options.rmqrWidth) + ": height " +
                                    std::to_string(options.rmqrHeight) + " comes in widths " +
                                    WidthsOf(options.rmqrHeight));
    auto e = std::make_unique<QrFamilyEncoder>();
    const EncodePlan plan(options, text, options.micro ? Carrier::MicroQr : Carrier::Rmqr);
    const auto& requests = plan.Requests();
    // The plan drops requests with an ECI for Micro QR, so none may remain. This return also
    // protects the failure path below, which needs at least one failed request to index.
    if (requests.empty())
        return Fail(kExitBadText, "Micro QR carries no ECI: give ASCII or Shift JIS text (-k), or --encoding "
                                  "utf8-noeci or raw for bytes without one, or use --rmqr");
    // For rMQR a given version is an exact size; for Micro QR it is a minimum unless
    // --strict-version is set.
    const bool fixed = options.version != 0 && (options.strictVersion || options.rmqr);
    auto encode = [&](const EncodeRequest& request) {
        plan.Apply(*e, request);
        FamilyStatus status = e->Encode();
        // Raises a symbol smaller than -v asks for. With -v 4 and a text that fits M2, 2 < 4 leads
        // to a second Encode at version 4; with -v 2 and a text that needs M3, the M3 symbol
        // stays.
        if (status == FamilyStatus::Ok && !fixed && e->ChosenVersion() < options.version) {
            plan.Apply(*e, request);
            e->version = options.version;
            status = e->Encode();
        }
        return status;
    };
    // The smallest symbol, the earlier request on a tie. When none fits, the
    // first failure, or of those too long, the one that needs the smallest size.
    FamilyStatus firstFailure = FamilyStatus::Ok;
    size_t firstFailed = EncodePlan::npos;
    int64_t neededArea = INT64_MAX;
    const size_t best = plan.Choose([&](const EncodeRequest& request) -> int64_t {
        // Takes the index from the element's address, which works only while Choose hands over
        // references into this same vector; a copied request would give a meaningless index.
        const size_t index = size_t(&request - requests.data());
        const FamilyStatus status = encode(request);
        if (status != FamilyStatus::Ok) {
            const int32_t needs = e->minimalVersion;
            // Micro QR versions grow with their number, so the number serves as the size. rMQR
            // numbers do not follow area: R7x139 comes before R9x43 but has 973 modules against
            // 387. INT64_MAX marks a failure with no known size.
            const int64_t area = status != FamilyStatus::TooLong || needs == 0 ? INT64_MAX
                                 : options.micro ? needs
                                                 : int64_t(RmqrTable[needs - 1].width) * RmqrTable[needs - 1].height;
            // The first failure stays unless a later one has the same status and a smaller area.
            // Of two texts too long, needing 973 and 387 modules, the second is reported; failures
            // of other kinds tie at INT64_MAX, so the first remains.
            if (firstFailure == FamilyStatus::Ok || (firstFailure == status && area < neededArea))
                firstFailure = status, firstFailed = index, neededArea = area;
            return -1;
        }
        return int64_t(e->Width()) * e->Height();
    });
    if (best == EncodePlan::npos) {
        // By now the encoder holds the last request's attempt, whose minimalVersion may differ
        // from the reported one. Every request failed, so firstFailed is a valid index.
        encode(requests[firstFailed]);  // for the sizes its message names
        return Fail(kExitBadText, FamilyError(*e, options, firstFailure));
    }
    // With three requests and best 1, 2 != 3 encodes again; with best 2 the encoder already holds
    // the winner. The status is not looked at because the same request succeeded inside Choose.
    if (best + 1 != requests.size()) encode(requests[best]);  // the encoder holds the last request's
    for (const auto& warning : text.warnings) std::fprintf(stderr, "kvadriks-encode: warning: %s\n", warning.c_str());
    // The form is found through the request, since one form may have two requests and their
    // indexes then differ.
    if (options.info) std::fputs(FamilyInfo(*e, text.forms[requests[best].form]).c_str(), stderr);
    std::string error;
    if (!WriteView(ViewOf(*e), options, Path(options), FileWrite{}, error)) return Fail(kExitOutput, error);
    return kExitOk;
}

}  // namespace cli
