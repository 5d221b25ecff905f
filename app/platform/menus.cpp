// Menus from menu resources, item states by command id, and the menu bar
// with one soft key per top-level popup.
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <set>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"

struct HMENU__ {
    std::vector<platform::MenuItem> items;
};

namespace platform {

namespace {

std::set<HMENU>& Menus() {
    static std::set<HMENU> menus;
    return menus;
}

HMENU NewMenu() {
    HMENU menu = new HMENU__;
    Menus().insert(menu);
    return menu;
}

void FreeMenu(HMENU menu) {
    if (!Menus().erase(menu)) return;
    for (MenuItem& item : menu->items)
        if (item.popup) FreeMenu(item.popup);
    delete menu;
}

// Nesting deeper than this is no menu a person could use.
constexpr int kMaxDepth = 8;

bool ParseLevel(ByteReader& r, HMENU menu, int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
        uint16_t option = r.Word();
        MenuItem item;
        if (option & MF_POPUP) {
            item.text = r.String();
            if (!r.ok) return false;
            item.popup = NewMenu();
            if (!ParseLevel(r, item.popup, depth + 1)) {
                FreeMenu(item.popup);
                return false;
            }
        } else {
            item.id = r.Word();
            item.text = r.String();
            item.separator = (option & MF_SEPARATOR) || (item.id == 0 && item.text.empty());
        }
        if (!r.ok) {
            if (item.popup) FreeMenu(item.popup);
            return false;
        }
        item.state = option & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        menu->items.push_back(std::move(item));
        if (option & MF_END) return true;
    }
}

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
    r.pos += offset;
    HMENU menu = NewMenu();
    if (!ParseLevel(r, menu, 0)) {
        FreeMenu(menu);
        return nullptr;
    }
    return menu;
}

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
    button->dwData = DWORD_PTR(item.popup);
    button->iString = INT_PTR(item.text.c_str());
    return TRUE;
}

void DestroyMenuBar(Window* bar) {
    if (IsMenu(bar->menu)) FreeMenu(bar->menu);
    bar->menu = nullptr;
}

namespace {

void SendCommandLater(HWND dialog, UINT id) {
    // The popup closes first; then the command arrives, as on the device.
    QTimer::singleShot(0, qApp, [later = Remember(dialog), id] {
        if (Recall(later)) SendMessageW(later.handle, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
}

void Populate(QMenu* view, HMENU menu, HWND dialog) {
    view->clear();
    const std::vector<MenuItem>* items = MenuItems(menu);
    if (!items) return;
    for (size_t i = 0; i < items->size(); ++i) {
        const MenuItem& item = (*items)[i];
        if (item.separator) {
            view->addSeparator();
        } else if (item.popup) {
            QMenu* sub = view->addMenu(ToQString(item.text.c_str()));
            HMENU popup = item.popup;
            int position = int(i);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, popup, position, dialog] {
                if (Window* d = Live(dialog)) SendToDialog(d, WM_INITMENUPOPUP, WPARAM(popup), MAKELPARAM(position, FALSE));
                Populate(sub, popup, dialog);
            });
            Populate(sub, popup, dialog);
            sub->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
        } else {
            QAction* action = view->addAction(ToQString(item.text.c_str()));
            action->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
            action->setCheckable(item.state & MF_CHECKED);
            action->setChecked(item.state & MF_CHECKED);
            UINT id = item.id;
            QObject::connect(action, &QAction::triggered, view, [dialog, id] { SendCommandLater(dialog, id); });
        }
    }
}

}  // namespace

void OpenMenuBarPopup(HWND dialog, int index, QWidget* anchor) {
    Window* d = Live(dialog);
    Window* bar = d ? Live(d->menuBar) : nullptr;
    const std::vector<MenuItem>* items = bar ? MenuItems(bar->menu) : nullptr;
    if (!items || index < 0 || size_t(index) >= items->size()) return;
    const MenuItem& item = (*items)[size_t(index)];
    if (!item.popup) {
        if (!(item.state & (MF_GRAYED | MF_DISABLED))) SendCommandLater(dialog, item.id);
        return;
    }
    HMENU popup = item.popup;
    SendToDialog(d, WM_INITMENUPOPUP, WPARAM(popup), MAKELPARAM(index, FALSE));
    if (!Live(dialog)) return;
    auto* view = new QMenu(anchor);
    view->setAttribute(Qt::WA_DeleteOnClose);
    Populate(view, popup, dialog);
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, 0)) : QPoint();
    view->popup(at - QPoint(0, view->sizeHint().height()));
}

}  // namespace platform

using namespace platform;

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    const ResourceEntry* e = FindEntry(instance, name, RT_MENU);
    if (!e) return nullptr;
    HMENU menu = ParseMenu(static_cast<const uint8_t*>(e->data), e->size);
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
    if (hooks.menuBarFails && hooks.menuBarFails()) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    HMENU menu = nullptr;
    if (info->dwFlags & SHCMBF_EMPTYBAR) {
        menu = NewMenu();
    } else if (info->dwFlags & SHCMBF_HMENU) {
        menu = reinterpret_cast<HMENU>(info->nToolBarId);
        if (!IsMenu(menu)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
    } else {
        menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId));
        if (!menu) return FALSE;
    }
    if (Window* old = Live(parent->menuBar)) {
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
    if (!w || !Live(w->menuBar)) return nullptr;
    return w->menuBar;
}
