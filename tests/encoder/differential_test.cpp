// Random texts of every kind, settings and sizes through the fast encoder and
// the reference form: every output field, the codewords, the matrix and the
// bitmap bytes must agree, and so must the exception and the fault it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "tests/encoder/qr_encoder_test_access.h"
#include "encoder/qr_tables.h"
#include "tests/support/reference_encoder.h"

namespace {

using Rng = std::mt19937;

uint32_t Below(Rng& rng, uint32_t n) { return uint32_t(rng() % n); }

// The symbol's square of the fast matrix against the reference's, row by
// row; the bytes outside it are unspecified.
::testing::AssertionResult SameSquare(const QrEncoder& fast, const reference::Encoder& ref) {
    const int32_t n = fast.Size();
    for (int32_t y = 0; y < n; ++y) {
        const uint8_t* got = fast.Modules() + y * QrEncoder::kStride;
        const uint8_t* want = ref.modules + y * QrEncoder::kStride;
        for (int32_t x = 0; x < n; ++x)
            if (got[x] != want[x])
                return ::testing::AssertionFailure() << "row " << y << " column " << x << ": " << int(got[x])
                                                     << " instead of " << int(want[x]);
    }
    return ::testing::AssertionSuccess();
}

// Lengths mostly short (the paint path), now and then up to past the largest symbol.
int32_t Length(Rng& rng, int32_t longest) {
    switch (Below(rng, 10)) {
        case 0: return int32_t(Below(rng, uint32_t(longest) + 1));
        case 1:
        case 2: return int32_t(Below(rng, 1200));
        default: return int32_t(Below(rng, 120));
    }
}

char Digit(Rng& rng) { return char('0' + Below(rng, 10)); }
char Alnum(Rng& rng) {
    static const char kSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    return kSet[Below(rng, 45)];
}
void Kanji(Rng& rng, std::string& s) {
    const uint32_t lead = Below(rng, 2) ? 0x81 + Below(rng, 0x1F) : 0xE0 + Below(rng, 0x0B);
    uint32_t trail = 0x40 + Below(rng, 0xBD);
    if (trail == 0x7F) trail = 0x80;
    s += char(lead);
    s += char(trail);
}

std::string Digits(Rng& rng) {
    std::string s;
    for (int32_t n = Length(rng, 7200); n > 0; --n) s += Digit(rng);
    return s;
}
std::string Alphanumeric(Rng& rng) {
    std::string s;
    for (int32_t n = Length(rng, 4400); n > 0; --n) s += Alnum(rng);
    return s;
}
// Runs of digits, capitals and lower-case letters, the splits and merges of the segmenter.
std::string Mixed(Rng& rng) {
    std::string s;
    for (int32_t n = Length(rng, 3400); int32_t(s.size()) < n;) {
        const uint32_t kind = Below(rng, 4);
        for (uint32_t run = 1 + Below(rng, 14); run > 0; --run) {
            if (kind == 0) s += Digit(rng);
            else if (kind == 1) s += Alnum(rng);
            else if (kind == 2) s += char('a' + Below(rng, 26));
            else Kanji(rng, s);
        }
    }
    return s;
}
// Runs long enough that segments are cut at their count fields' limits
// (1023 digits, 255 bytes, 127 Kanji at versions 1-9) inside a run.
std::string LongRuns(Rng& rng) {
    std::string s;
    for (int32_t n = Length(rng, 4000); int32_t(s.size()) < n;) {
        const uint32_t kind = Below(rng, 4);
        for (uint32_t run = 1 + Below(rng, Below(rng, 2) ? 12 : 1500); run > 0; --run) {
            if (kind == 0) s += Digit(rng);
            else if (kind == 1) s += Alnum(rng);
            else if (kind == 2) s += char('a' + Below(rng, 26));
            else Kanji(rng, s);
        }
    }
    return s;
}
std::string KanjiText(Rng& rng) {
    std::string s;
    for (int32_t n = Length(rng, 1900); n > 0; --n) Kanji(rng, s);
    return s;
}
// A faulty double-byte character somewhere: a bad trail byte, a character
// past the Kanji range, or a lead byte that ends the text.
std::string BadKanji(Rng& rng) {
    std::string s = Below(rng, 2) ? Mixed(rng) : KanjiText(rng);
    static const char* const kFaults[] = {"\x88\x7F", "\x88\x3F", "\xE4\xFD", "\xEB\xC0", "\x88"};
    const uint32_t fault = Below(rng, 5);
    if (fault == 4) return s + kFaults[4];
    // Insert only where no character is split: before a byte below 0x80 or at the end.
    size_t at = s.size();
    for (size_t i = Below(rng, uint32_t(s.size()) + 1); i < s.size(); ++i)
        if (uint8_t(s[i]) < 0x80 && (i == 0 || uint8_t(s[i - 1]) < 0x80)) {
            at = i;
            break;
        }
    return s.insert(at, kFaults[fault]);
}
std::string AnyBytes(Rng& rng) {
    std::string s;
    for (int32_t n = Length(rng, 3000); n > 0; --n) s += char(Below(rng, 256));
    return s;
}

enum class Outcome { Done, TooLong, BadKanji };

template <class E>
Outcome EncodeOutcome(E& e) {
    try {
        e.Encode();
    } catch (const EVyQRVerSizeOver&) {
        return Outcome::TooLong;
    } catch (const EVyQRKanjiCode&) {
        return Outcome::BadKanji;
    }
    return Outcome::Done;
}

struct Settings {
    ErrorCorrectionLevel level;
    bool autoVersion;
    int32_t version;
    int32_t maxVersion;
    int32_t mask;
    bool byteModeOnly;
    int32_t moduleSize;
};

Settings RandomSettings(Rng& rng, bool byteModeOnly) {
    Settings s{};
    s.level = ErrorCorrectionLevel(Below(rng, 4));
    s.autoVersion = Below(rng, 4) != 0;
    s.version = 1 + int32_t(Below(rng, 40));
    s.maxVersion = Below(rng, 3) ? 40 : 1 + int32_t(Below(rng, 40));
    s.mask = Below(rng, 3) ? -1 : int32_t(Below(rng, 8));
    s.byteModeOnly = byteModeOnly;
    s.moduleSize = Below(rng, 8) ? 1 + int32_t(Below(rng, 12)) : 13 + int32_t(Below(rng, 8));  // past 16: the bit writer
    return s;
}

template <class E>
void Apply(E& e, const Settings& s, const std::string& text) {
    e.SetText(text);
    e.level = s.level;
    e.autoVersion = s.autoVersion;
    e.version = s.version;
    e.maxVersion = s.maxVersion;
    e.mask = s.mask;
    e.byteModeOnly = s.byteModeOnly;
    e.moduleSize = s.moduleSize;
}

std::string Describe(const std::string& text, const Settings& s) {
    return "length " + std::to_string(text.size()) + " level " + std::to_string(int(s.level)) + " auto " +
           std::to_string(s.autoVersion) + " version " + std::to_string(s.version) + " max " +
           std::to_string(s.maxVersion) + " mask " + std::to_string(s.mask) + " bytes " + std::to_string(s.byteModeOnly);
}

struct TextKind {
    const char* name;
    std::string (*make)(Rng&);
    bool byteModeOnly;
    int32_t cases;
};

const TextKind kKinds[] = {
    {"digits", Digits, false, 160},
    {"alphanumeric", Alphanumeric, false, 160},
    {"mixed", Mixed, false, 400},
    {"long runs", LongRuns, false, 120},
    {"kanji", KanjiText, false, 160},
    {"bad kanji", BadKanji, false, 200},
    {"any bytes", AnyBytes, false, 200},
    {"any bytes, byte mode only", AnyBytes, true, 200},
};

// One fast encoder serves every case, so nothing a case leaves behind may
// change the next; each reference starts fresh.
TEST(FastEncoder, MatchesReferenceOnRandomTexts) {
    Rng rng(20261222);
    QrEncoder fast;
    for (const TextKind& kind : kKinds) {
        for (int32_t i = 0; i < kind.cases; ++i) {
            const std::string text = kind.make(rng);
            const Settings settings = RandomSettings(rng, kind.byteModeOnly);
            auto ref = std::make_unique<reference::Encoder>();
            Apply(fast, settings, text);
            Apply(*ref, settings, text);
            const Outcome got = EncodeOutcome(fast);
            const Outcome want = EncodeOutcome(*ref);
            SCOPED_TRACE(std::string(kind.name) + " #" + std::to_string(i) + ": " + Describe(text, settings));
            ASSERT_EQ(int(got), int(want));
            ASSERT_EQ(fast.version, ref->version);
            ASSERT_EQ(fast.mask, ref->mask);
            if (got == Outcome::BadKanji) continue;  // minimalVersion is not written then
            ASSERT_EQ(fast.minimalVersion, ref->minimalVersion);
            if (got != Outcome::Done) continue;

            const LevelInfo& info = VersionTable[fast.version].levels[int32_t(fast.level)];
            const int32_t total = VersionTable[fast.version].totalCodewords;
            ASSERT_EQ(0, std::memcmp(QrEncoderTestAccess::DataCodewords(fast), ref->dataCodewords,
                                     sizeof ref->dataCodewords));
            ASSERT_EQ(0, std::memcmp(QrEncoderTestAccess::EcCodewords(fast), ref->ecCodewords,
                                     size_t(total - info.dataCodewords)));
            ASSERT_EQ(0, std::memcmp(QrEncoderTestAccess::FinalCodewords(fast), ref->finalCodewords, size_t(total)));
            ASSERT_TRUE(SameSquare(fast, *ref));
            ASSERT_EQ(fast.GetImageGeometry().imageWidth, -1);

            const BitmapBuffer bitmap = fast.GetBitmap();
            const std::vector<uint8_t> wantBitmap = ref->Bitmap();
            ASSERT_EQ(bitmap.size, wantBitmap.size());
            ASSERT_EQ(0, std::memcmp(bitmap.data, wantBitmap.data(), wantBitmap.size()));
        }
    }
}

// The score of each mask, not only the winner: the fast penalty against the
// module-by-module one on the same matrix.
TEST(FastEncoder, PenaltyOfEveryMaskMatchesReference) {
    Rng rng(7);
    QrEncoder fast;
    for (int32_t i = 0; i < 120; ++i) {
        const std::string text = i % 2 ? Mixed(rng) : AnyBytes(rng);
        Settings settings = RandomSettings(rng, i % 2 == 0);
        settings.autoVersion = true;
        settings.maxVersion = 40;
        auto ref = std::make_unique<reference::Encoder>();
        Apply(fast, settings, text);
        Apply(*ref, settings, text);
        if (EncodeOutcome(*ref) != Outcome::Done) continue;
        QrEncoderTestAccess::RunUpToPlacement(fast);
        std::memcpy(ref->modules, fast.Modules(), sizeof ref->modules);
        for (int32_t m = 0; m < 8; ++m) {
            SCOPED_TRACE("version " + std::to_string(fast.version) + " mask " + std::to_string(m));
            QrEncoderTestAccess::ApplyMask(fast, m);
            ref->ApplyMask(m);
            ASSERT_TRUE(SameSquare(fast, *ref));
            ASSERT_EQ(QrEncoderTestAccess::MaskPenalty(fast), ref->MaskPenalty());
        }
    }
}

// The mask choice's own scores of the eight candidates, through the wide
// kernel and the packed one, against the module-by-module penalty; mostly
// large symbols, whose lines span two and three words and end inside a
// four-line step, with runs of one byte for long runs across the words.
TEST(FastEncoder, CandidateScoresOfBothKernelsMatchReference) {
    Rng rng(40);
    QrEncoder fast;
    for (int32_t i = 0; i < 90; ++i) {
        std::string text;
        switch (i % 3) {
            case 0: text = AnyBytes(rng); break;
            case 1: text = KanjiText(rng); break;
            default: text = std::string(size_t(Below(rng, 1200)), char(Below(rng, 2) ? 0 : 0xFF)); break;
        }
        Settings settings = RandomSettings(rng, i % 3 != 1);
        settings.autoVersion = false;
        settings.version = i < 10 ? 4 + i : 10 + int32_t(Below(rng, 31));
        auto ref = std::make_unique<reference::Encoder>();
        Apply(fast, settings, text);
        Apply(*ref, settings, text);
        if (EncodeOutcome(*ref) != Outcome::Done) continue;
        QrEncoderTestAccess::RunUpToPlacement(fast);
        std::memcpy(ref->modules, fast.Modules(), sizeof ref->modules);
        int32_t wide[8], packed[8];
        QrEncoderTestAccess::ScoreMaskCandidates(fast, wide, true);
        QrEncoderTestAccess::ScoreMaskCandidates(fast, packed, false);
        for (int32_t m = 0; m < 8; ++m) {
            SCOPED_TRACE("version " + std::to_string(fast.version) + " mask " + std::to_string(m));
            ref->ApplyMask(m);
            const int32_t want = ref->MaskPenalty();
            EXPECT_EQ(wide[m], want);
            EXPECT_EQ(packed[m], want);
        }
    }
}

// The small-symbol stage's own scores of the eight candidates, through each
// of its kernels, against the module-by-module penalty: versions 1-6 with
// texts of every kind, and plain runs of one colour.
TEST(FastEncoder, SmallCandidateScoresOfEveryKernelMatchReference) {
    Rng rng(41);
    QrEncoder fast;
    for (int32_t i = 0; i < 180; ++i) {
        std::string text;
        switch (i % 3) {
            case 0: text = AnyBytes(rng); break;
            case 1: text = Mixed(rng); break;
            default: text = std::string(size_t(Below(rng, 100)), char(Below(rng, 2) ? 0 : 0xFF)); break;
        }
        text.resize(std::min<size_t>(text.size(), Below(rng, 140)));
        Settings settings = RandomSettings(rng, i % 3 != 1);
        settings.autoVersion = false;
        settings.version = 1 + i % 6;
        auto ref = std::make_unique<reference::Encoder>();
        Apply(fast, settings, text);
        Apply(*ref, settings, text);
        if (EncodeOutcome(*ref) != Outcome::Done) continue;
        QrEncoderTestAccess::RunUpToPlacement(fast);
        std::memcpy(ref->modules, fast.Modules(), sizeof ref->modules);
        int32_t scores[3][8];
        for (int32_t kernel = 0; kernel < 3; ++kernel) QrEncoderTestAccess::ScoreSmallCandidates(fast, scores[kernel], kernel);
        for (int32_t m = 0; m < 8; ++m) {
            SCOPED_TRACE("version " + std::to_string(fast.version) + " mask " + std::to_string(m));
            ref->ApplyMask(m);
            const int32_t want = ref->MaskPenalty();
            for (int32_t kernel = 0; kernel < 3; ++kernel) EXPECT_EQ(scores[kernel][m], want) << "kernel " << kernel;
        }
    }
}

// Byte segments start at every bit offset of a codeword (behind alphanumeric
// runs of 10-25 characters) and run short of, onto and past the eight-byte
// steps of the payload writer.
TEST(FastEncoder, ByteSegmentsAtEveryBitOffsetMatchReference) {
    QrEncoder fast;
    for (int32_t prefix = 10; prefix <= 25; ++prefix) {
        for (const int32_t bytes : {1, 7, 8, 9, 15, 16, 17, 40, 203}) {
            std::string text;
            for (int32_t i = 0; i < prefix; ++i) text += char('A' + i % 26);
            for (int32_t i = 0; i < bytes; ++i) text += char(i % 3 ? 'a' + i % 26 : 0xA0 + i % 64);
            const Settings settings{ErrorCorrectionLevel::L, true, 1, 40, -1, false, 1};
            auto ref = std::make_unique<reference::Encoder>();
            Apply(fast, settings, text);
            Apply(*ref, settings, text);
            SCOPED_TRACE("prefix " + std::to_string(prefix) + " bytes " + std::to_string(bytes));
            ASSERT_EQ(int(EncodeOutcome(fast)), int(Outcome::Done));
            ASSERT_EQ(int(EncodeOutcome(*ref)), int(Outcome::Done));
            ASSERT_EQ(0, std::memcmp(QrEncoderTestAccess::DataCodewords(fast), ref->dataCodewords,
                                     sizeof ref->dataCodewords));
            ASSERT_TRUE(SameSquare(fast, *ref));
        }
    }
}

// Runs of Kanji characters, lead bytes at the ends of both ranges, broken by
// a byte that is no Kanji lead (just outside a range, or a letter) at every
// place of the four-character steps of the run scan.
TEST(FastEncoder, KanjiRunsBrokenAtEveryPlaceMatchReference) {
    QrEncoder fast;
    const uint8_t leads[] = {0x81, 0x9F, 0xE0, 0xEB, 0x93};
    for (int32_t at = 0; at < 14; ++at) {
        for (const uint8_t breaker : {0x80, 0xA0, 0xDF, 0xEC, 0x41}) {
            std::string text;
            for (int32_t i = 0; i < 14; ++i) {
                text += char(i == at ? breaker : leads[i % 5]);
                text += char(i == at ? 'a' : 0x40 + 5 * i);
            }
            for (const int32_t copies : {1, 3}) {
                std::string repeated;
                for (int32_t c = 0; c < copies; ++c) repeated += text;
                const Settings settings{ErrorCorrectionLevel::M, true, 1, 40, -1, false, 1};
                auto ref = std::make_unique<reference::Encoder>();
                Apply(fast, settings, repeated);
                Apply(*ref, settings, repeated);
                SCOPED_TRACE("at " + std::to_string(at) + " byte " + std::to_string(breaker) + " copies " +
                             std::to_string(copies));
                ASSERT_EQ(int(EncodeOutcome(fast)), int(Outcome::Done));
                ASSERT_EQ(int(EncodeOutcome(*ref)), int(Outcome::Done));
                ASSERT_EQ(fast.version, ref->version);
                ASSERT_EQ(0, std::memcmp(QrEncoderTestAccess::DataCodewords(fast), ref->dataCodewords,
                                         sizeof ref->dataCodewords));
                ASSERT_TRUE(SameSquare(fast, *ref));
            }
        }
    }
}

// Every version at every level with a fixed text, including the edges where
// the count widths change (9/10, 26/27) and the symbol sizes that straddle
// the 64-bit words of a packed row.
TEST(FastEncoder, MatchesReferenceAtEveryFixedVersion) {
    QrEncoder fast;
    const std::string text = "HELLO 0123456789 kvadriks";
    for (int32_t v = 1; v <= 40; ++v) {
        for (int32_t l = 0; l < 4; ++l) {
            Settings settings{ErrorCorrectionLevel(l), false, v, 40, -1, false, 1};
            auto ref = std::make_unique<reference::Encoder>();
            Apply(fast, settings, text);
            Apply(*ref, settings, text);
            SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(l));
            const Outcome got = EncodeOutcome(fast);
            ASSERT_EQ(int(got), int(EncodeOutcome(*ref)));
            if (got != Outcome::Done) continue;
            ASSERT_EQ(fast.mask, ref->mask);
            ASSERT_TRUE(SameSquare(fast, *ref));
        }
    }
}

