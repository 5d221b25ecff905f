#include "app/main_window.h"

#include <vector>

#include "app/about_window.h"
#include "app/resources/resource.h"
#include "app/default_text.h"
#include "app/device_text.h"
#include "app/edit_window.h"
#include "app/screen_drawing.h"
#include "app/shell_state.h"
#include "app/window_support.h"

namespace {

constexpr int kOptionsPopup = 0;  // "Опции", which holds "Коррекция ошибок"
constexpr int kFileNameUnits = 256;
// Posted to itself at start when the text it starts with is to be checked.
constexpr UINT kCheckStartText = WM_USER + 1;

struct LevelCommand {
    UINT id;
    ErrorCorrectionLevel level;
};
constexpr LevelCommand kLevelCommands[] = {
    {IDM_LEVEL_H, ErrorCorrectionLevel::H},
    {IDM_LEVEL_Q, ErrorCorrectionLevel::Q},
    {IDM_LEVEL_M, ErrorCorrectionLevel::M},
    {IDM_LEVEL_L, ErrorCorrectionLevel::L},
};

// Repaints the whole area at once. From the area's top in client
// coordinates, since the client starts at the area's top: counting the
// screen offset again would leave a stale strip above the symbol.
void Repaint(HWND window) {
    VisibleArea area = WindowArea(window);
    RECT rect{area.left, 0, area.width, area.height};
    InvalidateRect(window, &rect, FALSE);
    UpdateWindow(window);
}

// Why a text has no symbol, as the user is told; a short text shows the
// placeholder and needs no word.
void TellProblem(HWND window, SymbolProblem problem) {
    switch (problem) {
        case SymbolProblem::TooLong:
            ShowError(window, messages::kTooLong);
            break;
        case SymbolProblem::BadDoubleByte:
            ShowError(window, messages::kBadDoubleByte);
            break;
        default:
            break;
    }
}

// After a command that set the text or the level: why no symbol shows.
void ReportSymbolProblem(HWND window) { TellProblem(window, CheckSymbol(CurrentText, CurrentLevel)); }

void EnableMainItems(HWND window) {
    HMENU menu = PopupMenu(window, kOptionsPopup);
    if (!menu) return;
    EnableItem(menu, IDM_IMPORT_CLIPBOARD, ClipboardHasText(window));
    EnableItem(menu, IDM_SAVE_CURRENT, CurrentText.size() >= kShortestSymbolText);
}

void ImportClipboard(HWND window) {
    if (!OpenClipboard(window)) {
        ShowError(window, messages::kNoClipboardText);
        return;
    }
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) {
        CloseClipboard();
        ShowError(window, messages::kNoClipboardText);
        return;
    }
    // The copy is as large as the block; the text ends at its first zero or
    // at the block's end, whichever comes first.
    size_t units = LocalSize(data) / sizeof(WCHAR);
    const auto* text = static_cast<const WCHAR*>(data);
    std::vector<WCHAR> copy(text, text + units);
    CloseClipboard();
    DeviceText converted = WideToDevice(copy.data(), copy.size());
    CurrentText = converted.bytes;
    Repaint(window);
    if (converted.cut) ShowError(window, messages::kClipboardCut);
    if (converted.replaced) ShowError(window, messages::kReplaced);
    ReportSymbolProblem(window);
}

OPENFILENAMEW FileDialog(WCHAR* file, WCHAR* title, const WCHAR* filter, const WCHAR* caption,
                         const WCHAR* extension) {
    OPENFILENAMEW dialog{};
    dialog.lStructSize = OPENFILENAME_DEVICE_SIZE;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = kFileNameUnits;
    dialog.lpstrFileTitle = title;
    dialog.nMaxFileTitle = kFileNameUnits;
    dialog.lpstrTitle = caption;
    dialog.lpstrDefExt = extension;
    return dialog;
}

void ImportFile(HWND window) {
    WCHAR file[kFileNameUnits] = {};
    WCHAR title[kFileNameUnits] = {};
    OPENFILENAMEW dialog = FileDialog(file, title, u"テキストファイル(*.txt)\0*.txt\0", u"テキストファイルを選択", u".txt");
    bool loaded = GetOpenFileNameW(&dialog) && LoadTextFile(file, kImportLineCapacity);
    Repaint(window);
    if (loaded) ReportSymbolProblem(window);
}

void SaveCurrent(HWND window) {
    WCHAR file[kFileNameUnits] = {};
    WCHAR title[kFileNameUnits] = {};
    OPENFILENAMEW dialog = FileDialog(file, title, u"ビットマップ(*.bmp)\0*.bmp\0", u"ビットマップの保存", u".bmp");
    if (!GetSaveFileNameW(&dialog)) {
        Repaint(window);
        return;
    }
    const SaveResult result = SaveSymbol(window, file);
    Repaint(window);
    TellProblem(window, result.problem);
    if (result.problem == SymbolProblem::None && !result.written) ShowError(window, messages::kSaveFailed);
}

void ChooseLevel(HWND window, UINT id) {
    HMENU menu = PopupMenu(window, kOptionsPopup);
    for (const LevelCommand& command : kLevelCommands) {
        if (menu) CheckMenuItem(menu, command.id, MF_BYCOMMAND | (command.id == id ? MF_CHECKED : MF_UNCHECKED));
        if (command.id == id) CurrentLevel = command.level;
    }
    Repaint(window);
    ReportSymbolProblem(window);
}

void Command(HWND window, WORD id) {
    switch (id) {
        case IDOK:
        case IDM_EXIT:
            EndDialog(window, id);
            break;
        case IDM_IMPORT_CLIPBOARD:
            ImportClipboard(window);
            break;
        case IDM_IMPORT_FILE:
            ImportFile(window);
            break;
        case IDM_EDIT_CURRENT: {
            std::string before = CurrentText;
            RunEditWindow(window);
            Repaint(window);
            if (CurrentText != before) ReportSymbolProblem(window);
            break;
        }
        case IDM_SAVE_CURRENT:
            SaveCurrent(window);
            break;
        case IDM_STORE_DEFAULT:
            if (CurrentText.empty())
                ShowError(window, messages::kNoText);
            else
                StoreDefaultText();
            break;
        case IDM_LEVEL_H:
        case IDM_LEVEL_Q:
        case IDM_LEVEL_M:
        case IDM_LEVEL_L:
            ChooseLevel(window, id);
            break;
        case IDM_ABOUT:
            RunAboutWindow(window);
            break;
        default:
            break;
    }
}

}  // namespace

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetUpFullScreen(window, IDR_MAIN_MENU);
            // The reason comes once the window shows what it is about.
            if (lParam) PostMessageW(window, kCheckStartText, 0, 0);
            break;
        case kCheckStartText:
            UpdateWindow(window);
            ReportSymbolProblem(window);
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc) PaintSymbol(window, dc);
            EndPaint(window, &paint);
            break;
        }
        case WM_WININICHANGE:
            // The panel moved: the symbol is fitted to the new area at once,
            // rather than left half covered or half uncovered.
            if (wParam == SPI_SETSIPINFO) {
                InvalidateRect(window, nullptr, FALSE);
                UpdateWindow(window);
            }
            break;
        case WM_INITMENUPOPUP:
            EnableMainItems(window);
            break;
        case WM_COMMAND:
            Command(window, LOWORD(wParam));
            break;
        case WM_CLOSE:
            DestroyWindow(window);
            break;
        default:
            break;
    }
    return FALSE;
}

void RunMainWindow(bool checkText) { RunDialog(IDD_MAIN, nullptr, MainWindowProc, checkText ? 1 : 0); }
