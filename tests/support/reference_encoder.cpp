/*
 * Encodes text into a QR symbol step by step in plain code. SetText stores the input, and Encode
 * then runs the stages in a fixed order, each reading what earlier ones left in the object: the
 * version, the data codewords, their error correction, the interleaved sequence, and the module
 * matrix with its mask and format bits. ChooseVersion runs the stream writer as a trial, and
 * Bitmap turns the finished matrix into a BMP file image. Text that does not fit and malformed
 * Kanji pairs are reported by exceptions.
 */
#include "tests/support/reference_encoder.h"

#include <cstring>

#include "encoder/qr_tables.h"
#include "tests/support/mask_reference.h"

namespace reference {

namespace {

constexpr int32_t kStride = QrEncoder::kStride;

}  // namespace

void Encoder::SetText(const std::string& text) {
    size_t copied = text.size() < size_t(QrEncoder::kMaxInput) ? text.size() : size_t(QrEncoder::kMaxInput);
    std::memcpy(inputText, text.data(), copied);
    // Keeps the full length even when the copy was cut, so that WriteDataStream can refuse input
    // that is too long instead of encoding a part of it.
    inputLength = int32_t(text.size());
}

void Encoder::Encode() {
    ChooseVersion();
    WriteDataStream(false);
    ComputeErrorCorrection();
    InterleaveCodewords();
    // Has to come before PlaceCodewords, which finds its way by the Function flags set here.
    DrawFunctionPatterns();
    PlaceCodewords();
    SelectAndApplyMask();
    // Comes last because the format word contains the chosen mask, and because the masks are
    // scored while these modules are still light.
    WriteFormatAndVersionInfo();
}

// Size of a segment with its mode indicator and count field, for the current version. Three digits
// take 10 bits, and one or two left over take 4 or 7, so 8 digits need 10 * 2 + 7 = 27 bits after
// the header. A Kanji count is in bytes, two to a character.
int32_t Encoder::SegmentBits(EncodingMode mode, int32_t count) const {
    int32_t bits = 4 + VersionTable[version].countBits[int32_t(mode)];
    switch (mode) {
        case EncodingMode::Numeric: bits += 10 * (count / 3) + (count % 3 == 1 ? 4 : count % 3 == 2 ? 7 : 0); break;
        case EncodingMode::Alphanumeric: bits += 11 * (count / 2) + (count % 2 ? 6 : 0); break;
        case EncodingMode::Byte: bits += 8 * count; break;
        case EncodingMode::Kanji: bits += 13 * (count / 2); break;
    }
    return bits;
}

// Finds the segment starting at pos: its length in bytes and its mode, with count 0 at the end of
// the text. It takes the run of the first byte's class, then looks at the run after it and
// compares the bits needed for separate segments with those for a joint one. On a tie the runs are
// joined.
void Encoder::NextSegment(int32_t pos, int32_t remaining, int32_t& count, EncodingMode& mode) const {
    count = 0;
    if (remaining <= 0) return;
    if (byteModeOnly) {
        count = remaining;
        mode = EncodingMode::Byte;
        return;
    }
    auto classAt = [this](int32_t p) { return ByteClassTable[inputText[p]]; };
    int32_t p = pos;
    int32_t r = remaining;
    const EncodingMode cur = classAt(p);
    mode = cur;
    for (;;) {
        while (r > 0 && classAt(p) == cur) {
            // Only the lead byte is classified and its trail byte is taken with it, whatever class
            // that would have alone. A lead byte at the very end is taken singly, and the odd
            // count makes WriteDataStream throw.
            int32_t take = cur == EncodingMode::Kanji && r >= 2 ? 2 : 1;
            count += take;
            p += take;
            r -= take;
        }
        if (r == 0) return;
        const EncodingMode nxt = classAt(p);
        // Kanji is never merged with a neighbour.
        if (cur == EncodingMode::Kanji || nxt == EncodingMode::Kanji) return;
        int32_t run = 0;
        while (r > 0 && classAt(p) == nxt) {
            ++run;
            ++p;
            --r;
        }
        // The next run would fit a denser mode. Splitting it off also costs a new header if the
        // current mode resumes afterwards. With count fields of 8 bits for bytes and 10 for
        // digits, six digits between letters in byte mode cost 14 + 20 + 12 = 46 bits apart
        // against 48 joined, so they split; five cost 43 against 40 and stay.
        if (nxt < cur) {
            int32_t split = SegmentBits(cur, count) + SegmentBits(nxt, run);
            if (r > 0 && classAt(p) == cur) split += SegmentBits(cur, 0);
            if (split < SegmentBits(cur, count + run)) return;
            count += run;
            continue;
        }
        // The next run needs a wider mode. When joining costs no more, the characters so far move
        // into that mode and the segment ends with the run.
        if (SegmentBits(cur, count) + SegmentBits(nxt, run) < SegmentBits(nxt, count + run)) return;
        count += run;
        mode = nxt;
        return;
    }
}

void Encoder::ChooseVersion() {
    const int32_t requested = version;
    int32_t v = 1;
    for (; v <= 40; ++v) {
        // The trial reads the version from the member, as SegmentBits does, so each candidate has
        // to be stored there first.
        version = v;
        if (WriteDataStream(true)) break;
    }
    // 41 when no version holds the text; the real write in Encode then throws for the version
    // settled on below.
    minimalVersion = v;
    if (!autoVersion)
        version = requested;
    else
        version = v > maxVersion ? maxVersion : v;
}

// Writes the low n bits of value, highest first. It only sets ones, so the buffer has to be zero
// beforehand; n = 0 writes nothing.
void Encoder::PutBits(int32_t n, int32_t value) {
    for (int32_t i = n - 1; i >= 0; --i) {
        if ((value >> i) & 1) dataCodewords[streamByte] |= uint8_t(1 << streamBit);
        if (--streamBit < 0) {
            streamBit = 7;
            ++streamByte;
        }
    }
}

// With fitOnly a lack of room returns false instead of throwing, and the pad codewords are left
// out. A malformed Kanji pair throws in both cases.
bool Encoder::WriteDataStream(bool fitOnly) {
    std::memset(dataCodewords, 0, sizeof dataCodewords);
    streamByte = 0;
    streamBit = 7;
    const int32_t lv = int32_t(level);
    // Checked before the version and level index a table, and before the text is read up to
    // inputLength.
    if (version < 1 || version > 40 || lv < 0 || lv > 3 || inputLength > QrEncoder::kMaxInput) {
        if (fitOnly) return false;
        throw EVyQRVerSizeOver();
    }
    const int32_t capacity = VersionTable[version].levels[lv].dataCodewords;
    // Bits left up to the capacity. With 16 codewords and 12 bits written, streamByte is 1 and
    // streamBit 3, which gives 8 * 15 - 4 = 116.
    auto freeBits = [&] { return 8 * (capacity - streamByte) - (7 - streamBit); };
    int32_t read = 0;
    for (;;) {
        int32_t count = 0;
        EncodingMode mode = EncodingMode::Byte;
        NextSegment(read, inputLength - read, count, mode);
        if (count == 0) break;
        // Measured for the whole segment before its first bit, so PutBits never runs past the
        // capacity.
        if (SegmentBits(mode, count) > freeBits()) {
            if (fitOnly) return false;
            throw EVyQRVerSizeOver();
        }
        const int32_t m = int32_t(mode);
        PutBits(4, ModeIndicatorTable[m]);
        PutBits(VersionTable[version].countBits[m], mode == EncodingMode::Kanji ? count / 2 : count);
        const uint8_t* s = inputText + read;
        switch (mode) {
            case EncodingMode::Numeric: {
                int32_t i = 0;
                for (; i + 3 <= count; i += 3) PutBits(10, (s[i] - '0') * 100 + (s[i + 1] - '0') * 10 + (s[i + 2] - '0'));
                if (count - i == 2) PutBits(7, (s[i] - '0') * 10 + (s[i + 1] - '0'));
                if (count - i == 1) PutBits(4, s[i] - '0');
                break;
            }
            case EncodingMode::Alphanumeric: {
                int32_t i = 0;
                for (; i + 2 <= count; i += 2) PutBits(11, 45 * AlnumValueTable[s[i]] + AlnumValueTable[s[i + 1]]);
                if (i < count) PutBits(6, AlnumValueTable[s[i]]);
                break;
            }
            case EncodingMode::Byte:
                for (int32_t i = 0; i < count; ++i) PutBits(8, s[i]);
                break;
            case EncodingMode::Kanji: {
                int32_t i = 0;
                for (; i + 2 <= count; i += 2) {
                    const int32_t lead = s[i];
                    const int32_t trail = s[i + 1];
                    // Trail bytes run from 0x40 to 0xFC without 0x7F, and the last pair that 13
                    // bits can hold is 0xEBBF.
                    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) throw EVyQRKanjiCode();
                    if (lead == 0xEB && trail >= 0xC0) throw EVyQRKanjiCode();
                    // Closes the gap between the two ranges of lead bytes. 0x935F becomes 0x12 *
                    // 0xC0 + 0x1F = 3487, and 0xEBBF becomes 42 * 192 + 127 = 8191, the largest
                    // 13-bit value.
                    const int32_t base = lead <= 0x9F ? 0x81 : 0xC1;
                    PutBits(13, (lead - base) * 0xC0 + (trail - 0x40));
                }
                if (i < count) throw EVyQRKanjiCode();
                break;
            }
        }
        read += count;
    }
    int32_t free = freeBits();
    // The terminator is four zero bits, or fewer when the capacity ends sooner.
    if (free >= 4) {
        PutBits(4, 0);
        free -= 4;
    } else {
        PutBits(free, 0);
        free = 0;
    }
    // The capacity is whole codewords, so free % 8 is the distance to the next byte boundary,
    // where the pad codewords have to start.
    const int32_t fill = free % 8;
    if (fill > 0) {
        PutBits(fill, 0);
        free -= fill;
    }
    if (fitOnly || free < 8) return true;
    for (int32_t i = 0; i < free / 8; ++i) PutBits(8, i % 2 == 0 ? 0xEC : 0x11);
    return true;
}

