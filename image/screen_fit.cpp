#include "image/screen_fit.h"

#include <string>

std::unique_ptr<QrEncoder> CreateSymbolEncoder(std::string_view text, ErrorCorrectionLevel level, int32_t moduleSize) {
    auto encoder = std::make_unique<QrEncoder>();
    encoder->autoVersion = true;
    encoder->SetText(std::string(text));
    encoder->moduleSize = moduleSize;
    encoder->level = level;
    encoder->Encode();
    return encoder;
}

ModuleSizeChoice FindModuleSize(std::string_view text, ErrorCorrectionLevel level, int32_t limit) {
    for (int32_t size = kLargestModuleSize;; --size) {
        int32_t width;
        {
            std::unique_ptr<QrEncoder> trial = CreateSymbolEncoder(text, level, size);
            trial->GetBitmap();
            width = trial->GetImageGeometry().imageWidth;
        }
        if (width <= limit || size == kSmallestModuleSize) return {size, width};
    }
}

SymbolProblem CheckSymbol(std::string_view text, ErrorCorrectionLevel level) {
    if (text.size() < kShortestSymbolText) return SymbolProblem::TooShort;
    try {
        CreateSymbolEncoder(text, level, kSmallestModuleSize);
    } catch (const EVyQRVerSizeOver&) {
        return SymbolProblem::TooLong;
    } catch (const EVyQRKanjiCode&) {
        return SymbolProblem::BadDoubleByte;
    }
    return SymbolProblem::None;
}

ImageRectangle CentredRectangle(const VisibleArea& area, int32_t imageWidth, int32_t imageHeight) {
    int32_t left = (area.width - imageWidth) / 2;
    int32_t top = (area.height - imageHeight) / 2;
    return ImageRectangle{left, top, left + imageWidth, top + imageHeight};
}
