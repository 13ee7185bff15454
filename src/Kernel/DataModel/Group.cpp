#include "Kernel/DataModel/Group.h"

namespace epKernel {

Group::Group() = default;
Group::Group(IPFContext& context) : Entity(context) {}
Group::~Group() = default;

Instance::Instance() = default;
Instance::~Instance() = default;


}  // namespace epKernel
