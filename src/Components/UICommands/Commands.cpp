/*
 * Implements commands as three cooperating layers: a definition says what a command is and does,
 * an instance places it in the user interface, and a state keeps its data for one document
 * instance. Instances fall back to their definition for whatever they do not set themselves. By
 * default a continuous definition hands every call to the state found through the CallInfo, and a
 * state reports back through its owning instance to the definition. States refer to their instance
 * by a plain pointer, which the instance must clear whenever it lets a state go. Changes of the
 * expressions travel outwards as Appearance messages.
 */
#include "UICommands/Commands.h"

#include <cinttypes>

#include "UICommands/CommandController.h"
#include "UICommands/Document.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/ScalarValues.h"
#include "UICommands/Window.h"

namespace krUI {

// ---- definitions ------------------------------------------------------------

CommandDefn::CommandDefn() = default;

// A command given a name must have a real one: null and empty names both raise NullError. Only the
// default constructor leaves a definition unnamed.
CommandDefn::CommandDefn(Name* name)
{
    if (!name || name->isEmpty())
        throw NullError();
    setName(name);
}

CommandDefn::CommandDefn(const krString::CString& name)
{
    if (name.isEmpty())
        throw NullError();
    setName(name);
}

CommandDefn::~CommandDefn() = default;

// The base definition is neither momentary nor continuous; the two derived kinds each override
// what applies to them.
bool CommandDefn::isMomentary() const
{
    return false;
}

bool CommandDefn::isContinuous() const
{
    return false;
}

bool CommandDefn::actsLikeMomentary() const
{
    return false;
}

// A definition without an expression counts as enabled.
bool CommandDefn::getEnabled() const
{
    return !m_enabledExpression || m_enabledExpression->evalBool();
}

// Besides storing the expression, this subscribes enabledChanged to it, so that a later change of
// its value is passed on to whoever listens to the definition.
void CommandDefn::setEnabledExpression(NumericValue* expression)
{
    assignSubscribed(m_enabledExpression, expression, this, &CommandDefn::enabledChanged);
}

void CommandDefn::enabledChanged(Message& m)
{
    resendMessage(m, Message::Appearance);
}

// Hook for derived definitions that bring their own enabling condition. The null result here means
// there is none.
kr::Reference<NumericValue> CommandDefn::createCondition()
{
    return kr::Reference<NumericValue>();
}

// When createCondition returns null, an expression set earlier stays in force instead of being
// cleared.
void CommandDefn::setCommandEnabledCondition()
{
    kr::Reference<NumericValue> condition = createCondition();
    if (condition)
        setEnabledExpression(condition.get());
}

// Messages of the class are forwarded unchanged, unlike those of the enabled expression, which are
// resent as Appearance. The handler is a method of Entity, hence the cast.
void CommandDefn::setClass(CommandClass* commandClass)
{
    assignSubscribed(m_class, commandClass, static_cast<Entity*>(this), &Entity::forwardMessage);
}

bool CommandDefn::dump(DumpFile& file, int indent, const char* label) const
{
    if (!DecoratedEntity::dump(file, indent, label))
        return false;
    if (m_enabledExpression)
        m_enabledExpression->dump(file, indent + 1, "enabled");
    if (m_class)
        m_class->dump(file, indent + 1, "class");
    return true;
}

MomentaryCommandDefn::MomentaryCommandDefn() : m_doesStateChange(true) {}
MomentaryCommandDefn::MomentaryCommandDefn(Name* name) : CommandDefn(name), m_doesStateChange(true) {}
MomentaryCommandDefn::MomentaryCommandDefn(const krString::CString& name) : CommandDefn(name), m_doesStateChange(true)
{
}
MomentaryCommandDefn::~MomentaryCommandDefn() = default;

bool MomentaryCommandDefn::isMomentary() const
{
    return true;
}

bool MomentaryCommandDefn::actsLikeMomentary() const
{
    return true;
}

// Does nothing by default, so a momentary definition can exist without an action of its own.
void MomentaryCommandDefn::execute(CallInfo&) {}

// The forced command must not act like a momentary one, which also shuts out a continuous command
// flagged that way; ImplError reports it. Because null is refused, a command set here can be
// replaced but not removed through this method.
void MomentaryCommandDefn::setForceCommand(CommandInstance* command)
{
    if (!command)
        throw NullError();
    if (command->actsLikeMomentary())
        throw ImplError();
    assignSubscribed(m_forceCommand, command, static_cast<Entity*>(this), &Entity::forwardMessage);
}

bool MomentaryCommandDefn::dump(DumpFile& file, int indent, const char* label) const
{
    if (!CommandDefn::dump(file, indent, label))
        return false;
    if (m_forceCommand)
        m_forceCommand->dump(file, indent + 1, "forceCommand");
    file.printf(indent + 1, "doesStateChange = %s\n", DumpFile::dumpBool(m_doesStateChange));
    return true;
}

ContinuousCommandDefn::ContinuousCommandDefn()
    : m_actsLikeMomentary(false), m_allMotionEvents(false), m_compressMotionEvents(true), m_started(false)
{
}

ContinuousCommandDefn::ContinuousCommandDefn(Name* name)
    : CommandDefn(name),
      m_actsLikeMomentary(false),
      m_allMotionEvents(false),
      m_compressMotionEvents(true),
      m_started(false)
{
}

ContinuousCommandDefn::ContinuousCommandDefn(const krString::CString& name)
    : CommandDefn(name),
      m_actsLikeMomentary(false),
      m_allMotionEvents(false),
      m_compressMotionEvents(true),
      m_started(false)
{
}

ContinuousCommandDefn::~ContinuousCommandDefn() = default;

bool ContinuousCommandDefn::isContinuous() const
{
    return true;
}

// A flag of the definition, independent of its kind: with it set, isContinuous still answers true.
bool ContinuousCommandDefn::actsLikeMomentary() const
{
    return m_actsLikeMomentary;
}

namespace {

// The continuous state of the call's document instance; a command without
// one must handle its calls itself.
ContinuousCommandState& stateOf(CallInfo& call)
{
    // The cast gives null both when there is no state and when the state is of another kind, so
    // one test covers the two cases.
    ContinuousCommandState* state = dynamic_cast<ContinuousCommandState*>(call.getCommandInstanceState());
    if (!state)
        throw ImplError();
    return *state;
}

}  // namespace

// This and the following calls, up to the key event handler, all go to the state. A derived
// definition that overrides them can work without a state; one that does not must have a
// ContinuousCommandState attached before the first call arrives, or stateOf throws ImplError.
void ContinuousCommandDefn::commandSelected(CallInfo& call)
{
    stateOf(call).commandSelected(call);
}

void ContinuousCommandDefn::newInteraction(CallInfo& call, bool newlySelected)
{
    stateOf(call).newInteraction(call, newlySelected);
}

void ContinuousCommandDefn::commandUnselected(CallInfo& call)
{
    stateOf(call).commandUnselected(call);
}

void ContinuousCommandDefn::start(CallInfo& call)
{
    stateOf(call).start(call);
}

void ContinuousCommandDefn::stop(CallInfo& call)
{
    stateOf(call).stop(call);
}

void ContinuousCommandDefn::handleEvent(CallInfo& call, TabletEvent& event)
{
    stateOf(call).handleEvent(call, event);
}

void ContinuousCommandDefn::handleEvent(CallInfo& call, WheelEvent& event)
{
    stateOf(call).handleEvent(call, event);
}

void ContinuousCommandDefn::handleEvent(CallInfo& call, MouseEvent& event)
{
    stateOf(call).handleEvent(call, event);
}

void ContinuousCommandDefn::handleEvent(CallInfo& call, KeyEvent& event)
{
    stateOf(call).handleEvent(call, event);
}

// Only announces the end, with the definition as argument. The started flag is left alone and stop
// is not called from here.
void ContinuousCommandDefn::finished()
{
    finishedSignal.emit(this);
}

// The flag in the state takes precedence, so each document instance has its own answer. Without a
// state the flag of the definition is used, and that one is shared: with two documents and no
// states, starting the command in one makes it read as started in the other as well.
bool ContinuousCommandDefn::isCommandStarted(CallInfo& call) const
{
    CommandInstance* command = call.getCommandInstance();
    if (command && call.getDocumentInstance())
        if (auto* state = dynamic_cast<ContinuousCommandState*>(command->getInstanceState(call.getDocumentInstance())))
            return state->isCommandStarted();
    return m_started;
}

// Chooses between state and definition by the same test as isCommandStarted, so that a flag
// written here is read back from the same place. Only one of the two flags is written.
void ContinuousCommandDefn::setCommandStarted(CallInfo& call, bool started)
{
    CommandInstance* command = call.getCommandInstance();
    if (command && call.getDocumentInstance())
        if (auto* state = dynamic_cast<ContinuousCommandState*>(command->getInstanceState(call.getDocumentInstance()))) {
            state->setCommandStarted(started);
            return;
        }
    m_started = started;
}

bool ContinuousCommandDefn::dump(DumpFile& file, int indent, const char* label) const
{
    if (!CommandDefn::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "actsLikeMomentary = %s\n", DumpFile::dumpBool(m_actsLikeMomentary));
    file.printf(indent + 1, "allMotionEvents = %s\n", DumpFile::dumpBool(m_allMotionEvents));
    return true;
}

CommandClass::CommandClass() = default;
CommandClass::~CommandClass() = default;

// ---- states -----------------------------------------------------------------

CommandInstanceState::CommandInstanceState(const CallInfo& call)
    : m_owner(nullptr), m_documentInstance(call.getDocumentInstance())
{
    // A state belongs to one document instance for good: setInstanceState files it under that
    // instance and createCallInfo uses it unchecked.
    if (!m_documentInstance)
        throw NullError();
}

CommandInstanceState::~CommandInstanceState() = default;

// Called by setInstanceState once the owner is known. Work that needs the command belongs in an
// override of this method, since the owner is still null in the constructor.
void CommandInstanceState::init() {}

// Null while no instance owns the state, that is before setInstanceState and after the state was
// replaced, cleared or orphaned by its instance.
CommandDefn* CommandInstanceState::getCommand() const
{
    return m_owner ? m_owner->getCommand() : nullptr;
}

// Builds a call for use outside event handling. It carries no pane, and its command is null when
// the state has no owner.
CallInfo CommandInstanceState::createCallInfo() const
{
    return CallInfo(nullptr, m_documentInstance->getDocumentWindow(), m_documentInstance, m_owner);
}

bool CommandInstanceState::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Entity::dump(file, indent, label))
        return false;
    // The address is padded to at least eight hex digits, so 0x1A2B prints as 0x00001A2B, while
    // longer addresses print in full.
    file.printf(indent + 1, "Owned by instance 0x%08" PRIXPTR "\n", reinterpret_cast<uintptr_t>(m_owner));
    return true;
}

