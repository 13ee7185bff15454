#include "UICommands/Rectangle.h"

#include <cinttypes>
#include <cmath>

#include "UICommands/DumpFile.h"
#include "UICommands/Errors.h"

namespace krUI {

Rectangle::Rectangle() : m_origin(0.0, 0.0), m_size(0.0, 0.0) {}

Rectangle::Rectangle(const krLinear::Point2& origin, const krLinear::Tuple2& size)
    : m_origin(origin), m_size(size)
{
}

Rectangle::Rectangle(const krLinear::Range2d& range) : m_origin(range.min()), m_size(range.size()) {}

Rectangle::~Rectangle() = default;

void Rectangle::set(const krLinear::Point2& origin, const krLinear::Tuple2& size)
{
    m_origin = origin;
    m_size = size;
}

void Rectangle::set(double x, double y, double width, double height)
{
    m_origin.set(x, y);
    m_size.set(width, height);
}

krLinear::Range2d Rectangle::getRange() const
{
    krLinear::Range2d r;
    r.set(left(), top());
    r.include(right(), bottom());
    return r;
}

bool Rectangle::isEmpty() const
{
    return std::fabs(width()) < krLinear::epsilonTol && std::fabs(height()) < krLinear::epsilonTol;
}

bool Rectangle::contains(const krLinear::Point2& p) const
{
    return left() <= p[0] && p[0] <= right() && top() <= p[1] && p[1] <= bottom();
}

void Rectangle::normalizePoint(krLinear::Point2& p, bool unit) const
{
    const double w = width() - 1.0;
    const double h = height() - 1.0;
    if (w == 0.0 || h == 0.0)
        throw ImplError();
    double x = p[0] / w;
    double y = p[1] / h;
    if (!unit) {
        x = 2.0 * x - 1.0;
        y = 2.0 * y - 1.0;
    }
    p.set(x, y);
}

void Rectangle::dump(DumpFile& file, int indent, const char* label) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(this);
    if (label)
        file.printf(indent, "Rectangle 0x%" PRIXPTR " %s:\n", address, label);
    else
        file.printf(indent, "Rectangle 0x%" PRIXPTR ":\n", address);
    file.printf(indent + 1, "Origin = (%f, %f)\n", x(), y());
    file.printf(indent + 1, "Size = (%f, %f)\n", width(), height());
}

}  // namespace krUI
