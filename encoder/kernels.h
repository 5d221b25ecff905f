// The kernels of the dispatch tables, by instruction set: the portable ones
// (the reference) beside their stages, the population count's in
// kernels_popcnt.cpp, the SSE2 ones in kernels_sse2.cpp, the AVX2 ones in
// kernels_avx2.cpp and the AVX-512 ones in kernels_avx512.cpp, each file
// built with its set's flags.
#pragma once

#include <cstdint>

#include "encoder/dispatch.h"

namespace kvadriks {

// Portable (qr_packed_lines.cpp, qr_penalty_kernel.cpp, qr_matrix.cpp, qr_masking.cpp).
PackedLine FreeRowsPortable(const uint8_t* a, const uint8_t* b, const uint8_t* end, int32_t n);
void PackRowsPortable(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function);
void Transpose64Portable(uint64_t* block);
// Recolours nothing: ApplyMask's own eight-byte steps do every column.
int32_t RecolourRowsNone(uint8_t* modules, const uint8_t (*flips)[kFlipRowBytes], int32_t n);
// qr_small_symbol.cpp.
void TransposeSmallPortable(uint64_t* lines);
void TransposeSmall32Portable(uint32_t* lines);

#ifdef KVADRIKS_X86_KERNELS
// The population count (kernels_popcnt.cpp).
PenaltyScore ScorePenaltyPopcnt(const PackedLine* rows, const PackedLine* columns, int32_t n);
PenaltyScore ScorePairsPopcnt(const uint64_t* rows, const uint64_t* columns, int32_t n);

// SSE2 (kernels_sse2.cpp).
void CheckShortSse2(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec);
void CheckWideSse2(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec);
void PackRowsSse2(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function);
PackedLine FreeRowsSse2(const uint8_t* a, const uint8_t* b, const uint8_t* end, int32_t n);

// AVX2 (kernels_avx2.cpp).
PenaltyScore ScoreCandidateAvx2(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                const uint64_t (*columnMask)[kMaskWords], int32_t n);
void PackRowsAvx2(const uint8_t* modules, int32_t n, PackedLine* data, PackedLine* dark, PackedLine* function);
void PackPlanesAvx2(const uint8_t* modules, int32_t n, WordPlane& data, WordPlane& fixed, WordPlane& free);
void Transpose64Avx2(uint64_t* block);
PackedLine FreeRowsAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* end, int32_t n);
int32_t RecolourRowsAvx2(uint8_t* modules, const uint8_t (*flips)[kFlipRowBytes], int32_t n);
void CheckWideAvx2(const LevelInfo& info, int32_t n, const uint8_t* data, uint8_t* ec);
void DivideBlocksAvx2(const uint8_t* data, int32_t k, const uint64_t (*rows)[4], int32_t n, uint8_t* ec,
                      int32_t count);
void TransposeSmallAvx2(uint64_t* lines);
void TransposeSmall32Avx2(uint32_t* lines);
void ScoreSmallPairsAvx2(const SmallSource& s, int32_t n, int32_t totals[8]);
void ScoreSmallLinesAvx2(const SmallSource& s, int32_t n, int32_t totals[8]);
void ScoreSmallTriplesAvx2(const SmallSource& s, int32_t totals[8]);
void WriteSmallRowsAvx2(uint8_t* modules, const uint8_t* drawing, const uint64_t* rows, const uint64_t* free,
                        const uint64_t* flips, int32_t n);
void WriteSmallShortRowsAvx2(uint8_t* modules, const uint8_t* drawing, const uint32_t* rows, const uint64_t* free,
                             const uint64_t* flips, int32_t n);

// AVX-512 with its byte and word forms and its population count (kernels_avx512.cpp).
PenaltyScore ScoreCandidateAvx512(const CandidateSource& c, const uint64_t (*rowMask)[kMaskWords],
                                  const uint64_t (*columnMask)[kMaskWords], int32_t n);
void PackPlanesAvx512(const uint8_t* modules, int32_t n, WordPlane& data, WordPlane& fixed, WordPlane& free);
void ScoreSmallPairsAvx512(const SmallSource& s, int32_t n, int32_t totals[8]);
void ScoreSmallLinesAvx512(const SmallSource& s, int32_t n, int32_t totals[8]);
void ScoreSmallTriplesAvx512(const SmallSource& s, int32_t totals[8]);
#endif

}  // namespace kvadriks
