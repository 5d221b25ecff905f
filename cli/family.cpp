/*
 * Encodes a prepared text as Micro QR or rMQR and writes the symbol. RunSingle tries the text's
 * forms on one QrFamilyEncoder, remembers the one with the smallest area, and encodes that form
 * again before it prints the info lines and writes. The encoder holds only its latest attempt, so
 * FamilyError and FamilyInfo, which read it, must run right after the encode they are to describe.
 * Failures come back as a FamilyStatus and are turned into a message and an exit status here.
 */
#include "cli/family.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/encode.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/writers.h"
#include "encoder/qr_family.h"
#include "encoder/qr_segmentation.h"

namespace cli {

namespace {

// Hands the code back so that a caller can report and leave in one return statement.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "kvadriks-encode: %s\n", message.c_str());
    return code;
}

std::string Path(const Options& options) { return options.hasOutput ? options.output : "-"; }

std::string FamilyError(const QrFamilyEncoder& e, const Options& options, FamilyStatus status) {
    const bool micro = options.micro;
    const std::string kind = micro ? "Micro QR" : "rMQR";
    const std::string level = std::string("level ") + LevelLetter(options.level);
    switch (status) {
        case FamilyStatus::TooLong: {
            // Sizes by the names users know (M2, R11x43), not table numbers.
            auto name = [&](int32_t version) {
                // Micro QR versions are their own names, so 3 is M3. An rMQR version is a number
                // from 1 into a table from 0, so version 1 reads entry 0 and is named R7x43.
                if (micro) return "M" + std::to_string(version);
                const FamilyVersionInfo& size = RmqrTable[version - 1];
                return "R" + std::to_string(size.height) + "x" + std::to_string(size.width);
            };
            std::string where = options.version != 0 ? " in " + name(options.version) : "";
            const bool height = !micro && options.rmqrHeight != 0, width = !micro && options.rmqrWidth != 0;
            // A given height or width replaces or extends the place named in the message;
            // CheckCombination has refused either of them together with -v, so no version text is
            // lost.
            if (height) where = " at height " + std::to_string(options.rmqrHeight);
            if (width) where += (height ? " and width " : " at width ") + std::to_string(options.rmqrWidth);
            // A minimalVersion of 0 means that no size holds the text. The message then blames the
            // fixed height or width if there is one, and the level otherwise.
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
    // MicroQrTable is indexed by the version itself, RmqrTable by the version less one.
    std::snprintf(line, sizeof line, "data: %d of %d bits\n", int(e.UsedBits()),
                  int(FamilyDataBits(e.kind == SymbolKind::MicroQr ? MicroQrTable[e.ChosenVersion()]
                                                                   : RmqrTable[e.ChosenVersion() - 1],
                                     e.level)));
    return info + line;
}

// The ECI a form needs here: Shift JIS with a half-width katakana byte, which
// no Kanji segment holds, must say so (readers take a lone byte as Latin-1).
int32_t FormEci(const TextForm& form) {
    if (form.eci >= 0 || !form.declareShiftJis) return form.eci;
    // Whole double-byte characters are stepped over, so only a lone byte from 0x80 up asks for the
    // ECI. The bytes 0x88 0x9F give -1, while a single 0xB1 gives the Shift JIS designator.
    for (size_t i = 0; i < form.bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(form.bytes[i]);
        if (IsShiftJisLead(b))
            ++i;
        else if (b >= 0x80)
            return kEciShiftJis;
    }
    return -1;
}

int RunSingle(const Options& options, const PreparedText& text) {
    auto e = std::make_unique<QrFamilyEncoder>();
    e->kind = options.micro ? SymbolKind::MicroQr : SymbolKind::Rmqr;
    e->level = options.level;
    // rMQR has one fixed mask, so a --mask value is not passed on; CheckCombination has already
    // warned about it.
    e->mask = options.micro ? options.mask : -1;
    e->byteModeOnly = options.utf8;
    e->rmqrHeight = options.rmqrHeight;
    e->rmqrWidth = options.rmqrWidth;
    // -v as in QR Code: the smallest Micro QR version, exactly with --strict-version;
    // for rMQR the size (1 = R7x43 ... 32 = R17x139).
    const bool fixed = options.version != 0 && (options.strictVersion || options.rmqr);
    auto encode = [&](const TextForm& form) {
        // Set anew for each form, since the retry below may have left the version of -v here for
        // the form before. Zero lets the encoder choose.
        e->version = fixed ? options.version : 0;
        e->kanjiMode = form.kanjiMode;
        e->eciDesignator = options.rmqr ? FormEci(form) : -1;
        e->SetText(options.ignoreCase ? UpperCase(form.bytes, form.shiftJis) : form.bytes);
        FamilyStatus status = e->Encode();
        // Only Micro QR gets here, because a -v with rMQR is always fixed. With -v 3, a text that
        // fits M2 is encoded again at M3.
        if (status == FamilyStatus::Ok && !fixed && e->ChosenVersion() < options.version) {
            e->version = options.version;
            status = e->Encode();
        }
        return status;
    };
    // The forms it can carry (Micro QR: those without an ECI): the smallest
    // symbol, the earlier form on a tie; the first form's failure otherwise.
    const TextForm* best = nullptr;
    int32_t bestArea = 0;
    FamilyStatus firstFailure = FamilyStatus::Ok;
    for (const TextForm& form : text.forms) {
        // A form that needs an ECI is skipped, not failed, so firstFailure stays Ok when no form
        // could be tried at all.
        if (FormEci(form) >= 0 && options.micro) continue;
        const FamilyStatus status = encode(form);
        if (status != FamilyStatus::Ok) {
            if (firstFailure == FamilyStatus::Ok) firstFailure = status;
            continue;
        }
        // The strict comparison keeps the earlier form when two areas are equal.
        if (!best || e->Width() * e->Height() < bestArea) best = &form, bestArea = e->Width() * e->Height();
    }
    if (!best && firstFailure == FamilyStatus::Ok)
        return Fail(kExitBadText, "Micro QR carries no ECI: give ASCII or Shift JIS text (-k), or --encoding "
                              "utf8-noeci or raw for bytes without one, or use --rmqr");
    if (!best) {
        // The encoder now holds the last form tried, which may not be the one that failed first.
        // Encoding again up to the first form with that status gives FamilyError the
        // minimalVersion that belongs to the message.
        for (const TextForm& form : text.forms)
            if ((FormEci(form) < 0 || !options.micro) && encode(form) == firstFailure) break;
        return Fail(kExitBadText, FamilyError(*e, options, firstFailure));
    }
    // Later forms have overwritten the encoder since the best one was found, so it is encoded once
    // more before anything reads the symbol.
    encode(*best);
    for (const auto& warning : text.warnings) std::fprintf(stderr, "kvadriks-encode: warning: %s\n", warning.c_str());
    if (options.info) std::fputs(FamilyInfo(*e, *best).c_str(), stderr);
    std::string error;
    if (!WriteView(ViewOf(*e), options, Path(options), FileWrite{}, error)) return Fail(kExitOutput, error);
    return kExitOk;
}

}  // namespace

int RunFamily(const Options& options, const PreparedText& text) { return RunSingle(options, text); }

}  // namespace cli
