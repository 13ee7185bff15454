// The bridge against libslvs on networks of points, directions and work
// planes: every step is solved by both from the same start, both must meet
// every constraint, and where the step leaves nothing free both must put
// everything in the same place.
#if KR_HAVE_SLVS
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// slvs.h uses memset without including its header.
#include <slvs.h>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "KzrBridgeFixture.h"

// Named, not anonymous: the test sources compile in batches, and the
// curve model has its own Plane.
namespace kzroracle {

using namespace epCommonModel;
using kzrtest::BridgeDoc;

using V3 = std::array<double, 3>;

V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const V3& a) { return std::sqrt(dot(a, a)); }
V3 scaled(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
// The vector must not be zero, since it is divided by its own length.
V3 unit(const V3& a) { return scaled(a, 1.0 / norm(a)); }
V3 cross(const V3& a, const V3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The mirror image of the vector in a plane of unit normal n.
V3 reflected(const V3& v, const V3& n) { return sub(v, scaled(n, 2.0 * dot(v, n))); }

// The residuals and reflections use the normal without normalizing it. A normal of length 2 would
// double the distance measured to the plane and spoil the mirror images.
struct Plane {
    V3 origin;
    V3 normal;  // unit
};

// A new kind has to be handled in the switches of worstResidual, BridgeSide and SlvsSide, and in
// isDirectionTie and isPair, which decide what its indices refer to and how redundancy is found.
enum class Kind { Coincident, OnPlane, Mirror, VectorOnPlane, MirrorDirection };

struct Tie {
    Kind kind;
    // For the two direction kinds a and b count from the first direction, unlike a step's dragged
    // index; for the others they are point indices. Coincident uses b too, as its second point,
    // and kinds with one operand carry -1 there.
    int a;
    int b;  // the image of a mirror; unused otherwise
    int plane;
};

// dragged: -1 evaluates without a drag (the first evaluation of the network).
struct Step {
    int dragged;
    // The target position of a point, or the whole new vector of a direction, length included; not
    // used when nothing is dragged.
    V3 to;
    // Both solvers must agree on every position: what the step leaves free
    // already meets its constraints where it starts.
    bool determined;
};

struct Case {
    const char* name;
    // The starting places need not meet the ties: the first step of each case, without a drag,
    // brings the network together.
    std::vector<V3> points;
    std::vector<V3> directions;
    std::vector<Plane> planes;
    std::vector<Tie> ties;
    // Steps run in order on one bridge, each from where the previous one ended, so their order is
    // part of the case.
    std::vector<Step> steps;
};

// Where a network's points and directions are; directions are indexed
// after the points in a step's `dragged`.
struct State {
    std::vector<V3> points;
    std::vector<V3> directions;
};

bool isDirectionTie(Kind k) { return k == Kind::VectorOnPlane || k == Kind::MirrorDirection; }

// The largest violation of the case's constraints (directions by their way).
double worstResidual(const Case& c, const State& s)
{
    double worst = 0.0;
    for (const Tie& t : c.ties) {
        const Plane& pl = c.planes[std::size_t(t.plane < 0 ? 0 : t.plane)];
        double r = 0.0;
        switch (t.kind) {
        case Kind::Coincident:
            r = norm(sub(s.points[std::size_t(t.a)], s.points[std::size_t(t.b)]));
            break;
        case Kind::OnPlane:
            r = std::fabs(dot(sub(s.points[std::size_t(t.a)], pl.origin), pl.normal));
            break;
        case Kind::Mirror: {
            // The image is p - 2((p - origin) . n)n. For p = (2, 1, 0) and the plane x = 0 the
            // signed distance is 2, which gives (2 - 4, 1, 0) = (-2, 1, 0).
            const V3 image = sub(s.points[std::size_t(t.a)],
                                 scaled(pl.normal, 2.0 * dot(sub(s.points[std::size_t(t.a)], pl.origin), pl.normal)));
            r = norm(sub(image, s.points[std::size_t(t.b)]));
            break;
        }
        case Kind::VectorOnPlane:
            // This is the sine of the angle between the direction and the plane. Without unit() a
            // long vector would count as a larger violation than a short one with the same tilt.
            r = std::fabs(dot(unit(s.directions[std::size_t(t.a)]), pl.normal));
            break;
        case Kind::MirrorDirection:
            // Both are brought to unit length, so a mirrored pair with different lengths passes
            // here; lengths are compared only in the determined steps of the test.
            r = norm(sub(reflected(unit(s.directions[std::size_t(t.a)]), pl.normal),
                         unit(s.directions[std::size_t(t.b)])));
            break;
        }
        worst = std::max(worst, r);
    }
    return worst;
}

krLinear::Point toPoint(const V3& v) { return krLinear::Point(v[0], v[1], v[2]); }
krLinear::Vector toVector(const V3& v) { return krLinear::Vector(v[0], v[1], v[2]); }
template <class T>
V3 fromLinear(const T& p)
{
    return {p[0], p[1], p[2]};
}

// The network as curve-model entities and constraint operators, solved by
// the bridge.
class BridgeSide {
public:
    // Entities are created in the order of the case, so its indices serve for the member vectors
    // too, and before the operators that refer to them. Nothing is evaluated yet; that is left to
    // the first run(). The references to the operators are dropped here, and the group is relied
    // on to keep them.
    explicit BridgeSide(const Case& c)
    {
        for (const V3& p : c.points)
            m_points.push_back(m_doc.point(p[0], p[1], p[2]));
        for (const V3& v : c.directions)
            m_directions.push_back(m_doc.direction(v[0], v[1], v[2]));
        for (const Plane& pl : c.planes)
            m_planes.push_back(m_doc.plane(toPoint(pl.origin), krLinear::Normal(pl.normal[0], pl.normal[1], pl.normal[2])));
        epKernel::Group* g = m_doc.group.get();
        for (const Tie& t : c.ties) {
            switch (t.kind) {
            case Kind::Coincident: {
                kr::Reference<CoincidentPointPointOperator> op = CoincidentPointPointOperator::create(g, 6);
                op->setPoints(m_points[std::size_t(t.a)], m_points[std::size_t(t.b)]);
                break;
            }
            case Kind::OnPlane:
                PointOnPlaneOperator::create(m_points[std::size_t(t.a)], m_planes[std::size_t(t.plane)], g, 6);
                break;
            case Kind::Mirror: {
                kr::Reference<MirrorPointPlaneOperator> op = MirrorPointPlaneOperator::create(g, 6);
                op->setOperands(m_points[std::size_t(t.a)], m_points[std::size_t(t.b)], m_planes[std::size_t(t.plane)]);
                break;
            }
            case Kind::VectorOnPlane:
                VectorOnPlaneOperator::create(m_directions[std::size_t(t.a)], m_planes[std::size_t(t.plane)], g, 6);
                break;
            case Kind::MirrorDirection: {
                kr::Reference<MirrorDirectionPlaneOperator> op = MirrorDirectionPlaneOperator::create(g, 6);
                op->setOperands(m_directions[std::size_t(t.a)], m_directions[std::size_t(t.b)],
                                m_planes[std::size_t(t.plane)]);
                break;
            }
            }
        }
    }

    // Reads the entities themselves, so the result is what the bridge wrote back and can serve as
    // the start of the next step for both solvers.
    State state() const
    {
        State s;
        for (Point3d* p : m_points)
            s.points.push_back(fromLinear(p->evalPoint()));
        for (Direction3d* d : m_directions)
            s.directions.push_back(fromLinear(d->evalVector()));
        return s;
    }

    std::vector<Plane> planes() const
    {
        std::vector<Plane> out;
        for (WorkPlane* w : m_planes)
            out.push_back({fromLinear(w->getOffsetPoint()), fromLinear(w->getNormal())});
        return out;
    }

    // True when the group evaluated and its solve reported no error.
    bool run(const Step& step)
    {
        epDC::DCEvaluationContext* context = m_doc.context.get();
        epKernel::Entity* dragged = nullptr;
        // Indices below the number of points name a point and the rest a direction: with four
        // points, 4 is the first direction.
        if (step.dragged >= 0 && step.dragged < int(m_points.size()))
            dragged = m_points[std::size_t(step.dragged)];
        else if (step.dragged >= 0)
            dragged = m_directions[std::size_t(step.dragged) - m_points.size()];
        // Dragging something else is a new drag: the last one ends first.
        if (dragged != m_lastDragged) {
            // Both the dragged entity and the solver state are cleared, so nothing kept for the
            // previous drag reaches the new one. Two steps in a row on the same entity skip this
            // and continue one drag.
            context->setDraggedEnt(nullptr);
            context->setSolverState(nullptr);
            m_lastDragged = dragged;
        }
        int evaluated = 0;
        if (!dragged) {
            evaluated = m_doc.group->evaluate(context);
        } else if (Point3d* p = Point3d::getAsPoint3d(dragged)) {
            evaluated = m_doc.dragTo(p, toPoint(step.to));
        } else {
            // The cast holds because the entity was taken from one of two vectors above and has
            // just turned out not to be a point.
            auto* d = static_cast<Direction3d*>(dragged);
            context->setDraggedEnt(d);
            d->setVector(toVector(step.to));
            evaluated = m_doc.group->evaluate(context);
        }
        // An evaluation count of zero still passes; a negative count or any error on the context
        // fails the step.
        return evaluated >= 0 && context->getError() == epDC::DCEvaluationContext::eNoError;
    }

private:
    // Declared first and so destroyed last: the raw pointers below refer to entities in this
    // document's group.
    BridgeDoc m_doc;
    std::vector<Point3d*> m_points;
    std::vector<Direction3d*> m_directions;
    std::vector<WorkPlane*> m_planes;
    // Only compared, never followed. It starts as null, so an opening step without a drag does not
    // count as a change.
    epKernel::Entity* m_lastDragged = nullptr;
};

// The same step for libslvs. Group 1 holds what stays put (work planes,
// the dragged entity at its target, the origin of the directions), group 2
// what the solve may move. A direction is the segment from a fixed origin
// to a free end whose distance keeps its length, as a direction body keeps
// its length while it turns.
class SlvsSide {
public:
    // Builds the whole libslvs problem from the start state, solves it and reads the places back.
    // The member vectors are only appended to, so each call needs a fresh SlvsSide. The state is
    // returned even when the solve failed, and the caller has to look at result before using it.
    State solve(const Case& c, const State& start, const Step& step, int& result)
    {
        const int np = int(c.points.size());
        // The bridge holds a dragged point with every point tied to it at
        // the target.
        std::vector<bool> held(std::size_t(np), false);
        if (step.dragged >= 0 && step.dragged < np)
            held[std::size_t(step.dragged)] = true;
        // Spreads the hold along coincidences until a pass adds nothing. In the chain 0-1-2-3 with
        // 3 dragged, the first pass holds 2, the second 1, the third 0, and the fourth ends the
        // loop. Ties are visited in list order, so a single pass would not be enough.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Tie& t : c.ties)
                if (t.kind == Kind::Coincident && held[std::size_t(t.a)] != held[std::size_t(t.b)]) {
                    held[std::size_t(t.a)] = held[std::size_t(t.b)] = true;
                    grew = true;
                }
        }
        std::vector<Slvs_hEntity> points;
        for (int i = 0; i < np; ++i) {
            const bool h = held[std::size_t(i)];
            // Held points all get the same target and go into the fixed group, which makes the
            // coincidences between them true from the start.
            points.push_back(point(h ? 1 : 2, h ? step.to : start.points[std::size_t(i)]));
        }
        std::vector<Slvs_hEntity> planes;
        for (const Plane& pl : c.planes)
            planes.push_back(workplane(pl.origin, pl.normal));
        const V3 o = {0.0, 0.0, 0.0};
        const Slvs_hEntity origin = point(1, o);
        std::vector<Slvs_hEntity> ends;
        for (std::size_t i = 0; i < c.directions.size(); ++i) {
            const bool held = step.dragged == np + int(i);
            ends.push_back(point(held ? 1 : 2, held ? step.to : start.directions[i]));
            bool mirrored = false;
            for (const Tie& t : c.ties)
                mirrored = mirrored || (t.kind == Kind::MirrorDirection && (t.a == int(i) || t.b == int(i)));
            // A mirrored direction takes its length from its sibling.
            if (!held && !mirrored)
                constrain(SLVS_C_PT_PT_DISTANCE, norm(start.directions[i]), origin, ends.back(), 0);
        }
        // Needs the hold already spread over the coincident points, since ties are judged against
        // all that is fixed and not just the dragged entity.
        const std::vector<bool> redundant = redundantTies(c, held, step);
        for (std::size_t ti = 0; ti < c.ties.size(); ++ti) {
            const Tie& t = c.ties[ti];
            if (redundant[ti])
                continue;
            // Directions are constrained through a copy of the plane
            // through their origin: only its normal matters to them.
            const Slvs_hEntity plane = isDirectionTie(t.kind)
                                           ? workplane(o, c.planes[std::size_t(t.plane)].normal)
                                           : (t.plane >= 0 ? planes[std::size_t(t.plane)] : 0);
            // A tie without a plane has passed on 0 as its plane; handles are numbered from 1
            // here, so 0 cannot name an entity.
            switch (t.kind) {
            case Kind::Coincident:
                constrain(SLVS_C_POINTS_COINCIDENT, 0.0, points[std::size_t(t.a)], points[std::size_t(t.b)], 0);
                break;
            case Kind::OnPlane:
                constrain(SLVS_C_PT_IN_PLANE, 0.0, points[std::size_t(t.a)], 0, plane);
                break;
            case Kind::Mirror:
                constrain(SLVS_C_SYMMETRIC, 0.0, points[std::size_t(t.a)], points[std::size_t(t.b)], plane);
                break;
            case Kind::VectorOnPlane:
                // The plane goes through the fixed origin, so the free end lying in it means that
                // the whole direction is parallel to it.
                constrain(SLVS_C_PT_IN_PLANE, 0.0, ends[std::size_t(t.a)], 0, plane);
                break;
            case Kind::MirrorDirection:
                // Mirroring the free ends in a plane through the common origin mirrors the
                // vectors, and it makes their lengths equal as well, which is why mirrored
                // directions get no distance constraint above.
                constrain(SLVS_C_SYMMETRIC, 0.0, ends[std::size_t(t.a)], ends[std::size_t(t.b)], plane);
                break;
            }
        }

        Slvs_System sys;
        // Fields that are not assigned below have to be zero, not leftover stack contents.
        std::memset(&sys, 0, sizeof sys);
        // The pointers are taken only once every parameter, entity and constraint exists: a later
        // push_back could move the storage and leave them dangling.
        sys.param = m_params.data();
        sys.params = int(m_params.size());
        sys.entity = m_entities.data();
        sys.entities = int(m_entities.size());
        sys.constraint = m_constraints.data();
        sys.constraints = int(m_constraints.size());
        // One longer than the number of constraints, so there is a buffer even for a network
        // without any.
        std::vector<Slvs_hConstraint> failed(m_constraints.size() + 1);
        sys.failed = failed.data();
        sys.faileds = int(failed.size());
        // Only group 2 is solved, with the values of group 1 taken as constants. The solved values
        // are written into m_params through the pointer given above, and at() reads them from
        // there.
        Slvs_Solve(&sys, 2);
        result = sys.result;

        State out;
        for (Slvs_hEntity p : points)
            out.points.push_back(at(p));
        for (Slvs_hEntity e : ends)
            out.directions.push_back(at(e));
        return out;
    }

private:
    // libslvs refuses redundant equations as inconsistent: a constraint on
    // what the held entities already fix, through the ties that fix it, is
    // left out (the residual checks still cover it).
    static std::vector<bool> redundantTies(const Case& c, const std::vector<bool>& heldPoints, const Step& step)
    {
        const std::size_t np = c.points.size();
        // One flag for each point followed by one for each direction, the same numbering as a
        // step's dragged index. A dragged point is already marked in heldPoints, so only a dragged
        // direction is added.
        std::vector<bool> fixed(heldPoints);
        fixed.resize(np + c.directions.size(), false);
        if (step.dragged >= int(np))
            fixed[std::size_t(step.dragged)] = true;
        auto slot = [&](const Tie& t, int i) { return std::size_t(i) + (isDirectionTie(t.kind) ? np : 0); };
        auto isPair = [](Kind k) { return k == Kind::Coincident || k == Kind::Mirror || k == Kind::MirrorDirection; };
        std::vector<bool> used(c.ties.size(), false);
        // Follows pair ties from fixed things to free ones. A tie that fixes a new end is marked
        // as used and stays in the problem, since its equation places that end. When 0 is dragged
        // in the mirrored chain, 0 and 1 are held, the mirror 1-2 fixes 2 and the tie 2-3 fixes 3;
        // the tie 0-1 is never used.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t ti = 0; ti < c.ties.size(); ++ti) {
                const Tie& t = c.ties[ti];
                // The kind is tested first because b is -1 for ties with one operand and must not
                // be turned into an index.
                if (!isPair(t.kind) || fixed[slot(t, t.a)] == fixed[slot(t, t.b)])
                    continue;
                fixed[slot(t, t.a)] = fixed[slot(t, t.b)] = true;
                used[ti] = true;
                grew = true;
            }
        }
        std::vector<bool> redundant(c.ties.size(), false);
        for (std::size_t ti = 0; ti < c.ties.size(); ++ti) {
            const Tie& t = c.ties[ti];
            // A pair is redundant when both ends are fixed by other means; a tie with one operand
            // as soon as that operand is fixed. With 0 dragged in the mirrored chain, the tie 0-1
            // and the floor constraint on 1 are left out, while the ties 1-2 and 2-3 stay.
            redundant[ti] = isPair(t.kind) ? !used[ti] && fixed[slot(t, t.a)] && fixed[slot(t, t.b)]
                                           : bool(fixed[slot(t, t.a)]);
        }
        return redundant;
    }

    Slvs_hParam param(Slvs_hGroup group, double v)
    {
        // The handle is the position plus one, which at() relies on to find the value again.
        m_params.push_back(Slvs_MakeParam(Slvs_hParam(m_params.size() + 1), group, v));
        return m_params.back().h;
    }
    Slvs_hEntity add(const Slvs_Entity& e)
    {
        m_entities.push_back(e);
        return e.h;
    }
    // Does not reserve the handle: an entity has to be added before the next handle is asked for,
    // or two would share one.
    Slvs_hEntity nextEntity() const { return Slvs_hEntity(m_entities.size() + 1); }
    Slvs_hEntity point(Slvs_hGroup group, const V3& p)
    {
        const Slvs_hParam x = param(group, p[0]);
        const Slvs_hParam y = param(group, p[1]);
        const Slvs_hParam z = param(group, p[2]);
        return add(Slvs_MakePoint3d(nextEntity(), group, x, y, z));
    }
    Slvs_hEntity workplane(const V3& origin, const V3& normal)
    {
        // The origin point and the frame all go into group 1, so the solve cannot move or turn a
        // work plane.
        const Slvs_hEntity o = point(1, origin);
        // Any frame of the plane: its orientation is the normal's.
        const V3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // The cross product with an axis vanishes when the normal lies along that axis, so the
        // loop keeps the longest of the three. For the normal (1, 0, 0) the first is zero and the
        // y axis gives u = (0, 0, 1).
        V3 u = cross(normal, axes[0]);
        for (const V3& a : axes)
            if (norm(cross(normal, a)) > norm(u))
                u = cross(normal, a);
        u = unit(u);
        // With this order u x v gives the normal back: u = (0, 0, 1) and v = (0, -1, 0) lead to
        // (1, 0, 0). v needs no scaling, as the normal and u are perpendicular unit vectors.
        const V3 v = cross(normal, u);
        double q[4];
        Slvs_MakeQuaternion(u[0], u[1], u[2], v[0], v[1], v[2], &q[0], &q[1], &q[2], &q[3]);
        const Slvs_hParam qw = param(1, q[0]);
        const Slvs_hParam qx = param(1, q[1]);
        const Slvs_hParam qy = param(1, q[2]);
        const Slvs_hParam qz = param(1, q[3]);
        const Slvs_hEntity n = add(Slvs_MakeNormal3d(nextEntity(), 1, qw, qx, qy, qz));
        return add(Slvs_MakeWorkplane(nextEntity(), 1, o, n));
    }
    void constrain(int type, double value, Slvs_hEntity a, Slvs_hEntity b, Slvs_hEntity entity)
    {
        // Constraints all belong to group 2, the group being solved. They act in space and not
        // projected into a work plane, so a plane is passed as the entity of the constraint;
        // operands that are not needed are 0.
        m_constraints.push_back(Slvs_MakeConstraint(Slvs_hConstraint(m_constraints.size() + 1), 2, type,
                                                    SLVS_FREE_IN_3D, value, a, b, entity, 0));
    }
    V3 at(Slvs_hEntity point) const
    {
        // Handles count from 1 and the vectors from 0, for the entity and for its three
        // coordinates alike.
        const Slvs_Entity& e = m_entities[point - 1];
        V3 out;
        for (int k = 0; k < 3; ++k)
            out[std::size_t(k)] = m_params[e.param[k] - 1].val;
        return out;
    }

    // Handles are positions in these vectors, so elements may be appended but not removed or
    // reordered.
    std::vector<Slvs_Param> m_params;
    std::vector<Slvs_Entity> m_entities;
    std::vector<Slvs_Constraint> m_constraints;
};

