// The command runner of a document instance: selects commands, routes input
// events to the running continuous command and announces every call into a
// command before and after it.
#pragma once

#include "UICommands/Entity.h"
#include "inputkinds/InputEvents.h"

namespace krUI {

class Application;
class CommandClass;
class CommandInstance;
class CommandInstanceState;
class ContinuousCommandDefn;
class Document;
class DocumentInstance;
class DocumentWindow;
class Environment;
class MomentaryCommandDefn;
class Value;
class Window;
class WindowPane;

// The pane, window, document instance and command instance of one call.
// Watches the four and forgets each one that is destroyed (then sends
// Content); holds no references to them.
class CMDSTAGE_API CallInfo : public Entity {
public:
    CallInfo(WindowPane* pane, Window* window, DocumentInstance* documentInstance, CommandInstance* command);
    CallInfo(const CallInfo& other);
    CallInfo& operator=(const CallInfo& other);
    ~CallInfo() override;

    WindowPane* getWindowPane() const { return m_pane; }
    Window* getWindow() const { return m_window; }
    DocumentInstance* getDocumentInstance() const { return m_documentInstance; }
    CommandInstance* getCommandInstance() const { return m_command; }

    DocumentWindow* getDocumentWindow() const;
    Document* getDocument() const;
    Application* getApplication() const;
    Environment* getEnvironment() const;
    Value* getValue(const krString::CString& name) const;
    CommandInstanceState* getCommandInstanceState() const;

    bool isSameCommandInstance(const CallInfo* other) const;
    bool isCommandMomentary() const;
    bool isCommandContinuous() const;
    bool actsLikeMomentary() const;
    // Pane, window and document instance all set.
    bool isValid() const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    void connectSignals();
    void disconnectSignals();
    void objectDestroyed(Entity* entity);

    WindowPane* m_pane;
    Window* m_window;
    DocumentInstance* m_documentInstance;
    CommandInstance* m_command;
};

class CMDSTAGE_API CommandController : public Entity {
public:
    enum CallType : int32_t {
        SelectCommand = 0,
        Execute = 1,
        Selected = 2,
        NewInteraction = 3,
        Unselected = 4,
        Start = 5,
        Stop = 6,
        KeyEvent = 7,
        MouseEvent = 8,
        WheelEvent = 9,
        TabletEvent = 10,
    };

    // Null for the application's controller.
    explicit CommandController(DocumentInstance* documentInstance);
    ~CommandController() override;

    // (call type, call, true before the call / false after it).
    Signal3<CallType, CallInfo&, bool> clientSignal;
    // (class, true when it becomes current / false when it stops being).
    Signal2<CommandClass*, bool> classSignal;

    // A null command deselects; a disabled one is refused with a message.
    void select(Window* window, CommandInstance* command);
    void forwardEvent(krUI::KeyEvent& event);
    void forwardEvent(krUI::MouseEvent& event);
    void forwardEvent(krUI::WheelEvent& event);
    void forwardEvent(krUI::TabletEvent& event);

    CallInfo* getCurrentCallInfo() const;
    CommandInstance* getCurrentCommand() const;
    CommandInstance* getCurrentContinuousCommand() const;
    CommandInstance* getPreviousContinuousCommand() const;
    bool isClientCallActive() const { return m_clientCallDepth > 0; }
    DocumentInstance* getDocumentInstance() const { return m_documentInstance; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    class Announcement;

    void selectContinuous(CallInfo* next, bool start);
    void selectMomentary(CallInfo* call);
    void invokeMomentary(CallInfo* call, bool switchClass);
    void invokeClass(CallInfo* call, CommandInstance* command);
    void invokeCommandSelected(CallInfo* call);
    void invokeNewInteraction(CallInfo* call, bool newlySelected);
    void invokeUnselected(CallInfo* call);
    void invokeStart(CallInfo* call);
    void invokeStop(CallInfo* call);
    void setActive(CallInfo* call);
    void activeModified(Message& m);
    void activeFinished(ContinuousCommandDefn* definition);
    void notifyClient(CallType type, CallInfo& call, bool begin);
    static MomentaryCommandDefn* asMomentary(CallInfo* call);
    static ContinuousCommandDefn* asContinuous(CallInfo* call);

    DocumentInstance* m_documentInstance;
    kr::Reference<CallInfo> m_activeCall;
    kr::Reference<CallInfo> m_momentaryCall;
    kr::Reference<CallInfo> m_previousCall;
    kr::Reference<CommandClass> m_currentClass;
    bool m_mouseButtonDown;
    bool m_tabletContactDown;
    krUI::MouseEvent m_lastMouseEvent;
    krUI::TabletEvent m_lastTabletEvent;
    bool m_mouseReleaseSent;
    bool m_tabletReleaseSent;
    int32_t m_clientCallDepth;
};

CMDSTAGE_API const char* enumName(CommandController::CallType type);

}  // namespace krUI
