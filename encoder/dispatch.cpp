// The tables of kernels, one per instruction set, and the choice of one.
#include "encoder/dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "encoder/kernels.h"

namespace kvadriks {

namespace {

// Ties each instruction set to a table of kernels and picks the one the encoder runs on.
// ChooseTable takes the best set that KernelsFor offers, lets KVADRIKS_ISA override it, and Choose
// publishes the result in dispatch::active, where ActiveKernels finds it. KernelsFor is the gate:
// it gives null for a set that cannot run here. The tables are constants, except that Sse2Table
// finishes its own at the first use, once the processor is known. A null entry means the set has
// no such kernel, so callers must test for it.
constexpr Kernels kPortable{.isa = Isa::Portable,
                            .bitCount = false,
                            .scorePenalty = ScorePenaltyPortable,
                            .scorePairs = ScorePairsPortable,
                            .scoreCandidate = nullptr,
                            .packPlanes = nullptr,
                            .packRows = PackRowsPortable,
                            .packShortRows = PackRowsPortable,
                            .freeRows = FreeRowsPortable,
                            .transposeBlock = Transpose64Portable,
                            .recolourRows = RecolourRowsNone,
                            .checkShort = nullptr,
                            .checkWide = nullptr,
                            .divideBlocks = nullptr,
                            .transposeSmall = TransposeSmallPortable,
                            .transposeSmall32 = TransposeSmall32Portable,
                            .scoreSmallPairs = nullptr,
                            .scoreSmallLines = nullptr,
                            .scoreSmallTriples = nullptr,
                            .writeSmallRows = nullptr,
                            .writeSmallShortRows = nullptr};
#ifdef KVADRIKS_X86_KERNELS
// The x86-64 baseline; the bit count is the instruction's where the
// processor has it (see Sse2Table).
constexpr Kernels kSse2{.isa = Isa::Sse2,
                        .bitCount = false,
                        .scorePenalty = ScorePenaltyPortable,
                        .scorePairs = ScorePairsPortable,
                        .scoreCandidate = nullptr,
                        .packPlanes = nullptr,
                        .packRows = PackRowsSse2,
                        .packShortRows = PackRowsSse2,
                        .freeRows = FreeRowsSse2,
                        .transposeBlock = Transpose64Portable,
                        .recolourRows = RecolourRowsNone,
                        .checkShort = CheckShortSse2,
                        .checkWide = CheckWideSse2,
                        .divideBlocks = nullptr,
                        .transposeSmall = TransposeSmallPortable,
                        .transposeSmall32 = TransposeSmall32Portable,
                        .scoreSmallPairs = nullptr,
                        .scoreSmallLines = nullptr,
                        .scoreSmallTriples = nullptr,
                        .writeSmallRows = nullptr,
                        .writeSmallShortRows = nullptr};
// Every AVX2 processor has the population count. Symbols of up to 32
// modules are packed sixteen modules a step, as half a vector would be.
constexpr Kernels kAvx2{.isa = Isa::Avx2,
                        .bitCount = true,
                        .scorePenalty = ScorePenaltyPopcnt,
                        .scorePairs = ScorePairsPopcnt,
                        .scoreCandidate = ScoreCandidateAvx2,
                        .packPlanes = PackPlanesAvx2,
                        .packRows = PackRowsAvx2,
                        .packShortRows = PackRowsSse2,
                        .freeRows = FreeRowsAvx2,
                        .transposeBlock = Transpose64Avx2,
                        .recolourRows = RecolourRowsAvx2,
                        .checkShort = CheckShortSse2,
                        .checkWide = CheckWideAvx2,
                        .divideBlocks = DivideBlocksAvx2,
                        .transposeSmall = TransposeSmallAvx2,
                        .transposeSmall32 = TransposeSmall32Avx2,
                        .scoreSmallPairs = ScoreSmallPairsAvx2,
                        .scoreSmallLines = ScoreSmallLinesAvx2,
                        .scoreSmallTriples = ScoreSmallTriplesAvx2,
                        .writeSmallRows = WriteSmallRowsAvx2,
                        .writeSmallShortRows = WriteSmallShortRowsAvx2};

// AVX2's table with the candidates scored eight lines (or words) a step.
constexpr Kernels kAvx512 = [] {
    // Starts as a full copy of kAvx2, so a kernel changed there is taken over here unless a line
    // below replaces it; checkShort, for one, stays the SSE2 kernel.
    Kernels k = kAvx2;
    k.isa = Isa::Avx512;
    k.scoreCandidate = ScoreCandidateAvx512;
    k.packPlanes = PackPlanesAvx512;
    k.scoreSmallPairs = ScoreSmallPairsAvx512;
    k.scoreSmallLines = ScoreSmallLinesAvx512;
    k.scoreSmallTriples = ScoreSmallTriplesAvx512;
    return k;
}();

// Detect never sets avx512 without avx2. kAvx512 depends on that, since it keeps AVX2 kernels such
// as packRows and divideBlocks.
struct Processor {
    bool popcnt, avx2, avx512;
};
// The check includes the system's saving of the vector state.
Processor Detect() {
    // The choice may run from a static initializer, perhaps before the runtime has filled in its
    // processor data, so that is done explicitly ahead of the first query.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    // All three AVX-512 extensions are required together: a processor with F and BW but no
    // VPOPCNTDQ gets the AVX2 table.
    return Processor{__builtin_cpu_supports("popcnt") != 0, avx2,
                     avx2 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                         __builtin_cpu_supports("avx512vpopcntdq") != 0};
}
const Processor& ThisProcessor() {
    // A local static is filled at the first call, whichever initializer makes it, so the answer
    // does not hang on the order in which static objects are set up.
    static const Processor p = Detect();
    return p;
}
const Kernels& Sse2Table() {
    static const Kernels t = [] {
        Kernels k = kSse2;
        // SSE2 does not imply the population count, hence the test at run time. bitCount tells how
        // scorePenalty and scorePairs count, so the three must change together.
        if (ThisProcessor().popcnt) {
            k.bitCount = true;
            k.scorePenalty = ScorePenaltyPopcnt;
            k.scorePairs = ScorePairsPopcnt;
        }
        return k;
    }();
    return t;
}
#endif

const Kernels& ChooseTable() {
    const Kernels* best = &kPortable;
#ifdef KVADRIKS_X86_KERNELS
    // Widest set first; the last needs no test, because SSE2 belongs to the x86-64 baseline.
    best = KernelsFor(Isa::Avx512) ? &kAvx512 : KernelsFor(Isa::Avx2) ? &kAvx2 : &Sse2Table();
#endif
    const char* forced = std::getenv("KVADRIKS_ISA");
    if (forced == nullptr) return *best;
    for (const Isa isa : {Isa::Portable, Isa::Sse2, Isa::Avx2, Isa::Avx512}) {
        if (std::strcmp(forced, IsaName(isa)) != 0) continue;
        const Kernels* t = KernelsFor(isa);
        // A known set that cannot run here falls back: avx512 on a processor that stops at AVX2
        // gives kAvx2.
        return t != nullptr ? *t : *best;
    }
    return *best;
}

}  // namespace

const Kernels* KernelsFor(Isa isa) {
    switch (isa) {
        case Isa::Portable: return &kPortable;
#ifdef KVADRIKS_X86_KERNELS
        case Isa::Sse2: return &Sse2Table();
        case Isa::Avx2: return ThisProcessor().avx2 ? &kAvx2 : nullptr;
        case Isa::Avx512: return ThisProcessor().avx512 ? &kAvx512 : nullptr;
#endif
        // Where the x86 kernels are not built, the cases above are absent, so Sse2, Avx2 and
        // Avx512 end here too.
        default: return nullptr;
    }
}

namespace dispatch {

// Initialised as a constant, so a static initializer elsewhere that runs before chosenAtStart
// still reads null and goes through Choose.
std::atomic<const Kernels*> active{nullptr};

const Kernels& Choose() {
    const Kernels& k = ChooseTable();
    // Two threads that both read null may both get here; each works out the choice and stores it,
    // with the same result while the environment is unchanged.
    active.store(&k, std::memory_order_relaxed);
    return k;
}

namespace {

// Chosen before main, so that no encode pays for the choice.
[[maybe_unused]] const Kernels& chosenAtStart = Choose();

}  // namespace

}  // namespace dispatch

// ChooseTable compares KVADRIKS_ISA with these strings exactly, case included, so renaming one
// changes the accepted settings.
const char* IsaName(Isa isa) {
    switch (isa) {
        case Isa::Sse2: return "sse2";
        case Isa::Avx2: return "avx2";
        case Isa::Avx512: return "avx512";
        default: return "portable";
    }
}

}  // namespace kvadriks
