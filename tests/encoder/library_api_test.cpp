// The library API: its symbols are the encoders' symbols and read back; the
// requested options stay apart from the chosen values; every failure is a
// typed error that says why; calls on several threads agree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "encoder/kvadriks.h"
#include "encoder/structured_append.h"
#include "tests/support/family_decode.h"
#include "tests/support/qr_decode.h"

namespace {

using L = ErrorCorrectionLevel;

// The result is indexed row first, dark[y][x], while IsDark takes the column first. Each row is
// sized by Width and their number by Height, so a symbol that is not square would keep its shape
// too.
std::vector<std::vector<bool>> Dark(const kvadriks::Symbol& s) {
    std::vector<std::vector<bool>> dark(size_t(s.Height()), std::vector<bool>(size_t(s.Width())));
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x) dark[size_t(y)][size_t(x)] = s.IsDark(x, y);
    return dark;
}

// Flattens the modules row by row, module (x, y) landing at y * Width + x. Width and height go
// along separately because an rMQR symbol such as R13x27 is not square and the flat vector alone
// does not tell its shape.
testsupport::GreyImage RenderFamily(const kvadriks::Symbol& s) {
    std::vector<bool> dark;
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x) dark.push_back(s.IsDark(x, y));
    return testsupport::RenderMatrix(dark, s.Width(), s.Height());
}

// Sizes are compared first, so the module loop never asks the encoder for a position outside its
// symbol. A QR Code is square, hence both sides are held against the one Size().
bool SameModules(const kvadriks::Symbol& s, const QrEncoder& e) {
    if (s.Width() != e.Size() || s.Height() != e.Size()) return false;
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x)
            if (s.IsDark(x, y) != e.IsDark(x, y)) return false;
    return true;
}

// The API's symbol is the one QrEncoder makes with the same settings, and
// zxing-cpp reads its text and level.
TEST(LibraryApi, EncodeTextIsTheEncodersSymbolAndReadsBack) {
    // A mask of -1 leaves the choice to the encoder and an eci of -1 writes no ECI header. The
    // rows mix automatic and fixed masks, texts with and without a designator, and the empty text.
    // The last "e" of the UTF-8 row is a literal of its own, since "\x9Fe" would be read as one
    // longer hex escape.
    struct Case {
        std::string text;
        L level;
        kvadriks::Segmentation segmentation;
        int32_t mask;
        int32_t eci;
    } const cases[] = {
        {"HELLO WORLD", L::Q, kvadriks::Segmentation::Greedy, -1, -1},
        {"https://example.org/?q=0123456789012345678901234567890123", L::M, kvadriks::Segmentation::Optimal, -1, -1},
        {"\x93\xFA\x96\x7B\x8C\xEA 0123456789 kana", L::H, kvadriks::Segmentation::Optimal, 5, 20},
        {std::string(2000, '7'), L::L, kvadriks::Segmentation::Greedy, 2, -1},
        {"Gr\xC3\xBC\xC3\x9F" "e", L::Q, kvadriks::Segmentation::Optimal, -1, 26},
        {"", L::M, kvadriks::Segmentation::Optimal, -1, -1},
    };
    // One encoder serves all the cases, so each setting that differs between them is assigned
    // again on every pass.
    auto e = std::make_unique<QrEncoder>();
    for (const Case& c : cases) {
        kvadriks::Options o;
        o.level = c.level;
        o.segmentation = c.segmentation;
        o.mask = c.mask;
        o.eci = c.eci;
        const kvadriks::Symbol s = kvadriks::EncodeText(c.text, o);
        e->SetText(c.text);
        e->level = c.level;
        e->segmentation = c.segmentation;
        // Encode() stores the mask it chose in this same field. Without the assignment, a case
        // that asks for -1 would inherit the previous case's mask as a fixed one.
        e->mask = c.mask;
        e->eciDesignator = c.eci;
        e->Encode();
        EXPECT_EQ(s.Kind(), SymbolKind::QrCode);
        EXPECT_EQ(s.Version(), e->version) << c.text;
        EXPECT_EQ(s.VersionName(), std::to_string(e->version));
        EXPECT_EQ(s.Mask(), e->mask) << c.text;
        EXPECT_EQ(s.Level(), c.level);
        EXPECT_EQ(s.Eci(), c.eci);
        EXPECT_TRUE(SameModules(s, *e)) << c.text;
        EXPECT_EQ(s.CapacityBits(), kvadriks::DataBits(s.Version(), s.Level()));
        EXPECT_LE(s.DataBits(), s.CapacityBits());
        // The segments add up to the data bits, as the text query counts them.
        int32_t bits = kvadriks::EciHeaderBits(c.eci), bytes = 0;
        // Counts are in bytes of the text, also for Kanji, where one character counts 2; that is
        // why they add up to text.size(). "HELLO WORLD" in alphanumeric mode takes 4 + 9 + 5 x 11
        // + 6 = 74 bits for its 11 bytes, with no ECI header to start from.
        for (int32_t i = 0; i < s.SegmentCount(); ++i) bits += s.SegmentAt(i).bits, bytes += s.SegmentAt(i).count;
        EXPECT_EQ(bits, s.DataBits()) << c.text;
        EXPECT_EQ(bytes, int32_t(c.text.size()));
        // The version has to be passed because the width of a segment's count field depends on it:
        // a byte segment has 8 bits up to version 9 and 16 from version 10.
        EXPECT_EQ(kvadriks::TextBits(c.text, s.Version(), o), s.DataBits()) << c.text;
        const auto read = testsupport::DecodeQrSymbol(testsupport::RenderModules(Dark(s)));
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->bytes, c.text);
        // The level's value indexes the string, so this relies on the enum running L, M, Q, H from
        // 0.
        EXPECT_EQ(read->level, "LMQH"[int(c.level)]);
        EXPECT_EQ(read->eci, c.eci);
    }
}

