// The artwork files, embedded at build time (see embed_files.cmake). The
// bitmaps are whole .bmp files, the icon a whole .ico file.
#pragma once

#include <cstddef>

namespace artwork {
extern const unsigned char placeholderBmp[];
extern const size_t placeholderBmpSize;
extern const unsigned char aboutBmp[];
extern const size_t aboutBmpSize;
extern const unsigned char programIco[];
extern const size_t programIcoSize;
}  // namespace artwork
