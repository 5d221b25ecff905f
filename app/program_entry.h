// The program's entry: one instance, the start-up text, the about window at
// the first start, then the main window until the user leaves.
#pragma once

#include "app/platform/windows.h"

// The name another running instance holds.
inline constexpr const WCHAR* kInstanceEventName = u"Quorvantis!";
