/*
 * Converts text between UTF-16 and the device's code page through stack buffers of
 * kTextBufferUnits. WideToDevice first tries the whole text in one call and, if that fails,
 * searches for the longest start that fits. DeviceToWide has no such fallback: it returns false
 * and leaves its output untouched.
 */
#include "app/device_text.h"

#include <algorithm>

#include "app/platform/windows.h"

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Bytes of the first count units, without a terminating zero.
int DeviceBytes(const std::u16string& text, int count) {
    if (count == 0) return 0;
    return WideCharToMultiByte(CP_ACP, 0, text.c_str(), count, nullptr, 0, nullptr, nullptr);
}

}  // namespace

DeviceText WideToDevice(const char16_t* text, size_t length) {
    std::u16string source(text, std::find(text, text + length, u'\0'));
    DeviceText result;
    char buffer[kTextBufferUnits];
    BOOL replaced = FALSE;
    int written = WideCharToMultiByte(CP_ACP, 0, source.c_str(), -1, buffer, kTextBufferUnits, nullptr, &replaced);
    if (written > 0) {
        result.replaced = replaced != FALSE;
        result.bytes.assign(buffer);
        return result;
    }
    // Too long: the longest start that fits with its zero, ended on a whole
    // character (a double-byte character is one unit; a surrogate pair is not split).
    int low = 0;
    int high = static_cast<int>(std::min(source.size(), static_cast<size_t>(kTextBufferUnits - 1)));
    while (low < high) {
        // Rounding up guarantees progress: with low 4 and high 5 the middle is 5, while rounding
        // down would give 4 and repeat forever.
        int middle = (low + high + 1) / 2;
        int bytes = DeviceBytes(source, middle);
        if (bytes > 0 && bytes <= kTextBufferUnits - 1)
            low = middle;
        else
            high = middle - 1;
    }
    if (low > 0 && IsHighSurrogate(source[static_cast<size_t>(low) - 1])) --low;
    written = low > 0 ? WideCharToMultiByte(CP_ACP, 0, source.c_str(), low, buffer, kTextBufferUnits - 1, nullptr,
                                            &replaced)
                      : 0;
    result.bytes.assign(buffer, static_cast<size_t>(std::max(written, 0)));
    result.cut = true;
    // The second conversion overwrote the flag, so only a replacement inside the kept start
    // counts, not one in the part cut off.
    result.replaced = written > 0 && replaced != FALSE;
    return result;
}

bool DeviceToWide(const std::string& bytes, std::u16string& wide) {
    WCHAR buffer[kTextBufferUnits];
    int written = MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, buffer, kTextBufferUnits);
    if (written <= 0) return false;
    wide.assign(buffer);
    return true;
}
