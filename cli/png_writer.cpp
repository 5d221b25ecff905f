#include <algorithm>
#include <cstring>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "cli/writers.h"

namespace cli {

namespace {

// A compressor for each colour type, one per thread and kept for the
// thread's life: making one costs more than compressing a small symbol's
// image. 1 bit: libdeflate's fastest level makes the files as small as zlib's
// default did. RGBA: level 6 does (the lower levels make them up to a fifth
// larger).
libdeflate_compressor* ThreadCompressor(bool rgba) {
    struct Owner {
        libdeflate_compressor* compressor[2] = {};
        ~Owner() {
            for (libdeflate_compressor* c : compressor)
                if (c) libdeflate_free_compressor(c);
        }
    };
    thread_local Owner owner;
    libdeflate_compressor*& c = owner.compressor[rgba];
    if (!c) c = libdeflate_alloc_compressor(rgba ? 6 : 1);
    return c;
}

// PNG's filter types of a scanline.
constexpr uint8_t kFilterNone = 0, kFilterSub = 1, kFilterUp = 2;

bool IsBlack(const Colour& c) { return c.red == 0 && c.green == 0 && c.blue == 0 && c.alpha == 255; }
bool IsWhite(const Colour& c) { return c.red == 255 && c.green == 255 && c.blue == 255 && c.alpha == 255; }

void PutBig32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v >> 24), at[1] = uint8_t(v >> 16), at[2] = uint8_t(v >> 8), at[3] = uint8_t(v);
}

// Length, type, data and the CRC of type and data.
void AppendChunk(std::string& out, const char* type, const uint8_t* data, uint32_t size) {
    uint8_t length[4];
    PutBig32(length, size);
    out.append(reinterpret_cast<const char*>(length), 4);
    const size_t start = out.size();
    out.append(type, 4);
    if (size) out.append(reinterpret_cast<const char*>(data), size);
    uint8_t crc[4];
    PutBig32(crc, uint32_t(libdeflate_crc32(0, out.data() + start, size + 4)));
    out.append(reinterpret_cast<const char*>(crc), 4);
}

// Bits appended to a row, the first in the high bit of its first byte.
struct BitRow {
    uint8_t* at;
    uint64_t pending = 0;  // the low `bits` bits, fewer than 8, wait for their byte
    int bits = 0;
    // The low count bits of value, count at most 32.
    void Put(uint32_t value, int count) {
        pending = pending << count | value;
        bits += count;
        while (bits >= 8) *at++ = uint8_t(pending >> (bits -= 8));
    }
    void Repeat(bool one, int32_t count) {
        for (; count > 0; count -= 32) {
            const int take = int(std::min<int32_t>(count, 32));
            Put(one ? ~0u >> (32 - take) : 0u, take);
        }
    }
    void Finish() {
        if (bits) *at++ = uint8_t(pending << (8 - bits));  // the padding bits stay 0
        bits = 0;
    }
};

}  // namespace

void PackPixelRow(const SymbolView& symbol, const Style& style, int32_t y, uint8_t* row) {
    BitRow bits{row};
    const int32_t sy = y - style.margin, scale = style.scale;
    if (sy < 0 || sy >= symbol.rows) {
        bits.Repeat(true, Across(symbol, style) * scale);
        bits.Finish();
        return;
    }
    ModuleRow modules;
    symbol.Row(sy, modules);
    bits.Repeat(true, style.margin * scale);
    const uint32_t ones = scale < 32 ? (1u << scale) - 1 : ~0u;
    for (int32_t x = 0; x < symbol.columns; x += 8) {
        // Eight modules at a time, each widened to scale pixels, light set.
        const int n = int(std::min<int32_t>(8, symbol.columns - x));
        const uint32_t light = ~uint32_t(modules.bits[x / 8]);
        if (scale <= 4) {
            uint32_t wide = 0;
            for (int i = 0; i < n; ++i) wide = wide << scale | (light >> (7 - i) & 1 ? ones : 0u);
            bits.Put(wide, n * scale);
        } else {
            for (int i = 0; i < n; ++i) bits.Repeat(light >> (7 - i) & 1, scale);
        }
    }
    bits.Repeat(true, style.margin * scale);
    bits.Finish();
}

void ColourPixelRow(const SymbolView& symbol, const Style& style, int32_t y, uint8_t* row) {
    const uint8_t light[4] = {style.light.red, style.light.green, style.light.blue, style.light.alpha};
    const uint8_t dark[4] = {style.dark.red, style.dark.green, style.dark.blue, style.dark.alpha};
    ForEachRun(symbol, style, y, [&](bool isDark, int32_t length) {
        const uint8_t* c = isDark ? dark : light;
        for (int32_t i = 0; i < length * style.scale; ++i, row += 4) std::memcpy(row, c, 4);
    });
}

