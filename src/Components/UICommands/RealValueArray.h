// One observable value made of several real values: positions, sizes,
// colour channels or vectors of any length. Observers of the array hear
// every change of every component.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "UICommands/ScalarValues.h"

namespace krUI {

class CMDSTAGE_API RealValueArray : public Value {
public:
    // The kind of a component.
    enum type : int32_t { Real = 0, Linear = 1, Angle = 2, SameAsPrevious = 3 };

    ~RealValueArray() override;

    // A new unset component; ImplError for SameAsPrevious or another kind.
    static kr::Reference<RealValue> newRealValue(type kind);
    static type findType(type previous, type kind) { return kind == SameAsPrevious ? previous : kind; }

    int size() const { return m_components.size(); }
    // IndexError outside the components.
    RealValue* getValue(int index);
    const RealValue* getValue(int index) const;

    // Takes the values and ranges of another array's leading components.
    // IndexError when it has fewer components, NotSetError when one of them
    // is unset; in both cases nothing changes.
    bool assign(const Value* other) override;
    // Names the components "<name>.<index>"; NullError when unnamed.
    void nameComponents();
    void reset() override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    explicit RealValueArray(int count);
    void copyInto(Value& target) const override;

    // Puts `component` into slot i and listens to it.
    void placeComponent(int index, RealValue* component);

    kr::vector<kr::Reference<RealValue>> m_components;

    // Builds components from the kinds (the first may not be SameAsPrevious)
    // and listens to them in index order.
    void buildComponents(const type* kinds, int count);
    // Sets each component silently; one Value message when any changed.
    void setAll(const double* values, int count, bool display);
    void evalAll(double* out, int count, bool display) const;
};

class CMDSTAGE_API RealValue2 : public RealValueArray {
public:
    RealValue2(type k0, type k1);
    ~RealValue2() override;
    krLinear::Tuple2 evalInternal() const;
    krLinear::Tuple2 evalDisplay() const;
    void setInternalValue(double a, double b);
    void setInternalValue(const krLinear::Tuple2& t);
    void setDisplayValue(double a, double b);
    void setDisplayValue(const krLinear::Tuple2& t);
};

class CMDSTAGE_API RealValue3 : public RealValueArray {
public:
    RealValue3(type k0, type k1, type k2);
    ~RealValue3() override;
    krLinear::Tuple3 evalInternal() const;
    krLinear::Tuple3 evalDisplay() const;
    void setInternalValue(double a, double b, double c);
    void setInternalValue(const krLinear::Tuple3& t);
    void setDisplayValue(double a, double b, double c);
    void setDisplayValue(const krLinear::Tuple3& t);
};

class CMDSTAGE_API RealValue4 : public RealValueArray {
public:
    RealValue4(type k0, type k1, type k2, type k3);
    ~RealValue4() override;
    krLinear::Tuple4 evalInternal() const;
    krLinear::Tuple4 evalDisplay() const;
    void setInternalValue(double a, double b, double c, double d);
    void setInternalValue(const krLinear::Tuple4& t);
    void setDisplayValue(double a, double b, double c, double d);
    void setDisplayValue(const krLinear::Tuple4& t);
};

// A vector of any length. Given a vector of its own length after values
// were given, it sets its components in place (each change forwarded);
// otherwise it rebuilds them and sends one Value message.
class CMDSTAGE_API RealValueN : public RealValueArray {
public:
    RealValueN(type kind, int count);
    RealValueN(const kr::vector<double>& values, type kind);
    ~RealValueN() override;

    kr::vector<double> evalInternal() const;
    kr::vector<double> evalDisplay() const;
    void setInternalValue(const kr::vector<double>& values);
    void setDisplayValue(const kr::vector<double>& values);

private:
    void setValues(const kr::vector<double>& values, bool display);

    type m_kind;
    bool m_valuesGiven;
};

}  // namespace krUI
