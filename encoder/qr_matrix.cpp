// The module matrix: function patterns, reserved areas and codeword placement.
#include <bit>
#include <cstring>

#include "encoder/dispatch.h"
#include "encoder/kernels.h"
#include "encoder/qr_encoder.h"
#include "encoder/qr_module_groups.h"
#include "encoder/qr_packed_lines.h"
#include "encoder/qr_placement_cursor.h"
#include "encoder/qr_tables.h"

// 6 = dark function module, 4 = light function module.
const uint8_t FinderTemplate[7][7] = {
    {6, 6, 6, 6, 6, 6, 6},
    {6, 4, 4, 4, 4, 4, 6},
    {6, 4, 6, 6, 6, 4, 6},
    {6, 4, 6, 6, 6, 4, 6},
    {6, 4, 6, 6, 6, 4, 6},
    {6, 4, 4, 4, 4, 4, 6},
    {6, 6, 6, 6, 6, 6, 6},
};

const uint8_t AlignmentTemplate[5][5] = {
    {6, 6, 6, 6, 6},
    {6, 4, 4, 4, 6},
    {6, 4, 6, 4, 6},
    {6, 4, 4, 4, 6},
    {6, 6, 6, 6, 6},
};

// Bit j: copy A at row -11 + j % 3, column j / 3; copy B transposed.
const ModulePosition VersionPositions[2][18] = {
    {{-11, 0}, {-10, 0}, {-9, 0}, {-11, 1}, {-10, 1}, {-9, 1}, {-11, 2}, {-10, 2}, {-9, 2},
     {-11, 3}, {-10, 3}, {-9, 3}, {-11, 4}, {-10, 4}, {-9, 4}, {-11, 5}, {-10, 5}, {-9, 5}},
    {{0, -11}, {0, -10}, {0, -9}, {1, -11}, {1, -10}, {1, -9}, {2, -11}, {2, -10}, {2, -9},
     {3, -11}, {3, -10}, {3, -9}, {4, -11}, {4, -10}, {4, -9}, {5, -11}, {5, -10}, {5, -9}},
};

void QrEncoder::DrawFunctionPatterns() {
    const int32_t n = Size();
    auto at = [this](int32_t row, int32_t column) -> uint8_t& { return modules[row * kStride + column]; };
    auto reserve = [&](const ModulePosition& p) {
        const ModulePosition r = Resolve(p, n);
        at(r.row, r.column) |= ModuleFlags::Function;
    };

    // The symbol's square is cleared; what lies outside it is never read.
    for (int32_t y = 0; y < n; ++y) std::memset(modules + y * kStride, 0, size_t(n));
    for (int32_t i = 0; i < 7; ++i) {
        for (int32_t j = 0; j < 7; ++j) {
            const uint8_t t = FinderTemplate[i][j];
            at(i, j) = t;
            at(i, n - 1 - j) = t;
            at(n - 1 - i, j) = t;
        }
    }
    const uint8_t light = ModuleFlags::Function;
    for (int32_t i = 0; i <= 7; ++i) {
        at(i, 7) = light;
        at(7, i) = light;
        at(i, n - 8) = light;
        at(n - 8, i) = light;
        at(n - 1 - i, 7) = light;
        at(7, n - 1 - i) = light;
    }
    const QrVersionInfo& info = VersionTable[version];
    for (int32_t r = 0; r < info.alignmentCount; ++r) {
        for (int32_t c = 0; c < info.alignmentCount; ++c) {
            const int32_t cy = info.alignment[r];
            const int32_t cx = info.alignment[c];
            if (at(cy, cx) & ModuleFlags::Function) continue;  // on a finder
            for (int32_t i = 0; i < 5; ++i)
                for (int32_t j = 0; j < 5; ++j) at(cy - 2 + i, cx - 2 + j) = AlignmentTemplate[i][j];
        }
    }
    for (int32_t i = 7; i <= n - 9; ++i) {
        const uint8_t t = i % 2 == 0 ? uint8_t(ModuleFlags::Function | ModuleFlags::Dark) : light;
        at(i, 6) = t;
        at(6, i) = t;
    }
    for (const auto& copy : FormatPositions)
        for (const ModulePosition& p : copy) reserve(p);
    reserve(DarkModulePosition);
    if (version >= 7)
        for (const auto& copy : VersionPositions)
            for (const ModulePosition& p : copy) reserve(p);
}

