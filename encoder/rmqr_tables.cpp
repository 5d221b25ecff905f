// rMQR sizes and capacities (ISO/IEC 23941 tables 3, 6 and 8).
#include "encoder/qr_family.h"

namespace kvadriks {

namespace {

// Height comes before width here, as in the size names, while the initializer below takes width
// first; both are int32_t, so a swapped pair would still compile.
constexpr FamilyVersionInfo Row(int32_t h, int32_t w, int32_t total, int32_t n, int32_t a, int32_t b, int32_t k,
                                int32_t dataM, int32_t blocksM, int32_t dataH, int32_t blocksH) {
    // The last two lists are indexed by error correction level: M lands in slot 1 and H in slot 3,
    // and slots 0 and 2 stay zero because rMQR has no L or Q. The first row, 13 codewords with 6
    // data at M and 3 at H, leaves 7 and 10 check codewords.
    return FamilyVersionInfo{w, h, total, 3, 4, {n, a, b, k}, {0, dataM, 0, dataH}, {0, blocksM, 0, blocksH}, false};
}

}  // namespace

// Width, height, codewords, count widths, then data codewords and blocks at M and H.
const FamilyVersionInfo RmqrTable[32] = {
    Row(7, 43, 13, 4, 3, 3, 2, 6, 1, 3, 1),         Row(7, 59, 21, 5, 5, 4, 3, 12, 1, 7, 1),
    Row(7, 77, 32, 6, 5, 5, 4, 20, 1, 10, 1),       Row(7, 99, 44, 7, 6, 5, 5, 28, 1, 14, 1),
    Row(7, 139, 68, 7, 6, 6, 5, 44, 1, 24, 2),      Row(9, 43, 21, 5, 5, 4, 3, 12, 1, 7, 1),
    Row(9, 59, 33, 6, 5, 5, 4, 21, 1, 11, 1),       Row(9, 77, 49, 7, 6, 5, 5, 31, 1, 17, 2),
    Row(9, 99, 66, 7, 6, 6, 5, 42, 1, 22, 2),       Row(9, 139, 99, 8, 7, 6, 6, 63, 2, 33, 3),
    Row(11, 27, 15, 4, 4, 3, 2, 7, 1, 5, 1),        Row(11, 43, 31, 6, 5, 5, 4, 19, 1, 11, 1),
    Row(11, 59, 47, 7, 6, 5, 5, 31, 1, 15, 2),      Row(11, 77, 67, 7, 6, 6, 5, 43, 1, 23, 2),
    Row(11, 99, 89, 8, 7, 6, 6, 57, 2, 29, 2),      Row(11, 139, 132, 8, 7, 7, 6, 84, 2, 42, 3),
    Row(13, 27, 21, 5, 5, 4, 3, 12, 1, 7, 1),       Row(13, 43, 41, 6, 6, 5, 5, 27, 1, 13, 1),
    Row(13, 59, 60, 7, 6, 6, 5, 38, 1, 20, 2),      Row(13, 77, 85, 7, 7, 6, 6, 53, 2, 29, 2),
    Row(13, 99, 113, 8, 7, 7, 6, 73, 2, 35, 3),     Row(13, 139, 166, 8, 8, 7, 7, 106, 3, 54, 4),
    Row(15, 43, 51, 7, 6, 6, 5, 33, 1, 15, 2),      Row(15, 59, 74, 7, 7, 6, 5, 48, 1, 26, 2),
    Row(15, 77, 103, 8, 7, 7, 6, 67, 2, 31, 3),     Row(15, 99, 136, 8, 7, 7, 6, 88, 2, 48, 4),
    Row(15, 139, 199, 9, 8, 7, 7, 127, 3, 69, 5),   Row(17, 43, 61, 7, 6, 6, 5, 39, 1, 21, 2),
    Row(17, 59, 88, 8, 7, 6, 6, 56, 2, 28, 2),      Row(17, 77, 122, 8, 7, 7, 6, 78, 2, 38, 3),
    Row(17, 99, 160, 8, 8, 7, 6, 100, 3, 56, 4),    Row(17, 139, 232, 9, 8, 8, 7, 152, 4, 76, 6),
};

// Fills columns with ascending centre columns and returns how many; the caller provides room for
// four and must not read past the count.
int32_t RmqrAlignmentColumns(int32_t width, int32_t* columns) {
    // By width: 43: 21; 59: 19, 39; 77: 25, 51; 99: 23, 49, 75; 139: 27, 55, 83, 111; 27: none.
    static const int32_t kColumns[5][4] = {{21}, {19, 39}, {25, 51}, {23, 49, 75}, {27, 55, 83, 111}};
    // Entry i names the width of row i of kColumns, so both arrays must change together.
    static const int32_t kWidths[5] = {43, 59, 77, 99, 139};
    for (int32_t i = 0; i < 5; ++i) {
        if (kWidths[i] != width) continue;
        int32_t count = 0;
        // Shorter rows end at their zero fill: width 77 copies 25 and 51, then stops with count 2.
        // Width 139 fills all four slots and has no zero, so the bound must be tested before the
        // element is read.
        while (count < 4 && kColumns[i][count]) {
            columns[count] = kColumns[i][count];
            ++count;
        }
        return count;
    }
    // Width 27 ends here with columns unwritten, and DrawRmqrPatterns then draws no alignment
    // pattern.
    return 0;
}

}  // namespace kvadriks
