// The test controller: a queued script run inside whatever modal loop is
// current, and the user's actions it performs. It stands in for the user
// through the platform's hooks.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QFontMetrics>
#include <QMimeData>
#include <QTimer>

#include <deque>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"
#include "tests/support/test_controller.h"

using namespace platform;

namespace {

// A step leaves the queue before it runs, so an empty queue does not mean that the last step has
// finished.
std::deque<std::function<void()>> steps;
// True while a timer for RunStep is pending, which keeps a second one from being started beside
// it.
bool stepScheduled = false;
// A count and not a flag, because steps nest: one that runs inside a dialog opened by another step
// raises it to 2.
int runningSteps = 0;
// Raised by HoldPointer around its wait; above zero, RunStep puts off the next step.
int waitingSteps = 0;
std::vector<std::string> failures;
QTimer* watchdog = nullptr;
// Watchdog ticks in a row that found a dialog open and no step left; a step that runs sets it back
// to 0.
int idleTicks = 0;

// A nullopt entry is a cancel, while an empty queue leaves the dialog to the real one.
std::deque<std::optional<std::u16string>> fileAnswers;
std::vector<testctl::FileDialogRecord> fileDialogs;
bool recordBoxes = false;
std::vector<testctl::MessageBoxRecord> boxes;
int failMenuBars = 0;
bool clipboardHeld = false;

// The popup that OpenPopup opened, kept for PickCommand. The calls that tap the screen do not use
// it.
struct OpenPopupState {
    HWND dialog = nullptr;
    HMENU menu = nullptr;
} openPopup;

void RunStep();

void ScheduleStep() {
    if (stepScheduled || steps.empty()) return;
    stepScheduled = true;
    // A zero timer fires from the event loop, so the step starts in a later turn and not inside
    // the caller. It needs qApp, which Queue makes sure of first.
    QTimer::singleShot(0, qApp, RunStep);
}

void RunStep() {
    stepScheduled = false;
    if (steps.empty()) return;
    // A step that waits (a finger held) lets the loop run, but not the
    // steps after it.
    if (waitingSteps > 0) {
        // Keeps the flag set while polling every 10 ms, so that a Queue call during the wait does
        // not start a second timer.
        stepScheduled = true;
        QTimer::singleShot(10, qApp, RunStep);
        return;
    }
    // Taken out of the queue before it is called: the step may queue more, or open a dialog whose
    // loop runs RunStep again and takes the next front.
    std::function<void()> step = std::move(steps.front());
    steps.pop_front();
    idleTicks = 0;
    // The next step is due before this one runs: should this one open a
    // modal dialog, the next runs inside the dialog's loop.
    ScheduleStep();
    ++runningSteps;
    step();
    --runningSteps;
}

// A script that ran dry while dialogs still wait would hang a headless run.
void StartWatchdog() {
    // One timer serves the whole run, however often Queue is called; qApp owns it.
    if (watchdog) return;
    watchdog = new QTimer(qApp);
    watchdog->setInterval(500);
    QObject::connect(watchdog, &QTimer::timeout, watchdog, [] {
        // Steps still queued, or no dialog open, means nothing is stuck, and the count starts
        // again.
        if (!steps.empty() || DialogStack().empty()) {
            idleTicks = 0;
            return;
        }
        // Six ticks of 500 ms make about 3 seconds without progress. Ending the dialogs lets the
        // step that opened them return, and the recorded failure tells the test why.
        if (++idleTicks >= 6) {
            idleTicks = 0;
            failures.push_back("the script ended while a dialog was still open");
            EndAllDialogs(-1);
        }
    });
    watchdog->start();
}

// Null when there is no live top dialog, so callers check before they use it.
Window* TopWindow() { return Live(TopDialog()); }

Window* FocusedEdit() {
    Window* w = Live(GetFocus());
    return w && w->kind == WindowKind::Edit ? w : nullptr;
}

// The filter is a run of null-ended strings closed by an empty one: "Text\0*.txt\0\0" becomes
// "Text|*.txt". A null filter gives an empty string.
std::u16string JoinFilter(LPCWSTR filter) {
    std::u16string out;
    while (filter && *filter) {
        if (!out.empty()) out += u'|';
        out += filter;
        filter += WideLength(filter) + 1;
    }
    return out;
}

// The chain of popups from menu down to the one holding id.
bool PathTo(HMENU menu, UINT id, std::vector<std::pair<HMENU, int>>* path) {
    // An entry is pushed before its sub-popup is searched and popped again if the id is not there,
    // so on success the path holds just the popups to open, outermost first. The starting menu is
    // not in it: an item directly in that menu gives true and an empty path.
    const std::vector<MenuItem>* items = MenuItems(menu);
    if (!items) return false;
    for (size_t i = 0; i < items->size(); ++i) {
        const MenuItem& item = (*items)[i];
        if (item.popup) {
            path->push_back({item.popup, int(i)});
            if (PathTo(item.popup, id, path)) return true;
            path->pop_back();
        } else if (!item.separator && item.id == id) {
            return true;
        }
    }
    return false;
}

// The result says whether the box was dealt with here; with recording off it is false, and nothing
// is written to answer.
bool RecordMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, int* answer) {
    if (!recordBoxes) return false;
    boxes.push_back({owner, caption ? caption : u"", text ? text : u"", type});
    *answer = IDOK;
    return true;
}