// Guards the split between Requested(), which keeps the options as passed, and the symbol's own
// getters, which give what was chosen. Reading the picture back shows that the raised level is
// really in the modules and not just in the getter.
TEST(LibraryApi, RequestedStaysApartFromChosen) {
    kvadriks::Options o;
    o.level = L::L;
    o.minVersion = 5;
    o.boostLevel = true;
    // "short" takes 4 + 8 + 5 x 8 = 52 bits, which even 1-H with its 72 would hold. So only
    // minVersion makes this version 5, and the boost can then go all the way to H.
    const kvadriks::Symbol s = kvadriks::EncodeText("short", o);
    EXPECT_EQ(s.Version(), 5);       // raised to the smallest allowed
    EXPECT_EQ(s.Level(), L::H);      // boosted: version 5 holds it at H
    EXPECT_GE(s.Mask(), 0);
    EXPECT_EQ(s.Requested().level, L::L);
    EXPECT_EQ(s.Requested().mask, -1);
    EXPECT_EQ(s.Requested().minVersion, 5);
    const auto read = testsupport::DecodeQrSymbol(testsupport::RenderModules(Dark(s)));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->level, 'H');
    EXPECT_EQ(read->bytes, "short");

    // No boost where the version runs out: 40 digits take 4 + 10 + 13 x 10 +
    // 4 = 148 bits, 1-L holds 152, 1-M 128.
    o.minVersion = 1;
    // With both limits at 1 the version cannot grow, and boostLevel is still on from above, so the
    // boost alone decides the level here.
    o.maxVersion = 1;
    const kvadriks::Symbol full = kvadriks::EncodeText(std::string(40, '1'), o);
    EXPECT_EQ(full.Version(), 1);
    EXPECT_EQ(full.Level(), L::L);
    EXPECT_EQ(full.DataBits(), 148);
}

