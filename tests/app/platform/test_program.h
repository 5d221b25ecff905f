// A small program for the platform's tests: a full-screen main window that
// paints a black square and has a menu bar, an edit window with one field,
// and a small centred window with a button and a picture.
#pragma once

#include <string>
#include <vector>

#include "app/platform/windows.h"
#include "tests/app/platform/test_resources.h"

namespace testprog {

enum : int {
    kMainDialog = 200,
    kEditDialog = 201,
    kSmallDialog = 202,
    kPicture = 300,
    kMenu = 400,
    kEditField = 1003,
    kCloseButton = 1000,
    kShowMessage = 10,
    kOpenEdit = 11,
    kGrayed = 12,
    kLevelA = 20,
    kLevelB = 21,
    kOpenSmall = 30,
};

// What the windows saw.
struct Log {
    HWND main = nullptr;
    HWND edit = nullptr;
    std::vector<UINT> mainMessages;
    std::vector<WPARAM> iniChanges;  // wParam of each WM_WININICHANGE to the main window
    std::vector<HMENU> popupsInitialised;
    std::u16string savedText;
    BOOL menuBarCreated = FALSE;
    RECT fieldRect{};
};
Log& TheLog();

// The instance with the dialogs, menu and picture; made once.
HINSTANCE Instance();

INT_PTR CALLBACK MainProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK SmallProc(HWND, UINT, WPARAM, LPARAM);

INT_PTR RunMain();

}  // namespace testprog
