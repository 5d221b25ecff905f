// The shell's global state. Each item lives for the whole process and is
// touched only on the user-interface thread.
#pragma once

#include <string>

#include "encoder/qr_encoder.h"
#include "app/platform/windows.h"

// The one current text: bytes in the device's code page (CP_ACP), possibly
// with CR LF line breaks. Shorter than 3 bytes, it has no symbol.
extern std::string CurrentText;

// The level of every paint and save: L at every start, never stored.
extern ErrorCorrectionLevel CurrentLevel;

// The program's module instance, given at entry; every resource load uses it.
extern HINSTANCE ProgramInstance;
