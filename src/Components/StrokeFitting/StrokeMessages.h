// Where stroke processing reports numeric trouble: plain text lines that go
// to standard output unless a host installs a sink of its own (a sink that
// does nothing mutes them; tests capture them).
#pragma once

#include "tolvanecm_export.h"

namespace TolvaneCM {

using StrokeMessageSink = void (*)(const char* text, void* user);

// A null sink restores standard output. Not guarded: install before fitting
// starts, from the thread that fits.
TOLVANECM_API void setStrokeMessageSink(StrokeMessageSink sink, void* user);
TOLVANECM_API StrokeMessageSink getStrokeMessageSink(void** user);

// The text as it stands, no newline added.
TOLVANECM_API void strokeMessage(const char* text);
// printf-style; longer texts are cut at 1023 bytes.
TOLVANECM_API void strokeMessagef(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace TolvaneCM
