// Checks of counts read from files against the bytes that can still hold
// them, before anything is allocated or read.
#pragma once

#include <cstdint>

class ioReadContext;

namespace epIllustration {

// Bytes left in the current sub-packet; -1 when the packet buffer does not
// say (a text file), in which case a fixed cap stands in.
int64_t storedBytesLeft(ioReadContext* packets);
// Whether count items of at least itemBytes each can follow; otherwise
// reports bad data (one diagnostic) and answers false.
bool storedCountFits(ioReadContext* packets, int64_t count, int64_t itemBytes, const char* what);

}  // namespace epIllustration
