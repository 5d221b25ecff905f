// libqrencode 4's C interface on the Kvadriks encoders. An input's pieces are
// joined into one text as they come, which the encoder segments again by the
// fewest bits, so a symbol is never of a larger version than the pieces' own
// modes give and reads back as the same bytes. Every call makes its own
// encoder: no state is shared between calls or threads.
#include "qrencode_compat/qrencode.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/qr_encoder.h"
#include "encoder/qr_family.h"
#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"
#include "encoder/structured_append.h"
#include "qrencode_compat/module_bytes.h"

namespace {

// An input's joined text: inside the input while short, as most are, so
// that making one allocates once.
class InputText {
public:
    InputText() = default;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;
    ~InputText() {
        if (data_ != local_) std::free(data_);
    }
    std::string_view View() const { return {data_, size_}; }
    size_t Size() const { return size_; }
    // False, with the text as it was, when there is no memory for the bytes.
    bool Append(const char* bytes, size_t n) {
        if (n > capacity_ - size_) {
            if (n > SIZE_MAX / 2 - size_) return false;
            const size_t capacity = std::max(2 * capacity_, size_ + n);
            auto* grown = static_cast<char*>(std::malloc(capacity));
            if (!grown) return false;
            std::memcpy(grown, data_, size_);
            if (data_ != local_) std::free(data_);
            data_ = grown;
            capacity_ = capacity;
        }
        std::memcpy(data_ + size_, bytes, n);
        size_ += n;
        return true;
    }
    void Truncate(size_t n) { size_ = std::min(n, size_); }

private:
    static constexpr size_t kLocal = 240;
    char* data_ = local_;
    size_t size_ = 0;
    size_t capacity_ = kLocal;
    char local_[kLocal];
};

}  // namespace

// The encoder reads the pieces as one text, so that is what an input keeps:
// their bytes joined, whether Kanji mode was asked for, the first ECI
// designator, and where an alphanumeric piece had a "%" (the GS separator
// once FNC1 is set, which may come after the piece).
struct _QRinput {
    int version = 0;
    QRecLevel level = QR_ECLEVEL_L;
    bool micro = false;
    InputText text;
    bool kanji = false;
    int eci = -1;
    std::vector<uint32_t> percents;
    int fnc1 = 0;  // 1 first, 2 second position
    int fnc1Application = 0;
    // Structured append header: count 0 for none.
    int appendCount = 0;
    int appendIndex = 0;
    int appendParity = 0;
};

struct _QRinput_Struct {
    std::vector<QRinput*> inputs;
    int parity = -1;  // -1: computed from the data
};

namespace {

// What one encode needs: the text and the settings the encoder takes. The
// text is the caller's or the input's, or copied into own where it changes.
struct Job {
    std::string_view text;
    std::string own;
    int version = 0;
    int level = 0;
    bool kanji = false;
    bool byteOnly = false;
    int eci = -1;
    int fnc1 = 0;
    int fnc1Application = 0;
    int appendCount = 0;
    int appendIndex = 0;
    int appendParity = 0;
    bool fixedMicro = false;  // a Micro QR input keeps its version; the string calls grow it
};

template <class T>
T* Fail(int error) {
    errno = error;
    return nullptr;
}

bool LevelValid(int level) { return level >= QR_ECLEVEL_L && level <= QR_ECLEVEL_H; }

// The levels Micro QR has at a version: M1 only detects errors (L here).
bool MicroLevelValid(int version, int level) {
    if (version < 1 || version > MQRSPEC_VERSION_MAX || !LevelValid(level)) return false;
    return MicroQrTable[version].dataCodewords[level] > 0;
}

// Sixteen bytes at a time: each lane all ones where the test holds, else zero.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Pairs16 = uint16_t __attribute__((vector_size(16)));
Bytes16 InRange(Bytes16 b, uint8_t low, uint8_t count) { return Bytes16(Bytes16(b - low) < count); }
Bytes16 DigitLanes(Bytes16 b) { return InRange(b, '0', 10); }
// "-" to ":" (the digits among them), capitals, space, "$%", "*+".
Bytes16 AlnumLanes(Bytes16 b) {
    return InRange(b, '-', 14) | InRange(b, 'A', 26) | Bytes16(b == ' ') | InRange(b, '$', 2) | InRange(b, '*', 2);
}
bool AnyLane(Bytes16 b) {
    uint64_t halves[2];
    std::memcpy(halves, &b, 16);
    return (halves[0] | halves[1]) != 0;
}

// The two-byte code ranges libqrencode takes as Kanji: 0x8140-0x9FFC, 0xE040-0xEBBF.
constexpr uint16_t kKanjiFirst[2] = {0x8140, 0xE040}, kKanjiCount[2] = {0x9FFC - 0x8140 + 1, 0xEBBF - 0xE040 + 1};
bool KanjiCode(unsigned char lead, unsigned char trail) {
    const unsigned code = unsigned(lead) << 8 | trail;
    return code - kKanjiFirst[0] < kKanjiCount[0] || code - kKanjiFirst[1] < kKanjiCount[1];
}

void ApplyCase(std::string& text, bool kanji) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (kanji && i + 1 < text.size() && KanjiCode(c, static_cast<unsigned char>(text[i + 1]))) {
            ++i;  // a trail byte may look like a letter
            continue;
        }
        if (c >= 'a' && c <= 'z') text[i] = char(c - 'a' + 'A');
    }
}

