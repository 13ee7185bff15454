// The add-in object each library declares: its name and its start-up and
// shut-down callbacks. Constructing one registers it; a second add-in of a
// name is refused.
#pragma once

#include "Base/Utility/String.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API AddIn {
public:
    using Callback = void (*)(AddIn*);

    AddIn(const char* name, Callback startup, Callback shutdown);
    virtual ~AddIn();
    AddIn(const AddIn&) = delete;
    AddIn& operator=(const AddIn&) = delete;

    const krString::CString& getName() const { return m_name; }
    Callback getStartup() const { return m_startup; }
    Callback getShutdown() const { return m_shutdown; }
    bool isRegistered() const { return m_registered; }

    // The registered add-in of the name, or null.
    static AddIn* find(const char* name);

private:
    krString::CString m_name;
    Callback m_startup;
    Callback m_shutdown;
    bool m_registered;
};

}  // namespace epKernel