std::string describe(const V3& v)
{
    char text[96];
    // Nine significant digits keep differences just above the tolerance of 1e-7 visible for
    // coordinates of the size used here.
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", v[0], v[1], v[2]);
    return text;
}

// One bound for constraint residuals, drag targets and the distance between the two solvers'
// results.
constexpr double kTol = 1e-7;

TEST(KzrOracle, BothSolversMeetEveryConstraintAndAgreeWhereNothingIsFree)
{
    const V3 x = {1, 0, 0};
    const V3 z = {0, 0, 1};
    const Plane mirrorX0 = {{0, 0, 0}, x};
    // Dragged points tied to this plane need targets with z = 0.5. A held point's plane constraint
    // is left out for libslvs, so a target off the plane would show up as a residual and not as a
    // failed solve.
    const Plane floorZ = {{0, 0, 0.5}, z};
    // The opening steps are not marked as determined: points that start apart can meet in many
    // places, and each solver may choose its own. Later steps start from a network that already
    // meets its ties, so whatever the drag does not reach can stay where it is.
    const Case cases[] = {
        {"a point mirrored about x = 0 follows its dragged partner",
         {{1, 0, 0}, {-1.5, 0.3, 0.2}},
         {},
         {mirrorX0},
         {{Kind::Mirror, 0, 1, 0}},
         {{-1, {}, false},
          {0, {2, 1, 0}, true},
          {0, {3, -1, 2}, true},
          {0, {0.5, 4, -1}, true},
          {1, {-0.25, -2, 1}, true}}},
        {"a point on a plane, then tied to a dragged point in it",
         {{1, 1, 1}, {0, 2, 0.5}},
         {},
         {floorZ},
         {{Kind::OnPlane, 0, -1, 0}, {Kind::Coincident, 0, 1, -1}},
         {{-1, {}, false}, {1, {2, -1, 0.5}, true}, {1, {-3, 0.25, 0.5}, true}}},
        {"a chain of coincident points gathers at the dragged end",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 1}},
         {},
         {},
         {{Kind::Coincident, 0, 1, -1}, {Kind::Coincident, 1, 2, -1}, {Kind::Coincident, 2, 3, -1}},
         {{-1, {}, false}, {0, {3, 1, -2}, true}, {3, {-1, 2, 0.5}, true}}},
        {"a chain on a plane, mirrored, and mirrored directions",
         // 0-1 tied, 1 on the floor, 2 the image of 1, 2-3 tied; direction 5
         // the image of 4 and in the floor's directions.
         {{2, 1, 0.5}, {2, 1, 0.7}, {-1.8, 1.1, 0.5}, {-2.2, 0.8, 0.4}},
         {{1, 2, 0}, {-1, 2, 0.1}},
         {mirrorX0, floorZ},
         {{Kind::Coincident, 0, 1, -1},
          {Kind::OnPlane, 1, -1, 1},
          {Kind::Mirror, 1, 2, 0},
          {Kind::Coincident, 2, 3, -1},
          {Kind::MirrorDirection, 0, 1, 0},
          {Kind::VectorOnPlane, 1, -1, 1}},
         {{-1, {}, false},
          {0, {3, -1, 0.5}, true},
          {4, {2, 1, 0}, true},
          {4, {0.5, -3, 0}, true},
          {0, {-0.5, 2, 0.5}, true}}},
        {"a direction kept in a plane turns the least way",
         {},
         {{1, 0, 1}},
         {floorZ},
         {{Kind::VectorOnPlane, 0, -1, 0}},
         {{-1, {}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeSide bridge(c);
        // The bridge grounds work planes: the oracle holds them too.
        const std::vector<Plane> planesBefore = bridge.planes();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            // Must be read before run() moves the entities, so that libslvs starts from the same
            // places as the bridge.
            const State start = bridge.state();
            ASSERT_TRUE(bridge.run(step));
            const State ours = bridge.state();
            int result = -1;
            const State theirs = SlvsSide().solve(c, start, step, result);
            ASSERT_EQ(result, SLVS_RESULT_OKAY);

            EXPECT_LT(worstResidual(c, ours), kTol);
            EXPECT_LT(worstResidual(c, theirs), kTol);
            for (std::size_t k = 0; k < planesBefore.size(); ++k)
                EXPECT_LT(norm(sub(bridge.planes()[k].origin, planesBefore[k].origin)), kTol);
            if (step.dragged >= 0) {
                const std::size_t np = c.points.size();
                // For a direction the whole vector is compared with the target, not just its way.
                const V3 held = std::size_t(step.dragged) < np ? ours.points[std::size_t(step.dragged)]
                                                               : ours.directions[std::size_t(step.dragged) - np];
                // The dragged entity has to arrive at its target; a solution that meets the ties
                // by pulling it back does not count.
                EXPECT_LT(norm(sub(held, step.to)), kTol) << describe(held);
            }
            // Otherwise both answers may be right and still differ, so the residuals above are the
            // only common measure.
            if (!step.determined)
                continue;
            for (std::size_t k = 0; k < ours.points.size(); ++k)
                EXPECT_LT(norm(sub(ours.points[k], theirs.points[k])), kTol)
                    << "point " << k << ": " << describe(ours.points[k]) << " against " << describe(theirs.points[k]);
            // Lengths count here, unlike in the residuals: with direction 0 dragged to (2, 1, 0),
            // its image in x = 0 has to be (-2, 1, 0) from both solvers.
            for (std::size_t k = 0; k < ours.directions.size(); ++k)
                EXPECT_LT(norm(sub(ours.directions[k], theirs.directions[k])), kTol)
                    << "direction " << k << ": " << describe(ours.directions[k]) << " against "
                    << describe(theirs.directions[k]);
        }
    }
}

}  // namespace kzroracle
#endif
