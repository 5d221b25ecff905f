/*
 * Drives the encoder for one prepared text and puts the outcome into words. EncodeText runs the
 * text's forms through EncodeForm, which takes the settings from ConfigureEncoder, encodes, and
 * turns the encoder's size and Kanji exceptions into one-line messages. The QrEncoder is the
 * shared state: an encode leaves its version, mask and ECI there, and SymbolInfo and BoostLevel
 * read them, so both need a finished encode first. BoostLevel encodes again, so info lines that
 * are to describe the final symbol belong after it.
 */
#include "cli/encode.h"

#include <cstdio>

#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"

namespace cli {

namespace {

// Where the Shift JIS double-byte code breaks: a lead byte of the Kanji
// ranges followed by no byte, or by one that Kanji mode cannot pair with it.
std::string FindBrokenDoubleByte(const std::string& text) {
    // The walk goes character by character: a good pair is stepped over whole, so its trail byte
    // is not mistaken for a lead byte. Positions in the messages count from 1, and an empty string
    // comes back when nothing is broken.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (!IsKanjiLead(lead)) continue;
        char where[96];
        // A lead byte in last place has no partner and must be caught before text[i + 1] is read
        // as one.
        if (i + 1 == text.size()) {
            std::snprintf(where, sizeof where, " at byte %zu: lead byte 0x%02X ends the text", i + 1, unsigned(lead));
            return where;
        }
        const auto trail = static_cast<uint8_t>(text[i + 1]);
        if (KanjiValue(lead, trail) < 0) {
            std::snprintf(where, sizeof where, " at byte %zu: 0x%02X 0x%02X is not a Shift JIS character", i + 1,
                          unsigned(lead), unsigned(trail));
            return where;
        }
        ++i;
    }
    return "";
}

}  // namespace

std::string UpperCase(std::string text, bool shiftJis) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        // The extra step jumps over the trail byte. The pair 0x83 0x61 ends in the code of "a";
        // turning that into 0x41 would name another character.
        if (shiftJis && IsShiftJisLead(uint8_t(c)))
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

std::string ConfigureEncoder(QrEncoder& encoder, const Options& options, const TextForm& text) {
    encoder.level = options.level;
    encoder.moduleSize = options.moduleSize;
    encoder.mask = options.mask;
    // -v is the smallest version, as in qrencode; with --strict-version the only one.
    const bool fixed = options.version != 0 && options.strictVersion;
    // With -v alone the encoder still picks the version itself; EncodeForm raises it to -v
    // afterwards when the text came out smaller.
    encoder.autoVersion = !fixed;
    if (fixed) encoder.version = options.version;
    encoder.maxVersion = options.maxVersion;
    encoder.byteModeOnly = options.utf8;
    encoder.segmentation = options.greedy ? Segmentation::Greedy : Segmentation::Optimal;
    encoder.eciDesignator = text.eci;
    encoder.kanjiMode = text.kanjiMode;
    // Zero means no structured append, so SymbolInfo neither prints the append line nor counts its
    // header bits.
    encoder.appendCount = 0;
    return options.ignoreCase ? UpperCase(text.bytes, text.shiftJis) : text.bytes;
}

namespace {

// One form of the text through the encoder.
bool EncodeForm(QrEncoder& encoder, const Options& options, const TextForm& text, std::string& error) {
    const std::string& bytes = text.bytes;
    const bool fixed = options.version != 0 && options.strictVersion;
    encoder.SetText(ConfigureEncoder(encoder, options, text));
    const std::string level = std::string("level ") + LevelLetter(options.level);
    try {
        encoder.Encode();
        if (text.declareShiftJis && encoder.eciDesignator < 0 && ShiftJisOutsideKanjiMode(encoder, bytes)) {
            // The fewest bits put a double-byte character in byte mode, which
            // then needs ECI 20; the phone's rule may keep every one in Kanji
            // mode without it, as Japanese phones read best, and wins a tie.
            int32_t kanjiVersion = 41;
            if (encoder.segmentation == Segmentation::Optimal) {
                encoder.segmentation = Segmentation::Greedy;
                try {
                    encoder.Encode();
                    if (!ShiftJisOutsideKanjiMode(encoder, bytes)) kanjiVersion = encoder.version;
                } catch (const EVyQRVerSizeOver&) {
                }
                encoder.segmentation = Segmentation::Optimal;
            }
            encoder.eciDesignator = kEciShiftJis;
            encoder.Encode();
            // 41 is above every QR Code version, so without a Kanji-only symbol this test fails
            // and ECI 20 stays. With version 4 by the phone's rule and 4 with ECI 20, the tie goes
            // to the greedy form without ECI.
            if (kanjiVersion <= encoder.version) {
                encoder.eciDesignator = -1;
                encoder.segmentation = Segmentation::Greedy;
                encoder.Encode();
            }
        }
        // With -v 5, a text that fits version 3 is encoded again at exactly 5, while one that
        // needs 7 keeps 7.
        if (!fixed && encoder.version < options.version) {
            encoder.autoVersion = false;
            encoder.version = options.version;
            encoder.Encode();
        }
    } catch (const EVyQRVerSizeOver&) {
        // A minimalVersion above 40 means that no QR Code version is large enough, so no number is
        // given.
        std::string needs = encoder.minimalVersion > 40
                                ? "no version holds it at this level"
                                : "it needs version " + std::to_string(encoder.minimalVersion);
        if (fixed)
            error = "text too long for " + level + " at version " + std::to_string(options.version) + " (" + needs + ")";
        else
            error = "text too long for " + level + " (largest version " + std::to_string(options.maxVersion) + "; " +
                    needs + ")";
        return false;
    } catch (const EVyQRKanjiCode&) {
        error = BrokenDoubleByteMessage(bytes);
        return false;
    }
    return true;
}

}  // namespace

