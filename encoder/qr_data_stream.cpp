// The data bit stream: segments, terminator, bit fill and pad codewords.
#include <cstring>

#include "encoder/qr_encoder.h"
#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"

// The n (at most 16) bits shifted at once into a three-byte window that
// starts at the current byte; only the bytes they reach are written.
void QrEncoder::PutBits(int32_t n, int32_t value) {
    if (n <= 0) return;
    const int32_t used = 7 - streamBit;  // bits already in the current byte
    const int32_t end = used + n;
    const uint32_t window = (uint32_t(value) & ((1u << n) - 1)) << (24 - end);
    dataCodewords[streamByte] |= uint8_t(window >> 16);
    if (end > 8) dataCodewords[streamByte + 1] |= uint8_t(window >> 8);
    if (end > 16) dataCodewords[streamByte + 2] |= uint8_t(window);
    streamByte += end >> 3;
    streamBit = 7 - (end & 7);
}

namespace {

// Bytes p[0] .. p[n - 1] as the high bytes of a big-endian word, and back.
inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v = 0;
    for (int32_t k = 0; k < 8; ++k) v = v << 8 | p[k];
    return v;
}
inline void StoreBigEndian(uint8_t* p, uint64_t v, int32_t n) {
    for (int32_t k = 0; k < n; ++k) p[k] = uint8_t(v >> (8 * (n - 1 - k)));
}

// A segment's payload through a 64-bit accumulator in a register: whole
// bytes go out four at a time as they fill, the rest at Finish.
class PayloadBits {
public:
    PayloadBits(uint8_t* codewords, int32_t byte, int32_t bit)
        : out(codewords), at(byte), held(7 - bit), acc(codewords[byte] >> (bit + 1)) {}

    // The low n (at most 32) bits of value, most significant first.
    void Put(int32_t n, uint32_t value) {
        acc = acc << n | (value & uint32_t((uint64_t(1) << n) - 1));
        held += n;
        if (held >= 32) {
            held -= 32;
            StoreBigEndian(out + at, acc >> held, 4);
            at += 4;
        }
    }
    // count bytes of s, eight a step: shifted by the bits already held.
    void PutBytes(const uint8_t* s, int32_t count) {
        int32_t i = 0;
        for (; held >= 8; held -= 8) out[at++] = uint8_t(acc >> (held - 8));
        if (held == 0) {
            std::memcpy(out + at, s, size_t(count));
            at += count;
            return;
        }
        uint64_t carry = acc & ((uint64_t(1) << held) - 1);
        for (; i + 8 <= count; i += 8) {
            const uint64_t w = LoadBigEndian64(s + i);
            StoreBigEndian(out + at, carry << (64 - held) | w >> held, 8);
            at += 8;
            carry = w & ((uint64_t(1) << held) - 1);
        }
        acc = carry;
        for (; i < count; ++i) Put(8, s[i]);
    }
    // Writes the bytes still held; the stream's byte and bit position after the payload.
    void Finish(int32_t& byte, int32_t& bit) {
        for (; held >= 8; held -= 8) out[at++] = uint8_t(acc >> (held - 8));
        if (held > 0) out[at] = uint8_t(acc << (8 - held));
        byte = at;
        bit = 7 - held;
    }

private:
    uint8_t* out;
    int32_t at;
    int32_t held;  // bits of acc not yet written, 0-31 between calls
    uint64_t acc;
};

}  // namespace

