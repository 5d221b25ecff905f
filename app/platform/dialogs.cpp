// Modal dialogs run from dialog templates, their controls, and the window
// calls the shell makes on them.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <set>

#include "app/platform/internal.h"

namespace platform {

namespace {

// The registry of Window objects: NewWindow adds, ForgetWindow removes. Live and Recall look a
// handle's address up here before they read through it, so a stale handle is refused without
// touching freed memory.
std::set<Window*>& Windows() {
    static std::set<Window*> windows;
    return windows;
}
// The open modal dialogs, innermost last. DialogBoxIndirectParamW adds a dialog before
// WM_INITDIALOG and takes it off after WM_DESTROY, so both messages find it here.
std::vector<HWND>& Stack() {
    static std::vector<HWND> stack;
    return stack;
}

// The client area shows what the program painted into its surface.
class ClientArea : public QWidget {
public:
    ClientArea(Window* window, QWidget* parent) : QWidget(parent), window_(window) {
        // Qt does not clear the background first, so the surface has to cover the whole widget;
        // PlaceDialog keeps the two the same size.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, window_->surface);
    }

private:
    // Not owned. The widget must be deleted before the Window, which is why DestroyDialogObjects
    // runs ahead of ForgetWindow.
    Window* window_;
};

// Remembers which control of a dialog last took the focus.
class FocusWatch : public QObject {
public:
    FocusWatch(Window* dialog, HWND control, QObject* parent) : QObject(parent), dialog_(dialog), control_(control) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Kept in the dialog so that GetFocus can answer from it. Returning false lets the event
        // go on to the control.
        if (event->type() == QEvent::FocusIn) dialog_->focus = control_;
        return false;
    }

private:
    Window* dialog_;
    HWND control_;
};

// One control of a template, in dialog units. A classAtom of 0 means className decides; a
// titleOrdinal of -1 means the title is text and not a resource number.
struct ItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    uint16_t classAtom = 0;
    std::u16string className;
    std::u16string title;
    int titleOrdinal = -1;
};

// The point size and face given here stand when the template lacks DS_SETFONT.
struct DialogTemplateData {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::u16string title;
    int pointSize = 9;
    std::u16string face = u"MS UI Gothic";
    std::vector<ItemTemplate> items;
};

// A menu, class or title field: 0, 0xFFFF + ordinal, or a string.
void SkipNameOrOrdinal(ByteReader& r, std::u16string* text, int* ordinal) {
    // The first word is peeked at, not consumed, because in the string form it is already the
    // first character. Both bytes must be there before they are read.
    if (!r.Has(2)) {
        r.ok = false;
        return;
    }
    uint16_t first = uint16_t(r.data[r.pos] | (r.data[r.pos + 1] << 8));
    if (first == 0xFFFF) {
        r.Word();
        int value = r.Word();
        // Just one of the two outputs is written, so the caller's starting values tell it which
        // form was found.
        if (ordinal) *ordinal = value;
    } else {
        std::u16string s = r.String();
        if (text) *text = s;
    }
}

