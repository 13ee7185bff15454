#include "UICommands/CommandController.h"

#include <exception>

#include "Base/OS/AppOutput.h"
#include "UICommands/Application.h"
#include "UICommands/Commands.h"
#include "UICommands/Document.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/Window.h"

namespace krUI {

// ---- call info --------------------------------------------------------------

CallInfo::CallInfo(WindowPane* pane, Window* window, DocumentInstance* documentInstance, CommandInstance* command)
    : m_pane(pane), m_window(window), m_documentInstance(documentInstance), m_command(command)
{
    connectSignals();
}

CallInfo::CallInfo(const CallInfo& other)
    : Entity(),
      m_pane(other.m_pane),
      m_window(other.m_window),
      m_documentInstance(other.m_documentInstance),
      m_command(other.m_command)
{
    connectSignals();
}

CallInfo& CallInfo::operator=(const CallInfo& other)
{
    if (this == &other)
        return *this;
    if (m_pane == other.m_pane && m_window == other.m_window && m_documentInstance == other.m_documentInstance &&
        m_command == other.m_command)
        return *this;
    disconnectSignals();
    m_pane = other.m_pane;
    m_window = other.m_window;
    m_documentInstance = other.m_documentInstance;
    m_command = other.m_command;
    connectSignals();
    return *this;
}

CallInfo::~CallInfo() = default;

void CallInfo::connectSignals()
{
    const Entity* watched[] = {m_pane, m_window, m_documentInstance, m_command};
    for (const Entity* e : watched)
        if (e)
            e->destroyedSignal.connect(this, &CallInfo::objectDestroyed, signalClient);
}

void CallInfo::disconnectSignals()
{
    const Entity* watched[] = {m_pane, m_window, m_documentInstance, m_command};
    for (const Entity* e : watched)
        if (e)
            e->destroyedSignal.disconnectInstance(static_cast<void*>(this));
}

void CallInfo::objectDestroyed(Entity* entity)
{
    if (entity == static_cast<Entity*>(m_pane))
        m_pane = nullptr;
    if (entity == static_cast<Entity*>(m_window))
        m_window = nullptr;
    if (entity == static_cast<Entity*>(m_documentInstance))
        m_documentInstance = nullptr;
    if (entity == static_cast<Entity*>(m_command))
        m_command = nullptr;
    Message m(this, Message::Content);
    sendMessage(m);
}

DocumentWindow* CallInfo::getDocumentWindow() const
{
    return m_window ? m_window->getDocumentWindow() : nullptr;
}

Document* CallInfo::getDocument() const
{
    return m_documentInstance ? m_documentInstance->getDocument() : nullptr;
}

Application* CallInfo::getApplication() const
{
    return m_documentInstance ? m_documentInstance->getApplication() : &Application::getInstance();
}

Environment* CallInfo::getEnvironment() const
{
    if (!m_documentInstance)
        throw NullError();
    return m_documentInstance->getEnvironment();
}

Value* CallInfo::getValue(const krString::CString& name) const
{
    if (!m_documentInstance)
        throw NullError();
    return m_documentInstance->getValue(name, true);
}

CommandInstanceState* CallInfo::getCommandInstanceState() const
{
    if (!m_command)
        throw NullError();
    return m_command->getInstanceState(m_documentInstance);
}

bool CallInfo::isSameCommandInstance(const CallInfo* other) const
{
    return other && other->m_command == m_command;
}

bool CallInfo::isCommandMomentary() const
{
    return m_command && m_command->isMomentary();
}

bool CallInfo::isCommandContinuous() const
{
    return m_command && m_command->isContinuous();
}

bool CallInfo::actsLikeMomentary() const
{
    return m_command && m_command->actsLikeMomentary();
}

bool CallInfo::isValid() const
{
    return m_pane && m_window && m_documentInstance;
}

bool CallInfo::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    if (m_pane)
        m_pane->dump(file, indent + 1, nullptr);
    else
        file.printf(indent + 1, "WindowPane is NULL\n");
    if (m_window)
        m_window->dump(file, indent + 1, nullptr);
    else
        file.printf(indent + 1, "Window is NULL\n");
    if (m_documentInstance)
        m_documentInstance->dump(file, indent + 1, nullptr);
    else
        file.printf(indent + 1, "DocumentInstance is NULL\n");
    if (m_command)
        m_command->dump(file, indent + 1, nullptr);
    else
        file.printf(indent + 1, "CommandInstance is NULL\n");
    return true;
}

