/*
 * Implements the shared part of the observable values: the editable flag, the set flag of numeric
 * values, copying and dumping. Setters store first and then notify, while the copying paths write
 * the fields directly and send no Value message themselves. The free setters at the end check a
 * plain Value pointer and forward to the typed setter.
 */
#include "UICommands/Value.h"

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/ScalarValues.h"

namespace krUI {

Value::Value() : m_editable(true) {}
Value::~Value() = default;

void Value::sendValueMessage() const
{
    Message m(this, Message::Value);
    sendMessage(m);
}

void Value::setEditble(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    sendValueMessage();
}

bool Value::assign(const Value* other)
{
    if (!other)
        return false;
    m_editable = other->m_editable;
    return true;
}

kr::Reference<Value> Value::clone() const
{
    return kr::Reference<Value>();
}

// An unnamed source leaves the target's own name in place.
void Value::copyInto(Value& target) const
{
    target.m_editable = m_editable;
    if (const Name* name = getName())
        target.setName(name);
}

bool Value::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedEntity::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "editable = \"%s\"\n", DumpFile::dumpBool(m_editable));
    return true;
}

NumericValue::NumericValue() : m_isSet(false) {}
NumericValue::~NumericValue() = default;

bool NumericValue::isSet() const
{
    return m_isSet;
}

bool NumericValue::isExpression() const
{
    return false;
}

// Copies the stored flag, not the result of isSet(), which a subclass may override. A target that
// is not numeric receives only the Value part.
void NumericValue::copyInto(Value& target) const
{
    Value::copyInto(target);
    if (NumericValue* t = dynamic_cast<NumericValue*>(&target))
        t->m_isSet = m_isSet;
}

bool NumericValue::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Value::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "isSet = \"%s\"\n", DumpFile::dumpBool(isSet()));
    return true;
}

// ---- generic setters --------------------------------------------------------

namespace {

// Null is tested first because dynamic_cast also yields null for it, which would then be reported
// as a TypeError.
template <class T>
T* valueOfKind(Value* value)
{
    if (!value)
        throw NullError();
    T* typed = dynamic_cast<T*>(value);
    if (!typed)
        throw TypeError();
    return typed;
}

}  // namespace

bool setValue(Value* value, bool b)
{
    return valueOfKind<BoolValue>(value)->setValue(b);
}

// The type of the argument selects the overload: true looks for a BoolValue, 1 for an IntValue.
bool setValue(Value* value, int i)
{
    return valueOfKind<IntValue>(value)->setValue(i);
}

bool setInternalValue(Value* value, double d)
{
    return valueOfKind<RealValue>(value)->setInternalValue(d);
}

bool setDisplayValue(Value* value, double d)
{
    return valueOfKind<RealValue>(value)->setDisplayValue(d);
}

}  // namespace krUI
