// The library API's encode calls: options checked, the text through one of
// the allocation-free encoders, the result copied into an immutable Symbol.
#include <algorithm>
#include <memory>
#include <new>

#include "encoder/kvadriks.h"
#include "encoder/qr_segmentation.h"
#include "encoder/qr_tables.h"
#include "encoder/structured_append.h"

namespace kvadriks {

// Turns text and Options into finished Symbols for QR Code, Micro QR, rMQR and structured append,
// and turns failures met on the way into typed exceptions. A call checks its options, overwrites
// the settings of an encoder kept per thread, encodes, and has SymbolBuilder copy modules and
// segments out before that encoder is used again. Because the encoder outlives the call, no
// setting may be left from an earlier one, and a second encoding pass has to start from the
// caller's options. When a text does not fit, the bits are counted again at the largest allowed
// version so that the exception can carry numbers.
Error::Error(const std::string& message) : std::runtime_error(message) {}
Error::~Error() = default;
// A needed of -1 means that the modes of the named size cannot write the text at all, and a
// minimalVersion of 0 means that no version can be named.
DataTooLong::DataTooLong(const std::string& message, int32_t needed, int32_t available, int32_t minimalVersion)
    : Error(message), needed(needed), available(available), minimalVersion(minimalVersion) {}
DataTooLong::~DataTooLong() = default;
BadDoubleByte::BadDoubleByte(const std::string& message, ptrdiff_t offset) : Error(message), offset(offset) {}
BadDoubleByte::~BadDoubleByte() = default;
BadSetting::BadSetting(const std::string& message, const char* option) : Error(message), option(option) {}
BadSetting::~BadSetting() = default;

namespace {

// One encoder of each kind for each thread, made at its first call (they are
// too large for the stack) and reused by the later ones.
QrEncoder& ThreadQrEncoder() {
    thread_local std::unique_ptr<QrEncoder> encoder;
    if (!encoder) encoder = std::make_unique<QrEncoder>();
    return *encoder;
}
QrFamilyEncoder& ThreadFamilyEncoder() {
    thread_local std::unique_ptr<QrFamilyEncoder> encoder;
    if (!encoder) encoder = std::make_unique<QrFamilyEncoder>();
    return *encoder;
}

// Every caller passes a string literal as option, which goes into the message and, on its own, to
// BadSetting. The noreturn matters to the switches below, whose failing cases have no break and
// rely on this to leave.
[[noreturn]] void Refuse(const char* option, const std::string& why) {
    throw BadSetting(std::string(option) + ": " + why, option);
}

[[noreturn]] void RefuseDoubleByte(std::string_view text) {
    // The encoder's own exception gives no position here, so the text is scanned again from its
    // start. A lone lead byte after one ASCII letter is reported at byte 1.
    const ptrdiff_t at = BrokenDoubleByte(text);
    throw BadDoubleByte("broken Shift JIS double-byte character at byte " + std::to_string(at), at);
}

// The mask keeps the index within the four letters whatever value was cast to the enum.
char LevelLetter(ErrorCorrectionLevel level) { return "LMQH"[int32_t(level) & 3]; }

// Runs first in each public call, before the level can serve as a table index. The enums are
// tested by value because a caller can cast any integer to them.
void CheckCommon(const Options& o) {
    if (int32_t(o.level) < 0 || int32_t(o.level) > 3) Refuse("level", "not L, M, Q or H");
    if (o.eci < -1 || o.eci > 999999) Refuse("eci", "designator outside 0-999999 (-1: none)");
    if (o.segmentation != Segmentation::Greedy && o.segmentation != Segmentation::Optimal &&
        o.segmentation != Segmentation::OptimalKanji)
        Refuse("segmentation", "not Greedy, Optimal or OptimalKanji");
}

// A QR Code version range, maxVersion capped at 40.
int32_t CheckQrVersions(const Options& o) {
    // Only the upper end is capped: a maxVersion of 100 becomes 40, while a minVersion of 41 is
    // refused. Testing minVersion first makes the exception name the option that is really out of
    // range.
    const int32_t most = std::min(o.maxVersion, int32_t(40));
    if (o.minVersion < 1 || o.minVersion > 40) Refuse("minVersion", "outside 1-40");
    if (most < o.minVersion) Refuse("maxVersion", "below minVersion");
    if (o.mask < -1 || o.mask > 7) Refuse("mask", "outside 0-7 (-1: the best)");
    return most;
}

// The encoder's settings from the options; the version range is the caller's.
void Configure(QrEncoder& e, const Options& o) {
    // The encoder still holds the previous call's settings, so each option is assigned even when
    // it has its default value.
    e.level = o.level;
    e.mask = o.mask;
    e.byteModeOnly = o.byteModeOnly;
    e.segmentation = o.segmentation;
    e.kanjiMode = o.kanjiMode;
    e.eciDesignator = o.eci;
    // Zero means no structured append header; EncodeStructured gets its headers through the plan
    // instead.
    e.appendCount = 0;
    e.appendIndex = 0;
    e.appendParity = 0;
}

// Bits of the ECI header and segments of the encoder's text at version v,
// the encoder's settings; any length (past QrEncoder::kMaxInput by the
// fewest-bits count).
int32_t NeededBits(QrEncoder& e, std::string_view text, int32_t v) {
    // Greedy text longer than the encoder's input limit is counted by the planner, which reads the
    // caller's text directly.
    const bool optimal = e.segmentation != Segmentation::Greedy || text.size() > size_t(QrEncoder::kMaxInput);
    if (e.byteModeOnly) {
        // A byte segment of length 0 costs just its header, to which 8 bits per byte are added.
        // For 100 bytes at version 1 without ECI that is 4 + 8 + 800 = 812. The sum is 64-bit and
        // capped, so a huge text gives INT32_MAX and not a wrapped number.
        const int64_t bits = EciHeaderBits(e.eciDesignator) + SegmentBits(EncodingMode::Byte, 0, v) + 8 * int64_t(text.size());
        return int32_t(std::min<int64_t>(bits, INT32_MAX));
    }
    if (optimal) {
        // Up to 134217727 bytes, even 16 bits per byte stay within int32_t; longer texts get
        // INT32_MAX without being planned.
        if (text.size() > size_t(INT32_MAX / 16)) return INT32_MAX;
        const auto length = int32_t(text.size());
        // The extra byte keeps both buffers non-empty for an empty text.
        std::vector<uint8_t> work(size_t(length) + 1);
        std::vector<uint8_t> plan(size_t(length) + 1);
        // Kanji mode stands for Shift JIS pairs, so it is open to the planner only with no ECI or
        // with ECI 20. TextBits makes the same test.
        const bool shiftJis = e.kanjiMode && (e.eciDesignator < 0 || e.eciDesignator == 20);
        return EciHeaderBits(e.eciDesignator) + PlanOptimalSegments(reinterpret_cast<const uint8_t*>(text.data()),
                                                                     length, QrSegmentCosts(v), shiftJis,
                                                                     work.data(), plan.data(),
                                                                     e.segmentation == Segmentation::OptimalKanji);
    }
    // The width of a segment's count field depends on the version, so the walk has to run with the
    // encoder set to v. The caller's values are put back afterwards.
    const int32_t version = e.version;
    const bool autoVersion = e.autoVersion;
    e.version = v;
    int32_t bits = EciHeaderBits(e.eciDesignator);
    e.VisitSegments([&](EncodingMode, int32_t, int32_t b) { bits += b; });
    e.version = version;
    e.autoVersion = autoVersion;
    return bits;
}

// An encoder's segments, gathered without allocating for the usual few.
class SegmentList {
public:
    // The first 64 segments go into the array and the 65th becomes more[0], which operator[]
    // undoes by subtracting kInPlace. Nothing is ever moved from one store to the other.
    void Add(EncodingMode mode, int32_t count, int32_t bits) {
        if (size < kInPlace)
            inPlace[size] = {mode, count, bits};
        else
            more.push_back({mode, count, bits});
        ++size;
    }
    size_t Size() const { return size; }
    // There is no bounds check: i must be below Size().
    const Segment& operator[](size_t i) const { return i < kInPlace ? inPlace[i] : more[i - kInPlace]; }

private:
    static constexpr size_t kInPlace = 64;
    Segment inPlace[kInPlace];
    std::vector<Segment> more;
    size_t size = 0;
};

}  // namespace

// Copies a finished encoder's symbol into a Symbol's one buffer.
struct SymbolBuilder {
    // The buffer holds the packed rows, then padding, then the Segment records. The encoder's
    // modules are only read, so the Symbol does not depend on the encoder once this returns.
    static Symbol Make(const Options& options, SymbolKind kind, int32_t width, int32_t height, const uint8_t* modules,
                       int32_t stride, const SegmentList& segments) {
        Symbol s;
        s.requested = options;
        s.kind = kind;
        s.width = width;
        s.height = height;
        const size_t rows = size_t(s.RowBytes()) * size_t(height);
        // Rounds the end of the rows up to a multiple of Segment's alignment. A 21 x 21 symbol
        // packs into 3 bytes a row, 63 in all, so with an alignment of 4 the segments start at 64.
        s.segmentOffset = (rows + alignof(Segment) - 1) / alignof(Segment) * alignof(Segment);
        s.segmentCount = int32_t(segments.Size());
        // Sized once for both areas, before any address into the buffer is taken.
        s.storage.resize(s.segmentOffset + segments.Size() * sizeof(Segment));
        // Source rows lie stride bytes apart, of which only the first width are modules. Unused
        // low bits in a row's last byte are 0.
        for (int32_t y = 0; y < height; ++y)
            PackModuleRow(modules + size_t(y) * size_t(stride), width, s.storage.data() + size_t(y) * s.RowBytes());
        // Placement new creates real Segment objects in the raw bytes, so they can later be read
        // as such.
        for (size_t i = 0; i < segments.Size(); ++i)
            new (s.storage.data() + s.segmentOffset + i * sizeof(Segment)) Segment(segments[i]);
        return s;
    }

