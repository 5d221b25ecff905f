/*
 * Encodes a text once at one pixel per module, works out from the finished symbol's side how far
 * each module can grow within a pixel limit, and sets that size on the same encoder. The check
 * runs the same encode only for the exception it may raise.
 */
#include "image/screen_fit.h"

#include <utility>

std::unique_ptr<QrEncoder> CreateSymbolEncoder(std::string_view text, ErrorCorrectionLevel level, int32_t moduleSize) {
    auto encoder = std::make_unique<QrEncoder>();
    encoder->autoVersion = true;
    encoder->SetText(text);
    encoder->moduleSize = moduleSize;
    encoder->level = level;
    encoder->Encode();
    return encoder;
}

ModuleSizeChoice ModuleSizeFor(int32_t n, int32_t limit) {
    // The quiet zone is four modules on each side; a limit below one module
    // per pixel (or negative) still gets the smallest size.
    const int32_t modules = n + 8;
    // With n 21 and limit 240, 240 / 29 gives 8 and an image of 232 pixels; limit 20 gives 0,
    // raised to 1, so the image (29) is then wider than the limit.
    int32_t size = limit / modules;
    if (size > kLargestModuleSize) size = kLargestModuleSize;
    if (size < kSmallestModuleSize) size = kSmallestModuleSize;
    return {size, size * modules};
}

FittedSymbol FitSymbol(std::string_view text, ErrorCorrectionLevel level, int32_t limit) {
    std::unique_ptr<QrEncoder> encoder = CreateSymbolEncoder(text, level, kSmallestModuleSize);
    const ModuleSizeChoice choice = ModuleSizeFor(encoder->Size(), limit);
    encoder->moduleSize = choice.moduleSize;
    return {std::move(encoder), choice};
}

ModuleSizeChoice FindModuleSize(std::string_view text, ErrorCorrectionLevel level, int32_t limit) {
    return FitSymbol(text, level, limit).choice;
}

SymbolProblem CheckSymbol(std::string_view text, ErrorCorrectionLevel level) {
    if (text.size() < kShortestSymbolText) return SymbolProblem::TooShort;
    return ProblemOf([&] { CreateSymbolEncoder(text, level, kSmallestModuleSize); });
}

ImageRectangle CentredRectangle(const VisibleArea& area, int32_t imageWidth, int32_t imageHeight) {
    // Offsets count from the area's own corner: area.left and area.top are not added.
    int32_t left = (area.width - imageWidth) / 2;
    int32_t top = (area.height - imageHeight) / 2;
    return ImageRectangle{left, top, left + imageWidth, top + imageHeight};
}
