/*
 * Turns the raw bytes of dialog, menu and bitmap resources into plain values that tests can
 * compare. A bounds-checked cursor does the reading for all three: once a read runs past the end
 * it stays failed and gives zeros, so the parsers read straight on and check at the end. Dialogs
 * and menus must use up their bytes exactly, while the bitmap header is read alone and DibBytes
 * works out from it how long the whole picture should be.
 */
#include "tests/app/resources/resource_reader.h"

namespace resreader {
namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool ok() const { return good; }
    bool AtEnd() const { return pos == size; }
    uint16_t Word() {
        if (pos + 2 > size) return Fail();
        uint16_t v = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint32_t Dword() {
        // The low word is read in a statement of its own, because the order of two reads within
        // one expression would not be fixed.
        uint32_t lo = Word();
        return lo | static_cast<uint32_t>(Word()) << 16;
    }
    // Gives 0 near the end without marking a failure; the read that follows does that.
    uint16_t Peek() const {
        return pos + 2 <= size ? static_cast<uint16_t>(data[pos] | data[pos + 1] << 8) : 0;
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    std::u16string Text() {
        std::u16string s;
        // A text without its closing zero ends here through the failed read, so the loop cannot
        // run on.
        while (good) {
            char16_t c = Word();
            if (!good || c == 0) break;
            s += c;
        }
        return s;
    }
    // Counts from the start of the data. It may step past the end, which the next read or AtEnd
    // then notices.
    void Align4() { pos = (pos + 3) & ~size_t{3}; }

private:
    uint16_t Fail() {
        good = false;
        // Moves to the end so that later reads fail as well; the flag is never set back.
        pos = size;
        return 0;
    }
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool good = true;
};

// Reads one level and calls itself for each popup. It succeeds only at an item with the end flag
// 0x80, so a level without one runs into the end of the data and fails.
bool ReadItems(Reader& r, int depth, std::string& out) {
    for (;;) {
        uint16_t option = r.Word();
        // Only the popup flag 0x10 and the end flag 0x80 are accepted, so a checked or grayed item
        // is refused.
        if (!r.ok() || (option & ~0x0090u) != 0) return false;
        out.append(2 * depth, ' ');
        if (option & 0x0010) {
            out += Utf8(r.Text()) + " >\n";
            if (!ReadItems(r, depth + 1, out)) return false;
        } else {
            uint16_t id = r.Word();
            std::u16string text = r.Text();
            out += id == 0 && text.empty() ? std::string("-") : std::to_string(id) + " " + Utf8(text);
            out += "\n";
        }
        // Comes before the end flag is looked at, so an item cut off in its text is not taken for
        // a proper last one.
        if (!r.ok()) return false;
        if (option & 0x0080) return true;
    }
}

}  // namespace

// Encodes each UTF-16 unit by itself in one to three bytes: U+041E becomes D0 9E.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<Dialog> ReadDialog(const uint8_t* data, size_t size) {
    Reader r(data, size);
    Dialog d;
    d.style = r.Dword();
    d.exStyle = r.Dword();
    uint16_t count = r.Word();
    d.x = r.Short(), d.y = r.Short(), d.cx = r.Short(), d.cy = r.Short();
    d.menu = r.Word();
    d.windowClass = r.Word();
    d.caption = r.Text();
    d.pointSize = r.Word();
    d.typeface = r.Text();
    // The count comes from the data, so a failed read also ends the loop.
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        r.Align4();
        Control c;
        c.style = r.Dword();
        c.exStyle = r.Dword();
        c.x = r.Short(), c.y = r.Short(), c.cx = r.Short(), c.cy = r.Short();
        c.id = r.Word();
        if (r.Word() != 0xFFFF) return std::nullopt;  // only predefined classes here
        c.classAtom = r.Word();
        // 0xFFFF in place of the first letter means that a picture's id follows instead of a text.
        if (r.Peek() == 0xFFFF) {
            r.Word();
            c.bitmap = r.Word();
        } else {
            c.text = r.Text();
        }
        if (r.Word() != 0) return std::nullopt;  // creation data
        d.controls.push_back(c);
    }
    if (!r.ok() || !r.AtEnd()) return std::nullopt;
    return d;
}

std::optional<std::string> MenuListing(const uint8_t* data, size_t size) {
    Reader r(data, size);
    if (r.Word() != 0 || r.Word() != 0) return std::nullopt;
    std::string out;
    if (!ReadItems(r, 0, out) || !r.AtEnd()) return std::nullopt;
    return out;
}

std::optional<DibHeader> ReadDibHeader(const uint8_t* data, size_t size) {
    Reader r(data, size);
    DibHeader h;
    h.headerSize = r.Dword();
    // Kept signed because a negative height marks a picture stored from the top down.
    h.width = static_cast<int32_t>(r.Dword());
    h.height = static_cast<int32_t>(r.Dword());
    h.planes = r.Word();
    h.bitCount = r.Word();
    h.compression = r.Dword();
    r.Dword();  // image size
    r.Dword();  // resolution
    r.Dword();
    h.coloursUsed = r.Dword();
    r.Dword();  // important colours
    if (!r.ok() || h.headerSize != 40) return std::nullopt;
    return h;
}

// For an icon image the height covers colours and mask together, so half of it counts as rows. A
// 16-pixel icon with 256 colours has 40 + 1024 + 16 * 16 + 16 * 4 = 1384 bytes.
size_t DibBytes(const DibHeader& h, bool andMask) {
    size_t width = static_cast<size_t>(h.width);
    size_t rows = static_cast<size_t>(h.height < 0 ? -h.height : h.height);
    if (andMask) rows /= 2;
    size_t palette = h.bitCount <= 8 ? (h.coloursUsed ? h.coloursUsed : size_t{1} << h.bitCount) * 4 : 0;
    size_t stride = (width * h.bitCount + 31) / 32 * 4;
    size_t maskStride = (width + 31) / 32 * 4;
    return h.headerSize + palette + rows * stride + (andMask ? rows * maskStride : 0);
}

}  // namespace resreader