// The stream pass takes the segments the version choice found when the text
// has few (up to 32) and the version is of the same width class: texts of
// 29-34 alternating runs, on one encoder, at the automatic version, at fixed
// versions of the other classes, and with the settings changed under the
// same text.
TEST(FastEncoder, KeptSegmentsMatchReference) {
    struct Change {
        const char* what;
        bool autoVersion;
        int32_t version;
        bool byteModeOnly;
    };
    const Change changes[] = {
        {"automatic", true, 1, false},       {"fixed version 12", false, 12, false},
        {"fixed version 30", false, 30, false}, {"byte mode only", true, 1, true},
        {"automatic again", true, 1, false},
    };
    QrEncoder fast;
    for (int32_t runs = 29; runs <= 34; ++runs) {
        std::string text;
        for (int32_t r = 0; r < runs; ++r) text += r % 3 == 0 ? "12345678" : r % 3 == 1 ? "abcdef" : "\x88\x9F";
        fast.SetText(text);  // once: the settings below change under the same text
        for (const Change& c : changes) {
            auto ref = std::make_unique<reference::Encoder>();
            ref->SetText(text);
            fast.autoVersion = ref->autoVersion = c.autoVersion;
            fast.version = ref->version = c.version;
            fast.byteModeOnly = ref->byteModeOnly = c.byteModeOnly;
            fast.mask = ref->mask = -1;
            SCOPED_TRACE(std::to_string(runs) + " runs, " + c.what);
            const Outcome got = EncodeOutcome(fast);
            ASSERT_EQ(int(got), int(EncodeOutcome(*ref)));
            if (got != Outcome::Done) continue;
            ASSERT_EQ(fast.version, ref->version);
            ASSERT_EQ(0, std::memcmp(QrEncoderTestAccess::DataCodewords(fast), ref->dataCodewords,
                                     size_t(VersionTable[fast.version].levels[int32_t(fast.level)].dataCodewords)));
            ASSERT_TRUE(SameSquare(fast, *ref));
        }
    }
}

