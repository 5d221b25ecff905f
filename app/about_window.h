// The about window: the about picture and a "Закрыть" button.
#pragma once

#include "app/platform/windows.h"

INT_PTR CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shows it modally over owner (NULL at the first start) and waits.
void RunAboutWindow(HWND owner);
