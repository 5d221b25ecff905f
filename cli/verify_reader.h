// The reader that --verify loads when it is asked for: zxing-cpp and libpng
// behind C entry points, in a module of its own, so that the tool itself
// starts without them and zxing-cpp's C++ runtime.
#pragma once

#include <cstddef>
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

// A PNG's pixels as 8-bit grey, composed over white as on paper; above 4
// pixels a module (*scale on entry) sampled down to 2 a module inside each
// module, *scale then the new pixels per module. 1 with *pixels from malloc
// (the caller frees it), 0 when the image does not read.
typedef int32_t (*KvadriksGreyOfPng)(const uint8_t* data, size_t size, int32_t* scale, uint8_t** pixels,
                                     int32_t* width, int32_t* height);
}

#define KVADRIKS_READ_QR "kvadriks_read_qr"
#define KVADRIKS_GREY_OF_PNG "kvadriks_grey_of_png"
