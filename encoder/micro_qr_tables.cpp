// Micro QR capacities (ISO/IEC 18004 tables 2, 3, 7 and 9).
#include "encoder/qr_family.h"

namespace kvadriks {

// M1 has error detection only; it is listed under L. Its mode indicator is
// empty (digits only); M2 has a one-bit indicator for its two modes.
const FamilyVersionInfo MicroQrTable[5] = {
    {},
    {11, 11, 5, 0, 1, {3, 0, 0, 0}, {3, 0, 0, 0}, {1, 0, 0, 0}, true},
    {13, 13, 10, 1, 2, {4, 3, 0, 0}, {5, 4, 0, 0}, {1, 1, 0, 0}, false},
    {15, 15, 17, 2, 4, {5, 4, 4, 3}, {11, 9, 0, 0}, {1, 1, 0, 0}, true},
    {17, 17, 24, 3, 4, {6, 5, 5, 4}, {16, 14, 10, 0}, {1, 1, 1, 0}, false},
};

}  // namespace kvadriks