bool QrEncoder::WriteDataStream(bool fitOnly) {
    const int32_t keptCount = TakeKeptSegments();
    std::memset(dataCodewords, 0, sizeof dataCodewords);
    streamByte = 0;
    streamBit = 7;
    // No symbol exists outside these settings, and no text longer than the
    // input buffer fits any symbol: both fail the capacity test at once.
    if (version < 1 || version > 40 || !SettingsValid()) {
        if (fitOnly) return false;
        throw EVyQRVerSizeOver();
    }
    const int32_t capacity = VersionTable[version].levels[int32_t(level)].dataCodewords;
    auto freeBits = [&] { return 8 * (capacity - streamByte) - (7 - streamBit); };
    if (Planned() && !byteModeOnly) PlanSegments();

    if (appendCount > 0) {
        if (kAppendHeaderBits > freeBits()) {
            if (fitOnly) return false;
            throw EVyQRVerSizeOver();
        }
        PutBits(4, 0b0011);
        PutBits(4, appendIndex);
        PutBits(4, appendCount - 1);
        PutBits(8, appendParity);
    }
    if (eciDesignator >= 0) {
        if (EciHeaderBits(eciDesignator) > freeBits()) {
            if (fitOnly) return false;
            throw EVyQRVerSizeOver();
        }
        PutBits(4, 0b0111);
        PutEciDesignator(eciDesignator, [this](int32_t n, int32_t value) { PutBits(n, value); });
    }
    if (fnc1 != 0) {
        if (Fnc1HeaderBits(fnc1) > freeBits()) {
            if (fitOnly) return false;
            throw EVyQRVerSizeOver();
        }
        PutBits(4, fnc1 == 1 ? 0b0101 : 0b1001);
        if (fnc1 == 2) PutBits(8, fnc1Application);
    }

    int32_t read = 0;
    for (int32_t segment = 0;; ++segment) {
        int32_t count = 0;
        EncodingMode mode = EncodingMode::Byte;
        if (keptCount < 0) {
            NextSegment(read, inputLength - read, count, mode, runMemo);
        } else if (segment < keptCount) {
            count = kept.lengths[segment];
            mode = kept.modes[segment];
        }
        if (count == 0) break;
        if (SegmentBits(mode, count) > freeBits()) {
            if (fitOnly) return false;
            throw EVyQRVerSizeOver();
        }
        const int32_t m = int32_t(mode);
        PutBits(4, ModeIndicatorTable[m]);
        PutBits(VersionTable[version].countBits[m], mode == EncodingMode::Kanji ? count / 2 : count);
        const uint8_t* s = inputText + read;
        PayloadBits payload(dataCodewords, streamByte, streamBit);
        switch (mode) {
            case EncodingMode::Numeric: {
                auto three = [s](int32_t i) {
                    return uint32_t(s[i] * 100 + s[i + 1] * 10 + s[i + 2] - '0' * 111);
                };
                int32_t i = 0;
                for (; i + 6 <= count; i += 6) payload.Put(20, three(i) << 10 | three(i + 3));  // two groups at once
                for (; i + 3 <= count; i += 3) payload.Put(10, three(i));
                if (count - i == 2) payload.Put(7, (s[i] - '0') * 10 + (s[i + 1] - '0'));
                if (count - i == 1) payload.Put(4, s[i] - '0');
                break;
            }
            case EncodingMode::Alphanumeric: {
                int32_t i = 0;
                if (fnc1 != 0) {  // GS as "%"
                    for (; i + 2 <= count; i += 2) payload.Put(11, 45 * AlnumValue(s[i]) + AlnumValue(s[i + 1]));
                } else {
                    for (; i + 2 <= count; i += 2)
                        payload.Put(11, 45 * AlnumValueTable[s[i]] + AlnumValueTable[s[i + 1]]);
                }
                if (i < count) payload.Put(6, AlnumValue(s[i]));
                break;
            }
            case EncodingMode::Byte:
                payload.PutBytes(s, count);
                break;
            case EncodingMode::Kanji: {
                int32_t i = 0;
                for (; i + 2 <= count; i += 2) {
                    const int32_t value = KanjiValue(s[i], s[i + 1]);
                    if (value < 0) throw EVyQRKanjiCode();
                    payload.Put(13, value);
                }
                if (i < count) throw EVyQRKanjiCode();  // a lead byte ends the text
                break;
            }
        }
        payload.Finish(streamByte, streamBit);
        read += count;
    }

    int32_t free = freeBits();
    if (free >= 4) {
        PutBits(4, 0);
        free -= 4;
    } else {
        PutBits(free, 0);
        free = 0;
    }
    const int32_t fill = free % 8;
    if (fill > 0) {
        PutBits(fill, 0);
        free -= fill;
    }
    if (fitOnly || free < 8) return true;
    // Whole pad codewords from a byte boundary, into bytes still 0.
    for (int32_t i = 0; i < free / 8; ++i) dataCodewords[streamByte + i] = i % 2 == 0 ? 0xEC : 0x11;
    streamByte += free / 8;
    return true;
}
