// Arguments: the settings a panel shows, independent of the widgets that
// present them. An argument carries a validity state, a control hint, an
// optional enabling expression and an order value; an argument item binds
// one value; lists of arguments nest through groups.
#pragma once

#include <cstdint>

#include "Base/Utility/Vector.h"
#include "UICommands/Entity.h"
#include "UICommands/Errors.h"

namespace krUI {

class NumericValue;
class Value;
class Arguments;
class GroupOfArguments;

enum class EArgumentState : int32_t { Invalid = 0, ValidDefault = 1, ValidSet = 2, ValidPreset = 3 };

enum class EArgumentControlHint : int32_t {
    Default = 0,
    Slider = 1,
    Gauge = 2,
    RVEC = 3,
    RVECNoTracking = 4,
    FontComboBox = 5,
    PushButton = 6,
    DoneButton = 7,
    Switch = 8,
};

enum class EGroupOfArgumentsKind : int32_t { Group = 0, Page = 1, Collapsible = 2 };

enum class EGroupOfArgumentsControlHint : int32_t {
    AsArguments = 0,
    Sliders = 1,
    ColorControl = 2,
    ColorWell = 3,
    BrushWell = 4,
    BrushControl = 5,
};

enum class EEnumArgumentKind : int32_t {
    Popup = 0,
    ListBox = 1,
    Segmented = 2,
    Segmented1 = 3,
    Segmented2 = 4,
    Segmented3 = 5,
    Radio1 = 6,
    Radio2 = 7,
    Radio3 = 8,
    MarkingMenu = 9,
};

enum class EArgumentItemEvent : int32_t {
    ItemNoEvent = 0,
    ItemSelected = 1,
    ItemUnselected = 2,
    ItemChecked = 3,
    ItemUnchecked = 4,
    ItemDoubleClicked = 5,
};

// ImplError for a number outside the enumeration.
CMDSTAGE_API const char* enumName(EArgumentState v);
CMDSTAGE_API const char* enumName(EArgumentControlHint v);
CMDSTAGE_API const char* enumName(EGroupOfArgumentsKind v);
CMDSTAGE_API const char* enumName(EGroupOfArgumentsControlHint v);
CMDSTAGE_API const char* enumName(EEnumArgumentKind v);
CMDSTAGE_API const char* enumName(EArgumentItemEvent v);

class CMDSTAGE_API Argument : public DecoratedEntity {
public:
    Argument();
    ~Argument() override;

    // Fired with the new enabled state when the enabling expression changes.
    Signal<bool> enabledSignal;

    virtual EArgumentState getState() const;
    // Back to the default state when one was set; always sends Value.
    virtual void reset();

    void setDefaultState(EArgumentState state);
    EArgumentControlHint getArgumentControlHint() const { return m_controlHint; }
    // A changed hint sends State.
    void setArgumentControlHint(EArgumentControlHint hint);

    // Null: always enabled. A new expression sends State.
    void setEnabledExpression(NumericValue* expression);
    NumericValue* getEnabledExpression() const { return m_enabledExpression.get(); }
    void setInvertEnabled(bool invert) { m_invertEnabled = invert; }
    bool getInvertEnabled() const { return m_invertEnabled; }
    bool isEnabled() const;

    void setOrderValue(double order) { m_orderValue = order; }
    double getOrderValue() const { return m_orderValue; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

    // The argument as a group, or null. Lists and panes ask this of every
    // entry on each change; a failed dynamic_cast across this deep hierarchy
    // compares type names at every level.
    GroupOfArguments* asGroupOfArguments();
    const GroupOfArguments* asGroupOfArguments() const;

protected:
    bool m_isGroupOfArguments = false;

private:
    void enabledModified(Message& m);

    EArgumentState m_state;
    EArgumentState m_defaultState;
    bool m_hasDefaultState;
    EArgumentControlHint m_controlHint;
    kr::Reference<NumericValue> m_enabledExpression;
    double m_orderValue;
    bool m_invertEnabled;
};

// An argument bound to one value, whose messages it forwards.
class CMDSTAGE_API ArgumentItem : public Argument {
public:
    ArgumentItem();
    ~ArgumentItem() override;

