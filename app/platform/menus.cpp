// Menus from menu resources, item states by command id, and the menu bar
// with one soft key per top-level popup.
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <set>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"

// Reads binary menu resources into trees of items, keeps the state of the items and turns taps or
// keys on popups into commands. A handle is a pointer listed in one registry, and a menu owns the
// sub-menus below it. SHCreateMenuBar attaches a menu to a dialog. OpenMenuBarPopup then lets the
// dialog update the items, measures them and shows a view on one shared layer. Choosing a command
// closes the popups first and delivers the command from the event loop afterwards. Views hold only
// the handle and look the items up again, so they don't keep a menu alive.
struct HMENU__ {
    std::vector<platform::MenuItem> items;
};

namespace platform {

namespace {

// The handles that are alive now. A handle is looked up here by value before it is followed, so a
// stale or null one is rejected without reading its memory.
std::set<HMENU>& Menus() {
    static std::set<HMENU> menus;
    return menus;
}

HMENU NewMenu() {
    HMENU menu = new HMENU__;
    Menus().insert(menu);
    return menu;
}

// Leaves the registry before anything is deleted, so a second call with the same handle, or one
// with null, returns at once. Sub-menus go with their parent, and handles to them end here too.
void FreeMenu(HMENU menu) {
    if (!Menus().erase(menu)) return;
    for (MenuItem& item : menu->items)
        if (item.popup) FreeMenu(item.popup);
    delete menu;
}

// Nesting deeper than this is no menu a person could use.
constexpr int kMaxDepth = 8;

// Reads items into menu until one carries MF_END, which closes this level only; a popup's items
// follow its text directly and are read by recursion. The top level is depth 0, so depths 0 to 8
// are accepted and a ninth nested level fails. On failure the items already read stay in menu for
// the caller to free.
bool ParseLevel(ByteReader& r, HMENU menu, int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
        uint16_t option = r.Word();
        MenuItem item;
        if (option & MF_POPUP) {
            // A popup entry has no id word: its text follows the option word at once. Reading an
            // id here would shift everything after it.
            item.text = r.String();
            if (!r.ok) return false;
            item.popup = NewMenu();
            if (!ParseLevel(r, item.popup, depth + 1)) {
                // The sub-menu is not yet part of menu->items, so the caller's FreeMenu would not
                // reach it.
                FreeMenu(item.popup);
                return false;
            }
        } else {
            item.id = r.Word();
            item.text = r.String();
            // A separator is either flagged or written as id 0 with an empty text.
            item.separator = (option & MF_SEPARATOR) || (item.id == 0 && item.text.empty());
        }
        // The reads of a command are checked together here, so a truncated item never enters the
        // menu and the loop ends with the data.
        if (!r.ok) {
            if (item.popup) FreeMenu(item.popup);
            return false;
        }
        // Only these three bits are kept. GetMenuState derives MF_POPUP and MF_SEPARATOR from the
        // other fields.
        item.state = option & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        menu->items.push_back(std::move(item));
        if (option & MF_END) return true;
    }
}

// By position, item is an index into this level alone; otherwise it is a command id searched for
// through the sub-menus as well. Null comes back for a bad handle and for a missing item, but only
// the bad handle sets the last error.
MenuItem* ItemOf(HMENU menu, UINT item, UINT flags) {
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
    return FindMenuCommand(menu, item);
}

}  // namespace

bool IsMenu(HMENU menu) { return menu && Menus().count(menu); }

const std::vector<MenuItem>* MenuItems(HMENU menu) { return IsMenu(menu) ? &menu->items : nullptr; }

// Searches depth first in item order, so the first of several equal ids wins. Popup entries and
// separators don't match by themselves. owner is written only on success and names the sub-menu
// that holds the item. The result points into that menu's vector and ends with the menu.
MenuItem* FindMenuCommand(HMENU menu, UINT id, HMENU* owner) {
    if (!IsMenu(menu)) return nullptr;
    for (MenuItem& item : menu->items) {
        if (item.popup) {
            if (MenuItem* found = FindMenuCommand(item.popup, id, owner)) return found;
        } else if (!item.separator && item.id == id) {
            if (owner) *owner = menu;
            return &item;
        }
    }
    return nullptr;
}

