// Wide text of the platform (clipboard, edit field) to and from CurrentText's
// bytes in the device's code page, through buffers of 4096 units.
#pragma once

#include <cstddef>
#include <string>

// Units of each conversion buffer, the terminating zero included.
constexpr int kTextBufferUnits = 4096;

struct DeviceText {
    std::string bytes;
    bool cut = false;       // the text did not fit; bytes holds its longest whole-character start
    bool replaced = false;  // characters the code page cannot hold became its default character
};

// length units of wide text, up to its first zero. A text whose bytes do not
// fit 4095 bytes is cut after the last whole character that fits.
DeviceText WideToDevice(const char16_t* text, size_t length);

// The bytes as wide text; false when they need more than 4095 units.
bool DeviceToWide(const std::string& bytes, std::u16string& wide);