bool TakeFileDialogAnswer(bool save, const OPENFILENAMEW& dialog, std::u16string* path) {
    // Recorded before the answer is looked up, so a dialog that goes on to be shown for real is in
    // the list too.
    fileDialogs.push_back({save, dialog.lpstrTitle ? dialog.lpstrTitle : u"", JoinFilter(dialog.lpstrFilter),
                           dialog.lpstrDefExt ? dialog.lpstrDefExt : u""});
    if (fileAnswers.empty()) return false;
    std::optional<std::u16string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    *path = answer ? *answer : std::u16string();
    return true;
}

bool TakeMenuBarFailure() {
    // Each call to FailNextMenuBar pays for one failure; at zero the menu bar is made as usual.
    if (failMenuBars == 0) return false;
    --failMenuBars;
    return true;
}

void ScriptFailure(const std::string& what) { failures.push_back(what); }

bool ClipboardHeld() { return clipboardHeld; }

// Installed before any test runs; the program itself leaves the hooks empty.
const bool hooksInstalled = [] {
    platform::hooks.messageBox = RecordMessageBox;
    platform::hooks.fileDialog = TakeFileDialogAnswer;
    platform::hooks.menuBarFails = TakeMenuBarFailure;
    platform::hooks.clipboardHeld = ClipboardHeld;
    return true;
}();

QClipboard* DesktopClipboard() {
    // Qt's clipboard needs the application object, and a test may use the clipboard before it
    // queues a step.
    EnsureApplication();
    return QGuiApplication::clipboard();
}

}  // namespace