namespace {

// The module bytes (left, right) of the four rows a codeword byte fills in
// a column pair, in the order the walk visits the rows.
struct BlockTable {
    uint8_t rows[256][4][2];
};
constexpr BlockTable MakeBlockTable() {
    BlockTable t{};
    for (int32_t b = 0; b < 256; ++b) {
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t two = (b >> (6 - 2 * k)) & 3;  // the first bit for the right module
            t.rows[b][k][0] = uint8_t(two & 1);
            t.rows[b][k][1] = uint8_t(two >> 1);
        }
    }
    return t;
}
constexpr BlockTable kBlocks = MakeBlockTable();

// Set bits (or with kClear, clear bits) of line from bit y on, upwards
// (down the symbol) or downwards. The clear bits run on past the symbol's
// last row: the caller stops there.
template <bool kClear = false>
int32_t RunUp(const kvadriks::PackedLine& line, int32_t y) {
    int32_t count = 0;
    for (int32_t w = y >> 6, s = y & 63; w < kvadriks::kLineWords; ++w, s = 0) {
        const int32_t ones = std::countr_one((kClear ? ~line.w[w] : line.w[w]) >> s);
        count += ones;
        if (ones < 64 - s) break;
    }
    return count;
}
template <bool kClear = false>
int32_t RunDown(const kvadriks::PackedLine& line, int32_t y) {
    int32_t count = 0;
    for (int32_t w = y >> 6, s = y & 63; w >= 0; --w, s = 63) {
        const int32_t ones = std::countl_one((kClear ? ~line.w[w] : line.w[w]) << (63 - s));
        count += ones;
        if (ones < s + 1) break;
    }
    return count;
}

}  // namespace