// Fields have no tags and are found by order alone, so each must be read even when its value is
// dropped. After a false return the output may be partly filled and must not be used.
bool ParseTemplate(const DLGTEMPLATE* dialogTemplate, DialogTemplateData* out) {
    // A template carries no size of its own: one from a resource is read
    // within the resource, any other within bounds no real template nears.
    size_t size = ResourceSizeAt(dialogTemplate);
    ByteReader r{reinterpret_cast<const uint8_t*>(dialogTemplate), size ? size : size_t(1) << 16};
    out->style = r.Dword();
    // The extended form starts with the words 1 and 0xFFFF, which read as one Dword give
    // 0xFFFF0001; the high half gives it away.
    if ((out->style & 0xFFFF0000u) == 0xFFFF0000u) return false;  // the extended form is not offered
    out->exStyle = r.Dword();
    int count = r.Word();
    out->x = r.Short();
    out->y = r.Short();
    out->cx = r.Short();
    out->cy = r.Short();
    SkipNameOrOrdinal(r, nullptr, nullptr);  // menu
    SkipNameOrOrdinal(r, nullptr, nullptr);  // class
    out->title = r.String();
    // The font fields exist only with this bit. Reading them without it would eat into the first
    // item.
    if (out->style & DS_SETFONT) {
        out->pointSize = r.Word();
        out->face = r.String();
    }
    // The count comes from the data, so a failed read also ends the loop; the final r.ok test then
    // rejects the whole template.
    for (int i = 0; i < count && r.ok; ++i) {
        // Items start on 4-byte boundaries, while the strings before them can end on any even
        // offset.
        r.Align(4);
        ItemTemplate item;
        item.style = r.Dword();
        item.exStyle = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Short();
        // -1 marks that no ordinal was read, which keeps a string class apart from an ordinal of
        // 0.
        int atom = -1;
        SkipNameOrOrdinal(r, &item.className, &atom);
        if (atom >= 0) item.classAtom = uint16_t(atom);
        SkipNameOrOrdinal(r, &item.title, &item.titleOrdinal);
        uint16_t extra = r.Word();
        r.pos += extra;
        out->items.push_back(std::move(item));
    }
    return r.ok && out->cx >= 0 && out->cy >= 0;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
// An atom, when present, settles the match and the name is ignored. Only the template's side is
// lowered, and only A to Z, so name must be passed in lower case: "BUTTON" matches u"button".
bool ClassIs(const ItemTemplate& item, uint16_t atom, std::u16string_view name) {
    if (item.classAtom) return item.classAtom == atom;
    if (item.className.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (Lower(item.className[i]) != name[i]) return false;
    return true;
}

// Rounds to nearest, halves away from zero: 5 * 6 / 4 is 7.5 and gives (30 + 2) / 4 = 8, and -5
// gives -8. The product is 64-bit so it cannot overflow. The denominator must be positive.
int MulDiv(int value, int numerator, int denominator) {
    long long product = (long long)value * numerator;
    long long half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Dialog units to pixels by the template font, in the usual way.
struct BaseUnits {
    // A horizontal dialog unit is a quarter of x and a vertical one an eighth of y. With 6 and 12,
    // a size of 100 by 50 units becomes 150 by 75 pixels.
    int x = 6;
    int y = 12;
    QRect Rect(int x0, int y0, int cx, int cy) const {
        return QRect(MulDiv(x0, x, 4), MulDiv(y0, y, 8), MulDiv(cx, x, 4), MulDiv(cy, y, 8));
    }
};
// The height is the face's em size: the device's face has no leading
// inside its cell (12 pixels for 9 points on the QVGA screen).
BaseUnits UnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    BaseUnits units;
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Half the average width of an upper and lower case pair, rounded: 338 pixels over 26 pairs is
    // 13, and (13 + 1) / 2 is 7. The floor of 1 keeps a dialog from shrinking to nothing.
    units.x = std::max(1, (width / 26 + 1) / 2);
    // pixelSize is -1 for a font set in points, and then the metrics supply the height.
    units.y = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : metrics.height());
    return units;
}

// Picks the widget by class, then fills in the fields shared by all kinds. The widget's parent is
// the dialog's client area, so it is deleted along with the dialog's frame.
void CreateControl(Window* dialog, const ItemTemplate& item, const BaseUnits& units) {
    Window* control = nullptr;
    QWidget* client = dialog->widget;
    if (ClassIs(item, 0x0080, u"button")) {
        control = NewWindow(WindowKind::Button);
        auto* button = new QPushButton(ToQString(item.title.c_str()), client);
        HWND dialogHandle = Handle(dialog);
        HWND controlHandle = Handle(control);
        int id = item.id;
        // Captures handles instead of pointers, because the dialog may be gone by the time of a
        // click. The message is sent directly, so the dialog procedure runs inside the click.
        QObject::connect(button, &QPushButton::clicked, button, [dialogHandle, controlHandle, id] {
            if (Live(dialogHandle))
                SendMessageW(dialogHandle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(controlHandle));
        });
        control->widget = button;
    } else if (ClassIs(item, 0x0081, u"edit")) {
        control = NewWindow(WindowKind::Edit);
        // Set ahead of the shared assignment below because CreateEditControl reads the style for
        // wrapping, scroll bars and border.
        control->style = item.style;
        control->widget = CreateEditControl(control, client);
    } else {
        // Statics, and any class we do not know, show their text or picture.
        control = NewWindow(WindowKind::Static);
        auto* label = new QLabel(client);
        // The low five bits of a static's style are its type, a number and not flags, so they are
        // compared as a whole. A bitmap type whose title is a string falls through to the text
        // branch.
        if ((item.style & 0x1F) == SS_BITMAP && item.titleOrdinal >= 0) {
            HBITMAP bitmap = LoadBitmapW(dialog->instance, MAKEINTRESOURCEW(item.titleOrdinal));
            if (const QImage* image = BitmapImage(bitmap)) {
                label->setPixmap(QPixmap::fromImage(*image));
                label->setFixedSize(image->size());
            }
            // The pixmap holds its own copy of the picture, so the bitmap can go at once.
            DeleteObject(bitmap);
        } else {
            label->setText(ToQString(item.title.c_str()));
            if (item.style & SS_CENTER) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        control->widget = label;
    }
    // The link back to the dialog: SetFocus and DestroyWindow use it to reach the dialog's focus
    // and child list, and GetParent returns it.
    control->owner = Handle(dialog);
    control->id = item.id;
    control->style = item.style;
    control->exStyle = item.exStyle;
    control->text = item.title;
    // For a control, frame and widget are the same, so ShowWindow, EnableWindow and GetWindowRect
    // need no separate case for controls.
    control->frame = control->widget;
    QWidget* widget = control->widget;
    QRect rect = units.Rect(item.x, item.y, item.cx, item.cy);
    // setFixedSize makes minimum and maximum equal; a widget without a fixed size has them apart
    // and takes the template's size.
    if (widget->minimumSize() == widget->maximumSize() && widget->minimumWidth() > 0)
        rect.setSize(widget->minimumSize());  // a picture sizes itself to its bitmap
    widget->setGeometry(rect);
    widget->setVisible(item.style & WS_VISIBLE);
    widget->setEnabled(!(item.style & WS_DISABLED));
    // An edit field accepts the focus even without WS_TABSTOP, since it could not be typed into
    // otherwise.
    widget->setFocusPolicy((item.style & WS_TABSTOP) || control->kind == WindowKind::Edit ? Qt::StrongFocus
                                                                                           : Qt::NoFocus);
    widget->installEventFilter(new FocusWatch(dialog, Handle(control), widget));
    // The first control of a template is the topmost.
    widget->lower();
    // Template order is kept here. GetDlgItem and the search for the first tab stop both depend on
    // it.
    dialog->children.push_back(Handle(control));
}

// Frees all that hangs on the dialog but not the dialog's own Window, which the widgets still
// point to. The caller forgets that afterwards.
void DestroyDialogObjects(Window* dialog) {
    if (dialog->menuBar) {
        if (Window* bar = Live(dialog->menuBar)) {
            DestroyMenuBar(bar);
            ForgetWindow(bar);
        }
        dialog->menuBar = nullptr;
    }
    // This frees the controls' records; their widgets go with the frame below, as its Qt
    // descendants.
    for (HWND child : dialog->children)
        if (Window* c = Live(child)) ForgetWindow(c);
    dialog->children.clear();
    delete dialog->frame.data();
}

}  // namespace

// The caller fills in the rest. Serials start at 1 and are not reused, so they tell apart two
// windows that had the same address at different times.
Window* NewWindow(WindowKind kind) {
    static uint64_t serials = 0;
    Window* w = new Window;
    w->kind = kind;
    w->serial = ++serials;
    Windows().insert(w);
    return w;
}

// Any handle to w is refused by Live from here on. The widget is the caller's business:
// DestroyWindow and DestroyDialogObjects each dispose of it themselves.
void ForgetWindow(Window* w) {
    Windows().erase(w);
    delete w;
}

// Cuts the text to fit and ends it with a zero, which the returned count leaves out: "hello" with
// max 4 stores "hel" and returns 3. Without room for the zero nothing is written.
int CopyWide(const std::u16string& text, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    int n = std::min<int>(int(text.size()), max - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

// The gate for handles that come from the program. It sets the last error itself, so callers can
// just return on null. A destroyed dialog still passes until its modal call has unwound.
Window* Live(HWND window) {
    Window* w = reinterpret_cast<Window*>(window);
    if (w && Windows().count(w)) return w;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

HWND Handle(Window* window) { return reinterpret_cast<HWND>(window); }

// For work that runs later. The serial is stored because a new Window may by then sit at the old
// address, which Live alone could not notice.
LaterWindow Remember(HWND window) {
    Window* w = Live(window);
    return w ? LaterWindow{window, w->serial} : LaterWindow{};
}

// Unlike Live, this leaves the last error alone; a window that went away in the meantime is an
// expected case here.
Window* Recall(const LaterWindow& later) {
    Window* w = reinterpret_cast<Window*>(later.handle);
    return w && Windows().count(w) && w->serial == later.serial ? w : nullptr;
}

const std::vector<HWND>& DialogStack() { return Stack(); }

HWND TopDialog() { return Stack().empty() ? nullptr : Stack().back(); }

// Calls the dialog procedure at once. A dialog without one answers FALSE.
LRESULT SendToDialog(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND handle = Handle(dialog);
    INT_PTR result = dialog->proc ? dialog->proc(handle, message, wParam, lParam) : FALSE;
    // The procedure can run arbitrary calls, so the dialog is looked up again before its fields
    // are read.
    if (!Live(handle)) return result;
    // An unhandled WM_CLOSE turns into the Cancel command, unless the dialog is already on its way
    // out.
    if (message == WM_CLOSE && !result && !dialog->destroyed && !dialog->ended)
        SendToDialog(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    return result;
}

void PlaceDialog(Window* dialog, const QRect& screenRect) {
    const Metrics& m = ScreenMetrics();
    // The rectangle is in screen coordinates but the frame's parent is the desktop, which begins
    // below the top of the screen. With DesktopTop at 26, a screen y of 30 becomes 4.
    dialog->frame->setGeometry(screenRect.translated(0, -m.DesktopTop()));
    int border = dialog->frame == dialog->widget ? 0 : 1;
    // The border comes out of the given size: a bordered 152 by 77 frame leaves a client area of
    // 150 by 75 at (1, 1).
    QRect client(border, border, std::max(0, screenRect.width() - 2 * border),
                 std::max(0, screenRect.height() - 2 * border));
    if (dialog->frame != dialog->widget) dialog->widget->setGeometry(client);
    ResizeSurface(dialog, client.width(), client.height());
}

// Loops over a copy, so changes to the stack cannot upset it. EndDialog just marks each dialog and
// stops its loop; the modal calls then return from the innermost outwards. A dialog that had
// already ended keeps its earlier result.
void EndAllDialogs(INT_PTR result) {
    for (HWND d : std::vector<HWND>(Stack()))
        if (Live(d)) EndDialog(d, result);
}

}  // namespace platform

using namespace platform;

// Blocks in a nested event loop until the dialog ends, then returns its result. A bad template or
// a dead owner gives -1 before anything is created; a null owner is allowed.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
    DialogTemplateData data;
    if (!dialogTemplate || !ParseTemplate(dialogTemplate, &data)) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    if (owner && !Live(owner)) return -1;
    EnsureApplication();
    const Metrics& m = ScreenMetrics();

    Window* dialog = NewWindow(WindowKind::Dialog);
    HWND handle = Handle(dialog);
    dialog->owner = owner;
    dialog->proc = dialogProc;
    dialog->instance = instance ? instance : ProcessModule();
    dialog->style = data.style;
    dialog->exStyle = data.exStyle;
    dialog->text = data.title;
    dialog->doneButton = data.exStyle & WS_EX_CAPTIONOKBTN;

    // A caption goes to the task bar, as on the device; only a window
    // without one draws a frame of its own.
    bool bordered = (data.style & WS_CAPTION) != WS_CAPTION && (data.style & (WS_BORDER | WS_DLGFRAME));
    QWidget* desktop = Desktop();
    if (bordered) {
        auto* frame = new QFrame(desktop);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        dialog->frame = frame;
        dialog->widget = new ClientArea(dialog, frame);
    } else {
        dialog->widget = new ClientArea(dialog, desktop);
        // Equal pointers are the sign of a borderless dialog, which PlaceDialog tests for.
        dialog->frame = dialog->widget;
    }
    QFont font = DialogFont(data.face, data.pointSize);
    dialog->widget->setFont(font);
    BaseUnits units = UnitsOf(font);
    QRect client = units.Rect(data.x, data.y, data.cx, data.cy);
    int border = bordered ? 1 : 0;
    // The template gives the client size, so the border is added around it.
    QRect rect(0, 0, client.width() + 2 * border, client.height() + 2 * border);
    if (data.style & DS_CENTER) {
        int top = m.DesktopTop(), bottom = m.DesktopBottom();
        // Centres between the desktop's top and bottom, not on the whole screen. On a width of
        // 240, a 152-pixel frame starts at x 44.
        rect.moveTo((m.width - rect.width()) / 2, top + (bottom - top - rect.height()) / 2);
    } else {
        rect.moveTo(client.x(), m.DesktopTop() + client.y());
    }
    PlaceDialog(dialog, rect);
    for (const ItemTemplate& item : data.items) CreateControl(dialog, item, units);

    Window* ownerWindow = owner ? Live(owner) : nullptr;
    // This is what makes the dialog modal. It happens before WM_INITDIALOG, so the owner is
    // already blocked while the procedure sets things up.
    if (ownerWindow && ownerWindow->frame) ownerWindow->frame->setEnabled(false);
    Stack().push_back(handle);
    RefreshScreen();

    HWND firstTab = nullptr;
    for (HWND child : dialog->children)
        if (Window* c = Live(child); c && (c->style & WS_TABSTOP) && !firstTab) firstTab = child;
    // Sent while the frame is still hidden, so the procedure can fill the controls unseen. It may
    // also end the dialog here, and then it is never shown. A nonzero answer puts the focus on the
    // first tab stop; zero leaves the focus as the procedure set it.
    LRESULT wantsFocus = SendToDialog(dialog, WM_INITDIALOG, WPARAM(firstTab), initParam);
    if (Live(handle) && !dialog->ended) {
        if (wantsFocus && firstTab) SetFocus(firstTab);
        dialog->frame->show();
        dialog->frame->raise();
        InvalidateRect(handle, nullptr, TRUE);
        RefreshScreen();
        QEventLoop loop;
        dialog->loop = &loop;
        // A quit that arrives before exec is lost, so a dialog ended during the steps above must
        // not enter the loop.
        if (!dialog->ended) loop.exec();
        // The loop lives on this stack frame; EndDialog and DestroyWindow must not find it
        // afterwards.
        dialog->loop = nullptr;
    }
    if (!dialog->destroyed) {
        // Set before sending, so a DestroyWindow call from the WM_DESTROY handler returns at once
        // and the message is not sent twice.
        dialog->destroyed = true;
        SendToDialog(dialog, WM_DESTROY, 0, 0);
    }
    INT_PTR result = dialog->result;
    Stack().erase(std::remove(Stack().begin(), Stack().end(), handle), Stack().end());
    // The owner may have been destroyed while the dialog ran, so its handle is checked again
    // before the pointer is used.
    if (ownerWindow && Live(owner) && ownerWindow->frame) ownerWindow->frame->setEnabled(true);
    DestroyDialogObjects(dialog);
    ForgetWindow(dialog);
    RefreshScreen();
    if (HWND top = TopDialog()) InvalidateRect(top, nullptr, FALSE);
    return result;
}

// Returns -1 when the resource is not found.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
    HRSRC resource = FindResourceW(instance, templateName, RT_DIALOG);
    if (!resource) return -1;
    auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(instance, resource)));
    return DialogBoxIndirectParamW(instance, dialogTemplate, owner, dialogProc, initParam);
}

