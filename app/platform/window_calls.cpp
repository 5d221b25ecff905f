// The window calls the shell makes on dialogs and their controls: text,
// messages, places, focus.
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/platform/internal.h"

namespace platform {

// Carries out window calls on the platform's own window records and the Qt widgets behind them. A
// call resolves its handle through Live, fails quietly if the window is gone, then acts by the
// window's kind. SendMessageW is the hub: it routes dialog messages to SendToDialog, gives edits
// and menu bars their own handlers and turns text messages into the text calls. PostMessageW
// reaches the same hub later, from the event loop. Focus is kept per dialog, and GetFocus reports
// that of the top one.
int CopyWide(const std::u16string& text, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    // One unit is kept for the zero: 10 units into a buffer of 5 copy 4 and return 4.
    int n = std::min<int>(int(text.size()), max - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

}  // namespace platform

using namespace platform;

BOOL DestroyWindow(HWND window) {
    Window* w = Live(window);
    if (!w) return FALSE;
    if (w->kind == WindowKind::Dialog) {
        if (w->destroyed) return TRUE;
        // Set before WM_DESTROY goes out, so a handler that calls DestroyWindow again gets TRUE at
        // once instead of a second message. The record is not freed here, which is why IsWindow
        // tests this flag as well as Live.
        w->destroyed = true;
        SendToDialog(w, WM_DESTROY, 0, 0);
        // A modal dialog ended this way returns what EndDialog gave, else 0.
        w->ended = true;
        if (w->frame) w->frame->hide();
        if (w->loop) w->loop->quit();
        return TRUE;
    }
    if (w->kind == WindowKind::MenuBar) return FALSE;  // it goes with its dialog
    // The dialog must drop the handle from its children and its focus before ForgetWindow deletes
    // the record.
    if (Window* dialog = Live(w->owner)) {
        auto& c = dialog->children;
        c.erase(std::remove(c.begin(), c.end(), window), c.end());
        if (dialog->focus == window) dialog->focus = nullptr;
    }
    // Deletion waits for the event loop because the widget may still be running the handler that
    // led here, such as a button's click.
    if (w->widget) w->widget->deleteLater();
    ForgetWindow(w);
    return TRUE;
}

BOOL IsWindow(HWND window) { return Live(window) && !Live(window)->destroyed; }

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (!w) return 0;
    switch (w->kind) {
        case WindowKind::Dialog:
            if (message == WM_SETTEXT) return SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lParam));
            if (message == WM_GETTEXT) return GetWindowTextW(window, reinterpret_cast<LPWSTR>(lParam), int(wParam));
            if (message == WM_GETTEXTLENGTH) return LRESULT(w->text.size());
            return SendToDialog(w, message, wParam, lParam);
        case WindowKind::Edit:
            return EditMessage(w, message, wParam, lParam);
        case WindowKind::MenuBar:
            return MenuBarMessage(w, message, wParam, lParam);
        case WindowKind::Button:
            if (message == BM_CLICK) {
                // Goes through Qt's own click, so the button's clicked signal fires as for a tap,
                // and a disabled button does nothing.
                if (auto* button = qobject_cast<QPushButton*>(w->widget.data())) button->click();
                return 0;
            }
            [[fallthrough]];
        case WindowKind::Static:
            if (message == WM_SETTEXT) return SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lParam));
            if (message == WM_GETTEXT) return GetWindowTextW(window, reinterpret_cast<LPWSTR>(lParam), int(wParam));
            if (message == WM_GETTEXTLENGTH) return LRESULT(w->text.size());
            return 0;
    }
    return 0;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Live(window)) return FALSE;
    EnsureApplication();
    // The serial is kept with the handle, so a message queued for a window that has since gone is
    // dropped, even if a new window now has the same address. Anything lParam points to must stay
    // valid until delivery.
    LaterWindow later = Remember(window);
    QMetaObject::invokeMethod(
        qApp,
        [later, message, wParam, lParam] {
            if (Recall(later)) SendMessageW(later.handle, message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* w = Live(dialog);
    if (!w) return nullptr;
    // Only the dialog's direct children are searched, and the first with the id wins.
    for (HWND child : w->children)
        if (Window* c = Live(child); c && c->id == id) return child;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    Window* w = Live(window);
    if (!w || width < 0 || height < 0) return FALSE;
    if (w->kind == WindowKind::Dialog) {
        PlaceDialog(w, QRect(x, y, width, height));
        if (repaint) InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    if (!w->widget) return FALSE;
    w->widget->setGeometry(x, y, width, height);
    if (repaint) w->widget->update();
    return TRUE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    Window* w = Live(window);
    if (!w) return FALSE;
    std::u16string value(text ? text : u"");
    // An edit's text is read and written through its own helpers, not w->text, so the text getters
    // make the same distinction.
    if (w->kind == WindowKind::Edit) {
        SetEditText(w, value);
        return TRUE;
    }
    w->text = value;
    if (auto* button = qobject_cast<QPushButton*>(w->widget.data())) button->setText(ToQString(text));
    // Setting text on a QLabel would remove its picture, so a label with a pixmap only has its
    // stored text changed.
    if (auto* label = qobject_cast<QLabel*>(w->widget.data()); label && label->pixmap().isNull())
        label->setText(ToQString(text));
    if (w->kind == WindowKind::Dialog) RefreshScreen();
    return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int max) {
    Window* w = Live(window);
    if (!w || !buffer || max <= 0) return 0;
    return CopyWide(w->kind == WindowKind::Edit ? EditText(w) : w->text, buffer, max);
}

int GetWindowTextLengthW(HWND window) {
    Window* w = Live(window);
    if (!w) return 0;
    return int(w->kind == WindowKind::Edit ? EditText(w).size() : w->text.size());
}

BOOL GetClientRect(HWND window, RECT* rect) {
    Window* w = Live(window);
    if (!w || !rect || !w->widget) return FALSE;
    *rect = RECT{0, 0, w->widget->width(), w->widget->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    Window* w = Live(window);
    if (!w || !rect || !w->frame) return FALSE;
    // The position is taken within the frame's top-level Qt window, not the desktop. Right and
    // bottom are exclusive: a 240 by 200 frame at (0, 26) gives 0, 26, 240, 226.
    QPoint topLeft = w->frame->mapTo(w->frame->window(), QPoint(0, 0));
    *rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + w->frame->width(), topLeft.y() + w->frame->height()};
    return TRUE;
}

HWND SetFocus(HWND window) {
    Window* w = Live(window);
    if (!w) return nullptr;
    // Read before the change, since the caller gets the earlier focus back. Focusing a dialog
    // itself changes nothing.
    HWND previous = GetFocus();
    if (w->kind == WindowKind::Dialog) return previous;
    if (Window* dialog = Live(w->owner)) dialog->focus = window;
    if (w->widget) w->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus() {
    Window* top = Live(TopDialog());
    if (!top) return nullptr;
    // The stored handle is checked again, so a control that no longer exists gives null.
    return Live(top->focus) ? top->focus : nullptr;
}

int GetSystemMetrics(int index) {
    const Metrics& m = ScreenMetrics();
    if (index == SM_CXSCREEN) return m.width;
    if (index == SM_CYSCREEN) return m.height;
    return 0;
}
