// Encode allocates nothing: every allocation of this binary is counted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "encoder/qr_encoder.h"
#include "encoder/qr_family.h"
#include "encoder/structured_append.h"
#include "tests/support/allocation_counter.h"

namespace {

// The text, the encoder and its settings are in place before the first reading, so the difference
// covers Encode alone.
TEST(Encode, AllocatesNothing) {
    struct Case {
        const char* what;
        std::string text;
        ErrorCorrectionLevel level;
        Segmentation segmentation;
        int32_t eci;
    };
    // Each round adds 29 bytes, two whole Shift JIS characters among them, so the text ends after
    // 69 rounds at 2001 bytes with no character cut.
    std::string mixed;
    while (mixed.size() < 2000) mixed += "Kvadriks 0123456789 ABC \x93\xFA\x96\x7B ";
    // 7089 digits fill a 40-L symbol exactly: 4 mode bits, 14 count bits and 2363 groups of 10
    // bits make 23648 bits, or 2956 codewords.
    const Case cases[] = {
        {"version 40 digits", std::string(7089, '7'), ErrorCorrectionLevel::L, Segmentation::Greedy, -1},
        {"version 38 mixed", mixed, ErrorCorrectionLevel::M, Segmentation::Greedy, -1},
        {"version 40 digits, optimal", std::string(7089, '7'), ErrorCorrectionLevel::L, Segmentation::Optimal, -1},
        {"mixed, optimal, ECI", mixed, ErrorCorrectionLevel::M, Segmentation::Optimal, 20},
    };
    for (const Case& c : cases) {
        // A new encoder each time, so a buffer first allocated inside Encode cannot hide behind an
        // earlier case.
        auto e = std::make_unique<QrEncoder>();
        e->SetText(c.text);
        e->level = c.level;
        e->segmentation = c.segmentation;
        e->eciDesignator = c.eci;
        const long before = testsupport::AllocationCount();
        e->Encode();
        // Read before the expectations, so that nothing they allocate enters the difference.
        const long after = testsupport::AllocationCount();
        EXPECT_GE(e->version, 37) << c.what;  // large symbols: every buffer in use
        EXPECT_EQ(after - before, 0) << c.what;
    }
}

TEST(Encode, MicroQrAndRmqrAllocateNothing) {
    std::string mixed;
    while (mixed.size() < 120) mixed += "Kvadriks 0123456789 ABC \x93\xFA\x96\x7B ";
    auto e = std::make_unique<QrFamilyEncoder>();
    const struct {
        SymbolKind kind;
        std::string text;
    } cases[] = {{SymbolKind::MicroQr, "Kvadriks 0042"}, {SymbolKind::Rmqr, mixed}};
    for (const auto& c : cases) {
        e->kind = c.kind;
        e->SetText(c.text);
        const long before = testsupport::AllocationCount();
        const FamilyStatus status = e->Encode();
        const long after = testsupport::AllocationCount();
        EXPECT_EQ(status, FamilyStatus::Ok);
        EXPECT_EQ(after - before, 0) << e->VersionName();
    }
}

TEST(StructuredAppend, PlanAndEveryEncodeAllocateNothing) {
    std::string mixed;
    while (mixed.size() < 20000) mixed += "Kvadriks 0123456789 ABC \x93\xFA\x96\x7B ";
    auto e = std::make_unique<QrEncoder>();
    e->segmentation = Segmentation::Optimal;
    StructuredAppend plan;
    for (const int32_t version : {0, 30}) {
        const long before = testsupport::AllocationCount();
        // This assertion stands between the two readings, so the count also relies on a passing
        // one allocating nothing.
        ASSERT_EQ(plan.Plan(*e, mixed, version), AppendStatus::Ok) << version;
        for (int32_t i = 0; i < plan.Count(); ++i) plan.EncodeSymbol(*e, i);
        const long after = testsupport::AllocationCount();
        // A plan of one symbol would leave the step from symbol to symbol untested.
        EXPECT_GT(plan.Count(), 1) << version;
        EXPECT_EQ(after - before, 0) << version;
    }
}

// The zeros above mean something only if the counter moves; 100 characters outgrow the string's
// inline buffer, so object and text both need the heap.
TEST(Encode, CountingReallyCounts) {
    const long before = testsupport::AllocationCount();
    auto p = std::make_unique<std::string>(100, 'x');
    EXPECT_GT(testsupport::AllocationCount(), before);
}

}  // namespace
