// Small resources in the device's binary formats, for the platform's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/platform/windows.h"

namespace testres {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order, so 0x1234 is stored as 34 12.
inline void PutWord(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The low word goes first, so 0x11223344 is stored as 44 33 22 11.
inline void PutDword(Bytes& b, uint32_t v) {
    PutWord(b, uint16_t(v));
    PutWord(b, uint16_t(v >> 16));
}
// No length is stored: the zero word ends the text, and an empty string is that single word.
inline void PutString(Bytes& b, std::u16string_view s) {
    for (char16_t c : s) PutWord(b, c);
    PutWord(b, 0);
}
// Counts from the start of b, so b must hold the template from its first byte. A size of 50 grows
// to 52; a multiple of 4 stays.
inline void Align4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}

// A menu item: a command (id, text), a separator (id 0, no text), or a popup.
struct Item {
    std::u16string text;
    uint16_t id = 0;
    std::vector<Item> popup;
    // Decides which layout PutItems writes; the id of a popup is not written.
    bool isPopup = false;
};
inline Item Cmd(uint16_t id, std::u16string text) { return {std::move(text), id, {}, false}; }
inline Item Sep() { return {u"", 0, {}, false}; }
inline Item Pop(std::u16string text, std::vector<Item> items) { return {std::move(text), 0, std::move(items), true}; }

// The last item of each level carries MF_END, and a popup's own items follow directly after its
// text. An empty list writes nothing, not even an end mark, so a popup needs at least one item for
// its level to be closed.
inline void PutItems(Bytes& b, const std::vector<Item>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        uint16_t end = i + 1 == items.size() ? MF_END : 0;
        const Item& item = items[i];
        if (item.isPopup) {
            PutWord(b, uint16_t(MF_POPUP | end));
            PutString(b, item.text);
            PutItems(b, item.popup);
        } else {
            PutWord(b, end);
            PutWord(b, item.id);
            PutString(b, item.text);
        }
    }
}
inline Bytes Menu(const std::vector<Item>& popups) {
    Bytes b;
    PutWord(b, 0);
    PutWord(b, 0);
    PutItems(b, popups);
    return b;
}

struct Control {
    uint16_t atom;  // 0x80 button, 0x81 edit, 0x82 static
    uint16_t id;
    std::u16string text;
    int16_t x, y, cx, cy;
    uint32_t style;
    // Zero or more replaces the text by 0xFFFF and this id; a negative value keeps the text.
    int bitmap = -1;  // a static picture's bitmap id
};
inline Bytes Dialog(uint32_t style, uint32_t exStyle, int16_t cx, int16_t cy, std::u16string_view caption,
                    const std::vector<Control>& controls) {
    Bytes b;
    // The flag is forced because a point size and typeface follow the caption below. Without it a
    // reader would take those words for the first control.
    PutDword(b, style | DS_SETFONT);
    PutDword(b, exStyle);
    PutWord(b, uint16_t(controls.size()));
    PutWord(b, 0);
    PutWord(b, 0);
    PutWord(b, uint16_t(cx));
    PutWord(b, uint16_t(cy));
    PutWord(b, 0);  // menu
    PutWord(b, 0);  // class
    PutString(b, caption);
    PutWord(b, 9);
    PutString(b, u"MS UI Gothic");
    for (const Control& c : controls) {
        // Each control starts on a 4-byte boundary, and the texts before it can leave the size at
        // any even number.
        Align4(b);
        PutDword(b, c.style);
        PutDword(b, 0);
        PutWord(b, uint16_t(c.x));
        PutWord(b, uint16_t(c.y));
        PutWord(b, uint16_t(c.cx));
        PutWord(b, uint16_t(c.cy));
        PutWord(b, c.id);
        // Says that the next word is a class atom and not the first letter of a class name.
        PutWord(b, 0xFFFF);
        PutWord(b, c.atom);
        if (c.bitmap >= 0) {
            PutWord(b, 0xFFFF);
            PutWord(b, uint16_t(c.bitmap));
        } else {
            PutString(b, c.text);
        }
        PutWord(b, 0);
    }
    return b;
}

// A packed DIB, bottom-up: bits 1 (two-entry palette: black, white), 16
// (5-5-5) or 24; pixel(x, y) gives 0xRRGGBB (1 bit: 0 black, else white).
template <class Pixel>
Bytes Dib(int width, int height, int bits, Pixel pixel) {
    Bytes b;
    PutDword(b, 40);
    PutDword(b, uint32_t(width));
    PutDword(b, uint32_t(height));
    PutWord(b, 1);
    PutWord(b, uint16_t(bits));
    PutDword(b, 0);
    // Rows are padded to whole 32-bit units: 10 pixels at 24 bits need 30 bytes and take 32.
    int stride = ((width * bits + 31) / 32) * 4;
    PutDword(b, uint32_t(stride * height));
    PutDword(b, 3780);
    PutDword(b, 3780);
    PutDword(b, bits == 1 ? 2 : 0);
    PutDword(b, 0);
    if (bits == 1) {
        PutDword(b, 0x000000);
        PutDword(b, 0xFFFFFF);
    }
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(size_t(stride), 0);
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixel(x, y);
            if (bits == 1) {
                // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1.
                if (p) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            } else if (bits == 16) {
                // Keeps the top five bits of each channel: 0xFF8000 gives 31, 16 and 0, stored as
                // 0x7E00.
                uint16_t v = uint16_t((((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) | ((p >> 3) & 31));
                row[size_t(x * 2)] = uint8_t(v);
                row[size_t(x * 2 + 1)] = uint8_t(v >> 8);
            } else {
                row[size_t(x * 3)] = uint8_t(p);
                row[size_t(x * 3 + 1)] = uint8_t(p >> 8);
                row[size_t(x * 3 + 2)] = uint8_t(p >> 16);
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// The same as a complete BMP file image.
inline Bytes BmpFile(const Bytes& dib) {
    // Byte 14 is the low byte of the bit count, and only the 1-bit form has a palette, two entries
    // of 4 bytes. The pixels thus start at 62 for 1 bit and at 54 otherwise.
    uint32_t palette = dib.size() > 32 && dib[14] == 1 ? 8 : 0;
    Bytes b{'B', 'M'};
    PutDword(b, uint32_t(14 + dib.size()));
    PutDword(b, 0);
    PutDword(b, 14 + 40 + palette);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

}  // namespace testres
