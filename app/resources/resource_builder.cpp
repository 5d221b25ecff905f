/*
 * Turns descriptions of dialogs, menus and strings into flat bytes, field by field in the order
 * the Windows resource formats fix. Each Build function lends its own empty vector to a Writer by
 * reference, so the vector's size doubles as the write position that padding is measured from. The
 * texts are read during the call, and the returned bytes keep no views of them.
 */
#include "app/resources/resource_builder.h"

namespace resources {
namespace {

// Menu item option flags.
constexpr uint16_t kMfPopup = 0x0010;
constexpr uint16_t kMfEnd = 0x0080;

class Writer {
public:
    explicit Writer(Bytes& out) : out(out) {}
    void Word(uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(static_cast<uint16_t>(v));
        Word(static_cast<uint16_t>(v >> 16));
    }
    void Short(int16_t v) { Word(static_cast<uint16_t>(v)); }
    // Zero-terminated UTF-16.
    void Text(std::u16string_view text) {
        for (char16_t c : text) Word(c);
        Word(0);
    }
    // Pads relative to the start of the vector: 78 bytes become 80, and 80 stay 80.
    void Align4() {
        while (out.size() % 4 != 0) out.push_back(0);
    }

private:
    Bytes& out;
};

// Writes the tree depth first, a popup's items directly after its text. No count is stored, so
// kMfEnd on the last item of each list is what tells a reader that the level is over.
void WriteMenuItems(Writer& w, const std::vector<MenuItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        uint16_t end = i + 1 == items.size() ? kMfEnd : 0;
        switch (item.kind) {
        case MenuItem::Kind::Popup:
            w.Word(kMfPopup | end);
            w.Text(item.text);
            WriteMenuItems(w, item.items);
            break;
        case MenuItem::Kind::Command:
            w.Word(end);
            w.Word(item.id);
            w.Text(item.text);
            break;
        case MenuItem::Kind::Separator:
            w.Word(end);
            w.Word(0);
            w.Text(u"");
            break;
        }
    }
}

}  // namespace

Bytes BuildDialog(const DialogTemplate& d) {
    Bytes out;
    Writer w(out);
    w.Dword(d.style);
    w.Dword(d.exStyle);
    w.Word(static_cast<uint16_t>(d.controls.size()));
    w.Short(d.x);
    w.Short(d.y);
    w.Short(d.cx);
    w.Short(d.cy);
    w.Word(0);  // no menu
    w.Word(0);  // default dialog class
    w.Text(d.caption);
    w.Word(d.pointSize);
    w.Text(d.typeface);
    for (const DialogControl& c : d.controls) {
        w.Align4();
        w.Dword(c.style);
        w.Dword(c.exStyle);
        w.Short(c.x);
        w.Short(c.y);
        w.Short(c.cx);
        w.Short(c.cy);
        w.Word(c.id);
        // 0xFFFF announces a number in place of a text: here the class atom, below the bitmap id.
        w.Word(0xFFFF);
        w.Word(static_cast<uint16_t>(c.controlClass));
        if (c.bitmap != 0) {
            w.Word(0xFFFF);
            w.Word(c.bitmap);
        } else {
            w.Text(c.text);
        }
        w.Word(0);  // no creation data
    }
    return out;
}

Bytes BuildMenu(const std::vector<MenuItem>& popups) {
    Bytes out;
    Writer w(out);
    w.Word(0);  // versionNumber
    w.Word(0);  // offset
    WriteMenuItems(w, popups);
    return out;
}

Bytes BuildStringBlock(std::initializer_list<StringEntry> strings) {
    std::u16string_view slots[16];
    // The low four bits pick the slot: id 18 lands in slot 2, and a repeated id keeps its last
    // text.
    for (const StringEntry& s : strings) slots[s.id & 15] = s.text;
    Bytes out;
    Writer w(out);
    for (std::u16string_view text : slots) {
        // A length precedes the units and no zero ends them, so Text does not fit here. An
        // unfilled slot still writes its zero length, because a reader counts slots to find an id.
        w.Word(static_cast<uint16_t>(text.size()));
        for (char16_t c : text) w.Word(c);
    }
    return out;
}

Bytes Word(uint16_t value) {
    Bytes out;
    Writer(out).Word(value);
    return out;
}

}  // namespace resources
