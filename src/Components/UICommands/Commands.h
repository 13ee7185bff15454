// Command definitions (what a command is and does), command classes, and
// command instances (one placement of a definition in menus and groups)
// with their per-document-instance states.
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Menu.h"
#include "UICommands/NameTable.h"

namespace krUI {

class CallInfo;
class CommandClass;
class CommandInstance;
class ContinuousCommandDefn;
class DocumentInstance;
class NumericValue;
class Value;
class KeyEvent;
class MouseEvent;
class TabletEvent;
class WheelEvent;

class CMDSTAGE_API CommandDefn : public DecoratedEntity {
public:
    virtual bool isMomentary() const;
    virtual bool isContinuous() const;
    virtual bool actsLikeMomentary() const;
    bool isTool() const { return isContinuous(); }

    // True without an enabled expression.
    bool getEnabled() const;
    NumericValue* getEnabledExpression() { return m_enabledExpression.get(); }
    const NumericValue* getEnabledExpression() const { return m_enabledExpression.get(); }
    // Its changes are re-sent as Appearance messages.
    void setEnabledExpression(NumericValue* expression);
    void setCommandEnabledCondition();

    CommandClass* getClass() { return m_class.get(); }
    const CommandClass* getClass() const { return m_class.get(); }
    void setClass(CommandClass* commandClass);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    CommandDefn();
    // NullError for a null or empty name.
    explicit CommandDefn(Name* name);
    explicit CommandDefn(const krString::CString& name);
    ~CommandDefn() override;

    virtual kr::Reference<NumericValue> createCondition();

private:
    void enabledChanged(Message& m);

    kr::Reference<CommandClass> m_class;
    kr::Reference<NumericValue> m_enabledExpression;
};

class CMDSTAGE_API MomentaryCommandDefn : public CommandDefn {
public:
    MomentaryCommandDefn();
    explicit MomentaryCommandDefn(Name* name);
    explicit MomentaryCommandDefn(const krString::CString& name);

    bool isMomentary() const override;
    bool actsLikeMomentary() const override;
    virtual void execute(CallInfo& call);

    bool getDoesStateChange() const { return m_doesStateChange; }
    void setDoesStateChange(bool changes) { m_doesStateChange = changes; }
    CommandInstance* getForceCommand() const { return m_forceCommand.get(); }
    // NullError for null, ImplError for a command that acts like momentary.
    void setForceCommand(CommandInstance* command);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    ~MomentaryCommandDefn() override;

private:
    kr::Reference<CommandInstance> m_forceCommand;
    bool m_doesStateChange;
};

class CMDSTAGE_API ContinuousCommandDefn : public CommandDefn {
public:
    ContinuousCommandDefn();
    explicit ContinuousCommandDefn(Name* name);
    explicit ContinuousCommandDefn(const krString::CString& name);

    // Emitted by finished() with the definition.
    Signal<ContinuousCommandDefn*> finishedSignal;

    bool isContinuous() const override;
    bool actsLikeMomentary() const override;
    void setActsLikeMomentary(bool on) { m_actsLikeMomentary = on; }
    bool getAllMotionEvents() const { return m_allMotionEvents; }
    void setAllMotionEvents(bool on) { m_allMotionEvents = on; }
    bool getCompressMotionEvents() const { return m_compressMotionEvents; }
    void setCompressMotionEvents(bool on) { m_compressMotionEvents = on; }

    // By default each passes the call to the command's state for the call's
    // document instance (ImplError when none is registered).
    virtual void commandSelected(CallInfo& call);
    virtual void newInteraction(CallInfo& call, bool newlySelected);
    virtual void commandUnselected(CallInfo& call);
    virtual void start(CallInfo& call);
    virtual void stop(CallInfo& call);
    virtual void handleEvent(CallInfo& call, TabletEvent& event);
    virtual void handleEvent(CallInfo& call, WheelEvent& event);
    virtual void handleEvent(CallInfo& call, MouseEvent& event);
    virtual void handleEvent(CallInfo& call, KeyEvent& event);

    void finished();

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    ~ContinuousCommandDefn() override;

private:
    friend class CommandController;
    bool isCommandStarted(CallInfo& call) const;
    void setCommandStarted(CallInfo& call, bool started);

    bool m_actsLikeMomentary;
    bool m_allMotionEvents;
    bool m_compressMotionEvents;
    bool m_started;
};

class CMDSTAGE_API CommandClass : public NamedEntity {
public:
    virtual void classSelected(CallInfo* call) = 0;
    virtual void classUnselected(CallInfo* call) = 0;

protected:
    CommandClass();
    ~CommandClass() override;
};

// ---- per-document states ----------------------------------------------------

class CMDSTAGE_API CommandInstanceState : public Entity {
public:
    // NullError when the call has no document instance.
    explicit CommandInstanceState(const CallInfo& call);
    ~CommandInstanceState() override;

    void ownedBy(CommandInstance* owner) { m_owner = owner; }
    virtual void init();

    DocumentInstance* getDocumentInstance() const { return m_documentInstance; }
    CommandInstance* getCommandInstance() const { return m_owner; }
    CommandDefn* getCommand() const;
    CallInfo createCallInfo() const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    CommandInstance* m_owner;
    DocumentInstance* m_documentInstance;
};

class CMDSTAGE_API ContinuousCommandState : public CommandInstanceState {
public:
    explicit ContinuousCommandState(const CallInfo& call);
    ~ContinuousCommandState() override;

