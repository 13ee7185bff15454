// A recording host for the command tests: an application with one document
// instance and its window, continuous and momentary commands and a command
// class that log every call they receive, and a listener that checks each
// call arrives inside its own announcement.
#pragma once

#include <string>
#include <vector>

#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/Document.h"
#include "UICommands/Errors.h"
#include "UICommands/ToolkitImpl.h"
#include "UICommands/Window.h"
#include "UITestSupport.h"

namespace krUITest {

using Log = std::vector<std::string>;

// Checks that calls arrive between the begin and end announcement of
// their own type while the controller reports a client call.
class Announcements {
public:
    // The controller is held by reference, so it must outlive any call to on or expectInside.
    explicit Announcements(krUI::CommandController& c) : controller(c)
    {
        c.clientSignal.connect(this, &Announcements::on, client);
    }
    // Open announcements form a stack, because one client call may be announced inside another. An
    // end must match the innermost begin. If Stop ends while Start is on top, a fault is noted and
    // Start stays open. Faults are collected as text, not asserted here, so a test can check that
    // the list is empty.
    void on(krUI::CommandController::CallType type, krUI::CallInfo& call, bool begin)
    {
        if (begin) {
            open.push_back(type);
            // The controller has to report the call as active by the time its begin is announced.
            if (!controller.isClientCallActive())
                faults.push_back("inactive during begin");
        } else {
            if (open.empty() || open.back() != type)
                faults.push_back(std::string("unbalanced end ") + krUI::enumName(type));
            else
                open.pop_back();
        }
        if (type == krUI::CommandController::SelectCommand && begin)
            selectCalls.push_back(&call);
        seen.push_back(std::string(begin ? "begin " : "end ") + krUI::enumName(type));
    }
    // Commands call this from inside their handlers. The innermost open announcement must be of
    // the handler's own type, which catches a handler called too early, too late or under another
    // type.
    void expectInside(krUI::CommandController::CallType type)
    {
        if (open.empty() || open.back() != type)
            faults.push_back(std::string("outside ") + krUI::enumName(type));
        if (!controller.isClientCallActive())
            faults.push_back("call while no client call is active");
    }

    krUI::CommandController& controller;
    std::vector<krUI::CommandController::CallType> open;
    // Empty as long as each call arrived in its proper place.
    std::vector<std::string> faults;
    std::vector<std::string> seen;
    // Addresses only. Nothing here keeps the CallInfo objects alive, so after the call they serve
    // for comparison and not for reading.
    std::vector<krUI::CallInfo*> selectCalls;
    // As the last member it is destroyed first, before the vectors that on writes to.
    krRTB::SignalClient client;
};

// Each handler writes one line of the form name:call to a log that several commands can share, so
// the order of calls between commands can be checked as well. The log is held by reference and
// must outlive the command.
class Tool : public krUI::ContinuousCommandDefn {
public:
    Tool(const char* name, Log& log) : krUI::ContinuousCommandDefn(krString::CString(name)), m_log(log), m_name(name) {}

    void commandSelected(krUI::CallInfo&) override { rec("Selected", krUI::CommandController::Selected); }
    void newInteraction(krUI::CallInfo&, bool fresh) override
    {
        // The flag is part of the text, so a log comparison also checks which kind of interaction
        // was reported.
        rec(fresh ? "NewInteraction(true)" : "NewInteraction(false)", krUI::CommandController::NewInteraction);
    }
    void commandUnselected(krUI::CallInfo&) override { rec("Unselected", krUI::CommandController::Unselected); }
    void start(krUI::CallInfo&) override
    {
        // Recorded before the throw, so a start that fails still appears in the log.
        rec("Start", krUI::CommandController::Start);
        if (throwOnStart)
            throw krUI::ImplError();
    }
    void stop(krUI::CallInfo&) override { rec("Stop", krUI::CommandController::Stop); }
    void handleEvent(krUI::CallInfo&, krUI::MouseEvent& e) override
    {
        // The text holds newButton, a slash and then the full getButtons value, so a test can tell
        // the two apart.
        rec("Mouse " + std::to_string(e.newButton()) + "/" + std::to_string(e.getButtons()),
            krUI::CommandController::MouseEvent);
    }
    void handleEvent(krUI::CallInfo&, krUI::TabletEvent& e) override
    {
        rec("Tablet " + std::to_string(e.getType()) + (e.isTouching() ? " down" : " up"),
            krUI::CommandController::TabletEvent);
    }
    void handleEvent(krUI::CallInfo&, krUI::KeyEvent&) override { rec("Key", krUI::CommandController::KeyEvent); }
    void handleEvent(krUI::CallInfo&, krUI::WheelEvent&) override { rec("Wheel", krUI::CommandController::WheelEvent); }

