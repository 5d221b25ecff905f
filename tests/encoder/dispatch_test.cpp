// The choice of the kernel table, and every table's kernels against the
// portable ones on random input. The whole encoder on each path is the
// suite's business: CI runs it under KVADRIKS_ISA=portable, sse2, avx2
// and avx512.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoder/dispatch.h"
#include "encoder/qr_encoder.h"

namespace {

using kvadriks::Isa;
using kvadriks::Kernels;
using kvadriks::KernelsFor;
using kvadriks::PackedLine;

// Available() keeps this order and its back() is taken as the best table, so the entries must run
// from the least capable set to the most capable.
const Isa kAll[] = {Isa::Portable, Isa::Sse2, Isa::Avx2, Isa::Avx512};

// KernelsFor gives null for a set that can't be used here, and such sets are left out. The callers
// loop over what remains, so one test binary covers however many tables the machine offers.
std::vector<const Kernels*> Available() {
    std::vector<const Kernels*> tables;
    for (const Isa isa : kAll)
        if (const Kernels* t = KernelsFor(isa)) tables.push_back(t);
    return tables;
}

TEST(Dispatch, ActiveTableIsTheOneAskedForOrTheBest) {
    const Kernels* best = Available().back();
    const char* forced = std::getenv("KVADRIKS_ISA");
    // The best table is the default. An override replaces it only if it spells the IsaName of a
    // set that has a table, so an unknown name, or a set this machine lacks, still expects the
    // best one.
    Isa want = best->isa;
    for (const Isa isa : kAll)
        if (forced != nullptr && std::string(forced) == kvadriks::IsaName(isa) && KernelsFor(isa) != nullptr) want = isa;
    EXPECT_EQ(int(kvadriks::ActiveKernels().isa), int(want)) << "KVADRIKS_ISA=" << (forced ? forced : "(unset)");
}

TEST(Dispatch, TablesFollowTheProcessor) {
    const Kernels* portable = KernelsFor(Isa::Portable);
    ASSERT_NE(portable, nullptr);
    EXPECT_FALSE(portable->bitCount);
    EXPECT_EQ(portable->scoreCandidate, nullptr);
    for (const Kernels* t : Available())  // the candidate kernel comes with its planes
        EXPECT_EQ(t->packPlanes != nullptr, t->scoreCandidate != nullptr) << kvadriks::IsaName(t->isa);
#if defined(__x86_64__)
    __builtin_cpu_init();
    ASSERT_NE(KernelsFor(Isa::Sse2), nullptr);  // the x86-64 baseline
    EXPECT_EQ(KernelsFor(Isa::Sse2)->bitCount, __builtin_cpu_supports("popcnt") != 0);
    EXPECT_EQ(KernelsFor(Isa::Avx2) != nullptr, __builtin_cpu_supports("avx2") != 0);
    // All three features are needed together: with avx512f and avx512bw but no avx512vpopcntdq the
    // table must be null.
    EXPECT_EQ(KernelsFor(Isa::Avx512) != nullptr,
              __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                  __builtin_cpu_supports("avx512vpopcntdq") != 0);
#else
    // Off x86-64 only the portable table may exist, so in the tests below the portable kernels are
    // then the only ones run.
    EXPECT_EQ(KernelsFor(Isa::Sse2), nullptr);
    EXPECT_EQ(KernelsFor(Isa::Avx2), nullptr);
    EXPECT_EQ(KernelsFor(Isa::Avx512), nullptr);
#endif
}

using Rng = std::mt19937_64;

// Lines of n modules, bits past n clear; dense, sparse or striped, so that
// runs, blocks and finder-like patterns all occur.
void RandomLines(Rng& rng, int32_t n, PackedLine* lines, int32_t count) {
    const PackedLine inside = kvadriks::Ones(n);
    // One kind is drawn per call, so a whole set of lines shares its texture.
    const uint32_t kind = uint32_t(rng() % 3);
    for (int32_t y = 0; y < count; ++y) {
        for (int32_t w = 0; w < kvadriks::kLineWords; ++w) {
            uint64_t v = rng();
            // The AND of three random words leaves each bit set with a chance of one in eight.
            if (kind == 1) v &= rng() & rng();
            // Of every five lines two are solid, which gives two-line blocks, and three repeat
            // 0x5D. From the low bit up that byte reads 1,0,1,1,1,0,1,0, the 1:1:3:1:1 run of a
            // finder. The shift by y % 7 moves it against the word borders.
            if (kind == 2) v = (y % 5 < 2) ? ~uint64_t(0) : uint64_t(0x5D5D5D5D5D5D5D5Dull) << (y % 7);
            // The random words are drawn even for lines from n on, which are then stored as zero.
            lines[y].w[w] = y < n ? v & inside.w[w] : 0;
        }
    }
}

TEST(Dispatch, PenaltyOfEveryTableMatchesThePortableKernel) {
    // A fixed seed, with plain remainders in place of library distributions, makes each run repeat
    // the same trials.
    Rng rng(26);
    const Kernels& portable = *KernelsFor(Isa::Portable);
    for (int32_t trial = 0; trial < 300; ++trial) {
        // Sizes are 21 to 177 in steps of 4.
        const int32_t n = 21 + 4 * int32_t(rng() % 40);
        PackedLine rows[kvadriks::kPackedLines], columns[kvadriks::kPackedLines];
        RandomLines(rng, n, rows, kvadriks::kPackedLines);
        // The columns are drawn on their own and are not the transpose of the rows. The kernels
        // are compared purely as functions of their two inputs.
        RandomLines(rng, n, columns, kvadriks::kPackedLines);
        const kvadriks::PenaltyScore want = portable.scorePenalty(rows, columns, n);
        uint64_t rows2[kvadriks::kPairWords] = {}, columns2[kvadriks::kPairWords] = {};
        if (n <= kvadriks::kMaxPairSize) {
            for (int32_t y = 0; y < n; ++y) {
                rows2[y / 2] |= rows[y].w[0] << (32 * (y % 2));
                columns2[y / 2] |= columns[y].w[0] << (32 * (y % 2));
            }
        }
        for (const Kernels* t : Available()) {
            SCOPED_TRACE(std::string(kvadriks::IsaName(t->isa)) + " n " + std::to_string(n));
            const kvadriks::PenaltyScore got = t->scorePenalty(rows, columns, n);
            EXPECT_EQ(got.runs, want.runs);
            EXPECT_EQ(got.blocks, want.blocks);
            EXPECT_EQ(got.finders, want.finders);
            EXPECT_EQ(got.proportion, want.proportion);
            if (n <= kvadriks::kMaxPairSize) {
                const kvadriks::PenaltyScore pairs = t->scorePairs(rows2, columns2, n);
                const kvadriks::PenaltyScore wantPairs = portable.scorePairs(rows2, columns2, n);
                // For pairs only the total is compared, so a table may divide it among the four
                // fields in its own way.
                EXPECT_EQ(pairs.runs + pairs.blocks + pairs.finders + pairs.proportion,
                          wantPairs.runs + wantPairs.blocks + wantPairs.finders + wantPairs.proportion);
                // This ties the pair form to the line form: both portable kernels must give the
                // same total for the same symbol.
                EXPECT_EQ(wantPairs.runs + wantPairs.blocks + wantPairs.finders + wantPairs.proportion,
                          want.runs + want.blocks + want.finders + want.proportion);
            }
        }
    }
}

// The candidate kernels (four and eight lines a step) against the portable
// penalty of the same candidate built line by line: random planes and mask
// words, every size whose lines end inside a step, in one to three words.
TEST(Dispatch, CandidateScoreOfEveryTableMatchesThePortableKernel) {
    Rng rng(28);
    const Kernels& portable = *KernelsFor(Isa::Portable);
    for (int32_t trial = 0; trial < 300; ++trial) {
        // Any size from 33 to 177, not just those of real symbols, so that the last step is left
        // with every possible remainder of lines.
        const int32_t n = 33 + int32_t(rng() % 145);
        kvadriks::WordPlane data{}, dataColumns{}, fixed{}, free{};
        PackedLine lines[4][kvadriks::kPackedLines];
        for (auto& plane : lines) RandomLines(rng, n, plane, kvadriks::kPackedLines);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t w = 0; w < kvadriks::kLineWords; ++w) {
                // Planes are indexed by word first and line second, the reverse of PackedLine, so
                // the same word of successive lines lies side by side in memory.
                data.w[w][y] = lines[0][y].w[w];
                dataColumns.w[w][y] = lines[1][y].w[w];
                // Removing the free modules keeps fixed and free apart, so the OR that builds the
                // reference never mixes a fixed module with a masked one.
                fixed.w[w][y] = lines[2][y].w[w] & ~lines[3][y].w[w];
                free.w[w][y] = lines[3][y].w[w];
            }
        // A pattern repeats after 12 lines.
        uint64_t rowMask[kvadriks::kLineWords][kvadriks::kMaskWords], columnMask[kvadriks::kLineWords][kvadriks::kMaskWords];
        for (int32_t w = 0; w < kvadriks::kLineWords; ++w)
            for (int32_t r = 0; r < kvadriks::kMaskWords; ++r) {
                // Word 12 equals word 0, word 13 equals word 1 and so on, so several words can be
                // read in a row from any phase below 12 without wrapping. The bits past n stay
                // random; they can't reach the score because free is clear there.
                rowMask[w][r] = r < 12 ? rng() : rowMask[w][r - 12];
                columnMask[w][r] = r < 12 ? rng() : columnMask[w][r - 12];
            }
        PackedLine rows[kvadriks::kPackedLines] = {}, columns[kvadriks::kPackedLines] = {};
        for (int32_t y = 0; y < n; ++y)
            for (int32_t w = 0; w < kvadriks::kLineWords; ++w) {
                // A free module with data 1 and mask 1 comes out light, and with data 1 and mask 0
                // dark. Where free is 0 only fixed counts, whatever data and mask hold.
                rows[y].w[w] = fixed.w[w][y] | (free.w[w][y] & (data.w[w][y] ^ rowMask[w][y % 12]));
                columns[y].w[w] = fixed.w[w][y] | (free.w[w][y] & (dataColumns.w[w][y] ^ columnMask[w][y % 12]));
            }
        const kvadriks::PenaltyScore want = portable.scorePenalty(rows, columns, n);
        // The source holds pointers, in the order data, column data, fixed, free, so the planes
        // must outlive the calls.
        const kvadriks::CandidateSource source{&data, &dataColumns, &fixed, &free};
        for (const Kernels* t : Available()) {
            if (t->scoreCandidate == nullptr) continue;
            SCOPED_TRACE(std::string(kvadriks::IsaName(t->isa)) + " n " + std::to_string(n));
            const kvadriks::PenaltyScore got = t->scoreCandidate(source, rowMask, columnMask, n);
            EXPECT_EQ(got.runs, want.runs);
            EXPECT_EQ(got.blocks, want.blocks);
            EXPECT_EQ(got.finders, want.finders);
            EXPECT_EQ(got.proportion, want.proportion);
        }
    }
}

