// The multi-line edit field: device text with CR LF line breaks, its
// selection in device units, undo, cut, copy and paste.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "app/platform/internal.h"

namespace platform {

namespace {

// Line breaks inside the field are paragraph ends; any CR LF, CR or LF
// that comes in becomes one.
QString ToField(const QString& text) {
    QString out = text;
    // The pair goes first: were lone CRs turned before it, "a\r\nb" would become "a\n\nb" and gain
    // an empty line.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QChar(u'\r'), QChar(u'\n'));
    return out;
}

class EditField : public QPlainTextEdit {
public:
    explicit EditField(QWidget* parent) : QPlainTextEdit(parent) {}

protected:
    // Paste and drop both arrive here. Formatting is ignored, and data that offers no text inserts
    // nothing.
    void insertFromMimeData(const QMimeData* source) override {
        if (source && source->hasText()) insertPlainText(ToField(source->text()));
    }
};

// NULL when the control has no widget or one of another kind, so callers test it first. EditField
// declares no Q_OBJECT, so only dynamic_cast can tell it from a plain QPlainTextEdit.
EditField* FieldOf(Window* control) { return dynamic_cast<EditField*>(control->widget.data()); }

// A field position counts a line break as one; the device counts CR LF as two.
int ToDevice(QTextDocument* document, int position) {
    // The block number equals the line breaks before position, and each adds one unit. In "ab",
    // break, "cd" the "c" is at field position 3 in block 1, so at device position 4.
    QTextBlock block = document->findBlock(position);
    return position + (block.isValid() ? block.blockNumber() : 0);
}

// The inverse of ToDevice. Blocks are walked from the start because the break count depends on the
// answer. With "ab", break, "cd", device 4 gives 3, while device 3, inside the CR LF, falls back
// to 2, the end of "ab". Negative input gives 0.
int FromDevice(QTextDocument* document, int device) {
    if (device < 0) return 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        int start = block.position();
        int deviceStart = start + block.blockNumber();
        int length = block.length() - 1;  // without the separator
        if (device <= deviceStart + length) return start + (device - deviceStart);
        if (device == deviceStart + length + 1) return start + length;  // between CR and LF
    }
    // Past the end. characterCount includes the final paragraph separator, so one less is the last
    // place a cursor can stand.
    return document->characterCount() - 1;
}

// The field's own menu, as the edit window's "Изменить" names its
// commands; each item's id is the message it stands for.
struct FieldCommand {
    UINT message;
    const char16_t* text;
};
constexpr FieldCommand kFieldCommands[] = {
    {WM_UNDO, u"&Отменить"},
    {WM_CUT, u"&Вырезать"},
    {WM_COPY, u"&Копировать"},
    {WM_PASTE, u"В&ставить"},
};

bool ClipboardHasText() { return !ClipboardHeldByOther() && IsClipboardFormatAvailable(CF_UNICODETEXT); }

// What a field of either kind can do now, by the edit window's rules.
template <class Field>
bool CanDo(Field* field, bool undo, bool selection, UINT message) {
    // Copy alone needs no writable field: a read-only text can still be selected and copied.
    bool writable = !field->isReadOnly();
    switch (message) {
        case WM_UNDO: return writable && undo;
        case WM_CUT: return writable && selection;
        case WM_COPY: return selection;
        case WM_PASTE: return writable && ClipboardHasText();
    }
    return false;
}

template <class Field>
void Do(Field* field, UINT message) {
    // Checked again although the menu greyed Paste, since another holder can take the clipboard
    // while the menu is open. Undo does not touch the clipboard and goes ahead.
    if (message != WM_UNDO && ClipboardHeldByOther()) return;
    switch (message) {
        case WM_UNDO: field->undo(); break;
        case WM_CUT: field->cut(); break;
        case WM_COPY: field->copy(); break;
        case WM_PASTE: field->paste(); break;
    }
}

template <class Field>
bool OpenMenuOf(Field* field, bool undo, bool selection, const QPoint& at) {
    static HMENU menu = nullptr;  // one for the process, its states set at each opening
    // The menu is built at first use, and again if the handle no longer names a menu. The static
    // belongs to the template instance, so QLineEdit and EditField each have their own.
    if (!IsMenu(menu)) {
        std::vector<std::pair<UINT, std::u16string>> items;
        for (const FieldCommand& c : kFieldCommands) items.push_back({c.message, c.text});
        menu = MakeMenu(items);
    }
    for (const FieldCommand& c : kFieldCommands)
        EnableMenuItem(menu, c.message, MF_BYCOMMAND | (CanDo(field, undo, selection, c.message) ? MF_ENABLED : MF_GRAYED));
    field->setFocus(Qt::PopupFocusReason);
    // The choice comes through a callback, and the field may be destroyed before it runs. QPointer
    // then turns NULL and the command is dropped.
    QPointer<Field> target(field);
    return OpenContextPopup(menu, at, [target](UINT message) {
        if (target) Do(target.data(), message);
    });
}

}  // namespace