// Versions 1-6 are built by a stage of their own: random texts up to each
// one's capacity at every level, with the automatic choice and every fixed
// mask, on one encoder; now and then a larger symbol first leaves its bytes
// behind.
TEST(FastEncoder, MatchesReferenceAtSmallVersionsWithEveryMask) {
    Rng rng(612);
    QrEncoder fast;
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:abcdefghijklmnopqrstuvwxyz";
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t v = 1 + i % 6;
        const ErrorCorrectionLevel level = ErrorCorrectionLevel(Below(rng, 4));
        const bool bytes = Below(rng, 3) == 0;
        const int32_t room = VersionTable[v].levels[int32_t(level)].dataCodewords - 2;
        std::string text;
        for (int32_t n = int32_t(Below(rng, uint32_t(room) + 1)); n > 0; --n)
            text += bytes ? char(Below(rng, 256)) : kChars[Below(rng, sizeof kChars - 1)];
        if (i % 8 == 0) {
            const Settings large{ErrorCorrectionLevel::L, false, 7 + int32_t(Below(rng, 34)), 40, -1, true, 1};
            Apply(fast, large, text);
            ASSERT_EQ(int(EncodeOutcome(fast)), int(Outcome::Done));
        }
        for (int32_t mask = -1; mask < 8; ++mask) {
            const Settings settings{level, false, v, 40, mask, bytes, 1 + int32_t(Below(rng, 4))};
            auto ref = std::make_unique<reference::Encoder>();
            Apply(fast, settings, text);
            Apply(*ref, settings, text);
            SCOPED_TRACE(Describe(text, settings) + ", case " + std::to_string(i));
            const Outcome got = EncodeOutcome(fast);
            ASSERT_EQ(int(got), int(EncodeOutcome(*ref)));
            if (got != Outcome::Done) continue;
            ASSERT_EQ(fast.mask, ref->mask);
            ASSERT_TRUE(SameSquare(fast, *ref));
            const BitmapBuffer bitmap = fast.GetBitmap();
            const std::vector<uint8_t> wantBitmap = ref->Bitmap();
            ASSERT_EQ(bitmap.size, wantBitmap.size());
            ASSERT_EQ(0, std::memcmp(bitmap.data, wantBitmap.data(), wantBitmap.size()));
        }
    }
}

}  // namespace

namespace {

// The fast mask choice reads the function patterns' columns from their rows,
// and the placement reads a column's flags along a row: after the
// function-pattern stage every version must be symmetric about the main
// diagonal in the Function and Dark flags.
TEST(FastEncoder, FunctionPatternsAreSymmetricInEveryVersion) {
    QrEncoder e;
    for (int32_t v = 1; v <= 40; ++v) {
        e.version = v;
        QrEncoderTestAccess::DrawFunctionPatterns(e);
        const uint8_t* m = e.Modules();
        const int32_t n = e.Size();
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < y; ++x)
                ASSERT_EQ(m[y * QrEncoder::kStride + x], m[x * QrEncoder::kStride + y])
                    << "version " << v << " row " << y << " column " << x;
    }
}

}  // namespace
