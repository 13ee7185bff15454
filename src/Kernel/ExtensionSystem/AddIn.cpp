#include "Kernel/ExtensionSystem/AddIn.h"

#include <cstring>
#include <vector>

namespace epKernel {

namespace {

// Add-ins in registration order, which is the order their libraries load.
std::vector<AddIn*>& registry()
{
    static std::vector<AddIn*> addIns;
    return addIns;
}

}  // namespace

AddIn::AddIn(const char* name, Callback startup, Callback shutdown)
    : m_name(name), m_startup(startup), m_shutdown(shutdown), m_registered(false)
{
    if (!find(name)) {
        registry().push_back(this);
        m_registered = true;
    }
}

AddIn::~AddIn()
{
    auto& r = registry();
    for (auto it = r.begin(); it != r.end(); ++it)
        if (*it == this) {
            r.erase(it);
            break;
        }
}

AddIn* AddIn::find(const char* name)
{
    if (!name)
        return nullptr;
    for (AddIn* a : registry())
        if (std::strcmp(a->m_name.asChar(), name) == 0)
            return a;
    return nullptr;
}

}  // namespace epKernel
