// Observable values of the UI model. A setter that changes the stored state
// sends exactly one Value message after storing it; an equal result sends
// nothing. Changes are detected by exact comparison.
#pragma once

#include "UICommands/Entity.h"

namespace krUI {

class CMDSTAGE_API Value : public NamedEntity {
public:
    ~Value() override;

    bool getEditable() const { return m_editable; }
    // A changed flag sends one Value message.
    void setEditble(bool editable);

    // Copies the state of another value of this class (subclasses pass);
    // false, with nothing changed, for null or another class. Silent; the
    // name is not copied.
    virtual bool assign(const Value* other);
    virtual void reset() = 0;
    // A copy, for the kinds that can be copied; an empty reference otherwise.
    virtual kr::Reference<Value> clone() const;

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    Value();
    // Copies this value's state (and name) into a fresh value of its class.
    virtual void copyInto(Value& target) const;

    void sendValueMessage() const;

private:
    bool m_editable;
};

class CMDSTAGE_API NumericValue : public Value {
public:
    ~NumericValue() override;

    virtual bool isSet() const;
    virtual bool isExpression() const;
    virtual bool evalBool() const = 0;
    virtual double evalDouble() const = 0;

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    NumericValue();
    void copyInto(Value& target) const override;
    void markSet() { m_isSet = true; }
    bool setFlag() const { return m_isSet; }

private:
    bool m_isSet;
};

// Setters for callers that hold only a Value pointer: NullError for null,
// TypeError for a value of another class.
CMDSTAGE_API bool setValue(Value* value, bool b);
CMDSTAGE_API bool setValue(Value* value, int i);
CMDSTAGE_API bool setInternalValue(Value* value, double d);
CMDSTAGE_API bool setDisplayValue(Value* value, double d);

}  // namespace krUI
