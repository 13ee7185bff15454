#include "Kernel/ExtensionSystem/AddIn.h"

#include "Kernel/ExtensionSystem/Application.h"

namespace epKernel {

AddIn::AddIn(const krString::IString& name, StartupCallback startup, ShutdownCallback shutdown)
    : m_name(name), m_startup(startup), m_shutdown(shutdown), m_registered(false)
{
    m_registered = Application::instance().getAddInRegistry().registerAddIn(this);
}

AddIn::AddIn(const char* name, StartupCallback startup, ShutdownCallback shutdown)
    : AddIn(krString::IString(name, krString::UTF8Encoding), startup, shutdown)
{
}

AddIn::~AddIn()
{
    if (m_registered)
        Application::instance().getAddInRegistry().unregisterAddIn(this);
}

AddInRegistry::AddInRegistry() = default;
AddInRegistry::~AddInRegistry() = default;

bool AddInRegistry::registerAddIn(AddIn* addIn)
{
    if (!addIn || findAddIn(addIn->getName()))
        return false;
    m_addIns.push_back(addIn);
    return true;
}

void AddInRegistry::unregisterAddIn(AddIn* addIn)
{
    for (auto it = m_addIns.begin(); it != m_addIns.end(); ++it)
        if (*it == addIn) {
            m_addIns.erase(it);
            return;
        }
}

AddIn* AddInRegistry::findAddIn(const krString::IString& name) const
{
    for (AddIn* a : m_addIns)
        if (krString::equal(a->getName(), name))
            return a;
    return nullptr;
}

}  // namespace epKernel
