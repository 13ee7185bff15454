// Axis-aligned screen rectangle: top-left origin (y grows downwards) and a
// size. A value type, compared exactly.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "cmdstage_export.h"

namespace krUI {

class DumpFile;

class CMDSTAGE_API Rectangle {
public:
    Rectangle();
    Rectangle(const krLinear::Point2& origin, const krLinear::Tuple2& size);
    // The range's minimum corner and size; an empty range gives size (-1, -1).
    explicit Rectangle(const krLinear::Range2d& range);
    Rectangle(const Rectangle& other) = default;
    Rectangle& operator=(const Rectangle& other) = default;
    virtual ~Rectangle();

    bool operator==(const Rectangle& o) const { return m_origin == o.m_origin && m_size == o.m_size; }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }

    void set(const krLinear::Point2& origin, const krLinear::Tuple2& size);
    void set(double x, double y, double width, double height);
    void move(const krLinear::Point2& origin) { m_origin = origin; }
    void resize(const krLinear::Tuple2& size) { m_size = size; }

    double x() const { return m_origin[0]; }
    double y() const { return m_origin[1]; }
    double width() const { return m_size[0]; }
    double height() const { return m_size[1]; }
    double left() const { return m_origin[0]; }
    double top() const { return m_origin[1]; }
    double right() const { return m_origin[0] + m_size[0]; }
    double bottom() const { return m_origin[1] + m_size[1]; }

    const krLinear::Point2& getOrigin() const { return m_origin; }
    const krLinear::Tuple2& getSize() const { return m_size; }
    krLinear::Point2 getLowerRight() const { return krLinear::Point2(right(), bottom()); }
    krLinear::Range2d getRange() const;

    // Both sides vanish (a single vanishing side is not empty).
    bool isEmpty() const;
    // Edges included.
    bool contains(const krLinear::Point2& p) const;
    // Maps pixel 0 to 0 and pixel width - 1 to 1 (unit) or to -1 and 1.
    // A side of one pixel has no such mapping: ImplError.
    void normalizePoint(krLinear::Point2& p, bool unit) const;

    void dump(DumpFile& file, int indent, const char* label) const;

private:
    krLinear::Point2 m_origin;
    krLinear::Tuple2 m_size;
};

}  // namespace krUI
