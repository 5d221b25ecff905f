// The reader that --verify loads when it is asked for: zxing-cpp behind a C
// entry point, in a module of its own, so that the tool itself starts
// without zxing-cpp and its C++ runtime.
#pragma once

#include <cstdint>

extern "C" {

struct KvadriksReading {
    int32_t read;     // 1 when a QR Code symbol was read
    int32_t length;   // payload bytes in bytes (at most capacity)
    char level;       // 'L', 'M', 'Q' or 'H'
    double width;     // the symbol's width in pixels, from corner to corner
};

// Reads the one QR Code symbol of an 8-bit grey image (0 black, rows of
// width bytes). The payload goes into bytes, at most capacity of them.
typedef void (*KvadriksReadQr)(const uint8_t* grey, int32_t width, int32_t height, char* bytes, int32_t capacity,
                               KvadriksReading* reading);
}

#define KVADRIKS_READ_QR "kvadriks_read_qr"
