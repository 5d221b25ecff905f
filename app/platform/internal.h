// What the services share inside the platform layer: the objects behind the
// handles, the simulated screen's metrics, text and byte helpers.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/windows.h"

class QEventLoop;
class QStyle;

namespace platform {

// ---- Text
inline size_t WideLength(LPCWSTR text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}
inline QString ToQString(LPCWSTR text) { return QString::fromUtf16(text, qsizetype(WideLength(text))); }
inline std::u16string ToU16(const QString& text) { return text.toStdU16String(); }
// Copies at most max - 1 units and a zero; returns the units copied.
int CopyWide(const std::u16string& text, LPWSTR buffer, int max);
// A device path (backslashes separate folders) as the host's bytes, and a
// host name or path as the device names it; each gives back what the other
// was given. ShownName is a device name as a person reads it.
QByteArray HostBytes(LPCWSTR path);
QString DeviceName(const QByteArray& host);
QString ShownName(const QString& device);

// ---- Little-endian reading with bounds; a read past the end sets ok false.
struct ByteReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool ok = true;

    bool Has(size_t n) const { return ok && pos <= size && size - pos >= n; }
    uint16_t Word() {
        if (!Has(2)) return ok = false, 0;
        uint16_t v = uint16_t(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t Dword() {
        uint32_t lo = Word();
        uint32_t hi = Word();
        return lo | (hi << 16);
    }
    int16_t Short() { return int16_t(Word()); }
    // A zero-terminated UTF-16 string.
    std::u16string String() {
        std::u16string s;
        for (;;) {
            uint16_t c = Word();
            if (!ok || c == 0) return s;
            s.push_back(char16_t(c));
        }
    }
    void Align(size_t to) {
        size_t next = (pos + to - 1) / to * to;
        if (next > size) ok = false;
        pos = next;
    }
};

// ---- Screen metrics: device pixels of the simulated phone.
struct Metrics {
    int scale = 1;  // 2 for the VGA profile
    int width = 240;
    int height = 320;
    int taskBar = 26;
    int menuBar = 26;
    int panel = 80;
    int dpi = 96;
    int DesktopTop() const { return taskBar; }
    int DesktopBottom() const { return height - menuBar; }
    int PanelTop() const { return DesktopBottom() - panel; }
};
const Metrics& ScreenMetrics();

// Makes the QApplication when the program did not.
void EnsureApplication();

// ---- Menus
struct MenuItem {
    UINT id = 0;
    UINT state = 0;  // MF_GRAYED | MF_CHECKED
    bool separator = false;
    std::u16string text;
    HMENU popup = nullptr;  // owned
};
bool IsMenu(HMENU menu);
const std::vector<MenuItem>* MenuItems(HMENU menu);
// Finds the item by command id anywhere below menu; its popup in *owner.
MenuItem* FindMenuCommand(HMENU menu, UINT id, HMENU* owner = nullptr);
HMENU ParseMenu(const uint8_t* data, size_t size);

// ---- Windows
enum class WindowKind { Dialog, Button, Edit, Static, MenuBar };

struct Window {
    WindowKind kind = WindowKind::Dialog;
    uint64_t serial = 0;   // tells a window from a later one at the same address
    HWND owner = nullptr;  // dialogs: the owner; controls and menu bars: the dialog
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    bool destroyed = false;
    QPointer<QWidget> frame;   // what sits on the screen
    QPointer<QWidget> widget;  // dialogs: the client area; controls: the control

    // Dialogs
    DLGPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    bool ended = false;
    INT_PTR result = 0;
    QEventLoop* loop = nullptr;
    QImage surface;  // the client area's pixels as the program painted them
    QRegion invalid;
    bool erase = false;
    bool paintQueued = false;
    bool doneButton = false;
    bool fullScreen = false;
    std::vector<HWND> children;
    HWND menuBar = nullptr;
    HWND focus = nullptr;

    // Menu bars
    HMENU menu = nullptr;
};

Window* NewWindow(WindowKind kind);
void ForgetWindow(Window* window);
Window* Live(HWND window);  // NULL (and ERROR_INVALID_WINDOW_HANDLE) when not a live window
// A window remembered for later (a queued paint or message): NULL once it is
// gone, even when another window has since taken its address.
struct LaterWindow {
    HWND handle = nullptr;
    uint64_t serial = 0;
};
LaterWindow Remember(HWND window);
Window* Recall(const LaterWindow& later);
HWND Handle(Window* window);
// Open dialogs, the topmost last.
const std::vector<HWND>& DialogStack();
HWND TopDialog();
LRESULT SendToDialog(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialogs: a pixel rectangle on the desktop (screen coordinates).
void PlaceDialog(Window* dialog, const QRect& screenRect);
void EndAllDialogs(INT_PTR result);

// Edit fields (edit.cpp)
QWidget* CreateEditControl(Window* control, QWidget* parent);
LRESULT EditMessage(Window* control, UINT message, WPARAM wParam, LPARAM lParam);
void SetEditText(Window* control, const std::u16string& text);
std::u16string EditText(Window* control);
bool TypeIntoEdit(Window* control, const std::u16string& text);
bool SelectInEdit(Window* control, int start, int end);
// A long press in an edit field of any kind (widget or inside it): the
// phone's own menu of its commands opens at the point (screen pixels);
// false when widget is in no field.
bool OpenFieldMenu(QWidget* widget, const QPoint& at);
bool InEditField(QWidget* widget);

// Menu bars (menus.cpp)
LRESULT MenuBarMessage(Window* bar, UINT message, WPARAM wParam, LPARAM lParam);
// The popup of soft key index opens upward from the key, inside the screen,
// as the user presses the key; false for a key without a popup.
bool OpenMenuBarPopup(HWND dialog, int index);
// A menu of plain items (id and text), for soft keys and choice lists.
HMENU MakeMenu(const std::vector<std::pair<UINT, std::u16string>>& items);
// Opens menu as a popup under anchor (screen pixels), above it where it
// would not fit, inside the screen; a tapped item is sent to dialog.
bool OpenPopupAt(HWND dialog, HMENU menu, const QRect& anchor);
// Opens menu as a popup at the point (screen pixels), pushed inside the
// screen; a tapped item's id is handed to chosen once the popup closed.
bool OpenContextPopup(HMENU menu, const QPoint& at, std::function<void(UINT)> chosen);
void ClosePopups();
// The open popups in screen pixels, the top-level one first.
std::vector<QRect> PopupRects();
// The menu of the last opened popup; NULL when none is open.
HMENU ShownPopupMenu();
// A tap on the command id, or on the sub-popup at position, of the last
// opened popup; false when it is not there or grayed.
bool TapPopupItem(UINT id);
bool TapPopupSubmenu(int position);
void DestroyMenuBar(Window* bar);

// Painting (gdi.cpp)
void PaintPending(Window* dialog);  // delivers WM_PAINT when part of it is invalid
void PaintAllPending();
void ResizeSurface(Window* dialog, int width, int height);
// Draws image's part source into destination on the context (imaging).
bool DrawImageOnDC(HDC dc, const QRect& destination, const QImage& image, const QRectF& source);
// A packed DIB as an image, through Qt's BMP reader.
QImage DecodePackedDib(const uint8_t* data, size_t size);
const QImage* BitmapImage(HBITMAP bitmap);  // NULL when not a bitmap

// ---- The standard controls' style at the profile's scale (phone_style.cpp)
QStyle* MakePhoneStyle();

// ---- Phone screen (phone_screen.cpp)
QWidget* Desktop();  // parent of every dialog's frame
// The task bar and the menu bar show the topmost dialog; called on changes.
void RefreshScreen();
bool PanelIsUp();
// What the task bar's caption and the menu bar's soft keys show.
QString TaskBarText();
struct SoftKey {
    QString text;
    bool enabled = false;
};
std::vector<SoftKey> ShownSoftKeys();
// Soft key index of the menu bar, in screen pixels; empty when there is none.
QRect SoftKeyRect(int index);
// Raises or lowers the panel; a change is announced to every open dialog.
void ShowPanel(bool up);
QImage GrabPhone();
void DropPhone();

// ---- Faces (fonts.cpp)
// The bars', keys' and menus' face at pixels of the QVGA screen, scaled.
QFont ShellFont(int pixels = 12);
// The font of dialogs: the template's face (mapped to one with Japanese and
// proportional Cyrillic glyphs) at the template's point size.
QFont DialogFont(const std::u16string& face, int pointSize);

// ---- On-screen keyboard (keyboard.cpp)
// The panel's keys; one keyboard at a time.
QWidget* CreateKeyboard(QWidget* parent);
// Taps the keys that type text, switching pages and shift as a user would
// ("\n" is Enter, "\b" Backspace); false at the first character the
// keyboard has no key for, or when the panel is down.
bool TapKeys(const std::u16string& text);
// The shown page's character keys: label and place in screen pixels.
std::vector<std::pair<QString, QRect>> PanelKeys();

// ---- Message boxes (message_boxes.cpp)
// The box on the screen, in screen pixels; empty when none is shown.
QRect MessageBoxRect();
// Lines its text takes; 0 when none is shown.
int MessageBoxLines();
// A tap on the box's button id (IDOK, IDCANCEL); false without that button.
bool PressMessageBoxButton(int id);
// Closes the box as its last button would (Cancel or OK); false without a box.
bool CancelMessageBox();

// ---- File dialogs (file_dialogs.cpp): the one shown, as a user sees it
struct FileDialogState {
    QString title;
    QString folder;
    QStringList entries;  // folders end with "/"
    QString name;
    QString type;
    QStringList texts;         // its labels, buttons, soft keys and title
    std::vector<QRect> parts;  // its controls in screen pixels
    // The controls' own metrics: the list's scroll bar width, the type box's
    // arrow width, the name's text inset from the field's left edge.
    std::vector<int> metrics;
};
bool ShownFileDialog(FileDialogState* state);
bool SetFileDialogName(const QString& name);
// A tap on an entry as listed ("name" or "folder/").
bool TapFileDialogEntry(const QString& entry);
bool TapFileDialogUp();
bool OpenFileDialogTypes();
// Its left soft key (accept) or right one (cancel), at once.
bool FinishFileDialog(bool accept);

// ---- Resources (resources.cpp)
const ResourceEntry* FindEntry(HINSTANCE instance, LPCWSTR name, LPCWSTR type);
HINSTANCE ProcessModule();
// The size of the resource whose bytes start at data; 0 when none does.
size_t ResourceSizeAt(const void* data);
bool HiResAware();

// ---- Clipboard (clipboard.cpp)
bool ClipboardHeldByOther();

}  // namespace platform
