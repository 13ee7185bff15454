// The process's Qt application and the toolkit's application object, which
// runs the event loop for the UI model and keeps the cursor cache.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <QApplication>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "UICommands/Rectangle.h"
#include "UICommands/Entity.h"
#include "UICommands/ToolkitImpl.h"
#include "controlset_export.h"

namespace krUI {

class Application;
class Cursor;
class QtDocumentWindow;

// Relays the application-level events and the clipboard's change notice
// to the UI model.
class CONTROLSET_API QtApplication : public QApplication {
    Q_OBJECT
public:
    QtApplication(int& argc, char** argv);
    ~QtApplication() override;

    bool event(QEvent* event) override;

public Q_SLOTS:
    void clipboardDataChanged();
};

class CONTROLSET_API QtApplicationObject {
public:
    QtApplicationObject();
    virtual ~QtApplicationObject();

    static QtApplicationObject& getInstance();
    static bool haveApplicationObject();
    static void destroyApplicationObject();

    bool init();
    void setInitialized() { m_initialized = true; }
    bool isInitialized() const { return m_initialized; }
    QtApplication* getQtApplication() const { return m_app; }

    // Runs the loop while the UI model has documents; ImplError before init.
    void runGUI();
    // Ends the loop when the UI model still wants to exit after its windows
    // were asked to close; ImplError before init.
    void exit();
    bool isRunning() const { return m_running; }
    void processEvents();
    void processPendingEvents();

    krLinear::Point2 getPointerPosition() const;
    bool setPointerPosition(const krLinear::Point2& position);
    void getToolTipInfo(double& a, double& b, double& c) const;
    Rectangle getWorkingArea(const krLinear::Point2& point) const;
    Rectangle getWorkingArea() const;
    void setWorkingScreen(int screen) { m_workingScreen = screen; }
    int getWorkingScreen() const { return m_workingScreen; }
    int getModifiers() const;

    Cursor* getCursor(const krString::IString& name);
    Cursor* createCursor(const krString::IString& name, const krString::IString& file,
                         const krLinear::Point2& hotspot);
    Cursor* createCursor(const krString::IString& name, const krLinear::Point2& hotspot);
    int getCursorCount() const { return static_cast<int>(m_cursors.size()); }

private:
    void appRequestingExit();
    // Listens to the exit signal of the UI application that exists now.
    void connectApplication();
    void applicationDestroyed(Entity* entity);

    krRTB::SignalClient m_client;
    bool m_initialized;
    int m_workingScreen;
    QtApplication* m_app;
    Application* m_connected;
    bool m_running;
    std::map<std::u16string, kr::Reference<Cursor>> m_cursors;
    // Qt keeps the count and the vector for the life of its application.
    int m_argc;
    std::unique_ptr<char[]> m_name;
    char* m_argv[2];
};

class CONTROLSET_API QtSessionChecker : public SessionChecker {
public:
    QtSessionChecker();
    ~QtSessionChecker() override;

    bool processIsRunning() override;
    void openInSingleSession(const krString::IString& path) override;

    static void setActiveWnd(QtDocumentWindow* window);
    static QtDocumentWindow* getActiveWnd();
};

}  // namespace krUI
