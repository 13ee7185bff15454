// An observable RGBA colour: four plain real channels clamped to 0..1 or
// 0..255.
#pragma once

#include "UICommands/RealValueArray.h"

namespace krUI {

class CMDSTAGE_API ColorValue : public RealValue4 {
public:
    enum Type : int32_t { Max1 = 0, Max255 = 1 };

    explicit ColorValue(Type scale);
    ~ColorValue() override;

    static kr::Reference<ColorValue> create(Type scale);
    // A Max255 colour from integer channels, clamped.
    static kr::Reference<ColorValue> FromRgba(int r, int g, int b, int a);
    // A Max1 colour, clamped.
    static kr::Reference<ColorValue> FromRgba(double r, double g, double b, double a);

    Type getType() const { return m_scale; }

    // Channels as bytes 0..255 (truncated) and as fractions 0..1.
    void evalBytes(int out[4]) const;
    void evalBytes(double out[4]) const;

    kr::Reference<Value> clone() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    void copyInto(Value& target) const override;

private:
    Type m_scale;
};

CMDSTAGE_API const char* enumName(ColorValue::Type scale);

}  // namespace krUI