// ---- controller -------------------------------------------------------------

const char* enumName(CommandController::CallType type)
{
    static const char* const names[] = {"SelectCommand", "Execute", "Selected", "NewInteraction",
                                        "Unselected",    "Start",   "Stop",     "KeyEvent",
                                        "MouseEvent",    "WheelEvent", "TabletEvent"};
    if (static_cast<uint32_t>(type) >= sizeof(names) / sizeof(names[0]))
        throw ImplError();
    return names[type];
}

// Begin announcement now, end announcement on every way out, so that a
// throwing command cannot leave the depth raised.
class CommandController::Announcement {
public:
    Announcement(CommandController& controller, CallType type, CallInfo& call)
        : m_controller(controller), m_type(type), m_call(&call)
    {
        m_controller.notifyClient(m_type, *m_call, true);
    }
    ~Announcement() noexcept(false)
    {
        if (std::uncaught_exceptions() > m_exceptions) {
            // Unwinding: lower the depth without calling listeners, which
            // could throw again.
            --m_controller.m_clientCallDepth;
            return;
        }
        m_controller.notifyClient(m_type, *m_call, false);
    }
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

private:
    CommandController& m_controller;
    CallType m_type;
    kr::Reference<CallInfo> m_call;
    int m_exceptions = std::uncaught_exceptions();
};

CommandController::CommandController(DocumentInstance* documentInstance)
    : m_documentInstance(documentInstance),
      m_mouseButtonDown(false),
      m_tabletContactDown(false),
      m_mouseReleaseSent(false),
      m_tabletReleaseSent(false),
      m_clientCallDepth(0)
{
}

CommandController::~CommandController() = default;

void CommandController::notifyClient(CallType type, CallInfo& call, bool begin)
{
    if (begin)
        ++m_clientCallDepth;
    else
        --m_clientCallDepth;
    clientSignal.emit(type, call, begin);
}

MomentaryCommandDefn* CommandController::asMomentary(CallInfo* call)
{
    CommandInstance* command = call ? call->getCommandInstance() : nullptr;
    return command ? command->asMomentary() : nullptr;
}

ContinuousCommandDefn* CommandController::asContinuous(CallInfo* call)
{
    CommandInstance* command = call ? call->getCommandInstance() : nullptr;
    return command ? command->asContinuous() : nullptr;
}

CallInfo* CommandController::getCurrentCallInfo() const
{
    return m_momentaryCall ? m_momentaryCall.get() : m_activeCall.get();
}

CommandInstance* CommandController::getCurrentCommand() const
{
    CallInfo* call = getCurrentCallInfo();
    return call ? call->getCommandInstance() : nullptr;
}

CommandInstance* CommandController::getCurrentContinuousCommand() const
{
    return m_activeCall ? m_activeCall->getCommandInstance() : nullptr;
}

CommandInstance* CommandController::getPreviousContinuousCommand() const
{
    return m_previousCall ? m_previousCall->getCommandInstance() : nullptr;
}

void CommandController::select(Window* window, CommandInstance* command)
{
    if (command && !command->getEnabled()) {
        const Name* name = command->getName();
        appout().error("CommandError: Attempt to select a disabled command: %s\n", name ? name->asChar() : "");
        return;
    }
    kr::Reference<CallInfo> call(new CallInfo(nullptr, window, m_documentInstance, command));
    Announcement announce(*this, SelectCommand, *call);
    if (!command)
        selectContinuous(nullptr, true);
    else if (command->isMomentary())
        selectMomentary(call.get());
    else
        selectContinuous(call.get(), true);
}