namespace testctl {

void Queue(std::function<void()> step) {
    // The application must exist before the watchdog and the step timer, which hang on qApp. The
    // step is pushed before ScheduleStep, which does nothing on an empty queue.
    EnsureApplication();
    StartWatchdog();
    steps.push_back(std::move(step));
    ScheduleStep();
}

// The count is needed beside the queue: a step still waiting for its dialog to end has already
// left the queue.
bool ScriptDone() { return steps.empty() && runningSteps == 0; }

const std::vector<std::string>& Failures() { return failures; }
void ClearFailures() { failures.clear(); }

void SetClipboardText(const std::u16string& text) {
    QString value = QString::fromStdU16String(text);
    // CR LF pairs become a single LF; a CR on its own stays.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    DesktopClipboard()->setText(value);
}

void ClearClipboard() { DesktopClipboard()->clear(); }

std::optional<std::u16string> ClipboardText() {
    const QMimeData* data = DesktopClipboard()->mimeData();
    // Nullopt means the clipboard holds no text at all, which differs from holding an empty one.
    if (!data || !data->hasText()) return std::nullopt;
    return DesktopClipboard()->text().toStdU16String();
}

void HoldClipboard(bool held) { clipboardHeld = held; }

void AnswerFileDialog(std::optional<std::u16string> path) { fileAnswers.push_back(std::move(path)); }
const std::vector<FileDialogRecord>& FileDialogs() { return fileDialogs; }

FileDialogView ShownFileDialog() {
    FileDialogView view;
    platform::FileDialogState state;
    // With no file dialog on the screen the view goes back with its defaults, shown being false,
    // and no failure is recorded.
    if (!platform::ShownFileDialog(&state)) return view;
    view.shown = true;
    view.title = state.title.toStdU16String();
    view.folder = state.folder.toStdU16String();
    for (const QString& e : state.entries) view.entries.push_back(e.toStdU16String());
    view.name = state.name.toStdU16String();
    view.type = state.type.toStdU16String();
    for (const QString& t : state.texts) view.texts.push_back(t.toStdU16String());
    // RECT's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
    // itself. For left 10 and width 20 this gives 30, where right() would give 29.
    for (const QRect& r : state.parts) view.parts.push_back(RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    view.metrics = state.metrics;
    return view;
}

namespace {
// Passes the result through and records the message on failure, so a script that ignores the
// returned bool still leaves a trace in Failures().
bool FileDialogAction(bool done, const std::string& what) {
    if (!done) ScriptFailure(what);
    return done;
}
}  // namespace

bool TypeFileName(const std::u16string& text) {
    return FileDialogAction(platform::SetFileDialogName(QString::fromStdU16String(text)), "no file dialog to type in");
}
bool TapFileEntry(const std::u16string& entry) {
    return FileDialogAction(platform::TapFileDialogEntry(QString::fromStdU16String(entry)), "no such file dialog entry");
}
bool TapFolderUp() { return FileDialogAction(platform::TapFileDialogUp(), "no file dialog"); }
bool TapFileType() { return FileDialogAction(platform::OpenFileDialogTypes(), "no file dialog"); }
bool FinishFileDialog(bool accept) { return FileDialogAction(platform::FinishFileDialog(accept), "no file dialog"); }

void RecordMessageBoxes(bool record) { recordBoxes = record; }
const std::vector<MessageBoxRecord>& MessageBoxes() { return boxes; }
void ClearMessageBoxes() { boxes.clear(); }

void SetPanel(bool up) { ShowPanel(up); }
bool PanelUp() { return PanelIsUp(); }

bool TypeText(const std::u16string& text) {
    Window* edit = FocusedEdit();
    if (!edit) {
        ScriptFailure("no edit field has the focus");
        return false;
    }
    return TypeIntoEdit(edit, text);
}

HWND Foreground() { return TopDialog(); }

std::u16string TaskBarCaption() { return TaskBarText().toStdU16String(); }

std::vector<SoftKeyView> ShownSoftKeys() {
    std::vector<SoftKeyView> keys;
    for (const SoftKey& key : platform::ShownSoftKeys()) keys.push_back({key.text.toStdU16String(), key.enabled});
    return keys;
}

std::vector<RECT> HostWindows() {
    std::vector<RECT> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) {
            // The frame geometry takes in the title bar and borders the host draws around the
            // window.
            QRect r = w->frameGeometry();
            windows.push_back(RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
        }
    return windows;
}

bool PressKey(char16_t key) {
    // Enter and Escape get a Qt key code; other characters go with code 0 and are known by their
    // text alone, so 'a' is sent as code 0 with "a".
    int code = key == u'\n' ? Qt::Key_Return : key == 0x1B ? Qt::Key_Escape : 0;
    QString text = code == Qt::Key_Escape ? QString(QChar(0x1B)) : code ? QStringLiteral("\r") : QString(QChar(key));
    QWidget* phone = Desktop()->window();
    // With no focused widget the window itself gets the key.
    QWidget* target = phone->focusWidget() ? phone->focusWidget() : phone;
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

bool PressOk() {
    Window* w = TopWindow();
    if (!w || !w->doneButton) {
        ScriptFailure("no OK button in the task bar");
        return false;
    }
    // The same message a click on a dialog's own OK button would send, so the dialog's usual
    // command handling runs.
    SendToDialog(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
}

bool CloseForeground() {
    Window* w = TopWindow();
    if (!w) {
        ScriptFailure("no window to close");
        return false;
    }
    // A request the dialog's procedure handles, so true means that it was sent, not that the
    // dialog has closed.
    SendToDialog(w, WM_CLOSE, 0, 0);
    return true;
}

bool ClickItem(int id) {
    HWND item = TopDialog() ? GetDlgItem(TopDialog(), id) : nullptr;
    Window* w = Live(item);
    // A disabled button is refused because a user could not click it; the message below goes
    // straight to the control, past the check Qt makes on real mouse input.
    if (!w || w->kind != WindowKind::Button || !w->widget || !w->widget->isEnabled()) {
        ScriptFailure("no button " + std::to_string(id) + " to click");
        return false;
    }
    // Returns when the click has been handled; if that opens a modal dialog, not before the dialog
    // ends.
    SendMessageW(item, BM_CLICK, 0, 0);
    return true;
}

bool FocusItem(int id) {
    HWND item = TopDialog() ? GetDlgItem(TopDialog(), id) : nullptr;
    if (!item) {
        ScriptFailure("no control " + std::to_string(id) + " to focus");
        return false;
    }
    SetFocus(item);
    return true;
}

std::vector<int> EditFieldMetrics() {
    Window* edit = FocusedEdit();
    auto* field = edit ? qobject_cast<QPlainTextEdit*>(edit->widget.data()) : nullptr;
    if (!field) return {};
    QTextCursor start(field->document());
    // cursorRect is in the viewport's coordinates; mapping it to the field adds the frame and
    // margins around the viewport, so the inset counts from the field's outer edge.
    QPoint text = field->viewport()->mapTo(field, field->cursorRect(start).topLeft());
    return {field->verticalScrollBar()->width(), text.x(), text.y()};
}

bool SelectText(int start, int end) {
    Window* edit = FocusedEdit();
    if (!edit) {
        ScriptFailure("no edit field has the focus");
        return false;
    }
    return SelectInEdit(edit, start, end);
}

void FailNextMenuBar() { ++failMenuBars; }

std::vector<std::u16string> SoftKeys() {
    std::vector<std::u16string> keys;
    Window* w = TopWindow();
    Window* bar = w ? Live(w->menuBar) : nullptr;
    // The texts come from the menu's data, not from what is drawn; without a menu bar the list is
    // empty.
    if (const std::vector<MenuItem>* items = bar ? MenuItems(bar->menu) : nullptr)
        for (const MenuItem& item : *items) keys.push_back(item.text);
    return keys;
}

bool OpenPopup(int index) {
    Window* w = TopWindow();
    Window* bar = w ? Live(w->menuBar) : nullptr;
    const std::vector<MenuItem>* items = bar ? MenuItems(bar->menu) : nullptr;
    // A negative index is ruled out before the cast, which would turn it into a huge number. A
    // soft key that is a plain command has no popup and fails here as well.
    if (!items || index < 0 || size_t(index) >= items->size() || !(*items)[size_t(index)].popup) {
        ScriptFailure("no popup " + std::to_string(index) + " on the menu bar");
        return false;
    }
    HWND dialog = TopDialog();
    // Read out before the message is sent, since the dialog may change its menus while handling
    // it; items is not used after that.
    HMENU popup = (*items)[size_t(index)].popup;
    SendToDialog(w, WM_INITMENUPOPUP, WPARAM(popup), MAKELPARAM(index, FALSE));
    openPopup = {dialog, popup};
    return true;
}

bool PickCommand(UINT id) {
    // Taken and cleared first, so the popup counts as closed however the pick ends, and a command
    // that opens another dialog does not find it still open.
    OpenPopupState popup = openPopup;
    openPopup = {};
    Window* w = Live(popup.dialog);
    // The dialog or the menu may have gone since OpenPopup, as other steps can run between the
    // two.
    if (!w || !IsMenu(popup.menu)) {
        ScriptFailure("no popup open to pick " + std::to_string(id) + " from");
        return false;
    }
    std::vector<std::pair<HMENU, int>> path;
    if (!PathTo(popup.menu, id, &path)) {
        ScriptFailure("no item " + std::to_string(id) + " in the open popup");
        return false;
    }
    // Each sub-popup on the way opens, and is told so, before its item is seen.
    for (auto [sub, position] : path) {
        SendToDialog(w, WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(position, FALSE));
        // Handling the message may have closed the dialog, and w must not be used then. This ends
        // the pick without recording a failure.
        if (!Live(popup.dialog)) return false;
    }
    // Looked up after the messages, because this is when a program grays or replaces its items.
    MenuItem* item = FindMenuCommand(popup.menu, id);
    if (!item || (item->state & (MF_GRAYED | MF_DISABLED))) {
        ScriptFailure("item " + std::to_string(id) + " is grayed");
        return false;
    }
    SendToDialog(w, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}

void ClosePopup() { openPopup = {}; }

ItemState MenuItemState(UINT id) {
    Window* w = TopWindow();
    Window* bar = w ? Live(w->menuBar) : nullptr;
    MenuItem* item = bar ? FindMenuCommand(bar->menu, id) : nullptr;
    // A missing item is an ordinary answer, with found false, and not a script failure. No
    // WM_INITMENUPOPUP is sent here, so the state is the one left by the last update.
    if (!item) return {};
    return {true, !(item->state & (MF_GRAYED | MF_DISABLED)), bool(item->state & MF_CHECKED)};
}

namespace {
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

bool TapSoftKey(int index) {
    // Works on the popup drawn on the screen and leaves openPopup alone, so PickCommand cannot
    // follow this; TapMenuItem does.
    if (!TopDialog() || !OpenMenuBarPopup(TopDialog(), index)) {
        ScriptFailure("no popup opens from soft key " + std::to_string(index));
        return false;
    }
    return true;
}

bool TapSubmenu(int position) {
    if (!TapPopupSubmenu(position)) {
        ScriptFailure("no sub-popup at " + std::to_string(position) + " opens");
        return false;
    }
    return true;
}

bool TapMenuItem(UINT id) {
    if (!TapPopupItem(id)) {
        ScriptFailure("no item " + std::to_string(id) + " to tap in the open popup");
        return false;
    }
    return true;
}

std::vector<RECT> PopupRects() {
    std::vector<RECT> rects;
    for (const QRect& r : platform::PopupRects()) rects.push_back(ToRect(r));
    return rects;
}

std::vector<PopupItemView> PopupItems() {
    std::vector<PopupItemView> items;
    // With no menu to list, the result is empty.
    if (const std::vector<MenuItem>* shown = MenuItems(platform::ShownPopupMenu()))
        for (const MenuItem& item : *shown)
            items.push_back({item.id, item.separator ? std::u16string() : item.text,
                             !item.separator && !(item.state & (MF_GRAYED | MF_DISABLED))});
    return items;
}

namespace {
// Whatever covers the point of the screen, and the point in its pixels.
QWidget* WidgetAt(int x, int y, QPoint* local) {
    QWidget* phone = Desktop()->window();
    QWidget* target = phone->childAt(x, y);
    // childAt gives null where no child covers the point; the window itself is the target then.
    if (!target) target = phone;
    *local = target->mapFrom(phone, QPoint(x, y));
    return target;
}
}  // namespace

bool LongPress(int x, int y) {
    QPoint local;
    QWidget* target = WidgetAt(x, y, &local);
    // The event is sent directly, with no button press or release around it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QCoreApplication::sendEvent(target, &event);
    return true;
}

bool HoldPointer(int x, int y, int milliseconds) {
    QPoint local;
    QWidget* target = WidgetAt(x, y, &local);
    // The program runs during the wait and may delete the widget; this pointer turns null then,
    // where a plain one would dangle.
    QPointer<QWidget> pressed(target);
    QPoint global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    // When a step calls this, RunStep has already scheduled the next one, and its timer fires
    // inside this loop. The raised count makes RunStep poll until the wait is over, so the next
    // step does not run with the button still down.
    ++waitingSteps;
    wait.exec();
    --waitingSteps;
    // The pressed widget is gone, so nothing is left to release.
    if (!pressed) return true;
    // The buttons argument is the state after the event: the left button is down after the press,
    // and none is after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pressed, &release);
    return true;
}

bool RestPointer(int x, int y) {
    QPoint local;
    QWidget* target = WidgetAt(x, y, &local);
    // Sent at once, without the delay a resting pointer has before a tooltip.
    QHelpEvent event(QEvent::ToolTip, local, target->mapToGlobal(local));
    QCoreApplication::sendEvent(target, &event);
    return true;
}

RECT MessageBoxRect() { return ToRect(platform::MessageBoxRect()); }
int MessageBoxLines() { return platform::MessageBoxLines(); }

bool PressMessageBoxButton(int id) {
    if (!platform::PressMessageBoxButton(id)) {
        ScriptFailure("no message box button " + std::to_string(id));
        return false;
    }
    return true;
}

bool TapKeys(const std::u16string& text) {
    if (!platform::TapKeys(text)) {
        ScriptFailure("the panel's keys cannot type the text");
        return false;
    }
    return true;
}

std::vector<PanelKey> PanelKeys() {
    std::vector<PanelKey> keys;
    for (const auto& [label, r] : platform::PanelKeys()) keys.push_back({label.toStdU16String(), ToRect(r)});
    return keys;
}

int DialogTextWidth(const std::u16string& text) {
    Window* w = TopWindow();
    if (!w || !w->widget) return 0;
    // Measured with the dialog's own font, so the result follows that dialog; with none open it is
    // 0.
    return QFontMetrics(w->widget->font()).horizontalAdvance(QString::fromStdU16String(text));
}

RECT DesktopRect() {
    const Metrics& m = ScreenMetrics();
    return RECT{0, m.DesktopTop(), m.width, m.DesktopBottom()};
}

ScreenImage GrabScreen() {
    // Without this the grab could miss changes that have been made but not yet drawn.
    PaintAllPending();
    QImage image = GrabPhone();
    ScreenImage screen;
    screen.width = image.width();
    screen.height = image.height();
    screen.pixels.resize(size_t(screen.width) * size_t(screen.height));
    for (int y = 0; y < screen.height; ++y) {
        // Goes row by row through constScanLine, which finds a row's start whatever the image's
        // line length in bytes. The cast relies on 32-bit pixels.
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::copy(row, row + screen.width, screen.pixels.begin() + ptrdiff_t(y) * screen.width);
    }
    return screen;
}

void ResetScreen() {
    // Dropping the phone would take the screen from under dialogs that are still running, so this
    // records a failure and leaves it as it is.
    if (!DialogStack().empty()) {
        ScriptFailure("the screen cannot be dropped while a dialog is open");
        return;
    }
    DropPhone();
}

}  // namespace testctl
