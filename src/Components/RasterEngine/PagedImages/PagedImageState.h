// Process-wide state shared by the paged images: the sticky consistency flag
// and the one sink every "WQM: " diagnostic goes through.
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

// Raised by the first failed consistency test; from then on the checks are
// skipped, nothing is paged out and the swap files stay on disk at exit.
PIXELFORGE_API bool PagedImageConsistencyFailed();
PIXELFORGE_API void PagedImageRaiseConsistencyFlag();
// Tests only: clears the flag after a test that raised it on purpose.
PIXELFORGE_API void PagedImageResetConsistencyFlagForTesting();

// Diagnostics, printf-style; by default to standard output.
typedef void (*PagedImageMessageSink)(const char* text);
PIXELFORGE_API void PagedImageMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs a sink (null restores standard output); answers the previous one.
PIXELFORGE_API PagedImageMessageSink SetPagedImageMessageSink(PagedImageMessageSink sink);