ContinuousCommandState::ContinuousCommandState(const CallInfo& call) : CommandInstanceState(call), m_started(false) {}
ContinuousCommandState::~ContinuousCommandState() = default;

// Empty defaults for everything the definition forwards, so a derived state overrides only the
// calls it cares about and the rest are ignored.
void ContinuousCommandState::commandSelected(CallInfo&) {}
void ContinuousCommandState::newInteraction(CallInfo&, bool) {}
void ContinuousCommandState::commandUnselected(CallInfo&) {}
void ContinuousCommandState::start(CallInfo&) {}
void ContinuousCommandState::stop(CallInfo&) {}
void ContinuousCommandState::handleEvent(CallInfo&, TabletEvent&) {}
void ContinuousCommandState::handleEvent(CallInfo&, WheelEvent&) {}
void ContinuousCommandState::handleEvent(CallInfo&, MouseEvent&) {}
void ContinuousCommandState::handleEvent(CallInfo&, KeyEvent&) {}

// Throws ImplError when the state has no owner or its command is not continuous. The methods below
// go through here, so none of them may be called from a constructor or after the state has lost
// its instance.
ContinuousCommandDefn* ContinuousCommandState::getContinuousCommand() const
{
    ContinuousCommandDefn* definition = dynamic_cast<ContinuousCommandDefn*>(getCommand());
    if (!definition)
        throw ImplError();
    return definition;
}

