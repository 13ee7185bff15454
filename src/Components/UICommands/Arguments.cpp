/*
 * Implements the argument tree that panels show: single arguments, items bound to a value, ordered
 * lists, and groups that wrap a list and can themselves be list entries. Changes travel upward as
 * messages, since a container subscribes to what it holds, while reset and dump travel downward
 * through the same links. A null entry in a list is a separator, so code walking the entries has
 * to allow for it. Lists must stay free of cycles because the searches and dumps recurse;
 * insertItem checks this before it changes anything.
 */
#include "UICommands/Arguments.h"

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/Value.h"

namespace krUI {

namespace {

// Turns an enumerator into a table index by subtracting the first enumerator's number, so each
// table must follow the order of its enum without gaps. With first = 1, value 1 gives index 0 and
// value 0 gives -1, which throws. The subtraction is done in 64 bits so that it cannot overflow
// for extreme values.
template <class E, size_t N>
const char* nameOf(E value, const char* const (&names)[N], int32_t first = 0)
{
    const int64_t i = static_cast<int64_t>(static_cast<int32_t>(value)) - first;
    if (i < 0 || i >= static_cast<int64_t>(N))
        throw ImplError();
    return names[i];
}

}  // namespace

const char* enumName(EArgumentState v)
{
    static const char* const names[] = {"Invalid", "ValidDefault", "ValidSet", "ValidPreset"};
    return nameOf(v, names);
}

const char* enumName(EArgumentControlHint v)
{
    static const char* const names[] = {"Default",      "Slider",   "Gauge",      "RVEC",  "RVECNoTracking",
                                        "FontComboBox", "PushButton", "DoneButton", "Switch"};
    return nameOf(v, names);
}

const char* enumName(EGroupOfArgumentsKind v)
{
    static const char* const names[] = {"Group", "Page", "Collapsible"};
    return nameOf(v, names);
}

const char* enumName(EGroupOfArgumentsControlHint v)
{
    static const char* const names[] = {"AsArguments", "Sliders",   "ColorControl",
                                        "ColorWell",   "BrushWell", "BrushControl"};
    return nameOf(v, names);
}

const char* enumName(EEnumArgumentKind v)
{
    static const char* const names[] = {"Popup",      "ListBox",    "Segmented", "Segmented1", "Segmented2",
                                        "Segmented3", "Radio1",     "Radio2",    "Radio3",     "MarkingMenu"};
    return nameOf(v, names);
}

const char* enumName(EArgumentItemEvent v)
{
    static const char* const names[] = {"ItemNoEvent",   "ItemSelected",   "ItemUnselected",
                                        "ItemChecked",   "ItemUnchecked",  "ItemDoubleClicked"};
    return nameOf(v, names);
}

const char* enumName(ValueArgument::Format format)
{
    static const char* const names[] = {"Natural", "Bool", "Int", "Real", "String"};
    return nameOf(format, names, 1);
}

// ---- argument ---------------------------------------------------------------

Argument::Argument()
    : m_state(EArgumentState::ValidDefault),
      m_defaultState(EArgumentState::Invalid),
      m_hasDefaultState(false),
      m_controlHint(EArgumentControlHint::Default),
      m_orderValue(0.0),
      m_invertEnabled(false)
{
}

Argument::~Argument() = default;

EArgumentState Argument::getState() const
{
    return m_state;
}

void Argument::reset()
{
    // The state moves only if a default was set; otherwise it stays as it is. The Value message
    // goes out in both cases.
    if (m_hasDefaultState)
        m_state = m_defaultState;
    Message m(this, Message::Value);
    sendMessage(m);
}

void Argument::setDefaultState(EArgumentState state)
{
    // Recorded for later only: the current state does not change until reset is called. The flag
    // is needed because Invalid is itself a possible default.
    m_defaultState = state;
    m_hasDefaultState = true;
}

void Argument::setArgumentControlHint(EArgumentControlHint hint)
{
    if (hint == m_controlHint)
        return;
    m_controlHint = hint;
    Message m(this, Message::State);
    sendMessage(m);
}

void Argument::setEnabledExpression(NumericValue* expression)
{
    if (expression == m_enabledExpression.get())
        return;
    assignSubscribed(m_enabledExpression, expression, this, &Argument::enabledModified);
    Message m(this, Message::State);
    sendMessage(m);
}

bool Argument::isEnabled() const
{
    // Without an expression the argument is enabled even when m_invertEnabled is set; the
    // inversion applies only to an evaluated result.
    if (!m_enabledExpression)
        return true;
    const bool enabled = m_enabledExpression->evalBool();
    return m_invertEnabled ? !enabled : enabled;
}

void Argument::enabledModified(Message& m)
{
    // A change inside the expression is passed on as State, then the expression is evaluated
    // afresh for the signal. The signal fires even if the result is the same as before, so
    // handlers should not treat it as a toggle.
    resendMessage(m, Message::State);
    enabledSignal.emit(isEnabled());
}

bool Argument::dump(DumpFile& file, int indent, const char* label) const
{
    if (!DecoratedEntity::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "state = %s\n", enumName(m_state));
    if (m_hasDefaultState)
        file.printf(indent + 1, "default state = %s\n", enumName(m_defaultState));
    if (m_enabledExpression)
        m_enabledExpression->dump(file, indent + 1, "enabled");
    return true;
}

// ---- argument item ----------------------------------------------------------

ArgumentItem::ArgumentItem() = default;
ArgumentItem::~ArgumentItem() = default;

void ArgumentItem::setValue(Value* value)
{
    // The old value is unsubscribed while m_value still refers to it, since the assignment below
    // may release it.
    removeSignal(m_value.get());
    m_value = value;
    connectSignal(value);
}

void ArgumentItem::reset()
{
    // The value is reset first, so the argument's default state and its Value message come after
    // the value has settled.
    if (m_value)
        m_value->reset();
    Argument::reset();
}

bool ArgumentItem::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Argument::dump(file, indent, label))
        return false;
    if (m_value)
        m_value->dump(file, indent + 1, "value");
    return true;
}

