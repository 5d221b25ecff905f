// Inputs the fuzzers found wrong at some point, each checked the way the
// fuzzer checks it: the matrix against the standard's structure, the mask
// against the penalty rules, and the bitmap pixel by pixel.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/bitmap_reference.h"
#include "tests/support/encoder_case.h"
#include "tests/support/mask_reference.h"
#include "tests/support/symbol_check.h"

namespace {

struct Found {
    const char* what;
    std::string text;
    ErrorCorrectionLevel level;
    int32_t version;  // 0: automatic
    int32_t mask;     // -1: lowest penalty
    int32_t moduleSize;
};

const Found kFound[] = {
    // A work-in-progress row painter put dark bits into the right quiet zone
    // when the module size was 4.
    {"empty text, 1-H, mask 2, 4 pixels a module", "", ErrorCorrectionLevel::H, 1, 2, 4},
};

void CheckAll(QrEncoder& e, bool autoMask) {
    EXPECT_EQ(testsupport::CheckSymbol(e), "");
    EXPECT_EQ(maskref::CheckMask(e, autoMask), "");
    BitmapBuffer bmp = e.GetBitmap();
    EXPECT_EQ(bmpref::CheckBitmap(e, bmp.data, bmp.size), "");
}

TEST(Regressions, FuzzerFindings) {
    for (const Found& f : kFound) {
        SCOPED_TRACE(f.what);
        QrEncoder e;
        testsupport::Configure(e, {.text = f.text, .level = f.level, .version = f.version, .mask = f.mask, .moduleSize = f.moduleSize});
        ASSERT_NO_THROW(e.Encode());
        CheckAll(e, f.mask < 0);
    }
}

// The bitmap at every module size the screen uses, at versions whose image
// rows end at different places within their padding.
TEST(Regressions, BitmapAtEveryModuleSize) {
    for (int32_t version : {1, 2, 3, 5, 7, 40}) {
        for (int32_t size = 1; size <= 12; ++size) {
            SCOPED_TRACE("version " + std::to_string(version) + ", module size " + std::to_string(size));
            QrEncoder e;
            testsupport::Configure(e, {.text = "KVADRIKS " + std::to_string(version * 100 + size), .version = version, .moduleSize = size});
            ASSERT_NO_THROW(e.Encode());
            CheckAll(e, true);
        }
    }
}

}  // namespace
