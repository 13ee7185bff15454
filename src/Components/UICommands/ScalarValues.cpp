#include "UICommands/ScalarValues.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"

namespace krUI {

// ---- boolean ----------------------------------------------------------------

BoolValue::BoolValue() : m_value(false), m_default(false) {}

BoolValue::BoolValue(bool value) : m_value(value), m_default(value)
{
    markSet();
}

BoolValue::~BoolValue() = default;

bool BoolValue::getValue() const
{
    if (!setFlag())
        throw NotSetError();
    return m_value;
}

bool BoolValue::setValue(bool value)
{
    if (setFlag() && value == m_value)
        return false;
    if (!setFlag())
        m_default = value;
    m_value = value;
    markSet();
    sendValueMessage();
    return true;
}

void BoolValue::reset()
{
    if (!setFlag())
        throw NotSetError();
    setValue(m_default);
}

bool BoolValue::assign(const Value* other)
{
    const BoolValue* o = dynamic_cast<const BoolValue*>(other);
    if (!o)
        return false;
    m_value = o->m_value;
    m_default = o->m_default;
    markSet();
    return Value::assign(other);
}

bool BoolValue::evalBool() const
{
    return getValue();
}

double BoolValue::evalDouble() const
{
    return getValue() ? 1.0 : 0.0;
}

bool BoolValue::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NumericValue::dump(file, indent, label))
        return false;
    if (!setFlag()) {
        file.printf(indent + 1, "value = unset\n");
    } else {
        file.printf(indent + 1, "internal value = %s\n", DumpFile::dumpBool(m_value));
        file.printf(indent + 1, "internal default = %s\n", DumpFile::dumpBool(m_default));
    }
    return true;
}

// ---- integer ----------------------------------------------------------------

IntValue::IntValue() : m_range(1.0, 0.0), m_value(0), m_default(0) {}

IntValue::IntValue(int value) : m_range(1.0, 0.0), m_value(value), m_default(value)
{
    markSet();
}

IntValue::~IntValue() = default;

int IntValue::getValue() const
{
    if (!setFlag())
        throw NotSetError();
    return m_value;
}

bool IntValue::setValue(int value)
{
    int32_t x = value;
    if (m_range.isBounded()) {
        const double d = static_cast<double>(value);
        if (d < m_range.min())
            x = static_cast<int32_t>(m_range.min());
        else if (d > m_range.max())
            x = static_cast<int32_t>(m_range.max());
    }
    if (setFlag() && x == m_value)
        return false;
    if (!setFlag())
        m_default = x;
    m_value = x;
    markSet();
    sendValueMessage();
    return true;
}

void IntValue::setRange(int minimum, int maximum)
{
    if (minimum > maximum)
        m_range.setUnbounded();
    else
        m_range.set(minimum, maximum);
    if (setFlag())
        setValue(m_value);
}

void IntValue::setRangeUnbounded()
{
    m_range.setUnbounded();
}

void IntValue::reset()
{
    if (!setFlag())
        throw NotSetError();
    setValue(m_default);
}

bool IntValue::assign(const Value* other)
{
    const IntValue* o = dynamic_cast<const IntValue*>(other);
    if (!o)
        return false;
    m_value = o->m_value;
    m_default = o->m_default;
    m_range = o->m_range;
    markSet();
    return Value::assign(other);
}

bool IntValue::evalBool() const
{
    return getValue() != 0;
}

double IntValue::evalDouble() const
{
    return static_cast<double>(getValue());
}

bool IntValue::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NumericValue::dump(file, indent, label))
        return false;
    if (!setFlag()) {
        file.printf(indent + 1, "value = unset\n");
        return true;
    }
    file.printf(indent + 1, "internal value = %d\n", static_cast<int>(m_value));
    file.printf(indent + 1, "internal default = %d\n", static_cast<int>(m_default));
    if (m_range.isBounded())
        file.printf(indent + 1, "range = [%d %d]\n", static_cast<int>(m_range.min()),
                    static_cast<int>(m_range.max()));
    return true;
}

// ---- real -------------------------------------------------------------------

RealValue::RealValue() : m_range(1.0, 0.0), m_value(0.0), m_default(0.0) {}

RealValue::RealValue(double value) : m_range(1.0, 0.0), m_value(value), m_default(value)
{
    markSet();
}

RealValue::~RealValue() = default;

double RealValue::evalInternal() const
{
    if (!setFlag())
        throw NotSetError();
    return m_value;
}

bool RealValue::setInternalValueSilent(double value)
{
    double x = value;
    if (m_range.isBounded()) {
        if (x < m_range.min())
            x = m_range.min();
        else if (x > m_range.max())
            x = m_range.max();
    }
    if (setFlag() && m_value == x)
        return false;
    if (!setFlag())
        m_default = x;
    m_value = x;
    markSet();
    return true;
}

bool RealValue::setInternalValue(double value)
{
    const bool changed = setInternalValueSilent(value);
    if (changed)
        sendValueMessage();
    return changed;
}

void RealValue::setRange(double minimum, double maximum)
{
    if (minimum > maximum)
        m_range.setUnbounded();
    else
        m_range.set(minimum, maximum);
    if (setFlag())
        setInternalValue(m_value);
}

void RealValue::setRangeUnbounded()
{
    m_range.setUnbounded();
}

