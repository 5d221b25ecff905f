// The on-screen keyboard of the soft input panel: Latin letters with shift
// and caps lock, a page of symbols and a Cyrillic page, each with
// backspace, enter and space. A key types into the focused field.
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <vector>

#include "app/platform/internal.h"

namespace platform {

namespace {

// Shows a page of keys as push buttons and turns each tap into typed text or a change of state. A
// button's click runs Tap, which either hands text to Send for the focused field or alters page_,
// shift_ or caps_, and then calls Build to recreate the buttons from that state. TapKeys drives
// the same path from code: Way works out the keys for a character, ButtonFor finds each button,
// and a click does the rest. Since each tap replaces the buttons, a button pointer must be looked
// up anew for each key.
enum class Page { Latin, Symbols, Cyrillic };
enum class KeyKind { Character, Backspace, Enter, Space, Shift, Caps, ToLatin, ToSymbols, ToCyrillic };

struct Key {
    KeyKind kind = KeyKind::Character;
    char16_t character = 0;
    // Only the proportion within a row counts. In a row whose weights add up to 20, a key of
    // weight 2 takes a tenth of the width.
    int weight = 2;  // share of the row's width
};
using Row = std::vector<Key>;

Row Characters(std::u16string_view keys, int weight = 2) {
    Row row;
    for (char16_t c : keys) row.push_back({KeyKind::Character, c, weight});
    return row;
}
// The left row is taken by value, so a chain of sums extends a copy and never changes a shared row
// such as digits.
Row operator+(Row a, const Row& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Row Special(KeyKind kind, int weight) { return {Key{kind, 0, weight}}; }

// Five rows a page, as the panel's 80 pixels hold them.
std::vector<Row> Rows(Page page) {
    // The digits head every page, so typing one never needs a page switch.
    const Row digits = Characters(u"1234567890");
    switch (page) {
        case Page::Latin:
            // The weights of each Latin row add up to 20, for example 3 + 7 * 2 + 3 with Shift and
            // Enter, so the rows share one column grid. A change to one key's weight needs a
            // matching change in its row.
            return {digits, Characters(u"qwertyuiop"), Characters(u"asdfghjkl") + Special(KeyKind::Backspace, 2),
                    Special(KeyKind::Shift, 3) + Characters(u"zxcvbnm") + Special(KeyKind::Enter, 3),
                    Special(KeyKind::Caps, 3) + Special(KeyKind::ToSymbols, 3) + Special(KeyKind::ToCyrillic, 3) +
                        Special(KeyKind::Space, 5) + Characters(u",.@")};
        case Page::Symbols:
            return {digits, Characters(u"!@#$%&*()?"), Characters(u"-_=+;:'\"/") + Special(KeyKind::Backspace, 2),
                    Characters(u"<>[]\\|^`~") + Special(KeyKind::Enter, 2),
                    Special(KeyKind::ToLatin, 3) + Special(KeyKind::ToCyrillic, 3) + Special(KeyKind::Space, 6) +
                        Characters(u"{}.,")};
        case Page::Cyrillic:
            // Twelve letters do not fit the grid of 20, so the three letter rows use weight 1 and
            // add up to 12 each, Backspace, Shift and Enter included.
            return {digits, Characters(u"йцукенгшщзхъ", 1),
                    Characters(u"фывапролджэ", 1) + Special(KeyKind::Backspace, 1),
                    Special(KeyKind::Shift, 1) + Characters(u"ячсмитьбюё", 1) + Special(KeyKind::Enter, 1),
                    Special(KeyKind::Caps, 3) + Special(KeyKind::ToSymbols, 3) + Special(KeyKind::ToLatin, 3) +
                        Special(KeyKind::Space, 5) + Characters(u",.-")};
    }
    return {};
}

bool IsLetter(char16_t c) { return QChar(c).isLetter(); }

// A key: the button's bevel, its label centred as text is, and moved in
// where a glyph's ink would reach the key's edge (the "_" below the line).
class KeyButton : public QPushButton {
public:
    KeyButton(const QString& label, QWidget* parent) : QPushButton(parent), label_(label) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        if (label_.isEmpty()) return;
        QFontMetrics metrics(font());
        QRect ink = metrics.tightBoundingRect(label_);
        int margin = 2 * ScreenMetrics().scale;  // the key's edge and a pixel of its face
        int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        if (baseline + ink.top() < margin) baseline = margin - ink.top();
        if (baseline + ink.bottom() > height() - 1 - margin) baseline = height() - 1 - margin - ink.bottom();
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText((width() - metrics.horizontalAdvance(label_)) / 2, baseline, label_);
    }

private:
    QString label_;
};
char16_t Upper(char16_t c) { return QChar(c).toUpper().unicode(); }

class Keyboard : public QWidget {
public:
    explicit Keyboard(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(200, 200, 208));
        setPalette(palette);
        // A size below the bars' face: a full-height glyph ("|", "j") keeps
        // a pixel of the key's face above and below it in the 16-pixel rows.
        setFont(ShellFont(11));
    }

