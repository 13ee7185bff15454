#include "Kernel/ExtensionSystem/Application.h"

#include <mutex>

#include "Kernel/DataModel/Type.h"

namespace epKernel {

namespace {

std::recursive_mutex& applicationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

Application*& applicationPointer()
{
    static Application* app = nullptr;
    return app;
}

AddIn*& lclzAddIn()
{
    static AddIn* addIn = nullptr;
    return addIn;
}

}  // namespace

Application::Application() = default;
Application::~Application() = default;

Application& Application::instance()
{
    std::lock_guard<std::recursive_mutex> guard(applicationLock());
    Application*& app = applicationPointer();
    if (!app)
        app = new Application();
    return *app;
}

void Application::destruct()
{
    std::lock_guard<std::recursive_mutex> guard(applicationLock());
    Application*& app = applicationPointer();
    delete app;
    app = nullptr;
}

void Application::onStartup(AddIn* kernelAddIn)
{
    TypeRegistry::get()->onStartup(kernelAddIn);
}

void setLclzAddIn(AddIn* addIn)
{
    lclzAddIn() = addIn;
}

AddIn* getLclzAddIn()
{
    return lclzAddIn();
}

}  // namespace epKernel
