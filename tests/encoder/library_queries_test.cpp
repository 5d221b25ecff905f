// The library's queries agree with what the encoder does: the capacity it
// fits a text in, the segment bits it counts, where it refuses a double-byte
// pair, and the dark modules of the matrix it built.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoder/kvadriks.h"
#include "encoder/qr_family.h"

namespace {

using L = ErrorCorrectionLevel;

TEST(LibraryQueries, DataBitsAtTheEdgesAndOutsideTheRanges) {
    struct Case {
        int32_t version;
        L level;
        int32_t bits;
    } const cases[] = {
        {1, L::L, 152},     {1, L::M, 128},     {1, L::Q, 104},     {1, L::H, 72},
        {40, L::L, 23648},  {40, L::M, 18672},  {40, L::Q, 13328},  {40, L::H, 10208},
        {0, L::L, 0},       {41, L::M, 0},      {-1, L::H, 0},      {5, L(4), 0},
        {5, L(-1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvadriks::DataBits(c.version, c.level), c.bits) << c.version << "-" << int(c.level);
}

// The byte text that fills a version's capacity to the last whole byte fits
// it; one byte more does not.
TEST(LibraryQueries, DataBitsIsTheCapacityTheEncoderFits) {
    auto e = std::make_unique<QrEncoder>();
    e->byteModeOnly = true;
    for (int32_t v = 1; v <= 40; ++v)
        for (int32_t l = 0; l < 4; ++l) {
            e->level = L(l);
            const int32_t header = kvadriks::SegmentBits(EncodingMode::Byte, 0, v);
            const int32_t bytes = (kvadriks::DataBits(v, L(l)) - header) / 8;
            e->SetText(std::string(size_t(bytes), 'k'));
            EXPECT_TRUE(e->FitsVersion(v)) << v << "-" << l;
            e->SetText(std::string(size_t(bytes + 1), 'k'));
            EXPECT_FALSE(e->FitsVersion(v)) << v << "-" << l;
        }
}

TEST(LibraryQueries, EciHeaderBitsAtTheDesignatorsEdges) {
    const std::pair<int32_t, int32_t> cases[] = {{-1, 0},     {0, 12},     {127, 12},    {128, 20},
                                                 {16383, 20}, {16384, 28}, {999999, 28}};
    for (auto [designator, bits] : cases) EXPECT_EQ(kvadriks::EciHeaderBits(designator), bits) << designator;
    // The encoder counts the same header: a designator on each side of 127
    // moves the fit by the 8 bits between them.
    QrEncoder e;
    e.byteModeOnly = true;
    e.level = L::L;
    const int32_t fill = (152 - 12 - 12) / 8;  // version 1-L, a one-byte designator
    e.SetText(std::string(size_t(fill), 'k'));
    e.eciDesignator = 127;
    EXPECT_TRUE(e.FitsVersion(1));
    e.eciDesignator = 128;
    EXPECT_FALSE(e.FitsVersion(1));
}

TEST(LibraryQueries, SegmentBitsWorkedValues) {
    struct Case {
        EncodingMode mode;
        int32_t count;
        int32_t version;
        int32_t bits;
    } const cases[] = {
        {EncodingMode::Alphanumeric, 5, 1, 41},  // "HELLO": 4 + 9 + 2 x 11 + 6
        {EncodingMode::Numeric, 8, 1, 41},       // 4 + 10 + 2 x 10 + 7
        {EncodingMode::Numeric, 7, 1, 38},       // 4 + 10 + 2 x 10 + 4
        {EncodingMode::Byte, 1, 9, 20},          // an 8-bit count up to version 9
        {EncodingMode::Byte, 1, 10, 28},         // 16 from version 10
        {EncodingMode::Kanji, 2, 1, 25},         // one character: 4 + 8 + 13
        {EncodingMode::Kanji, 2, 27, 29},        // a 12-bit count from version 27
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvadriks::SegmentBits(c.mode, c.count, c.version), c.bits)
            << int(c.mode) << " " << c.count << " at " << c.version;
}

// What VisitSegments reports for an encoded text is what the query gives.
TEST(LibraryQueries, VisitSegmentsBitsMatchTheQuery) {
    QrEncoder e;
    e.SetText("HTTPS://EXAMPLE.ORG/0123456789012345/\x93\xFA\x96\x7B lowercase");
    for (Segmentation s : {Segmentation::Greedy, Segmentation::Optimal}) {
        e.segmentation = s;
        e.Encode();
        int32_t segments = 0;
        e.VisitSegments([&](EncodingMode mode, int32_t count, int32_t bits) {
            EXPECT_EQ(bits, kvadriks::SegmentBits(mode, count, e.version));
            ++segments;
        });
        EXPECT_GT(segments, 1);
    }
}

TEST(LibraryQueries, BrokenDoubleByteOffsets) {
    const std::pair<std::string, ptrdiff_t> cases[] = {
        {"", -1},
        {"plain text", -1},
        {"\x93\xFA\x96\x7B", -1},   // two Kanji characters
        {"\xEB\xBF", -1},           // the last one of the Kanji range
        {"\xEB\xC0", 0},            // past it
        {"a\x93", 1},               // a lead byte ends the text
        {"\x93\x7F", 0},            // 0x7F is no trail byte
        {"\x81\x3F", 0},            // below the trail range
        {"\xA1\x93\xFA", -1},       // half-width katakana is one byte
        {"\xF0\x40", -1},           // a lead byte outside the Kanji ranges goes as bytes
        {"\x93\x93\x93", 2},        // a pair, then a lead alone
    };
    for (const auto& [text, offset] : cases) EXPECT_EQ(kvadriks::BrokenDoubleByte(text), offset) << text;
}

TEST(LibraryQueries, KanjiCodeOfPairs) {
    struct Case {
        uint8_t lead, trail;
        int32_t code;
    } const cases[] = {
        {0x93, 0x5F, 3487},  // (0x93 - 0x81) x 0xC0 + 0x1F
        {0x81, 0x40, 0}, {0x9F, 0xFC, 5948}, {0xE0, 0x40, 5952}, {0xEB, 0xBF, 8191},
        {0xEB, 0xC0, -1}, {0x93, 0x7F, -1}, {0x93, 0x3F, -1}, {0xA1, 0x40, -1}, {0xF0, 0x40, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvadriks::KanjiCode(c.lead, c.trail), c.code) << int(c.lead) << " " << int(c.trail);
}

// The greedy segmentation refuses exactly the texts the query finds a break in.
TEST(LibraryQueries, BrokenDoubleByteIsWhereTheEncoderRaises) {
    std::mt19937 random(25);
    const uint8_t bytes[] = {'A', '1', 'a', 0x40, 0x7F, 0x81, 0x93, 0x9F, 0xA1, 0xC0, 0xE0, 0xEB, 0xF0, 0xFC, 0xFD};
    auto e = std::make_unique<QrEncoder>();
    for (int32_t i = 0; i < 3000; ++i) {
        std::string text(size_t(random() % 12), '\0');
        for (char& c : text) c = char(bytes[random() % sizeof bytes]);
        e->SetText(text);
        bool raised = false;
        try {
            e->Encode();
        } catch (const EVyQRKanjiCode&) {
            raised = true;
        }
        ASSERT_EQ(raised, kvadriks::BrokenDoubleByte(text) >= 0) << testing::PrintToString(text);
    }
}

// The format information names the mask each encode chose.
TEST(LibraryQueries, FormatMaskIsTheChosenMask) {
    auto e = std::make_unique<QrEncoder>();
    for (int32_t v : {1, 3, 7, 21}) {
        for (int32_t m = -1; m < 8; ++m) {
            e->autoVersion = false;
            e->version = v;
            e->mask = m;
            e->level = ErrorCorrectionLevel(v % 4);
            e->SetText("format " + std::to_string(v));
            e->Encode();
            EXPECT_EQ(kvadriks::FormatMask(*e), e->mask) << v << " " << m;
        }
    }
}

// A bit at a time, as the rows are defined.
std::vector<uint8_t> PackedByLoop(const uint8_t* row, int32_t count) {
    std::vector<uint8_t> out(size_t(kvadriks::PackedRowBytes(count)), 0);
    for (int32_t x = 0; x < count; ++x)
        if (row[x] & ModuleFlags::Dark) out[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return out;
}

TEST(LibraryQueries, PackModuleRowTakesOnlyTheDarkFlag) {
    using F = ModuleFlags;
    const uint8_t row[] = {F::Dark, F::Data, F::Dark | F::Function, F::Function, 0, F::Data | F::Function, 0,
                           F::Dark | F::Data, F::Dark, 0xFF & ~F::Dark};
    uint8_t out[3] = {0xAA, 0xAA, 0xAA};
    kvadriks::PackModuleRow(row, 10, out);
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[1], 0x80);  // the unused low bits clear
    EXPECT_EQ(out[2], 0xAA);  // nothing written past the row
    EXPECT_EQ(kvadriks::PackedRowBytes(0), 0);
    EXPECT_EQ(kvadriks::PackedRowBytes(21), 3);
    EXPECT_EQ(kvadriks::PackedRowBytes(24), 3);
}

// Every row of real symbols: widths that end on a byte (R7x43 has 43, M4 17)
// and that do not, up to 177.
TEST(LibraryQueries, PackModuleRowMatchesTheMatrix) {
    auto e = std::make_unique<QrEncoder>();
    e->autoVersion = false;
    for (int32_t v : {1, 2, 6, 7, 14, 40}) {
        e->version = v;
        e->SetText("Kvadriks " + std::to_string(v));
        e->Encode();
        const int32_t n = e->Size();
        for (int32_t y = 0; y < n; ++y) {
            const uint8_t* row = e->Modules() + y * QrEncoder::kStride;
            std::vector<uint8_t> packed(size_t(kvadriks::PackedRowBytes(n)));
            kvadriks::PackModuleRow(row, n, packed.data());
            ASSERT_EQ(packed, PackedByLoop(row, n)) << "version " << v << " row " << y;
        }
    }
    auto f = std::make_unique<QrFamilyEncoder>();
    f->kind = SymbolKind::Rmqr;
    f->SetText("rMQR rows");
    ASSERT_EQ(f->Encode(), FamilyStatus::Ok);
    for (int32_t y = 0; y < f->Height(); ++y) {
        const uint8_t* row = f->Modules() + y * QrFamilyEncoder::kStride;
        std::vector<uint8_t> packed(size_t(kvadriks::PackedRowBytes(f->Width())));
        kvadriks::PackModuleRow(row, f->Width(), packed.data());
        ASSERT_EQ(packed, PackedByLoop(row, f->Width())) << "rMQR row " << y;
    }
}

}  // namespace
