#include "Base/OS/ByteOrder.h"

#include <cxxabi.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "Base/Utility/String.h"

namespace krOS {

namespace {

// Reverses the bytes of a value where it lies. Floating-point values never
// travel as results here: a 32-bit x87 return would quieten the signalling
// NaNs that swapped bytes often form.
template <class T>
void reverseInPlace(T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
        const unsigned char t = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&value, bytes, sizeof(T));
}

template <class T>
T reversed(T value)
{
    reverseInPlace(value);
    return value;
}

template <class T>
void reverseArray(T* values, std::size_t count)
{
    if (!values)
        return;
    while (count > 0) {
        --count;
        reverseInPlace(values[count]);
    }
}

constexpr bool kLittle = std::endian::native == std::endian::little;

}  // namespace

int getBytesex() { return kLittle ? 0 : 1; }

short swap(short value) { return reversed(value); }
int swap(int value) { return reversed(value); }
KR_BITEXACT_FLOAT float swap(float value)
{
    reverseInPlace(value);
    return value;
}
KR_BITEXACT_FLOAT double swap(double value)
{
    reverseInPlace(value);
    return value;
}

void swap(short* values, std::size_t count) { reverseArray(values, count); }
void swap(int* values, std::size_t count) { reverseArray(values, count); }
void swap(float* values, std::size_t count) { reverseArray(values, count); }
void swap(double* values, std::size_t count) { reverseArray(values, count); }

short swapLittle(short value) { return kLittle ? value : reversed(value); }
int swapLittle(int value) { return kLittle ? value : reversed(value); }
KR_BITEXACT_FLOAT float swapLittle(float value)
{
    if (!kLittle)
        reverseInPlace(value);
    return value;
}
KR_BITEXACT_FLOAT double swapLittle(double value)
{
    if (!kLittle)
        reverseInPlace(value);
    return value;
}

void swapLittle(short* values, std::size_t count)
{
    if (!kLittle)
        reverseArray(values, count);
}
void swapLittle(int* values, std::size_t count)
{
    if (!kLittle)
        reverseArray(values, count);
}
void swapLittle(float* values, std::size_t count)
{
    if (!kLittle)
        reverseArray(values, count);
}
void swapLittle(double* values, std::size_t count)
{
    if (!kLittle)
        reverseArray(values, count);
}

void cleanupTypeIdName(const char* name, krString::CString& out)
{
    if (!name) {
        out = krString::CString();
        return;
    }
    // The compiler hands out encoded names ("3Foo"); decode them first.
    int status = -1;
    char* decoded = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const char* text = (status == 0 && decoded) ? decoded : name;
    if (std::strlen(text) > 6 && std::strncmp(text, "class ", 6) == 0)
        out = krString::CString(text + 6);
    else
        out = krString::CString(text);
    std::free(decoded);
}

const char* cleanupTypeIdName(const char* name)
{
    // Process-wide and overwritten by the next call, as documented.
    static krString::CString* last = new krString::CString();
    cleanupTypeIdName(name, *last);
    return last->asChar();
}

}  // namespace krOS
