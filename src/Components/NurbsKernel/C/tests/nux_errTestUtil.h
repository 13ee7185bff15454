// Captures the kernel's error hook for the lifetime of the object: the
// number of reports, the arguments of the last one and its status pointer.
#pragma once

#include "NurbsKernel/C/objects/nux_env.h"

namespace nuxtest {

struct ErrorCapture {
    static inline int calls = 0;
    static inline int args[4] = {0, 0, 0, 0};
    static inline int *status = nullptr;
    static void hook(int routine, int number, int code, int severity, int *st)
    {
        ++calls;
        args[0] = routine;
        args[1] = number;
        args[2] = code;
        args[3] = severity;
        status = st;
    }
    nux_error_fn prev;
    ErrorCapture()
    {
        calls = 0;
        // The installer returns the hook it installs, not the one it
        // replaces; restoring that would leave this hook in place for
        // every later test of the process.
        prev = nux_error;
        nux_error_init_func(hook);
    }
    ~ErrorCapture() { nux_error_init_func(prev); }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;
};

} // namespace nuxtest
