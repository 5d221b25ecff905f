/*
 * Runs a three-window program on resources built in memory and notes what its windows receive, so
 * that tests can drive it from outside. RunMain opens the main dialog on the instance that
 * Instance makes on first use. MainProc opens the other two dialogs from its command handler, so
 * they run nested inside it. MainProc and EditProc write to one shared Log, which tests read and
 * may reset. The resource bytes are built once and kept for the whole process, because the
 * instance refers to them.
 */
#include "tests/app/platform/test_program.h"

namespace testprog {

namespace {

using testres::Bytes;

// Owns the bytes that the entries point into. Changing one of the vectors after the entries are
// made would leave a stale pointer in the table.
struct Resources {
    Bytes main, edit, small, picture, menu, marker{1, 0};
    std::vector<ResourceEntry> entries;
    HINSTANCE instance = nullptr;
};

Resources& Made() {
    static Resources r = [] {
        Resources r;
        r.main = testres::Dialog(WS_POPUP | WS_VISIBLE | WS_CAPTION, WS_EX_CAPTIONOKBTN, 156, 129, u"Тест", {});
        r.edit = testres::Dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 156, 129, u"Редактировать",
                                 {{0x81, kEditField, u"", 1, 1, 154, 127, 0x50A110C4}});
        r.small = testres::Dialog(WS_POPUP | WS_VISIBLE | WS_BORDER | DS_CENTER, 0, 127, 147, u"",
                                  {{0x80, kCloseButton, u"Закрыть", 36, 132, 50, 14,
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CENTER},
                                   {0x82, 0xFFFF, u"", 0, 0, 127, 147, WS_CHILD | WS_VISIBLE | SS_BITMAP, kPicture}});
        r.picture = testres::Dib(40, 30, 24, [](int, int) { return 0xFF0000u; });
        // The order matters: callers address the popups by position, "Опции" as 0 and "Справка" as
        // 1. The last item of the first popup starts enabled and is grayed only when a popup is
        // about to show.
        r.menu = testres::Menu({testres::Pop(u"Опции", {testres::Cmd(kShowMessage, u"&Сообщение"),
                                                         testres::Cmd(kOpenEdit, u"&Окно"), testres::Sep(),
                                                         testres::Pop(u"Уровень", {testres::Cmd(kLevelA, u"&A"),
                                                                                   testres::Cmd(kLevelB, u"&B")}),
                                                         testres::Cmd(kGrayed, u"&Серое")}),
                                testres::Pop(u"Справка", {testres::Cmd(kOpenSmall, u"&О программе")})});
        // Filled last, once every buffer has its final address and size.
        r.entries = {
            {RT_DIALOG, MAKEINTRESOURCEW(kMainDialog), r.main.data(), DWORD(r.main.size())},
            {RT_DIALOG, MAKEINTRESOURCEW(kEditDialog), r.edit.data(), DWORD(r.edit.size())},
            {RT_DIALOG, MAKEINTRESOURCEW(kSmallDialog), r.small.data(), DWORD(r.small.size())},
            {RT_BITMAP, MAKEINTRESOURCEW(kPicture), r.picture.data(), DWORD(r.picture.size())},
            {RT_MENU, MAKEINTRESOURCEW(kMenu), r.menu.data(), DWORD(r.menu.size())},
            {u"CEUX", u"HI_RES_AWARE", r.marker.data(), DWORD(r.marker.size())},
        };
        // Returning the local moves it at most, and a moved vector keeps its storage, so the
        // pointers in the entries stay valid. A copy would break them.
        return r;
    }();
    return r;
}

// Asks the shell for a caption with an OK button, a full-screen size and a lowered input panel.
// The size in the dialog template therefore does not decide the window's final size.
void SetUpFullScreen(HWND window) {
    SHINITDLGINFO info{SHIDIM_FLAGS, window,
                       SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU};
    SHInitDialog(&info);
}

BOOL CreateMenuBar(HWND window) {
    HMENU menu = LoadMenuW(Instance(), MAKEINTRESOURCEW(kMenu));
    SHMENUBARINFO info{};
    info.cbSize = SHMENUBARINFO_DEVICE_SIZE;
    info.hwndParent = window;
    info.dwFlags = SHCMBF_HMENU;
    // With SHCMBF_HMENU this field carries a menu handle instead of a resource number.
    info.nToolBarId = UINT_PTR(menu);
    info.hInstRes = Instance();
    BOOL made = SHCreateMenuBar(&info);
    // The menu is destroyed here only if no bar was made. Otherwise it must stay, as the bar's
    // buttons hand out its popups.
    if (!made) DestroyMenu(menu);
    return made;
}

// Gets a popup's handle from the button at that position, or null when the bar has no such button.
HMENU Popup(HWND window, int index) {
    TBBUTTON button{};
    if (!SendMessageW(SHFindMenuBar(window), TB_GETBUTTON, WPARAM(index), LPARAM(&button))) return nullptr;
    return reinterpret_cast<HMENU>(button.dwData);
}

void LayOutField(HWND window) {
    SIPINFO sip{};
    sip.cbSize = SIPINFO_DEVICE_SIZE;
    SipGetInfo(&sip);
    // The panel's rectangle is the same up or down, so the flag decides which edge bounds the free
    // area: its top when up, 214 - 26 = 188, its bottom when down, 294 - 26 = 268.
    LONG height = ((sip.fdwFlags & SIPF_ON) ? sip.rcSipRect.top : sip.rcSipRect.bottom) - sip.rcVisibleDesktop.top;
    LONG width = sip.rcVisibleDesktop.right - sip.rcVisibleDesktop.left;
    MoveWindow(GetDlgItem(window, kEditField), 4, 4, width - 8, height - 8, TRUE);
    // Read back after the move, so the log holds the place in screen coordinates that the window
    // really got.
    GetWindowRect(GetDlgItem(window, kEditField), &TheLog().fieldRect);
}

}  // namespace