// Checks the numbers a DataTooLong carries. FAIL() returns from the test instead of throwing, so
// the catch blocks cannot swallow it; an error of another type is not caught here and fails the
// test as well.
TEST(LibraryApi, TooLongSaysTheBitsNeededAndAvailable) {
    // 7089 digits fill 40-L exactly (4 + 14 + 2363 x 10 = 23 648 bits); one more needs 4.
    try {
        // Braces set just the level, the first member of Options; the rest keep their defaults.
        // The 7090 digits make 2363 groups of three and one digit left over, which costs the 4
        // extra bits.
        kvadriks::EncodeText(std::string(7090, '0'), kvadriks::Options{L::L});
        FAIL() << "7090 digits encoded";
    } catch (const kvadriks::DataTooLong& e) {
        EXPECT_EQ(e.BitsNeeded(), 23652);
        EXPECT_EQ(e.BitsAvailable(), 23648);
        // Zero stands for "no version holds it", as opposed to the next case, where a larger
        // version would.
        EXPECT_EQ(e.MinimalVersion(), 0);
        EXPECT_NE(std::string(e.what()).find("23652 bits"), std::string::npos) << e.what();
    }
    // Within 40 but past maxVersion: the version that would hold it.
    kvadriks::Options o;
    o.maxVersion = 3;
    try {
        kvadriks::EncodeText(std::string(100, 'x'), o);
        FAIL();
    } catch (const kvadriks::DataTooLong& e) {
        EXPECT_EQ(e.BitsNeeded(), 4 + 8 + 800);
        EXPECT_EQ(e.BitsAvailable(), kvadriks::DataBits(3, L::M));
        // The text needs 812 bits; 86 codewords give 688 and 108 give 864, so 6 is the first
        // version that is enough. The search for it goes past the caller's maxVersion of 3.
        EXPECT_EQ(e.MinimalVersion(), 6);  // 5-M holds 86 bytes, 6-M 108
    }
    // Far past any symbol, still counted.
    try {
        kvadriks::EncodeText(std::string(20000, 'a'), kvadriks::Options{L::L});
        FAIL();
    } catch (const kvadriks::DataTooLong& e) {
        // The 16 is the byte count field from version 10 on, so the total is 160 020 bits.
        EXPECT_EQ(e.BitsNeeded(), 4 + 16 + 8 * 20000);
    }
    // And the family: 36 digits are one too many for M4-L.
    try {
        kvadriks::EncodeMicroQr(std::string(36, '5'), kvadriks::Options{L::L});
        FAIL();
    } catch (const kvadriks::DataTooLong& e) {
        // M4 has a 3-bit mode indicator and a 6-bit numeric count, which makes 129 bits, one over
        // the limit. With 35 digits it would be 3 + 6 + 11 x 10 + 7 = 126.
        EXPECT_EQ(e.BitsNeeded(), 3 + 6 + 12 * 10);
        EXPECT_EQ(e.BitsAvailable(), 128);
    }
    // M1 writes digits only: no bits count makes letters fit.
    kvadriks::Options m1{L::L};
    // Pins the choice to M1; a wider range would let the letters move to a larger symbol.
    m1.minVersion = m1.maxVersion = 1;
    try {
        kvadriks::EncodeMicroQr("AB", m1);
        FAIL();
    } catch (const kvadriks::DataTooLong& e) {
        // -1 says that no number of bits can be given, so a caller must not subtract it from
        // BitsAvailable(), which still reports M1's 20.
        EXPECT_EQ(e.BitsNeeded(), -1);
        EXPECT_EQ(e.BitsAvailable(), 20);
    }
}

TEST(LibraryApi, BrokenDoubleByteSaysWhere) {
    kvadriks::Options greedy;
    greedy.segmentation = kvadriks::Segmentation::Greedy;
    const std::string text = "ok\x93\xFA then \x93\x7F";
    try {
        kvadriks::EncodeText(text, greedy);
        FAIL();
    } catch (const kvadriks::BadDoubleByte& e) {
        // Offsets count bytes from 0 and point at the lead byte: "ok" is 0 and 1, the intact pair
        // 2 and 3, " then " 4 to 9, the broken pair starts at 10.
        EXPECT_EQ(e.Offset(), 10);
    }
    // The query throws the same error as the encoder instead of returning a count for a text that
    // greedy segmentation refuses.
    EXPECT_THROW(kvadriks::TextBits(text, 1, greedy), kvadriks::BadDoubleByte);
    // The fewest bits put the broken pair in byte mode, as does a text without Kanji mode.
    EXPECT_NO_THROW(kvadriks::EncodeText(text));
    greedy.kanjiMode = false;
    EXPECT_NO_THROW(kvadriks::EncodeText(text, greedy));
}

