// Where a headless driver may stand in for the user and for other
// programs. Every hook is empty in the program: the real boxes and dialogs
// show, and nothing else holds the clipboard.
#pragma once

#include <string>

#include "app/platform/commdlg.h"
#include "app/platform/windows.h"

namespace platform {

struct Hooks {
    // Answers a message box instead of showing it: true with *answer set.
    bool (*messageBox)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, int* answer) = nullptr;
    // Answers an open or save dialog instead of showing it: true with *path
    // set (empty: the user cancels).
    bool (*fileDialog)(bool save, const OPENFILENAMEW& dialog, std::u16string* path) = nullptr;
    // True when the menu bar being created is to fail.
    bool (*menuBarFails)() = nullptr;
    // True while another program holds the clipboard open.
    bool (*clipboardHeld)() = nullptr;
};

inline Hooks hooks;

}  // namespace platform