void CommandController::selectContinuous(CallInfo* next, bool start)
{
    kr::Reference<CallInfo> old = m_activeCall;
    kr::Reference<CallInfo> hold(next);
    if (old) {
        invokeStop(old.get());
        if (!old->isSameCommandInstance(next))
            invokeUnselected(old.get());
        if (!old->actsLikeMomentary())
            m_previousCall = old;
        setActive(nullptr);
    }
    if (!next) {
        invokeClass(nullptr, nullptr);
        return;
    }
    invokeClass(next, next->getCommandInstance());
    if (next->getCommandInstance()) {
        setActive(next);
        const bool newlySelected = !old || !old->isSameCommandInstance(next);
        if (newlySelected)
            invokeCommandSelected(next);
        invokeNewInteraction(next, newlySelected);
        if (start)
            invokeStart(next);
    }
}

void CommandController::selectMomentary(CallInfo* call)
{
    if (m_mouseButtonDown) {
        krUI::MouseEvent release(m_lastMouseEvent.getLocalXY(), m_lastMouseEvent.getWindowXY(),
                                 m_lastMouseEvent.getScreenXY(), krUI::MouseEvent::LeftButton, 0, 0, 0);
        forwardEvent(release);
        m_mouseReleaseSent = true;
    }
    if (m_tabletContactDown) {
        krUI::TabletEvent release(krUI::TabletEvent::Release, m_lastTabletEvent.getDevice(),
                                  m_lastTabletEvent.getPointerType(), m_lastTabletEvent.getLocalXY(),
                                  m_lastTabletEvent.getWindowXY(), m_lastTabletEvent.getScreenXY(),
                                  m_lastTabletEvent.getTilt(), m_lastTabletEvent.getPressure(),
                                  m_lastTabletEvent.getRotation(), false, 0, 0);
        forwardEvent(release);
        m_tabletReleaseSent = true;
    }
    MomentaryCommandDefn* definition = asMomentary(call);
    bool doesStateChange = definition->getDoesStateChange();
    CommandInstance* force = definition->getForceCommand();
    if (force && (!m_activeCall || m_activeCall->getCommandInstance() != force)) {
        kr::Reference<CallInfo> forceCall(
            new CallInfo(call->getWindowPane(), call->getWindow(), call->getDocumentInstance(), force));
        selectContinuous(forceCall.get(), false);
        doesStateChange = true;
    } else if (m_activeCall) {
        if (m_activeCall->actsLikeMomentary())
            selectContinuous(m_previousCall.get(), false);
        else if (doesStateChange)
            invokeStop(m_activeCall.get());
    }
    invokeMomentary(call, doesStateChange);
    if (doesStateChange && m_activeCall)
        invokeStart(m_activeCall.get());
}

void CommandController::invokeMomentary(CallInfo* call, bool switchClass)
{
    kr::Reference<CallInfo> hold(call);
    m_momentaryCall = call;
    struct ClearMomentary {
        kr::Reference<CallInfo>& slot;
        ~ClearMomentary() { slot = nullptr; }
    };
    {
        ClearMomentary clear{m_momentaryCall};
        if (switchClass)
            invokeClass(call, call->getCommandInstance());
        Announcement announce(*this, Execute, *call);
        asMomentary(call)->execute(*call);
    }
    if (switchClass)
        invokeClass(call, m_activeCall ? m_activeCall->getCommandInstance() : nullptr);
}

void CommandController::invokeClass(CallInfo* call, CommandInstance* command)
{
    CommandClass* next = command ? command->getCommand()->getClass() : nullptr;
    if (next == m_currentClass.get())
        return;
    if (kr::Reference<CommandClass> current = m_currentClass) {
        classSignal.emit(current.get(), false);
        if (call) {
            current->classUnselected(call);
        } else {
            kr::Reference<CallInfo> bare(new CallInfo(nullptr, nullptr, m_documentInstance, nullptr));
            current->classUnselected(bare.get());
        }
    }
    m_currentClass = next;
    if (next) {
        kr::Reference<CommandClass> hold(next);
        classSignal.emit(next, true);
        next->classSelected(call);
    }
}

void CommandController::invokeCommandSelected(CallInfo* call)
{
    ContinuousCommandDefn* definition = asContinuous(call);
    {
        Announcement announce(*this, Selected, *call);
        definition->commandSelected(*call);
    }
    definition->finishedSignal.connect(this, &CommandController::activeFinished, signalClient);
    definition->setCommandStarted(*call, false);
}

void CommandController::invokeNewInteraction(CallInfo* call, bool newlySelected)
{
    Announcement announce(*this, NewInteraction, *call);
    asContinuous(call)->newInteraction(*call, newlySelected);
}