    virtual void commandSelected(CallInfo& call);
    virtual void newInteraction(CallInfo& call, bool newlySelected);
    virtual void commandUnselected(CallInfo& call);
    virtual void start(CallInfo& call);
    virtual void stop(CallInfo& call);
    virtual void handleEvent(CallInfo& call, TabletEvent& event);
    virtual void handleEvent(CallInfo& call, WheelEvent& event);
    virtual void handleEvent(CallInfo& call, MouseEvent& event);
    virtual void handleEvent(CallInfo& call, KeyEvent& event);

    // ImplError without an owner or with a definition that is not continuous.
    ContinuousCommandDefn* getContinuousCommand() const;
    void finished();
    void setAllMotionEvents(bool on);
    void setCompressMotionEvents(bool on);
    bool getCompressMotionEvents() const;

private:
    friend class ContinuousCommandDefn;
    bool isCommandStarted() const { return m_started; }
    void setCommandStarted(bool started) { m_started = started; }

    bool m_started;
};

class CMDSTAGE_API CommandInstanceStateDataItem : public kr::ReferenceCount {
public:
    explicit CommandInstanceStateDataItem(DocumentInstance* documentInstance);
    ~CommandInstanceStateDataItem() override;

    DocumentInstance* documentInstance;
    kr::Reference<CommandInstanceState> state;
};

// ---- command instances ------------------------------------------------------

class CMDSTAGE_API CommandInstance : public Item {
public:
    // NullError for a null definition; the definition's messages are
    // forwarded.
    explicit CommandInstance(CommandDefn* definition);
    ~CommandInstance() override;

    CommandDefn* getCommand() { return m_definition.get(); }
    const CommandDefn* getCommand() const { return m_definition.get(); }
    MomentaryCommandDefn* asMomentary();
    const MomentaryCommandDefn* asMomentary() const;
    ContinuousCommandDefn* asContinuous();
    const ContinuousCommandDefn* asContinuous() const;
    bool isMomentary() const { return m_definition->isMomentary(); }
    bool isContinuous() const { return m_definition->isContinuous(); }
    bool actsLikeMomentary() const { return m_definition->actsLikeMomentary(); }

    // The instance's own, else the definition's.
    const Name* getName() const override;
    const Label* getLabel() const override;
    const Label* getToolTip() const override;
    const HelpRef* getHelpRef() const override;
    ImageFile* getIcon(IconState::EState state, IconMode::EMode mode) override;
    const ImageFile* getIcon(IconState::EState state, IconMode::EMode mode) const override;

    bool isItem() const override;
    bool getEnabled() const override;
    virtual bool getChecked() const;

    NumericValue* getEnabledExpression() const { return m_enabledExpression.get(); }
    NumericValue* getCheckedExpression() const { return m_checkedExpression.get(); }
    NumericValue* getVisibilityExpression() const { return m_visibilityExpression.get(); }
    // Null while the instance is not grouped.
    NumericValue* getGroupExclusiveExpression() const;
    void setEnabledExpression(NumericValue* expression);
    void setCheckedExpression(NumericValue* expression);
    void setVisibilityExpression(NumericValue* expression);
    void setGroupExclusiveExpression(NumericValue* expression);
    void setVisible(bool visible);

    bool getSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isGrouped() const { return !m_groupedName.isEmpty(); }
    krString::CString getGroupedName() const { return m_groupedName; }
    void setGroupedName(const krString::CString& name) { m_groupedName = name; }

    // NullError for a null or unnamed value, DuplicateError for a name
    // already present.
    void addValue(Value* value);
    Value* getValue(const krString::CString& name);
    const Value* getValue(const krString::CString& name) const;
    // Removes the entry of the value's name; false for null or unnamed.
    bool removeValue(Value* value);
    int getNumValues() const { return m_values.size(); }

    CommandInstanceState* getInstanceState(const DocumentInstance* documentInstance) const;
    // NullError for null; ImplError for a state that is not continuous on an
    // instance that is not momentary.
    void setInstanceState(CommandInstanceState* state);
    void clearInstanceState(DocumentInstance* documentInstance);
    int getNumStateItems() const { return m_stateData ? m_stateData->size() : 0; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    friend class CommandInstanceValueIterator;
    void exprChanged(Message& m);
    void setExpression(kr::Reference<NumericValue>& slot, NumericValue* expression);
    CommandInstanceStateDataItem* findItem(const DocumentInstance* documentInstance) const;
    void documentInstanceDestroyed(Entity* entity);

    kr::Reference<CommandDefn> m_definition;
    kr::vector<kr::Reference<CommandInstanceStateDataItem>>* m_stateData;
    kr::Reference<NumericValue> m_enabledExpression;
    kr::Reference<NumericValue> m_checkedExpression;
    kr::Reference<NumericValue> m_visibilityExpression;
    NameTable<Value> m_values;
    bool m_selected;
    krString::CString m_groupedName;
    kr::Reference<NumericValue> m_groupExclusiveExpression;
};

class CMDSTAGE_API CommandInstanceValueIterator {
public:
    // NullError for a null instance.
    explicit CommandInstanceValueIterator(CommandInstance* instance);
    bool valid() const { return m_it != m_end; }
    Value* get() const { return m_it->second.get(); }
    void next() { ++m_it; }

private:
    NameTable<Value>::iterator m_it;
    NameTable<Value>::iterator m_end;
};

}  // namespace krUI
