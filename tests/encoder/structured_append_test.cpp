// Structured append: the split into the fewest symbols of one version, each
// part as long as its symbol holds, read back as one sequence by zxing-wasm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/structured_append.h"
#include "tests/encoder/qr_encoder_test_access.h"
#include "tests/support/family_decode.h"
#include "tests/support/shift_jis_samples.h"

namespace {

using L = ErrorCorrectionLevel;

std::string Mixed(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += i % 3 == 0 ? "Kvadriks " : i % 3 == 1 ? "0123456789012 " : sjis::kNihongo;
    return s.substr(0, n);
}

struct Case {
    const char* what;
    std::string text;
    ErrorCorrectionLevel level;
    int32_t version;  // 0: automatic
    int32_t expectVersion;
    int32_t expectCount;
};

TEST(StructuredAppend, SplitsReadBackAsOneSequence) {
    const Case cases[] = {
        {"digits over version 1-L", std::string(100, '7'), L::L, 1, 1, 3},
        {"sixteen symbols of version 1-H", std::string(16 * 5, 'a'), L::H, 1, 1, 16},  // 5 bytes each
        {"letters, version 2-M", "KVADRIKS STRUCTURED APPEND 0123456789 " + std::string(60, 'Z'), L::M, 2, 2, 3},
        {"mixed with Kanji, automatic", Mixed(3000), L::Q, 0, 37, 2},
        {"fits one symbol", "hello", L::M, 0, 1, 1},
        {"Kanji never split", sjis::kNihongoNoTekisuto + sjis::kNihongoNoTekisuto, L::H, 1, 1, 6},  // 3 each
    };
    StructuredAppendPlanner planner;
    QrEncoder encoder;
    for (const Case& c : cases) {
        planner.level = c.level;
        planner.version = c.version;
        ASSERT_EQ(planner.Plan(c.text), AppendStatus::Ok) << c.what;
        EXPECT_EQ(planner.Version(), c.expectVersion) << c.what;
        ASSERT_EQ(planner.Count(), c.expectCount) << c.what;
        std::vector<testsupport::GreyImage> images;
        std::string joined;
        for (int32_t i = 0; i < planner.Count(); ++i) {
            planner.Prepare(encoder, c.text, i);
            encoder.Encode();
            EXPECT_EQ(encoder.version, planner.Version()) << c.what;
            const std::string part = c.text.substr(size_t(planner.PartStart(i)), size_t(planner.PartLength(i)));
            joined += part;
            const auto image = testsupport::RenderModules(encodertest::DarkMatrix(encoder), 4, 2);
            // zxing-cpp reads each symbol's own part.
            EXPECT_EQ(testsupport::DecodeQr(image), part) << c.what << " part " << i;
            images.push_back(image);
            // Every part but the last is as long as the symbol holds.
            if (i + 1 < planner.Count()) {
                const size_t more = size_t(planner.PartLength(i)) + 1 +
                                    (uint8_t(c.text[size_t(planner.PartStart(i + 1))]) >= 0x81 ? 1 : 0);
                encoder.SetText(c.text.substr(size_t(planner.PartStart(i)), more));
                EXPECT_THROW(encoder.Encode(), EVyQRVerSizeOver) << c.what << " part " << i;
            }
        }
        EXPECT_EQ(joined, c.text) << c.what;
        // One version less needs more symbols (or more than 16).
        if (c.version == 0 && c.expectVersion > 1) {
            planner.version = c.expectVersion - 1;
            const AppendStatus less = planner.Plan(c.text);
            EXPECT_TRUE(less == AppendStatus::TooLong || planner.Count() > c.expectCount) << c.what;
        }
        if (!testsupport::WasmReaderConfigured()) continue;
        std::string error;
        const auto read = testsupport::ReadWithWasm(images, &error);
        ASSERT_TRUE(read.has_value()) << error;
        std::string merged;
        for (size_t i = 0; i < images.size(); ++i) {
            ASSERT_EQ((*read)[i].size(), 1u) << c.what << " symbol " << i;
            const testsupport::WasmSymbol& s = (*read)[i][0];
            EXPECT_EQ(s.sequenceSize, c.expectCount) << c.what;
            EXPECT_EQ(s.sequenceIndex, int(i)) << c.what;
            EXPECT_EQ(s.sequenceId, std::to_string(StructuredAppendParity(c.text))) << c.what;
            merged += s.bytes;
        }
        EXPECT_EQ(merged, c.text) << c.what;
    }
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
}

TEST(StructuredAppend, RefusesWhatNoSequenceHolds) {
    StructuredAppendPlanner planner;
    planner.level = L::H;
    planner.version = 1;
    EXPECT_EQ(planner.Plan(std::string(16 * 5 + 1, 'a')), AppendStatus::TooLong);  // a seventeenth symbol
    planner.version = 0;
    planner.level = L::L;
    EXPECT_EQ(planner.Plan(std::string(16 * 2953 + 1, 'a')), AppendStatus::TooLong);
    planner.version = 41;
    EXPECT_EQ(planner.Plan("a"), AppendStatus::BadSetting);
    planner.version = 1;
    planner.level = ErrorCorrectionLevel(7);
    EXPECT_EQ(planner.Plan("a"), AppendStatus::BadSetting);
    // A header out of range fits no symbol.
    QrEncoder encoder;
    encoder.SetText("a");
    encoder.appendCount = 17;
    EXPECT_THROW(encoder.Encode(), EVyQRVerSizeOver);
    encoder.appendCount = 2;
    encoder.appendIndex = 2;
    EXPECT_THROW(encoder.Encode(), EVyQRVerSizeOver);
}

}  // namespace
