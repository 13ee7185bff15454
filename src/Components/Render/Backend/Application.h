// The backend's application object: starts the backend when the host
// announces its first top-level window and stops it after the last one,
// passes the front-face winding on, and routes error reports to a debug
// channel. Also the backend's five debug channels.
#pragma once

#include "Base/Utility/String.h"
#include "qrvdraw_export.h"

namespace krOS {
class DebugChannel;
}

namespace krQRV {

// The backend's process-wide state, set by the application.
QRVDRAW_API bool isRunning();
QRVDRAW_API bool frontIsCounterClockwise();

// Receives error reports: up to four texts, each possibly null.
class QRVDRAW_API ErrorBridge {
public:
    virtual ~ErrorBridge();
    virtual void handleError(const krString::IString* a, const krString::IString* b, const krString::IString* c,
                             const krString::IString* d);
};

// The bridge of the latest application constructed, or null.
QRVDRAW_API ErrorBridge* errorBridge();
// The bridge installed while the backend runs, or null.
QRVDRAW_API ErrorBridge* installedErrorHandler();

class QRVDRAW_API Application {
public:
    Application();
    Application(const Application& other) = default;
    Application& operator=(const Application& other) = default;
    // Deletes the error bridge; neither stops the backend nor touches the count.
    virtual ~Application();

    void incrementTopLevelWindowCount();
    void decrementTopLevelWindowCount();
    // Takes effect at the next start.
    void frontIsCCW(bool ccw) { m_frontIsCCW = ccw; }
    int topLevelWindowCount() const { return m_count; }

protected:
    virtual void initialize();
    virtual void finalize();

private:
    int m_count;
    bool m_frontIsCCW;
};

QRVDRAW_API krOS::DebugChannel& debugSDK();
QRVDRAW_API krOS::DebugChannel& debugUsage();
QRVDRAW_API krOS::DebugChannel& debugContext();
QRVDRAW_API krOS::DebugChannel& debugWorld();
QRVDRAW_API krOS::DebugChannel& debugHit();

// One byte per UTF-16 code unit: its low eight bits.
QRVDRAW_API void convert(const krString::IString& text, krString::CString& out);

}  // namespace krQRV
