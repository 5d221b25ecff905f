/*
 * Runs the modal about dialog, whose only commands close it: OK and IDC_CLOSE both end it with
 * their own id as the result.
 */
#include "app/about_window.h"

#include "app/resources/resource.h"
#include "app/window_support.h"

INT_PTR CALLBACK AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDC_CLOSE) EndDialog(window, LOWORD(wParam));
            break;
        case WM_CLOSE:
            DestroyWindow(window);
            break;
        default:
            break;
    }
    return FALSE;
}

void RunAboutWindow(HWND owner) { RunDialog(IDD_ABOUT, owner, AboutWindowProc); }
