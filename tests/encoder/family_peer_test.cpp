// Sizes against zint, the peer that makes both symbols: for the same text and
// level our Micro QR version and our rMQR area are never larger than its.
#include <gtest/gtest.h>
#include <zint.h>

#include <random>
#include <string>

#include "encoder/qr_family.h"

namespace {

struct PeerSize {
    bool ok;
    int rows;
    int width;
};

PeerSize Zint(int symbology, int level, const std::string& text) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    s->option_1 = level;
    s->input_mode = DATA_MODE;
    const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    const PeerSize size{rc < ZINT_ERROR, s->rows, s->width};
    ZBarcode_Delete(s);
    return size;
}

// Mixed texts of the kinds labels carry: digits, upper case, URLs, Kanji.
std::string RandomText(std::mt19937& rng, int32_t maxLength) {
    static const char* const kPools[] = {"0123456789", "ABCDEFXYZ0123456789 ", "abc0123456789ABC",
                                         "0123456789ABCDEF:/.-abcdef", "a1B2",
                                         "\x93\xFA\x88\x9F\x31\x32\x41\x42"};  // two Kanji, then "12AB"
    const std::string pool = kPools[rng() % 6];
    const int32_t n = 1 + int32_t(rng() % uint32_t(maxLength));
    std::string s;
    while (int32_t(s.size()) < n) {
        const size_t i = rng() % pool.size();
        // Keep the double-byte pairs whole.
        if (uint8_t(pool[i]) >= 0x80) s += pool.substr(i & ~size_t(1), 2);
        else s += pool[i];
    }
    return s;
}

TEST(FamilyPeer, NeverLargerThanZint) {
    std::mt19937 rng(14);
    QrFamilyEncoder e;
    int32_t compared = 0;
    for (int32_t trial = 0; trial < 600; ++trial) {
        const bool micro = trial % 2 == 0;
        const std::string text = RandomText(rng, micro ? 30 : 200);
        e.kind = micro ? SymbolKind::MicroQr : SymbolKind::Rmqr;
        const int32_t choice = int32_t(rng() % (micro ? 3 : 2));
        e.level = micro ? ErrorCorrectionLevel(choice) : (choice ? ErrorCorrectionLevel::H : ErrorCorrectionLevel::M);
        // zint's levels: Micro QR 1-3 = L, M, Q; rMQR 2 = M, 4 = H.
        const int zintLevel = micro ? choice + 1 : (choice ? 4 : 2);
        const PeerSize peer = Zint(micro ? BARCODE_MICROQR : BARCODE_RMQR, zintLevel, text);
        e.SetText(text);
        const FamilyStatus status = e.Encode();
        if (!peer.ok) continue;
        ASSERT_EQ(status, FamilyStatus::Ok) << text;
        EXPECT_LE(e.Width() * e.Height(), peer.rows * peer.width) << text;
        ++compared;
    }
    EXPECT_GT(compared, 300);
}

}  // namespace
