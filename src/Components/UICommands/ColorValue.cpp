#include "UICommands/ColorValue.h"

#include "UICommands/Errors.h"

namespace krUI {

ColorValue::ColorValue(Type scale) : RealValue4(Real, SameAsPrevious, SameAsPrevious, SameAsPrevious), m_scale(scale)
{
    if (static_cast<uint32_t>(scale) > 1u)
        throw ImplError();
    const double top = scale == Max1 ? 1.0 : 255.0;
    for (int i = 0; i < 4; ++i)
        m_components[i]->setRange(0.0, top);
}

ColorValue::~ColorValue() = default;

kr::Reference<ColorValue> ColorValue::create(Type scale)
{
    return kr::Reference<ColorValue>(new ColorValue(scale));
}

kr::Reference<ColorValue> ColorValue::FromRgba(int r, int g, int b, int a)
{
    kr::Reference<ColorValue> c(new ColorValue(Max255));
    c->setInternalValue(r, g, b, a);
    return c;
}

kr::Reference<ColorValue> ColorValue::FromRgba(double r, double g, double b, double a)
{
    kr::Reference<ColorValue> c(new ColorValue(Max1));
    c->setInternalValue(r, g, b, a);
    return c;
}

void ColorValue::evalBytes(int out[4]) const
{
    const krLinear::Tuple4 v = evalInternal();
    const double factor = m_scale == Max1 ? 255.0 : 1.0;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<int>(v[i] * factor);
}

void ColorValue::evalBytes(double out[4]) const
{
    const krLinear::Tuple4 v = evalInternal();
    const double factor = m_scale == Max1 ? 1.0 : 0.00392156862745098;
    for (int i = 0; i < 4; ++i)
        out[i] = v[i] * factor;
}

kr::Reference<Value> ColorValue::clone() const
{
    kr::Reference<ColorValue> copy(new ColorValue(m_scale));
    copyInto(*copy);
    return kr::Reference<Value>(copy.get());
}

void ColorValue::copyInto(Value& target) const
{
    RealValueArray::copyInto(target);
}

bool ColorValue::dump(DumpFile& file, int indent, const char* label) const
{
    return RealValueArray::dump(file, indent, label);
}

const char* enumName(ColorValue::Type scale)
{
    switch (scale) {
    case ColorValue::Max1: return "Max1";
    case ColorValue::Max255: return "Max255";
    }
    throw ImplError();
}

}  // namespace krUI
