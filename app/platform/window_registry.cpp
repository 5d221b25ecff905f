// Every window the platform made, by handle: a handle is live until its
// window is forgotten, and a remembered one tells a window from a later one
// at the same address.
#include <set>

#include "app/platform/internal.h"

namespace platform {

namespace {

std::set<Window*>& Windows() {
    static std::set<Window*> windows;
    return windows;
}

}  // namespace

Window* NewWindow(WindowKind kind) {
    static uint64_t serials = 0;
    Window* w = new Window;
    w->kind = kind;
    w->serial = ++serials;
    Windows().insert(w);
    return w;
}

void ForgetWindow(Window* w) {
    Windows().erase(w);
    delete w;
}

Window* Live(HWND window) {
    Window* w = reinterpret_cast<Window*>(window);
    if (w && Windows().count(w)) return w;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

HWND Handle(Window* window) { return reinterpret_cast<HWND>(window); }

LaterWindow Remember(HWND window) {
    Window* w = Live(window);
    return w ? LaterWindow{window, w->serial} : LaterWindow{};
}

Window* Recall(const LaterWindow& later) {
    Window* w = reinterpret_cast<Window*>(later.handle);
    return w && Windows().count(w) && w->serial == later.serial ? w : nullptr;
}

}  // namespace platform
