#include "cli/verify_reader.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <exception>

extern "C" __attribute__((visibility("default"))) void kvadriks_read_qr(const uint8_t* grey, int32_t width,
                                                                         int32_t height, char* bytes, int32_t capacity,
                                                                         KvadriksReading* reading) {
    *reading = KvadriksReading{0, 0, '?', 0};
    try {
        ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        // A symbol as written is pure (its modules on a grid, its quiet zone
        // around it) and of two tones; the reader's own thresholds and then
        // its slower search only when that reading fails.
        hints.setIsPure(true);
        hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
        ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) {
            hints.setBinarizer(ZXing::Binarizer::LocalAverage);
            result = ZXing::ReadBarcode(view, hints);
        }
        if (!result.isValid()) {
            hints.setIsPure(false);
            hints.setTryHarder(true);
            result = ZXing::ReadBarcode(view, hints);
        }
        if (!result.isValid()) return;
        const auto& payload = result.bytes();
        reading->length = int32_t(std::min<size_t>(payload.size(), size_t(capacity)));
        std::copy_n(payload.begin(), reading->length, bytes);
        const std::string level = result.ecLevel();
        reading->level = level.empty() ? '?' : level[0];
        const auto corners = result.position();
        reading->width = std::hypot(double(corners.topRight().x - corners.topLeft().x),
                                    double(corners.topRight().y - corners.topLeft().y));
        reading->read = 1;
    } catch (const std::exception&) {
        // The reader throws on some malformed streams: not read.
    }
}
