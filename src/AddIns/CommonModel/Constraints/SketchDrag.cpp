/*
 * Drags points and curves of one group, optionally keeping the drag position on a line, plane or
 * spline. The registration methods collect the entities, and setDragOn obtains a drag context from
 * the group. Each new position is projected by the current mode, and the entities are translated
 * by its difference from the previous one. accept closes the drag where it stands, while abort
 * first puts a single dragged point back. Calls that need a running drag check setupIsOk and
 * return eDragNotActive without one.
 */
#include "AddIns/CommonModel/Constraints/SketchDrag.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "StrokeFitting/SketchInterfaces.h"
#include "Tessellation/TessCurve.h"
#include "Tessellation/TessProperties.h"

namespace epCommonModel {

namespace {

// The spline's closest parameter to p; false when the kernel finds none.
bool closestParam(const krNUX::nuxCompactSpline& s, const krLinear::Point& p, double& t)
{
    if (s.getNumCVs() <= 0)
        return false;
    NUX_SPLINE* bs = s.toNUX();
    if (!bs)
        return false;
    // At least three doubles, so that a planar spline still gets a zero third coordinate, and more
    // when the spline's dimension asks for it.
    std::vector<double> P(static_cast<size_t>(s.dim < 3 ? 3 : s.dim), 0.0);
    P[0] = p[0];
    P[1] = p[1];
    P[2] = p[2];
    int err = 0;
    const int ok = nux_cls_pt_bs(bs, P.data(), &t, &err);
    // The kernel object was made for this query alone and has to be released on success and
    // failure alike.
    nux_delete(&bs);
    return ok != 0;
}

// The buffers start at zero, so a planar spline yields z = 0. The derivative is requested only
// when the caller passes d1.
void evalSpline(const krNUX::nuxCompactSpline& s, double t, krLinear::Point& p, krLinear::Vector* d1)
{
    const size_t n = static_cast<size_t>(s.dim < 3 ? 3 : s.dim);
    std::vector<double> P(n, 0.0), D(n, 0.0);
    if (d1)
        s.eval(t, P.data(), D.data());
    else
        s.eval(t, P.data());
    p = krLinear::Point(P[0], P[1], P[2]);
    if (d1)
        *d1 = krLinear::Vector(D[0], D[1], D[2]);
}

// Gives the origin for null or for an entity that is not a point; the result serves only the
// printed message in setEntOfIntrest.
krLinear::Point positionOf(epKernel::Entity* e)
{
    auto* p = dynamic_cast<Point3d*>(e);
    return p ? p->evalPoint() : krLinear::Point(0, 0, 0);
}

}  // namespace

kr::Reference<epSketchDrag> epSketchDrag::create() { return kr::Reference<epSketchDrag>(new epSketchDrag()); }

// Closes a drag still running. After an earlier accept or abort this does nothing, because
// setDragOff has cleared the group and setupIsOk fails.
epSketchDrag::~epSketchDrag() { accept(); }

// The group must still report this very context, and the context the same dragged entity. If
// either has been replaced, the drag counts as over and its context is left alone.
bool epSketchDrag::setupIsOk() const
{
    return m_group && !m_context.isNull() && m_context->getDraggedEnt() == m_dragged &&
           m_group->getEvaluationContext(nullptr, nullptr) == m_context.get();
}

epSketchDrag::dragRetVal epSketchDrag::setEntOfIntrest(epKernel::Entity* e)
{
    if (!e)
        return eDragBadEntity;
    auto* group = dynamic_cast<epDC::DCGroup*>(e->getMembership());
    auto* point = dynamic_cast<Point3d*>(e);
    if (!group || !point)
        return eDragBadEntity;
    m_dragged = e;
    m_point = point;
    m_group = group;
    // The starting place is kept for abort and for the test in dragAlongPlane and dragAlongSpline
    // that the point lies on the new path.
    m_initial = m_current = point->evalPoint();
    if (!m_entities.contains(e))
        m_entities.insert(e);
    if (ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(e)) {
        NurbsCurve* curve = op->getResultCurve();
        const krLinear::Point a = positionOf(op->getFirstPoint()), b = positionOf(op->getLastPoint());
        std::printf("NurbsCurve %ld end poitns are: [%f %f %f] [%f %f %f]\n",
                    static_cast<long>(static_cast<uint32_t>(curve ? curve->getId() : 0)), a[0], a[1], a[2], b[0],
                    b[1], b[2]);
        if (e == op->getFirstPoint())
            std::printf("ent for drag is first point\n");
        else if (e == op->getLastPoint())
            std::printf("ent for drag is last point\n");
        std::fflush(stdout);
    }
    // Forced, because no context exists yet and setupIsOk would refuse.
    return setDragOn(true);
}

// The first entity fixes the group, and one from another group is refused. A curve or its operator
// also brings in the curve's points; an entity of some other type returns eDragOK but adds
// nothing.
epSketchDrag::dragRetVal epSketchDrag::addOne(epKernel::Entity* e)
{
    auto* group = e ? dynamic_cast<epDC::DCGroup*>(e->getMembership()) : nullptr;
    if (!group || (m_group && m_group != group))
        return eDragBadEntity;
    m_group = group;
    // The duplicate test matters: a point shared by two curves is listed once and so is translated
    // once per move.
    auto add = [&](epKernel::Entity* x) {
        if (x && !m_entities.contains(x))
            m_entities.insert(x);
    };
    auto addCurve = [&](ConstrainedCurveOperator* op) {
        for (int i = 0; i < op->numPoints(); ++i)
            add(op->getPoint(i));
        add(op->getResultCurve());
    };
    if (dynamic_cast<Point3d*>(e)) {
        add(e);
    } else if (dynamic_cast<NurbsCurve*>(e)) {
        add(e);
        if (ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(e))
            addCurve(op);
    } else if (auto* op = dynamic_cast<ConstrainedCurveOperator*>(e)) {
        addCurve(op);
    }
    return eDragOK;
}

// Stops at the first refused entity, before the drag is started; those accepted earlier stay
// registered.
epSketchDrag::dragRetVal epSketchDrag::setEntitiesOfIntrest(kr::vector<epKernel::Entity*> entities)
{
    for (epKernel::Entity* e : entities)
        if (addOne(e) != eDragOK)
            return eDragBadEntity;
    setDragOn(true);
    return eDragOK;
}

epSketchDrag::dragRetVal epSketchDrag::addEntityOfIntrest(epKernel::Entity* e)
{
    if (addOne(e) != eDragOK)
        return eDragBadEntity;
    if (m_entities.size() == 1)
        setDragOn(true);
    return eDragOK;
}

epSketchDrag::dragRetVal epSketchDrag::setDragOn(bool force)
{
    if ((!force && !setupIsOk()) || !m_group)
        return eDragNotActive;
    kr::vector<epKernel::Entity*> list;
    for (epKernel::Entity* e : m_entities)
        list.append(e);
    m_context = kr::Reference<epDC::DCEvaluationContext>(m_group->setupDrag(list, nullptr, nullptr));
    if (m_context.isNull())
        return eDragNotActive;
    // Only a lone point becomes the context's dragged entity. m_dragged is set to match, since
    // setupIsOk compares the two.
    if (m_entities.size() == 1 && dynamic_cast<Point3d*>(*m_entities.begin())) {
        m_context->setDraggedEnt(*m_entities.begin());
        m_dragged = *m_entities.begin();
    }
    // Old changes are cleared before tracking starts, so the record begins empty.
    m_context->clearEvalChanges();
    m_context->clearTotalChanges();
    m_context->trackingOn();
    return eDragOK;
}

// The context is dropped while m_group is still set; clearing m_group afterwards is what makes
// later calls see an inactive drag.
epSketchDrag::dragRetVal epSketchDrag::setDragOff()
{
    if (!setupIsOk())
        return eDragNotActive;
    m_context->trackingOff();
    m_group->dropDrag(m_context.get());
    m_group = nullptr;
    m_entities.clear();
    m_dragged = nullptr;
    m_current = krLinear::Point(0, 0, 0);
    return eDragOK;
}

epSketchDrag::dragRetVal epSketchDrag::accept() { return setDragOff(); }

epSketchDrag::dragRetVal epSketchDrag::abort()
{
    if (!setupIsOk())
        return eDragNotActive;
    // Only a single-point drag knows where it started.
    if (!m_point)
        return eDragNotActive;
    // Evaluation may pull the point away from where it was put, so placing and evaluating are
    // repeated until it stays within 0.001 of the start. After 11 attempts the drag is closed
    // wherever the point is.
    for (int attempt = 0; attempt < 11; ++attempt) {
        m_point->setPoint(m_initial);
        m_group->evaluate(m_context.get());
        if ((m_point->evalPoint() - m_initial).length() < 0.001)
            break;
    }
    return setDragOff();
}

krLinear::Point epSketchDrag::project(const krLinear::Point& p) const
{
    switch (m_mode) {
    case eDragOnLine:
        return krLinear::project(p, m_line);
    case eDragOnPlane:
        return krLinear::project(p, krLinear::Plane(m_plane.origin, m_plane.normal));
    case eDragOnSpline: {
        double t = 0.0;
        // Without a closest point the position passes through unconstrained.
        if (!closestParam(m_spline, p, t))
            return p;
        krLinear::Point q;
        evalSpline(m_spline, t, q, nullptr);
        double lo = 0.0, hi = 0.0;
        m_spline.getDomain(lo, hi);
        const bool atStart = std::fabs(t - lo) < 1e-4;
        // Beyond an end the path continues along the end tangent. For an end at (1,0,0) with
        // tangent (1,0,0) and p = (3,1,0), the closest spline point is 2.24 away but the tangent
        // foot (3,0,0) only 1, so the foot is returned. A nearly zero tangent gives no direction,
        // and the end itself is kept.
        if (atStart || std::fabs(t - hi) < 1e-4) {
            krLinear::Point end;
            krLinear::Vector tangent;
            evalSpline(m_spline, atStart ? lo : hi, end, &tangent);
            if (tangent.length() > 1e-7) {
                const krLinear::Point r = krLinear::project(p, krLinear::Line(end, tangent));
                if ((r - p).length() < (q - p).length())
                    return r;
            }
        }
        return q;
    }
    default:
        return p;
    }
}

// Sets the reference without moving anything. A drag of several entities takes no start from its
// entities, so this should come before the first newPosition, whose translation is measured from
// here.
epSketchDrag::dragRetVal epSketchDrag::initialPosition(const krLinear::Point& p)
{
    m_initial = m_current = project(p);
    return eDragOK;
}

epSketchDrag::dragRetVal epSketchDrag::newPosition(const krLinear::Point& p)
{
    if (!setupIsOk())
        return eDragNotActive;
    const krLinear::Point q = project(p);
    // Moves are relative: from (1,0,0) to (3,1,0) each entity is shifted by (2,1,0), so the
    // entities keep their distances from one another.
    const krLinear::Vector v = q - m_current;
    // m_current is left unchanged here, so tiny steps add up and are applied once their sum
    // exceeds the tolerance.
    if (krLinear::equivalent(v, krLinear::Vector(0, 0, 0), krLinear::epsilonTol))
        return eDragOK;
    epKernel::UpdateLock lock;
    krLinear::AffineMatrix m;
    m.identity();
    m.translate(v);
    for (epKernel::Entity* e : m_entities)
        if (auto* g = dynamic_cast<Geometry*>(e))
            g->transform(m);
    m_current = q;
    return eDragOK;
}

// Differs from newPosition in applying even the smallest move and in evaluating the group at once,
// so that a negative result can be reported as eDragEvalFailed.
epSketchDrag::dragRetVal epSketchDrag::newPositionDebug(const krLinear::Point& p)
{
    if (!setupIsOk())
        return eDragNotActive;
    const krLinear::Point q = project(p);
    {
        // The inner block ends the lock before the evaluation below.
        epKernel::UpdateLock lock;
        krLinear::AffineMatrix m;
        m.identity();
        m.translate(q - m_current);
        for (epKernel::Entity* e : m_entities)
            if (auto* g = dynamic_cast<Geometry*>(e))
                g->transform(m);
        m_current = q;
    }
    return m_group->evaluate(m_context.get()) < 0 ? eDragEvalFailed : eDragOK;
}

// The mode is reset first, so a refused plane leaves the drag free and not in its former mode. The
// start, not the current position, must lie within 0.001 of the plane.
epSketchDrag::dragRetVal epSketchDrag::dragAlongPlane(const krLinear::ParamPlane& plane)
{
    m_mode = eDragFree;
    if (!setupIsOk())
        return eDragNotActive;
    const krLinear::Point foot = krLinear::project(m_initial, krLinear::Plane(plane.origin, plane.normal));
    if ((foot - m_initial).length() >= 0.001)
        return eDragNotActive;
    m_mode = eDragOnPlane;
    m_plane = plane;
    return eDragOK;
}

// Tests each run of three control points by the sine of the angle between its two chords. For
// (0,0), (1,0), (2,0.001) the cross product 0.001 over the length product 2 gives 0.0005, above
// 1e-4, so this is no line. Coincident points make the product zero and are passed over.
bool epSketchDrag::isLine(const krNUX::nuxCompactSpline& s)
{
    const int n = s.getNumCVs();
    if (n < 2)
        return false;
    if (n == 2)
        return true;
    auto cv = [&](int j) { return krLinear::Point(s.CV(j)[0], s.CV(j)[1], s.dim > 2 ? s.CV(j)[2] : 0.0); };
    for (int j = 0; j + 2 < n; ++j) {
        const krLinear::Vector a = cv(j + 1) - cv(j), b = cv(j + 2) - cv(j);
        const double scale = a.length() * b.length();
        if (scale > 0.0 && krLinear::cross(a, b).length() / scale >= 1e-4)
            return false;
    }
    return true;
}

epSketchDrag::dragRetVal epSketchDrag::dragAlongSpline(const krNUX::nuxCompactSpline& s)
{
    m_mode = eDragFree;
    if (!setupIsOk())
        return eDragNotActive;
    double t = 0.0;
    if (!closestParam(s, m_initial, t))
        return eDragNotActive;
    krLinear::Point q;
    evalSpline(s, t, q, nullptr);
    if ((q - m_initial).length() >= 0.001)
        return eDragNotActive;
    // A straight spline is reduced to the line through its first and last control points, so
    // project needs no closest-point search for it.
    if (isLine(s)) {
        const int n = s.getNumCVs();
        const krLinear::Point a(s.CV(0)[0], s.CV(0)[1], s.dim > 2 ? s.CV(0)[2] : 0.0);
        const krLinear::Point b(s.CV(n - 1)[0], s.CV(n - 1)[1], s.dim > 2 ? s.CV(n - 1)[2] : 0.0);
        m_line = krLinear::Line(a, b);
        m_mode = eDragOnLine;
    } else {
        m_spline = s;
        m_mode = eDragOnSpline;
    }
    return eDragOK;
}

// Works on the spline stored by dragAlongSpline, which a straight path does not update. On failure
// the previous polyline stays in place.
bool epSketchDrag::getTesselation()
{
    krTess::TessellationProperties settings(krTess::TessellationProperties::tessellateToMesh);
    settings.setIsAdaptive(true);
    settings.setChordalDeviation(0.01);
    settings.setNormalTolerance(2.0);
    kr::vector<krLinear::Point> points;
    kr::vector<double> params, knots;
    kr::vector<int> mults;
    if (!krTess::tesselate_spline_adaptive(m_spline, settings, points, params, knots, mults)) {
        std::printf("Tessellation failed in epSketchDrag::getTesselation()!\n");
        std::fflush(stdout);
        return false;
    }
    m_tessellation = kr::Reference<krGeom::Polyline>(new krGeom::Polyline(points, params));
    return true;
}

// Collects the group's points lying closer than radius, in model units, to the view ray through
// the screen position. A null group gives an empty list and still eDragOK.
epSketchDrag::dragRetVal epSketchDrag::getNear(const epDC::DCGroup* group, const TolvaneCM::IViewProjector& projector,
                                               const krLinear::Point2& screen, double radius,
                                               kr::vector<const epKernel::Entity*>& out)
{
    out.clear();
    if (!group)
        return eDragOK;
    krLinear::Line ray;
    projector.screenToModel(screen, ray);
    kr::vector<epKernel::Entity*> all;
    group->getAllMembers(all);
    std::vector<std::pair<double, const epKernel::Entity*>> hits;
    for (epKernel::Entity* e : all) {
        auto* p = dynamic_cast<Point3d*>(e);
        if (!p)
            continue;
        const krLinear::Point x = p->evalPoint();
        if ((krLinear::project(x, ray) - x).length() < radius)
            hits.emplace_back(krLinear::projectParam(x, ray), e);
    }
    // Smaller ray parameters come first, and ties keep the group's member order: 5, 2, 5 becomes
    // 2, then the two fives as they were found.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& h : hits)
        out.append(h.second);
    return eDragOK;
}

}  // namespace epCommonModel
