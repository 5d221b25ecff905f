// QrFamilyEncoder: settings, size choice, data stream, error correction and
// codeword placement, shared by Micro QR and rMQR.
#include <algorithm>
#include <cstring>

#include "encoder/qr_family.h"
#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"

namespace kvadriks {

namespace {

// Turns a text into a finished Micro QR or rMQR matrix, with the sizes and capacities taken from
// one row of the version tables. Encode settles the version, then runs its stages in a fixed order
// over shared members: the segment plan becomes dataCodewords, these are joined with their check
// codewords in finalCodewords, and those bits fill the modules the function patterns leave free,
// before masking and the format information. ChooseVersion leaves chosen and segmentPlan for the
// later stages, so text and settings must not change in between.
constexpr int32_t kRmqrWidths[6] = {27, 43, 59, 77, 99, 139};

// rMQR rows by area, smallest first; of two equal areas the taller first.
constexpr int32_t kRmqrByArea[32] = {10, 0, 16, 5, 1, 11, 6, 2, 17, 22, 12, 7, 3, 27, 18, 13,
                                     23, 8, 4, 19, 28, 14, 24, 9, 20, 29, 25, 15, 30, 21, 26, 31};

}  // namespace

// The switch has no default, so a compiler can warn of a status added without a text; the last
// return serves values outside the enumeration.
const char* FamilyStatusText(FamilyStatus status) {
    switch (status) {
        case FamilyStatus::Ok: return "ok";
        case FamilyStatus::TooLong: return "the text does not fit any allowed size at this level";
        case FamilyStatus::LevelUnavailable: return "the symbol has no such error-correction level";
        case FamilyStatus::ModeUnavailable: return "the version cannot write these characters";
        case FamilyStatus::BadSetting: return "version, height, width, mask or ECI designator out of range";
        case FamilyStatus::EciUnavailable: return "Micro QR carries no ECI";
    }
    return "unknown status";
}

int32_t FamilyDataBits(const FamilyVersionInfo& info, ErrorCorrectionLevel level) {
    const int32_t k = info.dataCodewords[int32_t(level)];
    // A row marks a level it lacks by 0 data codewords. That must be caught before the half
    // codeword is taken off, or the result could be -4. With 3 codewords, the last one half, the
    // capacity is 8 * 3 - 4 = 20 bits.
    if (k == 0) return 0;
    return 8 * k - (info.halfLastCodeword ? 4 : 0);
}

QrFamilyEncoder::QrFamilyEncoder() {
    std::memset(inputText, 0, sizeof inputText);
    std::memset(dataCodewords, 0, sizeof dataCodewords);
    std::memset(ecCodewords, 0, sizeof ecCodewords);
    std::memset(finalCodewords, 0, sizeof finalCodewords);
    std::memset(modules, 0, sizeof modules);
}

void QrFamilyEncoder::SetText(std::string_view text) {
    // Only kMaxInput bytes are kept, but inputLength records the full length, capped at INT32_MAX.
    // That is how ChooseVersion notices an overlong text and reports TooLong instead of encoding
    // its beginning.
    const size_t copied = text.size() < size_t(kMaxInput) ? text.size() : size_t(kMaxInput);
    std::memcpy(inputText, text.data(), copied);
    inputLength = text.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(text.size());
}

// The row is the version itself for Micro QR (1-4) but version - 1 for rMQR (0-31). Nothing is
// checked here; CheckSettings bounds the version beforehand.
const FamilyVersionInfo& QrFamilyEncoder::Info(int32_t row) const {
    return kind == SymbolKind::MicroQr ? MicroQrTable[row] : RmqrTable[row];
}

// The shared planner with this version's modes and widths; Kanji mode on
// the valid double-byte characters, as in QR Code: without an ECI or with
// ECI 20. The ECI header's bits (a 3-bit mode) are added.
int32_t QrFamilyEncoder::Segmentate(int32_t row) {
    const FamilyVersionInfo& info = Info(row);
    // Count widths left at 0 belong to modes this version lacks or byteModeOnly rules out. Each
    // call plans into the same segmentPlan, so the plan is that of the row asked for last.
    SegmentCosts costs{info.modeBits, {0, 0, 0, 0}};
    for (int32_t m = 0; m < info.modeCount; ++m)
        if (!byteModeOnly || m == int32_t(EncodingMode::Byte)) costs.countBits[m] = info.countBits[m];
    const bool kanji = kanjiMode && (eciDesignator < 0 || eciDesignator == 20);
    const int32_t bits = PlanOptimalSegments(inputText, inputLength, costs, kanji, segmentWork, segmentPlan,
                                             segmentation == Segmentation::OptimalKanji);
    // A negative result means no segmentation and must be returned as it is: adding the header's
    // bits could make it look like a valid length.
    if (bits < 0 || eciDesignator < 0) return bits;
    return bits + EciHeaderBits(eciDesignator) - 1;
}

// Reads chosen and segmentPlan, so it needs a successful ChooseVersion for the current text.
// Counts are in bytes, also for Kanji, where a character takes two. The ECI header is not visited.
void QrFamilyEncoder::ForEachSegment(QrEncoder::SegmentVisitor visit, void* context) const {
    const FamilyVersionInfo& info = Info(chosen);
    SegmentCosts costs{info.modeBits, {0, 0, 0, 0}};
    for (int32_t m = 0; m < info.modeCount; ++m) costs.countBits[m] = info.countBits[m];
    const int32_t length = inputLength < kMaxInput ? inputLength : kMaxInput;
    for (int32_t pos = 0; pos < length;) {
        const auto mode = EncodingMode(segmentPlan[pos] & SegmentPlan::ModeMask);
        const int32_t count = PlannedSegmentLength(segmentPlan, pos, length);
        visit(context, mode, count, SegmentBitsFor(costs, mode, count));
        pos += count;
    }
}

// Micro QR names are indexed by version, with an empty slot 0, and rMQR names by row from 0. The
// strings are static, so the pointer outlives the encoder.
const char* QrFamilyEncoder::VersionName() const {
    static const char* const kMicro[5] = {"", "M1", "M2", "M3", "M4"};
    static const char* const kRmqr[32] = {
        "R7x43",  "R7x59",  "R7x77",  "R7x99",  "R7x139",  "R9x43",  "R9x59",  "R9x77",
        "R9x99",  "R9x139", "R11x27", "R11x43", "R11x59",  "R11x77", "R11x99", "R11x139",
        "R13x27", "R13x43", "R13x59", "R13x77", "R13x99",  "R13x139", "R15x43", "R15x59",
        "R15x77", "R15x99", "R15x139", "R17x43", "R17x59", "R17x77", "R17x99", "R17x139"};
    if (kind == SymbolKind::MicroQr) return chosen >= 1 && chosen <= 4 ? kMicro[chosen] : "";
    return chosen >= 0 && chosen < 32 ? kRmqr[chosen] : "";
}

// The level is checked first because it later indexes the table's columns. The mask is checked for
// Micro QR alone, as rMQR has just one. Level L with a Micro QR version that lacks it passes here
// and is refused once a row is looked at.
FamilyStatus QrFamilyEncoder::CheckSettings() const {
    const int32_t lv = int32_t(level);
    if (lv < 0 || lv > 3 || eciDesignator < -1 || eciDesignator > 999999) return FamilyStatus::BadSetting;
    if (kind == SymbolKind::MicroQr) {
        if (eciDesignator >= 0) return FamilyStatus::EciUnavailable;
        if (version < 0 || version > 4 || mask < -1 || mask > 3) return FamilyStatus::BadSetting;
        if (level == ErrorCorrectionLevel::H) return FamilyStatus::LevelUnavailable;
        return FamilyStatus::Ok;
    }
    if (kind != SymbolKind::Rmqr || version < 0 || version > 32) return FamilyStatus::BadSetting;
    if (rmqrHeight != 0 && (rmqrHeight < 7 || rmqrHeight > 17 || rmqrHeight % 2 == 0))
        return FamilyStatus::BadSetting;
    // Height and width are checked one by one, so a pair that no row has, such as 7 by 27, passes.
    // With version 0 the search then matches no row and ChooseVersion returns TooLong.
    if (rmqrWidth != 0 && std::find(kRmqrWidths, kRmqrWidths + 6, rmqrWidth) == kRmqrWidths + 6)
        return FamilyStatus::BadSetting;
    if (level != ErrorCorrectionLevel::M && level != ErrorCorrectionLevel::H) return FamilyStatus::LevelUnavailable;
    return FamilyStatus::Ok;
}

// Lets ChooseVersion tell a text the version can never write from one that is merely too long.
// Modes are counted from Numeric upwards, so modeCount 1 means digits alone and 2 adds the
// alphanumeric set: "12A" fails with 1 and passes with 2.
bool QrFamilyEncoder::ModesCover(int32_t row) const {
    const int32_t modes = Info(row).modeCount;
    if (byteModeOnly) return modes > int32_t(EncodingMode::Byte);
    if (modes > int32_t(EncodingMode::Byte)) return true;
    for (int32_t i = 0; i < inputLength && i < kMaxInput; ++i) {
        const int32_t c = inputText[i];
        if (c >= '0' && c <= '9') continue;
        // The test for c < 128 comes before the lookup, so bytes from 128 on never index the
        // table.
        if (modes > 1 && c < 128 && AlnumValueTable[size_t(c)] >= 0) continue;
        return false;
    }
    return true;
}

bool QrFamilyEncoder::Fits(int32_t row) {
    const int32_t capacity = FamilyDataBits(Info(row), level);
    if (capacity == 0) return false;
    // No mode writes a byte in less than 10/3 bits (digits): the sizes far
    // too small go without planning.
    if (int64_t(10) * inputLength > int64_t(3) * capacity) return false;
    const int32_t bits = Segmentate(row);
    return bits >= 0 && bits <= capacity;
}

FamilyStatus QrFamilyEncoder::ChooseVersion() {
    // Reset first, so a call that fails on its settings does not leave the previous text's answer.
    minimalVersion = 0;
    const FamilyStatus settings = CheckSettings();
    if (settings != FamilyStatus::Ok) return settings;
    const bool micro = kind == SymbolKind::MicroQr;
    const bool tooLong = inputLength > kMaxInput;

    // The smallest size that holds the text with the other settings.
    int32_t best = -1;
    if (!tooLong) {
        // Stops at the first row that fits, so the order of the rows decides what "smallest"
        // means. The height and width filters apply with version 0 only; for a fixed version
        // minimalVersion is sought among all rMQR sizes.
        for (int32_t i = 0; i < (micro ? 4 : 32) && best < 0; ++i) {
            const int32_t row = micro ? i + 1 : kRmqrByArea[i];
            const FamilyVersionInfo& info = Info(row);
            if (!micro && version == 0 && rmqrHeight != 0 && info.height != rmqrHeight) continue;
            if (!micro && version == 0 && rmqrWidth != 0 && info.width != rmqrWidth) continue;
            if (Fits(row)) best = row;
        }
    }
    // rMQR versions count from 1, as the setting does.
    if (best >= 0) minimalVersion = micro ? best : best + 1;

    if (version == 0) {
        if (best < 0) return FamilyStatus::TooLong;
        chosen = best;
    } else {
        chosen = micro ? version : version - 1;
        const FamilyVersionInfo& info = Info(chosen);
        if (info.dataCodewords[int32_t(level)] == 0) return FamilyStatus::LevelUnavailable;
        // Must come before ModesCover and Segmentate: beyond kMaxInput, inputLength is larger than
        // what inputText holds.
        if (tooLong) return FamilyStatus::TooLong;
        if (!ModesCover(chosen)) return FamilyStatus::ModeUnavailable;
        const int32_t bits = Segmentate(chosen);
        usedBits = bits;  // what the text needs, also when it does not fit
        if (bits < 0 || bits > FamilyDataBits(info, level)) return FamilyStatus::TooLong;
    }
    // The segment arrays must hold the chosen version's segmentation.
    usedBits = Segmentate(chosen);
    return FamilyStatus::Ok;
}

// The order of the stages matters. The patterns must be marked Function before PlaceCodewords,
// which skips such modules, and masking needs the placed data bits. The format follows the choice
// of the mask. A failing status returns before the codewords and modules are touched, so they
// still hold the previous symbol.
FamilyStatus QrFamilyEncoder::Encode() {
    const FamilyStatus status = ChooseVersion();
    if (status != FamilyStatus::Ok) return status;
    const FamilyVersionInfo& info = Info(chosen);
    width = info.width;
    height = info.height;
    WriteDataStream();
    ComputeErrorCorrection();
    ClearMatrix();
    if (kind == SymbolKind::MicroQr) {
        DrawMicroQrPatterns();
        PlaceCodewords();
        SelectMicroQrMask();
        WriteMicroQrFormat();
    } else {
        DrawRmqrPatterns();
        PlaceCodewords();
        chosenMask = 0;  // the one mask: (row / 2 + column / 3) even, Micro QR's pattern 1
        ApplyMask(1);
        WriteRmqrFormat();
    }
    return FamilyStatus::Ok;
}

// Writes the low n bits of value, highest first. It can only set bits, so the buffer must be
// zeroed beforehand, and it checks no bounds: the fit was settled by ChooseVersion. At streamBit
// 3, PutBits(4, 5) sets bits 4 and 6 of the byte, adding 0x0A.
void QrFamilyEncoder::PutBits(int32_t n, int32_t value) {
    for (int32_t i = n - 1; i >= 0; --i) {
        if ((value >> i) & 1) dataCodewords[streamBit >> 3] |= uint8_t(0x80 >> (streamBit & 7));
        ++streamBit;
    }
}

void QrFamilyEncoder::WriteDataStream() {
    const FamilyVersionInfo& info = Info(chosen);
    const bool micro = kind == SymbolKind::MicroQr;
    const int32_t capacity = FamilyDataBits(info, level);
    std::memset(dataCodewords, 0, sizeof dataCodewords);
    streamBit = 0;
    if (eciDesignator >= 0) {
        // Three bits of mode, matching the 1 that Segmentate takes off the header's length.
        PutBits(3, 0b111);
        PutEciDesignator(eciDesignator, [this](int32_t n, int32_t value) { PutBits(n, value); });
    }
    for (int32_t pos = 0; pos < inputLength; pos += PlannedSegmentLength(segmentPlan, pos, inputLength)) {
        const int32_t m = segmentPlan[pos] & SegmentPlan::ModeMask;
        const EncodingMode mode = EncodingMode(m);
        const uint8_t* s = inputText + pos;
        const int32_t count = PlannedSegmentLength(segmentPlan, pos, inputLength);
        // Micro QR numbers the modes from 0, rMQR from 1 (0 ends the data).
        PutBits(info.modeBits, micro ? m : m + 1);
        // The plan counts bytes, but the Kanji count field holds characters, hence the half.
        PutBits(info.countBits[m], mode == EncodingMode::Kanji ? count / 2 : count);
        int32_t i = 0;
        switch (mode) {
            case EncodingMode::Numeric:
                // Three digits take 10 bits, a remaining pair 7 and a single one 4: "12345"
                // becomes 123 in 10 bits and 45 in 7.
                for (; i + 3 <= count; i += 3) PutBits(10, (s[i] - '0') * 100 + (s[i + 1] - '0') * 10 + (s[i + 2] - '0'));
                if (count - i == 2) PutBits(7, (s[i] - '0') * 10 + (s[i + 1] - '0'));
                if (count - i == 1) PutBits(4, s[i] - '0');
                break;
            case EncodingMode::Alphanumeric:
                // A pair is one number in base 45: "AB", with values 10 and 11, gives 45 * 10 + 11
                // = 461 in 11 bits.
                for (; i + 2 <= count; i += 2) PutBits(11, 45 * AlnumValueTable[s[i]] + AlnumValueTable[s[i + 1]]);
                if (i < count) PutBits(6, AlnumValueTable[s[i]]);
                break;
            case EncodingMode::Byte:
                for (; i < count; ++i) PutBits(8, s[i]);
                break;
            case EncodingMode::Kanji:
                // The planner takes only valid double-byte characters.
                for (; i + 2 <= count; i += 2) PutBits(13, KanjiValue(s[i], s[i + 1]));
                break;
        }
    }
    // Terminator (cut short where the symbol ends), zero bits to the codeword
    // boundary, then the pad codewords; the 4-bit last codeword stays zero.
    const int32_t terminator = micro ? 3 + 2 * info.modeBits : 3;
    // Moving streamBit is enough, since the buffer is already zero. With 20 bits of capacity and
    // 18 used, the terminator shrinks to 2 bits.
    streamBit += capacity - streamBit < terminator ? capacity - streamBit : terminator;
    streamBit = (streamBit + 7) / 8 * 8;
    // After the rounding up streamBit may exceed the capacity, as 24 against 20, and then no pad
    // is written. From 8 against 20 one pad fits, and the last four bits stay zero.
    for (int32_t i = 0; streamBit + 8 <= capacity; ++i) PutBits(8, i % 2 == 0 ? 0xEC : 0x11);
}

// Blocks as in QR Code: the shorter ones first, check codewords shared evenly;
// data interleaved across blocks, then the check codewords.
void QrFamilyEncoder::ComputeErrorCorrection() {
    const FamilyVersionInfo& info = Info(chosen);
    const int32_t lv = int32_t(level);
    const int32_t blocks = info.blocks[lv];
    const int32_t data = info.dataCodewords[lv];
    const int32_t check = (info.totalCodewords - data) / blocks;
    const int32_t shortData = data / blocks;
    // The first block with one codeword more. For 33 data codewords in 2 blocks, shortData is 16
    // and longFrom 1, so the blocks hold 16 and 17. When the division is even, longFrom equals
    // blocks and none is longer.
    const int32_t longFrom = blocks - data % blocks;
    int32_t start[kMaxBlocks + 1];
    start[0] = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t k = shortData + (b >= longFrom ? 1 : 0);
        ReedSolomonCheck(dataCodewords + start[b], k, check, ecCodewords + b * check);
        start[b + 1] = start[b] + k;
    }
    int32_t out = 0;
    // Runs up to shortData inclusive for the extra codeword of the longer blocks; the test on
    // start skips the shorter ones in that last round.
    for (int32_t i = 0; i <= shortData; ++i)
        for (int32_t b = 0; b < blocks; ++b)
            if (start[b] + i < start[b + 1]) finalCodewords[out++] = dataCodewords[start[b] + i];
    for (int32_t i = 0; i < check; ++i)
        for (int32_t b = 0; b < blocks; ++b) finalCodewords[out++] = ecCodewords[b * check + i];
}

