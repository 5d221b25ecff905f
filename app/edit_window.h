// The edit window: CurrentText in a full-screen multi-line field, the two
// contact-card templates, cut, copy, paste and undo.
#pragma once

#include "app/platform/windows.h"

// The contact cards; the field holds them as they are, with CR LF line breaks.
extern const WCHAR kDocomoTemplate[];
extern const WCHAR kSoftbankTemplate[];

INT_PTR CALLBACK EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the window over owner and waits for it. A text that cannot fill the
// field whole is not opened (a message says why): the window has no way
// to close without saving, so it would lose the rest.
void RunEditWindow(HWND owner);