HMENU ParseMenu(const uint8_t* data, size_t size) {
    ByteReader r{data, size};
    uint16_t version = r.Word();
    uint16_t offset = r.Word();
    if (!r.ok || version != 0) return nullptr;
    // The offset counts from the end of the two header words: with 4 the items begin at byte 8,
    // with 0 at byte 4.
    r.pos += offset;
    HMENU menu = NewMenu();
    if (!ParseLevel(r, menu, 0)) {
        FreeMenu(menu);
        return nullptr;
    }
    return menu;
}

// Answers toolbar queries from the menu itself, one button per top-level item, separators
// included. Other messages return 0.
LRESULT MenuBarMessage(Window* bar, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::vector<MenuItem>* items = MenuItems(bar->menu);
    if (message == TB_BUTTONCOUNT) return items ? LRESULT(items->size()) : 0;
    if (message != TB_GETBUTTON) return 0;
    auto* button = reinterpret_cast<TBBUTTON*>(lParam);
    if (!items || !button || wParam >= items->size()) return FALSE;
    const MenuItem& item = (*items)[wParam];
    *button = TBBUTTON{};
    button->iBitmap = I_IMAGENONE;
    button->idCommand = int(item.id);
    button->fsState = TBSTATE_ENABLED;
    button->fsStyle = item.popup ? TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE : TBSTYLE_AUTOSIZE;
    // The popup's handle travels as the button's data; it is null for a plain command.
    button->dwData = DWORD_PTR(item.popup);
    // This lends the item's own text, so the pointer holds only while the menu lives and the text
    // is unchanged.
    button->iString = INT_PTR(item.text.c_str());
    return TRUE;
}

// The program may have destroyed the menu itself already, hence the check. Clearing the field
// leaves the bar without items for later queries.
void DestroyMenuBar(Window* bar) {
    if (IsMenu(bar->menu)) FreeMenu(bar->menu);
    bar->menu = nullptr;
}