void QrFamilyEncoder::ClearMatrix() {
    // Clears the whole array, not just the current size. PlaceCodewords writes only the 1 bits and
    // skips Function modules, so leftovers of an earlier symbol would spoil the new one.
    for (int32_t y = 0; y < kRows; ++y) std::memset(modules + y * kStride, 0, size_t(kStride));
}

// Two-column strips from the right, up first, then alternating; each free
// module takes the next bit, right column first. The strips pair the columns
// so that the timing column falls alone: the left one in Micro QR, the right
// one in rMQR. The 4-bit data codeword of M1 and M3 gives only its high half.
void QrFamilyEncoder::PlaceCodewords() {
    const FamilyVersionInfo& info = Info(chosen);
    const int32_t data = info.dataCodewords[int32_t(level)];
    // The first bit after the half codeword. With 3 data codewords of 5 in all, halfAt is 20 and
    // totalBits 36: bit 20 is read from position 24, where the check codewords begin, and bit 35
    // from 39, the last.
    const int32_t halfAt = info.halfLastCodeword ? 8 * (data - 1) + 4 : -1;
    const int32_t totalBits = 8 * info.totalCodewords - (info.halfLastCodeword ? 4 : 0);
    int32_t bit = 0;
    bool up = true;
    // An rMQR symbol 43 wide starts at column 41 and ends with the pair 1 and 0, so column 42 is
    // never visited. A Micro QR symbol 11 wide starts at 10 and ends with column 0 alone, which is
    // why x >= 0 is tested below.
    const int32_t first = kind == SymbolKind::MicroQr ? width - 1 : width - 2;
    for (int32_t right = first; right >= 0; right -= 2, up = !up) {
        for (int32_t step = 0; step < height; ++step) {
            const int32_t y = up ? height - 1 - step : step;
            for (int32_t x = right; x >= right - 1 && x >= 0; --x) {
                uint8_t& module = At(x, y);
                if (module & ModuleFlags::Function) continue;
                // Free modules beyond the last bit keep a data bit of 0, but ApplyMask still masks
                // them.
                if (bit < totalBits) {
                    const int32_t at = halfAt >= 0 && bit >= halfAt ? bit + 4 : bit;
                    if ((finalCodewords[at >> 3] >> (7 - (at & 7))) & 1) module = ModuleFlags::Data;
                    ++bit;
                }
            }
        }
    }
}

// Dark = data bit xor mask; the Data flag keeps the unmasked bit.
bool QrFamilyEncoder::MaskFlips(int32_t m, int32_t x, int32_t y) {
    // True where the mask inverts the module. At x = 4, y = 3, mask 1 gives 1 + 1 = 2, even, so it
    // flips; mask 2 gives 0 + 0 and flips; mask 3 gives 1 + 0 and does not.
    switch (m) {
        case 0: return y % 2 == 0;
        case 1: return (y / 2 + x / 3) % 2 == 0;
        case 2: return ((y * x) % 2 + (y * x) % 3) % 2 == 0;
        default: return ((y + x) % 2 + (y * x) % 3) % 2 == 0;
    }
}

// Dark is worked out afresh from the Data flag, so applying another mask replaces the previous one
// instead of adding to it. Function modules are left as drawn.
void QrFamilyEncoder::ApplyMask(int32_t m) {
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t& module = At(x, y);
            if (module & ModuleFlags::Function) continue;
            const bool dark = ((module & ModuleFlags::Data) != 0) != MaskFlips(m, x, y);
            module = uint8_t((module & ModuleFlags::Data) | (dark ? ModuleFlags::Dark : 0));
        }
    }
}

}  // namespace kvadriks