// Divides each block by its generator polynomial over GF(256) and keeps the remainder. The results
// are stored block after block in the same order as the data, which InterleaveCodewords relies on
// to find where each block starts.
void Encoder::ComputeErrorCorrection() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    int32_t d = 0;
    int32_t e = 0;
    for (int32_t g = 0; g < info.groupCount; ++g) {
        const BlockGroup& group = info.groups[g];
        const int32_t k = group.dataCodewords;
        const int32_t n = group.codewords - k;
        const uint8_t* gen = GeneratorTable[n].data();
        for (int32_t b = 0; b < group.blocks; ++b) {
            std::memset(rsBlock, 0, sizeof rsBlock);
            std::memcpy(rsBlock, dataCodewords + d, size_t(k));
            for (int32_t step = 0; step < k; ++step) {
                const int32_t lead = rsBlock[0];
                // The shift drops the leading term, which the division cancels, so the generator
                // table needs only the n coefficients below it.
                std::memmove(rsBlock, rsBlock + 1, sizeof rsBlock - 1);
                rsBlock[sizeof rsBlock - 1] = 0;
                // Zero has no logarithm, and a zero lead would subtract nothing anyway.
                if (lead == 0) continue;
                const int32_t l = GfLog[lead];
                // The table holds the coefficients as exponents, so multiplying by lead is an
                // addition modulo 255. After k steps the first n bytes are the remainder.
                for (int32_t i = 0; i < n; ++i) rsBlock[i] ^= GfExp[(gen[i] + l) % 255];
            }
            std::memcpy(ecCodewords + e, rsBlock, size_t(n));
            d += k;
            e += n;
        }
    }
}

