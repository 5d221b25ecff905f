// StructuredAppend: one text over up to 16 QR Code model 2 symbols of one
// version and level, each starting with the sequence header (its index, the
// symbol count and the parity of the whole text). Plan cuts the text once;
// each symbol is then encoded into the caller's QrEncoder. Nothing allocates.
#pragma once

#include <cstdint>
#include <string_view>

#include "encoder/qr_encoder.h"
#include "encoder/qr_export.h"

namespace kvadriks {

enum class AppendStatus : int32_t {
    Ok = 0,
    TooManySymbols,   // more than 16 symbols at the version (or at every version allowed)
    VersionTooSmall,  // the fixed version cannot hold one character with the header
    BadDoubleByte,    // a broken Shift JIS double-byte character (Kanji mode cannot write it)
    BadSetting,       // version outside 0-40, or the encoder's settings fit no symbol
};

// Short English text for a status, for messages.
KVADRIKS_QR_API const char* AppendStatusText(AppendStatus status);

// The parity byte: every byte of the whole text XORed together.
KVADRIKS_QR_API int32_t StructuredAppendParity(std::string_view text);

class StructuredAppend {
public:
    static constexpr int32_t kMaxSymbols = 16;

    // Cuts text for the encoder's level, segmentation, ECI and byte-mode
    // settings. version 0: the smallest version up to encoder.maxVersion that
    // spreads the text over the fewest symbols; 1-40: that version, with as
    // many symbols as it needs. A text that one symbol holds is one symbol
    // without the header. Every cut falls between characters: Shift JIS
    // double-byte characters (UTF-8 sequences with ECI 26, or in a text that
    // is valid UTF-8 without an ECI) stay whole. The text is borrowed until
    // the last EncodeSymbol. The encoder's text is overwritten; every
    // setting is left as it was.
    KVADRIKS_QR_API AppendStatus Plan(QrEncoder& encoder, std::string_view text, int32_t version = 0);

    // The plan; valid after Plan returned Ok.
    int32_t Count() const { return count; }
    int32_t Version() const { return version; }
    int32_t Parity() const { return parity; }
    std::string_view Part(int32_t i) const {
        return text.substr(size_t(starts[i]), size_t(starts[i + 1] - starts[i]));
    }
    // After TooManySymbols or VersionTooSmall: the smallest version that holds
    // the text in at most 16 symbols; 41 when none does.
    int32_t MinimalVersion() const { return minimalVersion; }

    // Encodes symbol i (0 to Count() - 1) into encoder, which must carry the
    // settings Plan saw; raises as QrEncoder::Encode does. The part's text,
    // the plan's version and the symbol's header hold for this one Encode
    // only: afterwards mask, autoVersion and the structured append fields are
    // back as the caller set them (so with mask -1 each symbol gets its own
    // lowest-penalty mask, and a later plain Encode writes no header), and
    // version is the symbol's, as after any Encode. The mask the symbol
    // carries is in its format information.
    KVADRIKS_QR_API void EncodeSymbol(QrEncoder& encoder, int32_t i) const;

private:
    // Cuts the text into symbols of version v, at most limit of them; returns
    // how many (limit + 1: more), 0 when a character does not fit alone.
    int32_t Split(QrEncoder& encoder, int32_t v, int32_t limit);
    bool PartFits(QrEncoder& encoder, int32_t v, int32_t begin, int32_t end) const;
    // Length of the character at pos: 1, or 2-4 for a character kept whole.
    int32_t CharacterLength(int32_t pos) const;

    std::string_view text;
    int32_t starts[kMaxSymbols + 1] = {};
    int32_t count = 0;
    int32_t version = 0;
    int32_t parity = 0;
    int32_t minimalVersion = 41;
    enum class Characters : int32_t { Bytes, ShiftJis, Utf8 } characters = Characters::Bytes;
};

}  // namespace kvadriks

#ifdef KVADRIKS_GLOBAL_NAMES
using kvadriks::AppendStatus;
using kvadriks::AppendStatusText;
using kvadriks::StructuredAppend;
using kvadriks::StructuredAppendParity;
#endif
