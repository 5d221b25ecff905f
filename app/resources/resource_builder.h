// Builds resource bytes in the binary layout a resource compiler emits
// (little-endian, UTF-16 texts), so that resources.cpp reads like a script.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace resources {

using Bytes = std::vector<uint8_t>;

// Class atoms of the predefined control classes.
enum class ControlClass : uint16_t { Button = 0x0080, Edit = 0x0081, Static = 0x0082 };

// One control of a dialog template. A picture control names its bitmap by
// id (bitmap != 0) instead of a title text.
struct DialogControl {
    ControlClass controlClass;
    uint16_t id;
    std::u16string_view text;
    int16_t x, y, cx, cy;
    uint32_t style;
    uint32_t exStyle = 0;
    uint16_t bitmap = 0;
};

// A dialog template with DS_SETFONT: its font is always written.
struct DialogTemplate {
    uint32_t style;
    uint32_t exStyle;
    int16_t x, y, cx, cy;
    std::u16string_view caption;
    uint16_t pointSize;
    std::u16string_view typeface;
    std::initializer_list<DialogControl> controls;
};

Bytes BuildDialog(const DialogTemplate& dialog);

// One item of a menu: a command, a separator, or a popup with its items.
struct MenuItem {
    enum class Kind { Command, Separator, Popup } kind;
    uint16_t id;
    std::u16string_view text;
    std::vector<MenuItem> items;
};

inline MenuItem Command(uint16_t id, std::u16string_view text) { return {MenuItem::Kind::Command, id, text, {}}; }
inline MenuItem Separator() { return {MenuItem::Kind::Separator, 0, u"", {}}; }
inline MenuItem Popup(std::u16string_view text, std::vector<MenuItem> items) {
    return {MenuItem::Kind::Popup, 0, text, std::move(items)};
}

// The menu bar's top-level popups, in order.
Bytes BuildMenu(const std::vector<MenuItem>& popups);

// One string-table block holding the given (id, text) pairs; every id must
// fall into the same block of 16.
struct StringEntry {
    uint16_t id;
    std::u16string_view text;
};
Bytes BuildStringBlock(std::initializer_list<StringEntry> strings);

// Block number (the resource name) of a string id.
constexpr uint16_t StringBlockOf(uint16_t id) { return static_cast<uint16_t>((id >> 4) + 1); }

Bytes Word(uint16_t value);

}  // namespace resources
