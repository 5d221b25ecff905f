#include "cli/encode.h"

#include <cstdio>

#include "cli/encode_plan.h"
#include <kvadriks/kvadriks.h>

namespace cli {

namespace {

// Where the Shift JIS double-byte code breaks: a lead byte of the Kanji
// ranges followed by no byte, or by one that Kanji mode cannot pair with it.
std::string FindBrokenDoubleByte(const std::string& text) {
    const ptrdiff_t at = kvadriks::BrokenDoubleByte(text);
    if (at < 0) return "";
    const size_t i = size_t(at);
    const auto lead = static_cast<uint8_t>(text[i]);
    char where[96];
    if (i + 1 == text.size())
        std::snprintf(where, sizeof where, " at byte %zu: lead byte 0x%02X ends the text", i + 1, unsigned(lead));
    else
        std::snprintf(where, sizeof where, " at byte %zu: 0x%02X 0x%02X is not a Shift JIS character", i + 1,
                      unsigned(lead), unsigned(static_cast<uint8_t>(text[i + 1])));
    return where;
}

}  // namespace

std::string UpperCase(std::string text, bool shiftJis) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        if (shiftJis && kvadriks::IsShiftJisLead(uint8_t(c)))
            ++i;
        else if (c >= 'a' && c <= 'z')
            text[i] = char(c - 'a' + 'A');
    }
    return text;
}

// The letters stand in the order of the enum values, so 2 gives Q, and ParseLevel counts on the
// same order. The & 3 keeps the index inside the four letters.
char LevelLetter(ErrorCorrectionLevel level) { return "LMQH"[static_cast<int>(level) & 3]; }

std::string BrokenDoubleByteMessage(const std::string& bytes) {
    return "broken double-byte code in the text" + FindBrokenDoubleByte(bytes);
}

namespace {

// One request through the encoder, raised to -v's version when smaller.
// 0 when it is encoded; else, with the message, the version it needs: 41
// when none holds it, 42 when the text cannot be written at all.
int32_t EncodeRequestOnce(QrEncoder& encoder, const EncodePlan& plan, const EncodeRequest& request,
                          std::string& error) {
    const Options& options = plan.Settings();
    const bool fixed = options.version != 0 && options.strictVersion;
    const std::string level = std::string("level ") + LevelLetter(options.level);
    try {
        plan.Apply(encoder, request);
        encoder.Encode();
        if (!fixed && encoder.version < options.version) {
            plan.Apply(encoder, request);
            encoder.autoVersion = false;
            encoder.version = options.version;
            encoder.Encode();
        }
    } catch (const EVyQRVerSizeOver&) {
        std::string needs = encoder.minimalVersion > 40
                                ? "no version holds it at this level"
                                : "it needs version " + std::to_string(encoder.minimalVersion);
        if (fixed)
            error = "text too long for " + level + " at version " + std::to_string(options.version) + " (" + needs + ")";
        else
            error = "text too long for " + level + " (largest version " + std::to_string(options.maxVersion) + "; " +
                    needs + ")";
        return encoder.minimalVersion > 40 ? 41 : encoder.minimalVersion;
    } catch (const EVyQRKanjiCode&) {
        error = BrokenDoubleByteMessage(request.bytes);
        return 42;
    }
    return 0;
}

// --boost: the symbol again at the highest level its version still holds
// the text at (it keeps its size and gets more robust); as it was when none.
void BoostLevel(QrEncoder& encoder, const EncodePlan& plan, const EncodeRequest& request) {
    const int32_t version = encoder.version;
    for (int level = int(ErrorCorrectionLevel::H); level >= int(plan.Settings().level); --level) {
        plan.Apply(encoder, request);
        encoder.level = ErrorCorrectionLevel(level);
        encoder.autoVersion = false;
        encoder.version = version;
        try {
            encoder.Encode();
            return;
        } catch (const EVyQRVerSizeOver&) {
            // Not at this level; the next one down.
        }
    }
}

}  // namespace

bool EncodeText(QrEncoder& encoder, const Options& options, PreparedText& text, std::string& error) {
    // The smallest symbol of the requests, the earlier one on a tie; when
    // none fits, the message of the one that needs the smallest version.
    const EncodePlan plan(options, text, Carrier::Qr);
    const auto& requests = plan.Requests();
    int32_t fewestNeeded = 43;
    const size_t best = plan.Choose([&](const EncodeRequest& request) -> int64_t {
        std::string failure;
        if (const int32_t needs = EncodeRequestOnce(encoder, plan, request, failure)) {
            if (needs < fewestNeeded) error = failure, fewestNeeded = needs;
            return -1;
        }
        return encoder.version;
    });
    if (best == EncodePlan::npos) return false;
    error.clear();
    text.chosen = requests[best].form;
    // The encoder holds the last request's attempt, which may have failed.
    if (best + 1 != requests.size() && EncodeRequestOnce(encoder, plan, requests[best], error)) return false;
    if (options.boost) BoostLevel(encoder, plan, requests[best]);
    return true;
}

std::string TextInfo(const TextForm& form, int32_t eci) {
    char line[96];
    if (eci >= 0)
        std::snprintf(line, sizeof line, "text: %s, ECI %d (%d bits)\n", form.form, int(eci), int(kvadriks::EciHeaderBits(eci)));
    else
        std::snprintf(line, sizeof line, "text: %s, no ECI\n", form.form);
    return line;
}

std::string SymbolInfo(const QrEncoder& encoder, const PreparedText& prepared, const AppendPlace* place) {
    const TextForm& text = prepared.Chosen();
    static const char* const kModes[] = {"Numeric", "Alphanumeric", "Byte", "Kanji"};
    static const char* const kUnits[] = {"digits", "characters", "bytes", "bytes"};
    char line[160];
    std::snprintf(line, sizeof line, "version %d (%dx%d modules), level %c, mask %d\n", int(encoder.version),
                  int(encoder.Size()), int(encoder.Size()), LevelLetter(encoder.level), int(SymbolMask(encoder)));
    std::string info = line;
    if (place) {
        std::snprintf(line, sizeof line, "structured append: symbol %d of %d, parity %d (%d bits)\n",
                      int(place->index + 1), int(place->count), int(place->parity), int(kvadriks::kAppendHeaderBits));
        info += line;
    }
    int32_t used = kvadriks::EciHeaderBits(encoder.eciDesignator) + (place ? kvadriks::kAppendHeaderBits : 0);
    info += TextInfo(text, encoder.eciDesignator);
    info += encoder.byteModeOnly                                ? "segmentation: one byte segment\n"
            : encoder.segmentation == Segmentation::Greedy ? "segmentation: greedy\n"
                                                            : "segmentation: fewest bits\n";
    encoder.VisitSegments([&](EncodingMode mode, int32_t count, int32_t bits) {
        int m = static_cast<int>(mode) & 3;
        std::string unit = kUnits[m];
        if (count == 1) unit.pop_back();
        std::snprintf(line, sizeof line, "segment %s: %d %s, %d bits\n", kModes[m], int(count), unit.c_str(),
                      int(bits));
        info += line;
        used += bits;
    });
    const int32_t capacity = kvadriks::DataBits(encoder.version, encoder.level);
    std::snprintf(line, sizeof line, "data: %d of %d bits (%d%%)\n", int(used), int(capacity),
                  capacity ? int(100 * int64_t(used) / capacity) : 0);
    return info + line;
}

}  // namespace cli
