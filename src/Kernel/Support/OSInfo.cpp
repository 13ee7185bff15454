#include "Kernel/Support/OSInfo.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace epSupport {

namespace {

// The KiB figure of a "Name:   123 kB" line of /proc/self/status; -1 when
// absent.
int64_t statusField(const char* text, const char* name)
{
    const size_t n = std::strlen(name);
    for (const char* line = text; line && *line;) {
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            long long v = 0;
            if (std::sscanf(line + n + 1, "%lld", &v) == 1)
                return v;
            return -1;
        }
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return -1;
}

bool readStatus(char* buffer, size_t size)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    const size_t n = std::fread(buffer, 1, size - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    return n > 0;
}

int32_t truncate32(int64_t kib)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(kib)));
}

}  // namespace

int32_t OSInfo::getProcessMemorySize()
{
    char text[8192];
    if (!readStatus(text, sizeof text))
        return 0;
    const int64_t rss = statusField(text, "VmRSS");
    return rss < 0 ? 0 : truncate32(rss);
}

int32_t OSInfo::getProcessPeakMemorySize()
{
    char text[8192];
    if (!readStatus(text, sizeof text))
        return 0;
    const int64_t anon = statusField(text, "RssAnon");
    const int64_t swap = statusField(text, "VmSwap");
    if (anon < 0)
        return 0;
    return truncate32(anon + (swap < 0 ? 0 : swap));
}

krRTB::SignalArg<bool>& getProcessShutdownSignal()
{
    static krRTB::SignalArg<bool>* signal = new krRTB::SignalArg<bool>();
    return *signal;
}

krRTB::SignalArg<bool&>& getProcessShutdownReportSignal()
{
    static krRTB::SignalArg<bool&>* signal = new krRTB::SignalArg<bool&>();
    return *signal;
}

bool sendProcessShutdown(bool force)
{
    getProcessShutdownSignal().emit(force);
    if (force)
        return true;
    bool proceed = true;
    getProcessShutdownReportSignal().emit(proceed);
    return proceed;
}

namespace {
const int kSignals[ExceptionHandler::kNumSignals] = {SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGINT};
}

struct ExceptionHandler::Saved {
    struct sigaction previous[kNumSignals];
    bool installed[kNumSignals];
};

ExceptionHandler::ExceptionHandler(Handler handler) : m_saved(new Saved())
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kNumSignals; ++i)
        m_saved->installed[i] = sigaction(kSignals[i], &action, &m_saved->previous[i]) == 0;
}

ExceptionHandler::~ExceptionHandler()
{
    for (int i = 0; i < kNumSignals; ++i)
        if (m_saved->installed[i])
            sigaction(kSignals[i], &m_saved->previous[i], nullptr);
    delete m_saved;
}

void allowDebugMemoryUse() {}
void resetDebugMemoryUse() {}
void startDebugMemoryUse() {}
void stopDebugMemoryUse() {}
void dumpDebugMemoryUse() {}

}  // namespace epSupport
