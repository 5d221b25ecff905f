// The 1-bit bitmap image of a finished symbol: 62 header bytes, a two-entry
// palette (0 = dark, 1 = light), bottom-up rows padded to 4 bytes, a quiet
// zone of four modules on every side. The same bytes go to memory or a file.
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "encoder/qr_encoder.h"
#include "encoder/qr_module_groups.h"
#include "image/file_writer.h"

namespace {

constexpr int32_t kHeaderBytes = 62;
constexpr int32_t kQuietModules = 4;

// The host's form of the app's UTF-16 paths; false for an unpaired surrogate.
bool Utf16ToUtf8(const std::u16string& in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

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
    explicit Sink(kvadriks::FileWriter* file) : file(file) {}

    bool Write(const uint8_t* data, size_t size) {
        if (file) return file->Write(data, size);
        std::memcpy(memory + offset, data, size);
        offset += size;
        return true;
    }

    // count copies of one row. In memory the copies are made from the first
    // one in doubling blocks, a few large copies instead of many small ones.
    bool WriteRows(const uint8_t* row, size_t stride, int32_t count) {
        if (count <= 0) return true;
        if (file) {
            bool ok = true;
            for (int32_t i = 0; i < count && ok; ++i) ok = file->Write(row, stride);
            return ok;
        }
        if (row != memory + offset) std::memcpy(memory + offset, row, stride);
        uint8_t* first = memory + offset;
        const size_t total = stride * size_t(count);
        for (size_t done = stride; done < total;) {
            const size_t copy = done < total - done ? done : total - done;
            std::memcpy(first + done, first, copy);
            done += copy;
        }
        offset += total;
        return true;
    }

    // Where the next row may be painted in place (in memory), or null. The
    // painter's slack lands in rows still to be written.
    uint8_t* Next() const { return file ? nullptr : memory + offset; }

private:
    uint8_t* memory = nullptr;
    size_t offset = 0;
    kvadriks::FileWriter* file = nullptr;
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

// One pixel row of a matrix row. The quiet zone is four light modules on
// each side, so a row is N + 8 modules from bit 0 on, and eight modules
// always make moduleSize whole bytes: up to module size 16 each group of
// eight is one lookup of its light/dark pattern in a table of 256 byte
// strings, built once per image. Larger sizes go through the bit writer.
class RowPainter {
    static constexpr int32_t kTableSize = 16;

public:
    explicit RowPainter(int32_t size) : moduleSize(size), byTable(size <= kTableSize) {
        if (!byTable) return;
        // pattern[k]: module k of a group light; pattern v is the union of its bits.
        uint8_t single[8][kTableSize] = {};
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t bit = k * size; bit < (k + 1) * size; ++bit) single[k][bit >> 3] |= uint8_t(0x80 >> (bit & 7));
        std::memset(patterns[0], 0, kTableSize);
        for (int32_t v = 1; v < 256; ++v) {
            const int32_t low = std::countr_zero(uint32_t(v));
            // Two words at a time: the union of the pattern without its lowest module and that module.
            uint64_t rest[2], one[2];
            std::memcpy(rest, patterns[v & (v - 1)], kTableSize);
            std::memcpy(one, single[low], kTableSize);
            rest[0] |= one[0];
            rest[1] |= one[1];
            std::memcpy(patterns[v], rest, kTableSize);
        }
    }

    // Slack the row buffer needs beyond the stride.
    static constexpr int32_t kSlack = 2 * kTableSize;

    // modules: a row of the symbol inside matrix (177 x 177 bytes).
    void Paint(const uint8_t* matrix, const uint8_t* modules, int32_t n, uint8_t* row, int32_t stride) const {
        if (!byTable) return PaintBits(modules, n, row, stride);
        // The row as N + 8 modules and a filler: the quiet modules light
        // (flag 0), the filler after the last group dark (no pixel bits), so
        // the padding of the row stays clear. Copied in whole 16-byte steps
        // (the matrix row is read at most 15 bytes past its end, never past
        // the matrix), then masked.
        const int32_t total = n + 8;
        const int32_t groups = (total + 7) / 8;
        uint8_t line[QrEncoder::kStride + 32];
        constexpr int32_t kEnd = QrEncoder::kStride * QrEncoder::kStride;
        const int32_t start = int32_t(modules - matrix);
        int32_t copied = 0;
        for (; copied + 16 <= n || (copied < n && start + copied + 16 <= kEnd); copied += 16)
            std::memcpy(line + 4 + copied, modules + copied, 16);
        if (copied < n) std::memcpy(line + 4 + copied, modules + copied, size_t(n - copied));
        std::memset(line, 0, 4);
        std::memset(line + 4 + n, 0, 4);
        std::memset(line + total, ModuleFlags::Dark, size_t(8 * groups - total));
        uint8_t* out = row;
        const size_t step = size_t(moduleSize);  // a local: out may alias the members
        for (int32_t g = 0; g < groups; ++g) {
            // Bit k: module k of the group is dark.
            const uint64_t dark = kvadriks::Gather8(kvadriks::LoadLittleEndian64(line + 8 * g), 1);
            std::memcpy(out, patterns[~dark & 0xFF], kTableSize);
            out += step;
        }
        const int32_t used = groups * moduleSize;
        if (used < stride) std::memset(row + used, 0, size_t(stride - used));
    }

private:
    void PaintBits(const uint8_t* modules, int32_t n, uint8_t* row, int32_t stride) const {
        BitWriter bits(row);
        bits.Ones(kQuietModules * moduleSize);
        for (int32_t c = 0; c < n; ++c) {
            if (modules[c] & ModuleFlags::Dark) {
                for (int32_t left = moduleSize; left > 0; left -= 64) bits.Put(0, left < 64 ? left : 64);
            } else {
                bits.Ones(moduleSize);
            }
        }
        bits.Ones(kQuietModules * moduleSize);
        const size_t used = bits.Finish();
        std::memset(row + used, 0, size_t(stride) - used);
    }

    int32_t moduleSize;
    bool byTable;
    uint8_t patterns[256][kTableSize];
};

}  // namespace

