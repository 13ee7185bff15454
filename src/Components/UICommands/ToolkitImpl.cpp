#include "UICommands/ToolkitImpl.h"

#include <cinttypes>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "Base/OS/AppOutput.h"
#include "UICommands/DumpFile.h"

namespace krUI {

namespace {
int32_t g_activeImpls = 0;
}

ToolkitImpl::ToolkitImpl()
{
    ++g_activeImpls;
}

ToolkitImpl::~ToolkitImpl()
{
    krOS::AppOutput::getInstance().debug(3, "Destroying ToolkitImpl %p\n", static_cast<void*>(this));
    destroyedSignal.emit(this);
    --g_activeImpls;
}

void ToolkitImpl::dump(DumpFile& file, int indent) const
{
    const char* raw = typeid(*this).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    file.printf(indent, "ToolkitImpl %s (ptr = 0x%08" PRIXPTR ")\n", status == 0 && readable ? readable : raw,
                reinterpret_cast<uintptr_t>(this));
    std::free(readable);
}

int32_t ToolkitImpl::numberOfActiveObjects()
{
    return g_activeImpls;
}

void ToolkitImpl::listActiveObjects() {}

krOS::AppOutput& ToolkitImpl::appout() const
{
    return krOS::AppOutput::getInstance();
}

ToolkitWindowImpl::ToolkitWindowImpl() = default;
ToolkitWindowImpl::~ToolkitWindowImpl() = default;

SessionChecker::SessionChecker() = default;
SessionChecker::SessionChecker(const SessionChecker& other) : m_processName(other.m_processName) {}

SessionChecker& SessionChecker::operator=(const SessionChecker& other)
{
    m_processName = other.m_processName;
    return *this;
}

SessionChecker::~SessionChecker() = default;

bool SessionChecker::processIsRunning()
{
    return false;
}

void SessionChecker::openInSingleSession(const krString::IString&) {}

}  // namespace krUI
