// Byte order of numbers and arrays, the 48-bit random numbers and readable
// type names.
#pragma once

#include <cstddef>
// drand48, erand48, lrand48, srand48 and seed48 come from the C library.
#include <stdlib.h>

#include "Base/Utility/krTypes.h"

namespace krString {
class CString;
}

// On 32-bit x86 a float or double result normally travels through the x87
// stack, which quietens a signalling NaN; a swapped number is often one, so
// these results come back in SSE registers instead: gcc's sseregparm, clang's
// regcall (clang has no sseregparm). regcall also renames the symbol, so a
// caller built by the other compiler fails to link rather than misread it.
#if defined(__i386__) && defined(__clang__)
#define KR_BITEXACT_FLOAT __attribute__((regcall))
#elif defined(__i386__)
#define KR_BITEXACT_FLOAT __attribute__((sseregparm))
#else
#define KR_BITEXACT_FLOAT
#endif

namespace krOS {

// 0 on a little-endian machine (every supported build), 1 on a big-endian one.
PLINTHAR_API int getBytesex();

// The value with its bytes in reverse order. A 32-bit Windows long is an
// int32_t here, so it takes the int form.
PLINTHAR_API short swap(short value);
PLINTHAR_API int swap(int value);
PLINTHAR_API KR_BITEXACT_FLOAT float swap(float value);
PLINTHAR_API KR_BITEXACT_FLOAT double swap(double value);

// Reverse the bytes of each of the count elements in place.
PLINTHAR_API void swap(short* values, std::size_t count);
PLINTHAR_API void swap(int* values, std::size_t count);
PLINTHAR_API void swap(float* values, std::size_t count);
PLINTHAR_API void swap(double* values, std::size_t count);

// Between little-endian order and the machine's: nothing changes on a
// little-endian machine.
PLINTHAR_API short swapLittle(short value);
PLINTHAR_API int swapLittle(int value);
PLINTHAR_API KR_BITEXACT_FLOAT float swapLittle(float value);
PLINTHAR_API KR_BITEXACT_FLOAT double swapLittle(double value);
PLINTHAR_API void swapLittle(short* values, std::size_t count);
PLINTHAR_API void swapLittle(int* values, std::size_t count);
PLINTHAR_API void swapLittle(float* values, std::size_t count);
PLINTHAR_API void swapLittle(double* values, std::size_t count);

// A readable class name from a run-time type name: the compiler's encoded
// names are decoded, and a leading "class " is dropped from a name longer
// than those six characters.
PLINTHAR_API void cleanupTypeIdName(const char* name, krString::CString& out);
// The same, kept in one process-wide string that the next call overwrites.
PLINTHAR_API const char* cleanupTypeIdName(const char* name);

}  // namespace krOS
