// Fitting a symbol to the phone's screen, with no device: the encoder for a
// text and level, the largest module size whose image fits a limit, why a
// text has no symbol, and where a centred image lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "encoder/qr_encoder.h"

// The screen area above the soft input panel, in pixels. Drawing takes the
// main window's client origin as its top-left corner.
struct VisibleArea {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

constexpr int32_t kLargestModuleSize = 12;
constexpr int32_t kSmallestModuleSize = 1;
constexpr size_t kShortestSymbolText = 3;  // shorter texts show the placeholder

// The limit both the paint and the save fit to: the smaller side of the area.
inline int32_t FitLimit(const VisibleArea& area) { return area.width < area.height ? area.width : area.height; }

// A finished encoder of text at level with the smallest version; raises
// EVyQRVerSizeOver or EVyQRKanjiCode as Encode does.
std::unique_ptr<QrEncoder> CreateSymbolEncoder(std::string_view text, ErrorCorrectionLevel level, int32_t moduleSize);

struct ModuleSizeChoice {
    int32_t moduleSize;
    int32_t imageWidth;  // pixels, quiet zone included
};
// The largest size from 12 down to 1 whose image of text at level is at
// most limit pixels wide; 1 when none is. Raises as CreateSymbolEncoder does.
ModuleSizeChoice FindModuleSize(std::string_view text, ErrorCorrectionLevel level, int32_t limit);

// The size FindModuleSize chooses for a finished symbol of n modules a side:
// the image is moduleSize * (n + 8) pixels wide, so the size is arithmetic.
ModuleSizeChoice ModuleSizeFor(int32_t n, int32_t limit);

// What the paint and the save draw: the finished encoder of text at level
// with the chosen module size set, ready for GetBitmap or SaveBitmap; one
// encode in all. Raises as CreateSymbolEncoder does.
struct FittedSymbol {
    std::unique_ptr<QrEncoder> encoder;
    ModuleSizeChoice choice;
};
FittedSymbol FitSymbol(std::string_view text, ErrorCorrectionLevel level, int32_t limit);

// Why text has no symbol at level.
enum class SymbolProblem { None, TooShort, TooLong, BadDoubleByte };
SymbolProblem CheckSymbol(std::string_view text, ErrorCorrectionLevel level);

// Runs encode, an encode of a symbol's text, and names the problem it
// raised; other exceptions pass through.
template <typename Encode>
SymbolProblem ProblemOf(Encode&& encode) {
    try {
        encode();
    } catch (const EVyQRVerSizeOver&) {
        return SymbolProblem::TooLong;
    } catch (const EVyQRKanjiCode&) {
        return SymbolProblem::BadDoubleByte;
    }
    return SymbolProblem::None;
}

// Pixel rectangle; right and bottom are exclusive.
struct ImageRectangle {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
// Where an image is drawn: centred at its own size, overhanging the area
// equally on both sides when larger (divisions truncate toward zero).
ImageRectangle CentredRectangle(const VisibleArea& area, int32_t imageWidth, int32_t imageHeight);
