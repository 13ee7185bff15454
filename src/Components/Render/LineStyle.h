// How a line is drawn: a width and an optional stipple, a 16-bit on/off
// pattern whose bits each cover `factor` pixels.
#pragma once

#include <cstdint>

#include "drawplane_export.h"

namespace krRen {

class DRAWPLANE_API LineStyle {
public:
    LineStyle() { setDefaults(); }

    // Solid, width 1.
    void setDefaults()
    {
        m_stippled = false;
        m_factor = 0;
        m_pattern = 0;
        m_width = 1.0f;
    }

    float getWidth() const { return m_width; }
    bool isStippled() const { return m_stippled; }
    int getStippleFactor() const { return m_factor; }
    unsigned short getStipplePattern() const { return m_pattern; }

    void setWidth(float width) { m_width = width; }
    void setStipple(int factor, unsigned short pattern)
    {
        m_stippled = true;
        m_factor = factor;
        m_pattern = pattern;
    }
    void unsetStipple()
    {
        m_stippled = false;
        m_factor = 0;
        m_pattern = 0;
    }

    // The stippled flag takes no part in equality, but does in the order.
    bool operator==(const LineStyle& o) const
    {
        return m_factor == o.m_factor && m_pattern == o.m_pattern && m_width == o.m_width;
    }
    bool operator!=(const LineStyle& o) const { return !(*this == o); }
    bool operator<(const LineStyle& o) const;
    bool operator>(const LineStyle& o) const { return o < *this; }

private:
    bool m_stippled;
    int32_t m_factor;
    uint16_t m_pattern;
    float m_width;
};

}  // namespace krRen
