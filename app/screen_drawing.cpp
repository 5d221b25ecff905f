/*
 * Fits CurrentText at CurrentLevel to the part of the screen the soft input panel leaves, then
 * paints the symbol or writes it to a bitmap file. PaintSymbol and SaveSymbol take the same path,
 * from WindowArea through FitSymbol to the encoder's bitmap, and keep nothing between calls, so a
 * raised or lowered panel counts at the next call. Painting falls back to a placeholder loaded
 * from ProgramInstance, which must be set by then; saving returns the problem instead.
 */
#include "app/screen_drawing.h"

#include <cstring>

#include "app/resources/resource.h"
#include "image/file_writer.h"
#include "app/shell_state.h"

namespace {

// The placeholder picture, centred at its own size.
void DrawPlaceholder(HDC dc, const VisibleArea& area) {
    HBITMAP picture = LoadBitmapW(ProgramInstance, MAKEINTRESOURCEW(IDB_PLACEHOLDER));
    if (!picture) return;  // the area stays white
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, picture);
    // An area 240 wide puts the picture at x = 10; one 200 wide gives -10, cropping both sides
    // equally.
    BitBlt(dc, (area.width - kPlaceholderSize) / 2, (area.height - kPlaceholderSize) / 2, kPlaceholderSize,
           kPlaceholderSize, memory, 0, 0, SRCCOPY);
    // The DC goes first, because GDI does not delete a bitmap still selected into one.
    DeleteDC(memory);
    DeleteObject(picture);
}

}  // namespace

bool GetVisibleArea(VisibleArea& area) {
    SIPINFO info;
    std::memset(&info, 0, sizeof info);
    // SipGetInfo refuses a record whose cbSize is neither this nor sizeof(SIPINFO).
    info.cbSize = SIPINFO_DEVICE_SIZE;
    if (!SipGetInfo(&info)) return false;
    const RECT& desktop = info.rcVisibleDesktop;
    // With the panel down the area reaches the lower edge of the panel's place.
    LONG bottom = (info.fdwFlags & SIPF_ON) ? info.rcSipRect.top : info.rcSipRect.bottom;
    area.left = desktop.left;
    area.top = desktop.top;
    area.width = desktop.right - desktop.left;
    // With the desktop's top at 26 and the panel's place from 214 to 294, the height is 188 when
    // up and 268 when down.
    area.height = bottom - desktop.top;
    return true;
}

VisibleArea WindowArea(HWND window) {
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    VisibleArea area{client.left, client.top, client.right - client.left, client.bottom - client.top};
    // The result can be ignored: on failure area keeps the client rectangle.
    GetVisibleArea(area);
    return area;
}

void PaintSymbol(HWND window, HDC dc) {
    VisibleArea area = WindowArea(window);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, area.left, 0, area.width, area.height);
    bool drawn = false;
    if (CurrentText.size() >= kShortestSymbolText) {
        // A text the encoder refuses shows the placeholder; the command that
        // set it has told the user why.
        try {
            FittedSymbol symbol = FitSymbol(CurrentText, CurrentLevel, FitLimit(area));
            BitmapBuffer bitmap = symbol.encoder->GetBitmap();
            if (bitmap.data) {
                const int32_t width = symbol.choice.imageWidth;
                DrawBitmap(window, dc, bitmap.data, bitmap.size, width, width);
                drawn = true;
            }
        } catch (const std::exception&) {
        }
    }
    // Still false after a short text, an exception or a bitmap without data.
    if (!drawn) DrawPlaceholder(dc, area);
    if (oldPen) SelectObject(dc, oldPen);
    if (oldBrush) SelectObject(dc, oldBrush);
}

void DrawBitmap(HWND window, HDC dc, const uint8_t* data, uint32_t size, int32_t imageWidth, int32_t imageHeight) {
    ImageRectangle at = CentredRectangle(WindowArea(window), imageWidth, imageHeight);
    RECT destination{at.left, at.top, at.right, at.bottom};
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IImagingFactory* factory = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        factory) {
        IImage* image = nullptr;
        // With this flag the image does not free data, which must stay valid until Release.
        if (SUCCEEDED(factory->CreateImageFromBuffer(data, size, BufferDisposalFlagNone, &image)) && image) {
            image->Draw(dc, &destination, nullptr);
            image->Release();
        }
        factory->Release();
    }
    CoUninitialize();
}

SaveResult SaveSymbol(HWND window, const std::u16string& path) {
    VisibleArea area = WindowArea(window);
    if (CurrentText.size() < kShortestSymbolText) return {SymbolProblem::TooShort, false};
    // The file is written where the device's own file calls reach it, so
    // that a file saved is the file opened, whatever its name.
    std::string host(path.size() * 3 + 1, '\0');
    // Failure is only noted here, so that a symbol problem is still found and returned first.
    const bool named = GetHostFileName(path.c_str(), host.data(), DWORD(host.size())) != FALSE;
    host.resize(std::strlen(host.c_str()));
    bool written = false;
    try {
        const SymbolProblem problem = ProblemOf([&] {
            FittedSymbol symbol = FitSymbol(CurrentText, CurrentLevel, FitLimit(area));
            BitmapBuffer bitmap = symbol.encoder->GetBitmap();
            kvadriks::FileWriter file;
            // The chain stops at the first failure, so written becomes true only after Commit
            // succeeds.
            written = named && bitmap.data && file.Open(host) && file.Write(bitmap.data, bitmap.size) && file.Commit();
        });
        return {problem, written};
    } catch (const std::exception&) {
        // An exception that ProblemOf lets through counts as a failed write, not as a fault of the
        // text.
        return {SymbolProblem::None, false};
    }
}