    Value* getValue() { return m_value.get(); }
    const Value* getValue() const { return m_value.get(); }
    // Null allowed; sends nothing of its own.
    virtual void setValue(Value* value);

    void reset() override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    kr::Reference<Value> m_value;
};

// An ordered list of arguments; a null entry is a separator.
class CMDSTAGE_API Arguments : public NamedEntity {
public:
    Arguments();
    ~Arguments() override;

    void addArgument(Argument* argument);
    // Before the first entry of a greater order value; separators are
    // passed over.
    void addArgumentSorted(Argument* argument);
    void addSeparator();
    // The first occurrence; nothing when it is not listed.
    void removeArgument(Argument* argument);

    int getNumArguments() const { return m_entries.size(); }
    // IndexError outside the list; null for a separator. Inline: panes
    // compare every entry with what they show at each change.
    Argument* getArgument(int index)
    {
        if (index < 0 || index >= m_entries.size())
            throw IndexError();
        return m_entries[index].get();
    }
    const Argument* getArgument(int index) const
    {
        if (index < 0 || index >= m_entries.size())
            throw IndexError();
        return m_entries[index].get();
    }

    // The lowest state of the arguments; Invalid when there is none.
    EArgumentState getState() const;
    void reset();

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    // NullError for null, CycleError when the tree already holds the
    // argument or the argument's own lists hold this list.
    void insertItem(int index, Argument* argument);
    bool contains(const Argument* argument) const;

private:
    friend class GroupOfArguments;
    bool reachableFrom(const Argument* argument) const;

    kr::vector<kr::Reference<Argument>> m_entries;
};

class CMDSTAGE_API GroupOfArguments : public Argument {
public:
    // NullError for a null list.
    explicit GroupOfArguments(Arguments* arguments);
    ~GroupOfArguments() override;

    Arguments* getArguments() { return m_arguments.get(); }
    const Arguments* getArguments() const { return m_arguments.get(); }

    EGroupOfArgumentsKind getGroupOfArgumentsKind() const { return m_kind; }
    void setGroupOfArgumentsKind(EGroupOfArgumentsKind kind);
    EGroupOfArgumentsControlHint getArgumentsControlHint() const { return m_groupHint; }
    void setArgumentsControlHint(EGroupOfArgumentsControlHint hint);
    int getNumColumns() const { return m_numColumns; }
    void setNumColumns(int columns) { m_numColumns = columns; }

    // Resets the grouped list only.
    void reset() override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    EGroupOfArgumentsKind m_kind;
    EGroupOfArgumentsControlHint m_groupHint;
    kr::Reference<Arguments> m_arguments;
    int m_numColumns;
};

inline GroupOfArguments* Argument::asGroupOfArguments()
{
    return m_isGroupOfArguments ? static_cast<GroupOfArguments*>(this) : nullptr;
}

inline const GroupOfArguments* Argument::asGroupOfArguments() const
{
    return m_isGroupOfArguments ? static_cast<const GroupOfArguments*>(this) : nullptr;
}

// An editable value with its display format.
class CMDSTAGE_API ValueArgument : public ArgumentItem {
public:
    enum Format : int32_t { Natural = 1, Bool = 2, Int = 3, Real = 4, String = 5 };

    ValueArgument();
    // NullError for a null value.
    explicit ValueArgument(Value* value);
    ~ValueArgument() override;

    void setValue(Value* value) override;
    virtual const Label* getUnitLabel() const;
    void setUnitLabel(const Label* label);

    void setFormatBool();
    void setFormatInt();
    void setFormatString();
    void setFormatReal(int precision);
    Format getDisplayFormat() const { return m_format; }
    int getDisplayPrecision() const { return m_precision; }

    void setStep(double step) { m_step = step; }
    double getStep() const { return m_step; }
    void setLargeStep(double step) { m_largeStep = step; }
    double getLargeStep() const { return m_largeStep; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    kr::Reference<const Label> m_unitLabel;
    double m_step;
    double m_largeStep;
    Format m_format;
    int m_precision;
};

CMDSTAGE_API const char* enumName(ValueArgument::Format format);

}  // namespace krUI