// Every row must be refused with a BadSetting that names the option to blame. The texts are short
// and valid for their symbol kind, so the setting under test is the sole reason to fail.
TEST(LibraryApi, BadSettingsNameTheOption) {
    struct Case {
        const char* option;
        kvadriks::Options o;
        int kind;  // 0 QR Code, 1 Micro QR, 2 rMQR, 3 structured append
    };
    std::vector<Case> cases;
    // Each row starts from fresh default options, so a change cannot carry over into the next row.
    // The first argument is the name expected from Option().
    auto add = [&](const char* option, int kind, auto change) {
        kvadriks::Options o;
        change(o);
        cases.push_back({option, o, kind});
    };
    add("level", 0, [](kvadriks::Options& o) { o.level = L(4); });
    add("minVersion", 0, [](kvadriks::Options& o) { o.minVersion = 0; });
    add("minVersion", 0, [](kvadriks::Options& o) { o.minVersion = 41; });
    // Where the two limits contradict each other, maxVersion is the one reported, although each
    // value is a valid version by itself.
    add("maxVersion", 0, [](kvadriks::Options& o) { o.minVersion = 7, o.maxVersion = 6; });
    add("mask", 0, [](kvadriks::Options& o) { o.mask = 8; });
    add("eci", 0, [](kvadriks::Options& o) { o.eci = 1000000; });
    add("segmentation", 0, [](kvadriks::Options& o) { o.segmentation = kvadriks::Segmentation(3); });
    add("eci", 1, [](kvadriks::Options& o) { o.eci = 26; });
    add("level", 1, [](kvadriks::Options& o) { o.level = L::H; });
    add("mask", 1, [](kvadriks::Options& o) { o.mask = 4; });
    add("minVersion", 1, [](kvadriks::Options& o) { o.minVersion = 5; });
    // Level Q is valid for Micro QR, but M4 alone offers it; the range limited to M3 makes it the
    // level's error and not the version's.
    add("level", 1, [](kvadriks::Options& o) { o.level = L::Q, o.minVersion = o.maxVersion = 3; });
    add("segmentation", 1, [](kvadriks::Options& o) { o.segmentation = kvadriks::Segmentation::Greedy; });
    // rMQR has the levels M and H only, and a single fixed mask, so L here and even mask 0 in the
    // next row are refused.
    add("level", 2, [](kvadriks::Options& o) { o.level = L::L; });
    add("mask", 2, [](kvadriks::Options& o) { o.mask = 0; });
    // The range 3 to 9 is refused, while the family test below passes with 1 to 40 and with 32 to
    // 32.
    add("maxVersion", 2, [](kvadriks::Options& o) { o.minVersion = 3, o.maxVersion = 9; });
    add("rmqrHeight", 2, [](kvadriks::Options& o) { o.rmqrHeight = 8; });
    // Only -1 asks for the automatic mask; other negative values are errors and are not taken as
    // "automatic".
    add("mask", 3, [](kvadriks::Options& o) { o.mask = -2; });
    for (const Case& c : cases) {
        try {
            switch (c.kind) {
                case 0: kvadriks::EncodeText("text", c.o); break;
                case 1: kvadriks::EncodeMicroQr("123", c.o); break;
                case 2: kvadriks::EncodeRmqr("123", c.o); break;
                case 3: kvadriks::EncodeStructured("text", c.o); break;
            }
            // ADD_FAILURE() records the failure and goes on, so one accepted setting does not hide
            // the rows after it.
            ADD_FAILURE() << c.option << " accepted (kind " << c.kind << ")";
        } catch (const kvadriks::BadSetting& e) {
            EXPECT_STREQ(e.Option(), c.option) << e.what();
            // rfind with position 0 can match only at the start, so the message has to begin with
            // the option's name.
            EXPECT_EQ(std::string(e.what()).rfind(c.option, 0), 0u) << e.what();
        }
    }
    // Every error is a kvadriks::Error.
    EXPECT_THROW(kvadriks::EncodeText("", kvadriks::Options{L(9)}), kvadriks::Error);
}