// The lanes where test fails over the bytes, sixteen a step; the last step
// of fewer has filler (bytes that pass) after them.
template <class Test>
bool AllPass(const unsigned char* data, int size, const Bytes16& filler, Test test) {
    Bytes16 bad = {};
    int i = 0;
    for (; i + 16 <= size; i += 16) {
        Bytes16 b;
        std::memcpy(&b, data + i, 16);
        bad |= ~test(b);
    }
    if (i < size) {
        Bytes16 b = filler;
        std::memcpy(&b, data + i, size_t(size - i));
        bad |= ~test(b);
    }
    return !AnyLane(bad);
}

// Whether the bytes are a piece of the mode (QRinput_check).
bool ValidPiece(QRencodeMode mode, int size, const unsigned char* data) {
    if (size <= 0 || !data) return false;
    switch (mode) {
        case QR_MODE_NUM:
            return AllPass(data, size, Bytes16{} + '0', DigitLanes);
        case QR_MODE_AN:
            return AllPass(data, size, Bytes16{} + '0', AlnumLanes);
        case QR_MODE_KANJI: {
            if (size % 2) return false;
            // A pair's code in one lane, lead byte high (the KanjiCode ranges).
            auto kanji = [](Bytes16 b) {
                Pairs16 code;
                std::memcpy(&code, &b, 16);
                if constexpr (std::endian::native == std::endian::little) code = (code << 8) | (code >> 8);
                const auto lanes = Pairs16(Pairs16(code - kKanjiFirst[0]) < kKanjiCount[0]) |
                                   Pairs16(Pairs16(code - kKanjiFirst[1]) < kKanjiCount[1]);
                Bytes16 out;
                std::memcpy(&out, &lanes, 16);
                return out;
            };
            static const Bytes16 kFiller = {0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40,
                                            0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40};
            return AllPass(data, size, kFiller, kanji);
        }
        case QR_MODE_8:
        case QR_MODE_STRUCTURE:
        case QR_MODE_ECI:
            return true;
        case QR_MODE_FNC1SECOND:
            return size == 1;
        default:
            return false;
    }
}

QRcode* NewCode(int version, int width) {
    auto* code = static_cast<QRcode*>(std::malloc(sizeof(QRcode)));
    if (!code) return nullptr;
    code->version = version;
    code->width = width;
    code->data = static_cast<unsigned char*>(std::malloc(size_t(width) * size_t(width)));
    if (!code->data) {
        std::free(code);
        return nullptr;
    }
    return code;
}

QRcode* ToCode(const QrEncoder& encoder, int level) {
    const int version = (encoder.Size() - 17) / 4;
    QRcode* code = NewCode(version, encoder.Size());
    if (!code) return Fail<QRcode>(ENOMEM);
    qrcompat::DescribeQrModules(version, level, encoder.Modules(), QrEncoder::kStride, code->data);
    return code;
}

void Configure(QrEncoder& encoder, const Job& job) {
    encoder.SetText(job.text);
    encoder.level = ErrorCorrectionLevel(job.level);
    encoder.kanjiMode = job.kanji;
    encoder.byteModeOnly = job.byteOnly;
    encoder.segmentation = Segmentation::Optimal;
    encoder.eciDesignator = job.eci;
    encoder.fnc1 = job.fnc1;
    encoder.fnc1Application = job.fnc1Application;
    encoder.appendCount = job.appendCount;
    encoder.appendIndex = job.appendIndex;
    encoder.appendParity = job.appendParity;
    encoder.mask = -1;
    encoder.maxVersion = QRSPEC_VERSION_MAX;
}

// Texts up to this long go through the greedy segmentation first: there the
// planner would cost as much as the rest of the encode.
constexpr size_t kGreedyFirst = 512;