// The zig-zag walked directly, column pair by column pair, the codeword bits
// taken from the top of a 64-bit reservoir. A pair's rows with both modules
// free are found first as bits (the function patterns are symmetric about
// the diagonal, so the pair's columns read as two rows); along a run of them
// (most of the matrix) a byte of bits goes to four rows at once, a two-byte
// store a row from a table, with no look at the modules: the function stage
// has left every free module 0. The cursor is then left where the step after
// the last bit puts it.
void QrEncoder::PlaceCodewords() {
    const int32_t n = Size();
    const int32_t total = VersionTable[version].totalCodewords;
    int32_t remaining = 8 * total;
    const uint8_t* next = finalCodewords;
    const uint8_t* const end = finalCodewords + total;
    uint64_t bits = 0;
    int32_t held = 0;  // bits in the reservoir
    auto refill = [&] {
        if (held >= 16) return;
        if (end - next >= 8) {
            // As many whole bytes as fit, from one big-endian word.
            uint64_t word = 0;
            for (int32_t k = 0; k < 8; ++k) word = word << 8 | next[k];
            const int32_t take = (64 - held) >> 3;
            bits |= word >> held;
            bits &= ~uint64_t(0) << (64 - held - 8 * take);
            next += take;
            held += 8 * take;
        } else {
            for (; held <= 56 && next < end; held += 8) bits |= uint64_t(*next++) << (56 - held);
        }
    };
    int32_t stepY = -1;
    // One bit into module dx of a pair; true once it was the last, with the
    // cursor left where the step after it puts it.
    auto PlaceBit = [&](uint8_t* pair, int32_t dx, int32_t y, int32_t right) {
        refill();
        pair[dx] = uint8_t(bits >> 63);
        bits <<= 1;
        --held;
        if (--remaining != 0) return false;
        placeX = right - 1 + dx;
        placeY = y;
        placeStepX = dx ? -1 : 1;
        placeStepY = stepY;
        AdvancePlacement();
        return true;
    };
    const auto freeRows = kvadriks::ActiveKernels().freeRows;
    for (int32_t right = n - 1; right > 0; right -= 2) {
        if (right == 6) right = 5;  // the vertical timing column
        const int32_t step = stepY * kStride;
        const kvadriks::PackedLine free =
            freeRows(modules + right * kStride, modules + (right - 1) * kStride, modules + kStride * kStride, n);
        int32_t y = stepY < 0 ? n - 1 : 0;
        while (y >= 0 && y < n) {
            int32_t run = stepY < 0 ? RunDown(free, y) : RunUp(free, y);
            if (run == 0) {
                // Rows with a function module in the pair: the other one alone, if free.
                int32_t rows = stepY < 0 ? RunDown<true>(free, y) : RunUp<true>(free, y);
                rows = rows < (stepY < 0 ? y + 1 : n - y) ? rows : (stepY < 0 ? y + 1 : n - y);
                for (; rows > 0; --rows, y += stepY) {
                    uint8_t* pair = modules + y * kStride + right - 1;
                    if (pair[0] & pair[1] & ModuleFlags::Function) continue;
                    for (int32_t dx = 1; dx >= 0; --dx)
                        if (!(pair[dx] & ModuleFlags::Function) && PlaceBit(pair, dx, y, right)) return;
                }
                continue;
            }
            // A run of free rows: a byte of bits to four rows at a time.
            for (; run >= 8 && remaining > 16; run -= 8) {
                refill();
                uint8_t* pair = modules + y * kStride + right - 1;
                const auto& first = kBlocks.rows[bits >> 56];
                const auto& second = kBlocks.rows[(bits >> 48) & 0xFF];
                for (int32_t k = 0; k < 4; ++k) std::memcpy(pair + k * step, first[k], 2);
                for (int32_t k = 0; k < 4; ++k) std::memcpy(pair + (k + 4) * step, second[k], 2);
                bits <<= 16;
                held -= 16;
                remaining -= 16;
                y += 8 * stepY;
            }
            if (run >= 4 && remaining > 8) {
                refill();
                uint8_t* pair = modules + y * kStride + right - 1;
                const auto& rows = kBlocks.rows[bits >> 56];
                for (int32_t k = 0; k < 4; ++k) std::memcpy(pair + k * step, rows[k], 2);
                bits <<= 8;
                held -= 8;
                remaining -= 8;
                run -= 4;
                y += 4 * stepY;
            }
            if (run > 0 && run < 4 && remaining > 2 * run) {
                // The last one to three rows of the run from the same table.
                refill();
                uint8_t* pair = modules + y * kStride + right - 1;
                const auto& rows = kBlocks.rows[bits >> 56];
                for (int32_t k = 0; k < run; ++k) std::memcpy(pair + k * step, rows[k], 2);
                bits <<= 2 * run;
                held -= 2 * run;
                remaining -= 2 * run;
                y += run * stepY;
                run = 0;
            }
            for (; run > 0; --run, y += stepY) {
                uint8_t* pair = modules + y * kStride + right - 1;
                for (int32_t dx = 1; dx >= 0; --dx)
                    if (PlaceBit(pair, dx, y, right)) return;
            }
        }
        stepY = -stepY;
    }
}

// The cursor's walk (qr_placement_cursor.h) over this matrix's function
// modules. Stops with placeX < 0 once the matrix is used up.
void QrEncoder::AdvancePlacement() {
    kvadriks::PlacementCursor c{placeX, placeY, placeStepX, placeStepY};
    kvadriks::AdvanceCursor(c, Size(), [this](int32_t x, int32_t y) {
        return (modules[y * kStride + x] & ModuleFlags::Function) != 0;
    });
    placeX = c.x;
    placeY = c.y;
    placeStepX = c.stepX;
    placeStepY = c.stepY;
}

namespace kvadriks {

PackedLine FreeRowsPortable(const uint8_t* a, const uint8_t* b, const uint8_t* end, int32_t n) {
    PackedLine function{};
    for (int32_t x = 0; x < n; x += 8) {
        uint8_t bytes[8] = {};
        for (int32_t k = 0; k < 8 && a + x + k < end; ++k) bytes[k] = uint8_t(a[x + k] | b[x + k]);
        function.w[x >> 6] |= Gather8(LoadLittleEndian64(bytes), 2) << (x & 63);
    }
    const PackedLine inside = Ones(n);
    PackedLine free;
    for (int32_t w = 0; w < kLineWords; ++w) free.w[w] = inside.w[w] & ~function.w[w];
    return free;
}

}  // namespace kvadriks
