// What stands behind a model window in the toolkit, and the start-up check
// for a running session.
#pragma once

#include <cstdint>

#include "Base/Utility/String.h"
#include "UICommands/Signal.h"
#include "cmdstage_export.h"

namespace krOS {
class AppOutput;
}

namespace krUI {

class DumpFile;

class CMDSTAGE_API ToolkitImpl {
public:
    virtual ~ToolkitImpl();

    // Fired once by the destructor.
    Signal<ToolkitImpl*> destroyedSignal;

    virtual void dump(DumpFile& file, int indent) const;

    static int32_t numberOfActiveObjects();
    static void listActiveObjects();
    krOS::AppOutput& appout() const;

protected:
    ToolkitImpl();
    ToolkitImpl(const ToolkitImpl&) = delete;
    ToolkitImpl& operator=(const ToolkitImpl&) = delete;
};

// The toolkit window of a model window.
class CMDSTAGE_API ToolkitWindowImpl : public ToolkitImpl {
public:
    ~ToolkitWindowImpl() override;

    // Shows the window and brings it to the front.
    virtual void raiseImpl() = 0;
    virtual void hideImpl() = 0;
    // Asks the window to close; it may stay open.
    virtual void closeImpl() = 0;
    virtual bool isVisibleImpl() = 0;

protected:
    ToolkitWindowImpl();
};

// Whether the application already runs, and handing it a file; the toolkit
// provides the working kind.
class CMDSTAGE_API SessionChecker {
public:
    SessionChecker(const SessionChecker& other);
    SessionChecker& operator=(const SessionChecker& other);
    virtual ~SessionChecker();

    void setProcessName(const krString::IString& name) { m_processName = name; }
    const krString::IString& getProcessName() const { return m_processName; }

    virtual bool processIsRunning();
    virtual void openInSingleSession(const krString::IString& path);

protected:
    SessionChecker();

private:
    krString::IString m_processName;
};

}  // namespace krUI