// The classes of the text's bytes (see LeastBits) into cls[1..n], with cls[0]
// and cls[n + 1] unlike any class and zeros after (cls holds n + 16 bytes),
// each by its value alone, sixteen a step: 5 where it may lead a Shift JIS
// pair. Returns the sixths the bytes take at the least, each at its
// cheapest mode: a lead byte at 30, as a pair takes at least 78 and its
// trail byte at most 48 alone; firstLead: the step of the first lead byte.
int64_t ByteClasses(const uint8_t* text, int32_t n, uint8_t* cls, int32_t& firstLead) {
    firstLead = n;
    Bytes16 digits = {}, alnums = {}, leads = {};  // counts per lane, at most kGreedyFirst / 16
    auto classify = [&](Bytes16 b, int32_t i) {
        const Bytes16 digit = DigitLanes(b), alnum = AlnumLanes(b);
        const Bytes16 lead = InRange(b, 0x81, 0x1F) | InRange(b, 0xE0, 0x1D);
        const Bytes16 c = ((2 + digit + alnum) & ~lead) | (lead & 5);
        std::memcpy(cls + 1 + i, &c, 16);
        digits -= digit;
        alnums -= alnum;
        leads -= lead;
        if (firstLead == n && AnyLane(lead)) firstLead = i;
    };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes16 b;
        std::memcpy(&b, text + i, 16);
        classify(b, i);
    }
    if (i < n) {
        Bytes16 b = {};  // a zero byte is in no class counted
        std::memcpy(&b, text + i, size_t(n - i));
        classify(b, i);
    }
    cls[0] = 0xFF;
    std::memset(cls + n + 1, 0, 8);
    cls[n + 1] = 0xFE;
    auto sum = [](Bytes16 counts) {
        uint64_t halves[2];
        std::memcpy(halves, &counts, 16);
        int64_t total = 0;
        for (uint64_t x : halves) {
            x = (x & 0x00FF00FF00FF00FF) + ((x >> 8) & 0x00FF00FF00FF00FF);
            total += int64_t((x * 0x0001000100010001) >> 48);
        }
        return total;
    };
    // Digits are alphanumeric too: 48 - 15 - 13 = 20.
    return 48 * int64_t(n) - 15 * sum(alnums) - 13 * sum(digits) - 18 * sum(leads);
}

// The classes as the planner reads the characters: a Shift JIS pair two
// bytes of one class, and where FNC1 makes a byte the GS separator.
void PairClasses(const uint8_t* text, int32_t n, bool kanji, bool gs, int32_t firstLead, uint8_t* cls) {
    for (int32_t i = firstLead; i < n; ++i) {
        if (cls[i + 1] != 5) continue;
        cls[i + 1] = 2;
        if (kanji && i + 1 < n && IsShiftJisTrail(text[i + 1])) {
            cls[i + 1] = cls[i + 2] = KanjiValue(text[i], text[i + 1]) >= 0 ? 3 : 4;
            ++i;
        }
    }
    if (gs)  // neither "%" nor GS is a trail byte
        for (int32_t i = 0; i < n; ++i)
            if (cls[i + 1] == 1 || cls[i + 1] == 2)
                cls[i + 1] = SegmentClass(text, i, true) == EncodingMode::Alphanumeric ? 1 : 2;
}