// ---- lists ------------------------------------------------------------------

Arguments::Arguments() = default;
Arguments::~Arguments() = default;

void Arguments::addArgument(Argument* argument)
{
    insertItem(m_entries.size(), argument);
}

void Arguments::addArgumentSorted(Argument* argument)
{
    if (!argument)
        throw NullError();
    int index = m_entries.size();
    for (int i = 0; i < m_entries.size(); ++i) {
        const Argument* entry = m_entries[i].get();
        // Strictly greater, so arguments of equal order keep the order they were added in: adding
        // order 2 to 1, 2, 2, 5 gives index 3. Separators are skipped in the comparison, and the
        // new entry lands directly before the larger one, after a separator that precedes it.
        if (entry && entry->getOrderValue() > argument->getOrderValue()) {
            index = i;
            break;
        }
    }
    insertItem(index, argument);
}

void Arguments::addSeparator()
{
    // An empty reference is the separator. Unlike insertItem, this sends no Structure message.
    m_entries.append(kr::Reference<Argument>());
}

void Arguments::removeArgument(Argument* argument)
{
    // Without this check a null would match the first separator and remove it. An argument not
    // found directly in this list, even one inside a nested group, leaves everything unchanged and
    // sends nothing.
    if (!argument)
        throw NullError();
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].get() == argument) {
            // Held until the message is sent, in case this list held the last
            // reference.
            kr::Reference<Argument> keep(argument);
            m_entries.erase(m_entries.begin() + i);
            Message m(this, Message::Structure);
            sendMessage(m);
            return;
        }
    }
}

EArgumentState Arguments::getState() const
{
    // The result is the lowest-numbered state among the entries: ValidSet, ValidDefault, ValidSet
    // gives ValidDefault. The flag is needed because the starting value, Invalid, is already the
    // lowest and would otherwise win every time. A list that is empty or holds only separators
    // yields Invalid.
    bool any = false;
    EArgumentState lowest = EArgumentState::Invalid;
    for (const kr::Reference<Argument>& entry : m_entries) {
        if (!entry)
            continue;
        const EArgumentState s = entry->getState();
        if (!any || static_cast<int32_t>(s) < static_cast<int32_t>(lowest))
            lowest = s;
        any = true;
    }
    return any ? lowest : EArgumentState::Invalid;
}

void Arguments::reset()
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (Argument* entry = m_entries[i].get())
            entry->reset();
}

void Arguments::insertItem(int index, Argument* argument)
{
    if (!argument)
        throw NullError();
    // Two different refusals share one error: the argument is already somewhere below this list,
    // or this list is somewhere below the argument. Putting a group into its own list is the
    // simplest case of the second.
    if (contains(argument) || reachableFrom(argument))
        throw CycleError();
    kr::Reference<Argument> entry(argument);
    // An index outside the entries, negative ones included, means append; addArgument relies on
    // this by passing the current size.
    if (index >= 0 && index < m_entries.size())
        m_entries.insert(m_entries.begin() + index, entry);
    else
        m_entries.append(entry);
    connectSignal(argument);
    Message m(this, Message::Structure);
    sendMessage(m);
}

