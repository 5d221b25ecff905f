/*
 * Encodes the first argument, or a default text, into symbol.bmp; status 1 means the text was too
 * long or saving failed.
 */
#include <kvadriks/qr_encoder.h>

#include <cstdio>

int main(int argc, char** argv) {
    QrEncoder encoder;
    encoder.SetText(argc > 1 ? argv[1] : "Hello from Kvadriks");
    encoder.level = ErrorCorrectionLevel::Q;
    encoder.moduleSize = 4;
    try {
        encoder.Encode();
    } catch (const EVyQRVerSizeOver&) {
        std::fprintf(stderr, "too long for a symbol at level Q\n");
        return 1;
    }
    return encoder.SaveBitmap(u"symbol.bmp") ? 0 : 1;
}
