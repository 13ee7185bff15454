// Stroke points, the strokes that take them, and the position stream
// through which a stroke hands stamp positions to a painter.
#pragma once

#include "Base/Utility/List.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

using ilXYobj = ilXYstruct<float>;

struct PIXELFORGE_API StrokePoint {
    float x = 0, y = 0;
    float radius = 1;
    float opacity = 1;
    float squish = 1;
    float angle = 1;

    StrokePoint() = default;
    StrokePoint(float x_, float y_, float radius_, float opacity_, float squish_, float angle_)
        : x(x_), y(y_), radius(radius_), opacity(opacity_), squish(squish_), angle(angle_)
    {
    }
};

class PIXELFORGE_API XYStream {
public:
    XYStream() = default;
    virtual ~XYStream();
    // Nonzero when a further position was written into out.
    virtual int next(ilXYobj& out);
};

class PIXELFORGE_API Stroke {
public:
    Stroke() = default;
    Stroke(const Stroke&) {}
    Stroke& operator=(const Stroke&) { return *this; }
    virtual ~Stroke();
    virtual int add_point(float x, float y, float radius, float opacity, float squish, float angle) = 0;
    virtual int update() = 0;
};

// Points first in, first out.
class PIXELFORGE_API SimpleStroke : public Stroke {
public:
    SimpleStroke() = default;
    SimpleStroke(const SimpleStroke& other);
    SimpleStroke& operator=(const SimpleStroke& other);
    ~SimpleStroke() override;

    int add_point(float x, float y, float radius, float opacity, float squish, float angle) override;
    bool peek_point(StrokePoint& p) { return first_point(p, false); }
    bool get_point(StrokePoint& p) { return first_point(p, true); }
    kr::vector<StrokePoint> peek_points() const;
    int num_points() const { return m_points.size() - m_head; }

private:
    bool first_point(StrokePoint& p, bool remove);

    kr::vector<StrokePoint> m_points;
    int m_head = 0;  // points before it have been taken
};

// Fans every point out to its child strokes, one generated point per child.
// The children are owned: the compound stroke deletes them.
class PIXELFORGE_API CompoundStroke : public Stroke {
public:
    CompoundStroke() = default;
    // Two owners of one child would delete it twice: no copies.
    CompoundStroke(const CompoundStroke&) = delete;
    CompoundStroke& operator=(const CompoundStroke&) = delete;
    ~CompoundStroke() override;

    // Takes over the children; children held before are deleted.
    void set_strokes(kr::list<Stroke*>& strokes);
    int add_point(float x, float y, float radius, float opacity, float squish, float angle) override;
    int update() override;
    int num_strokes() const { return m_strokes.size(); }

protected:
    virtual kr::vector<StrokePoint> generatePoints(const StrokePoint& p) = 0;

private:
    void deleteChildren();
    kr::list<Stroke*> m_strokes;
};