bool Arguments::contains(const Argument* argument) const
{
    for (const kr::Reference<Argument>& entry : m_entries) {
        if (!entry)
            continue;
        if (entry.get() == argument)
            return true;
        // Descends through nested groups, so a match at any depth counts. The recursion ends
        // because insertItem lets no list come to contain itself.
        if (const GroupOfArguments* group = entry->asGroupOfArguments())
            if (const Arguments* inner = group->getArguments())
                if (inner->contains(argument))
                    return true;
    }
    return false;
}

// Whether this list lies inside the argument (a group whose lists lead
// here): placing the argument in this list would make the tree hold itself.
bool Arguments::reachableFrom(const Argument* argument) const
{
    const GroupOfArguments* group = argument ? argument->asGroupOfArguments() : nullptr;
    if (!group)
        return false;
    const Arguments* list = group->getArguments();
    if (!list)
        return false;
    if (list == this)
        return true;
    // Searches downward from the argument, not upward from this list, as entries keep no link to
    // their parent here. Plain arguments end the recursion at the group test above.
    for (const kr::Reference<Argument>& entry : list->m_entries)
        if (entry && reachableFrom(entry.get()))
            return true;
    return false;
}

bool Arguments::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedEntity::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "%d arguments:\n", static_cast<int>(m_entries.size()));
    for (const kr::Reference<Argument>& entry : m_entries) {
        if (entry)
            entry->dump(file, indent + 2, nullptr);
        else
            file.printf(indent + 2, "separator ----------\n");
    }
    return true;
}

// ---- groups -----------------------------------------------------------------

GroupOfArguments::GroupOfArguments(Arguments* arguments)
    : m_kind(EGroupOfArgumentsKind::Group),
      m_groupHint(EGroupOfArgumentsControlHint::AsArguments),
      m_arguments(arguments),
      m_numColumns(1)
{
    // Refusing null here is what allows reset and dump to use m_arguments without a test.
    if (!arguments)
        throw NullError();
    m_isGroupOfArguments = true;
    connectSignal(arguments);
}

GroupOfArguments::~GroupOfArguments() = default;

void GroupOfArguments::setGroupOfArgumentsKind(EGroupOfArgumentsKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Message m(this, Message::Appearance);
    sendMessage(m);
}

void GroupOfArguments::setArgumentsControlHint(EGroupOfArgumentsControlHint hint)
{
    if (hint == m_groupHint)
        return;
    m_groupHint = hint;
    Message m(this, Message::Appearance);
    sendMessage(m);
}

void GroupOfArguments::reset()
{
    // Only the contents are reset. Argument::reset is not called, so the group's own state stays
    // put and the group sends no Value message of its own.
    m_arguments->reset();
}

bool GroupOfArguments::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Argument::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "kind = %s\n", enumName(m_kind));
    // Written only when it differs from the single column set at construction.
    if (m_numColumns != 1)
        file.printf(indent + 1, "columns = %d\n", m_numColumns);
    m_arguments->dump(file, indent + 1, nullptr);
    return true;
}

// ---- value argument ---------------------------------------------------------

ValueArgument::ValueArgument() : m_step(0.0), m_largeStep(0.0), m_format(Natural), m_precision(0) {}

// Delegates first, so that step, format and precision have their starting values before the value
// is bound. A null value makes construction fail with NullError.
ValueArgument::ValueArgument(Value* value) : ValueArgument()
{
    setValue(value);
}

ValueArgument::~ValueArgument() = default;

void ValueArgument::setValue(Value* value)
{
    if (!value)
        throw NullError();
    // The base version accepts null, so only a default-constructed argument that was never given a
    // value can be without one, as long as binding goes through this method.
    ArgumentItem::setValue(value);
}

const Label* ValueArgument::getUnitLabel() const
{
    return m_unitLabel.get();
}

void ValueArgument::setUnitLabel(const Label* label)
{
    if (label == m_unitLabel.get())
        return;
    // The cast gives the object pointer the same class as the member function pointer, so both
    // arguments agree on Entity.
    assignSubscribed(m_unitLabel, label, static_cast<Entity*>(this), &Entity::forwardMessage);
}

void ValueArgument::setFormatBool()
{
    // As in the other format setters, no message is sent, and precision returns to 0 so that a
    // figure left by setFormatReal does not linger.
    m_format = Bool;
    m_precision = 0;
}

void ValueArgument::setFormatInt()
{
    m_format = Int;
    m_precision = 0;
}

void ValueArgument::setFormatString()
{
    m_format = String;
    m_precision = 0;
}

void ValueArgument::setFormatReal(int precision)
{
    m_format = Real;
    // Stored as given, without a range check.
    m_precision = precision;
}

bool ValueArgument::dump(DumpFile& file, int indent, const char* label) const
{
    // Adds nothing to the item's output: format, steps and unit label do not appear in the dump.
    return ArgumentItem::dump(file, indent, label);
}

}  // namespace krUI