// The field of either kind that widget is the text of; NULL for anything
// else (the field's scroll bar is no text).
QWidget* FieldOfText(QWidget* widget) {
    // The widget hit is often a child, such as the text viewport, so the search climbs the
    // parents. It ends at a scroll bar or after testing the window itself, so it never leaves that
    // window.
    for (QWidget* w = widget; w && !qobject_cast<QScrollBar*>(w); w = w->parentWidget()) {
        if (qobject_cast<QLineEdit*>(w) || dynamic_cast<EditField*>(w)) return w;
        if (w->isWindow()) break;
    }
    return nullptr;
}

bool InEditField(QWidget* widget) { return FieldOfText(widget) != nullptr; }

bool OpenFieldMenu(QWidget* widget, const QPoint& at) {
    QWidget* w = FieldOfText(widget);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return OpenMenuOf(line, line->isUndoAvailable(), line->hasSelectedText(), at);
    if (auto* field = dynamic_cast<EditField*>(w))
        return OpenMenuOf(field, field->document()->isUndoAvailable(), field->textCursor().hasSelection(), at);
    return false;
}

QWidget* CreateEditControl(Window* control, QWidget* parent) {
    // Single-line controls get this class too; they merely never wrap. The parent owns the field.
    auto* field = new EditField(parent);
    bool multiLine = control->style & ES_MULTILINE;
    // ES_AUTOHSCROLL on a multi-line field: lines scroll sideways, no wrap.
    field->setLineWrapMode(multiLine && !(control->style & ES_AUTOHSCROLL) ? QPlainTextEdit::WidgetWidth
                                                                           : QPlainTextEdit::NoWrap);
    // Each bar is fixed on or off by its style, never shown on demand, so the text area keeps its
    // size as the text grows.
    field->setVerticalScrollBarPolicy(control->style & WS_VSCROLL ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    field->setHorizontalScrollBarPolicy(control->style & WS_HSCROLL ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
    field->setReadOnly(control->style & ES_READONLY);
    // Tab moves to the next control instead of typing a tab character.
    field->setTabChangesFocus(true);
    // The text's inset from the frame, QVGA's 4 pixels at the profile's scale.
    field->document()->setDocumentMargin(4 * ScreenMetrics().scale);
    if (!(control->style & WS_BORDER)) field->setFrameStyle(QFrame::NoFrame);
    return field;
}

void SetEditText(Window* control, const std::u16string& text) {
    // setPlainText also resets the undo history, so the previous text cannot be brought back with
    // undo.
    if (EditField* field = FieldOf(control)) field->setPlainText(ToField(ToQString(text.c_str())));
}

std::u16string EditText(Window* control) {
    EditField* field = FieldOf(control);
    if (!field) return {};
    // The raw text keeps no-break spaces, which toPlainText would turn into ordinary ones. Its
    // breaks are Unicode separators, each of which becomes CR LF below.
    QString raw = field->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    raw.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return raw.toStdU16String();
}

bool TypeIntoEdit(Window* control, const std::u16string& text) {
    EditField* field = FieldOf(control);
    if (!field) return false;
    // Each unit is sent as a key press and release, so the field's own key handling applies,
    // read-only state included. Backspace and Return go by key code with no text. sendEvent is
    // synchronous, so the events can live on the stack.
    for (char16_t c : text) {
        int key = c == u'\b' ? Qt::Key_Backspace : c == u'\n' ? Qt::Key_Return : 0;
        QString typed = key ? QString() : QString(QChar(c));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &release);
    }
    return true;
}

bool SelectInEdit(Window* control, int start, int end) {
    EditField* field = FieldOf(control);
    // EditMessage answers 0 with or without a field, so the missing field has to be detected here.
    if (!field) return false;
    EditMessage(control, EM_SETSEL, WPARAM(start), LPARAM(end));
    return true;
}

LRESULT EditMessage(Window* control, UINT message, WPARAM wParam, LPARAM lParam) {
    EditField* field = FieldOf(control);
    if (!field) return 0;
    QTextDocument* document = field->document();
    switch (message) {
        case EM_GETSEL: {
            QTextCursor cursor = field->textCursor();
            DWORD start = DWORD(ToDevice(document, cursor.selectionStart()));
            DWORD end = DWORD(ToDevice(document, cursor.selectionEnd()));
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
            // The packed result has 16 bits for each end, so a position above 65535 gives -1. The
            // pointers still receive the full values.
            return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELONG(start, end);
        }
        case EM_SETSEL: {
            // The cast through intptr_t brings back a -1 that was widened to WPARAM.
            int start = int(intptr_t(wParam));
            int end = int(lParam);
            QTextCursor cursor = field->textCursor();
            int last = document->characterCount() - 1;
            if (start < 0) {
                cursor.clearSelection();  // -1 removes the selection
            } else {
                int anchor = std::min(FromDevice(document, start), last);
                // A negative end means the end of the text, so 0 and -1 select everything. In
                // "ab\r\ncd", 4 and 6 become field positions 3 and 5, which selects "cd".
                int position = end < 0 ? last : std::min(FromDevice(document, end), last);
                cursor.setPosition(anchor);
                cursor.setPosition(position, QTextCursor::KeepAnchor);
            }
            // textCursor() returned a copy; the field's selection changes only once it is set
            // back.
            field->setTextCursor(cursor);
            return 0;
        }
        case EM_REPLACESEL:
            field->insertPlainText(ToField(ToQString(reinterpret_cast<LPCWSTR>(lParam))));
            return 0;
        case EM_CANUNDO:
            return document->isUndoAvailable() ? TRUE : FALSE;
        case EM_UNDO:
        case WM_UNDO:
            if (!document->isUndoAvailable()) return FALSE;
            field->undo();
            return TRUE;
        case EM_EMPTYUNDOBUFFER:
            document->clearUndoRedoStacks();
            return 0;
        case WM_CUT:
            if (!ClipboardHeldByOther()) field->cut();
            return 0;
        case WM_COPY:
            if (!ClipboardHeldByOther()) field->copy();
            return 0;
        case WM_PASTE:
            if (!ClipboardHeldByOther()) field->paste();
            return 0;
        case WM_CLEAR:
            // The clipboard is not involved, so nobody holding it can block this.
            field->textCursor().removeSelectedText();
            return 0;
        case WM_SETTEXT:
            // A null pointer empties the field.
            SetEditText(control, reinterpret_cast<LPCWSTR>(lParam) ? reinterpret_cast<LPCWSTR>(lParam) : u"");
            return TRUE;
        case WM_GETTEXT:
            return CopyWide(EditText(control), reinterpret_cast<LPWSTR>(lParam), int(wParam));
        case WM_GETTEXTLENGTH:
            // Each line break counts as two units, matching WM_GETTEXT. The terminating zero is
            // not counted.
            return LRESULT(EditText(control).size());
    }
    return 0;
}

}  // namespace platform