// Fewer bits than any segmentation of the text can take at a version, and
// close to the fewest: the fewest-bits plan over the runs of one character
// class instead of the characters, in sixths of a bit never rounded. Moving
// a segment boundary inside a run to one of its ends changes the sixths
// linearly and drops no header, so some plan cut only where the class
// changes costs no more than the best one; the count fields' limits only add.
// Characters as the planner reads them: with Kanji mode a Shift JIS pair is
// one, in Kanji or byte mode if valid, else in byte mode. Texts up to
// kGreedyFirst bytes; the runs' ends found eight bytes a step.
// Above limit bits it may stop at a rougher bound that is above it too: the
// bytes each at their cheapest with one header (GS is alphanumeric under
// FNC1, which that does not count).
int32_t LeastBits(const Job& job, int32_t version, int32_t limit) {
    const auto n = int32_t(job.text.size());
    if (n > int32_t(kGreedyFirst)) return 0;
    const int64_t headers =
        EciHeaderBits(job.eci) + Fnc1HeaderBits(job.fnc1) + (job.appendCount > 0 ? kAppendHeaderBits : 0);
    auto bits = [&](int64_t sixths) {
        const int64_t b = (sixths + 5) / 6 + headers;
        return b > INT32_MAX ? INT32_MAX : int32_t(b);
    };
    // Sixths a character of each class costs in each mode that holds it
    // (numeric, alphanumeric, byte, Kanji): a digit 20, 33 or 48; another
    // alphanumeric character 33 or 48; another byte 48; a valid Kanji pair
    // 96 in byte mode or 78; another pair 96. kNone for a mode that cannot
    // hold the run: more than any plan of kGreedyFirst characters.
    constexpr int64_t kNone = int64_t(1) << 40;
    const int32_t* widths = VersionTable[version].countBits;
    int64_t header[4];
    for (int32_t m = 0; m < 4; ++m) header[m] = 6 * (4 + widths[m]);
    int64_t cost[4] = {kNone, kNone, kNone, kNone}, closed = 0;
    // One step of the plan for each class: the runs' classes follow the
    // text's own patterns, which the branch follows.
    auto take = [&](int32_t c, int64_t chars) {
        auto carry = [&](int32_t m, int64_t unit) { cost[m] = std::min(cost[m], closed + header[m]) + chars * unit; };
        switch (c) {
            case 0:
                carry(0, 20), carry(1, 33), carry(2, 48), cost[3] = kNone;
                closed = std::min(std::min(cost[0], cost[1]), cost[2]);
                break;
            case 1:
                cost[0] = kNone, carry(1, 33), carry(2, 48), cost[3] = kNone;
                closed = std::min(cost[1], cost[2]);
                break;
            case 3:
                cost[0] = cost[1] = kNone, carry(2, 96), carry(3, 78);
                closed = std::min(cost[2], cost[3]);
                break;
            default:
                cost[0] = cost[1] = cost[3] = kNone, carry(2, c == 2 ? 48 : 96);
                closed = cost[2];
                break;
        }
    };
    const auto* text = reinterpret_cast<const uint8_t*>(job.text.data());
    uint8_t cls[kGreedyFirst + 16];
    int32_t firstLead;
    const int64_t alone = ByteClasses(text, n, cls, firstLead);
    if (job.fnc1 == 0 && n > 0) {
        const int32_t rough = bits(alone + 6 * (4 + *std::min_element(widths, widths + 4)));
        if (rough > limit) return rough;
    }
    PairClasses(text, n, job.kanji && (job.eci < 0 || job.eci == 20), job.fnc1 != 0, firstLead, cls);
    // A run ends at byte p where cls[p + 1] differs from cls[p]: the bytes
    // of the words at cls + 1 + i and cls + i that differ, lowest address first.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F, kHigh = 0x8080808080808080;
    int32_t start = 0;
    for (int32_t i = 0;; i += 8) {
        uint64_t now, before;
        std::memcpy(&now, cls + 1 + i, 8);
        std::memcpy(&before, cls + i, 8);
        const uint64_t x = now ^ before;
        uint64_t ends = (((x & kLow7) + kLow7) | x) & kHigh;
        while (ends) {
            int32_t p;
            if constexpr (std::endian::native == std::endian::little) {
                p = i + std::countr_zero(ends) / 8;
                ends &= ends - 1;
            } else {
                p = i + std::countl_zero(ends) / 8;
                ends &= ~(uint64_t(1) << 63 >> (8 * (p - i)));  // the high bit of byte p - i from the top
            }
            if (p > 0) {
                const int32_t c = cls[start + 1];
                take(c, (p - start) >> (c >= 3));  // a pair is one character
            }
            if (p == n) return bits(closed);
            start = p;
        }
    }
}

// At or above the version given (0: from 1); false when no version holds it.
bool EncodeFrom(QrEncoder& encoder, int version) {
    encoder.autoVersion = version == 0;
    encoder.version = version == 0 ? 1 : version;
    try {
        encoder.Encode();
    } catch (const EVyQRVerSizeOver&) {
        if (encoder.autoVersion || encoder.minimalVersion > QRSPEC_VERSION_MAX) return false;
        encoder.autoVersion = true;
        encoder.Encode();
    }
    return true;
}

// The version given is the smallest to use; a text that needs more takes
// more. The greedy segmentation first, which is fast; the fewest bits when
// they might fit a smaller version than it found, or where it fails.
QRcode* EncodeQr(const Job& job) {
    if (job.version < 0 || job.version > QRSPEC_VERSION_MAX || !LevelValid(job.level)) return Fail<QRcode>(EINVAL);
    std::unique_ptr<QrEncoder> encoder(new (std::nothrow) QrEncoder);
    if (!encoder) return Fail<QRcode>(ENOMEM);
    Configure(*encoder, job);
    bool done = false;
    if (!job.byteOnly && job.text.size() <= kGreedyFirst) {
        encoder->segmentation = Segmentation::Greedy;
        try {
            done = EncodeFrom(*encoder, job.version);
        } catch (const std::exception&) {  // a broken double-byte character, or too long
        }
        const int v = done ? encoder->version : 0;
        const int32_t room = v > 1 ? 8 * VersionTable[v - 1].levels[job.level].dataCodewords : 0;
        if (v > std::max(job.version, 1) && LeastBits(job, v - 1, room) <= room) {
            encoder->segmentation = Segmentation::Optimal;
            done = !encoder->FitsVersion(v - 1);
        }
    }
    encoder->segmentation = Segmentation::Optimal;
    try {
        if (!done && !EncodeFrom(*encoder, job.version)) return Fail<QRcode>(ERANGE);
    } catch (const EVyQRVerSizeOver&) {
        return Fail<QRcode>(ERANGE);
    } catch (const EVyQRKanjiCode&) {
        return Fail<QRcode>(EINVAL);
    }
    return ToCode(*encoder, job.level);
}

