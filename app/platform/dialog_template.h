// The classic dialog template (DLGTEMPLATE and its items) as read from a
// resource or from memory.
#pragma once

#include <string>
#include <vector>

#include "app/platform/windows.h"

namespace platform {

struct ItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    uint16_t classAtom = 0;
    std::u16string className;
    std::u16string title;
    int titleOrdinal = -1;
};

struct DialogTemplateData {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::u16string title;
    int pointSize = 9;
    std::u16string face = u"MS UI Gothic";
    std::vector<ItemTemplate> items;
};

// False for a malformed template or the extended form.
bool ParseTemplate(const DLGTEMPLATE* dialogTemplate, DialogTemplateData* out);

}  // namespace platform
