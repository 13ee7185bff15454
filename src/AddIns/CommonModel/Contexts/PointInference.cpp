/*
 * Ties stroke points to model entities, places them where the stroke meets the entity, and copies
 * solver objects into snapshots and back. An inference looks its entity up by identifier on each
 * request, so the answer can turn null between two calls. InferenceHelper judges an inference and
 * picks the stroke vertex for it, moving the inference's own point when the entity is a curve.
 * StateHelper goes by the dynamic type: it returns null for a kind it does not know, otherwise a
 * newly allocated object that it keeps no hold of.
 */
#include "AddIns/CommonModel/Contexts/PointInference.h"

#include <cmath>
#include <limits>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"
#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epCommonModel {

GroupEntityRef::GroupEntityRef() = default;

// An identifier of 0 stands for no entity, so a reference made from null yields null from get().
GroupEntityRef::GroupEntityRef(const epKernel::Entity* entity)
    : m_id(entity ? entity->getId() : 0), m_group(entity ? entity->getMembership() : nullptr)
{
}

GroupEntityRef::GroupEntityRef(const GroupEntityRef& o) = default;

GroupEntityRef& GroupEntityRef::operator=(const GroupEntityRef& o) = default;

GroupEntityRef::~GroupEntityRef() = default;

const epKernel::Entity* GroupEntityRef::get() const
{
    // The group is held weakly, so its own disappearance also makes the reference empty.
    const epKernel::Group* group = m_group.get();
    return group && m_id ? group->getEntity(epKernel::EntityKey(m_id)) : nullptr;
}

PointInference::PointInferenceState::PointInferenceState() = default;

PointInference::PointInferenceState::PointInferenceState(const PointInferenceState& o)
    : TolvaneCM::IPointInferenceState(), point(o.point), type(o.type), referenceEntity(o.referenceEntity)
{
}

PointInference::PointInferenceState& PointInference::PointInferenceState::operator=(const PointInferenceState& o)
{
    point = o.point;
    type = o.type;
    referenceEntity = o.referenceEntity;
    return *this;
}

PointInference::PointInferenceState::~PointInferenceState() = default;

PointInference::PointInference(const krLinear::Point& point, ConstraintType type, const epKernel::Entity* entity)
    : m_point(point), m_type(type), m_entity(entity)
{
}

PointInference::PointInference(const PointInference& o)
    : TolvaneCM::IPointInference(), m_point(o.m_point), m_type(o.m_type), m_entity(o.m_entity)
{
}

PointInference& PointInference::operator=(const PointInference& o)
{
    m_point = o.m_point;
    m_type = o.m_type;
    m_entity = o.m_entity;
    return *this;
}

PointInference::~PointInference() = default;

void PointInference::getState(PointInferenceState& state) const
{
    state.point = m_point;
    state.type = m_type;
    state.referenceEntity = m_entity;
}

bool PointInference::restoreState(const PointInferenceState& state)
{
    m_point = state.point;
    m_type = state.type;
    m_entity = state.referenceEntity;
    return true;
}

// ---- the inference helper ----

namespace {

// The vertex for a parameter of the polyline: the nearer of the two around it.
template <class Polyline>
int vertexAt(const Polyline& line, double q)
{
    const int k = line.findCapBound(q);
    if (k <= 0)
        return 0;
    // With q = 0.4 between neighbours at 0.3 and 0.6, 0.2 >= 0.1 picks the vertex at 0.3. A tie
    // goes to the earlier vertex.
    return line.getParam(k) - q >= q - line.getParam(k - 1) ? k - 1 : k;
}

}  // namespace

bool InferenceHelper::constrainable(const kr::Reference<TolvaneCM::IPointInference>& inf) const
{
    auto* p = dynamic_cast<PointInference*>(inf.get());
    return p && p->getReferenceEntity();
}

