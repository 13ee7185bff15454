#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

IPFReadInterface::~IPFReadInterface() = default;

namespace {

struct PFIoStateMarker {
    const void* object = nullptr;
    int32_t depth = 0;
};

PFIoStateMarker& pfIoStateMarker()
{
    static PFIoStateMarker marker;
    return marker;
}

}  // namespace

void ioState::lock(const void* object)
{
    PFIoStateMarker& m = pfIoStateMarker();
    if (m.depth++ == 0)
        m.object = object;
}

void ioState::unlock()
{
    PFIoStateMarker& m = pfIoStateMarker();
    if (m.depth > 0 && --m.depth == 0)
        m.object = nullptr;
}

bool ioState::isPersisting(const void*)
{
    return pfIoStateMarker().depth > 0;
}
IPFWriteInterface::~IPFWriteInterface() = default;

}  // namespace epKernel
