// Boolean, integer and real values, and real values with angle or length
// display units. Each keeps a value and a default; the integer and real
// kinds clamp every new value to an optional range.
#pragma once

#include "Base/Linear/Range.h"
#include "UICommands/UIFunctions.h"
#include "UICommands/Value.h"

namespace krUI {

class CMDSTAGE_API BoolValue : public NumericValue {
public:
    BoolValue();
    explicit BoolValue(bool value);
    ~BoolValue() override;

    virtual bool getValue() const;
    // True when the value changed (and the message was sent).
    bool setValue(bool value);
    void reset() override;
    bool assign(const Value* other) override;
    bool evalBool() const override;
    double evalDouble() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    bool m_value;
    bool m_default;
};

class CMDSTAGE_API IntValue : public NumericValue {
public:
    IntValue();
    explicit IntValue(int value);
    ~IntValue() override;

    int getValue() const;
    bool setValue(int value);
    // A minimum above the maximum removes the range. A set value is
    // clamped into the new range.
    void setRange(int minimum, int maximum);
    void setRangeUnbounded();
    const krLinear::Range1d& getRange() const { return m_range; }

    void reset() override;
    bool assign(const Value* other) override;
    bool evalBool() const override;
    double evalDouble() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    krLinear::Range1d m_range;
    int32_t m_value;
    int32_t m_default;
};

class CMDSTAGE_API RealValue : public NumericValue {
public:
    RealValue();
    explicit RealValue(double value);
    ~RealValue() override;

    double evalInternal() const;
    bool setInternalValueSilent(double value);
    bool setInternalValue(double value);
    void setRange(double minimum, double maximum);
    void setRangeUnbounded();
    const krLinear::Range1d& getRange() const { return m_range; }

    virtual double getDisplayConversionFactor() const;
    double toDisplay(double internal) const { return internal * getDisplayConversionFactor(); }
    double toInternal(double display) const { return display / getDisplayConversionFactor(); }
    double evalDisplay() const;
    bool setDisplayValueSilent(double value);
    bool setDisplayValue(double value);

    void reset() override;
    bool assign(const Value* other) override;
    kr::Reference<Value> clone() const override;
    bool evalBool() const override;
    double evalDouble() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    void copyInto(Value& target) const override;

private:
    krLinear::Range1d m_range;
    double m_value;
    double m_default;
};

class CMDSTAGE_API AngleValue : public RealValue {
public:
    AngleValue();
    explicit AngleValue(double value);
    ~AngleValue() override;

    // The stored number is kept; nothing is sent.
    void setInternalUnit(AngleUnit unit);
    // A changed unit sends one Value message.
    void setDisplayUnit(AngleUnit unit);
    AngleUnit getInternalUnit() const { return m_internalUnit; }
    AngleUnit getDisplayUnit() const { return m_displayUnit; }
    double getDisplayConversionFactor() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    AngleUnit m_internalUnit;
    AngleUnit m_displayUnit;
};

enum LinearUnit : int32_t { millimeter = 0, centimeter = 1, meter = 2, inch = 3 };

CMDSTAGE_API const char* enumName(LinearUnit unit, bool shortName);
// Size of the unit in meters; 0.01 for a value outside the table.
CMDSTAGE_API double linearUnitMagnitude(LinearUnit unit);
// ImplError when no unit has the magnitude.
CMDSTAGE_API LinearUnit linearUnitFromMagnitude(double magnitude);

class CMDSTAGE_API LinearValue : public RealValue {
public:
    LinearValue();
    explicit LinearValue(double value);
    ~LinearValue() override;

    void setInternalUnit(LinearUnit unit);
    void setDisplayUnit(LinearUnit unit);
    LinearUnit getInternalUnit() const { return m_internalUnit; }
    LinearUnit getDisplayUnit() const { return m_displayUnit; }
    double getDisplayConversionFactor() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    LinearUnit m_internalUnit;
    LinearUnit m_displayUnit;
};

}  // namespace krUI
