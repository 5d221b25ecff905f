// The phone shell's extensions: full-screen dialogs, menu bars, special folders.
#pragma once

#include "app/platform/windows.h"

// SHInitDialog
#define SHIDIM_FLAGS 0x0001u
#define SHIDIF_DONEBUTTON 0x0001u
#define SHIDIF_SIZEDLG 0x0002u
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004u
#define SHIDIF_SIPDOWN 0x0008u
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010u
#define SHIDIF_EMPTYMENU 0x0020u

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};

// Full screen sizes the dialog to the screen between the task bar and the
// menu bar; the done button puts an OK button into the task bar that sends
// WM_COMMAND IDOK; SIP down lowers the input panel.
BOOL SHInitDialog(SHINITDLGINFO* info);

// SHCreateMenuBar
#define SHCMBF_EMPTYBAR 0x0001u
#define SHCMBF_HIDDEN 0x0002u
#define SHCMBF_HIDESIPBUTTON 0x0004u
#define SHCMBF_COLORBK 0x0008u
#define SHCMBF_HMENU 0x0010u

// The device's record is 36 bytes; cbSize may be 36 or sizeof. nToolBarId
// holds the HMENU itself with SHCMBF_HMENU (cast through UINT_PTR: it is
// pointer-wide here), else a menu resource id of hInstRes.
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT_PTR nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
};
#define SHMENUBARINFO_DEVICE_SIZE 36

// One soft key per top-level popup of the menu; hwndMB receives the menu
// bar, which owns the menu from then on. FALSE when it cannot be made.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
HWND SHFindMenuBar(HWND window);

// Toolbar messages to a menu bar. TB_GETBUTTON: wParam the button index,
// lParam a TBBUTTON* whose dwData receives the popup's HMENU.
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)

#define TBSTATE_ENABLED 0x04
#define TBSTYLE_DROPDOWN 0x08
#define TBSTYLE_AUTOSIZE 0x10
#define I_IMAGENONE (-2)

struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[2];
    DWORD_PTR dwData;
    INT_PTR iString;
};

// Special folders. CSIDL_APPDATA is the user's data folder ($XDG_DATA_HOME,
// else ~/.local/share; KVADRIKS_APPDATA overrides it), made when missing.
#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001A

BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create);