bool EncodeText(QrEncoder& encoder, const Options& options, PreparedText& text, std::string& error) {
    // The smallest symbol of the forms, the earlier form on a tie; the
    // preferred form's message when none fits.
    size_t best = text.forms.size(), last = best;
    int32_t bestVersion = 41;
    for (size_t i = 0; i < text.forms.size(); ++i) {
        std::string formError;
        if (!EncodeForm(encoder, options, text.forms[i], formError)) {
            // Only the first message is kept, so the caller must pass error in empty.
            if (error.empty()) error = formError;
            continue;
        }
        last = i;
        // Starting from 41, the first form that encodes is taken; after it only a strictly smaller
        // version replaces it, so versions 5, 4 and 4 choose the second form.
        if (encoder.version < bestVersion) best = i, bestVersion = encoder.version;
    }
    if (best == text.forms.size()) return false;
    error.clear();
    text.chosen = best;
    return best == last || EncodeForm(encoder, options, text.forms[best], error);
}

std::string TextInfo(const TextForm& form, int32_t eci) {
    // The ECI comes apart from the form because the encoder may end with one the form did not ask
    // for, such as the ECI 20 that EncodeForm adds.
    char line[96];
    if (eci >= 0)
        std::snprintf(line, sizeof line, "text: %s, ECI %d (%d bits)\n", form.form, int(eci), int(EciHeaderBits(eci)));
    else
        std::snprintf(line, sizeof line, "text: %s, no ECI\n", form.form);
    return line;
}

std::string SymbolInfo(const QrEncoder& encoder, const PreparedText& prepared) {
    const TextForm& text = prepared.Chosen();
    static const char* const kModes[] = {"Numeric", "Alphanumeric", "Byte", "Kanji"};
    static const char* const kUnits[] = {"digits", "characters", "bytes", "bytes"};
    char line[160];
    std::snprintf(line, sizeof line, "version %d (%dx%d modules), level %c, mask %d\n", int(encoder.version),
                  int(encoder.Size()), int(encoder.Size()), LevelLetter(encoder.level), int(encoder.mask));
    std::string info = line;
    if (encoder.appendCount > 0) {
        std::snprintf(line, sizeof line, "structured append: symbol %d of %d, parity %d (%d bits)\n",
                      int(encoder.appendIndex + 1), int(encoder.appendCount), int(encoder.appendParity),
                      int(kAppendHeaderBits));
        info += line;
    }
    // The sum starts with the ECI and append headers; the segment visit below adds the bits of
    // each segment.
    int32_t used = EciHeaderBits(encoder.eciDesignator) + (encoder.appendCount > 0 ? kAppendHeaderBits : 0);
    info += TextInfo(text, encoder.eciDesignator);
    info += encoder.byteModeOnly                                ? "segmentation: one byte segment\n"
            : encoder.segmentation == Segmentation::Optimal ? "segmentation: fewest bits\n"
                                                             : "segmentation: greedy\n";
    encoder.VisitSegments([&](EncodingMode mode, int32_t count, int32_t bits) {
        int m = static_cast<int>(mode) & 3;
        std::string unit = kUnits[m];
        // Each unit name ends in "s", so dropping the last letter gives "1 digit" or "1 byte".
        if (count == 1) unit.pop_back();
        std::snprintf(line, sizeof line, "segment %s: %d %s, %d bits\n", kModes[m], int(count), unit.c_str(),
                      int(bits));
        info += line;
        used += bits;
    });
    // Capacity counts data codewords only, 8 bits each. Version 1 at level M has 16 of them, 128
    // bits, so 64 used bits print as 50%.
    const int32_t capacity = 8 * VersionTable[encoder.version].levels[static_cast<int>(encoder.level)].dataCodewords;
    std::snprintf(line, sizeof line, "data: %d of %d bits (%d%%)\n", int(used), int(capacity),
                  capacity ? int(100 * int64_t(used) / capacity) : 0);
    return info + line;
}

void BoostLevel(QrEncoder& encoder, const Options& options) {
    const ErrorCorrectionLevel chosen = encoder.level;
    const bool autoVersion = encoder.autoVersion;
    const int32_t version = encoder.version;
    // With the version fixed, a level that is too much throws instead of growing the symbol. From
    // M the loop tries H, then Q, and stops at the first that encodes. The caller's autoVersion is
    // put back on both ways out.
    encoder.autoVersion = false;
    for (int level = int(ErrorCorrectionLevel::H); level > int(chosen); --level) {
        encoder.level = ErrorCorrectionLevel(level);
        encoder.version = version;
        encoder.mask = options.mask;  // the last encode left its choice there
        try {
            encoder.Encode();
            encoder.autoVersion = autoVersion;
            return;
        } catch (const EVyQRVerSizeOver&) {
            // Not at this level; the next one down.
        }
    }
    // Nothing higher fits: the symbol as it was.
    encoder.level = chosen;
    // The failed tries changed level, version and mask, so all three are set back before the last
    // encode. This path also runs when the level was H already and the loop had nothing to try.
    encoder.version = version;
    encoder.mask = options.mask;
    encoder.Encode();
    encoder.autoVersion = autoVersion;
}

}  // namespace cli