bool InferenceHelper::isInferenceValid(const kr::Reference<TolvaneCM::IPointInference>& inf,
                                       const kr::vector<kr::Reference<TolvaneCM::IPointInference>>& others) const
{
    auto* p = dynamic_cast<PointInference*>(inf.get());
    if (!p || !p->getReferenceEntity())
        return false;
    for (const kr::Reference<TolvaneCM::IPointInference>& o : others) {
        auto* q = dynamic_cast<PointInference*>(o.get());
        // An inference compared with itself counts as a duplicate too, so the list must not
        // contain the one being judged.
        if (q && q->getReferenceEntity() == p->getReferenceEntity())
            return false;
    }
    return true;
}

bool InferenceHelper::repositionInference(kr::Reference<TolvaneCM::IPointInference>& inf,
                                          const TolvaneCM::IViewProjector* vp,
                                          const kr::Reference<TolvaneCM::Stroke>& stroke, int& index,
                                          krLinear::Point& point) const
{
    // The index is negative whenever this returns false, and point is written only on success. The
    // inference's own point, however, may already have moved if a later round of the loop in space
    // fails.
    index = -1;
    auto* p = dynamic_cast<PointInference*>(inf.get());
    if (!p || !p->getReferenceEntity() || stroke.isNull())
        return false;
    auto* entity = const_cast<epKernel::Entity*>(p->getReferenceEntity());
    const TolvaneCM::Stroke3D& s = stroke->getStroke3D();
    if (s.empty())
        return false;
    // A model point needs no iteration: the inference stays where it is and the stroke vertex
    // nearest to it is taken.
    if (Point3d::getAsPoint3d(entity)) {
        index = TolvaneCM::closestVertex(p->getPoint(), s);
        if (index < 0)
            return false;
        point = s[size_t(index)];
        return true;
    }
    NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(entity);
    if (!curve || !curve->isValid())
        return false;
    kr::vector<krLinear::Point> samples;
    // From here on the samples stand in for the curve, so the inference lands on them or on the
    // segments between them, not on the exact spline.
    TolvaneCM::ConstrainedCurveFitter::tesselateSpline(curve->getSpline(), kCurveSamples, samples, false);
    if (samples.empty())
        return false;
    double best = std::numeric_limits<double>::max();

    if (stroke->getPeriodic() == TolvaneCM::Periodic) {
        // On the screen: the stroke is closed, its own 2D curve decides.
        TolvaneCM::Stroke2D screen;
        // The counts have to agree because a sample number found on the screen is used below to
        // pick the same sample in space.
        if (!vp || !TolvaneCM::strokeViewProjection(vp, samples, screen) || screen.size() != samples.size())
            return false;
        const TolvaneCM::ParamPolyline2D c(screen, false);
        const TolvaneCM::ParamPolyline2D& strokeLine = stroke->getCurve2D();
        krLinear::Point2 current;
        if (!vp->modelToScreen(p->getPoint(), current))
            return false;
        double q = 0.0;
        double cParam = 0.0;
        // Each round projects the current point onto the stroke and the result back onto the
        // curve, until a round gains no more than 1e-6. Squared distances of 9, 4 and 4 stop the
        // loop in the third round, whose parameters are the ones used afterwards.
        for (int round = 0; round < kMaxRounds; ++round) {
            krLinear::Point2 onStroke;
            q = strokeLine.project(current, onStroke);
            krLinear::Point2 onCurve;
            cParam = c.project(onStroke, onCurve);
            current = onCurve;
            const double d = (onStroke - onCurve).length2();
            if (d + 1e-6 >= best)
                break;
            best = d;
        }
        index = vertexAt(strokeLine, q);
        // The vertex was found on the 2D curve but is used on the 3D stroke, so it is held within
        // that stroke's count.
        if (index >= int(s.size()))
            index = int(s.size()) - 1;
        point = s[size_t(index)];
        // The screen projection gives no depth, so the inference moves to the nearest whole
        // sample, whose position in space is known.
        const int id = c.closestID(cParam);
        if (id >= 0 && id < int(samples.size()))
            p->setPoint(samples[size_t(id)]);
        return true;
    }

    // In space: the stroke's polyline and the curve's samples in turn.
    const TolvaneCM::ParamPolyline strokeLine(s, false);
    double r = 0.0;
    for (int round = 0; round < kMaxRounds; ++round) {
        krLinear::Point a;
        r = strokeLine.projectExt(p->getPoint(), a);
        bool onSegment = false;
        krLinear::Point foot;
        double d2 = 0.0;
        double t = 0.0;
        if (TolvaneCM::closestPointOnStroke(a, samples, onSegment, foot, d2, t) < 0)
            return false;
        // Stored before the distance test because the next round projects from this point; the
        // last foot is kept even if it brought no gain.
        p->setPoint(foot);
        // This loop compares plain distances, while the screen loop compares squared ones, so the
        // same 1e-6 is a different gain in each.
        const double d = std::sqrt(d2);
        if (d + 1e-6 >= best)
            break;
        best = d;
    }
    // A projection beyond either end is tied to the end vertex: -0.1 gives index 0 and 1.2 the
    // last index.
    if (r < 0.0)
        index = 0;
    else if (r > 1.0)
        index = int(s.size()) - 1;
    else
        index = vertexAt(strokeLine, r);
    point = s[size_t(index)];
    return true;
}