    // Taps one key as a user would: what it types, or the state it changes.
    void Tap(const Key& key) {
        switch (key.kind) {
            case KeyKind::Character: {
                // The case must be settled before shift_ is cleared on the next line, because
                // UpperCase reads it. Any character key uses up the shift, even a digit;
                // Backspace, Enter and Space leave it on.
                char16_t c = IsLetter(key.character) && UpperCase() ? Upper(key.character) : key.character;
                shift_ = false;
                Send(std::u16string(1, c));
                break;
            }
            case KeyKind::Backspace: Send(u"\b"); break;
            case KeyKind::Enter: Send(u"\n"); break;
            case KeyKind::Space: Send(u" "); break;
            // A second tap takes the shift back. Page switches do not touch shift_ or caps_, so
            // both carry over to the new page.
            case KeyKind::Shift: shift_ = !shift_; break;
            case KeyKind::Caps: caps_ = !caps_; break;
            case KeyKind::ToLatin: page_ = Page::Latin; break;
            case KeyKind::ToSymbols: page_ = Page::Symbols; break;
            case KeyKind::ToCyrillic: page_ = Page::Cyrillic; break;
        }
        // Typing a character rebuilds too, since the cleared shift changes the letter labels and
        // the Shift button's checked look.
        Build();
    }

    // The keys that type c from the current state, in order; empty when no
    // page has it.
    std::vector<Key> Way(char16_t c) const {
        // Enter, Backspace and Space stand on every page, so these need no page switch.
        if (c == u'\n') return {Key{KeyKind::Enter}};
        if (c == u'\b') return {Key{KeyKind::Backspace}};
        if (c == u' ') return {Key{KeyKind::Space}};
        // The current page is tried first, so a character found on several pages, such as a digit
        // or a full stop, is typed without leaving it. Meeting that page a second time in the list
        // does no harm.
        for (Page page : {page_, Page::Latin, Page::Symbols, Page::Cyrillic}) {
            for (const Row& row : Rows(page)) {
                for (const Key& key : row) {
                    if (key.kind != KeyKind::Character) continue;
                    bool letter = IsLetter(key.character);
                    bool lower = key.character == c;
                    // The last test keeps lower and upper from both being true when a letter
                    // equals its own upper case.
                    bool upper = letter && Upper(key.character) == c && c != key.character;
                    if (!lower && !upper) continue;
                    std::vector<Key> way;
                    // The switch comes first, because the key's button exists only on its own
                    // page. From the Latin page with shift and caps off, "Ж" gives ToCyrillic,
                    // Shift, then the key "ж". With caps on, "a" gives Shift and "a", as the two
                    // cancel out.
                    if (page != page_)
                        way.push_back(Key{page == Page::Latin     ? KeyKind::ToLatin
                                          : page == Page::Symbols ? KeyKind::ToSymbols
                                                                  : KeyKind::ToCyrillic});
                    // Shift only where it changes the case; it lasts one letter.
                    if (letter && upper != (caps_ != shift_)) way.push_back(Key{KeyKind::Shift});
                    way.push_back(key);
                    return way;
                }
            }
        }
        return {};
    }

    // The current page's character keys: their labels and places on the screen.
    std::vector<std::pair<QString, QRect>> CharacterKeys() const {
        std::vector<std::pair<QString, QRect>> keys;
        for (const Placed& placed : placed_)
            if (placed.key.kind == KeyKind::Character)
                keys.push_back({Label(placed.key), QRect(placed.button->mapTo(window(), QPoint(0, 0)), placed.button->size())});
        return keys;
    }

    // The button that shows key on the current page.
    QPushButton* ButtonFor(const Key& key) const {
        // Weight is left out of the comparison: Way makes its special keys with the default
        // weight, which differs from that of many keys on the page. The result is null when the
        // current page lacks the key.
        for (const Placed& placed : placed_)
            if (placed.key.kind == key.kind && placed.key.character == key.character) return placed.button;
        return nullptr;
    }

