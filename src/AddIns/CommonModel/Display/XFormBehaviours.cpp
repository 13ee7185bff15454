/*
 * Measures a pointer drag and drives a `Transformer` with the result. A factory at the end builds
 * the gesture on the press; its constructor records the starting position and starts the
 * transformer, `update` applies the motion since then, and destroying the gesture finishes the
 * transformer. Line, plane and corner gestures hand their offset to a `TransformBehaviour`, which
 * makes it a translation or a scale, while the rotators call the transformer directly. Where a
 * press can't be measured, `m_valid` stays false and updates are ignored, but the transformer is
 * started all the same, so the finish at the end has its start.
 */
#include "AddIns/CommonModel/Display/XFormBehaviours.h"

#include <cmath>
#include <memory>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/Camera.h"
#include "inputkinds/InputEvents.h"

namespace epCommonModel {

XFormManipBehaviour::XFormManipBehaviour(const kr::Reference<Transformer>& transformer) : m_transformer(transformer)
{
}

// The reference-count base is built afresh, so the copy does not take over the count of `other`;
// both share one transformer.
XFormManipBehaviour::XFormManipBehaviour(const XFormManipBehaviour& other)
    : epSupport::ReferenceCount(), m_transformer(other.m_transformer)
{
}

XFormManipBehaviour& XFormManipBehaviour::operator=(const XFormManipBehaviour& other)
{
    m_transformer = other.m_transformer;
    return *this;
}

XFormManipBehaviour::~XFormManipBehaviour()
{
    // Runs after the members of the derived gesture are gone, but before `m_transformer` lets go
    // of its reference, so the transformer is still alive here.
    m_transformer->finish();
}

namespace {

// The pointer ray's hit on a plane; the ray's own point when it runs along it.
krLinear::Point hit(CallInfo& call, krUI::PositionEvent& event, const krLinear::Plane& plane, bool& ok)
{
    // The event position goes through the camera to a world-space ray, so the same screen position
    // gives another point once the camera has moved.
    krLinear::Point2 position;
    call.getEventPosition(position, &event);
    krLinear::Line ray;
    call.getCamera().getWorldSpaceRay(position, ray);
    return krLinear::intersect(ray, plane, ok, krLinear::perpendicularTol);
}

krLinear::Point hit(CallInfo& call, krUI::PositionEvent& event, const krLinear::Plane& plane)
{
    bool ok = false;
    return hit(call, event, plane, ok);
}

// The larger component of a motion; a tie counts only when both move the
// same way (a diagonal drag outward or inward), else nothing.
double dominant(double x, double y)
{
    // For example (3, -5) gives -5 and (2, 2) gives 2, while (2, -2) gives 0 because the two
    // directions contradict each other.
    if (std::fabs(x) > std::fabs(y))
        return x;
    if (std::fabs(y) > std::fabs(x))
        return y;
    if ((x > 0.0 && y > 0.0) || (x < 0.0 && y < 0.0))
        return x;
    return 0.0;
}

// What a measured offset does to the transformer.
class TransformBehaviour {
public:
    // `begin` is called once, from the gesture's constructor, and fixes the pivot where one is
    // needed. Each `apply` takes the whole offset since the press, not the step since the last
    // event.
    explicit TransformBehaviour(const kr::Reference<Transformer>& t) : m_transformer(t) {}
    virtual ~TransformBehaviour() = default;
    virtual void begin(const krLinear::Plane& plane) = 0;
    virtual void begin(const krLinear::Line& line) = 0;
    virtual void apply(const krLinear::Vector& offset) = 0;

protected:
    kr::Reference<Transformer> m_transformer;
};

class TranslateBehaviour : public TransformBehaviour {
public:
    using TransformBehaviour::TransformBehaviour;
    void begin(const krLinear::Plane&) override { m_transformer->startTranslate(); }
    void begin(const krLinear::Line&) override { m_transformer->startTranslate(); }
    void apply(const krLinear::Vector& offset) override { m_transformer->setTranslate(offset); }
};

class ScaleBehaviour : public TransformBehaviour {
public:
    using TransformBehaviour::TransformBehaviour;
    void begin(const krLinear::Plane& plane) override { m_transformer->startScale(plane.point); }
    void begin(const krLinear::Line& line) override { m_transformer->startScale(line.origin); }
    void begin(const krLinear::Point& pivot) { m_transformer->startScale(pivot); }
    // The offset grows a unit scale, in world axes.
    void apply(const krLinear::Vector& offset) override
    {
        // No motion must leave the size alone, hence the 1: an offset of (0.5, 0, 0) gives the
        // scale (1.5, 1, 1).
        m_transformer->setScale(krLinear::Vector(1.0, 1.0, 1.0) + offset);
    }
};

// A gesture measured from its press point and handed to an adapter it owns.
class AdaptedBehaviour : public XFormManipBehaviour {
protected:
    // Takes ownership of `adapter`, which must be newly allocated and not shared with another
    // gesture.
    AdaptedBehaviour(const kr::Reference<Transformer>& t, TransformBehaviour* adapter)
        : XFormManipBehaviour(t), m_adapter(adapter)
    {
    }