bool QrEncoder::BuildBitmap(bool toMemory, const std::u16string& path) {
    // A memory build replaces the image held before, also when it fails.
    if (toMemory) {
        delete[] bitmapData;
        bitmapData = nullptr;
        bitmapSize = 0;
    }
    const int32_t n = 17 + 4 * version;
    // W = moduleSize * (N + 8) must keep the file size within 32 bits signed;
    // a module size out of range builds nothing and leaves geometry as it was.
    const int64_t width64 = int64_t(moduleSize) * (n + 2 * kQuietModules);
    const int64_t stride64 = (width64 + 31) / 32 * 4;
    if (moduleSize < 1 || version < 1 || version > 40 || kHeaderBytes + width64 * stride64 > INT32_MAX) return false;
    const int32_t width = int32_t(width64);
    const int32_t rowBytes = (width + 7) / 8;
    const int32_t stride = (rowBytes + 3) / 4 * 4;
    const int32_t pixelBytes = width * stride;
    const int32_t fileBytes = kHeaderBytes + pixelBytes;

    geometry = {n, n, width, width, fileBytes};

    // The quiet rows, and every row on the way to a file; without it nothing is begun.
    const std::unique_ptr<uint8_t[]> rowBuffer(new (std::nothrow) uint8_t[size_t(stride) + RowPainter::kSlack]);
    if (!rowBuffer) return false;
    uint8_t* const row = rowBuffer.get();

    kvadriks::FileWriter file;
    uint8_t* memory = nullptr;
    if (toMemory) {
        memory = new (std::nothrow) uint8_t[size_t(fileBytes)];
        if (!memory) return false;
        bitmapData = memory;
        bitmapSize = uint32_t(fileBytes);
    } else {
        std::string hostPath;
        if (!Utf16ToUtf8(path, hostPath) || !file.Open(hostPath)) return false;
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

    const int32_t quietRows = kQuietModules * moduleSize;
    std::memset(row, 0xFF, size_t(stride));
    ok = ok && sink.WriteRows(row, size_t(stride), quietRows);
    // Each distinct pixel row is painted once and written moduleSize times.
    // Bits set to 1 are light: the quiet zones and the light modules.
    const RowPainter painter(moduleSize);
    for (int32_t r = n - 1; r >= 0 && ok; --r) {
        uint8_t* target = sink.Next() ? sink.Next() : row;
        painter.Paint(modules, modules + r * kStride, n, target, stride);
        ok = sink.WriteRows(target, size_t(stride), moduleSize);
    }
    std::memset(row, 0xFF, size_t(stride));
    ok = ok && sink.WriteRows(row, size_t(stride), quietRows);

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
