// The program's resource table: the windows' templates, the menu bars, the
// pictures, the icon, the title string and the high-resolution marker.
#include <iterator>

#include "app/platform/windows.h"
#include "app/resources/artwork.h"
#include "app/resources/resource.h"
#include "app/resources/resource_builder.h"

namespace {

using namespace resources;

// Template coordinates are dialog units, which Windows derives from the dialog's font, so changing
// this face or the size below rescales the x, y, cx and cy of the templates.
constexpr std::u16string_view kFont = u"MS UI Gothic";
constexpr uint16_t kFontSize = 9;
constexpr uint16_t IDC_STATIC = 0xFFFF;  // -1: a control nobody addresses

// ---- Dialog templates ----------------------------------------------------

// About window: the picture fills it, the close button lies over its foot.
const Bytes aboutDialog = BuildDialog({
    .style = WS_POPUP | WS_VISIBLE | WS_BORDER | DS_CENTER | DS_SETFONT,
    .exStyle = 0,
    .x = 0, .y = 0, .cx = 127, .cy = 147,
    .caption = u"",
    .pointSize = kFontSize, .typeface = kFont,
    .controls = {
        {.controlClass = ControlClass::Button, .id = IDC_CLOSE, .text = u"Закрыть",
         .x = 36, .y = 132, .cx = 50, .cy = 14,
         .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER},
        {.controlClass = ControlClass::Static, .id = IDC_STATIC, .text = u"",
         .x = 0, .y = 0, .cx = 127, .cy = 147,
         .style = WS_CHILD | WS_VISIBLE | SS_BITMAP, .bitmap = IDB_ABOUT},
    },
});

// Main window: no controls, the client area is the symbol's.
const Bytes mainDialog = BuildDialog({
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT,
    .exStyle = WS_EX_CAPTIONOKBTN,
    .x = 0, .y = 0, .cx = 156, .cy = 129,
    .caption = u"Квадрикс",
    .pointSize = kFontSize, .typeface = kFont,
    .controls = {},
});

// Edit window: one multi-line field that scrolls sideways instead of wrapping.
const Bytes editDialog = BuildDialog({
    .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
    .exStyle = 0,
    .x = 0, .y = 0, .cx = 156, .cy = 129,
    .caption = u"Редактировать",
    .pointSize = kFontSize, .typeface = kFont,
    .controls = {
        {.controlClass = ControlClass::Edit, .id = IDC_EDIT, .text = u"",
         .x = 1, .y = 1, .cx = 154, .cy = 127,
         .style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE |
                  ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN},
    },
});

// ---- Menu bars -----------------------------------------------------------

const Bytes mainMenu = BuildMenu({
    Popup(u"Опции", {
        Command(IDM_IMPORT_FILE, u"Со&здать из файла"),
        Command(IDM_IMPORT_CLIPBOARD, u"С&оздать из буфера обмена"),
        Separator(),
        Command(IDM_EDIT_CURRENT, u"&Изменить текущий"),
        Command(IDM_SAVE_CURRENT, u"&Сохранить текущий"),
        Command(IDM_STORE_DEFAULT, u"&По умолчанию"),
        Separator(),
        Popup(u"Коррекция ошибок", {
            Command(IDM_LEVEL_H, u"&Максимальная"),
            Command(IDM_LEVEL_Q, u"&Высокая"),
            Command(IDM_LEVEL_M, u"&Средняя"),
            Command(IDM_LEVEL_L, u"&Низкая"),
        }),
        Separator(),
        Command(IDM_EXIT, u"В&ыход"),
    }),
    Popup(u"Справка", {
        Command(IDM_ABOUT, u"&О программе"),
    }),
});

// PopupMenu finds a popup by its position in the bar, so reordering these changes the index it
// needs. An ampersand marks the access key; the two template items start with the same letter and
// therefore mark different ones.
const Bytes editMenu = BuildMenu({
    Popup(u"Опции", {
        Command(IDM_SAVE, u"&Сохранить"),
        Separator(),
        Command(IDM_TEMPLATE_DOCOMO, u"Ш&аблон DoCoMo"),
        Command(IDM_TEMPLATE_SOFTBANK, u"&Шаблон Softbank"),
    }),
    Popup(u"Изменить", {
        Command(IDM_UNDO, u"&Отменить"),
        Command(IDM_CUT, u"&Вырезать"),
        Command(IDM_COPY, u"&Копировать"),
        Command(IDM_PASTE, u"В&ставить"),
    }),
});

// ---- Strings and the marker ----------------------------------------------

const Bytes titleStrings = BuildStringBlock({{IDS_TITLE, u"Квадрикс"}});
const Bytes hiResAware = Word(1);

// ---- Pictures and the icon -----------------------------------------------

constexpr size_t kBitmapFileHeader = 14;  // a bitmap resource is the file without it

// The icon file split the way a resource compiler splits it: the group
// directory names each image by its RT_ICON id (1, 2, ...).
constexpr size_t kIconCount = 6;

// The directory bytes are owned here, while the images are pointers into the icon file, which must
// outlive this object. A slot without an image keeps a null pointer and size 0.
struct IconResources {
    Bytes group;
    const unsigned char* image[kIconCount] = {};
    DWORD size[kIconCount] = {};
};

// Reads a little-endian number of up to 4 bytes, highest byte first: for 34 12 it takes 0x12, then
// 0x12 << 8 | 0x34 = 0x1234. The caller has to check that the bytes lie inside the file.
uint32_t Read(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Walks the 16-byte entries after the file's 6-byte header and writes a group directory with
// 14-byte entries, in which a 2-byte id replaces the 4-byte file offset. Six images yield 6 + 6 *
// 14 = 90 bytes of directory.
IconResources SplitIcon(const unsigned char* ico, size_t icoSize) {
    IconResources out;
    size_t count = icoSize >= 6 ? Read(ico + 4, 2) : 0;
    // A table with more images than slots, or one running past the file's end, counts as empty and
    // leaves just the 6-byte directory header. Six images need at least 6 + 96 = 102 bytes.
    if (count > kIconCount || 6 + 16 * count > icoSize) count = 0;
    auto put = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.group.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(0, 2);  // reserved
    put(1, 2);  // icons
    put(static_cast<uint32_t>(count), 2);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = ico + 6 + 16 * i;
        uint32_t bytes = Read(entry + 8, 4);
        uint32_t offset = Read(entry + 12, 4);
        // The offset is tested first so that the subtraction cannot wrap. In a 1000-byte file,
        // offset 900 leaves 100 bytes, so a claimed 200 drops the image.
        if (offset > icoSize || bytes > icoSize - offset) bytes = offset = 0;
        out.group.insert(out.group.end(), entry, entry + 12);  // width ... bytesInRes
        // Ids start at 1 in table order; IconImage relies on the same numbering.
        put(static_cast<uint32_t>(i + 1), 2);
        out.image[i] = bytes ? ico + offset : nullptr;
        out.size[i] = bytes;
    }
    return out;
}

const IconResources programIcon = SplitIcon(artwork::programIco, artwork::programIcoSize);

// Keeps a pointer into bytes, not a copy, so the vector has to outlive the entry and keep its
// size. A temporary must not be passed.
ResourceEntry Entry(LPCWSTR type, uint16_t id, const Bytes& bytes) {
    return {type, MAKEINTRESOURCEW(id), bytes.data(), static_cast<DWORD>(bytes.size())};
}

// Pointer and size both move by 14 bytes, so the data starts at the bitmap's info header. The file
// must be at least that long, or the unsigned size would wrap.
ResourceEntry Bitmap(uint16_t id, const unsigned char* file, size_t size) {
    return {RT_BITMAP, MAKEINTRESOURCEW(id), file + kBitmapFileHeader, static_cast<DWORD>(size - kBitmapFileHeader)};
}

ResourceEntry IconImage(size_t index) {
    return {RT_ICON, MAKEINTRESOURCEW(index + 1), programIcon.image[index], programIcon.size[index]};
}

}  // namespace

