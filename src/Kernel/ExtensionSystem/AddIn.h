// The add-ins each library declares: a name ("QuendrixQXD:" and the
// add-in's own name), a start-up and a shut-down callback. Constructing one
// registers it with the application's add-in registry; a second add-in of a
// name is refused.
#pragma once

#include <vector>

#include "Base/Utility/String.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API AddIn {
public:
    using StartupCallback = void (*)(AddIn*);
    using ShutdownCallback = void (*)();

    AddIn(const krString::IString& name, StartupCallback startup, ShutdownCallback shutdown);
    AddIn(const char* name, StartupCallback startup, ShutdownCallback shutdown);
    virtual ~AddIn();
    AddIn(const AddIn&) = delete;
    AddIn& operator=(const AddIn&) = delete;

    const krString::IString& getName() const { return m_name; }
    StartupCallback getStartup() const { return m_startup; }
    ShutdownCallback getShutdown() const { return m_shutdown; }
    // False when an add-in of the name was registered first.
    bool isRegistered() const { return m_registered; }
    // A stand-in for an add-in that a file names and that is not loaded.
    bool isPlaceholder() const { return m_placeholder; }

protected:
    // A placeholder registers like any add-in, but gives way to a real
    // add-in of its name.
    AddIn(const krString::IString& name, bool placeholder);

private:
    friend class AddInRegistry;
    bool m_placeholder = false;
    krString::IString m_name;
    StartupCallback m_startup;
    ShutdownCallback m_shutdown;
    bool m_registered;
};

// The add-ins in registration order, which is the order their libraries
// load.
class DOCFRAME_API AddInRegistry {
public:
    AddInRegistry();
    virtual ~AddInRegistry();
    AddInRegistry(const AddInRegistry&) = delete;
    AddInRegistry& operator=(const AddInRegistry&) = delete;

    // False (nothing added) for a name already registered.
    bool registerAddIn(AddIn* addIn);
    void unregisterAddIn(AddIn* addIn);
    AddIn* findAddIn(const krString::IString& name) const;
    const std::vector<AddIn*>& getAddIns() const { return m_addIns; }

private:
    std::vector<AddIn*> m_addIns;
};

}  // namespace epKernel
