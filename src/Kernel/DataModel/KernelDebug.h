// The kernel's debug channels and the process-wide set of module names whose
// diagnostics the host asked for.
#pragma once

#include "docframe_export.h"

namespace krOS {
class DebugChannel;
}

namespace epKernel {

DOCFRAME_API krOS::DebugChannel& debugAddIns();
DOCFRAME_API krOS::DebugChannel& debugExtension();
DOCFRAME_API krOS::DebugChannel& debugSceneGraph();
DOCFRAME_API krOS::DebugChannel& debugTypes();

DOCFRAME_API void debugModule(const char* name);
DOCFRAME_API bool shouldDebugModule(const char* name);

}  // namespace epKernel