// Takes codeword i of each block in turn, first from the data and then from the error correction.
// The last group sets the loop limits, so its blocks must be the longest. With blocks of 15 and 16
// data codewords, i = 15 takes one only from the longer blocks.
void Encoder::InterleaveCodewords() {
    const LevelInfo& info = VersionTable[version].levels[int32_t(level)];
    const BlockGroup& last = info.groups[info.groupCount - 1];
    const int32_t kLast = last.dataCodewords;
    const int32_t nLast = last.codewords - last.dataCodewords;
    int32_t o = 0;
    for (int32_t i = 0; i < kLast; ++i) {
        int32_t start = 0;
        for (int32_t g = 0; g < info.groupCount; ++g) {
            const BlockGroup& group = info.groups[g];
            for (int32_t b = 0; b < group.blocks; ++b) {
                if (i < group.dataCodewords) finalCodewords[o++] = dataCodewords[start + i];
                start += group.dataCodewords;
            }
        }
    }
    for (int32_t i = 0; i < nLast; ++i) {
        int32_t start = 0;
        for (int32_t g = 0; g < info.groupCount; ++g) {
            const BlockGroup& group = info.groups[g];
            const int32_t n = group.codewords - group.dataCodewords;
            for (int32_t b = 0; b < group.blocks; ++b) {
                if (i < n) finalCodewords[o++] = ecCodewords[start + i];
                start += n;
            }
        }
    }
}

