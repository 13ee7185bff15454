// Memory figures of the running process, the process-shutdown notice that
// process-wide singletons listen to, a scoped installer of handlers for the
// fatal signals, and debug-memory hooks.
#pragma once

#include <cstdint>

#include "Base/Utility/Signal.h"
#include "propwell_export.h"

namespace epSupport {

class PROPWELL_API OSInfo {
public:
    // Resident set in KiB; 0 when unreadable.
    static int32_t getProcessMemorySize();
    // Committed private memory (anonymous resident plus swapped) in KiB; 0
    // when unreadable. Not a peak.
    static int32_t getProcessPeakMemorySize();
    // Not measured.
    static int32_t getProcessHandleCount() { return -1; }
};

// Fired with the force flag.
PROPWELL_API krRTB::SignalArg<bool>& getProcessShutdownSignal();
// Listeners may set the flag to false to veto a shutdown that is not forced.
PROPWELL_API krRTB::SignalArg<bool&>& getProcessShutdownReportSignal();
// Whether the shutdown may go on; a forced one always may.
PROPWELL_API bool sendProcessShutdown(bool force);

// Installs one handler for SIGILL, SIGFPE, SIGSEGV, SIGTERM and SIGINT for
// its lifetime; the handlers in force before come back whole.
class PROPWELL_API ExceptionHandler {
public:
    using Handler = void (*)(int);
    explicit ExceptionHandler(Handler handler);
    ~ExceptionHandler();
    ExceptionHandler(const ExceptionHandler&) = delete;
    ExceptionHandler& operator=(const ExceptionHandler&) = delete;

    static constexpr int kNumSignals = 5;

private:
    struct Saved;
    Saved* m_saved;
};

// Debug-memory hooks; there is no debug heap here.
PROPWELL_API void allowDebugMemoryUse();
PROPWELL_API void resetDebugMemoryUse();
PROPWELL_API void startDebugMemoryUse();
PROPWELL_API void stopDebugMemoryUse();
PROPWELL_API void dumpDebugMemoryUse();

}  // namespace epSupport
