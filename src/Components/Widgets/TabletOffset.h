// The learned offset between the pen's reported screen position and the
// system pointer, piecewise linear along each axis, applied to every pen
// event.
#pragma once

#include "controlset_export.h"

namespace krUI {

class PositionEvent;

class CONTROLSET_API TabletOffsetXorY {
public:
    explicit TabletOffsetXorY(int axis);
    virtual ~TabletOffsetXorY();

    double offset(double coordinate) const;
    // pen: the pen's coordinate; estimate: the offset applied to it;
    // pointer: where the system pointer is.
    void learn(double pen, double estimate, double pointer);

    int axis() const { return m_axis; }
    double lowEnd() const { return m_low; }
    double highEnd() const { return m_high; }
    double lowOffset() const { return m_lowOffset; }
    double highOffset() const { return m_highOffset; }

private:
    int m_axis;
    double m_low;
    double m_high;
    double m_lowOffset;
    double m_highOffset;
};

class CONTROLSET_API TabletOffsetFixer {
public:
    // The pointer position, given the pen's; tests give one of their own.
    using PointerSource = void (*)(double penX, double penY, double& x, double& y);

    TabletOffsetFixer();
    virtual ~TabletOffsetFixer();

    // The process-wide corrector.
    static TabletOffsetFixer& getInstance();

    void correct(PositionEvent& event);

    const TabletOffsetXorY& xAxis() const { return m_x; }
    const TabletOffsetXorY& yAxis() const { return m_y; }
    int hoverCount() const { return m_hovers; }
    // Null restores QCursor::pos().
    void setPointerSource(PointerSource source) { m_pointer = source; }

private:
    TabletOffsetXorY m_x;
    TabletOffsetXorY m_y;
    int m_hovers;
    PointerSource m_pointer;
};

// Whole pixels in single precision, a half rounding down.
CONTROLSET_API float roundPenCoordinate(double value);

}  // namespace krUI
