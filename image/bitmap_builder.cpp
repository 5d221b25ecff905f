// The 1-bit bitmap image of a finished symbol: 62 header bytes, a two-entry
// palette (0 = dark, 1 = light), bottom-up rows padded to 4 bytes, a quiet
// zone of four modules on every side. The same bytes go to memory or a file.
#include <cstring>
#include <new>

#include "encoder/qr_encoder.h"
#include "image/bitmap_file.h"

namespace {

constexpr int32_t kHeaderBytes = 62;
constexpr int32_t kQuietModules = 4;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Where the bytes go: the encoder's memory image or an atomically written file.
class Sink {
public:
    explicit Sink(uint8_t* memory) : memory(memory) {}
    explicit Sink(kvadriks::AtomicFile* file) : file(file) {}

    bool Write(const uint8_t* data, size_t size) {
        if (file) return file->Write(data, size);
        std::memcpy(memory + offset, data, size);
        offset += size;
        return true;
    }

private:
    uint8_t* memory = nullptr;
    size_t offset = 0;
    kvadriks::AtomicFile* file = nullptr;
};

}  // namespace

bool QrEncoder::BuildBitmap(bool toMemory, const std::u16string& path) {
    const int32_t n = 17 + 4 * version;
    // W = moduleSize * (N + 8) must keep the file size within 32 bits signed;
    // a module size out of range builds nothing and leaves geometry as it was.
    const int64_t width64 = int64_t(moduleSize) * (n + 2 * kQuietModules);
    const int64_t stride64 = (width64 + 31) / 32 * 4;
    if (moduleSize < 1 || version < 1 || version > 40 || kHeaderBytes + width64 * stride64 > INT32_MAX) {
        if (toMemory) {
            delete[] bitmapData;
            bitmapData = nullptr;
            bitmapSize = 0;
        }
        return false;
    }
    const int32_t width = int32_t(width64);
    const int32_t rowBytes = (width + 7) / 8;
    const int32_t stride = (rowBytes + 3) / 4 * 4;
    const int32_t pixelBytes = width * stride;
    const int32_t fileBytes = kHeaderBytes + pixelBytes;

    geometry = {n, n, width, width, fileBytes};

    kvadriks::AtomicFile file;
    uint8_t* memory = nullptr;
    if (toMemory) {
        delete[] bitmapData;
        bitmapData = nullptr;
        bitmapSize = 0;
        memory = new (std::nothrow) uint8_t[size_t(fileBytes)];
        if (!memory) return false;
        bitmapData = memory;
        bitmapSize = uint32_t(fileBytes);
    } else {
        std::string hostPath;
        if (!kvadriks::Utf16ToUtf8(path, hostPath) || !file.Open(hostPath)) return false;
    }
    Sink sink = toMemory ? Sink(memory) : Sink(&file);

    uint8_t header[kHeaderBytes] = {'B', 'M'};
    Put32(header + 2, uint32_t(fileBytes));
    Put32(header + 10, kHeaderBytes);
    Put32(header + 14, 40);
    Put32(header + 18, uint32_t(width));
    Put32(header + 22, uint32_t(width));  // positive height: bottom-up rows
    Put16(header + 26, 1);
    Put16(header + 28, 1);
    Put32(header + 34, uint32_t(pixelBytes));
    Put32(header + 46, 2);
    Put32(header + 50, 2);
    std::memcpy(header + 54, darkColor, 3);
    std::memcpy(header + 58, lightColor, 3);
    bool ok = sink.Write(header, sizeof header);

    uint8_t* row = new (std::nothrow) uint8_t[size_t(stride)];
    if (!row) {
        if (toMemory) {
            delete[] bitmapData;
            bitmapData = nullptr;
            bitmapSize = 0;
        }
        return false;
    }
    const int32_t quietRows = kQuietModules * moduleSize;
    std::memset(row, 0xFF, size_t(stride));
    for (int32_t i = 0; i < quietRows && ok; ++i) ok = sink.Write(row, size_t(stride));
    for (int32_t r = n - 1; r >= 0 && ok; --r) {
        // Bits set to 1 are light: the quiet zones and the light modules.
        std::memset(row, 0, size_t(stride));
        for (int32_t x = 0; x < width; ++x) {
            int32_t c = x / moduleSize - kQuietModules;
            if (c < 0 || c >= n || !IsDark(c, r)) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        for (int32_t i = 0; i < moduleSize && ok; ++i) ok = sink.Write(row, size_t(stride));
    }
    std::memset(row, 0xFF, size_t(stride));
    for (int32_t i = 0; i < quietRows && ok; ++i) ok = sink.Write(row, size_t(stride));
    delete[] row;

    if (toMemory) return true;
    if (!ok) {
        file.Discard();
        return false;
    }
    return file.Commit();
}

BitmapBuffer QrEncoder::GetBitmap() {
    BuildBitmap(true, std::u16string());
    return BitmapBuffer{bitmapData, bitmapSize};
}

bool QrEncoder::SaveBitmap(std::u16string path) { return BuildBitmap(false, path); }