    // Must follow a successful Encode with the settings untouched since, because version, level
    // and mask are read from the encoder as Encode left them.
    static Symbol FromQr(const QrEncoder& e, const Options& options) {
        SegmentList segments;
        // Each segment's bits include its own header, so only the headers in front of the segments
        // are added here. Terminator and padding are not counted.
        int32_t bits = EciHeaderBits(e.eciDesignator) + (e.appendCount > 0 ? kAppendHeaderBits : 0);
        e.VisitSegments([&](EncodingMode mode, int32_t count, int32_t b) {
            segments.Add(mode, count, b);
            bits += b;
        });
        Symbol s = Make(options, SymbolKind::QrCode, e.Size(), e.Size(), e.Modules(), QrEncoder::kStride, segments);
        s.version = e.version;
        s.level = e.level;
        s.mask = e.mask;
        s.usedBits = bits;
        s.capacityBits = DataBits(e.version, e.level);
        s.appendCount = e.appendCount;
        s.appendIndex = e.appendCount > 0 ? e.appendIndex : 0;
        s.appendParity = e.appendCount > 0 ? e.appendParity : 0;
        return s;
    }

    // Symbol i of a structured append plan, just encoded into e.
    static Symbol FromPart(const QrEncoder& e, const Options& options, const StructuredAppend& plan, int32_t i) {
        Symbol s = FromQr(e, options);
        // The encoder's mask is the requested one again by now, possibly -1, so the mask used is
        // read back from the symbol's format modules.
        s.mask = FormatMask(e);
        // A plan of one symbol carries no append header and keeps the zeros from FromQr.
        if (plan.Count() > 1) {
            s.appendIndex = i;
            s.appendCount = plan.Count();
            s.appendParity = plan.Parity();
            // FromQr saw an append count of 0 and left this header out of the sum.
            s.usedBits += kAppendHeaderBits;
        }
        return s;
    }

