// Oracles for Micro QR, rMQR and structured append: zxing-cpp 2.x built for
// WebAssembly (npm zxing-wasm), run with node, reads all three; the
// distribution's zxing-cpp reads Micro QR.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "encoder/qr_family.h"
#include "tests/support/qr_decode.h"

namespace testsupport {

struct WasmSymbol {
    std::string format;   // "QRCode", "MicroQRCode", "RMQRCode"
    std::string ecLevel;  // "L", "M", "Q", "H"
    std::string version;  // "M3", "R11x27", "7"
    int sequenceSize = -1;
    int sequenceIndex = -1;
    std::string sequenceId;  // QR Code: the parity byte in decimal
    std::string bytes;    // the payload as the symbol holds it
    std::string text;     // UTF-8: the bytes read in the character set of the ECI (else ISO 8859-1)
};

// Whether the reader can run here: node was found when the build was configured.
bool WasmReaderConfigured();

// Reads every image in one node run; per image the symbols found. Nothing
// when the reader could not be run at all (then `error` says why).
std::optional<std::vector<std::vector<WasmSymbol>>> ReadWithWasm(const std::vector<GreyImage>& images,
                                                                 std::string* error = nullptr);

// The distribution's zxing-cpp on one Micro QR symbol: the payload bytes
// and, when asked, the level it reports; nothing when not read.
std::optional<std::string> DecodeMicroQr(const GreyImage& image, std::string* ecLevel = nullptr);

// A matrix of width x height modules (row-major, true = dark) as an image.
GreyImage RenderMatrix(const std::vector<bool>& dark, int width, int height, int quiet = 2, int scale = 4);

// A finished Micro QR or rMQR symbol with its quiet zone (two modules).
GreyImage RenderSymbol(const QrFamilyEncoder& encoder, int scale = 4);

// The matrix as rows of '1' (dark) and '0', top row first.
std::vector<std::string> MatrixRows(const QrFamilyEncoder& encoder);

// The standard's level letter.
const char* LevelName(ErrorCorrectionLevel level);

}  // namespace testsupport
