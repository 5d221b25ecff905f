// Reads the program's resource bytes back into plain fields, so the tests
// can compare them with what the windows need. Every reader refuses data
// that runs past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace resreader {

struct Control {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint16_t classAtom = 0;  // 0x0080 button, 0x0081 edit, 0x0082 static
    std::u16string text;
    uint16_t bitmap = 0;     // the picture's bitmap id instead of a text
};

struct Dialog {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t menu = 0;
    uint16_t windowClass = 0;
    std::u16string caption;
    uint16_t pointSize = 0;
    std::u16string typeface;
    std::vector<Control> controls;
};

// DLGTEMPLATE with DS_SETFONT and its items.
std::optional<Dialog> ReadDialog(const uint8_t* data, size_t size);

// A menu resource as an indented listing, one item a line, in UTF-8:
// "text >" a popup, "id text" a command, "-" a separator. Nothing when an
// end flag is missing or misplaced, or bytes follow the last item.
std::optional<std::string> MenuListing(const uint8_t* data, size_t size);

// The fields of a BITMAPINFOHEADER at the start of a DIB.
struct DibHeader {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
};
std::optional<DibHeader> ReadDibHeader(const uint8_t* data, size_t size);

// Bytes a DIB of this header needs: header, palette, rows padded to 4
// bytes; with andMask, the 1-bit mask rows of an icon image as well.
size_t DibBytes(const DibHeader& h, bool andMask);

std::string Utf8(const std::u16string& text);

}  // namespace resreader
