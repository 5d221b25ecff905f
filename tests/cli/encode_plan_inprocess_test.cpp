// The encode plan called in-process: the ways it tries a text, and one
// encoder used for text after text giving each the symbol a fresh one gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/encode.h"
#include "cli/encode_plan.h"
#include "cli/text_encoding.h"
#include "tests/encoder/qr_encoder_test_access.h"
#include "tests/support/mask_reference.h"

namespace {

using cli::Carrier;
using cli::EncodePlan;
using cli::Options;
using L = ErrorCorrectionLevel;

const std::string kTokyo = "\xE6\x9D\xB1\xE4\xBA\xAC Tokyo 2024";                                   // 東京 Tokyo 2024
const std::string kKatakana = "\xEF\xBD\xB6\xEF\xBE\x80\xE3\x81\xA8";                            // ｶﾀと
const std::string kGrusse = "Gr\xC3\xBC\xC3\x9F" "e";                                            // Grüße

cli::PreparedText Prepared(const Options& options, const std::string& input) {
    cli::PreparedText text;
    std::string error;
    EXPECT_TRUE(cli::PrepareText(options, input, false, text, error)) << error;
    return text;
}

// "OptimalKanji/-1 Optimal/20": each request's segmentation and ECI.
std::string Requests(const Options& options, const std::string& input, Carrier carrier) {
    const cli::PreparedText text = Prepared(options, input);
    const EncodePlan plan(options, text, carrier);
    static const char* const kNames[] = {"Greedy", "Optimal", "OptimalKanji"};
    std::string out;
    for (const cli::EncodeRequest& r : plan.Requests()) {
        if (!out.empty()) out += ' ';
        out += std::string(kNames[int(r.segmentation)]) + "/" + std::to_string(r.eci);
    }
    return out;
}

// A Shift JIS text goes in with every Kanji in Kanji mode and no ECI, or with
// the fewest bits and ECI 20; a byte no Kanji holds leaves only ECI 20; Micro
// QR takes no ECI at all.
TEST(EncodePlanInProcess, TheWaysATextIsTried) {
    Options plain, greedy, raw;
    greedy.greedy = true;
    raw.raw = true;
    struct Case {
        const Options* options;
        std::string text;
        Carrier carrier;
        const char* requests;
    };
    const Case cases[] = {
        {&plain, "hello", Carrier::Qr, "Optimal/-1"},
        {&plain, kTokyo, Carrier::Qr, "OptimalKanji/-1 Optimal/20 Optimal/26"},
        {&plain, kKatakana, Carrier::Qr, "Optimal/20 Optimal/26"},
        {&greedy, kTokyo, Carrier::Qr, "Greedy/-1 Greedy/26"},
        {&greedy, kKatakana, Carrier::Qr, "Greedy/20 Greedy/26"},
        {&plain, kGrusse, Carrier::Qr, "Optimal/26 Optimal/3"},
        {&plain, kTokyo, Carrier::Rmqr, "OptimalKanji/-1 Optimal/20 Optimal/26"},
        {&greedy, kTokyo, Carrier::MicroQr, "OptimalKanji/-1"},  // no greedy rule of its own
        {&plain, kKatakana, Carrier::MicroQr, ""},
        {&raw, "\x93\x8C\x8B\x9E", Carrier::Qr, "Optimal/-1"},  // bytes as given: no rule applies
    };
    for (const Case& c : cases) EXPECT_EQ(Requests(*c.options, c.text, c.carrier), c.requests) << c.text;
}

// One encoder, as a batch worker has it, for a run of texts and settings:
// each symbol the one a fresh encoder makes, with the lowest-penalty mask.
TEST(EncodePlanInProcess, AnEncoderUsedBeforeGivesTheFreshSymbol) {
    struct Run {
        std::string text;
        L level = L::M;
        int32_t version = 0;
        bool strict = false;
        bool boost = false;
        bool greedy = false;
    };
    const Run runs[] = {
        {.text = "hello", .level = L::L, .version = 5},
        {.text = "hello", .version = 10},
        {.text = kTokyo},
        {.text = kKatakana, .level = L::L},
        {.text = "HELLO WORLD 123", .level = L::L, .boost = true},
        {.text = kGrusse, .version = 3},
        {.text = kTokyo, .greedy = true},
        {.text = std::string(300, '7'), .level = L::H},
        {.text = "hello", .version = 2, .strict = true},
        {.text = "hello"},
    };
    auto reused = std::make_unique<QrEncoder>();
    for (const Run& r : runs) {
        SCOPED_TRACE(r.text);
        Options options;
        options.level = r.level;
        options.version = r.version;
        options.strictVersion = r.strict;
        options.boost = r.boost;
        options.greedy = r.greedy;
        cli::PreparedText text = Prepared(options, r.text);
        std::string error;
        ASSERT_TRUE(cli::EncodeText(*reused, options, text, error)) << error;
        auto fresh = std::make_unique<QrEncoder>();
        cli::PreparedText again = Prepared(options, r.text);
        ASSERT_TRUE(cli::EncodeText(*fresh, options, again, error)) << error;
        EXPECT_EQ(maskref::CheckMask(*fresh, true), "");
        EXPECT_EQ(reused->version, fresh->version);
        EXPECT_EQ(reused->mask, fresh->mask);
        EXPECT_EQ(encodertest::DarkMatrix(*reused), encodertest::DarkMatrix(*fresh));
        EXPECT_EQ(cli::SymbolMask(*reused), fresh->mask);
    }
}

}  // namespace
