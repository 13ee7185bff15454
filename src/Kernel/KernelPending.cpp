// Functions of later kernel parts that the built parts already call. Each
// answers its documented failure value (null, false, 0, nothing) until the
// part that specifies it moves it out; this file only shrinks.
#include "Kernel/KernelPending.h"

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace epKernel {

// ---- type registrations of later classes: nothing registered --------------
namespace pending {
bool registerGalleryGroupType(AddIn*) { return false; }
bool registerPresetType(AddIn*) { return false; }
bool registerPresetGalleryType(AddIn*) { return false; }
}  // namespace pending

}  // namespace epKernel
