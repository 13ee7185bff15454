/*
 * Treats several real values as one value that is read, set, copied and named as a unit. Arrays of
 * two, three and four components exchange tuples and share the same loops for reading and writing,
 * while the any-length form exchanges vectors and can replace its components. The array subscribes
 * to each component, so a component has to be disconnected before it is dropped. Writes to the
 * fixed sizes change components silently and then send at most one message for the whole array.
 */
#include "UICommands/RealValueArray.h"

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"

namespace krUI {

RealValueArray::RealValueArray(int count)
{
    // A negative count gives an empty array. The slots are filled by the derived constructors,
    // which know the kinds.
    m_components.setSize(count > 0 ? count : 0);
}

RealValueArray::~RealValueArray() = default;

kr::Reference<RealValue> RealValueArray::newRealValue(type kind)
{
    switch (kind) {
    case Real: return kr::Reference<RealValue>(new RealValue());
    case Linear: return kr::Reference<RealValue>(new LinearValue());
    case Angle: return kr::Reference<RealValue>(new AngleValue());
    default: break;
    }
    // Reached for a kind that names no concrete class, such as SameAsPrevious, which has to be
    // resolved before this call.
    throw ImplError();
}

RealValue* RealValueArray::getValue(int index)
{
    if (index < 0 || index >= m_components.size())
        throw IndexError();
    return m_components[index].get();
}

const RealValue* RealValueArray::getValue(int index) const
{
    if (index < 0 || index >= m_components.size())
        throw IndexError();
    return m_components[index].get();
}

// The old component is disconnected first, because overwriting the slot may release its last
// reference. The index is not tested, so the caller must have sized the list.
void RealValueArray::placeComponent(int index, RealValue* component)
{
    removeSignal(m_components[index].get());
    m_components[index] = component;
    connectSignal(component);
}

void RealValueArray::buildComponents(const type* kinds, int count)
{
    // The first component has no predecessor to take a kind from.
    if (kinds[0] == SameAsPrevious)
        throw ImplError();
    type previous = kinds[0];
    for (int i = 0; i < count; ++i) {
        // Resolved against the previous result, not the previous argument. For Linear,
        // SameAsPrevious, SameAsPrevious the third is looked up against what the second became.
        const type kind = i == 0 ? kinds[0] : findType(previous, kinds[i]);
        m_components[i] = newRealValue(kind);
        previous = kind;
    }
    // Connected in a second pass, so an exception for a bad kind comes before any subscription
    // exists.
    for (int i = 0; i < count; ++i)
        connectSignal(m_components[i].get());
}

// Stops at the shorter of count and the component list. The silent setters return whether to
// announce, so setting three components sends one message, or none if all three return false.
void RealValueArray::setAll(const double* values, int count, bool display)
{
    bool changed = false;
    for (int i = 0; i < count && i < m_components.size(); ++i) {
        RealValue* c = m_components[i].get();
        if (display ? c->setDisplayValueSilent(values[i]) : c->setInternalValueSilent(values[i]))
            changed = true;
    }
    if (changed)
        sendValueMessage();
}

// Entries of out beyond the last component are not written, so a caller passing a larger count
// must fill them itself.
void RealValueArray::evalAll(double* out, int count, bool display) const
{
    for (int i = 0; i < count && i < m_components.size(); ++i) {
        const RealValue* c = m_components[i].get();
        out[i] = display ? c->evalDisplay() : c->evalInternal();
    }
}

bool RealValueArray::assign(const Value* other)
{
    const RealValueArray* o = dynamic_cast<const RealValueArray*>(other);
    if (!o)
        return false;
    const int n = m_components.size();
    // Checked before anything changes.
    if (o->size() < n)
        throw IndexError();
    for (int i = 0; i < n; ++i)
        if (!o->m_components[i]->isSet())
            throw NotSetError();
    for (int i = 0; i < n; ++i) {
        RealValue* c = m_components[i].get();
        const RealValue* src = o->m_components[i].get();
        // Silent, so copying the components does not send a message for each of them. The range is
        // copied too, including the absence of one.
        c->setInternalValueSilent(src->evalInternal());
        const krLinear::Range1d& range = src->getRange();
        if (range.isBounded())
            c->setRange(range.min(), range.max());
        else
            c->setRangeUnbounded();
    }
    return Value::assign(other);
}

void RealValueArray::nameComponents()
{
    const Name* name = getName();
    // Component names are built from the array's own name, which must be set first: an array named
    // "size" gives "size.0", "size.1" and so on.
    if (!name)
        throw NullError();
    for (int i = 0; i < m_components.size(); ++i) {
        krString::CString text;
        text.format("%s.%d", name->asChar(), i);
        m_components[i]->setName(text);
    }
}

void RealValueArray::reset()
{
    for (int i = 0; i < m_components.size(); ++i)
        m_components[i]->reset();
}

// Makes the target's components clones of these, with the same count. A target that is not a real
// value array is left as it is.
void RealValueArray::copyInto(Value& target) const
{
    RealValueArray* t = dynamic_cast<RealValueArray*>(&target);
    if (!t)
        return;
    const int n = m_components.size();
    // Components past the new length are disconnected before setSize drops them: copying 2 into 4
    // releases indices 2 and 3. The others are disconnected by placeComponent.
    for (int i = n; i < t->m_components.size(); ++i)
        t->removeSignal(t->m_components[i].get());
    t->m_components.setSize(n);
    for (int i = 0; i < n; ++i) {
        kr::Reference<Value> copy = m_components[i]->clone();
        t->placeComponent(i, static_cast<RealValue*>(copy.get()));
    }
}

bool RealValueArray::dump(DumpFile& file, int indent, const char* label) const
{
    if (!Value::dump(file, indent, label))
        return false;
    for (int i = 0; i < m_components.size(); ++i)
        m_components[i]->dump(file, indent + 1, nullptr);
    return true;
}

// ---- fixed sizes ------------------------------------------------------------

RealValue2::RealValue2(type k0, type k1) : RealValueArray(2)
{
    const type kinds[] = {k0, k1};
    buildComponents(kinds, 2);
}

RealValue2::~RealValue2() = default;

krLinear::Tuple2 RealValue2::evalInternal() const
{
    double v[2] = {0.0, 0.0};  // two components, built with the value; gcc cannot see it
    evalAll(v, 2, false);
    return krLinear::Tuple2(v[0], v[1]);
}

krLinear::Tuple2 RealValue2::evalDisplay() const
{
    double v[2] = {0.0, 0.0};
    evalAll(v, 2, true);
    return krLinear::Tuple2(v[0], v[1]);
}

void RealValue2::setInternalValue(double a, double b)
{
    // Both numbers go through one call, so observers see the pair change together and not a
    // half-updated state.
    const double v[] = {a, b};
    setAll(v, 2, false);
}

void RealValue2::setInternalValue(const krLinear::Tuple2& t)
{
    setInternalValue(t[0], t[1]);
}

void RealValue2::setDisplayValue(double a, double b)
{
    const double v[] = {a, b};
    setAll(v, 2, true);
}

void RealValue2::setDisplayValue(const krLinear::Tuple2& t)
{
    setDisplayValue(t[0], t[1]);
}

RealValue3::RealValue3(type k0, type k1, type k2) : RealValueArray(3)
{
    const type kinds[] = {k0, k1, k2};
    buildComponents(kinds, 3);
}

RealValue3::~RealValue3() = default;

krLinear::Tuple3 RealValue3::evalInternal() const
{
    // Left unset here because evalAll writes all three: the constructor sized the list to 3.
    double v[3];
    evalAll(v, 3, false);
    return krLinear::Tuple3(v[0], v[1], v[2]);
}

krLinear::Tuple3 RealValue3::evalDisplay() const
{
    double v[3];
    evalAll(v, 3, true);
    return krLinear::Tuple3(v[0], v[1], v[2]);
}

void RealValue3::setInternalValue(double a, double b, double c)
{
    const double v[] = {a, b, c};
    setAll(v, 3, false);
}

void RealValue3::setInternalValue(const krLinear::Tuple3& t)
{
    setInternalValue(t[0], t[1], t[2]);
}

void RealValue3::setDisplayValue(double a, double b, double c)
{
    const double v[] = {a, b, c};
    setAll(v, 3, true);
}

void RealValue3::setDisplayValue(const krLinear::Tuple3& t)
{
    setDisplayValue(t[0], t[1], t[2]);
}

RealValue4::RealValue4(type k0, type k1, type k2, type k3) : RealValueArray(4)
{
    // Up to three of these may be SameAsPrevious; the first has to name a kind.
    const type kinds[] = {k0, k1, k2, k3};
    buildComponents(kinds, 4);
}

RealValue4::~RealValue4() = default;

krLinear::Tuple4 RealValue4::evalInternal() const
{
    double v[4];
    evalAll(v, 4, false);
    return krLinear::Tuple4(v[0], v[1], v[2], v[3]);
}

krLinear::Tuple4 RealValue4::evalDisplay() const
{
    double v[4];
    evalAll(v, 4, true);
    return krLinear::Tuple4(v[0], v[1], v[2], v[3]);
}

void RealValue4::setInternalValue(double a, double b, double c, double d)
{
    // Components whose setter returns false add nothing: changing only c still sends one message
    // for the array.
    const double v[] = {a, b, c, d};
    setAll(v, 4, false);
}

void RealValue4::setInternalValue(const krLinear::Tuple4& t)
{
    setInternalValue(t[0], t[1], t[2], t[3]);
}

void RealValue4::setDisplayValue(double a, double b, double c, double d)
{
    const double v[] = {a, b, c, d};
    setAll(v, 4, true);
}

void RealValue4::setDisplayValue(const krLinear::Tuple4& t)
{
    setDisplayValue(t[0], t[1], t[2], t[3]);
}

// ---- any length -------------------------------------------------------------

RealValueN::RealValueN(type kind, int count) : RealValueArray(count), m_kind(kind), m_valuesGiven(false)
{
    // All are created before any is connected, so a bad kind throws with no subscription made.
    for (int i = 0; i < m_components.size(); ++i)
        m_components[i] = newRealValue(kind);
    for (int i = 0; i < m_components.size(); ++i)
        connectSignal(m_components[i].get());
}

RealValueN::RealValueN(const kr::vector<double>& values, type kind)
    : RealValueArray(values.size()), m_kind(kind), m_valuesGiven(true)
{
    for (int i = 0; i < values.size(); ++i) {
        m_components[i] = newRealValue(kind);
        // The value is set before connecting, so the initial numbers are not reported to the array
        // as changes.
        m_components[i]->setInternalValue(values[i]);
        connectSignal(m_components[i].get());
    }
}

RealValueN::~RealValueN() = default;

kr::vector<double> RealValueN::evalInternal() const
{
    // Sized to the component count, so evalAll fills every element; an empty array gives an empty
    // vector.
    kr::vector<double> out(size());
    evalAll(out.data(), out.size(), false);
    return out;
}

kr::vector<double> RealValueN::evalDisplay() const
{
    kr::vector<double> out(size());
    evalAll(out.data(), out.size(), true);
    return out;
}

void RealValueN::setInternalValue(const kr::vector<double>& values)
{
    setValues(values, false);
}

void RealValueN::setDisplayValue(const kr::vector<double>& values)
{
    setValues(values, true);
}

// Has two paths. With values given before and an equal count, the existing components are kept and
// set one by one. Otherwise a new set replaces them: going from 3 to 5 values builds five
// components and drops the old three, so pointers from getValue() no longer refer to this array's
// components.
void RealValueN::setValues(const kr::vector<double>& values, bool display)
{
    if (m_valuesGiven && values.size() == m_components.size()) {
        for (int i = 0; i < values.size(); ++i) {
            RealValue* c = m_components[i].get();
            if (display)
                c->setDisplayValue(values[i]);
            else
                c->setInternalValue(values[i]);
        }
        m_valuesGiven = true;
        return;
    }
    // Made before anything changes, so a bad kind leaves the array as it is.
    kr::vector<kr::Reference<RealValue>> fresh;
    for (int i = 0; i < values.size(); ++i) {
        kr::Reference<RealValue> c = newRealValue(m_kind);
        // Not connected yet, so filling the new components does not reach the array; the single
        // message at the end covers them all.
        if (display)
            c->setDisplayValue(values[i]);
        else
            c->setInternalValue(values[i]);
        fresh.append(c);
    }
    for (int i = 0; i < m_components.size(); ++i)
        removeSignal(m_components[i].get());
    // After the swap fresh holds the old components, already disconnected, and keeps them alive
    // until the function returns, past the message below.
    m_components.swap(fresh);
    for (int i = 0; i < m_components.size(); ++i)
        connectSignal(m_components[i].get());
    m_valuesGiven = true;
    // Sent last, when the new components are in place and connected, so an observer can read or
    // set them at once.
    sendValueMessage();
}

}  // namespace krUI
