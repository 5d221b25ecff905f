// The soft input panel: an on-screen keyboard docked above the menu bar.
#pragma once

#include "app/platform/windows.h"

#define SIPF_OFF 0x00000000u
#define SIPF_ON 0x00000001u
#define SIPF_DOCKED 0x00000002u
#define SIPF_LOCKED 0x00000004u

// Raising or lowering the panel sends WM_WININICHANGE with this to every
// top-level window.
#define SPI_SETSIPINFO 224
#define SPI_GETSIPINFO 225

// The device's record is 48 bytes; cbSize may be 48 or sizeof.
struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop;
    RECT rcSipRect;
    DWORD dwImDataSize;
    void* pvImData;
};
#define SIPINFO_DEVICE_SIZE 48

// rcSipRect is the panel's place whether it is up or not; rcVisibleDesktop
// ends at the panel's top when it is up, at the menu bar when it is down.
BOOL SipGetInfo(SIPINFO* info);
