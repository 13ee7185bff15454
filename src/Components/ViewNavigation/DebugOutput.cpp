/*
 * Formats traces into a fixed stack buffer and hands the text to one process-wide sink with its
 * context pointer. The narrow and wide variadic functions forward to their va_list forms, which do
 * the work. Wide text is converted to UTF-8 first, so a sink deals with one kind of string.
 */
#include "ViewNavigation/DebugOutput.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace Orbwell {

namespace {
constexpr size_t kDebugBufferSize = 4096;

void StandardErrorSink(const char* text, void*)
{
    std::fputs(text, stderr);
}

// Never null, since SetDebugSink puts the default in place of a null sink; the print functions
// call it without a check.
DebugSink g_debugSink = StandardErrorSink;
void* g_debugContext = nullptr;

void AppendUtf8(std::string& out, uint32_t c)
{
    // Surrogates and values past the Unicode range have no valid UTF-8 form and become the
    // replacement character.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}
} // namespace

void SetDebugSink(DebugSink sink, void* context)
{
    g_debugSink = sink ? sink : StandardErrorSink;
    // The context belongs to the sink it came with, so it is dropped when the default returns.
    g_debugContext = sink ? context : nullptr;
}

void DebugVPrintf(const char* format, va_list arguments)
{
    char buffer[kDebugBufferSize];
    // A negative result is a formatting error; the sink then still gets a call, with an empty
    // string.
    if (std::vsnprintf(buffer, sizeof buffer, format, arguments) < 0)
        buffer[0] = '\0';
    g_debugSink(buffer, g_debugContext);
}

void DebugPrintf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    DebugVPrintf(format, arguments);
    va_end(arguments);
}

void DebugVWPrintf(const wchar_t* format, va_list arguments)
{
    wchar_t buffer[kDebugBufferSize];
    buffer[0] = L'\0';
    // vswprintf fails on output that does not fit; what it wrote is kept.
    std::vswprintf(buffer, kDebugBufferSize, format, arguments);
    // Guarantees that the loop below finds an end even after a failed call has filled the buffer.
    buffer[kDebugBufferSize - 1] = L'\0';
    std::string text;
    for (const wchar_t* p = buffer; *p; ++p)
        AppendUtf8(text, uint32_t(*p));
    g_debugSink(text.c_str(), g_debugContext);
}

void DebugWPrintf(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    DebugVWPrintf(format, arguments);
    va_end(arguments);
}

} // namespace Orbwell
