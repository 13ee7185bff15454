// The add-in the design-capture benchmarks register the graph's types under.
#pragma once

#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

inline epKernel::AddIn* dcBenchAddIn()
{
    static epKernel::AddIn* addIn = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:DCBench", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        epDC::registerGraphTypes(a);
        return a;
    }();
    return addIn;
}
