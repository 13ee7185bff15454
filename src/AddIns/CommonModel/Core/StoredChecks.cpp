#include "AddIns/CommonModel/Core/StoredChecks.h"

#include <cmath>

#include "Base/Packet/ReadContext.h"
#include "Kernel/Persistence/PFReadInterface.h"

namespace epCommonModel {

void cmRefuseRead(epKernel::IPFReadInterface* reader, const krString::CString& member)
{
    auto* binary = dynamic_cast<epKernel::PFBinReadInterface*>(reader);
    if (binary && binary->getPacketContext())
        binary->getPacketContext()->badData("The stored %s is out of range.\n", member.asChar());
}

bool cmPositiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

bool cmNonNegativeFinite(double v)
{
    return std::isfinite(v) && v >= 0.0;
}

}  // namespace epCommonModel