// Does not free anything: it hides the frame and stops the loop, and DialogBoxIndirectParamW
// cleans up. The first result counts, and later calls still return TRUE. Before the loop exists,
// the ended flag alone stops the dialog from running.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* w = Live(dialog);
    if (!w || w->kind != WindowKind::Dialog) return FALSE;
    if (!w->ended) {
        w->ended = true;
        w->result = result;
    }
    if (w->frame) w->frame->hide();
    if (w->loop) w->loop->quit();
    return TRUE;
}

BOOL DestroyWindow(HWND window) {
    Window* w = Live(window);
    if (!w) return FALSE;
    if (w->kind == WindowKind::Dialog) {
        if (w->destroyed) return TRUE;
        w->destroyed = true;
        // Sent before ended is set, so an EndDialog call in the handler can still supply the
        // result.
        SendToDialog(w, WM_DESTROY, 0, 0);
        // A modal dialog ended this way returns what EndDialog gave, else 0.
        w->ended = true;
        if (w->frame) w->frame->hide();
        if (w->loop) w->loop->quit();
        return TRUE;
    }
    if (w->kind == WindowKind::MenuBar) return FALSE;  // it goes with its dialog
    if (Window* dialog = Live(w->owner)) {
        auto& c = dialog->children;
        // The handle is dropped from the child list and the focus before the Window is freed, so
        // the dialog keeps no reference to it.
        c.erase(std::remove(c.begin(), c.end(), window), c.end());
        if (dialog->focus == window) dialog->focus = nullptr;
    }
    // Deferred because a button's own click handler may be what destroys it, and Qt is then still
    // inside that widget.
    if (w->widget) w->widget->deleteLater();
    ForgetWindow(w);
    return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (!info || !(info->dwMask & SHIDIM_FLAGS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Window* w = Live(info->hDlg);
    if (!w || w->kind != WindowKind::Dialog) return FALSE;
    const Metrics& m = ScreenMetrics();
    DWORD flags = info->dwFlags;
    if (flags & SHIDIF_DONEBUTTON) w->doneButton = true;
    // Comes before the sizing, which asks whether the panel is up.
    if (flags & SHIDIF_SIPDOWN) ShowPanel(false);
    if (flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_SIZEDLG)) {
        // The first match wins: without a menu bar the dialog reaches the screen's bottom;
        // SHIDIF_SIZEDLG stops at a raised panel; anything else stops at the desktop's bottom.
        int bottom = flags & SHIDIF_FULLSCREENNOMENUBAR ? m.height
                     : (flags & SHIDIF_SIZEDLG) && PanelIsUp() ? m.PanelTop()
                                                              : m.DesktopBottom();
        w->fullScreen = true;
        PlaceDialog(w, QRect(0, m.DesktopTop(), m.width, bottom - m.DesktopTop()));
    }
    RefreshScreen();
    return TRUE;
}

// A destroyed dialog is still registered until its modal call returns, but no longer counts as a
// window.
BOOL IsWindow(HWND window) { return Live(window) && !Live(window)->destroyed; }

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (!w) return 0;
    switch (w->kind) {
        case WindowKind::Dialog:
            // The text messages are answered here, so a dialog procedure does not see them.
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
                // Goes through Qt's click, so the dialog gets the same WM_COMMAND as from a tap,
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

// TRUE means queued, not handled. The message runs from the event loop and is dropped if the
// window has gone by then. Whatever lParam points to must last until that time.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Live(window)) return FALSE;
    EnsureApplication();
    LaterWindow later = Remember(window);
    QMetaObject::invokeMethod(
        qApp,
        [later, message, wParam, lParam] {
            if (Recall(later)) SendMessageW(later.handle, message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

// With duplicate ids the first control in template order is returned.
HWND GetDlgItem(HWND dialog, int id) {
    Window* w = Live(dialog);
    if (!w) return nullptr;
    for (HWND child : w->children)
        if (Window* c = Live(child); c && c->id == id) return child;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    Window* w = Live(control);
    return w && w->kind != WindowKind::Dialog ? w->id : 0;
}

HWND GetParent(HWND window) {
    Window* w = Live(window);
    return w ? w->owner : nullptr;
}

// For a dialog the position is on the screen and the size includes the border; for a control the
// position is relative to the client area. Negative sizes are refused.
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

// Returns the earlier visibility, not success. Qt counts hidden parents too, so during
// WM_INITDIALOG a control reports FALSE.
BOOL ShowWindow(HWND window, int command) {
    Window* w = Live(window);
    if (!w || !w->frame) return FALSE;
    bool wasVisible = w->frame->isVisible();
    w->frame->setVisible(command != SW_HIDE);
    return wasVisible;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    Window* w = Live(window);
    if (!w || !w->frame) return FALSE;
    bool wasDisabled = !w->frame->isEnabled();
    w->frame->setEnabled(enable);
    return wasDisabled;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    Window* w = Live(window);
    if (!w) return FALSE;
    std::u16string value(text ? text : u"");
    // An edit field keeps its text in the widget, so w->text is not touched; the getters make the
    // same distinction.
    if (w->kind == WindowKind::Edit) {
        SetEditText(w, value);
        return TRUE;
    }
    w->text = value;
    if (auto* button = qobject_cast<QPushButton*>(w->widget.data())) button->setText(ToQString(text));
    // Setting text would remove a label's picture, so a picture label changes only its stored
    // text.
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

// The terminating zero is not counted, so a buffer for GetWindowTextW needs one more. In an edit
// field each line break counts as two.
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
    QPoint topLeft = w->frame->mapTo(w->frame->window(), QPoint(0, 0));
    *rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + w->frame->width(), topLeft.y() + w->frame->height()};
    return TRUE;
}

HWND SetFocus(HWND window) {
    Window* w = Live(window);
    if (!w) return nullptr;
    HWND previous = GetFocus();
    if (w->kind == WindowKind::Dialog) return previous;
    // Recorded at once, because Qt sends no focus event to a widget that is still hidden, as
    // during WM_INITDIALOG.
    if (Window* dialog = Live(w->owner)) dialog->focus = window;
    if (w->widget) w->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

// Answers for the top dialog alone; the ones beneath keep their own focus value for when they are
// on top again.
HWND GetFocus() {
    Window* top = Live(TopDialog());
    if (!top) return nullptr;
    return Live(top->focus) ? top->focus : nullptr;
}

HWND GetForegroundWindow() { return TopDialog(); }

int GetSystemMetrics(int index) {
    const Metrics& m = ScreenMetrics();
    if (index == SM_CXSCREEN) return m.width;
    if (index == SM_CYSCREEN) return m.height;
    return 0;
}
