#include "Kernel/DataModel/KernelChecks.h"

namespace epKernel {

bool isAppDictionaryKey(const krString::IString& key) { return !key.isEmpty() && key.find(u'@') == 0; }

}  // namespace epKernel
