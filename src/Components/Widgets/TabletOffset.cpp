/*
 * Shifts each pen event by the offset estimated so far and then, after a run of hovering events,
 * asks where the pointer is and refines the estimate. The position is read before it is adjusted,
 * so both axes learn from the raw coordinate. An axis whose high end lies below its low end has
 * learned nothing yet and gives offset 0.
 */
#include "Widgets/TabletOffset.h"

#include <cmath>

#include <QCursor>

#include "Base/Linear/Tolerance.h"
#include "inputkinds/InputEvents.h"

namespace krUI {

TabletOffsetXorY::TabletOffsetXorY(int axis)
    : m_axis(axis), m_low(1e10), m_high(-1e10), m_lowOffset(-1.0), m_highOffset(-1.0)
{
}

TabletOffsetXorY::~TabletOffsetXorY() = default;

double TabletOffsetXorY::offset(double x) const
{
    if (m_high < m_low)
        return 0.0;
    double eps = krLinear::epsilonTol;
    if (x < m_low || std::fabs(x - m_low) <= eps)
        return m_lowOffset;
    if (x > m_high || std::fabs(x - m_high) <= eps)
        return m_highOffset;
    double t = (x - m_low) / (m_high - m_low);
    return m_lowOffset + t * (m_highOffset - m_lowOffset);
}

void TabletOffsetXorY::learn(double a, double b, double c)
{
    double d = c - a;
    if (m_high < m_low) {
        m_low = m_high = a;
        m_lowOffset = m_highOffset = d;
        return;
    }
    if (a < m_low) {
        m_low = a;
        m_lowOffset = d;
        return;
    }
    if (a > m_high) {
        m_high = a;
        m_highOffset = d;
    }
    // A sample within the range counts only if it differs from the estimate by at least 0.001 and
    // is no larger in size. It then replaces the nearer end: with ends 0 and 100, a sample at 80
    // pulls the high end in to 80.
    if (std::fabs(d - b) < 0.001 || std::fabs(b) < std::fabs(d))
        return;
    if (std::fabs(a - m_high) <= std::fabs(a - m_low)) {
        m_high = a;
        m_highOffset = d;
    } else {
        m_low = a;
        m_lowOffset = d;
    }
}

float roundPenCoordinate(double value)
{
    float v = static_cast<float>(value);
    float f = std::floor(v);
    return v - f > 0.5f ? std::ceil(v) : f;
}

TabletOffsetFixer::TabletOffsetFixer() : m_x(0), m_y(1), m_hovers(0), m_pointer(nullptr) {}

TabletOffsetFixer::~TabletOffsetFixer() = default;

TabletOffsetFixer& TabletOffsetFixer::getInstance()
{
    static TabletOffsetFixer instance;
    return instance;
}

void TabletOffsetFixer::correct(PositionEvent& event)
{
    double X = event.getScreenXY()[0];
    double Y = event.getScreenXY()[1];
    double ox = m_x.offset(X);
    double oy = m_y.offset(Y);
    event.adjustScreenPosition(ox, oy);
    if (event.isButtonDown()) {
        m_hovers = 0;
        return;
    }
    // An event with a button down restarts the count, so learning begins with the sixth hovering
    // event in a row.
    if (++m_hovers <= 5)
        return;
    double px, py;
    if (m_pointer) {
        m_pointer(X, Y, px, py);
    } else {
        QPoint p = QCursor::pos();
        px = p.x();
        py = p.y();
    }
    m_x.learn(roundPenCoordinate(X), ox, px);
    m_y.learn(roundPenCoordinate(Y), oy, py);
}

}  // namespace krUI
