// The module bytes of libqrencode's QRcode: bit 0 dark, the other bits what
// the module is, worked out from the symbol's geometry alone.
#pragma once

#include <cstdint>

namespace qrcompat {

enum ModuleByte : uint8_t {
    kDark = 0x01,
    kErrorCorrection = 0x02,
    kFormat = 0x84,
    kVersion = 0x88,
    kTiming = 0x90,
    kAlignment = 0xA0,
    kFinder = 0xC0,
    kDarkModule = 0x81,  // the one dark module beside the lower-left finder
    kNonData = 0x80,
};

// QR Code of version 1-40 at a level (0-3) from an encoder's matrix of
// stride bytes a row (ModuleFlags): out gets side x side bytes. The
// modules of the data codewords along the placement path are data, the rest
// (check codewords and remainder bits) error correction.
void DescribeQrModules(int32_t version, int32_t level, const uint8_t* matrix, int32_t stride, uint8_t* out);
// Micro QR M1-M4, the same way.
void DescribeMicroQrModules(int32_t version, int32_t dataBits, const uint8_t* matrix, int32_t stride, uint8_t* out);

}  // namespace qrcompat
