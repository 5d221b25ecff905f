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

// Writes bits most significant first through a 64-bit accumulator, eight
// bytes at a time; out needs room for the row plus eight bytes.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out(out) {}

    // The low count (1-64) bits of value.
    void Put(uint64_t value, int32_t count) {
        if (filled + count <= 64) {
            acc |= value << (64 - filled - count);
            filled += count;
            if (filled == 64) Store();
            return;
        }
        const int32_t rest = count - (64 - filled);
        acc |= value >> rest;
        Store();
        acc = value << (64 - rest);
        filled = rest;
    }
    // count (any number) one-bits.
    void Ones(int32_t count) {
        for (; count > 64; count -= 64) Put(~uint64_t(0), 64);
        if (count > 0) Put(~uint64_t(0) >> (64 - count), count);
    }
    // Writes the last partial bytes; returns the bytes written in all.
    size_t Finish() {
        for (int32_t b = 0; b < filled; b += 8) *out++ = uint8_t(acc >> (56 - b));
        return size_t(out - start);
    }

private:
    void Store() {
        for (int32_t b = 0; b < 8; ++b) out[b] = uint8_t(acc >> (56 - 8 * b));
        out += 8;
        acc = 0;
        filled = 0;
    }

    uint8_t* out;
    uint8_t* const start = out;
    uint64_t acc = 0;
    int32_t filled = 0;
};

// Module bits spread to moduleSize pixel bits, four modules at a time when
// the four fit one 64-bit write: wide[v] is the nibble v of light modules
// (first module most significant), each bit repeated moduleSize times.
struct RowPainter {
    int32_t moduleSize;
    bool byNibble;
    uint64_t wide[16];

    explicit RowPainter(int32_t size) : moduleSize(size), byNibble(size <= 16), wide{} {
        if (!byNibble) return;
        const uint64_t one = (uint64_t(1) << size) - 1;
        for (int32_t v = 0; v < 16; ++v)
            for (int32_t k = 0; k < 4; ++k)
                if (v & (8 >> k)) wide[v] |= one << (size * (3 - k));
    }

    // One pixel row of matrix row `modules` (n modules): quiet zone, modules,
    // quiet zone, zero padding up to stride.
    void Paint(const uint8_t* modules, int32_t n, int32_t quietBits, uint8_t* row, int32_t stride) const {
        BitWriter bits(row);
        bits.Ones(quietBits);
        int32_t c = 0;
        if (byNibble) {
            for (; c + 4 <= n; c += 4) {
                const uint32_t light = uint32_t(!(modules[c] & ModuleFlags::Dark)) << 3 |
                                       uint32_t(!(modules[c + 1] & ModuleFlags::Dark)) << 2 |
                                       uint32_t(!(modules[c + 2] & ModuleFlags::Dark)) << 1 |
                                       uint32_t(!(modules[c + 3] & ModuleFlags::Dark));
                bits.Put(wide[light], 4 * moduleSize);
            }
        }
        for (; c < n; ++c) {
            if (modules[c] & ModuleFlags::Dark) {
                for (int32_t left = moduleSize; left > 0; left -= 64) bits.Put(0, left < 64 ? left : 64);
            } else {
                bits.Ones(moduleSize);
            }
        }
        bits.Ones(quietBits);
        const size_t used = bits.Finish();
        std::memset(row + used, 0, size_t(stride) - used);
    }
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

    uint8_t* row = new (std::nothrow) uint8_t[size_t(stride) + 8];  // the bit writer's slack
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
    // Each distinct pixel row is painted once and written moduleSize times.
    // Bits set to 1 are light: the quiet zones and the light modules.
    const RowPainter painter(moduleSize);
    for (int32_t r = n - 1; r >= 0 && ok; --r) {
        painter.Paint(modules + r * kStride, n, kQuietModules * moduleSize, row, stride);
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
