// The kernel's life in a host program, in the one order both the runner
// and the desktop program follow: locale, a thread pool of one thread per
// core and the task queue over it, the host add-in, `Startup::init` with
// "@executable", `startup`; and the way back, `shutdown(true)`, then the
// queue goes. Each step that fails is named.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Persistence/FileFilter.h"

namespace krThread {
class Pool;
}

namespace krHost {

struct HostFailure {
    std::string step;
    std::string detail;
};

struct HostKernelOptions {
    std::string configPath;
    std::string treeDumpPath;
    // Where the program keeps the add-in libraries it loads by name (the
    // drawing translator); none when empty.
    std::string addInFolder;
};

class HostKernel {
public:
    HostKernel();
    ~HostKernel();
    HostKernel(const HostKernel&) = delete;
    HostKernel& operator=(const HostKernel&) = delete;

    // False with the failing step; a kernel that started is shut down again.
    bool start(const char* program, int argc, char** argv, const HostKernelOptions& options,
               HostFailure& failure);
    void stop();
    bool isRunning() const { return m_running; }
    // The add-ins started, in their order; empty before start.
    std::vector<std::string> addIns() const;

    // A document of the configured "FirstOpen/documentTypeName" ("Document"
    // without one) holding one root group, its default group.
    static kr::Reference<epKernel::Document> createDocument(HostFailure& failure);

private:
    void dropQueue();
    struct State;
    std::unique_ptr<State> m_state;
    bool m_running = false;
};

std::string hostNarrow(const krString::IString& s);
krString::IString hostWide(const std::string& s);

// One open or save through the filter the registry picks for the path;
// false with why (the context's own text where it gives one; empty when
// the user called it off). A file read must exist and hold something; an
// export is written beside its path and then takes its place.
bool hostExecuteFilter(epKernel::FileFilterExecuteContext::EExecuteFlag flag, const std::string& path,
                       epKernel::Document* document,
                       kr::Reference<epKernel::FileFilterExecuteContext>& context, std::string& why,
                       epKernel::OccurrenceRoot* view = nullptr);

// The desktop's part in a filter's run. `before` may ask the user for the
// filter's options (false: the user called it off, which is no error);
// `after` follows a successful open or import up (the filter's question).
struct HostFilterHooks {
    std::function<bool(epKernel::FileFilter*, epKernel::FileFilterExecuteContext*)> before;
    std::function<void(epKernel::FileFilter*, epKernel::FileFilterExecuteContext*)> after;
};
void setHostFilterHooks(HostFilterHooks hooks);

// The filter strings of the registry for a file dialog: "Name (*.ext)".
std::string hostFilterString(epKernel::FileFilterExecuteContext::EExecuteFlag flag);

} // namespace krHost