void Encoder::DrawFunctionPatterns() {
    const int32_t n = Size();
    auto at = [this](int32_t row, int32_t column) -> uint8_t& { return modules[row * kStride + column]; };
    // Negative positions count from the far edge: a row of -8 in a symbol of 21 is row 13.
    auto resolve = [n](const ModulePosition& p, int32_t& row, int32_t& column) {
        row = (p.row + n) % n;
        column = (p.column + n) % n;
    };
    std::memset(modules, 0, sizeof modules);
    for (int32_t i = 0; i < 7; ++i) {
        for (int32_t j = 0; j < 7; ++j) {
            const uint8_t t = FinderTemplate[i][j];
            at(i, j) = t;
            at(i, n - 1 - j) = t;
            at(n - 1 - i, j) = t;
        }
    }
    const uint8_t light = ModuleFlags::Function;
    for (int32_t i = 0; i <= 7; ++i) {
        at(i, 7) = light;
        at(7, i) = light;
        at(i, n - 8) = light;
        at(n - 8, i) = light;
        at(n - 1 - i, 7) = light;
        at(7, n - 1 - i) = light;
    }
    const QrVersionInfo& info = VersionTable[version];
    for (int32_t r = 0; r < info.alignmentCount; ++r) {
        for (int32_t c = 0; c < info.alignmentCount; ++c) {
            const int32_t cy = info.alignment[r];
            const int32_t cx = info.alignment[c];
            // Leaves out alignment patterns whose centre is already taken, as in the finder
            // corners. The timing lines have to be drawn after this loop, or the patterns centred
            // on row or column 6 would be skipped as well.
            if (at(cy, cx) & ModuleFlags::Function) continue;
            for (int32_t i = 0; i < 5; ++i)
                for (int32_t j = 0; j < 5; ++j) at(cy - 2 + i, cx - 2 + j) = AlignmentTemplate[i][j];
        }
    }
    for (int32_t i = 7; i <= n - 9; ++i) {
        const uint8_t t = i % 2 == 0 ? uint8_t(ModuleFlags::Function | ModuleFlags::Dark) : light;
        at(i, 6) = t;
        at(6, i) = t;
    }
    int32_t row = 0;
    int32_t column = 0;
    for (const auto& copy : FormatPositions) {
        for (const ModulePosition& p : copy) {
            resolve(p, row, column);
            // Reserved but left light: codewords must go around these modules, and their dark bits
            // come only from WriteFormatAndVersionInfo.
            at(row, column) |= ModuleFlags::Function;
        }
    }
    resolve(DarkModulePosition, row, column);
    at(row, column) |= ModuleFlags::Function;
    if (version >= 7) {
        for (const auto& copy : VersionPositions) {
            for (const ModulePosition& p : copy) {
                resolve(p, row, column);
                at(row, column) |= ModuleFlags::Function;
            }
        }
    }
}