void CommandController::invokeUnselected(CallInfo* call)
{
    ContinuousCommandDefn* definition = asContinuous(call);
    if (!definition)
        return;
    {
        Announcement announce(*this, Unselected, *call);
        definition->commandUnselected(*call);
    }
    definition->finishedSignal.disconnectInstance(static_cast<void*>(this));
}

void CommandController::invokeStart(CallInfo* call)
{
    ContinuousCommandDefn* definition = asContinuous(call);
    if (!definition || definition->isCommandStarted(*call))
        return;
    definition->setCommandStarted(*call, true);
    Announcement announce(*this, Start, *call);
    definition->start(*call);
}

void CommandController::invokeStop(CallInfo* call)
{
    ContinuousCommandDefn* definition = asContinuous(call);
    if (!definition || !definition->isCommandStarted(*call))
        return;
    {
        Announcement announce(*this, Stop, *call);
        definition->stop(*call);
    }
    definition->setCommandStarted(*call, false);
}

void CommandController::setActive(CallInfo* call)
{
    if (m_activeCall) {
        m_activeCall->messageSignal.disconnectInstance(static_cast<void*>(this));
        m_activeCall = nullptr;
    }
    if (call) {
        call->messageSignal.connect(this, &CommandController::activeModified, signalClient);
        m_activeCall = call;
    }
}

void CommandController::activeModified(Message&)
{
    if (m_activeCall && !m_activeCall->getCommandInstance())
        setActive(nullptr);
}

void CommandController::activeFinished(ContinuousCommandDefn*)
{
    kr::Reference<CallInfo> previous = m_previousCall;
    selectContinuous(previous.get(), true);
}

void CommandController::forwardEvent(krUI::KeyEvent& event)
{
    if (!m_activeCall)
        return;
    kr::Reference<CallInfo> call = m_activeCall;
    Announcement announce(*this, KeyEvent, *call);
    asContinuous(call.get())->handleEvent(*call, event);
}

void CommandController::forwardEvent(krUI::WheelEvent& event)
{
    if (!m_activeCall)
        return;
    kr::Reference<CallInfo> call = m_activeCall;
    Announcement announce(*this, WheelEvent, *call);
    asContinuous(call.get())->handleEvent(*call, event);
}

void CommandController::forwardEvent(krUI::MouseEvent& event)
{
    m_mouseButtonDown = event.isButtonDown();
    m_lastMouseEvent = event;
    if (m_mouseReleaseSent) {
        if (event.isButtonPress())
            m_mouseReleaseSent = false;
        else if (event.isButtonDown())
            event = krUI::MouseEvent(event.getLocalXY(), event.getWindowXY(), event.getScreenXY(), 0, 0, 0, 0);
    }
    if (!m_activeCall)
        return;
    kr::Reference<CallInfo> call = m_activeCall;
    ContinuousCommandDefn* definition = asContinuous(call.get());
    if (definition->getAllMotionEvents() || event.isButtonActive()) {
        Announcement announce(*this, MouseEvent, *call);
        definition->handleEvent(*call, event);
    }
}

void CommandController::forwardEvent(krUI::TabletEvent& event)
{
    m_tabletContactDown = event.isButtonDown();
    m_lastTabletEvent = event;
    if (m_tabletReleaseSent) {
        if (event.isButtonPress())
            m_tabletReleaseSent = false;
        else if (event.isButtonDown())
            event = krUI::TabletEvent(krUI::TabletEvent::Move, event.getDevice(), event.getPointerType(),
                                      event.getLocalXY(), event.getWindowXY(), event.getScreenXY(), event.getTilt(),
                                      event.getPressure(), event.getRotation(), false, 0, 0);
    }
    if (!m_activeCall)
        return;
    kr::Reference<CallInfo> call = m_activeCall;
    ContinuousCommandDefn* definition = asContinuous(call.get());
    if (definition->getAllMotionEvents() || event.isButtonDown() || event.isButtonRelease()) {
        Announcement announce(*this, TabletEvent, *call);
        definition->handleEvent(*call, event);
    }
}

bool CommandController::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "<The state for the controller.>\n");
    return true;
}

}  // namespace krUI
