// The soft input panel's place and state, as the program asks for them.
#include "app/platform/internal.h"

using namespace platform;

BOOL SipGetInfo(SIPINFO* info) {
    if (!info || (info->cbSize != SIPINFO_DEVICE_SIZE && info->cbSize != sizeof(SIPINFO))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Metrics& m = ScreenMetrics();
    bool up = PanelIsUp();
    info->fdwFlags = SIPF_DOCKED | (up ? SIPF_ON : 0);
    info->rcVisibleDesktop = RECT{0, m.DesktopTop(), m.width, up ? m.PanelTop() : m.DesktopBottom()};
    info->rcSipRect = RECT{0, m.PanelTop(), m.width, m.DesktopBottom()};
    info->dwImDataSize = 0;
    return TRUE;
}
