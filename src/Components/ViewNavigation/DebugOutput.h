// Developer traces of the view navigation.
#pragma once

#include "orbwellnav_export.h"

#include <cstdarg>

namespace Orbwell {

// Receives each formatted trace as UTF-8 text; null restores the default
// sink, which writes to standard error.
using DebugSink = void (*)(const char* text, void* context);
ORBWELLNAV_API void SetDebugSink(DebugSink sink, void* context);

// Printf-style; a trace is cut at 4095 characters.
ORBWELLNAV_API void DebugPrintf(const char* format, ...);
ORBWELLNAV_API void DebugVPrintf(const char* format, va_list arguments);
ORBWELLNAV_API void DebugWPrintf(const wchar_t* format, ...);
ORBWELLNAV_API void DebugVWPrintf(const wchar_t* format, va_list arguments);

} // namespace Orbwell
