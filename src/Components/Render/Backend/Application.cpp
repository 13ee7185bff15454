/*
 * Starts and stops the backend as the count of top-level windows leaves and returns to zero, and
 * prints error reports on a debug channel. The running flag, winding, bridge and handlers live in
 * file-level variables, not in the Application, so the free query functions read whatever the
 * latest constructor, start or stop left there. The bridge is created with the Application, but
 * becomes the installed handler only when initialize() runs.
 */
#include "Render/Backend/Application.h"

#include <memory>

#include "Base/OS/DebugChannel.h"
#include "qrvfrag/Fragments.h"

namespace krQRV {

namespace {
// One application per process; these hold the latest one's state.
ErrorBridge* g_qrvBridge = nullptr;
ErrorBridge* g_qrvInstalledHandler = nullptr;
bool g_qrvRunning = false;
bool g_qrvFrontCCW = true;
// The file handler of the latest start; each start installs a fresh one.
std::unique_ptr<qrvfrag::FileHandler> g_qrvFileHandler;
}  // namespace

bool isRunning() { return g_qrvRunning; }
bool frontIsCounterClockwise() { return g_qrvFrontCCW; }
ErrorBridge* errorBridge() { return g_qrvBridge; }
ErrorBridge* installedErrorHandler() { return g_qrvInstalledHandler; }

ErrorBridge::~ErrorBridge() = default;

void ErrorBridge::handleError(const krString::IString* a, const krString::IString* b, const krString::IString* c,
                              const krString::IString* d)
{
    bool any = false;
    for (const krString::IString* text : {a, b, c, d}) {
        if (!text)
            continue;
        krString::CString narrow;
        convert(*text, narrow);
        // Verbatim: a report is never used as a format.
        debugSDK().print("%s", narrow.asChar());
        any = true;
    }
    // The line ends only if some text was printed, so a report of four nulls leaves no blank line.
    if (any)
        debugSDK().print("\n");
}

Application::Application() : m_count(0), m_frontIsCCW(true)
{
    delete g_qrvBridge;
    g_qrvBridge = new ErrorBridge;
}

Application::~Application()
{
    // Compared before the delete, so that the installed pointer does not outlive the bridge it
    // names.
    if (g_qrvInstalledHandler == g_qrvBridge)
        g_qrvInstalledHandler = nullptr;
    delete g_qrvBridge;
    g_qrvBridge = nullptr;
}

void Application::incrementTopLevelWindowCount()
{
    if (m_count++ == 0)
        initialize();
}

void Application::decrementTopLevelWindowCount()
{
    if (m_count-- == 1)
        finalize();
}

void Application::initialize()
{
    auto files = std::make_unique<qrvfrag::FileHandler>();
    // The new handler is registered before the move below destroys the previous one, so no freed
    // handler stays registered in between.
    qrvfrag::setFileHandler(files.get());
    g_qrvFileHandler = std::move(files);
    g_qrvInstalledHandler = g_qrvBridge;
    g_qrvFrontCCW = m_frontIsCCW;
    g_qrvRunning = true;
}

void Application::finalize()
{
    g_qrvRunning = false;
    g_qrvInstalledHandler = nullptr;
}

// Each expansion has its own static channel, built on the first call.
#define KR_QRV_CHANNEL(name)                 \
    krOS::DebugChannel& name()               \
    {                                        \
        static krOS::DebugChannel channel;   \
        return channel;                      \
    }
KR_QRV_CHANNEL(debugSDK)
KR_QRV_CHANNEL(debugUsage)
KR_QRV_CHANNEL(debugContext)
KR_QRV_CHANNEL(debugWorld)
KR_QRV_CHANNEL(debugHit)
#undef KR_QRV_CHANNEL

void convert(const krString::IString& text, krString::CString& out)
{
    const unsigned n = text.length();
    out.reserve(out.length() + n);
    for (unsigned i = 0; i < n; ++i)
        out.append(char(uint8_t(text[i] & 0xFF)));
}

}  // namespace krQRV
