// The main window: the symbol of CurrentText, full screen, and the menu bar
// with the imports, the edit window, the save, the default text, the levels
// and the about window.
#pragma once

#include "app/platform/windows.h"

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs it modally with no owner until the user leaves. With checkText, a
// text that cannot be shown as a symbol is reported once the window is up.
void RunMainWindow(bool checkText = false);
