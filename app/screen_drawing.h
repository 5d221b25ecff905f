// The symbol on the phone's screen: the area above the soft input panel, the
// paint of the main window, and the save of the same image to a bitmap file,
// for CurrentText at CurrentLevel.
#pragma once

#include <cstdint>
#include <string>

#include "app/platform/windows.h"
#include "image/screen_fit.h"

constexpr int32_t kPlaceholderSize = 220;

// Fills area from the panel's state; false, with area as it was, when the
// panel cannot be asked.
bool GetVisibleArea(VisibleArea& area);
// The area for window: its client rectangle, replaced by GetVisibleArea's
// answer whenever the panel can be asked.
VisibleArea WindowArea(HWND window);

// Everything the main window draws: the area cleared white, then the fitted
// symbol centred, or the placeholder picture for a short text or a text
// that cannot be encoded.
void PaintSymbol(HWND window, HDC dc);

// Draws a bitmap file image centred in the window's area through the imaging
// service; draws nothing when the service or the image cannot be made.
void DrawBitmap(HWND window, HDC dc, const uint8_t* data, uint32_t size, int32_t imageWidth, int32_t imageHeight);

// A symbol's problem leaves nothing written; without one the write may
// still fail.
struct SaveResult {
    SymbolProblem problem;
    bool written;
};
// Writes the symbol at the module size the screen uses now; writes nothing
// unless it says written.
SaveResult SaveSymbol(HWND window, const std::u16string& path);