QRcode* EncodeMicro(const Job& job) {
    if (job.version < 0 || job.version > MQRSPEC_VERSION_MAX || !LevelValid(job.level) ||
        job.level == QR_ECLEVEL_H)
        return Fail<QRcode>(EINVAL);
    if (job.eci >= 0 || job.fnc1 != 0 || job.appendCount != 0) return Fail<QRcode>(EINVAL);
    std::unique_ptr<QrFamilyEncoder> encoder(new (std::nothrow) QrFamilyEncoder);
    if (!encoder) return Fail<QRcode>(ENOMEM);
    encoder->kind = SymbolKind::MicroQr;
    encoder->level = ErrorCorrectionLevel(job.level);
    encoder->kanjiMode = job.kanji;
    encoder->byteModeOnly = false;  // M1 and M2 have no byte mode; the fewest bits anyway
    encoder->SetText(job.text);
    FamilyStatus status = FamilyStatus::TooLong;
    // From the version given up: a level or mode a version lacks, or too
    // little room, moves on to the next, as too much data does.
    const int last = job.fixedMicro ? job.version : MQRSPEC_VERSION_MAX;
    for (int v = job.version; v <= last; ++v) {
        if (v == 0) {
            encoder->version = 0;
            status = encoder->Encode();
            break;
        }
        if (!MicroLevelValid(v, job.level)) continue;
        encoder->version = v;
        status = encoder->Encode();
        if (status == FamilyStatus::Ok || status == FamilyStatus::BadSetting) break;
    }
    if (status != FamilyStatus::Ok) return Fail<QRcode>(status == FamilyStatus::BadSetting ? EINVAL : ERANGE);
    const int version = encoder->ChosenVersion();
    QRcode* code = NewCode(version, encoder->Width());
    if (!code) return Fail<QRcode>(ENOMEM);
    const int32_t dataBits = FamilyDataBits(MicroQrTable[version], ErrorCorrectionLevel(job.level));
    qrcompat::DescribeMicroQrModules(version, dataBits, encoder->Modules(), QrFamilyEncoder::kStride, code->data);
    return code;
}

// The text and settings of an input. An alphanumeric "%" under FNC1 is the
// GS separator, which readers return as 0x1D: so it is in the text.
void JobOf(const QRinput* input, Job& job) {
    job.version = input->version;
    job.level = input->level;
    job.kanji = input->kanji;
    job.eci = input->eci;
    job.fnc1 = input->fnc1;
    job.fnc1Application = input->fnc1Application;
    job.appendCount = input->appendCount;
    job.appendIndex = input->appendIndex;
    job.appendParity = input->appendParity;
    job.text = input->text.View();
    if (job.fnc1 != 0 && !input->percents.empty()) {
        job.own = job.text;
        for (const uint32_t i : input->percents) job.own[i] = char(kGroupSeparator);
        job.text = job.own;
    }
}

QRcode* EncodeInput(const QRinput* input) {
    Job job;
    JobOf(input, job);
    job.fixedMicro = input->micro;
    return input->micro ? EncodeMicro(job) : EncodeQr(job);
}

// A string's job for QRcode_encodeString and its kin; false for a bad argument.
bool StringJob(const char* string, int version, QRecLevel level, QRencodeMode hint, int casesensitive, Job& job) {
    if (!string || string[0] == '\0' || (hint != QR_MODE_8 && hint != QR_MODE_KANJI)) return false;
    job.text = string;
    job.version = version;
    job.level = level;
    job.kanji = hint == QR_MODE_KANJI;
    if (!casesensitive) {
        job.own = job.text;
        ApplyCase(job.own, job.kanji);
        job.text = job.own;
    }
    return true;
}

bool DataJob(int size, const unsigned char* data, int version, QRecLevel level, Job& job) {
    if (size <= 0 || !data) return false;
    job.text = std::string_view(reinterpret_cast<const char*>(data), size_t(size));
    job.version = version;
    job.level = level;
    job.byteOnly = true;
    return true;
}

void FreeList(QRcode_List* list) {
    while (list) {
        QRcode_List* next = list->next;
        QRcode_free(list->code);
        std::free(list);
        list = next;
    }
}