// Starts at the bottom right and puts the highest bit of each codeword first. Modules left over
// after the last codeword keep a zero Data flag and are still masked.
void Encoder::PlaceCodewords() {
    const int32_t n = Size();
    placeX = n - 1;
    placeY = n - 1;
    placeStepX = -1;
    placeStepY = -1;
    const int32_t total = VersionTable[version].totalCodewords;
    for (int32_t c = 0; c < total; ++c) {
        for (int32_t b = 7; b >= 0; --b) {
            if ((finalCodewords[c] >> b) & 1) modules[placeY * kStride + placeX] |= ModuleFlags::Data;
            AdvancePlacement();
        }
    }
}

// Zigzags through a pair of columns, left and then diagonally right: in a symbol of 21 the (x, y)
// positions begin (20, 20), (19, 20), (20, 19), (19, 19). Function modules are stepped over.
void Encoder::AdvancePlacement() {
    const int32_t n = Size();
    for (;;) {
        placeX += placeStepX;
        if (placeStepX == 1) placeY += placeStepY;
        placeStepX = -placeStepX;
        // Past the top or bottom edge the walk moves to the next pair of columns, comes back by
        // one row and turns round. Column 6 is the vertical timing line and belongs to no pair, so
        // the pair after 8 and 7 is 5 and 4.
        if (placeY < 0 || placeY >= n) {
            placeX -= 2;
            if (placeX == 6) placeX = 5;
            placeY -= placeStepY;
            placeStepY = -placeStepY;
        }
        // The matrix is used up; returning here keeps the negative column out of the index below.
        if (placeX < 0) return;
        if (!(modules[placeY * kStride + placeX] & ModuleFlags::Function)) return;
    }
}

// Rewrites the Dark flag alone and leaves Data as placed, so masks can be tried one after another
// without undoing the last.
void Encoder::ApplyMask(int32_t m) {
    const int32_t n = Size();
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            uint8_t& module = modules[i * kStride + j];
            if (module & ModuleFlags::Function) continue;
            const bool dark = (module & ModuleFlags::Data) != maskref::MaskCondition(m, i, j);
            module = uint8_t((module & ~ModuleFlags::Dark) | (dark ? ModuleFlags::Dark : 0));
        }
    }
}

void Encoder::SelectAndApplyMask() {
    if (mask >= 0 && mask <= 7) {
        ApplyMask(mask);
        return;
    }
    int32_t best = 0;
    int32_t chosen = 0;
    for (int32_t m = 0; m < 8; ++m) {
        ApplyMask(m);
        const int32_t s = MaskPenalty();
        // The strict comparison keeps the lower mask number on a tie.
        if (m == 0 || s < best) {
            best = s;
            chosen = m;
        }
    }
    // WriteFormatAndVersionInfo needs the number here. It also means that another Encode takes
    // this mask as given unless the field is set back out of the range 0 to 7.
    mask = chosen;
    // The loop left mask 7 on the matrix, so the chosen one has to be applied again.
    ApplyMask(chosen);
}

// Adds up the penalties for runs, finder-like patterns, 2 x 2 blocks and the balance of dark and
// light, over the whole matrix with its function patterns.
int32_t Encoder::MaskPenalty() const {
    const int32_t n = Size();
    auto dark = [this](int32_t x, int32_t y) { return (modules[y * kStride + x] & ModuleFlags::Dark) != 0; };
    int32_t score = 0;
    int32_t darkCount = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        // The first pass reads rows and the second columns; a is the line and b the place along
        // it.
        auto get = [&](int32_t a, int32_t b) { return pass == 0 ? dark(b, a) : dark(a, b); };
        for (int32_t a = 0; a < n; ++a) {
            int32_t length = 0;
            bool colour = false;
            for (int32_t b = 0; b < n; ++b) {
                const bool c = get(a, b);
                if (b > 0 && c == colour) {
                    ++length;
                    continue;
                }
                if (length >= 5) score += length - 2;
                colour = c;
                length = 1;
            }
            // A run that reaches the edge meets no change of colour, so it is scored after the
            // loop. Five equal modules cost 3, six cost 4.
            if (length >= 5) score += length - 2;
            for (int32_t b = 0; b + 7 <= n; ++b) {
                static constexpr bool kPattern[7] = {true, false, true, true, true, false, true};
                bool match = true;
                for (int32_t k = 0; k < 7 && match; ++k) match = get(a, b + k) == kPattern[k];
                if (!match) continue;
                // The pattern counts only with a light module or the edge of the symbol on both
                // sides.
                if (b > 0 && get(a, b - 1)) continue;
                if (b + 7 < n && get(a, b + 7)) continue;
                score += 40;
            }
        }
    }
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            if (dark(x, y)) ++darkCount;
            if (x + 1 < n && y + 1 < n) {
                const bool c = dark(x, y);
                if (dark(x + 1, y) == c && dark(x, y + 1) == c && dark(x + 1, y + 1) == c) score += 3;
            }
        }
    }
    const int32_t p = 100 * darkCount / (n * n);
    const int32_t distance = p > 50 ? p - 50 : 50 - p;
    // Ten points for each full 5 percent away from half, in whole numbers: 44 percent dark is 6
    // away and costs 10, 39 percent is 11 away and costs 20.
    return score + distance / 5 * 10;
}