namespace {

void SendCommandLater(HWND dialog, UINT id) {
    // The popup closes first; then the command arrives, as on the device.
    QTimer::singleShot(0, qApp, [later = Remember(dialog), id] {
        // The dialog can go away between the tap and this call; the command is then dropped. The
        // zero high word marks it as coming from a menu.
        if (Recall(later)) SendMessageW(later.handle, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
}

bool Grayed(const MenuItem& item) { return item.state & (MF_GRAYED | MF_DISABLED); }

// Geometry in pixels of the QVGA screen, multiplied by the profile's scale,
// so that the VGA screen shows every popup at exactly twice the size.
constexpr int kItemPadding = 3;  // above and below the text
constexpr int kSeparatorHeight = 5;
// Both columns are reserved in each popup, whether or not an item has a check mark or an arrow, so
// the texts line up.
constexpr int kCheckColumn = 14;
constexpr int kArrowColumn = 14;
constexpr int kBorder = 1;

class PopupView;

// "&" marks the mnemonic, shown underlined; "&&" is one "&".
QString Plain(const std::u16string& text) {
    QString out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skipping one "&" and copying whatever follows serves both forms: "Save && E&xit" becomes
        // "Save & Exit". A single "&" at the very end is kept.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += QChar(text[i]);
    }
    return out;
}

// The shell's face at its QVGA size, whatever the profile: layout is done
// at the QVGA scale and multiplied.
QFontMetrics BaseMetrics() {
    QFont font = ShellFont();
    font.setPixelSize(12);
    return QFontMetrics(font);
}

int ItemHeight() { return BaseMetrics().height() + 2 * kItemPadding; }

// A popup's size at the QVGA scale: the widest text with its columns,
// clamped to the screen.
QSize BaseSize(HMENU menu) {
    const Metrics& m = ScreenMetrics();
    QFontMetrics metrics = BaseMetrics();
    int width = 0, height = 2 * kBorder;
    if (const std::vector<MenuItem>* items = MenuItems(menu)) {
        for (const MenuItem& item : *items) {
            if (item.separator) {
                height += kSeparatorHeight;
                continue;
            }
            width = std::max(width, metrics.horizontalAdvance(Plain(item.text)));
            height += ItemHeight();
        }
    }
    // A text 60 wide gives 60 + 14 + 14 + 2 = 90, which callers multiply to 180 at scale 2. The
    // screen limits are in device pixels and are therefore divided by the scale before comparing.
    width += kCheckColumn + kArrowColumn + 2 * kBorder;
    return QSize(std::min(width, m.width / m.scale), std::min(height, (m.DesktopBottom() - m.DesktopTop()) / m.scale));
}

// Covers the whole phone while popups are open: a tap beside them closes
// them all, as on the device, and the keys move through the items.
class PopupLayer : public QWidget {
public:
    explicit PopupLayer(QWidget* phone) : QWidget(phone) {
        setGeometry(phone->rect());
        setFocusPolicy(Qt::StrongFocus);
    }
    // A view's index here equals its level, which Activate relies on to close just the deeper
    // ones.
    std::vector<PopupView*> views;  // the top-level popup first
    HWND dialog = nullptr;
    std::function<void(UINT)> chosen;  // takes the commands instead of the dialog
    QPointer<QWidget> returnFocus;      // what had the focus before the popups
    void CloseFrom(size_t level);
    void CloseAll() { CloseFrom(0); }

protected:
    void mousePressEvent(QMouseEvent*) override { CloseAll(); }
    void keyPressEvent(QKeyEvent* event) override;
};

// Created with the first popup and then hidden and reused between popups. It becomes null when the
// phone window destroys it.
PopupLayer* layer = nullptr;

class PopupView : public QWidget {
public:
    PopupView(PopupLayer* parent, HMENU menu, size_t level) : QWidget(parent), menu_(menu), level_(level) {
        setFont(ShellFont());
        setMouseTracking(true);
    }

    HMENU Menu() const { return menu_; }
    int Hovered() const { return hovered_; }

    // Top of item index inside the view, in device pixels.
    int ItemTop(int index) const {
        // An index equal to the item count gives the bottom of the last item; ItemAt and
        // paintEvent use that as the row's end. With rows 20 high, the item after one command and
        // one separator starts at 1 + 20 + 5 = 26, or 52 at scale 2.
        int y = kBorder;
        const std::vector<MenuItem>& items = Items();
        for (int i = 0; i < index && size_t(i) < items.size(); ++i)
            y += items[size_t(i)].separator ? kSeparatorHeight : ItemHeight();
        return y * ScreenMetrics().scale;
    }

    // Gives -1 for the border, for separators and outside the items. The bottom edge is exclusive,
    // so neighbouring rows share no pixel.
    int ItemAt(int y) const {
        const std::vector<MenuItem>& items = Items();
        for (int i = 0; size_t(i) < items.size(); ++i) {
            int top = ItemTop(i), bottom = ItemTop(i + 1);
            if (y >= top && y < bottom) return items[size_t(i)].separator ? -1 : i;
        }
        return -1;
    }

    void SetHovered(int index) {
        hovered_ = index;
        update();
    }

    // A tap on item index: a sub-popup opens, a command closes everything
    // and is sent; grayed items and separators do nothing.
    void Activate(int index);

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        int s = ScreenMetrics().scale;
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QPen(Qt::black, kBorder * s));
        // The pen is centred on the line, so half its width is taken off each side to keep the
        // whole border inside the view.
        painter.drawRect(QRectF(rect()).adjusted(0.5 * s, 0.5 * s, -0.5 * s, -0.5 * s));
        const std::vector<MenuItem>& items = Items();
        for (int i = 0; size_t(i) < items.size(); ++i) {
            const MenuItem& item = items[size_t(i)];
            QRect row(kBorder * s, ItemTop(i), width() - 2 * kBorder * s, ItemTop(i + 1) - ItemTop(i));
            if (item.separator) {
                painter.setPen(QPen(QColor(128, 128, 128), s));
                int y = row.center().y();
                painter.drawLine(row.left() + 2 * s, y, row.right() - 2 * s, y);
                continue;
            }
            // The keys can stop on a grayed item, but it is not highlighted.
            bool hot = i == hovered_ && !Grayed(item);
            if (hot) painter.fillRect(row, QColor(24, 48, 96));
            painter.setPen(Grayed(item) ? QColor(140, 140, 140) : hot ? Qt::white : Qt::black);
            QRect text = row.adjusted(kCheckColumn * s, 0, -kArrowColumn * s, 0);
            // The raw text is passed because Qt interprets "&" itself here; BaseSize measures the
            // text without the marks, since they take no room.
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, Text(item));
            if (item.state & MF_CHECKED)
                painter.drawText(QRect(row.left(), row.top(), kCheckColumn * s, row.height()), Qt::AlignCenter,
                                 QStringLiteral("✓"));
            if (item.popup)
                painter.drawText(QRect(row.right() - kArrowColumn * s, row.top(), kArrowColumn * s, row.height()),
                                 Qt::AlignCenter, QStringLiteral("▸"));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override { SetHovered(ItemAt(int(event->position().y()))); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        int index = ItemAt(int(event->position().y()));
        // The choice falls on release, so a finger can slide to another item before lifting.
        if (index >= 0) Activate(index);
    }
    // Accepts the press by doing nothing. Qt's default handler would pass it on to the layer,
    // which closes all popups before the release could choose an item.
    void mousePressEvent(QMouseEvent*) override {}

private:
    const std::vector<MenuItem>& Items() const {
        // Stands in when the menu was destroyed while its popup is still shown: the view then has
        // no items to paint or tap.
        static const std::vector<MenuItem> none;
        const std::vector<MenuItem>* items = MenuItems(menu_);
        return items ? *items : none;
    }
    static QString Text(const MenuItem& item) { return ToQString(item.text.c_str()); }

    HMENU menu_;
    size_t level_;
    int hovered_ = -1;
};

// Closes the views from the deepest up to and including level. The layer stays visible while a
// parent popup remains.
void PopupLayer::CloseFrom(size_t level) {
    while (views.size() > level) {
        PopupView* view = views.back();
        views.pop_back();
        view->hide();
        // Deletion waits for the event loop because the view being closed may be the one whose
        // mouse handler is still running.
        view->deleteLater();
    }
    if (!views.empty()) return;
    hide();
    // The field the popups were opened from takes the keys again.
    if (returnFocus) returnFocus->setFocus(Qt::PopupFocusReason);
    returnFocus = nullptr;
}

// Places a view of base size inside the desktop part of the screen:
// wanted is where it would go; it is pushed back inside where it would leave.
QRect FitOnScreen(QRect wanted) {
    const Metrics& m = ScreenMetrics();
    QRect screen(0, m.DesktopTop(), m.width, m.DesktopBottom() - m.DesktopTop());
    if (wanted.right() > screen.right()) wanted.moveRight(screen.right());
    if (wanted.left() < screen.left()) wanted.moveLeft(screen.left());
    if (wanted.bottom() > screen.bottom()) wanted.moveBottom(screen.bottom());
    if (wanted.top() < screen.top()) wanted.moveTop(screen.top());
    return wanted;
}

PopupView* ShowView(HMENU menu, const QRect& place) {
    auto* view = new PopupView(layer, menu, layer->views.size());
    view->setGeometry(place);
    // Only the first popup records the focus; for a sub-popup it would be the layer itself.
    if (layer->views.empty() && layer->window()->focusWidget() != layer) layer->returnFocus = layer->window()->focusWidget();
    layer->views.push_back(view);
    layer->show();
    layer->raise();
    view->show();
    view->raise();
    // The layer takes the keys and hands them to the deepest view, so views need no focus of their
    // own.
    layer->setFocus(Qt::PopupFocusReason);
    return view;
}

// The first popup of a dialog, at place or pushed inside the screen; its
// taps go to the dialog.
void ShowTopPopup(HWND dialog, HMENU menu, const QRect& place) {
    if (!layer) {
        layer = new PopupLayer(Desktop()->window());
        QObject::connect(layer, &QObject::destroyed, [] { layer = nullptr; });
    }
    layer->dialog = dialog;
    // A callback left from an earlier context popup must not take this dialog's commands.
    // OpenContextPopup sets its own after this call.
    layer->chosen = nullptr;
    ShowView(menu, FitOnScreen(place));
}

// A sub-popup opens beside its item: to the right where it fits, else to
// the left, else folded back over its parent against the screen's edge.
void OpenSubView(PopupView* parent, int index, HMENU sub) {
    HWND dialog = layer->dialog;
    // The dialog may gray or check items in its handler, so this comes before the size is
    // measured.
    if (Window* d = Live(dialog)) SendToDialog(d, WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(index, FALSE));
    // The handler can run anything, including closing the dialog, so both are checked again before
    // use.
    if (!layer || !Live(dialog)) return;
    const Metrics& m = ScreenMetrics();
    QSize size = BaseSize(sub) * m.scale;
    QRect frame = parent->geometry();
    // Going up by one border puts the sub-popup's first row level with the parent's item.
    int top = frame.top() + parent->ItemTop(index) - kBorder * m.scale;
    int overlap = 2 * m.scale;
    QRect right(QPoint(frame.right() + 1 - overlap, top), size);
    QRect left(QPoint(frame.left() - size.width() + overlap, top), size);
    // With a parent from 100 to 189 on a screen 240 wide at scale 1, a sub-popup 60 wide would end
    // at 247 on the right, so it goes left, to 42. If neither side fits, the right one is taken
    // and FitOnScreen pushes it back.
    QRect place = right.right() < m.width ? right : left.left() >= 0 ? left : right;
    ShowView(sub, FitOnScreen(place));
}

void PopupView::Activate(int index) {
    const std::vector<MenuItem>& items = Items();
    if (index < 0 || size_t(index) >= items.size()) return;
    const MenuItem& item = items[size_t(index)];
    if (item.separator || Grayed(item)) return;
    SetHovered(index);
    // Closes what an earlier tap opened below this view, but not the view itself, so one sub-popup
    // at most is open per level.
    layer->CloseFrom(level_ + 1);
    if (item.popup) {
        OpenSubView(this, index, item.popup);
        return;
    }
    HWND dialog = layer->dialog;
    UINT id = item.id;
    // Copied, since the deferred call runs after this method has returned and the layer may by
    // then serve another popup.
    std::function<void(UINT)> chosen = layer->chosen;
    layer->CloseAll();
    if (chosen)
        QTimer::singleShot(0, qApp, [chosen, id] { chosen(id); });
    else
        SendCommandLater(dialog, id);
}

void PopupLayer::keyPressEvent(QKeyEvent* event) {
    if (views.empty()) return;
    PopupView* view = views.back();
    const std::vector<MenuItem>* items = MenuItems(view->Menu());
    int count = items ? int(items->size()) : 0;
    // Moves past separators and wraps round: Down from the last of 5 items gives (4 + 1 + 5) % 5 =
    // 0, and from no selection, -1, also 0. The loop runs at most count times, so it ends even if
    // there are only separators.
    auto step = [&](int direction) {
        int i = view->Hovered();
        for (int n = 0; n < count; ++n) {
            i = (i + direction + count) % count;
            if (!(*items)[size_t(i)].separator) break;
        }
        view->SetHovered(i);
    };
    switch (event->key()) {
        case Qt::Key_Escape: CloseFrom(views.size() - 1); break;
        // Unlike Escape, Left does not close the top-level popup.
        case Qt::Key_Left: if (views.size() > 1) CloseFrom(views.size() - 1); break;
        case Qt::Key_Up: step(-1); break;
        case Qt::Key_Down: step(1); break;
        case Qt::Key_Right:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (view->Hovered() >= 0) view->Activate(view->Hovered());
            break;
        default: break;
    }
}

}  // namespace

// Returns true only when a popup was opened. A key that is a plain command queues it, unless
// grayed, and returns false.
bool OpenMenuBarPopup(HWND dialog, int index) {
    Window* d = Live(dialog);
    Window* bar = d ? Live(d->menuBar) : nullptr;
    const std::vector<MenuItem>* items = bar ? MenuItems(bar->menu) : nullptr;
    if (!items || index < 0 || size_t(index) >= items->size()) return false;
    ClosePopups();
    const MenuItem& item = (*items)[size_t(index)];
    if (!item.popup) {
        if (!Grayed(item)) SendCommandLater(dialog, item.id);
        return false;
    }
    // Copied out because the dialog's handler may replace its menu bar, which frees the items that
    // item refers to.
    HMENU popup = item.popup;
    SendToDialog(d, WM_INITMENUPOPUP, WPARAM(popup), MAKELPARAM(index, FALSE));
    if (!Live(dialog)) return false;
    // Upward from the soft key, its bottom on the menu bar: a key on the
    // left opens at the key's left edge, one on the right at its right edge.
    const Metrics& m = ScreenMetrics();
    QSize size = BaseSize(popup) * m.scale;
    QRect key = SoftKeyRect(index);
    QRect place(QPoint(0, m.DesktopBottom() - size.height()), size);
    if (key.center().x() < m.width / 2)
        place.moveLeft(key.left());
    else
        place.moveRight(key.right());
    ShowTopPopup(dialog, popup, place);
    return true;
}

// Builds a single level without popups or separators. The menu joins the same registry as parsed
// ones, so DestroyMenu frees it.
HMENU MakeMenu(const std::vector<std::pair<UINT, std::u16string>>& items) {
    HMENU menu = NewMenu();
    for (const auto& [id, text] : items) {
        MenuItem item;
        item.id = id;
        item.text = text;
        menu->items.push_back(std::move(item));
    }
    return menu;
}

bool OpenPopupAt(HWND dialog, HMENU menu, const QRect& anchor) {
    if (!Live(dialog) || !IsMenu(menu)) return false;
    ClosePopups();
    // Below the anchor where it fits, else above it; inside the screen.
    const Metrics& m = ScreenMetrics();
    QSize size = BaseSize(menu) * m.scale;
    // The list is at least as wide as its anchor but no wider than the screen.
    size.setWidth(std::max(size.width(), std::min(anchor.width(), m.width)));
    QRect place(QPoint(anchor.left(), anchor.bottom() + 1), size);
    // A raised panel is no room for the list: it would hide the keys.
    if (place.bottom() >= (PanelIsUp() ? m.PanelTop() : m.DesktopBottom())) place.moveBottom(anchor.top() - 1);
    ShowTopPopup(dialog, menu, place);
    return true;
}

bool OpenContextPopup(HMENU menu, const QPoint& at, std::function<void(UINT)> chosen) {
    if (!IsMenu(menu)) return false;
    ClosePopups();
    ShowTopPopup(TopDialog(), menu, QRect(at, BaseSize(menu) * ScreenMetrics().scale));
    // Must follow ShowTopPopup, which clears the callback. With an empty callback the command goes
    // to the top dialog instead.
    layer->chosen = std::move(chosen);
    return true;
}

void ClosePopups() {
    if (layer) layer->CloseAll();
}

// The layer starts at the phone window's own corner, so these rectangles are in that window's
// coordinates, the top-level popup first.
std::vector<QRect> PopupRects() {
    std::vector<QRect> rects;
    if (layer)
        for (PopupView* view : layer->views) rects.push_back(view->geometry());
    return rects;
}

HMENU ShownPopupMenu() { return layer && !layer->views.empty() ? layer->views.back()->Menu() : nullptr; }

bool TapPopupItem(UINT id) {
    if (!layer || layer->views.empty()) return false;
    PopupView* view = layer->views.back();
    const std::vector<MenuItem>* items = MenuItems(view->Menu());
    for (size_t i = 0; items && i < items->size(); ++i) {
        const MenuItem& item = (*items)[i];
        // Only the deepest popup is searched. A submenu entry counts as UINT(-1), so an ordinary
        // command id does not match it.
        if (item.separator || (item.popup ? UINT(-1) : item.id) != id) continue;
        if (Grayed(item)) return false;
        view->Activate(int(i));
        return true;
    }
    return false;
}

bool TapPopupSubmenu(int position) {
    if (!layer || layer->views.empty()) return false;
    PopupView* view = layer->views.back();
    const std::vector<MenuItem>* items = MenuItems(view->Menu());
    if (!items || position < 0 || size_t(position) >= items->size() || !(*items)[size_t(position)].popup) return false;
    view->Activate(position);
    // Activate may open nothing, for instance when the entry is grayed, so success is read from
    // the view that is now deepest.
    return layer->views.size() > 1 && layer->views.back()->Menu() == (*items)[size_t(position)].popup;
}

}  // namespace platform

