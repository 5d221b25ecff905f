// Structured append: one text spread over up to 16 QR Code symbols of one
// version and level, each with the 20-bit header (mode 0011, its position,
// the count less one, the parity of the whole text). The planner chooses the
// split; QrEncoder writes each part with the header it is given.
#pragma once

#include <cstdint>
#include <string_view>

#include "encoder/qr_encoder.h"

enum class AppendStatus : int32_t {
    Ok = 0,
    TooLong,     // more than 16 symbols of the version (or of version 40) would be needed
    BadSetting,  // version, level or ECI designator out of range
};

// Short English text for a status, for messages.
const char* AppendStatusText(AppendStatus status);

// The parity byte: every byte of the whole text XORed together.
int32_t StructuredAppendParity(std::string_view text);

class StructuredAppendPlanner {
public:
    static constexpr int32_t kMaxSymbols = 16;
    static constexpr int32_t kHeaderBits = 20;

    ErrorCorrectionLevel level = ErrorCorrectionLevel::M;
    // 1-40: as many symbols of this version as the text needs (the fewest);
    // 0: the smallest version that holds the text in the fewest symbols.
    int32_t version = 0;
    int32_t eciDesignator = -1;  // as QrEncoder's; repeated in every symbol
    bool kanjiMode = true;       // as QrEncoder's

    // Splits the text (borrowed for the call only). A part never ends between
    // the two bytes of a double-byte character.
    AppendStatus Plan(std::string_view text);

    // The plan of the last Plan that returned Ok.
    int32_t Count() const { return count; }
    int32_t Version() const { return chosenVersion; }
    int32_t Parity() const { return parity; }
    // Part i of the text given to Plan.
    int32_t PartStart(int32_t i) const { return start[i]; }
    int32_t PartLength(int32_t i) const { return start[i + 1] - start[i]; }

    // Sets encoder up for part i: its header, the version, the level, the ECI
    // and the fewest-bits segmentation the plan counted with; then its text.
    void Prepare(QrEncoder& encoder, std::string_view text, int32_t i) const;

private:
    // Longest part from pos that one symbol of version v holds; 0 if none.
    int32_t LongestPart(const uint8_t* text, int32_t pos, int32_t length, int32_t v);
    // Symbols of version v the text needs, stopping past limit; fills start.
    int32_t Split(const uint8_t* text, int32_t length, int32_t v, int32_t limit);

    int32_t count = 0;
    int32_t chosenVersion = 0;
    int32_t parity = 0;
    int32_t start[kMaxSymbols + 2] = {};
    uint8_t work[QrEncoder::kMaxInput + 1];
    uint8_t plan[QrEncoder::kMaxInput];
};