// Listeners receive the definition, not this state, so the signal alone does not tell them which
// document instance finished.
void ContinuousCommandState::finished()
{
    getContinuousCommand()->finished();
}

// The setting lives in the definition. Changing it from one state therefore affects every instance
// and document that shares the definition, as does the compression setting below.
void ContinuousCommandState::setAllMotionEvents(bool on)
{
    getContinuousCommand()->setAllMotionEvents(on);
}

void ContinuousCommandState::setCompressMotionEvents(bool on)
{
    getContinuousCommand()->setCompressMotionEvents(on);
}

bool ContinuousCommandState::getCompressMotionEvents() const
{
    return getContinuousCommand()->getCompressMotionEvents();
}

CommandInstanceStateDataItem::CommandInstanceStateDataItem(DocumentInstance* instance) : documentInstance(instance) {}
CommandInstanceStateDataItem::~CommandInstanceStateDataItem() = default;

// ---- command instances ------------------------------------------------------

CommandInstance::CommandInstance(CommandDefn* definition)
    : m_definition(definition), m_stateData(nullptr), m_selected(false)
{
    // The fallbacks and getEnabled use the definition without a test, so an instance must always
    // have one.
    if (!definition)
        throw NullError();
    // The instance shows the definition's label, icons and enabled state where it has none of its
    // own, so changes there concern its listeners too.
    connectSignal(definition);
}

