#include "Kernel/ExtensionSystem/Application.h"

#include <algorithm>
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

Application* Application::getApp()
{
    // Read without the lock: the editing thread asks on every change.
    return applicationPointer();
}

int Application::getAllOccurrenceRoots(std::vector<OccurrenceRoot*>& roots) const
{
    roots = m_roots;
    return static_cast<int>(roots.size());
}

void Application::addOccurrenceRoot(OccurrenceRoot* root)
{
    if (root && std::find(m_roots.begin(), m_roots.end(), root) == m_roots.end())
        m_roots.push_back(root);
}

void Application::removeOccurrenceRoot(OccurrenceRoot* root)
{
    auto it = std::find(m_roots.begin(), m_roots.end(), root);
    if (it != m_roots.end())
        m_roots.erase(it);
}

bool Application::enablePropagation(bool on)
{
    // Modifications are collected by the modification tracker, which comes
    // with the instance levels; until then there is nothing to propagate.
    const bool previous = m_propagation;
    m_propagation = on;
    return previous;
}

void setLclzAddIn(AddIn* addIn)
{
    lclzAddIn() = addIn;
}

AddIn* getLclzAddIn()
{
    return lclzAddIn();
}

uint64_t Application::getTranscriptId()
{
    static uint64_t next = 1;
    return next++;
}

void Application::lockUpdate(bool on)
{
    if (on)
        ++m_updateLocks;
    else if (m_updateLocks > 0)
        --m_updateLocks;
}

UpdateLock::UpdateLock()
{
    Application::instance().lockUpdate(true);
}

UpdateLock::~UpdateLock()
{
    Application::instance().lockUpdate(false);
}

}  // namespace epKernel