TEST(LibraryApi, FamilyIsTheFamilyEncodersSymbolAndReadsBack) {
    struct Case {
        SymbolKind kind;
        std::string text;
        L level;
        int32_t minVersion, maxVersion;
        const char* name;
    } const cases[] = {
        {SymbolKind::MicroQr, "01234567", L::L, 1, 4, "M2"},
        {SymbolKind::MicroQr, "MICRO QR", L::M, 1, 4, "M3"},
        {SymbolKind::MicroQr, "1", L::L, 3, 4, "M3"},  // raised to the smallest allowed
        {SymbolKind::Rmqr, "rMQR 2027", L::M, 1, 40, "R13x27"},
        {SymbolKind::Rmqr, "rMQR", L::H, 32, 32, "R17x139"},
    };
    // Filled in the order of the cases, one image for each, so that index i names the same case in
    // the reader's results below.
    std::vector<testsupport::GreyImage> images;
    auto f = std::make_unique<QrFamilyEncoder>();
    for (const Case& c : cases) {
        kvadriks::Options o{c.level};
        o.minVersion = c.minVersion;
        o.maxVersion = c.maxVersion;
        const kvadriks::Symbol s = c.kind == SymbolKind::MicroQr ? kvadriks::EncodeMicroQr(c.text, o)
                                                                  : kvadriks::EncodeRmqr(c.text, o);
        EXPECT_EQ(s.Kind(), c.kind);
        EXPECT_EQ(s.VersionName(), c.name) << c.text;
        f->kind = c.kind;
        f->level = c.level;
        // The reference encoder is given the version the API chose, so the module comparison does
        // not test that choice; the expected name in the table does.
        f->version = s.Version();
        f->SetText(c.text);
        ASSERT_EQ(f->Encode(), FamilyStatus::Ok);
        EXPECT_STREQ(f->VersionName(), c.name);
        // Sizes are asserted, not just expected, because the loop below reads both symbols at the
        // same coordinates.
        ASSERT_EQ(s.Width(), f->Width());
        ASSERT_EQ(s.Height(), f->Height());
        for (int32_t y = 0; y < s.Height(); ++y)
            for (int32_t x = 0; x < s.Width(); ++x) ASSERT_EQ(s.IsDark(x, y), f->IsDark(x, y)) << c.text;
        EXPECT_EQ(s.Mask(), f->ChosenMask());
        EXPECT_EQ(s.DataBits(), f->UsedBits());
        int32_t bits = 0;
        for (int32_t i = 0; i < s.SegmentCount(); ++i) bits += s.SegmentAt(i).bits;
        EXPECT_EQ(bits, s.DataBits()) << c.text;
        images.push_back(RenderFamily(s));
    }
    // Stands after the module comparison on purpose: without node those checks have already run,
    // and just the outside reader is left out.
    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    std::string error;
    const auto read = testsupport::ReadWithWasm(images, &error);
    ASSERT_TRUE(read.has_value()) << error;
    for (size_t i = 0; i < images.size(); ++i) {
        // The reader returns a list of symbols for each image; exactly one must be found before
        // element 0 may be read.
        ASSERT_EQ((*read)[i].size(), 1u) << cases[i].text;
        EXPECT_EQ((*read)[i][0].bytes, cases[i].text);
        EXPECT_EQ((*read)[i][0].version, cases[i].name);
    }
}

