/*
 * Edits CurrentText in a modal full-screen dialog. RunEditWindow turns away a text that
 * DeviceToWide cannot convert; otherwise WM_INITDIALOG repeats the conversion and fills the field.
 * Menu commands act on the field alone, and CurrentText changes only when OK or the save command
 * reaches Save, which converts the field back and ends the dialog.
 */
#include "app/edit_window.h"

#include <vector>

#include "app/resources/resource.h"
#include "app/device_text.h"
#include "app/screen_drawing.h"
#include "app/shell_state.h"
#include "app/window_support.h"

// The reading fields hold half-width katakana (U+FF96 U+FF90 U+FF76 U+FF9E U+FF85).
const WCHAR kDocomoTemplate[] =
    u"MECARD:N:名前;SOUND:\uFF96\uFF90\uFF76\uFF9E\uFF85;TEL:09012345678;EMAIL:taro@example.com;ADR:住所;;";
const WCHAR kSoftbankTemplate[] =
    u"MEMORY:\r\n"
    u"NAME1:名前\r\n"
    u"NAME2:\uFF96\uFF90\uFF76\uFF9E\uFF85\r\n"
    u"TEL1:09012345678\r\n"
    u"MAIL1:taro@example.com\r\n"
    u"ADDRESS:住所";

namespace {

constexpr int kFieldMargin = 4;
constexpr int kEditPopup = 1;  // "Изменить"

HWND Field(HWND window) { return GetDlgItem(window, IDC_EDIT); }

// Keeps the field clear of the soft input panel, 4 pixels inside the area.
void LayOut(HWND window) {
    VisibleArea area = WindowArea(window);
    // The top is the bare margin, without the area's top, because client coordinates already start
    // there. An area 240 wide and 268 high gives a field of 232 by 260.
    MoveWindow(Field(window), area.left + kFieldMargin, kFieldMargin, area.width - 2 * kFieldMargin,
               area.height - 2 * kFieldMargin, TRUE);
}

void EnableEditItems(HWND window) {
    HMENU menu = PopupMenu(window, kEditPopup);
    if (!menu) return;
    HWND field = Field(window);
    EnableItem(menu, IDM_PASTE, ClipboardHasText(window));
    DWORD start = 0, end = 0;
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Equal ends mean a bare caret with nothing selected, so cut and copy are disabled.
    bool selection = end > start;
    EnableItem(menu, IDM_CUT, selection);
    EnableItem(menu, IDM_COPY, selection);
    EnableItem(menu, IDM_UNDO, SendMessageW(field, EM_CANUNDO, 0, 0) != FALSE);
}

// The field's first 4095 units become CurrentText; a longer text is cut
// after its last whole character that fits, and the user is told.
void Save(HWND window, WORD command) {
    HWND field = Field(window);
    std::vector<WCHAR> buffer(kTextBufferUnits, 0);
    int length = GetWindowTextW(field, buffer.data(), kTextBufferUnits);
    if (length < 0) length = 0;
    // Must be taken before the surrogate trim below. A field of 5000 units yields length 4095, so
    // cut is true.
    bool cut = GetWindowTextLengthW(field) > length;
    // Half a surrogate pair is no character.
    if (cut && length > 0 && buffer[size_t(length) - 1] >= 0xD800 && buffer[size_t(length) - 1] <= 0xDBFF) --length;
    // A second limit applies here, in bytes: 3000 double-byte characters fit the unit buffer but
    // need 6000 bytes, so text.cut can be set while cut is not.
    DeviceText text = WideToDevice(buffer.data(), static_cast<size_t>(length));
    CurrentText = text.bytes;
    // Both limits share one message, so a text that hits the two of them is reported once.
    if (cut || text.cut) ShowError(window, messages::kEditCut);
    if (text.replaced) ShowError(window, messages::kReplaced);
    EndDialog(window, command);
}

}  // namespace

INT_PTR CALLBACK EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            SetUpFullScreen(window, IDR_EDIT_MENU);
            LayOut(window);
            std::u16string wide;
            if (DeviceToWide(CurrentText, wide)) SetWindowTextW(Field(window), wide.c_str());
            break;
        }
        case WM_WININICHANGE:
            // This message announces other setting changes too; only one about the input panel
            // moves the field.
            if (wParam == SPI_SETSIPINFO) LayOut(window);
            break;
        case WM_INITMENUPOPUP:
            EnableEditItems(window);
            break;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDM_SAVE:
                    Save(window, LOWORD(wParam));
                    break;
                case IDM_TEMPLATE_DOCOMO:
                    // A template replaces the field's whole text, not just the selection;
                    // CurrentText keeps the old text until Save.
                    SetWindowTextW(Field(window), kDocomoTemplate);
                    break;
                case IDM_TEMPLATE_SOFTBANK:
                    SetWindowTextW(Field(window), kSoftbankTemplate);
                    break;
                case IDM_CUT:
                    SendMessageW(Field(window), WM_CUT, 0, 0);
                    break;
                case IDM_COPY:
                    SendMessageW(Field(window), WM_COPY, 0, 0);
                    break;
                case IDM_PASTE:
                    SendMessageW(Field(window), WM_PASTE, 0, 0);
                    break;
                case IDM_UNDO:
                    SendMessageW(Field(window), WM_UNDO, 0, 0);
                    break;
                default:
                    break;
            }
            break;
        case WM_CLOSE:
            DestroyWindow(window);
            break;
        default:
            break;
    }
    return FALSE;
}

void RunEditWindow(HWND owner) {
    std::u16string wide;
    // The terminating zero takes one of the 4096 units, so a text of 4095 units opens and one of
    // 4096 is refused.
    if (!DeviceToWide(CurrentText, wide)) {
        ShowError(owner, messages::kTooLongToEdit);
        return;
    }
    RunDialog(IDD_EDIT, owner, EditWindowProc);
}
