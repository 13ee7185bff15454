#include "Kernel/Persistence/PFInterfaces.h"

namespace epKernel {

IPFReadInterface::~IPFReadInterface() = default;
IPFWriteInterface::~IPFWriteInterface() = default;

}  // namespace epKernel
