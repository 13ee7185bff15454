#include "Kernel/DataModel/KernelDebug.h"

#include "Base/OS/DebugChannel.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedSet.h"

namespace epKernel {

krOS::DebugChannel& debugAddIns()
{
    static krOS::DebugChannel c;
    return c;
}

krOS::DebugChannel& debugExtension()
{
    static krOS::DebugChannel c;
    return c;
}

krOS::DebugChannel& debugSceneGraph()
{
    static krOS::DebugChannel c;
    return c;
}

krOS::DebugChannel& debugTypes()
{
    static krOS::DebugChannel c;
    return c;
}

namespace {

kr::unordered_set<krString::CString>& modules()
{
    static kr::unordered_set<krString::CString> set;
    return set;
}

}  // namespace

void debugModule(const char* name)
{
    if (name)
        modules().insert(krString::CString(name));
}

bool shouldDebugModule(const char* name)
{
    return name && modules().contains(krString::CString(name));
}

}  // namespace epKernel
