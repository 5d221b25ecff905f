// The phone's core services, under the names and shapes the device gives them.
// The shell includes only this header; it pulls in the shell extensions, the
// soft input panel, the common dialogs and the imaging service as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Basic types ---------------------------------------------------------

#define WINAPI
#define CALLBACK
#define STDMETHODCALLTYPE

typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef int16_t SHORT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef LONG HRESULT;
typedef DWORD COLORREF;
typedef void* LPVOID;
typedef const void* LPCVOID;

typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef void* HGDIOBJ;
typedef struct HWND__* HWND;
typedef struct HMENU__* HMENU;
typedef struct HDC__* HDC;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HBITMAP__* HBITMAP;
typedef struct HPEN__* HPEN;
typedef struct HBRUSH__* HBRUSH;
typedef struct HRSRC__* HRSRC;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKEWPARAM(lo, hi) ((WPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | (((WORD)((BYTE)(g))) << 8) | (((DWORD)((BYTE)(b))) << 16)))

// ---- Errors --------------------------------------------------------------

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_GEN_FAILURE 31
#define ERROR_DISK_FULL 112
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INVALID_NAME 123
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_ALREADY_EXISTS 183
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_CANCELLED 1223
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_MENU_HANDLE 1401
#define ERROR_CLIPBOARD_NOT_OPEN 1418
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Resources and module instances --------------------------------------

#define MAKEINTRESOURCEW(id) ((LPCWSTR)(uintptr_t)(WORD)(id))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

// One resource of a program: type and name are MAKEINTRESOURCEW(n) or a
// zero-terminated string; data are the resource's bytes in the device's
// binary formats.
struct ResourceEntry {
    LPCWSTR type;
    LPCWSTR name;
    const void* data;
    DWORD size;
};

// Makes a module instance from a resource table; the table must outlive it.
// The first instance made becomes the process's module (what a null instance
// handle stands for).
HINSTANCE CreateModuleInstance(const ResourceEntry* entries, size_t count);

// String names are compared without regard to case.
HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
// Copies string id into buffer (at most max - 1 units and a zero) and returns
// the units copied; 0 when there is no such string. max 0: *(LPCWSTR*)buffer
// receives the read-only string and its length is returned.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max);

// ---- Local memory blocks -------------------------------------------------

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// A block's handle is its address.
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL block);  // NULL on success
size_t LocalSize(HLOCAL block);  // 0 for a handle that is no block

// ---- Windows, dialogs and messages ---------------------------------------

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define WM_NULL 0x0000
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_ERASEBKGND 0x0014
#define WM_SETTINGCHANGE 0x001A
#define WM_WININICHANGE 0x001A
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_INITMENUPOPUP 0x0117
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_USER 0x0400

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_REPLACESEL 0x00C2
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_EMPTYUNDOBUFFER 0x00CD
#define BM_CLICK 0x00F5

#define BN_CLICKED 0
#define EN_CHANGE 0x0300

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5

#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_CAPTIONOKBTN 0x80000000u

#define DS_SETFONT 0x0040u
#define DS_CENTER 0x0800u

#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_CENTER 0x0300u
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_BITMAP 0x000Eu
#define SS_CENTERIMAGE 0x0200u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

#pragma pack(push, 2)
// The fixed head of a dialog template; the variable parts follow it.
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
};
#pragma pack(pop)
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;

// Runs a dialog from its template modally, in its own event loop, and
// returns the value given to EndDialog (0 when it ended by DestroyWindow,
// -1 when the template is unusable).
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam);
// The same from a dialog resource of the instance.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND dialog, int id);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int max);  // units copied, without the zero
int GetWindowTextLengthW(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);  // (0, 0, width, height)
BOOL GetWindowRect(HWND window, RECT* rect);  // screen coordinates
HWND SetFocus(HWND window);
HWND GetFocus();
int GetSystemMetrics(int index);

// ---- Menus ---------------------------------------------------------------

#define MF_BYCOMMAND 0x0000u
#define MF_BYPOSITION 0x0400u
#define MF_ENABLED 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_UNCHECKED 0x0000u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_END 0x0080u
#define MF_SEPARATOR 0x0800u
#define MF_STRING 0x0000u

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyMenu(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// By command id (MF_BYCOMMAND) these reach the items of sub-popups too.
// They return the item's previous state, or (DWORD)-1 when there is no such item.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// MF_GRAYED / MF_CHECKED / MF_POPUP bits of an item, or (UINT)-1.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// ---- Painting and GDI ----------------------------------------------------

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

#define SRCCOPY 0x00CC0020u

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// rect NULL: the whole client area. Painting comes later, from the event loop.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Paints the window's invalid part now, before it returns.
BOOL UpdateWindow(HWND window);
HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the previous object of that kind
BOOL DeleteObject(HGDIOBJ object);             // stock objects stay
// Fills the inside with the brush and draws the border with the pen; right
// and bottom are exclusive.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);

// ---- Clipboard -----------------------------------------------------------

#define CF_TEXT 1
#define CF_UNICODETEXT 13

// The clipboard is the desktop's. GetClipboardData's block stays the
// clipboard's: valid until the clipboard next changes or is read again.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
HANDLE GetClipboardData(UINT format);
// Takes a LocalAlloc block of zero-terminated UTF-16 text.
HANDLE SetClipboardData(UINT format, HANDLE data);

// ---- Code pages ----------------------------------------------------------

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

// The device's code page (CP_ACP) is 932 unless the environment variable
// KVADRIKS_CODEPAGE names another number.
UINT GetACP();
// Source length -1: up to and including the terminating zero, which is
// counted. Destination size 0: the size needed. Too small: 0 and
// ERROR_INSUFFICIENT_BUFFER, nothing written.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination,
                        int destinationSize);
// Characters the code page cannot hold become defaultChar (or '?' without
// one); *usedDefaultChar tells whether that happened.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR destination,
                        int destinationSize, LPCSTR defaultChar, BOOL* usedDefaultChar);

// ---- Message boxes -------------------------------------------------------

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONINFORMATION 0x00000040u

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// ---- Files and folders ---------------------------------------------------

// Device paths use backslashes; each one is a folder separator on the host.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);  // exists: FALSE, ERROR_ALREADY_EXISTS
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);       // an atomic rename
BOOL DeleteFileW(LPCWSTR path);
// Text mode (no 'b'; ",ccs=..." is accepted and converts nothing): a read
// delivers CR LF as LF; a write stores the bytes unchanged. Close with fclose.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
// The host's bytes for a device path, with a terminating zero, as the
// host's own file calls (the bitmap file writer) take them: the file the
// device's calls reach. FALSE when size bytes cannot hold them.
BOOL GetHostFileName(LPCWSTR devicePath, LPSTR hostPath, DWORD size);

// ---- Named events --------------------------------------------------------

// A named event is a per-user lock that other processes see; the name is
// released when the last handle closes or the process ends. A name that
// exists already gives a handle and ERROR_ALREADY_EXISTS.
HANDLE CreateEventW(void* securityAttributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL CloseHandle(HANDLE handle);

// ---- Process entry -------------------------------------------------------

// The program's entry, called by the platform's main with the program's own
// module and the command line (the arguments joined by single spaces).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);
// The program's resource table, from which main makes its instance.
extern const ResourceEntry g_programResources[];
extern const size_t g_programResourceCount;

#include "app/platform/aygshell.h"
#include "app/platform/commdlg.h"
#include "app/platform/imaging.h"
#include "app/platform/sipapi.h"