double RealValue::getDisplayConversionFactor() const
{
    return 1.0;
}

double RealValue::evalDisplay() const
{
    return toDisplay(evalInternal());
}

bool RealValue::setDisplayValueSilent(double value)
{
    return setInternalValueSilent(toInternal(value));
}

bool RealValue::setDisplayValue(double value)
{
    const bool changed = setDisplayValueSilent(value);
    if (changed)
        sendValueMessage();
    return changed;
}

void RealValue::reset()
{
    if (!setFlag())
        throw NotSetError();
    setInternalValue(m_default);
}

bool RealValue::assign(const Value* other)
{
    const RealValue* o = dynamic_cast<const RealValue*>(other);
    if (!o)
        return false;
    m_value = o->m_value;
    m_default = o->m_default;
    m_range = o->m_range;
    markSet();
    return Value::assign(other);
}

void RealValue::copyInto(Value& target) const
{
    NumericValue::copyInto(target);
    if (RealValue* t = dynamic_cast<RealValue*>(&target)) {
        t->m_range = m_range;
        t->m_value = m_value;
        t->m_default = m_default;
    }
}

kr::Reference<Value> RealValue::clone() const
{
    kr::Reference<Value> copy(new RealValue());
    copyInto(*copy);
    return copy;
}

bool RealValue::evalBool() const
{
    // A NaN counts as true.
    return !(std::fabs(evalDouble()) < krLinear::epsilonTol);
}

double RealValue::evalDouble() const
{
    return evalInternal();
}

bool RealValue::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NumericValue::dump(file, indent, label))
        return false;
    if (!setFlag()) {
        file.printf(indent + 1, "value = unset\n");
    } else {
        file.printf(indent + 1, "internal value = %f\n", m_value);
        file.printf(indent + 1, "internal default = %f\n", m_default);
    }
    if (m_range.isBounded())
        file.printf(indent + 1, "range = [%f %f]\n", m_range.min(), m_range.max());
    return true;
}

// ---- angle ------------------------------------------------------------------

AngleValue::AngleValue() : m_internalUnit(degree), m_displayUnit(degree) {}
AngleValue::AngleValue(double value) : RealValue(value), m_internalUnit(degree), m_displayUnit(degree) {}
AngleValue::~AngleValue() = default;

void AngleValue::setInternalUnit(AngleUnit unit)
{
    m_internalUnit = unit;
}

void AngleValue::setDisplayUnit(AngleUnit unit)
{
    if (unit == m_displayUnit)
        return;
    m_displayUnit = unit;
    sendValueMessage();
}

double AngleValue::getDisplayConversionFactor() const
{
    return angleUnitMagnitude(m_internalUnit) / angleUnitMagnitude(m_displayUnit);
}

bool AngleValue::dump(DumpFile& file, int indent, const char* label) const
{
    if (!RealValue::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "internal unit = %s display unit = %s\n", enumName(m_internalUnit, false),
                enumName(m_displayUnit, false));
    return true;
}

// ---- length -----------------------------------------------------------------

namespace {

struct LinearUnitInfo {
    const char* longName;
    const char* shortName;
    double magnitude;
};

const LinearUnitInfo kLinearUnits[] = {
    {"millimeter", "mm", 0.001},
    {"centimeter", "cm", 0.01},
    {"meter", "m", 1.0},
    {"inch", "in", 0.0254},
};

bool knownLinearUnit(LinearUnit unit)
{
    return static_cast<uint32_t>(unit) < sizeof(kLinearUnits) / sizeof(kLinearUnits[0]);
}

}  // namespace

const char* enumName(LinearUnit unit, bool shortName)
{
    if (!knownLinearUnit(unit))
        throw ImplError();
    return shortName ? kLinearUnits[unit].shortName : kLinearUnits[unit].longName;
}

double linearUnitMagnitude(LinearUnit unit)
{
    return knownLinearUnit(unit) ? kLinearUnits[unit].magnitude : 0.01;
}

LinearUnit linearUnitFromMagnitude(double magnitude)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(kLinearUnits[i].magnitude - magnitude) < krLinear::epsilonTol)
            return static_cast<LinearUnit>(i);
    throw ImplError();
}

LinearValue::LinearValue() : m_internalUnit(centimeter), m_displayUnit(centimeter) {}
LinearValue::LinearValue(double value)
    : RealValue(value), m_internalUnit(centimeter), m_displayUnit(centimeter)
{
}
LinearValue::~LinearValue() = default;

void LinearValue::setInternalUnit(LinearUnit unit)
{
    m_internalUnit = unit;
}

void LinearValue::setDisplayUnit(LinearUnit unit)
{
    if (unit == m_displayUnit)
        return;
    m_displayUnit = unit;
    sendValueMessage();
}

double LinearValue::getDisplayConversionFactor() const
{
    return linearUnitMagnitude(m_internalUnit) / linearUnitMagnitude(m_displayUnit);
}

bool LinearValue::dump(DumpFile& file, int indent, const char* label) const
{
    if (!RealValue::dump(file, indent, label))
        return false;
    file.printf(indent + 1, "internal unit = %s display unit = %s\n", enumName(m_internalUnit, false),
                enumName(m_displayUnit, false));
    return true;
}

}  // namespace krUI