    std::unique_ptr<TransformBehaviour> m_adapter;
    krLinear::Point m_start{0.0, 0.0, 0.0};
    bool m_valid = false;
};

// Reduces the pointer's motion to a distance along `m_line` and applies that distance along
// `m_displacement`. The two directions differ only for a flipped scale handle.
class LinearBehaviour : public AdaptedBehaviour {
public:
    LinearBehaviour(const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event,
                    const krLinear::Line& line, const krLinear::Normal& displacement, TransformBehaviour* adapter)
        : AdaptedBehaviour(t, adapter), m_line(line), m_displacement(displacement)
    {
        // The plane holding the line that faces the viewer most squarely.
        const krLinear::Normal w = call.getCamera().getViewVector();
        const krLinear::Normal d = line.direction;
        // The double cross product removes from the view vector its part along the line and
        // reverses the rest. With d = (1, 0, 0) and w = (0, 0, -1) the inner product is (0, 1, 0)
        // and the normal (0, 0, 1), straight back at the viewer.
        m_plane = krLinear::Plane(line.origin, krLinear::Normal(cross(d, cross(d, w))));
        // Looking exactly along the line makes the cross product zero, so no plane exists and the
        // gesture stays without effect.
        if (m_plane.normal.isValid()) {
            const krLinear::Point p = hit(call, event, m_plane, m_valid);
            // The press may land beside the line; projecting it makes later distances count from a
            // point on the line itself.
            if (m_valid)
                m_start = krLinear::project(p, m_line);
        }
        m_adapter->begin(m_line);
    }
    void update(CallInfo& call, krUI::PositionEvent& event) override
    {
        if (!m_valid)
            return;
        double t = 0.0;
        bool ok = false;
        const krLinear::Point p = hit(call, event, m_plane, ok);
        // A ray along the working plane applies no offset for this event.
        if (ok)
            t = krLinear::projectParam(p, krLinear::Line(m_start, m_line.direction));
        // Equals t times the displacement direction. With a line along (1, 0, 0) and t = 0.5 the
        // offset is (0.5, 0, 0), or (-0.5, 0, 0) when flipped, which `ScaleBehaviour` turns into a
        // scale of 1.5 or 0.5 on x.
        const krLinear::Point moved = krLinear::Line(m_start, m_displacement).eval(t);
        m_adapter->apply(moved - m_start);
    }

private:
    krLinear::Line m_line;
    krLinear::Normal m_displacement;
    krLinear::Plane m_plane;
};

class PlanarBehaviour : public AdaptedBehaviour {
public:
    PlanarBehaviour(const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event,
                    const krLinear::Plane& plane, TransformBehaviour* adapter)
        : AdaptedBehaviour(t, adapter), m_plane(plane)
    {
        // The press point itself is the reference, not the plane's point, so the handle doesn't
        // jump when it is grabbed off centre.
        m_start = hit(call, event, m_plane, m_valid);
        m_adapter->begin(m_plane);
    }
    void update(CallInfo& call, krUI::PositionEvent& event) override
    {
        if (m_valid)
            m_adapter->apply(hit(call, event, m_plane) - m_start);
    }

private:
    krLinear::Plane m_plane;
};

// Motion is measured along `m_first` and `m_second`, which may be reversed, but applied along the
// unreversed axes. A positive factor therefore enlarges whichever way the handle's corner points.
class ProportionalPlanarBehaviour : public AdaptedBehaviour {
public:
    ProportionalPlanarBehaviour(const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event,
                                const krLinear::Point& origin, const krLinear::Normal& first,
                                const krLinear::Normal& second, const krLinear::Normal& firstAxis,
                                const krLinear::Normal& secondAxis, TransformBehaviour* adapter)
        : AdaptedBehaviour(t, adapter), m_first(first), m_second(second), m_normal(cross(first, second)),
          m_firstAxis(firstAxis), m_secondAxis(secondAxis)
    {
        const krLinear::Plane plane(origin, m_normal);
        // Parallel directions span no plane; the normal is then invalid and the gesture does
        // nothing.
        if (m_normal.isValid())
            m_start = hit(call, event, plane, m_valid);
        // The plane's point is the handle's origin, which becomes the fixed point of the scaling.
        m_adapter->begin(plane);
    }
    void update(CallInfo& call, krUI::PositionEvent& event) override
    {
        if (!m_valid)
            return;
        const krLinear::Point p = hit(call, event, krLinear::Plane(m_start, m_normal));
        const double u = krLinear::projectParam(p, krLinear::Line(m_start, m_first));
        const double v = krLinear::projectParam(p, krLinear::Line(m_start, m_second));
        // Only the step since the last event is judged, so the leading direction can change during
        // a drag. If u and v go from (0, 0) to (0.3, 0.1) and then to (0.3, 0.2), the factor
        // becomes 0.3 and then 0.4.
        m_factor += dominant(u - m_previous[0], v - m_previous[1]);
        // Both axes get the same factor: with x and y as axes, 0.4 gives the scale (1.4, 1.4, 1).
        m_adapter->apply(m_factor * m_firstAxis + m_factor * m_secondAxis);
        m_previous[0] = u;
        m_previous[1] = v;
    }

private:
    krLinear::Normal m_first, m_second, m_normal, m_firstAxis, m_secondAxis;
    double m_factor = 0.0;
    double m_previous[2] = {0.0, 0.0};
};

// Measures in a copy of the plane whose normal faces the viewer, so the
// angle runs counter-clockwise as the user sees it; the transformer turns
// about the plane's own normal.
class PlaneRotator : public XFormManipBehaviour {
public:
    PlaneRotator(const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event,
                 const krLinear::Plane& plane)
        : XFormManipBehaviour(t), m_plane(plane)
    {
        if (dot(call.getCamera().getViewVector(), m_plane.normal) > 0.0)
            m_plane.normal = -m_plane.normal;
        const krLinear::Point p = hit(call, event, m_plane, m_valid);
        if (m_valid) {
            m_start = krLinear::Normal(p - m_plane.point);
            // A press right on the centre has no direction to measure an angle from, so it
            // disables the gesture.
            m_valid = m_start.isValid();
        }
        m_transformer->startRotate(krLinear::Line(plane.point, plane.normal));
    }

