// The dialog template's fields, read with bounds.
#include "app/platform/dialog_template.h"
#include "app/platform/internal.h"

namespace platform {

namespace {

// A menu, class or title field: 0, 0xFFFF + ordinal, or a string.
void SkipNameOrOrdinal(ByteReader& r, std::u16string* text, int* ordinal) {
    if (!r.Has(2)) {
        r.ok = false;
        return;
    }
    uint16_t first = uint16_t(r.data[r.pos] | (r.data[r.pos + 1] << 8));
    if (first == 0xFFFF) {
        r.Word();
        int value = r.Word();
        if (ordinal) *ordinal = value;
    } else {
        std::u16string s = r.String();
        if (text) *text = s;
    }
}

}  // namespace

bool ParseTemplate(const DLGTEMPLATE* dialogTemplate, DialogTemplateData* out) {
    // A template carries no size of its own: one from a resource is read
    // within the resource, any other within bounds no real template nears.
    size_t size = ResourceSizeAt(dialogTemplate);
    ByteReader r{reinterpret_cast<const uint8_t*>(dialogTemplate), size ? size : size_t(1) << 16};
    out->style = r.Dword();
    if ((out->style & 0xFFFF0000u) == 0xFFFF0000u) return false;  // the extended form is not offered
    out->exStyle = r.Dword();
    int count = r.Word();
    out->x = r.Short();
    out->y = r.Short();
    out->cx = r.Short();
    out->cy = r.Short();
    SkipNameOrOrdinal(r, nullptr, nullptr);  // menu
    SkipNameOrOrdinal(r, nullptr, nullptr);  // class
    out->title = r.String();
    if (out->style & DS_SETFONT) {
        out->pointSize = r.Word();
        out->face = r.String();
    }
    for (int i = 0; i < count && r.ok; ++i) {
        r.Align(4);
        ItemTemplate item;
        item.style = r.Dword();
        item.exStyle = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Short();
        int atom = -1;
        SkipNameOrOrdinal(r, &item.className, &atom);
        if (atom >= 0) item.classAtom = uint16_t(atom);
        SkipNameOrOrdinal(r, &item.title, &item.titleOrdinal);
        uint16_t extra = r.Word();
        r.pos += extra;
        out->items.push_back(std::move(item));
    }
    return r.ok && out->cx >= 0 && out->cy >= 0;
}

}  // namespace platform