// Stands after the constants it uses because objects of one source file are initialised in order
// of definition, and the entries copy pointers and sizes at that moment. The IconImage calls cover
// indexes 0 to 5, so a change of kIconCount needs a matching change here.
const ResourceEntry g_programResources[] = {
    Entry(RT_DIALOG, IDD_ABOUT, aboutDialog),
    Entry(RT_DIALOG, IDD_MAIN, mainDialog),
    Entry(RT_DIALOG, IDD_EDIT, editDialog),
    Entry(RT_MENU, IDR_MAIN_MENU, mainMenu),
    Entry(RT_MENU, IDR_EDIT_MENU, editMenu),
    Bitmap(IDB_PLACEHOLDER, artwork::placeholderBmp, artwork::placeholderBmpSize),
    Bitmap(IDB_ABOUT, artwork::aboutBmp, artwork::aboutBmpSize),
    Entry(RT_GROUP_ICON, IDI_PROGRAM, programIcon.group),
    IconImage(0), IconImage(1), IconImage(2), IconImage(3), IconImage(4), IconImage(5),
    Entry(RT_STRING, StringBlockOf(IDS_TITLE), titleStrings),
    {u"CEUX", u"HI_RES_AWARE", hiResAware.data(), static_cast<DWORD>(hiResAware.size())},
};
const size_t g_programResourceCount = std::size(g_programResources);
