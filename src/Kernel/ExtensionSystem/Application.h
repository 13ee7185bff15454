// The process-wide root of the kernel. Here it holds the add-in registry;
// documents, views and file filters join it with their own parts.
#pragma once

#include "Kernel/ExtensionSystem/AddIn.h"
#include "docframe_export.h"

namespace epKernel {

class DOCFRAME_API Application {
public:
    // Made on first use, under a process-wide lock.
    static Application& instance();
    // Destroys the application; a later instance() makes a new one.
    static void destruct();

    AddInRegistry& getAddInRegistry() { return m_addIns; }
    // The kernel's part of start-up: the type registry with the kernel
    // add-in first.
    void onStartup(AddIn* kernelAddIn);

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    Application();
    virtual ~Application();
    AddInRegistry m_addIns;
};

// The add-in whose language package gives the kernel its own texts.
DOCFRAME_API void setLclzAddIn(AddIn* addIn);
DOCFRAME_API AddIn* getLclzAddIn();

}  // namespace epKernel
