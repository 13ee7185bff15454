// The kinds of stored members, as entity types hand them to the typed
// writer and reader: each names one encoding of a packet file.
#pragma once

namespace epKernel {

enum PFMemberKind : int {
    pfKindOwnEncoding = 0,  // the value type writes and reads itself
    pfKindInt = 1,
    pfKindUInt = 2,
    pfKindShort = 3,
    pfKindUShort = 4,
    pfKindInt64 = 5,
    pfKindUInt64 = 6,
    pfKindBool = 7,
    pfKindChar = 8,
    pfKindUChar = 9,
    pfKindFloat = 10,
    pfKindDouble = 11,
    pfKindString = 12,  // zero-terminated UTF-8
    pfKindVector = 27,
    pfKindVector2 = 28,
    pfKindNormal = 29,  // a flag, the components only when set
    pfKindPoint = 30,
    pfKindPoint2 = 31,
    pfKindLine = 32,
    pfKindRange1d = 33,  // unbounded as 1.0, 0.0
    pfKindRange2d = 34,
    pfKindRange3d = 35,
    pfKindPlane = 36,
    pfKindParamPlane = 37,
    pfKindAffineMatrix = 38,
    pfKindAffineMatrix2 = 39,
    pfKindCString = 40,
    pfKindUuid = 41,  // four 32-bit words
    pfKindPointer = 4096,
    pfKindReference = 8192,
};

}  // namespace epKernel