    void update(CallInfo& call, krUI::PositionEvent& event) override
    {
        if (!m_valid)
            return;
        const krLinear::Normal v(hit(call, event, m_plane) - m_plane.point);
        // With the pointer on the centre no angle exists; the last rotation stays in force until
        // it moves off again.
        if (!v.isValid())
            return;
        m_transformer->setRotate(turn(v, m_start));
    }

protected:
    // Counter-clockwise about the facing normal from `from` to v.
    double turn(const krLinear::Normal& v, const krLinear::Normal& from) const
    {
        // Completes a right-angled frame in the plane. For the normal (0, 0, 1) and `from` = (1,
        // 0, 0) y is (0, 1, 0), so a v equal to y is a quarter turn.
        const krLinear::Normal y(cross(m_plane.normal, from));
        return krLinear::unitCircleRotation(v, from, y, false);
    }

    krLinear::Plane m_plane;
    krLinear::Normal m_start;
    bool m_valid = false;
};

// Sums the turns between successive events instead of measuring from the press. Four steps of 100
// degrees add up to 400, where `PlaneRotator` would end at 40. The pointer has to move less than
// half a turn between two events for a step to keep its sense.
class PlaneRotatorAccumulative : public PlaneRotator {
public:
    PlaneRotatorAccumulative(const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event,
                             const krLinear::Plane& plane)
        : PlaneRotator(t, call, event, plane), m_previous(m_start)
    {
    }

    void update(CallInfo& call, krUI::PositionEvent& event) override
    {
        if (!m_valid)
            return;
        const krLinear::Normal v(hit(call, event, m_plane) - m_plane.point);
        if (!v.isValid())
            return;
        m_angle += turn(v, m_previous);
        m_transformer->setRotate(m_angle);
        // Reached only with a valid direction, so after events on the centre the next step is
        // measured from the last usable one and no turning is lost.
        m_previous = v;
    }

private:
    krLinear::Normal m_previous;
    double m_angle = 0.0;
};

// Works from the event's local coordinates and not from a hit on a plane, so it has no view
// direction in which it fails and needs no `m_valid`.
class PlaneProportionalScaler : public XFormManipBehaviour {
public:
    PlaneProportionalScaler(const kr::Reference<Transformer>& t, krUI::PositionEvent& event,
                            const krLinear::Point& origin)
        : XFormManipBehaviour(t), m_last(event.getLocalXY()), m_scale(t)
    {
        m_scale.begin(origin);
    }