TEST(LibraryApi, StructuredSymbolsCarryTheirSequence) {
    std::string text;
    // Parts 0 to 9 are 23 bytes and the later ones 24, so the loop stops after part 37 at 10 x 23
    // + 28 x 24 = 902 bytes.
    for (int i = 0; text.size() < 900; ++i) text += "part " + std::to_string(i) + " of a long text; ";
    kvadriks::Options o{L::Q};
    o.maxVersion = 5;
    const std::vector<kvadriks::Symbol> symbols = kvadriks::EncodeStructured(text, o);
    auto e = std::make_unique<QrEncoder>();
    e->level = L::Q;
    e->maxVersion = 5;
    // The plan must use the segmentation that the API call above used by default, or the parts and
    // their number could differ.
    e->segmentation = kvadriks::Segmentation::Optimal;
    StructuredAppend plan;
    ASSERT_EQ(plan.Plan(*e, text), AppendStatus::Ok);
    ASSERT_EQ(int32_t(symbols.size()), plan.Count());
    ASSERT_GT(symbols.size(), 1u);
    std::vector<testsupport::GreyImage> images;
    for (size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_EQ(symbols[i].AppendIndex(), int32_t(i));
        EXPECT_EQ(symbols[i].AppendCount(), plan.Count());
        // Parity is taken over the whole text and not over the part, so all symbols of the
        // sequence carry the same value.
        EXPECT_EQ(symbols[i].AppendParity(), StructuredAppendParity(text));
        EXPECT_EQ(symbols[i].Version(), plan.Version());
        EXPECT_EQ(testsupport::DecodeQr(testsupport::RenderModules(Dark(symbols[i]))), std::string(plan.Part(int32_t(i))));
        images.push_back(testsupport::RenderModules(Dark(symbols[i])));
    }
    // One symbol that holds it alone has no header.
    const auto alone = kvadriks::EncodeStructured("short");
    ASSERT_EQ(alone.size(), 1u);
    // A count of 0, not 1, marks a symbol that belongs to no sequence.
    EXPECT_EQ(alone[0].AppendCount(), 0);
    // Too long for 16 symbols of version 1.
    o.maxVersion = 1;
    // Version 1-Q holds 104 bits, so 16 symbols give at most 1664 bits, or 208 bytes, even before
    // their headers; the text has 902.
    EXPECT_THROW(kvadriks::EncodeStructured(text, o), kvadriks::DataTooLong);

    if (!testsupport::WasmReaderConfigured()) GTEST_SKIP() << "node not found: zxing-wasm not run";
    const auto read = testsupport::ReadWithWasm(images);
    ASSERT_TRUE(read.has_value());
    std::string joined;
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ((*read)[i].size(), 1u);
        EXPECT_EQ((*read)[i][0].sequenceIndex, int(i));
        EXPECT_EQ((*read)[i][0].sequenceSize, int(images.size()));
        // The pieces are joined in image order, and the index check above proves that the reader
        // sees that same order, so the sum must be the original text.
        joined += (*read)[i][0].bytes;
    }
    EXPECT_EQ(joined, text);
}

// Each thread has its own encoders: symbols made at once on four threads
// are those made one after the other.
TEST(LibraryApi, ThreadsEncodeAtOnce) {
    std::vector<std::string> texts;
    // The run of Z grows by 5 with each text, up to 315, so the threads work on symbols of
    // different sizes at the same time.
    for (int i = 0; i < 64; ++i) texts.push_back("thread text " + std::to_string(i * 7919) + std::string(size_t(i * 5), 'Z'));
    std::vector<std::vector<std::vector<bool>>> alone;
    for (const auto& t : texts) alone.push_back(Dark(kvadriks::EncodeText(t)));
    // Sized before the threads start: each one then writes only its own elements, and nothing
    // reallocates the outer vector under the others, so no lock is needed.
    std::vector<std::vector<std::vector<bool>>> together(texts.size());
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            // Thread k takes texts k, k + 4, k + 8 and so on, so no index is shared. k is captured
            // by value because the loop variable changes while the thread runs.
            for (size_t i = size_t(k); i < texts.size(); i += 4) together[i] = Dark(kvadriks::EncodeText(texts[i]));
        });
    // All threads must be joined before the comparison reads their results; destroying a thread
    // that is still joinable would also end the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(together, alone);
}

}  // namespace