    // Optional and not owned. While it is null, calls are logged but their announcements are not
    // checked.
    Announcements* announcements = nullptr;
    bool throwOnStart = false;

private:
    // The line is logged before the check, so a call outside its announcement is still on record.
    void rec(const std::string& what, krUI::CommandController::CallType type)
    {
        m_log.push_back(m_name + ":" + what);
        if (announcements)
            announcements->expectInside(type);
    }
    Log& m_log;
    std::string m_name;
};

class Action : public krUI::MomentaryCommandDefn {
public:
    Action(const char* name, Log& log) : krUI::MomentaryCommandDefn(krString::CString(name)), m_log(log), m_name(name)
    {
    }
    // Logs which command is current while the action runs, which shows whether the controller
    // switched commands before or after executing it. Without a controller or a current command
    // the text is "none".
    void execute(krUI::CallInfo& call) override
    {
        std::string current = "none";
        if (controller && controller->getCurrentCommand())
            current = controller->getCurrentCommand()->nameAsChar();
        m_log.push_back(m_name + ":Execute current=" + current);
        if (announcements)
            announcements->expectInside(krUI::CommandController::Execute);
    }
    // Set by the test when needed; neither pointer is owned.
    krUI::CommandController* controller = nullptr;
    Announcements* announcements = nullptr;

private:
    Log& m_log;
    std::string m_name;
};

class ToolClass : public krUI::CommandClass {
public:
    ToolClass(const char* name, Log& log) : m_log(log), m_name(name) { setName(krString::CString(name)); }
    void classSelected(krUI::CallInfo* call) override { m_log.push_back(m_name + ":class on" + shape(call)); }
    void classUnselected(krUI::CallInfo* call) override { m_log.push_back(m_name + ":class off" + shape(call)); }

private:
    // Lists which parts of the call are filled in, for example " cmd win doc" for a complete one.
    // A null call gives " (null)", which keeps it distinct from a call with no parts, whose text
    // is empty.
    static std::string shape(krUI::CallInfo* call)
    {
        if (!call)
            return " (null)";
        return std::string(call->getCommandInstance() ? " cmd" : "") + (call->getWindow() ? " win" : "") +
               (call->getDocumentInstance() ? " doc" : "");
    }
    Log& m_log;
    std::string m_name;
};

// Stands in for a real window by remembering state. A close request is only counted and does not
// destroy the object, so a test can tell a request from an actual close.
class FakeToolkitWindow : public krUI::ToolkitWindowImpl {
public:
    void raiseImpl() override { visible = true; }
    void hideImpl() override { visible = false; }
    void closeImpl() override { closeRequests++; }
    bool isVisibleImpl() override { return visible; }
    bool visible = false;
    int closeRequests = 0;
};

class TestDocumentWindow : public krUI::DocumentWindow {
public:
    explicit TestDocumentWindow(krUI::DocumentInstance* instance) : krUI::DocumentWindow(instance) {}
    krUI::InteractivePane* getInteractivePane() override { return nullptr; }
    // Lets a test play a window that refuses to close.
    bool canCloseWindow() override { return canClose; }
    // The toolkit destroys its window when asked to close.
    void closeWindow() override
    {
        closeCalls++;
        if (impl) {
            // The member is cleared before the delete, so a call that comes back here during
            // destruction finds null and does not delete twice. Later calls only raise the
            // counter.
            krUI::ToolkitWindowImpl* dying = impl;
            impl = nullptr;
            delete dying;
        }
    }
    // Kept apart from construction so that a window can also be tested with no toolkit window
    // behind it. The fake stays owned by this class, which deletes it on close or in the
    // destructor.
    void attach()
    {
        impl = new FakeToolkitWindow;
        setQtDocumentWindow(nullptr, impl);
    }
    bool canClose = true;
    int closeCalls = 0;
    FakeToolkitWindow* impl = nullptr;

protected:
    // Being protected, it keeps tests from putting the window on the stack or deleting it
    // directly. The delete covers a window that was never closed, and does nothing when the
    // pointer is already null.
    ~TestDocumentWindow() override { delete impl; }
};

class TestUtilityWindow : public krUI::UtilityWindow {
public:
    explicit TestUtilityWindow(krUI::DocumentWindow* owner) : krUI::UtilityWindow(owner) {}
    void attach()
    {
        impl = new FakeToolkitWindow;
        setQtUtilityWindow(nullptr, impl);
    }
    // Clears the pointer before deleting, as the document window does, but keeps no count.
    void closeWindow() override
    {
        if (impl) {
            krUI::ToolkitWindowImpl* dying = impl;
            impl = nullptr;
            delete dying;
        }
    }
    FakeToolkitWindow* impl = nullptr;

protected:
    ~TestUtilityWindow() override { delete impl; }
};

// An application with one document, one instance and its window.
struct Host {
    // Members are initialised in the order they are declared, so each object can be built on the
    // one before it. The window comes last because it needs the finished instance.
    Host()
        : app(new krUI::Application), doc(new krUI::Document(app.get())), instance(new krUI::DocumentInstance(doc.get()))
    {
        window = new TestDocumentWindow(instance.get());
    }
    ~Host()
    {
        // A plain pointer, so this deletes nothing; it only avoids keeping an address past the
        // instance. The references are then released in the reverse order of creation.
        window = nullptr;
        instance = nullptr;
        doc = nullptr;
        app = nullptr;
    }
    // The controller belongs to the instance and the reference is good only as long as that lives.
    krUI::CommandController& controller() { return instance->getCommandController(); }

    kr::Reference<krUI::Application> app;
    kr::Reference<krUI::Document> doc;
    kr::Reference<krUI::DocumentInstance> instance;
    TestDocumentWindow* window;
};

}  // namespace krUITest