    void update(CallInfo&, krUI::PositionEvent& event) override
    {
        const krLinear::Point2 p = event.getLocalXY();
        // 100 units of motion double the scale, or halve it the other way.
        const double g = dominant(p[0] - m_last[0], p[1] - m_last[1]);
        // The factor is the growth over scale 1 and starts at 0. A single event with g = 100 adds
        // 1, giving scale 2; one with g = -100 adds -0.5, giving 0.5.
        m_factor += std::pow(2.0, 0.01 * g) - 1.0;
        m_scale.apply(krLinear::Vector(m_factor, m_factor, m_factor));
        m_last = p;
    }

private:
    double m_factor = 0.0;
    krLinear::Point2 m_last;
    ScaleBehaviour m_scale;
};

krLinear::Normal turned(const krLinear::Normal& n, bool flipped)
{
    return flipped ? -n : n;
}

}  // namespace

kr::Reference<XFormManipBehaviour> createXFormLineTranslator(const kr::Reference<Transformer>& t, CallInfo& call,
                                                             krUI::PositionEvent& event, const krLinear::Line& line)
{
    return kr::Reference<XFormManipBehaviour>(
        new LinearBehaviour(t, call, event, line, line.direction, new TranslateBehaviour(t)));
}

kr::Reference<XFormManipBehaviour> createXFormPlaneTranslator(const kr::Reference<Transformer>& t, CallInfo& call,
                                                              krUI::PositionEvent& event, const krLinear::Plane& plane)
{
    return kr::Reference<XFormManipBehaviour>(new PlanarBehaviour(t, call, event, plane, new TranslateBehaviour(t)));
}

kr::Reference<XFormManipBehaviour> createXFormViewPlaneTranslator(const kr::Reference<Transformer>& t,
                                                                  CallInfo& call, krUI::PositionEvent& event,
                                                                  const krLinear::Point& point)
{
    // The view vector is read once, on the press; the plane is stored in the gesture and does not
    // follow later camera changes.
    return createXFormPlaneTranslator(t, call, event, krLinear::Plane(point, call.getCamera().getViewVector()));
}

kr::Reference<XFormManipBehaviour> createXFormPlaneRotator(const kr::Reference<Transformer>& t, CallInfo& call,
                                                           krUI::PositionEvent& event, const krLinear::Plane& plane,
                                                           bool accumulative)
{
    if (accumulative)
        return kr::Reference<XFormManipBehaviour>(new PlaneRotatorAccumulative(t, call, event, plane));
    return kr::Reference<XFormManipBehaviour>(new PlaneRotator(t, call, event, plane));
}

kr::Reference<XFormManipBehaviour> createXFormLineScaler(const kr::Reference<Transformer>& t, CallInfo& call,
                                                         krUI::PositionEvent& event, const krLinear::Line& line,
                                                         bool flipped)
{
    // Only the displacement is reversed, not the line, so measuring and pivot are the same for
    // both settings of `flipped`.
    return kr::Reference<XFormManipBehaviour>(
        new LinearBehaviour(t, call, event, line, turned(line.direction, flipped), new ScaleBehaviour(t)));
}

kr::Reference<XFormManipBehaviour> createXFormProportionalPlanarScaler(
    const kr::Reference<Transformer>& t, CallInfo& call, krUI::PositionEvent& event, const krLinear::Point& origin,
    const krLinear::Normal& first, const krLinear::Normal& second, bool firstFlipped, bool secondFlipped)
{
    // The turned directions serve for measuring, the plain ones for applying. Passing the turned
    // ones for both would make a reversed axis shrink while the other grows.
    return kr::Reference<XFormManipBehaviour>(new ProportionalPlanarBehaviour(
        t, call, event, origin, turned(first, firstFlipped), turned(second, secondFlipped), first, second,
        new ScaleBehaviour(t)));
}

kr::Reference<XFormManipBehaviour> createXFormPlaneProportionalScaler(const kr::Reference<Transformer>& t,
                                                                      CallInfo&, krUI::PositionEvent& event,
                                                                      const krLinear::Point& origin)
{
    return kr::Reference<XFormManipBehaviour>(new PlaneProportionalScaler(t, event, origin));
}

}  // namespace epCommonModel