namespace {

// Past this many bytes of scanlines an image (-s and -m far above their
// defaults) is compressed as it is drawn, a pixel row at a time, with zlib at
// its default level: whole, it would take as much memory as its pixels.
constexpr size_t kWholeImage = size_t(16) << 20;
constexpr size_t kIdatBytes = 64 * 1024;  // the data chunks of a streamed image

// The first pixel row of module row y behind its filter byte: 1 bit as it is,
// RGBA as the differences from the pixel to its left (zero but where the
// colour changes). The other pixel rows of the module row repeat it (1 bit)
// or are all zero behind Up (RGBA: the differences from the row above).
void DrawScanline(const SymbolView& symbol, const Style& style, bool rgba, int32_t y, uint8_t* line, size_t size) {
    if (rgba) {
        line[0] = kFilterSub;
        ColourPixelRow(symbol, style, y, line + 1);
        for (size_t i = size - 1; i > 4; --i) line[i] = uint8_t(line[i] - line[i - 4]);
    } else {
        line[0] = kFilterNone;
        PackPixelRow(symbol, style, y, line + 1);
    }
}

void AppendHeader(const Style& style, bool rgba, int32_t width, int32_t height, std::string& out) {
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    const bool grey = !rgba && IsBlack(style.dark) && IsWhite(style.light);
    out.append(kSignature, 8);
    uint8_t header[13];
    PutBig32(header, uint32_t(width));
    PutBig32(header + 4, uint32_t(height));
    header[8] = rgba ? 8 : 1;                   // bit depth
    header[9] = rgba ? 6 : grey ? 0 : 3;        // RGBA, greyscale or palette
    header[10] = header[11] = header[12] = 0;   // deflate, adaptive filtering, no interlace
    AppendChunk(out, "IHDR", header, 13);
    if (!rgba && !grey) {
        // Index 0 dark, 1 light: the same bits as the greyscale form.
        const uint8_t palette[6] = {style.dark.red, style.dark.green, style.dark.blue,
                                    style.light.red, style.light.green, style.light.blue};
        AppendChunk(out, "PLTE", palette, 6);
        if (style.dark.alpha != 255 || style.light.alpha != 255) {
            const uint8_t alpha[2] = {style.dark.alpha, style.light.alpha};
            AppendChunk(out, "tRNS", alpha, 2);
        }
    }
    // Pixels per metre, truncated as qrencode writes them (72 dpi: 2834).
    uint8_t phys[9];
    PutBig32(phys, uint32_t(style.dpi / 0.0254));
    PutBig32(phys + 4, uint32_t(style.dpi / 0.0254));
    phys[8] = 1;  // the metre
    AppendChunk(out, "pHYs", phys, 9);
}

// All scanlines in memory, compressed by libdeflate in one call into one IDAT.
bool AppendWholeImage(const SymbolView& symbol, const Style& style, bool rgba, size_t line, std::string& out) {
    libdeflate_compressor* compressor = ThreadCompressor(rgba);
    if (!compressor) return false;
    const size_t scale = size_t(style.scale);
    thread_local std::vector<uint8_t> raw;
    raw.assign(line * size_t(Down(symbol, style)) * scale, 0);
    for (int32_t y = 0; y < Down(symbol, style); ++y) {
        uint8_t* first = raw.data() + size_t(y) * scale * line;
        DrawScanline(symbol, style, rgba, y, first, line);
        for (size_t i = 1; i < scale; ++i) {
            if (rgba)
                first[i * line] = kFilterUp;
            else
                std::memcpy(first + i * line, first, line);
        }
    }
    // IDAT compressed in place behind its length and type.
    const size_t start = out.size();
    out.resize(start + 8 + libdeflate_zlib_compress_bound(compressor, raw.size()));
    auto* idat = reinterpret_cast<uint8_t*>(out.data() + start);
    const size_t size = libdeflate_zlib_compress(compressor, raw.data(), raw.size(), idat + 8, out.size() - start - 8);
    if (size == 0) return false;
    PutBig32(idat, uint32_t(size));
    std::memcpy(idat + 4, "IDAT", 4);
    out.resize(start + 8 + size);
    uint8_t crc[4];
    PutBig32(crc, uint32_t(libdeflate_crc32(0, out.data() + start + 4, size + 4)));
    out.append(reinterpret_cast<const char*>(crc), 4);
    return true;
}

// The scanlines compressed as they are drawn, into IDAT chunks of kIdatBytes.
bool AppendStreamedImage(const SymbolView& symbol, const Style& style, bool rgba, size_t line, std::string& out) {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    std::vector<uint8_t> first(line), up(line, 0), chunk(kIdatBytes);
    up[0] = kFilterUp;
    z.next_out = chunk.data();
    z.avail_out = uInt(chunk.size());
    bool ok = true;
    const auto feed = [&](const uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(size);
        for (;;) {
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) return ok = false;
            if (z.avail_out == 0 || (flush == Z_FINISH && status == Z_STREAM_END)) {
                AppendChunk(out, "IDAT", chunk.data(), uint32_t(chunk.size() - z.avail_out));
                z.next_out = chunk.data();
                z.avail_out = uInt(chunk.size());
            }
            if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) return true;
        }
    };
    for (int32_t y = 0; y < Down(symbol, style) && ok; ++y) {
        DrawScanline(symbol, style, rgba, y, first.data(), line);
        feed(first.data(), line, Z_NO_FLUSH);
        for (int32_t i = 1; i < style.scale && ok; ++i) feed(rgba ? up.data() : first.data(), line, Z_NO_FLUSH);
    }
    if (ok) feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return ok;
}

}  // namespace

bool RenderPng(const SymbolView& symbol, const Style& style, bool rgba, std::string& out, std::string& error) {
    out.clear();
    const int32_t width = Across(symbol, style) * style.scale;
    const int32_t height = Down(symbol, style) * style.scale;
    const size_t line = 1 + (rgba ? size_t(width) * 4 : (size_t(width) + 7) / 8);
    AppendHeader(style, rgba, width, height, out);
    const bool whole = line * size_t(height) <= kWholeImage;
    if (!(whole ? AppendWholeImage(symbol, style, rgba, line, out)
                : AppendStreamedImage(symbol, style, rgba, line, out))) {
        out.clear();
        error = "the PNG image could not be made";
        return false;
    }
    AppendChunk(out, "IEND", nullptr, 0);
    return true;
}

}  // namespace cli
