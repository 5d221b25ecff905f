// The symbol on the phone's screen: the area above the soft input panel, the
// largest module size whose image fits it, the paint of the main window, and
// the save of the same image to a bitmap file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "encoder/qr_encoder.h"
#include "app/platform/windows.h"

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
constexpr int32_t kPlaceholderSize = 220;

// Fills area from the panel's state; false, with area as it was, when the
// panel cannot be asked.
bool GetVisibleArea(VisibleArea& area);
// The area for window: its client rectangle, replaced by GetVisibleArea's
// answer whenever the panel can be asked.
VisibleArea WindowArea(HWND window);

// A finished encoder of CurrentText at CurrentLevel with the smallest
// version; raises EVyQRVerSizeOver or EVyQRKanjiCode as Encode does.
std::unique_ptr<QrEncoder> CreateSymbolEncoder(int32_t moduleSize);

struct ModuleSizeChoice {
    int32_t moduleSize;
    int32_t imageWidth;  // pixels, quiet zone included
};
// The largest size from 12 down to 1 whose image is at most limit pixels
// wide; 1 when none is. Raises as CreateSymbolEncoder does.
ModuleSizeChoice FindModuleSize(int32_t limit);

// Why CurrentText has no symbol at CurrentLevel.
enum class SymbolProblem { None, TooShort, TooLong, BadDoubleByte };
SymbolProblem CheckSymbol();

// Everything the main window draws: the area cleared white, then the fitted
// symbol centred, or the placeholder picture for a short text or a text
// that cannot be encoded.
void PaintSymbol(HWND window, HDC dc);

// Where DrawBitmap puts an image: centred at its own size, overhanging the
// area equally on both sides when larger (divisions truncate toward zero).
RECT CentredRectangle(const VisibleArea& area, int32_t imageWidth, int32_t imageHeight);

// Draws a bitmap file image centred in the window's area through the imaging
// service; draws nothing when the service or the image cannot be made.
void DrawBitmap(HWND window, HDC dc, const uint8_t* data, uint32_t size, int32_t imageWidth, int32_t imageHeight);

enum class SaveResult { Saved, TooShort, TooLong, BadDoubleByte, WriteFailed };
// Writes the symbol at the module size the screen uses now; writes nothing
// unless the result is Saved.
SaveResult SaveSymbol(HWND window, const std::u16string& path);