// Appends a symbol to the list through its tail; false (ENOMEM) when it cannot.
bool Append(QRcode_List**& tail, QRcode* code) {
    auto* entry = static_cast<QRcode_List*>(std::malloc(sizeof(QRcode_List)));
    if (!entry) {
        QRcode_free(code);
        errno = ENOMEM;
        return false;
    }
    entry->code = code;
    entry->next = nullptr;
    *tail = entry;
    tail = &entry->next;
    return true;
}

AppendStatus PlanParts(QrEncoder& encoder, StructuredAppend& plan, const Job& job) {
    Configure(encoder, job);
    encoder.autoVersion = false;
    return plan.Plan(encoder, job.text, job.version);
}

int PlanError(AppendStatus status) {
    return status == AppendStatus::TooManySymbols || status == AppendStatus::VersionTooSmall ? ERANGE : EINVAL;
}

// A structured append sequence of one version (1-40, required).
QRcode_List* EncodeStructured(const Job& job) {
    if (job.version < 1 || job.version > QRSPEC_VERSION_MAX || !LevelValid(job.level))
        return Fail<QRcode_List>(EINVAL);
    std::unique_ptr<QrEncoder> encoder(new (std::nothrow) QrEncoder);
    std::unique_ptr<StructuredAppend> plan(new (std::nothrow) StructuredAppend);
    if (!encoder || !plan) return Fail<QRcode_List>(ENOMEM);
    const AppendStatus status = PlanParts(*encoder, *plan, job);
    if (status != AppendStatus::Ok) return Fail<QRcode_List>(PlanError(status));
    QRcode_List* list = nullptr;
    QRcode_List** tail = &list;
    for (int32_t i = 0; i < plan->Count(); ++i) {
        try {
            plan->EncodeSymbol(*encoder, i);
        } catch (const std::exception&) {
            FreeList(list);
            return Fail<QRcode_List>(ERANGE);
        }
        QRcode* code = ToCode(*encoder, job.level);
        if (!code || !Append(tail, code)) {
            FreeList(list);
            return Fail<QRcode_List>(ENOMEM);
        }
    }
    return list;
}

int ParityOf(const QRinput_Struct* s) {
    int parity = 0;
    for (const QRinput* input : s->inputs)
        for (const char c : input->text.View()) parity ^= static_cast<unsigned char>(c);
    return parity;
}

int Refuse(int error) {
    errno = error;
    return -1;
}

}  // namespace

