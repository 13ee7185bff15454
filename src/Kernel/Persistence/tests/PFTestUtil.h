// The kernel started once for the document file tests.
#pragma once

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace pftest {

inline epKernel::AddIn* kernelAddIn()
{
    static epKernel::AddIn* addIn = [] {
        epKernel::AddIn* a = new epKernel::AddIn("QuendrixQXD:PFTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        return a;
    }();
    return addIn;
}

}  // namespace pftest
