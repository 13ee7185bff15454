// Small process-wide checks of the kernel that the extension system asks.
#pragma once

#include "Base/Utility/String.h"
#include "docframe_export.h"

namespace epKernel {

// Keys of the host's application dictionary begin with '@'.
DOCFRAME_API bool isAppDictionaryKey(const krString::IString& key);

}  // namespace epKernel