extern "C" {

QRinput* QRinput_new(void) { return QRinput_new2(0, QR_ECLEVEL_L); }

QRinput* QRinput_new2(int version, QRecLevel level) {
    if (version < 0 || version > QRSPEC_VERSION_MAX || !LevelValid(level)) return Fail<QRinput>(EINVAL);
    auto* input = new (std::nothrow) QRinput;
    if (!input) return Fail<QRinput>(ENOMEM);
    input->version = version;
    input->level = level;
    return input;
}

QRinput* QRinput_newMQR(int version, QRecLevel level) {
    if (!MicroLevelValid(version, level)) return Fail<QRinput>(EINVAL);
    QRinput* input = QRinput_new2(version, level);
    if (input) input->micro = true;
    return input;
}

int QRinput_check(QRencodeMode mode, int size, const unsigned char* data) {
    return ValidPiece(mode, size, data) ? 0 : -1;
}

int QRinput_append(QRinput* input, QRencodeMode mode, int size, const unsigned char* data) {
    if (!input || !ValidPiece(mode, size, data)) return Refuse(EINVAL);
    switch (mode) {
        case QR_MODE_FNC1SECOND:
            if (input->micro) return Refuse(EINVAL);
            input->fnc1 = 2;
            input->fnc1Application = data[0];
            return 0;
        case QR_MODE_STRUCTURE:
            // Count, index (from 1) and parity, as the header carries them.
            if (size < 3 || data[0] < 2 || data[0] > 16 || data[1] < 1 || data[1] > data[0])
                return Refuse(EINVAL);
            input->appendCount = data[0];
            input->appendIndex = data[1] - 1;
            input->appendParity = data[2];
            return 0;
        case QR_MODE_ECI: {
            if (size != 4) return Refuse(EINVAL);
            const unsigned eci = unsigned(data[0]) | unsigned(data[1]) << 8 | unsigned(data[2]) << 16 |
                                 unsigned(data[3]) << 24;
            return QRinput_appendECIheader(input, eci);
        }
        default: {
            const size_t at = input->text.Size(), marks = input->percents.size();
            if (!input->text.Append(reinterpret_cast<const char*>(data), size_t(size))) return Refuse(ENOMEM);
            try {
                if (mode == QR_MODE_AN)
                    for (const void* p = std::memchr(data, '%', size_t(size)); p;) {
                        const size_t i = size_t(static_cast<const unsigned char*>(p) - data);
                        input->percents.push_back(uint32_t(at + i));
                        p = std::memchr(data + i + 1, '%', size_t(size) - i - 1);
                    }
            } catch (const std::bad_alloc&) {
                // The input stays as it was.
                input->text.Truncate(at);
                input->percents.resize(marks);
                return Refuse(ENOMEM);
            }
            if (mode == QR_MODE_KANJI) input->kanji = true;
            return 0;
        }
    }
}

int QRinput_appendECIheader(QRinput* input, unsigned int ecinum) {
    if (!input || ecinum > 999999) return Refuse(EINVAL);
    // One designator for the symbol: the first one stands.
    if (input->eci < 0) input->eci = int(ecinum);
    return 0;
}

int QRinput_getVersion(QRinput* input) { return input ? input->version : 0; }

int QRinput_setVersion(QRinput* input, int version) {
    if (!input || input->micro || version < 0 || version > QRSPEC_VERSION_MAX) return Refuse(EINVAL);
    input->version = version;
    return 0;
}

QRecLevel QRinput_getErrorCorrectionLevel(QRinput* input) { return input ? input->level : QR_ECLEVEL_L; }

int QRinput_setErrorCorrectionLevel(QRinput* input, QRecLevel level) {
    if (!input || input->micro || !LevelValid(level)) return Refuse(EINVAL);
    input->level = level;
    return 0;
}

int QRinput_setVersionAndErrorCorrectionLevel(QRinput* input, int version, QRecLevel level) {
    if (!input) return Refuse(EINVAL);
    if (input->micro ? !MicroLevelValid(version, level)
                     : version < 0 || version > QRSPEC_VERSION_MAX || !LevelValid(level))
        return Refuse(EINVAL);
    input->version = version;
    input->level = level;
    return 0;
}

void QRinput_free(QRinput* input) { delete input; }

int QRinput_setFNC1First(QRinput* input) {
    if (!input || input->micro) return Refuse(EINVAL);
    input->fnc1 = 1;
    return 0;
}

int QRinput_setFNC1Second(QRinput* input, unsigned char appid) {
    if (!input || input->micro) return Refuse(EINVAL);
    input->fnc1 = 2;
    input->fnc1Application = appid;
    return 0;
}

QRinput_Struct* QRinput_Struct_new(void) {
    auto* s = new (std::nothrow) QRinput_Struct;
    return s ? s : Fail<QRinput_Struct>(ENOMEM);
}

void QRinput_Struct_setParity(QRinput_Struct* s, unsigned char parity) {
    if (s) s->parity = parity;
}

int QRinput_Struct_appendInput(QRinput_Struct* s, QRinput* input) {
    if (!s || !input || input->micro) return Refuse(EINVAL);
    try {
        s->inputs.push_back(input);
    } catch (const std::bad_alloc&) {
        return Refuse(ENOMEM);
    }
    return int(s->inputs.size());
}

void QRinput_Struct_free(QRinput_Struct* s) {
    if (!s) return;
    for (QRinput* input : s->inputs) delete input;
    delete s;
}

int QRinput_Struct_insertStructuredAppendHeaders(QRinput_Struct* s) {
    if (!s || s->inputs.empty() || s->inputs.size() > size_t(StructuredAppend::kMaxSymbols)) return Refuse(EINVAL);
    const int parity = s->parity >= 0 ? s->parity : ParityOf(s);
    s->parity = parity;
    const int count = int(s->inputs.size());
    for (int i = 0; i < count; ++i) {
        QRinput* input = s->inputs[size_t(i)];
        input->appendCount = count > 1 ? count : 0;
        input->appendIndex = i;
        input->appendParity = parity;
    }
    return 0;
}

QRinput_Struct* QRinput_splitQRinputToStruct(QRinput* input) {
    if (!input || input->micro || input->version < 1) return Fail<QRinput_Struct>(EINVAL);
    Job job;
    JobOf(input, job);
    std::unique_ptr<QrEncoder> encoder(new (std::nothrow) QrEncoder);
    std::unique_ptr<StructuredAppend> plan(new (std::nothrow) StructuredAppend);
    if (!encoder || !plan) return Fail<QRinput_Struct>(ENOMEM);
    const AppendStatus status = PlanParts(*encoder, *plan, job);
    if (status != AppendStatus::Ok) return Fail<QRinput_Struct>(PlanError(status));
    QRinput_Struct* s = QRinput_Struct_new();
    if (!s) return nullptr;
    try {
        for (int32_t i = 0; i < plan->Count(); ++i) {
            auto* part = new QRinput;
            s->inputs.push_back(part);
            part->version = input->version;
            part->level = input->level;
            part->fnc1 = input->fnc1;
            part->fnc1Application = input->fnc1Application;
            part->eci = job.eci;
            // Kanji mode stays open to the parts if it was to the whole.
            part->kanji = job.kanji;
            if (!part->text.Append(plan->Part(i).data(), plan->Part(i).size())) throw std::bad_alloc();
            if (plan->Count() > 1) {
                part->appendCount = plan->Count();
                part->appendIndex = i;
                part->appendParity = plan->Parity();
            }
        }
    } catch (const std::bad_alloc&) {
        QRinput_Struct_free(s);
        return Fail<QRinput_Struct>(ENOMEM);
    }
    s->parity = plan->Parity();
    return s;
}

QRcode* QRcode_encodeInput(QRinput* input) {
    if (!input) return Fail<QRcode>(EINVAL);
    try {
        return EncodeInput(input);
    } catch (const std::bad_alloc&) {
        return Fail<QRcode>(ENOMEM);
    }
}

QRcode* QRcode_encodeString(const char* string, int version, QRecLevel level, QRencodeMode hint, int casesensitive) {
    Job job;
    if (!StringJob(string, version, level, hint, casesensitive, job)) return Fail<QRcode>(EINVAL);
    return EncodeQr(job);
}

QRcode* QRcode_encodeString8bit(const char* string, int version, QRecLevel level) {
    if (!string) return Fail<QRcode>(EINVAL);
    return QRcode_encodeData(int(std::strlen(string)), reinterpret_cast<const unsigned char*>(string), version, level);
}

QRcode* QRcode_encodeStringMQR(const char* string, int version, QRecLevel level, QRencodeMode hint,
                               int casesensitive) {
    Job job;
    if (!StringJob(string, version, level, hint, casesensitive, job)) return Fail<QRcode>(EINVAL);
    return EncodeMicro(job);
}

QRcode* QRcode_encodeString8bitMQR(const char* string, int version, QRecLevel level) {
    if (!string) return Fail<QRcode>(EINVAL);
    return QRcode_encodeDataMQR(int(std::strlen(string)), reinterpret_cast<const unsigned char*>(string), version,
                                level);
}

QRcode* QRcode_encodeData(int size, const unsigned char* data, int version, QRecLevel level) {
    Job job;
    if (!DataJob(size, data, version, level, job)) return Fail<QRcode>(EINVAL);
    return EncodeQr(job);
}

QRcode* QRcode_encodeDataMQR(int size, const unsigned char* data, int version, QRecLevel level) {
    Job job;
    if (!DataJob(size, data, version, level, job)) return Fail<QRcode>(EINVAL);
    return EncodeMicro(job);
}

void QRcode_free(QRcode* qrcode) {
    if (!qrcode) return;
    std::free(qrcode->data);
    std::free(qrcode);
}

QRcode_List* QRcode_encodeInputStructured(QRinput_Struct* s) {
    if (!s || s->inputs.empty()) return Fail<QRcode_List>(EINVAL);
    QRcode_List* list = nullptr;
    QRcode_List** tail = &list;
    for (QRinput* input : s->inputs) {
        QRcode* code = QRcode_encodeInput(input);
        if (!code || !Append(tail, code)) {
            const int error = errno;
            FreeList(list);
            return Fail<QRcode_List>(error);
        }
    }
    return list;
}

QRcode_List* QRcode_encodeStringStructured(const char* string, int version, QRecLevel level, QRencodeMode hint,
                                           int casesensitive) {
    Job job;
    if (!StringJob(string, version, level, hint, casesensitive, job)) return Fail<QRcode_List>(EINVAL);
    return EncodeStructured(job);
}

QRcode_List* QRcode_encodeString8bitStructured(const char* string, int version, QRecLevel level) {
    if (!string) return Fail<QRcode_List>(EINVAL);
    return QRcode_encodeDataStructured(int(std::strlen(string)), reinterpret_cast<const unsigned char*>(string),
                                       version, level);
}

QRcode_List* QRcode_encodeDataStructured(int size, const unsigned char* data, int version, QRecLevel level) {
    Job job;
    if (!DataJob(size, data, version, level, job)) return Fail<QRcode_List>(EINVAL);
    return EncodeStructured(job);
}

int QRcode_List_size(QRcode_List* qrlist) {
    int size = 0;
    for (; qrlist; qrlist = qrlist->next) ++size;
    return size;
}

void QRcode_List_free(QRcode_List* qrlist) { FreeList(qrlist); }

void QRcode_APIVersion(int* major_version, int* minor_version, int* micro_version) {
    if (major_version) *major_version = 4;
    if (minor_version) *minor_version = 1;
    if (micro_version) *micro_version = 1;
}

char* QRcode_APIVersionString(void) {
    static char version[] = "4.1.1";
    return version;
}

void QRcode_clearCache(void) {}

}  // extern "C"
