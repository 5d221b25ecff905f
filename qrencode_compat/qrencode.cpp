// libqrencode 4's C interface on the Kvadriks encoders. An input's pieces are
// joined into one text that the encoder segments again by the fewest bits,
// so a symbol is never of a larger version than the pieces' own modes give
// and reads back as the same bytes. Every call makes its own encoder: no
// state is shared between calls or threads.
#include "qrencode_compat/qrencode.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "encoder/qr_encoder.h"
#include "encoder/qr_family.h"
#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"
#include "encoder/structured_append.h"
#include "qrencode_compat/module_bytes.h"

namespace {

struct Piece {
    QRencodeMode mode;
    std::string data;
    unsigned eci = 0;  // QR_MODE_ECI
};

}  // namespace

struct _QRinput {
    int version = 0;
    QRecLevel level = QR_ECLEVEL_L;
    bool micro = false;
    std::vector<Piece> pieces;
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

// What one encode needs: the text and the settings the encoder takes.
struct Job {
    std::string text;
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

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(unsigned char c) { return c < 128 && AlnumValueTable[c] >= 0; }

// The two-byte code ranges libqrencode takes as Kanji: 0x8140-0x9FFC, 0xE040-0xEBBF.
bool KanjiCode(unsigned char lead, unsigned char trail) {
    const unsigned code = unsigned(lead) << 8 | trail;
    return (code >= 0x8140 && code <= 0x9FFC) || (code >= 0xE040 && code <= 0xEBBF);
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

// Fewer bits than any segmentation of the text can take at a version, and
// close to the fewest: the fewest-bits plan over the runs of one character
// class instead of the characters, in sixths of a bit never rounded. Moving
// a segment boundary inside a run to one of its ends changes the sixths
// linearly and drops no header, so some plan cut only where the class
// changes costs no more than the best one; the count fields' limits only add.
// Characters as the planner reads them: with Kanji mode a Shift JIS pair is
// one, in Kanji or byte mode if valid, else in byte mode.
int32_t LeastBits(const Job& job, int32_t version) {
    constexpr int64_t kNone = INT64_MAX / 4;
    // Sixths a character of each class costs in each mode (numeric,
    // alphanumeric, byte, Kanji): digit, other alphanumeric, other byte,
    // valid Kanji pair, other pair.
    static constexpr int64_t kUnit[5][4] = {{20, 33, 48, kNone},
                                            {kNone, 33, 48, kNone},
                                            {kNone, kNone, 48, kNone},
                                            {kNone, kNone, 96, 78},
                                            {kNone, kNone, 96, kNone}};
    const int32_t* widths = VersionTable[version].countBits;
    const bool kanji = job.kanji && (job.eci < 0 || job.eci == 20);
    const auto* text = reinterpret_cast<const uint8_t*>(job.text.data());
    const auto n = int32_t(job.text.size());
    int64_t header[4];
    for (int32_t m = 0; m < 4; ++m) header[m] = 6 * (4 + widths[m]);
    int64_t cost[4] = {kNone, kNone, kNone, kNone}, closed = 0;
    auto take = [&](int32_t c, int64_t chars) {
        int64_t low = kNone;
        for (int32_t m = 0; m < 4; ++m) {
            if (kUnit[c][m] == kNone) {
                cost[m] = kNone;
                continue;
            }
            cost[m] = std::min(cost[m], closed + header[m]) + chars * kUnit[c][m];
            low = std::min(low, cost[m]);
        }
        closed = low;
    };
    // A byte's class on its own, or 5 where it may lead a Shift JIS pair.
    static const auto classes = [] {
        std::array<uint8_t, 256> t{};
        for (int32_t b = 0; b < 256; ++b) {
            const EncodingMode mode = ByteClassTable[size_t(b)];
            t[size_t(b)] = IsShiftJisLead(uint8_t(b))            ? 5
                           : mode == EncodingMode::Numeric      ? 0
                           : mode == EncodingMode::Alphanumeric ? 1
                                                                : 2;
        }
        return t;
    }();
    const bool gs = job.fnc1 != 0;
    int32_t runClass = -1;
    int64_t runChars = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t c = classes[text[i]];
        if (c == 5) {
            c = 2;
            if (kanji && i + 1 < n && IsShiftJisTrail(text[i + 1])) {
                c = KanjiValue(text[i], text[i + 1]) >= 0 ? 3 : 4;
                ++i;
            }
        } else if (gs && c != 0) {
            const EncodingMode mode = SegmentClass(text, i, true);
            c = mode == EncodingMode::Alphanumeric ? 1 : 2;
        }
        if (c != runClass) {
            if (runChars > 0) take(runClass, runChars);
            runClass = c;
            runChars = 0;
        }
        ++runChars;
    }
    if (runChars > 0) take(runClass, runChars);
    const int64_t bits = (closed + 5) / 6 + EciHeaderBits(job.eci) + Fnc1HeaderBits(job.fnc1) +
                         (job.appendCount > 0 ? kAppendHeaderBits : 0);
    return bits > INT32_MAX ? INT32_MAX : int32_t(bits);
}

// Texts up to this long go through the greedy segmentation first: there the
// planner would cost as much as the rest of the encode.
constexpr size_t kGreedyFirst = 512;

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
        if (v > std::max(job.version, 1) &&
            LeastBits(job, v - 1) <= 8 * VersionTable[v - 1].levels[job.level].dataCodewords) {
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
bool JobOf(const QRinput* input, Job& job) {
    job = Job{};
    job.version = input->version;
    job.level = input->level;
    job.fnc1 = input->fnc1;
    job.fnc1Application = input->fnc1Application;
    job.appendCount = input->appendCount;
    job.appendIndex = input->appendIndex;
    job.appendParity = input->appendParity;
    size_t size = 0;
    for (const Piece& piece : input->pieces) size += piece.data.size();
    job.text.reserve(size);
    for (const Piece& piece : input->pieces) {
        switch (piece.mode) {
            case QR_MODE_ECI:
                // One designator for the symbol: the first one stands.
                if (job.eci < 0) job.eci = int(piece.eci);
                break;
            case QR_MODE_KANJI:
                job.kanji = true;
                job.text += piece.data;
                break;
            case QR_MODE_AN:
                job.text += piece.data;
                if (job.fnc1 != 0)
                    for (size_t i = job.text.size() - piece.data.size(); i < job.text.size(); ++i)
                        if (job.text[i] == '%') job.text[i] = char(kGroupSeparator);
                break;
            default:
                job.text += piece.data;
                break;
        }
    }
    return true;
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
    job = Job{};
    job.text = string;
    job.version = version;
    job.level = level;
    job.kanji = hint == QR_MODE_KANJI;
    if (!casesensitive) ApplyCase(job.text, job.kanji);
    return true;
}

bool DataJob(int size, const unsigned char* data, int version, QRecLevel level, Job& job) {
    if (size <= 0 || !data) return false;
    job = Job{};
    job.text.assign(reinterpret_cast<const char*>(data), size_t(size));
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
        for (const Piece& piece : input->pieces)
            if (piece.mode <= QR_MODE_KANJI)
                for (const char c : piece.data) parity ^= static_cast<unsigned char>(c);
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
    if (size <= 0 || !data) return -1;
    switch (mode) {
        case QR_MODE_NUM:
            for (int i = 0; i < size; ++i)
                if (!IsDigit(data[i])) return -1;
            return 0;
        case QR_MODE_AN:
            for (int i = 0; i < size; ++i)
                if (!IsAlnum(data[i])) return -1;
            return 0;
        case QR_MODE_KANJI:
            if (size % 2) return -1;
            for (int i = 0; i < size; i += 2)
                if (!KanjiCode(data[i], data[i + 1])) return -1;
            return 0;
        case QR_MODE_8:
        case QR_MODE_STRUCTURE:
        case QR_MODE_ECI:
            return 0;
        case QR_MODE_FNC1SECOND:
            return size == 1 ? 0 : -1;
        default:
            return -1;
    }
}

int QRinput_append(QRinput* input, QRencodeMode mode, int size, const unsigned char* data) {
    if (!input || QRinput_check(mode, size, data) != 0) return Refuse(EINVAL);
    try {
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
            default:
                if (input->pieces.empty()) input->pieces.reserve(8);  // most inputs are a few pieces
                input->pieces.push_back(Piece{mode, std::string(reinterpret_cast<const char*>(data), size_t(size))});
                return 0;
        }
    } catch (const std::bad_alloc&) {
        return Refuse(ENOMEM);
    }
}

int QRinput_appendECIheader(QRinput* input, unsigned int ecinum) {
    if (!input || ecinum > 999999) return Refuse(EINVAL);
    try {
        input->pieces.push_back(Piece{QR_MODE_ECI, {}, ecinum});
    } catch (const std::bad_alloc&) {
        return Refuse(ENOMEM);
    }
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
            if (job.eci >= 0) part->pieces.push_back(Piece{QR_MODE_ECI, {}, unsigned(job.eci)});
            // Kanji mode stays open to the parts if it was to the whole.
            part->pieces.push_back(Piece{job.kanji ? QR_MODE_KANJI : QR_MODE_8, std::string(plan->Part(i))});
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