// One log for the process. Tests reset it by assigning a new Log, so references to it stay valid
// while its lists become empty.
Log& TheLog() {
    static Log log;
    return log;
}

HINSTANCE Instance() {
    Resources& r = Made();
    if (!r.instance) r.instance = CreateModuleInstance(r.entries.data(), r.entries.size());
    return r.instance;
}

INT_PTR CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    Log& log = TheLog();
    // Logged before the switch, so messages with no case of their own are counted too.
    log.mainMessages.push_back(message);
    switch (message) {
        case WM_INITDIALOG:
            // Stored before the calls below, which can already send this window further messages.
            log.main = window;
            SetUpFullScreen(window);
            log.menuBarCreated = CreateMenuBar(window);
            if (!log.menuBarCreated) MessageBoxW(window, u"メニューバーの生成に失敗しました。", u"エラー", MB_OK | MB_ICONERROR);
            break;
        case WM_INITMENUPOPUP:
            log.popupsInitialised.push_back(reinterpret_cast<HMENU>(wParam));
            // Goes to the first popup whichever one is opening, so the item is grayed again each
            // time.
            EnableMenuItem(Popup(window, 0), kGrayed, MF_BYCOMMAND | MF_GRAYED);
            break;
        case WM_WININICHANGE:
            log.iniChanges.push_back(wParam);
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint also marks the area as painted. Without it the window would keep getting
            // WM_PAINT.
            HDC dc = BeginPaint(window, &paint);
            SelectObject(dc, GetStockObject(BLACK_PEN));
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            Rectangle(dc, 10, 10, 50, 50);
            EndPaint(window, &paint);
            break;
        }
        case WM_COMMAND:
            // The low word is the command's id; the high word can carry a notification code and
            // must not take part in the comparison.
            switch (LOWORD(wParam)) {
                case kShowMessage: MessageBoxW(window, u"テキスト", u"エラー", MB_OK | MB_ICONERROR); break;
                case kOpenEdit: DialogBoxParamW(Instance(), MAKEINTRESOURCEW(kEditDialog), window, EditProc, 0); break;
                case kLevelA:
                case kLevelB:
                    // Both items are set on every pick, so exactly one ends up checked: for
                    // kLevelB the first call passes 0 and clears A, the second checks B.
                    CheckMenuItem(Popup(window, 0), kLevelA, LOWORD(wParam) == kLevelA ? MF_CHECKED : 0);
                    CheckMenuItem(Popup(window, 0), kLevelB, LOWORD(wParam) == kLevelB ? MF_CHECKED : 0);
                    break;
                case kOpenSmall: DialogBoxParamW(Instance(), MAKEINTRESOURCEW(kSmallDialog), window, SmallProc, 0); break;
                case IDOK: EndDialog(window, IDOK); break;
            }
            break;
        case WM_CLOSE:
            // Ends the modal loop without a result, so RunMain gives 0 here and IDOK only through
            // EndDialog.
            DestroyWindow(window);
            break;
    }
    return FALSE;
}

INT_PTR CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    Log& log = TheLog();
    switch (message) {
        case WM_INITDIALOG:
            log.edit = window;
            SetUpFullScreen(window);
            LayOutField(window);
            SetWindowTextW(GetDlgItem(window, kEditField), u"ab\r\ncd");
            break;
        case WM_WININICHANGE:
            // Other settings changes share this message; only one about the input panel can alter
            // the free height.
            if (wParam == SPI_SETSIPINFO) LayOutField(window);
            break;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // Holds 4095 characters and the closing zero; longer text is cut. It is read
                // before EndDialog, while the field still exists.
                WCHAR text[4096];
                GetWindowTextW(GetDlgItem(window, kEditField), text, 4096);
                log.savedText = text;
                EndDialog(window, IDOK);
            }
            break;
        case WM_CLOSE:
            DestroyWindow(window);
            break;
    }
    return FALSE;
}

INT_PTR CALLBACK SmallProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    // Both ids end the window, and the id itself becomes the result of DialogBoxParamW.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == kCloseButton))
        EndDialog(window, LOWORD(wParam));
    if (message == WM_CLOSE) DestroyWindow(window);
    return FALSE;
}

// Blocks until the main window ends and has no owner window. The result is the value given to
// EndDialog, 0 after DestroyWindow, or -1 when the dialog fails.
INT_PTR RunMain() {
    return DialogBoxParamW(Instance(), MAKEINTRESOURCEW(kMainDialog), nullptr, MainProc, 0);
}

}  // namespace testprog
