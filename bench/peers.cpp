#include "bench/peers.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <qrcodegen/qrcodegen.hpp>
#include <qrencode.h>
#include <zint.h>

#include <string>

namespace bench {

namespace {

// The n x n modules, dark(x, y) true for dark, into out.
template <class Dark>
void CopyModules(int n, ModuleMatrix* out, Dark dark) {
    out->assign(n, std::vector<bool>(n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) (*out)[y][x] = dark(x, y);
}

bool Always(const BenchCase&) { return true; }
bool NotKanji(const BenchCase& c) { return c.kind != InputKind::Kanji; }

void EncodeOursWith(const BenchCase& c, ModuleMatrix* out, Segmentation segmentation) {
    QrEncoder encoder;
    encoder.SetText(c.text);
    encoder.level = c.level;
    encoder.byteModeOnly = c.kind == InputKind::Bytes;
    encoder.segmentation = segmentation;
    try {
        encoder.Encode();
    } catch (const std::exception&) {
        if (out) out->clear();
        return;
    }
    if (!out) return;
    int n = encoder.Size();
    CopyModules(n, out, [&](int x, int y) { return encoder.IsDark(x, y); });
}

void EncodeOurs(const BenchCase& c, ModuleMatrix* out) { EncodeOursWith(c, out, Segmentation::Greedy); }
void EncodeOursOptimal(const BenchCase& c, ModuleMatrix* out) { EncodeOursWith(c, out, Segmentation::Optimal); }

// libqrencode: the string call segments the text itself (no NUL in these
// inputs); arbitrary bytes need the data call, which takes the length.
void EncodeQrencode(const BenchCase& c, ModuleMatrix* out) {
    auto level = static_cast<QRecLevel>(static_cast<int>(c.level));
    QRcode* code = nullptr;
    switch (c.kind) {
    case InputKind::Bytes:
        code = QRcode_encodeData(int(c.text.size()), reinterpret_cast<const unsigned char*>(c.text.data()), 0, level);
        break;
    case InputKind::Kanji:
        code = QRcode_encodeString(c.text.c_str(), 0, level, QR_MODE_KANJI, 1);
        break;
    case InputKind::Text:
        code = QRcode_encodeString(c.text.c_str(), 0, level, QR_MODE_8, 1);
        break;
    }
    if (out) {
        out->clear();
        if (code) {
            int n = code->width;
            CopyModules(n, out, [&](int x, int y) { return code->data[y * n + x] & 1; });
        }
    }
    QRcode_free(code);
}

// qrcodegen: automatic segments for text, one byte segment for bytes; the
// level is kept as asked (no boosting), so every encoder does the same work.
void EncodeQrcodegen(const BenchCase& c, ModuleMatrix* out) {
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    static const QrCode::Ecc kEcc[] = {QrCode::Ecc::LOW, QrCode::Ecc::MEDIUM, QrCode::Ecc::QUARTILE, QrCode::Ecc::HIGH};
    std::vector<QrSegment> segs;
    if (c.kind == InputKind::Bytes)
        segs.push_back(QrSegment::makeBytes(std::vector<uint8_t>(c.text.begin(), c.text.end())));
    else
        segs = QrSegment::makeSegments(c.text.c_str());
    QrCode code = QrCode::encodeSegments(segs, kEcc[static_cast<int>(c.level)], 1, 40, -1, false);
    if (!out) return;
    int n = code.getSize();
    CopyModules(n, out, [&](int x, int y) { return code.getModule(x, y); });
}

// zxing-cpp's writer takes wide text; each unit 0-255 becomes one byte of its
// default ISO-8859-1 (naming the set explicitly would add an ECI header).
void EncodeZxing(const BenchCase& c, ModuleMatrix* out) {
    static const int kEccLevel[] = {1, 3, 5, 7};  // its 0-8 scale, halved to L M Q H
    std::wstring wide(c.text.begin(), c.text.end());
    for (auto& ch : wide) ch = static_cast<unsigned char>(ch);
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEccLevel(kEccLevel[static_cast<int>(c.level)]).setMargin(0);
    ZXing::BitMatrix matrix = writer.encode(wide, 0, 0);
    if (!out) return;
    int n = matrix.width();
    CopyModules(n, out, [&](int x, int y) { return matrix.get(x, y); });
}

// zint: the bytes as they are (no ECI), its own mode choice; Shift JIS
// double-byte pairs go into Kanji mode with its full multibyte option.
void EncodeZint(const BenchCase& c, ModuleMatrix* out) {
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = DATA_MODE;
    symbol->option_1 = static_cast<int>(c.level) + 1;  // 1-4: L, M, Q, H
    if (c.kind == InputKind::Kanji) symbol->option_3 = ZINT_FULL_MULTIBYTE;
    const int status =
        ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(c.text.data()), int(c.text.size()));
    if (out) {
        out->clear();
        if (status < ZINT_ERROR) {
            const int n = symbol->width;
            CopyModules(n, out, [&](int x, int y) { return (symbol->encoded_data[y][x >> 3] >> (x & 7)) & 1; });
        }
    }
    ZBarcode_Delete(symbol);
}

}  // namespace

const std::vector<Encoder>& Encoders() {
    static const std::vector<Encoder> encoders = {
        {"kvadriks", Always, EncodeOurs},
        {"kvadriks-opt", Always, EncodeOursOptimal},
        {"libqrencode", Always, EncodeQrencode},
        {"qrcodegen", NotKanji, EncodeQrcodegen},
        {"zxing-cpp", NotKanji, EncodeZxing},
        {"zint", Always, EncodeZint},
    };
    return encoders;
}

}  // namespace bench