// States are reference counted and may outlive the instance, so their back pointers are cleared
// before the table goes. An entry can be without a state after clearInstanceState, hence the inner
// test.
CommandInstance::~CommandInstance()
{
    if (m_stateData) {
        for (int i = 0; i < m_stateData->size(); ++i)
            if (CommandInstanceState* state = (*m_stateData)[i]->state.get())
                state->ownedBy(nullptr);
        delete m_stateData;
    }
}

// Null when the definition is of another kind; asContinuous works the same way.
MomentaryCommandDefn* CommandInstance::asMomentary()
{
    return dynamic_cast<MomentaryCommandDefn*>(m_definition.get());
}

const MomentaryCommandDefn* CommandInstance::asMomentary() const
{
    return dynamic_cast<const MomentaryCommandDefn*>(m_definition.get());
}

ContinuousCommandDefn* CommandInstance::asContinuous()
{
    return dynamic_cast<ContinuousCommandDefn*>(m_definition.get());
}

const ContinuousCommandDefn* CommandInstance::asContinuous() const
{
    return dynamic_cast<const ContinuousCommandDefn*>(m_definition.get());
}

// The instance's own name wins over the definition's. Label, tool tip, help reference and icons
// are resolved in the same way.
const Name* CommandInstance::getName() const
{
    const Name* own = Item::getName();
    return own ? own : m_definition->getName();
}

const Label* CommandInstance::getLabel() const
{
    const Label* own = Item::getLabel();
    return own ? own : m_definition->getLabel();
}

const Label* CommandInstance::getToolTip() const
{
    const Label* own = Item::getToolTip();
    return own ? own : m_definition->getToolTip();
}

const HelpRef* CommandInstance::getHelpRef() const
{
    const HelpRef* own = Item::getHelpRef();
    return own ? own : m_definition->getHelpRef();
}

ImageFile* CommandInstance::getIcon(IconState::EState state, IconMode::EMode mode)
{
    ImageFile* own = Item::getIcon(state, mode);
    return own ? own : m_definition->getIcon(state, mode);
}

const ImageFile* CommandInstance::getIcon(IconState::EState state, IconMode::EMode mode) const
{
    const ImageFile* own = Item::getIcon(state, mode);
    // The cast to const selects the const overload of the definition's getIcon.
    return own ? own : static_cast<const CommandDefn*>(m_definition.get())->getIcon(state, mode);
}

bool CommandInstance::isItem() const
{
    return true;
}

// Both levels must agree, so an instance can narrow the enabling but not widen it: with the
// definition disabled, an instance expression that is true still gives false.
bool CommandInstance::getEnabled() const
{
    if (!m_definition->getEnabled())
        return false;
    return !m_enabledExpression || m_enabledExpression->evalBool();
}

