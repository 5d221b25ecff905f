// Modal dialogs run from dialog templates: the controls a template lists,
// the stack of open dialogs and the loop each one runs until it ends.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "app/platform/dialog_template.h"
#include "app/platform/internal.h"

namespace platform {

namespace {

// Builds a dialog from a parsed template as Qt widgets on the simulated screen and holds the
// caller in a nested event loop until the dialog ends. DialogBoxIndirectParamW covers the whole
// life: it places the frame, creates the controls, pushes the handle onto this stack, sends
// WM_INITDIALOG, runs the loop, sends WM_DESTROY and takes everything down. EndDialog only marks,
// hides and quits, so the Window outlives that call. The last entry of the stack is the dialog on
// top, which the keys and the bars follow.
std::vector<HWND>& Stack() {
    static std::vector<HWND> stack;
    return stack;
}

// The client area shows what the program painted into its surface.
class ClientArea : public QWidget {
public:
    ClientArea(Window* window, QWidget* parent) : QWidget(parent), window_(window) {
        // Tells Qt not to erase the background first, since paintEvent covers the area with the
        // surface; PlaceDialog keeps the two the same size.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, window_->surface);
    }

private:
    Window* window_;
};

// Remembers which control of a dialog last took the focus.
class FocusWatch : public QObject {
public:
    FocusWatch(Window* dialog, HWND control, QObject* parent) : QObject(parent), dialog_(dialog), control_(control) {}

protected:
    // Only takes note: returning false lets the control handle the event as usual. TakeKeys reads
    // the noted handle later.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) dialog_->focus = control_;
        return false;
    }

private:
    Window* dialog_;
    HWND control_;
};

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
// A nonzero class atom decides alone, and the name counts only without one. Only the template's
// name is lowered, so the name passed in must be lower case already: "BUTTON" matches u"button".
bool ClassIs(const ItemTemplate& item, uint16_t atom, std::u16string_view name) {
    if (item.classAtom) return item.classAtom == atom;
    if (item.className.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (Lower(item.className[i]) != name[i]) return false;
    return true;
}

// Rounds to nearest, halves away from zero, with a 64-bit product: 5 * 6 / 4 gives 8 and -5 * 6 /
// 4 gives -8. The denominator must be positive; the callers here pass 4 and 8.
int MulDiv(int value, int numerator, int denominator) {
    long long product = (long long)value * numerator;
    long long half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Dialog units to pixels by the template font, in the usual way.
// Rounded at the QVGA scale, then multiplied by the profile's.
struct BaseUnits {
    int x = 6;
    int y = 12;
    int scale = 1;
    // The order of rounding and scaling matters: 7 units at x = 6 are 10.5, rounded to 11 and
    // doubled to 22, where scaling first would give 21.
    QRect Rect(int x0, int y0, int cx, int cy) const {
        return QRect(MulDiv(x0, x, 4) * scale, MulDiv(y0, y, 8) * scale, MulDiv(cx, x, 4) * scale,
                     MulDiv(cy, y, 8) * scale);
    }
};
// The height is the face's em size: the device's face has no leading
// inside its cell (12 pixels for 9 points on the QVGA screen). Measured at
// the QVGA size and multiplied, so a VGA window is exactly twice as large.
BaseUnits UnitsOf(const QFont& font) {
    int scale = ScreenMetrics().scale;
    QFont base = font;
    if (font.pixelSize() > 0) base.setPixelSize(std::max(1, font.pixelSize() / scale));
    QFontMetrics metrics(base);
    BaseUnits units;
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The sample has 52 letters, so width / 26 is twice the average width, and adding 1 before
    // halving rounds it. A width of 338 gives 13, then 7.
    units.x = std::max(1, (width / 26 + 1) / 2);
    units.y = std::max(1, base.pixelSize() > 0 ? base.pixelSize() : metrics.height());
    units.scale = scale;
    return units;
}

void CreateControl(Window* dialog, const ItemTemplate& item, const BaseUnits& units) {
    Window* control = nullptr;
    QWidget* client = dialog->widget;
    if (ClassIs(item, 0x0080, u"button")) {
        control = NewWindow(WindowKind::Button);
        auto* button = new QPushButton(ToQString(item.title.c_str()), client);
        HWND dialogHandle = Handle(dialog);
        HWND controlHandle = Handle(control);
        int id = item.id;
        // Captures handles and not Window pointers, so a click that arrives after the dialog has
        // gone finds it no longer live and sends nothing.
        QObject::connect(button, &QPushButton::clicked, button, [dialogHandle, controlHandle, id] {
            if (Live(dialogHandle))
                SendMessageW(dialogHandle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(controlHandle));
        });
        control->widget = button;
    } else if (ClassIs(item, 0x0081, u"edit")) {
        control = NewWindow(WindowKind::Edit);
        // Set ahead of the common assignment below so that CreateEditControl is handed a control
        // that already has its style.
        control->style = item.style;
        control->widget = CreateEditControl(control, client);
    } else {
        // Statics, and any class we do not know, show their text or picture.
        control = NewWindow(WindowKind::Static);
        auto* label = new QLabel(client);
        // The low five bits of the style hold the static's type. A bitmap static without an
        // ordinal falls through to the text branch.
        if ((item.style & 0x1F) == SS_BITMAP && item.titleOrdinal >= 0) {
            HBITMAP bitmap = LoadBitmapW(dialog->instance, MAKEINTRESOURCEW(item.titleOrdinal));
            if (const QImage* image = BitmapImage(bitmap)) {
                // Each pixel doubled on VGA, as the device doubles pictures.
                int scale = ScreenMetrics().scale;
                QImage shown = scale == 1 ? *image
                                          : image->scaled(image->size() * scale, Qt::IgnoreAspectRatio,
                                                          Qt::FastTransformation);
                label->setPixmap(QPixmap::fromImage(shown));
                // The fixed size also marks the label for the geometry step below, which
                // recognises a picture by its equal minimum and maximum size.
                label->setFixedSize(shown.size());
            }
            DeleteObject(bitmap);
        } else {
            label->setText(ToQString(item.title.c_str()));
            if (item.style & SS_CENTER) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        control->widget = label;
    }
    control->owner = Handle(dialog);
    control->id = item.id;
    control->style = item.style;
    control->exStyle = item.exStyle;
    control->text = item.title;
    control->frame = control->widget;
    QWidget* widget = control->widget;
    QRect rect = units.Rect(item.x, item.y, item.cx, item.cy);
    // A 16 by 16 bitmap on VGA thus stays 32 by 32 whatever cx and cy say; only the template's
    // position is used.
    if (widget->minimumSize() == widget->maximumSize() && widget->minimumWidth() > 0)
        rect.setSize(widget->minimumSize());  // a picture sizes itself to its bitmap
    widget->setGeometry(rect);
    widget->setVisible(item.style & WS_VISIBLE);
    widget->setEnabled(!(item.style & WS_DISABLED));
    widget->setFocusPolicy((item.style & WS_TABSTOP) || control->kind == WindowKind::Edit ? Qt::StrongFocus
                                                                                           : Qt::NoFocus);
    // The filter is a child of the widget it watches, so it goes when the widget is deleted.
    widget->installEventFilter(new FocusWatch(dialog, Handle(control), widget));
    // The first control of a template is the topmost.
    widget->lower();
    // Kept in template order, which the search for the first tab stop relies on.
    dialog->children.push_back(Handle(control));
}

// The keys go to the dialog on top: to its control that had the focus, else
// to the dialog itself (a procedure that set no focus leaves it there), so
// that none reach a window beneath it.
void TakeKeys(Window* dialog) {
    if (!dialog || !dialog->frame) return;
    // Dialogs are widgets inside one phone window, which has a single focus widget, so the focus
    // may still lie in another dialog.
    QWidget* focused = dialog->frame->window()->focusWidget();
    if (focused && dialog->frame->isAncestorOf(focused)) return;
    Window* control = Live(dialog->focus);
    if (control && control->widget) {
        control->widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    dialog->widget->setFocus(Qt::OtherFocusReason);
}

// Takes the menu bar and the children out of the window table first, then deletes the frame, which
// takes the client area and the control widgets with it as Qt children. The dialog's own Window
// must still exist here, as ClientArea and FocusWatch point to it.
void DestroyDialogObjects(Window* dialog) {
    if (dialog->menuBar) {
        if (Window* bar = Live(dialog->menuBar)) {
            DestroyMenuBar(bar);
            ForgetWindow(bar);
        }
        dialog->menuBar = nullptr;
    }
    for (HWND child : dialog->children)
        if (Window* c = Live(child)) ForgetWindow(c);
    dialog->children.clear();
    delete dialog->frame.data();
}

}  // namespace

// This is the stack itself, not a copy. Code that sends messages while walking it copies it first,
// as ShowPanel does, because a procedure may open or end dialogs.
const std::vector<HWND>& DialogStack() { return Stack(); }

HWND TopDialog() { return Stack().empty() ? nullptr : Stack().back(); }

// Calls the dialog procedure directly; without one the answer is FALSE. A WM_CLOSE the procedure
// leaves unhandled becomes an IDCANCEL command, unless the dialog has already ended or is being
// destroyed. The value returned is still the one for the first message.
LRESULT SendToDialog(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND handle = Handle(dialog);
    INT_PTR result = dialog->proc ? dialog->proc(handle, message, wParam, lParam) : FALSE;
    // The procedure may have removed the window, so the handle is tested before the pointer is
    // used again.
    if (!Live(handle)) return result;
    if (message == WM_CLOSE && !result && !dialog->destroyed && !dialog->ended)
        SendToDialog(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    return result;
}

// Takes screen coordinates, while the frame's are relative to the desktop widget, which starts at
// DesktopTop. A separate frame loses its border on each side: 200 pixels wide on VGA leaves a
// client of 196. The surface is resized to match.
void PlaceDialog(Window* dialog, const QRect& screenRect) {
    const Metrics& m = ScreenMetrics();
    dialog->frame->setGeometry(screenRect.translated(0, -m.DesktopTop()));
    int border = dialog->frame == dialog->widget ? 0 : m.scale;
    QRect client(border, border, std::max(0, screenRect.width() - 2 * border),
                 std::max(0, screenRect.height() - 2 * border));
    if (dialog->frame != dialog->widget) dialog->widget->setGeometry(client);
    ResizeSurface(dialog, client.width(), client.height());
}

// Walks a copy so that changes to the stack cannot upset the loop. Nested calls then return from
// the innermost outwards, and a dialog that had already ended keeps its earlier result.
void EndAllDialogs(INT_PTR result) {
    for (HWND d : std::vector<HWND>(Stack()))
        if (Live(d)) EndDialog(d, result);
}

}  // namespace platform

using namespace platform;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
    DialogTemplateData data;
    if (!dialogTemplate || !ParseTemplate(dialogTemplate, &data)) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    // A null owner is allowed; a handle that is no longer live is not.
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
    // Makes the task bar show its ok button while this dialog is on top, and keeps Enter and
    // Escape in PhoneScreen from ending it.
    dialog->doneButton = data.exStyle & WS_EX_CAPTIONOKBTN;

    // A caption goes to the task bar, as on the device; only a window
    // without one draws a frame of its own.
    bool bordered = (data.style & WS_CAPTION) != WS_CAPTION && (data.style & (WS_BORDER | WS_DLGFRAME));
    QWidget* desktop = Desktop();
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the test above compares both bits: one
    // alone means a border, both mean a caption.
    if (bordered) {
        auto* frame = new QFrame(desktop);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(m.scale);
        dialog->frame = frame;
        dialog->widget = new ClientArea(dialog, frame);
    } else {
        dialog->widget = new ClientArea(dialog, desktop);
        dialog->frame = dialog->widget;
    }
    QFont font = DialogFont(data.face, data.pointSize);
    dialog->widget->setFont(font);
    BaseUnits units = UnitsOf(font);
    QRect client = units.Rect(data.x, data.y, data.cx, data.cy);
    int border = bordered ? m.scale : 0;
    // The border is added outside the template's size, and PlaceDialog takes it off again, so the
    // client keeps exactly the size the template asked for.
    QRect rect(0, 0, client.width() + 2 * border, client.height() + 2 * border);
    if (data.style & DS_CENTER) {
        // Centred at the QVGA scale, so the VGA place is exactly twice it.
        int s = m.scale, top = m.DesktopTop() / s, bottom = m.DesktopBottom() / s;
        // With s = 2, a 302 wide window on a 480 wide screen goes to (240 - 151) / 2 = 44, then
        // 88; centring in full pixels would give 89.
        rect.moveTo((m.width / s - rect.width() / s) / 2 * s, (top + (bottom - top - rect.height() / s) / 2) * s);
    } else {
        rect.moveTo(client.x(), m.DesktopTop() + client.y());
    }
    PlaceDialog(dialog, rect);
    for (const ItemTemplate& item : data.items) CreateControl(dialog, item, units);

    Window* ownerWindow = owner ? Live(owner) : nullptr;
    if (ownerWindow && ownerWindow->frame) ownerWindow->frame->setEnabled(false);
    // Pushed before WM_INITDIALOG, so what the procedure calls from there already finds this
    // dialog on top.
    Stack().push_back(handle);
    RefreshScreen();

    HWND firstTab = nullptr;
    for (HWND child : dialog->children)
        if (Window* c = Live(child); c && (c->style & WS_TABSTOP) && !firstTab) firstTab = child;
    // As in Win32, a nonzero answer asks for the focus to go to the control passed in wParam; zero
    // means the procedure has dealt with the focus itself.
    LRESULT wantsFocus = SendToDialog(dialog, WM_INITDIALOG, WPARAM(firstTab), initParam);
    // A procedure that calls EndDialog in WM_INITDIALOG never has its dialog shown or its loop
    // run.
    if (Live(handle) && !dialog->ended) {
        if (wantsFocus && firstTab) SetFocus(firstTab);
        dialog->frame->show();
        dialog->frame->raise();
        TakeKeys(dialog);
        InvalidateRect(handle, nullptr, TRUE);
        RefreshScreen();
        QEventLoop loop;
        dialog->loop = &loop;
        // Tested again because showing and refreshing may have ended the dialog, and a quit that
        // comes before exec would not stop the loop.
        if (!dialog->ended) loop.exec();
        dialog->loop = nullptr;
    }
    if (!dialog->destroyed) {
        // Set before the message goes out, so a WM_CLOSE sent while the procedure handles
        // WM_DESTROY is not turned into IDCANCEL.
        dialog->destroyed = true;
        SendToDialog(dialog, WM_DESTROY, 0, 0);
    }
    INT_PTR result = dialog->result;
    // Off the stack before the refresh below, so that the bars and TopDialog turn to the dialog
    // beneath.
    Stack().erase(std::remove(Stack().begin(), Stack().end(), handle), Stack().end());
    // The owner may have gone while the loop ran, so its handle is tested before the saved pointer
    // is used.
    if (ownerWindow && Live(owner) && ownerWindow->frame) ownerWindow->frame->setEnabled(true);
    // The widgets go before the Window they point to.
    DestroyDialogObjects(dialog);
    ForgetWindow(dialog);
    RefreshScreen();
    if (HWND top = TopDialog()) {
        InvalidateRect(top, nullptr, FALSE);
        TakeKeys(Live(top));
    }
    return result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
    HRSRC resource = FindResourceW(instance, templateName, RT_DIALOG);
    if (!resource) return -1;
    auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(instance, resource)));
    return DialogBoxIndirectParamW(instance, dialogTemplate, owner, dialogProc, initParam);
}

// The first result wins: ending with 1 and then with 2 returns 1 from the dialog call, though both
// calls answer TRUE. During WM_INITDIALOG there is no loop to quit yet, and the ended flag alone
// keeps it from starting.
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
    // Done before the size is worked out, so a SHIDIF_SIZEDLG dialog that also lowers the panel
    // gets the room down to the menu bar.
    if (flags & SHIDIF_SIPDOWN) ShowPanel(false);
    if (flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_SIZEDLG)) {
        // SHIDIF_FULLSCREENNOMENUBAR takes precedence and reaches the screen's bottom edge.
        // Otherwise SHIDIF_SIZEDLG stops at the keyboard if it is up, and the remaining cases stop
        // at the menu bar.
        int bottom = flags & SHIDIF_FULLSCREENNOMENUBAR ? m.height
                     : (flags & SHIDIF_SIZEDLG) && PanelIsUp() ? m.PanelTop()
                                                              : m.DesktopBottom();
        // Lets BarsWindow choose this dialog for the task bar and soft keys even when it has no
        // caption.
        w->fullScreen = true;
        PlaceDialog(w, QRect(0, m.DesktopTop(), m.width, bottom - m.DesktopTop()));
    }
    RefreshScreen();
    return TRUE;
}
