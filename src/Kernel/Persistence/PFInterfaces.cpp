#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

IPFReadInterface::~IPFReadInterface() = default;
IPFWriteInterface::~IPFWriteInterface() = default;

kr::Reference<PFReadStatusErr> PFReadStatusErr::create(int status, int result)
{
    return kr::Reference<PFReadStatusErr>(new PFReadStatusErr(status, result));
}

PFReadStatusErr::~PFReadStatusErr() = default;

}  // namespace epKernel