// A matrix of module bytes as the stages leave them: free modules 0-3,
// function modules 4 and 6; the bytes past the symbol hold anything.
std::vector<uint8_t> RandomMatrix(Rng& rng) {
    static const uint8_t kValues[] = {0, 1, 2, 3, 4, 6};
    std::vector<uint8_t> m(size_t(QrEncoder::kStride) * QrEncoder::kStride);
    for (uint8_t& b : m) b = kValues[rng() % 6];
    return m;
}

TEST(Dispatch, PackingFreeRowsTranspositionsAndRecolouringOfEveryTableMatchThePortableKernels) {
    Rng rng(27);
    const Kernels& portable = *KernelsFor(Isa::Portable);
    for (int32_t trial = 0; trial < 120; ++trial) {
        // The 120 trials pass through all 40 sizes from 21 to 177 three times.
        const int32_t n = 21 + 4 * int32_t(trial % 40);
        const std::vector<uint8_t> matrix = RandomMatrix(rng);
        const PackedLine inside = kvadriks::Ones(n);
        const int32_t words = (n + 63) / 64;
        PackedLine want[3][kvadriks::kPackedLines], got[3][kvadriks::kPackedLines];
        auto pack = [&](const Kernels& k, PackedLine (*out)[kvadriks::kPackedLines]) {
            // The size is taken from want because out is only a pointer here; want and got have
            // the same type.
            std::memset(out, 0, sizeof want);
            (n <= 32 ? k.packShortRows : k.packRows)(matrix.data(), n, out[0], out[1], out[2]);
        };
        pack(portable, want);
        uint64_t block[64], wantBlock[64];
        for (int32_t i = 0; i < 64; ++i) block[i] = rng();
        std::memcpy(wantBlock, block, sizeof block);
        portable.transposeBlock(wantBlock);
        // The recolouring's reference: every free module's Dark from its data bit and the pattern.
        uint8_t flips[12][kvadriks::kFlipRowBytes];
        for (auto& row : flips)
            for (uint8_t& f : row) f = uint8_t(rng() % 2);
        for (const Kernels* t : Available()) {
            SCOPED_TRACE(std::string(kvadriks::IsaName(t->isa)) + " n " + std::to_string(n));
            pack(*t, got);
            for (int32_t f = 0; f < 3; ++f)
                for (int32_t y = 0; y < n; ++y)
                    for (int32_t w = 0; w < words; ++w)
                        ASSERT_EQ(got[f][y].w[w] & inside.w[w], want[f][y].w[w] & inside.w[w])
                            << "flag " << f << " row " << y << " word " << w;
            // The candidate kernel's planes: data, dark function and free
            // modules, clear from n on.
            if (t->packPlanes != nullptr) {
                kvadriks::WordPlane planes[3];
                // The planes start as garbage, so a word the kernel fails to write, or to clear
                // past n, shows as a mismatch.
                std::memset(planes, 0xA5, sizeof planes);
                t->packPlanes(matrix.data(), n, planes[0], planes[1], planes[2]);
                // Eight lines past the symbol are checked too, and must be zero.
                for (int32_t y = 0; y < n + 8; ++y)
                    for (int32_t w = 0; w < words; ++w) {
                        const uint64_t in = y < n ? inside.w[w] : 0;
                        // Past n any valid index will do, since the zero in clears the result.
                        const int32_t line = y < n ? y : 0;
                        const uint64_t function = want[2][line].w[w];
                        // Dark is kept for function modules alone, as a free module's colour
                        // depends on the mask. The complement of function has bits set past n,
                        // which in removes.
                        const uint64_t expect[3] = {want[0][line].w[w] & in, want[1][line].w[w] & function & in,
                                                    ~function & in};
                        for (int32_t f = 0; f < 3; ++f)
                            ASSERT_EQ(planes[f].w[w][y], expect[f]) << "plane " << f << " line " << y << " word " << w;
                    }
            }
            // Each step takes two neighbouring lines of the matrix, right and right - 1. Stopping
            // at 1 keeps the second pointer inside the buffer.
            for (int32_t right = n - 1; right > 0; --right) {
                const uint8_t* a = matrix.data() + right * QrEncoder::kStride;
                const uint8_t* end = matrix.data() + matrix.size();
                const PackedLine free = t->freeRows(a, a - QrEncoder::kStride, end, n);
                const PackedLine wantFree = portable.freeRows(a, a - QrEncoder::kStride, end, n);
                for (int32_t w = 0; w < kvadriks::kLineWords; ++w)
                    ASSERT_EQ(free.w[w], wantFree.w[w]) << "free rows of columns " << right << ", word " << w;
            }
            uint64_t b[64];
            // The transposition works in place, so each table needs a fresh copy of the input.
            std::memcpy(b, block, sizeof block);
            t->transposeBlock(b);
            ASSERT_EQ(0, std::memcmp(b, wantBlock, sizeof b));
            uint64_t small[64], wantSmall[64];
            uint32_t small32[32], wantSmall32[32];
            for (int32_t i = 0; i < 64; ++i) small[i] = wantSmall[i] = block[i];
            for (int32_t i = 0; i < 32; ++i) small32[i] = wantSmall32[i] = uint32_t(block[i] >> 7);
            t->transposeSmall(small);
            portable.transposeSmall(wantSmall);
            t->transposeSmall32(small32);
            portable.transposeSmall32(wantSmall32);
            ASSERT_EQ(0, std::memcmp(small, wantSmall, sizeof small));
            ASSERT_EQ(0, std::memcmp(small32, wantSmall32, sizeof small32));

            std::vector<uint8_t> recoloured = matrix;
            // The result is the number of leading columns recoloured. A table may stop short of n,
            // even at 0, but must leave the columns from there on untouched.
            const int32_t done = t->recolourRows(recoloured.data(), flips, n);
            ASSERT_GE(done, 0);
            ASSERT_LE(done, n);
            // The whole stride is compared, not just the symbol, to catch writes outside the n by
            // done area.
            for (int32_t y = 0; y < QrEncoder::kStride; ++y)
                for (int32_t x = 0; x < QrEncoder::kStride; ++x) {
                    const uint8_t before = matrix[size_t(y * QrEncoder::kStride + x)];
                    uint8_t expect = before;
                    // Dark is set afresh, not toggled: 3 with flip 1 becomes 1, 0 with flip 1
                    // becomes 2, and a function module such as 4 stays as it is.
                    if (y < n && x < done && !(before & ModuleFlags::Function))
                        expect = uint8_t((before & ~ModuleFlags::Dark) | (((before ^ flips[y % 12][x]) & 1) << 1));
                    ASSERT_EQ(recoloured[size_t(y * QrEncoder::kStride + x)], expect) << "row " << y << " column " << x;
                }
        }
    }
}

}  // namespace