using namespace platform;

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    const ResourceEntry* e = FindEntry(instance, name, RT_MENU);
    if (!e) return nullptr;
    HMENU menu = ParseMenu(static_cast<const uint8_t*>(e->data), e->size);
    // Tells a malformed resource from a missing one, which returns earlier.
    if (!menu) SetLastError(ERROR_INVALID_DATA);
    return menu;
}

BOOL DestroyMenu(HMENU menu) {
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    FreeMenu(menu);
    return TRUE;
}

// The handle still belongs to the parent menu. A command or an index out of range gives null.
HMENU GetSubMenu(HMENU menu, int position) {
    if (!IsMenu(menu) || position < 0 || size_t(position) >= menu->items.size()) return nullptr;
    return menu->items[size_t(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return int(menu->items.size());
}

DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* found = ItemOf(menu, item, flags);
    if (!found) return DWORD(-1);
    // Returns the old bits and changes only these two: a checked and grayed item, state 9, enabled
    // with flags 0 returns 1 and keeps 8, the check mark.
    DWORD previous = found->state & (MF_GRAYED | MF_DISABLED);
    found->state = (found->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItem* found = ItemOf(menu, item, flags);
    if (!found) return DWORD(-1);
    DWORD previous = found->state & MF_CHECKED;
    found->state = (found->state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* found = ItemOf(menu, item, flags);
    if (!found) return UINT(-1);
    return found->state | (found->popup ? MF_POPUP : 0) | (found->separator ? MF_SEPARATOR : 0);
}

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info || (info->cbSize != SHMENUBARINFO_DEVICE_SIZE && info->cbSize != sizeof(SHMENUBARINFO))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Window* parent = Live(info->hwndParent);
    if (!parent || parent->kind != WindowKind::Dialog) return FALSE;
    // Asked before a menu is created or the old bar touched, so a failure leaves the dialog as it
    // was.
    if (hooks.menuBarFails && hooks.menuBarFails()) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    HMENU menu = nullptr;
    if (info->dwFlags & SHCMBF_EMPTYBAR) {
        menu = NewMenu();
    } else if (info->dwFlags & SHCMBF_HMENU) {
        // With this flag the id field carries a menu handle. The bar then owns that menu, and
        // DestroyMenuBar frees it.
        menu = reinterpret_cast<HMENU>(info->nToolBarId);
        if (!IsMenu(menu)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
    } else {
        menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId));
        if (!menu) return FALSE;
    }
    // The old bar goes only once the new menu is ready, so a failed load keeps it.
    if (Window* old = Live(parent->menuBar)) {
        // A program may pass the menu of the present bar again; freeing it here would leave the
        // new bar with a dead handle.
        if (old->menu != menu) DestroyMenuBar(old);
        ForgetWindow(old);
    }
    Window* bar = NewWindow(WindowKind::MenuBar);
    bar->owner = info->hwndParent;
    bar->style = info->dwFlags;
    bar->menu = menu;
    parent->menuBar = Handle(bar);
    info->hwndMB = Handle(bar);
    RefreshScreen();
    return TRUE;
}

HWND SHFindMenuBar(HWND window) {
    Window* w = Live(window);
    // The stored handle can outlive its bar, so it is checked before it is handed out.
    if (!w || !Live(w->menuBar)) return nullptr;
    return w->menuBar;
}
