#include "Kernel/ExtensionSystem/AddIn.h"

#include "Kernel/ExtensionSystem/Application.h"

namespace epKernel {

AddIn::AddIn(const krString::IString& name, StartupCallback startup, ShutdownCallback shutdown)
    : m_name(name), m_startup(startup), m_shutdown(shutdown), m_registered(false)
{
    m_registered = Application::instance().getAddInRegistry().registerAddIn(this);
}

AddIn::AddIn(const krString::IString& name, bool placeholder)
    : m_name(name), m_startup(nullptr), m_shutdown(nullptr), m_registered(false)
{
    m_placeholder = placeholder;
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
    if (!addIn)
        return false;
    if (AddIn* known = findAddIn(addIn->getName())) {
        // A placeholder gives its name up to the real add-in; it stays
        // alive for the files that named it.
        if (!known->isPlaceholder() || addIn->isPlaceholder())
            return false;
        unregisterAddIn(known);
        known->m_registered = false;
    }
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