bool CommandInstance::getChecked() const
{
    return !m_checkedExpression || m_checkedExpression->evalBool();
}

// An expression may be stored at any time but is reported only while the instance is grouped.
NumericValue* CommandInstance::getGroupExclusiveExpression() const
{
    return isGrouped() ? m_groupExclusiveExpression.get() : nullptr;
}

// Shared handler of the enabled, checked, visibility and group expressions. It does not tell them
// apart, so listeners must read the instance again.
void CommandInstance::exprChanged(Message& m)
{
    resendMessage(m, Message::Appearance);
}

void CommandInstance::setExpression(kr::Reference<NumericValue>& slot, NumericValue* expression)
{
    assignSubscribed(slot, expression, this, &CommandInstance::exprChanged);
}

void CommandInstance::setEnabledExpression(NumericValue* expression)
{
    setExpression(m_enabledExpression, expression);
}

void CommandInstance::setCheckedExpression(NumericValue* expression)
{
    setExpression(m_checkedExpression, expression);
}

void CommandInstance::setVisibilityExpression(NumericValue* expression)
{
    setExpression(m_visibilityExpression, expression);
}

void CommandInstance::setGroupExclusiveExpression(NumericValue* expression)
{
    setExpression(m_groupExclusiveExpression, expression);
}

// Works through a BoolValue in the visibility slot, created on the first call. A BoolValue
// assigned earlier by setVisibilityExpression is written to directly, so others sharing it see the
// change. With any other kind of expression the call has no effect, as a computed visibility
// cannot be overwritten.
void CommandInstance::setVisible(bool visible)
{
    if (!m_visibilityExpression) {
        kr::Reference<NumericValue> flag(new BoolValue(visible));
        setVisibilityExpression(flag.get());
        // The new flag received its value before this instance subscribed to it, so it reports no
        // change of its own and the message is sent by hand.
        Message m(this, Message::Appearance);
        sendMessage(m);
        return;
    }
    if (BoolValue* flag = dynamic_cast<BoolValue*>(m_visibilityExpression.get()))
        flag->setValue(visible);
}

void CommandInstance::setSelected(bool selected)
{
    // Setting the same value again sends nothing, which spares listeners needless updates.
    // Otherwise the flag is stored before the message goes out, so a listener that asks at once
    // gets the new value.
    if (selected == m_selected)
        return;
    m_selected = selected;
    Message m(this, Message::Appearance);
    sendMessage(m);
}

void CommandInstance::addValue(Value* value)
{
    insertNamed(m_values, value);
}

Value* CommandInstance::getValue(const krString::CString& name)
{
    return lookupNamed(m_values, name);
}

const Value* CommandInstance::getValue(const krString::CString& name) const
{
    return lookupNamed(m_values, name);
}

// The entry is found by the value's name, not by its address. False for null, for an unnamed value
// and when nothing is filed under the name.
bool CommandInstance::removeValue(Value* value)
{
    if (!value || !value->getName())
        return false;
    return m_values.erase(value->getName()->asString()) > 0;
}

// The table is created by the first setInstanceState, so it may be missing. A returned item can
// still have an empty state.
CommandInstanceStateDataItem* CommandInstance::findItem(const DocumentInstance* documentInstance) const
{
    if (!m_stateData)
        return nullptr;
    for (int i = 0; i < m_stateData->size(); ++i)
        if ((*m_stateData)[i]->documentInstance == documentInstance)
            return (*m_stateData)[i].get();
    return nullptr;
}

// Null both for a document instance never seen and for one whose state was cleared.
CommandInstanceState* CommandInstance::getInstanceState(const DocumentInstance* documentInstance) const
{
    CommandInstanceStateDataItem* item = findItem(documentInstance);
    return item ? item->state.get() : nullptr;
}

