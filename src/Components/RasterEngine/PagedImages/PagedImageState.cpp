/*
 * Keeps one flag and one message callback for the whole process; messages are formatted here
 * first, then go to the callback if one is set, else to standard output.
 */
#include "RasterEngine/PagedImages/PagedImageState.h"

#include <cstdarg>
#include <cstdio>

namespace {
bool g_pagedConsistencyFailed = false;
PagedImageMessageSink g_pagedMessageSink = nullptr;
}  // namespace

bool PagedImageConsistencyFailed() { return g_pagedConsistencyFailed; }
void PagedImageRaiseConsistencyFlag() { g_pagedConsistencyFailed = true; }
void PagedImageResetConsistencyFlagForTesting() { g_pagedConsistencyFailed = false; }

PagedImageMessageSink SetPagedImageMessageSink(PagedImageMessageSink sink)
{
    PagedImageMessageSink old = g_pagedMessageSink;
    g_pagedMessageSink = sink;
    return old;
}

void PagedImageMessage(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    // Text beyond 2047 characters is cut, and the buffer lives only for this call, so a sink must
    // copy what it keeps.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_pagedMessageSink) {
        g_pagedMessageSink(text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}
