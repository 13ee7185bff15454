/*
 * Passes message text on to one process-wide sink with its user pointer, or writes it to stdout
 * and flushes it while no sink is set; the printf-style call formats into a stack buffer first and
 * then takes the same route.
 */
#include "StrokeFitting/StrokeMessages.h"

#include <cstdarg>
#include <cstdio>

namespace TolvaneCM {

namespace {
StrokeMessageSink g_strokeMessageSink = nullptr;
void* g_strokeMessageUser = nullptr;
} // namespace

void setStrokeMessageSink(StrokeMessageSink sink, void* user)
{
    g_strokeMessageSink = sink;
    // Without a sink the user pointer is dropped too, so getStrokeMessageSink cannot hand back a
    // stale one.
    g_strokeMessageUser = sink ? user : nullptr;
}

StrokeMessageSink getStrokeMessageSink(void** user)
{
    if (user)
        *user = g_strokeMessageUser;
    return g_strokeMessageSink;
}

void strokeMessage(const char* text)
{
    if (!text)
        return;
    if (g_strokeMessageSink) {
        g_strokeMessageSink(text, g_strokeMessageUser);
        return;
    }
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void strokeMessagef(const char* format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    strokeMessage(buf);
}

} // namespace TolvaneCM