// Attaches the state to its document instance, replacing an earlier one. There is at most one
// entry per document instance; a cleared entry is used again, so the destroyed signal is connected
// once and not on every change of state.
void CommandInstance::setInstanceState(CommandInstanceState* state)
{
    if (!state)
        throw NullError();
    // Holds the state from the start, so that one passed in without any other reference is
    // released properly if a later step throws.
    kr::Reference<CommandInstanceState> hold(state);
    if (!m_stateData)
        m_stateData = new kr::vector<kr::Reference<CommandInstanceStateDataItem>>();
    DocumentInstance* documentInstance = state->getDocumentInstance();
    CommandInstanceStateDataItem* item = findItem(documentInstance);
    if (!item) {
        kr::Reference<CommandInstanceStateDataItem> fresh(new CommandInstanceStateDataItem(documentInstance));
        m_stateData->append(fresh);
        item = fresh.get();
        // A later instance at the same address must not find this entry.
        documentInstance->destroyedSignal.connect(this, &CommandInstance::documentInstanceDestroyed, signalClient);
    }
    // The old state may still be referenced elsewhere and must not go on pointing to this
    // instance.
    if (item->state)
        item->state->ownedBy(nullptr);
    // A momentary command accepts any kind of state. For the others stateOf would reject a
    // different kind at the first call, so it is refused here.
    if (!isMomentary() && !dynamic_cast<ContinuousCommandState*>(state))
        throw ImplError();
    item->state = state;
    // The owner has to be set before init runs, otherwise getCommand would return null inside an
    // override of init.
    state->ownedBy(this);
    state->init();
}

// Drops the state but keeps the entry, and with it the connection to the destroyed signal. A
// document instance without an entry is ignored; null raises NullError.
void CommandInstance::clearInstanceState(DocumentInstance* documentInstance)
{
    if (!documentInstance)
        throw NullError();
    if (CommandInstanceStateDataItem* item = findItem(documentInstance)) {
        if (item->state)
            item->state->ownedBy(nullptr);
        item->state = nullptr;
    }
}

// Removes the whole entry, unlike clearInstanceState. Only the address is compared, and nothing is
// called on the document instance, which is being destroyed. Returning right after the erase is
// correct because no second entry can match, and it avoids stepping on with a shifted index.
void CommandInstance::documentInstanceDestroyed(Entity* entity)
{
    if (!m_stateData)
        return;
    for (int i = 0; i < m_stateData->size(); ++i) {
        if (static_cast<Entity*>((*m_stateData)[i]->documentInstance) == entity) {
            if ((*m_stateData)[i]->state)
                (*m_stateData)[i]->state->ownedBy(nullptr);
            m_stateData->erase(m_stateData->begin() + i);
            return;
        }
    }
}

bool CommandInstance::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Item::dump(file, indent, label))
        return false;
    m_definition->dump(file, indent + 1, "defn");
    if (m_enabledExpression)
        m_enabledExpression->dump(file, indent + 1, "enabled");
    if (m_checkedExpression)
        m_checkedExpression->dump(file, indent + 1, "checked");
    if (m_stateData) {
        // The number counts entries, including those whose state was cleared; for these a line of
        // text takes the place of the document instance and the state.
        file.printf(indent + 1, "CommandInstanceStateData with %d states:\n", static_cast<int>(m_stateData->size()));
        for (int i = 0; i < m_stateData->size(); ++i) {
            const CommandInstanceStateDataItem* item = (*m_stateData)[i].get();
            file.printf(indent + 2, "CommandInstanceStateDataItem with:\n");
            if (item->state) {
                item->documentInstance->dump(file, indent + 3, nullptr);
                item->state->dump(file, indent + 3, nullptr);
            } else {
                file.printf(indent + 3, "No state data for this document instance\n");
            }
        }
    }
    file.printf(indent + 1, "%d values\n", static_cast<int>(m_values.size()));
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        it->second->dump(file, indent + 2, nullptr);
    return true;
}

// Takes only the two end positions of the instance's value table and no reference to the instance,
// so the instance must outlive the iterator, and the value it stands on must not be removed during
// the walk.
CommandInstanceValueIterator::CommandInstanceValueIterator(CommandInstance* instance)
{
    if (!instance)
        throw NullError();
    m_it = instance->m_values.begin();
    m_end = instance->m_values.end();
}

}  // namespace krUI
