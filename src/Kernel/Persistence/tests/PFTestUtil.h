// The kernel started once for the document file tests.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFPackage.h"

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

// A private folder per test, removed with everything in it.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        char name[] = "/tmp/pftestXXXXXX";
        const char* made = ::mkdtemp(name);
        path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!path.empty())
            epKernel::PFFileOperations::deleteDirectory(krString::IString(path.c_str(), krString::UTF8Encoding));
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

}  // namespace pftest
