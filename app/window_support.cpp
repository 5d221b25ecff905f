/*
 * Wraps the dialog, menu and clipboard calls that several windows need. Dialogs and menus are
 * loaded from ProgramInstance, which therefore has to be set first. SetUpFullScreen creates the
 * menu bar that PopupMenu later searches, and EnableItem can then change items of the menu it
 * returns.
 */
#include "app/window_support.h"

#include "app/shell_state.h"

void ShowError(HWND owner, const WCHAR* text) { MessageBoxW(owner, text, messages::kCaption, MB_OK | MB_ICONERROR); }

INT_PTR RunDialog(int id, HWND owner, DLGPROC procedure, LPARAM parameter) {
    HRSRC resource = FindResourceW(ProgramInstance, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (!resource) return -1;
    HGLOBAL data = LoadResource(ProgramInstance, resource);
    auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(data));
    if (!dialogTemplate) return -1;
    // The call itself returns -1 when the dialog cannot be created, so callers see one failure
    // value.
    return DialogBoxIndirectParamW(ProgramInstance, dialogTemplate, owner, procedure, parameter);
}

void SetUpFullScreen(HWND window, int menuId) {
    SHINITDLGINFO init{};
    init.dwMask = SHIDIM_FLAGS;
    init.hDlg = window;
    init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
    SHInitDialog(&init);

    HMENU menu = LoadMenuW(ProgramInstance, MAKEINTRESOURCEW(menuId));
    SHMENUBARINFO bar{};
    bar.cbSize = SHMENUBARINFO_DEVICE_SIZE;
    bar.hwndParent = window;
    bar.dwFlags = SHCMBF_HMENU;
    bar.nToolBarId = reinterpret_cast<UINT_PTR>(menu);
    bar.hInstRes = ProgramInstance;
    // The order of the test keeps a null menu from reaching SHCreateMenuBar; both failures share
    // one message.
    if (!menu || !SHCreateMenuBar(&bar)) {
        if (menu) DestroyMenu(menu);  // the bar owns it only once it exists
        ShowError(window, messages::kMenuBarFailed);
    }
}

HMENU PopupMenu(HWND window, int index) {
    HWND bar = SHFindMenuBar(window);
    if (!bar) return nullptr;
    TBBUTTON button{};
    // Zero means there is no button at that index.
    if (!SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
        return nullptr;
    return reinterpret_cast<HMENU>(button.dwData);
}

bool ClipboardHasText(HWND owner) {
    // A failed open returns before CloseClipboard, which must pair with a successful one.
    if (!OpenClipboard(owner)) return false;
    bool text = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    CloseClipboard();
    return text;
}

void EnableItem(HMENU menu, UINT id, bool enabled) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}