// ---- the state helper ----

TolvaneCM::IPointInferenceState* StateHelper::saveIPointInference(const TolvaneCM::IPointInference* inf) const
{
    auto* p = dynamic_cast<const PointInference*>(inf);
    if (!p)
        return nullptr;
    auto* state = new PointInference::PointInferenceState();
    p->getState(*state);
    return state;
}

TolvaneCM::IPointInference* StateHelper::restoreIPointInference(const TolvaneCM::IPointInferenceState* state) const
{
    auto* s = dynamic_cast<const PointInference::PointInferenceState*>(state);
    if (!s)
        return nullptr;
    // The entity is passed as null because the state holds a reference; restoreState then copies
    // that reference, even if its entity cannot be found at the moment.
    auto* restored = new PointInference(s->point, s->type, nullptr);
    restored->restoreState(*s);
    return restored;
}

TolvaneCM::ICurveState* StateHelper::saveICurve(const TolvaneCM::ICurve* curve) const
{
    auto* c = dynamic_cast<const TolvaneCM::NUXSplineCurve*>(curve);
    if (!c)
        return nullptr;
    auto* state = new TolvaneCM::NUXSplineCurve::NUXSplineCurveState();
    c->getState(*state);
    return state;
}

TolvaneCM::ICurve* StateHelper::restoreICurve(const TolvaneCM::ICurveState* state) const
{
    auto* s = dynamic_cast<const TolvaneCM::NUXSplineCurve::NUXSplineCurveState*>(state);
    if (!s)
        return nullptr;
    // The constructor needs a spline, so it gets the one in the state before restoreState applies
    // the state itself.
    auto* curve = new TolvaneCM::NUXSplineCurve(s->m_spline);
    curve->restoreState(*s);
    return curve;
}

TolvaneCM::IViewProjectorState* StateHelper::saveIViewProjector(const TolvaneCM::IViewProjector* vp) const
{
    auto* v = dynamic_cast<const TolvaneCM::ViewProjector*>(vp);
    if (!v)
        return nullptr;
    auto* state = new TolvaneCM::ViewProjector::ViewProjectorState();
    v->getState(*state);
    return state;
}

TolvaneCM::IViewProjector* StateHelper::restoreIViewProjector(const TolvaneCM::IViewProjectorState* state) const
{
    auto* s = dynamic_cast<const TolvaneCM::ViewProjector::ViewProjectorState*>(state);
    if (!s)
        return nullptr;
    // Begins as a default projector, so whatever was saved has to come in through restoreState.
    auto* vp = new TolvaneCM::ViewProjector();
    vp->restoreState(*s);
    return vp;
}

}  // namespace epCommonModel