    // Unlike QrEncoder, this encoder keeps the version and mask it chose apart from the requested
    // ones, so the Chosen accessors must be read here.
    static Symbol FromFamily(const QrFamilyEncoder& e, const Options& options) {
        SegmentList segments;
        e.VisitSegments([&](EncodingMode mode, int32_t count, int32_t b) { segments.Add(mode, count, b); });
        Symbol s = Make(options, e.kind, e.Width(), e.Height(), e.Modules(), QrFamilyEncoder::kStride, segments);
        s.version = e.ChosenVersion();
        s.level = e.level;
        s.mask = e.ChosenMask();
        s.usedBits = e.UsedBits();
        // MicroQrTable has an empty entry 0 and is indexed by the version itself, while RmqrTable
        // starts with version 1 at index 0.
        const FamilyVersionInfo& info =
            e.kind == SymbolKind::MicroQr ? MicroQrTable[s.version] : RmqrTable[s.version - 1];
        s.capacityBits = FamilyDataBits(info, e.level);
        return s;
    }
};

// Gives "7" for a QR Code, "M3" for Micro QR and "R7x43" for rMQR version 1.
std::string Symbol::VersionName() const {
    if (kind == SymbolKind::QrCode) return std::to_string(version);
    if (kind == SymbolKind::MicroQr) return "M" + std::to_string(version);
    const FamilyVersionInfo& info = RmqrTable[version - 1];
    return "R" + std::to_string(info.height) + "x" + std::to_string(info.width);
}

namespace {

// Encodes into the thread's encoder at the options' versions and level;
// raises what the options and the text call for.
void EncodeQr(QrEncoder& e, std::string_view text, const Options& o) {
    const int32_t most = CheckQrVersions(o);
    Configure(e, o);
    e.SetText(text);
    // A range of one version is encoded at exactly that version; a wider one leaves the choice to
    // the encoder.
    e.autoVersion = o.minVersion != most;
    e.version = o.minVersion;
    e.maxVersion = most;
    try {
        e.Encode();
        // The automatic choice can land below minVersion. With minVersion 5, a short text that
        // fits version 1 is encoded again at 5.
        if (e.version < o.minVersion) {
            e.autoVersion = false;
            e.version = o.minVersion;
            // The first pass left its chosen mask in the encoder; without this reset, a request
            // for the best mask would reuse that one on a different symbol.
            e.mask = o.mask;
            e.Encode();
        }
    } catch (const EVyQRVerSizeOver&) {
        // Counted at the largest allowed version, so that needed and available refer to the same
        // symbol.
        const int32_t needed = NeededBits(e, text, most);
        const int32_t available = DataBits(most, o.level);
        std::string message = "text too long: " + std::to_string(needed) + " bits, version " + std::to_string(most) +
                              "-" + LevelLetter(o.level) + " holds " + std::to_string(available);
        // Anything above 40 means that no version holds the text, reported as 0.
        const int32_t minimal = e.minimalVersion <= 40 ? e.minimalVersion : 0;
        if (minimal > 0) message += " (it needs version " + std::to_string(minimal) + ")";
        throw DataTooLong(message, needed, available, minimal);
    } catch (const EVyQRKanjiCode&) {
        RefuseDoubleByte(text);
    }
    // Raises the error correction without growing the symbol: the version is frozen and levels are
    // tried from H downwards. From M, H is tried first, then Q, and the first that fits is
    // encoded.
    if (o.boostLevel) {
        const ErrorCorrectionLevel chosen = e.level;
        e.autoVersion = false;
        for (int32_t l = 3; l > int32_t(chosen); --l) {
            e.level = ErrorCorrectionLevel(l);
            if (!e.FitsVersion(e.version)) continue;
            e.mask = o.mask;
            e.Encode();
            return;
        }
        // The loop has overwritten the level. When no higher one fits, it must again match the
        // symbol already drawn, since FromQr reports it.
        e.level = chosen;
    }
}

}  // namespace

// The Symbol's level can be above the one in options when boostLevel is set; the options are
// stored unchanged as the request.
Symbol EncodeText(std::string_view text, const Options& options) {
    CheckCommon(options);
    QrEncoder& e = ThreadQrEncoder();
    EncodeQr(e, text, options);
    return SymbolBuilder::FromQr(e, options);
}

// Only counts, so a result above the version's capacity is not an error. The version range and
// mask in options are not checked.
int32_t TextBits(std::string_view text, int32_t version, const Options& options) {
    CheckCommon(options);
    if (version < 1 || version > 40) Refuse("version", "outside 1-40");
    QrEncoder& e = ThreadQrEncoder();
    Configure(e, options);
    e.SetText(text);
    // Encoding a greedy kanji segment raises on a broken pair, but nothing is encoded here. The
    // text is scanned first so that it is refused in the same way.
    if (e.segmentation == Segmentation::Greedy && !e.byteModeOnly && e.kanjiMode &&
        (e.eciDesignator < 0 || e.eciDesignator == 20) && BrokenDoubleByte(text) >= 0)
        RefuseDoubleByte(text);
    return NeededBits(e, text, version);
}

namespace {

Symbol EncodeFamily(std::string_view text, const Options& o, SymbolKind kind) {
    CheckCommon(o);
    const bool micro = kind == SymbolKind::MicroQr;
    if (o.segmentation == Segmentation::Greedy)
        Refuse("segmentation", "Micro QR and rMQR take the fewest bits (Optimal or OptimalKanji)");
    QrFamilyEncoder& e = ThreadFamilyEncoder();
    e.kind = kind;
    e.level = o.level;
    e.byteModeOnly = o.byteModeOnly;
    e.kanjiMode = o.kanjiMode;
    e.eciDesignator = o.eci;
    e.mask = o.mask;
    e.segmentation = o.segmentation;
    // Cleared so that a size restriction from an earlier call on this thread cannot carry over;
    // set again below only when the size is free.
    e.rmqrHeight = 0;
    e.rmqrWidth = 0;
    // A maxVersion of 40 simply means the family's largest, 4 or 32.
    int32_t least = o.minVersion, most = std::min(o.maxVersion, int32_t(micro ? 4 : 32));
    if (micro) {
        if (o.eci >= 0) Refuse("eci", "Micro QR carries no ECI");
        if (least < 1 || least > 4) Refuse("minVersion", "outside 1-4 (M1-M4)");
        if (most < least) Refuse("maxVersion", "below minVersion");
        if (o.mask < -1 || o.mask > 3) Refuse("mask", "outside 0-3 (-1: the best)");
        if (o.level == ErrorCorrectionLevel::H) Refuse("level", "Micro QR has no level H");
    } else {
        if (least < 1 || least > 32) Refuse("minVersion", "outside 1-32 (R7x43 ... R17x139)");
        if (most < least) Refuse("maxVersion", "below minVersion");
        // A partial range such as 3 to 9 is refused. Narrowing the choice goes through rmqrHeight
        // and rmqrWidth, which have no effect when one size is fixed.
        if (least != most && (least != 1 || most != 32))
            Refuse("maxVersion", "rMQR takes one size (minVersion = maxVersion) or any (1 to 32)");
        if (o.mask != -1) Refuse("mask", "rMQR has one mask (-1)");
        if (o.level != ErrorCorrectionLevel::M && o.level != ErrorCorrectionLevel::H)
            Refuse("level", "rMQR has levels M and H");
        if (least != most) {
            e.rmqrHeight = o.rmqrHeight;
            e.rmqrWidth = o.rmqrWidth;
        }
    }
    e.SetText(text);
    // Version 0 asks the encoder to choose.
    e.version = least == most ? least : 0;
    FamilyStatus status = e.Encode();
    // The encoder is not told the upper limit, so a choice above it is turned into a failure here.
    // With a range of M1 to M2, a text that needs M3 ends as TooLong.
    if (status == FamilyStatus::Ok && e.ChosenVersion() > most) status = FamilyStatus::TooLong;
    // As in EncodeQr, a choice below the range is encoded again at its lower end: digits that fit
    // M1 become M3 when least is 3. The mask needs no reset, since the chosen one is kept
    // separately.
    if (status == FamilyStatus::Ok && micro && e.ChosenVersion() < least) {
        e.version = least;
        status = e.Encode();
    }
    switch (status) {
        case FamilyStatus::Ok: break;
        case FamilyStatus::BadSetting: Refuse(micro ? "version" : "rmqrHeight", FamilyStatusText(status));
        case FamilyStatus::EciUnavailable: Refuse("eci", FamilyStatusText(status));
        case FamilyStatus::LevelUnavailable: Refuse("level", "the version has no level " + std::string(1, LevelLetter(o.level)));
        case FamilyStatus::TooLong:
        case FamilyStatus::ModeUnavailable: {
            // The largest size allowed, encoded at that size alone for its bits.
            int32_t largest = most, available = 0;
            // Searches by capacity and not by number, skipping sizes that the height or width
            // option excludes. On a tie the later version wins, and most stays the answer if
            // nothing matches.
            for (int32_t v = least; v <= most; ++v) {
                const FamilyVersionInfo& info = micro ? MicroQrTable[v] : RmqrTable[v - 1];
                if (!micro && least != most && ((o.rmqrHeight && info.height != o.rmqrHeight) ||
                                                (o.rmqrWidth && info.width != o.rmqrWidth)))
                    continue;
                const int32_t bits = FamilyDataBits(info, o.level);
                if (bits >= available) largest = v, available = bits;
            }
            e.version = largest;
            // This pass is run for its bit count, not its symbol. It may also find that the modes
            // cannot write the text, as with letters in M1, which takes digits only.
            const FamilyStatus fixed = e.Encode();
            const int32_t needed = fixed == FamilyStatus::ModeUnavailable ? -1 : e.UsedBits();
            std::string name = micro ? "M" + std::to_string(largest)
                                     : "R" + std::to_string(RmqrTable[largest - 1].height) + "x" +
                                           std::to_string(RmqrTable[largest - 1].width);
            std::string message =
                needed < 0 ? "text not writable in the modes of " + name
                           : "text too long: " + std::to_string(needed) + " bits, " + name + "-" + LevelLetter(o.level) +
                                 " holds " + std::to_string(available);
            throw DataTooLong(message, needed, available, 0);
        }
    }
    return SymbolBuilder::FromFamily(e, o);
}

}  // namespace

Symbol EncodeMicroQr(std::string_view text, const Options& options) {
    return EncodeFamily(text, options, SymbolKind::MicroQr);
}

Symbol EncodeRmqr(std::string_view text, const Options& options) { return EncodeFamily(text, options, SymbolKind::Rmqr); }

std::vector<Symbol> EncodeStructured(std::string_view text, const Options& o) {
    CheckCommon(o);
    const int32_t most = CheckQrVersions(o);
    QrEncoder& e = ThreadQrEncoder();
    Configure(e, o);
    e.maxVersion = most;
    StructuredAppend plan;
    // A version of 0 lets the plan choose, while a range of a single version is passed as fixed. A
    // plan that lands below minVersion is made again at exactly minVersion.
    AppendStatus status = plan.Plan(e, text, o.minVersion == most ? most : 0);
    if (status == AppendStatus::Ok && plan.Version() < o.minVersion) status = plan.Plan(e, text, o.minVersion);
    switch (status) {
        case AppendStatus::Ok: break;
        case AppendStatus::BadSetting: Refuse("maxVersion", AppendStatusText(status));
        case AppendStatus::BadDoubleByte: RefuseDoubleByte(text);
        case AppendStatus::TooManySymbols:
        case AppendStatus::VersionTooSmall: {
            // Planning may have left other text in the encoder, and the greedy count walks the
            // encoder's text, so the whole text is set again.
            e.SetText(text);
            const int32_t needed = NeededBits(e, text, most);
            // Each of the symbols loses its append and ECI headers. For version 1-L without ECI
            // that is 16 * (152 - 20) = 2112 bits. The needed figure treats the text as one
            // unsplit stream, so it does not include headers repeated from symbol to symbol.
            const int32_t available =
                StructuredAppend::kMaxSymbols * (DataBits(most, o.level) - kAppendHeaderBits - EciHeaderBits(o.eci));
            const int32_t minimal = plan.MinimalVersion() <= 40 ? plan.MinimalVersion() : 0;
            std::string message = "text too long for 16 symbols of version " + std::to_string(most) + "-" +
                                  LevelLetter(o.level) + ": " + std::to_string(needed) + " bits";
            if (minimal > 0) message += " (it needs version " + std::to_string(minimal) + ")";
            throw DataTooLong(message, needed, available, minimal);
        }
    }
    std::vector<Symbol> symbols;
    symbols.reserve(size_t(plan.Count()));
    // EncodeSymbol puts the encoder's settings back: the header and the mask
    // come from the plan and the symbol.
    const int32_t count = plan.Count();
    // All parts share one encoder, so each must be copied out before the next is encoded.
    for (int32_t i = 0; i < count; ++i) {
        plan.EncodeSymbol(e, i);
        symbols.push_back(SymbolBuilder::FromPart(e, o, plan, i));
    }
    return symbols;
}

}  // namespace kvadriks