void Encoder::WriteFormatAndVersionInfo() {
    const int32_t n = Size();
    auto addDark = [this, n](const ModulePosition& p) {
        modules[((p.row + n) % n) * kStride + (p.column + n) % n] |= ModuleFlags::Dark;
    };
    // Flipping the low bit turns the level's number into its code in the format word, so level 0
    // with mask 2 picks entry (1 << 3) | 2 = 10. The mask has to be settled to 0 to 7 by now.
    const int32_t word = FormatWords[((int32_t(level) ^ 1) << 3) | mask];
    for (const auto& copy : FormatPositions)
        for (int32_t j = 0; j < 15; ++j)
            if ((word >> j) & 1) addDark(copy[j]);
    addDark(DarkModulePosition);
    const int32_t versionWord = VersionInfoWords[version];
    // -1 marks a version that carries no version information.
    if (versionWord == -1) return;
    for (const auto& copy : VersionPositions)
        for (int32_t j = 0; j < 18; ++j)
            if ((versionWord >> j) & 1) addDark(copy[j]);
}

// Builds a 1-bit BMP with four quiet modules on each side. Version 1 at moduleSize 1 is 29 pixels
// wide with a stride of 4 bytes, so it has 116 pixel bytes and 178 bytes in all.
std::vector<uint8_t> Encoder::Bitmap() const {
    const int32_t n = Size();
    const int32_t width = moduleSize * (n + 8);
    const int32_t stride = ((width + 7) / 8 + 3) / 4 * 4;
    const int32_t pixelBytes = width * stride;
    std::vector<uint8_t> out(size_t(62 + pixelBytes), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int32_t i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(62 + pixelBytes));
    put32(10, 62);
    put32(14, 40);
    put32(18, uint32_t(width));
    // The height equals the width and is positive, which makes the rows bottom-up.
    put32(22, uint32_t(width));
    out[26] = 1;
    out[28] = 1;
    put32(34, uint32_t(pixelBytes));
    put32(46, 2);
    put32(50, 2);
    out[58] = out[59] = out[60] = 255;  // palette 0 black, 1 white
    // Stored row s is picture row width - 1 - s; bit 1 is light.
    for (int32_t s = 0; s < width; ++s) {
        const int32_t picture = width - 1 - s;
        // Rows in the quiet zone come out negative or at least n: picture rows 0 to 3 at
        // moduleSize 1 give -4 to -1.
        const int32_t r = picture / moduleSize - 4;
        uint8_t* row = out.data() + 62 + size_t(s) * size_t(stride);
        if (r < 0 || r >= n) {
            std::memset(row, 0xFF, size_t(stride));  // quiet rows, padding included
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const int32_t c = x / moduleSize - 4;
            const bool dark = r >= 0 && r < n && c >= 0 && c < n && (modules[r * kStride + c] & ModuleFlags::Dark);
            // Only light pixels set a bit, so in rows that cross the symbol the padding stays
            // zero, unlike in the quiet rows.
            if (!dark) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return out;
}

}  // namespace reference