    void Build() {
        for (const Placed& placed : placed_) {
            placed.button->hide();
            placed.button->deleteLater();  // it may be the key being pressed
        }
        placed_.clear();
        std::vector<Row> rows = Rows(page_);
        int rowCount = int(rows.size());
        for (int r = 0; r < rowCount; ++r) {
            int total = 0;
            for (const Key& key : rows[size_t(r)]) total += key.weight;
            int done = 0;
            int top = r * height() / rowCount, bottom = (r + 1) * height() / rowCount;
            for (const Key& key : rows[size_t(r)]) {
                int left = done * width() / total;
                done += key.weight;
                int right = done * width() / total;
                auto* button = new KeyButton(Label(key), this);
                button->setFocusPolicy(Qt::NoFocus);
                button->setGeometry(left, top, right - left, bottom - top);
                button->setCheckable(key.kind == KeyKind::Shift || key.kind == KeyKind::Caps);
                button->setChecked((key.kind == KeyKind::Shift && shift_) || (key.kind == KeyKind::Caps && caps_));
                QObject::connect(button, &QPushButton::clicked, this, [this, key] { Tap(key); });
                button->show();
                placed_.push_back({key, button});
            }
        }
    }

protected:
    // The constructor makes no buttons. Qt sends a resize event before a widget is first shown,
    // and that builds the first set.
    void resizeEvent(QResizeEvent*) override { Build(); }

private:
    struct Placed {
        Key key;
        QPushButton* button;
    };

    // Shift reverses caps lock: with both on, letters are small again.
    bool UpperCase() const { return caps_ != shift_; }

    QString Label(const Key& key) const {
        switch (key.kind) {
            case KeyKind::Character:
                return QString(QChar(IsLetter(key.character) && UpperCase() ? Upper(key.character) : key.character));
            case KeyKind::Backspace: return QStringLiteral("←");
            case KeyKind::Enter: return QStringLiteral("↵");
            case KeyKind::Space: return QString();
            case KeyKind::Shift: return QStringLiteral("⇧");
            case KeyKind::Caps: return QStringLiteral("Caps");
            case KeyKind::ToLatin: return QStringLiteral("abc");
            case KeyKind::ToSymbols: return QStringLiteral("#+=");
            case KeyKind::ToCyrillic: return QStringLiteral("абв");
        }
        return QString();
    }

    // The panel sends keys to the field that has the focus, as the device's does.
    static void Send(const std::u16string& text) {
        // An edit window of the platform's own takes precedence; the Qt widgets below are tried
        // only when the focus is not on one.
        if (Window* w = Live(GetFocus()); w && w->kind == WindowKind::Edit) {
            TypeIntoEdit(w, text);
            return;
        }
        // The phone's own focus: it holds whether or not the host has
        // activated the phone's window.
        QWidget* target = Desktop()->window()->focusWidget();
        if (!target) target = QApplication::focusWidget();
        // With no field in focus the text is dropped.
        if (!target) return;
        for (char16_t c : text) {
            // Backspace and Return go out as key codes without text, other characters as text with
            // key code 0.
            int code = c == u'\b' ? Qt::Key_Backspace : c == u'\n' ? Qt::Key_Return : 0;
            QString typed = code ? QString() : QString(QChar(c));
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
            // sendEvent delivers before it returns and does not take the event over, so events on
            // the stack will do.
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, typed);
            QCoreApplication::sendEvent(target, &release);
        }
    }

    Page page_ = Page::Latin;
    bool shift_ = false;
    bool caps_ = false;
    std::vector<Placed> placed_;
};

// The keyboard that TapKeys works on. Its Qt parent owns it.
Keyboard* keyboard = nullptr;

}  // namespace

QWidget* CreateKeyboard(QWidget* parent) {
    keyboard = new Keyboard(parent);
    // Clearing the pointer makes TapKeys return false once the parent has deleted the keyboard.
    QObject::connect(keyboard, &QObject::destroyed, [] { keyboard = nullptr; });
    return keyboard;
}

std::vector<std::pair<QString, QRect>> PanelKeys() {
    return keyboard && keyboard->isVisible() ? keyboard->CharacterKeys() : std::vector<std::pair<QString, QRect>>{};
}

// Types text by clicking buttons. It stops with false at the first character that has no key, and
// what was typed before that stays in the field.
bool TapKeys(const std::u16string& text) {
    if (!keyboard || !keyboard->isVisible()) return false;
    for (char16_t c : text) {
        // The way is worked out for one character at a time, because the taps for the previous one
        // may have changed the page or used up the shift.
        std::vector<Key> way = keyboard->Way(c);
        if (way.empty()) return false;
        for (const Key& key : way) {
            QPushButton* button = keyboard->ButtonFor(key);
            if (!button) return false;
            // click() runs Tap and Build before it returns, so the next key of the way is looked
            // up among the new buttons.
            button->click();
        }
    }
    return true;
}

}  // namespace platform
