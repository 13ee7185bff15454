/*
 * Joins two constrained curve operators into one by handing the second one's points, tangents and
 * curvatures to the first and deleting the second curve. mergeConstrainedCurves turns away pairs
 * that cannot be joined and picks the route: closing one curve on itself, two self-symmetric
 * curves, a self-symmetric curve with a mirrored pair, or the general join. Apart from the two
 * self-symmetric curves, a merge evaluates the combined operator, records the constraints on its
 * inner points, refits the shape with those points pinned, and then repairs the constraints. That
 * order matters, because the refit replaces the points and repair finds them again by recorded
 * position and id. The deleted points and curves, crossing flags and repair records are members,
 * filled by one step and read by later ones.
 */
#include "AddIns/CommonModel/Constraints/ConstrainedCurveMerge.h"

#include <cmath>
#include <memory>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/CurveShapeRepair.h"
#include "AddIns/CommonModel/Constraints/ForcedSymmetry.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/UnorderedSet.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurvatureFitter.h"
#include "StrokeFitting/CurveAdapters.h"

namespace epCommonModel {

namespace {

using Merge = ConstrainedCurveMerge;

epDC::Role seqRole(const krString::ConstantCString& name, int index) { return epDC::Role(name, index, true); }

// A null point reads as the origin, so two null points are at distance zero. Callers for which a
// missing end matters must test for it first, as isBothEndsTouched does.
krLinear::Point pos(Point3d* p) { return p ? p->evalPoint() : krLinear::Point(0, 0, 0); }

double dist(Point3d* a, Point3d* b) { return (pos(a) - pos(b)).length(); }

Point3d* firstOf(ConstrainedCurveOperator* op) { return op ? op->getFirstPoint() : nullptr; }
Point3d* lastOf(ConstrainedCurveOperator* op) { return op ? op->getLastPoint() : nullptr; }

// The operator is evaluated at once so that its result curve follows the new direction before
// anyone projects onto it or asks for its end tangents. The return value reports only whether the
// reversal worked.
bool reverseAndEvaluate(ConstrainedCurveOperator* op)
{
    if (!op->reverse())
        return false;
    evaluateInItsGroup(op);
    return true;
}

// The curve's tangent at one end of its domain, normalised.
krLinear::Vector endTangent(NurbsCurve* c, bool atMax, krLinear::Point* where = nullptr)
{
    double lo = 0.0, hi = 0.0;
    c->getSpline().getDomain(lo, hi);
    const krNUX::nuxCompactSpline& s = c->getSpline();
    // The buffers hold at least three values, so a planar spline still leaves P[2] and D[2]
    // readable, as zero.
    const size_t n = static_cast<size_t>(s.dim < 3 ? 3 : s.dim);
    std::vector<double> P(n, 0.0), D(n, 0.0);
    s.eval(atMax ? hi : lo, P.data(), D.data());
    if (where)
        *where = krLinear::Point(P[0], P[1], P[2]);
    krLinear::Vector t(D[0], D[1], D[2]);
    // A vanishing derivative is handed back as the zero vector, because normalising it would
    // divide by zero. Callers can get a result that is not of unit length.
    return t.length() > 0.0 ? t.normalized() : t;
}

// Saves the group's behaviour and puts it back on every exit.
class BehaviorGuard {
public:
    // With a null operator, or one without a group, there is nothing to save and the destructor
    // leaves behaviours alone unless install was called.
    BehaviorGuard(ConstrainedCurveOperator* op) : m_group(op ? op->getDCGroup() : nullptr)
    {
        if (m_group)
            m_saved = m_group->getBehavior();
    }
    ~BehaviorGuard()
    {
        // The installed operator is reverted first and the saved behaviour is set last, so the
        // group ends with what it had when the guard was built. The operator given to install must
        // therefore outlive the guard; the merges pass the one that survives.
        if (m_installed)
            m_installed->revertBehavior();
        if (m_group)
            m_group->setBehavior(m_saved.get());
    }
    // A copy would restore the same group a second time, possibly after something else had changed
    // it.
    BehaviorGuard(const BehaviorGuard&) = delete;
    BehaviorGuard& operator=(const BehaviorGuard&) = delete;
    void install(ConstrainedCurveOperator* op)
    {
        op->setNeededBehavior();
        m_installed = op;
    }
    // Takes effect until the guard ends or install is called. The general and closed merges call
    // it after install, so self-symmetric work runs with no behaviour, while doDoubletCurves calls
    // it first and installs later.
    void none()
    {
        if (m_group)
            m_group->setBehavior(nullptr);
    }

private:
    epDC::DCGroup* m_group;
    // Held by reference so that the saved behaviour stays alive while the group carries another
    // one or none.
    kr::Reference<epDC::Behavior> m_saved;
    ConstrainedCurveOperator* m_installed = nullptr;
};

// Mirror lookups can yield either an operator or one of its entities, such as the result curve.
// Both lead to the operator here, and null gives null.
ConstrainedCurveOperator* operatorOf(epKernel::Entity* e)
{
    if (auto* op = dynamic_cast<ConstrainedCurveOperator*>(e))
        return op;
    return e ? ConstrainedCurveOperator::getOperatorForEntity(e) : nullptr;
}

}  // namespace

// ---- set-up and results ----

ConstrainedCurveMerge::ConstrainedCurveMerge() { resetMembers(); }

// resetMembers does not touch m_tol, so the tolerance set in the initialiser survives the reset.
ConstrainedCurveMerge::ConstrainedCurveMerge(double tol) : m_tol(tol) { resetMembers(); }

void ConstrainedCurveMerge::resetMembers()
{
    // The value -1.0 means that nothing was picked. getJoinPoint then returns null and the merge
    // falls back to the last point of the first curve.
    m_pick = -1.0;
    m_deletedCurve = CurveRef();
    for (PointRef& p : m_deleted)
        p = PointRef();
    m_triplet = m_mirrored = m_closedCase = m_doublet = false;
    m_mirroredCurve[0] = m_mirroredCurve[1] = CurveRef();
    m_mirroredDeleted[0] = m_mirroredDeleted[1] = PointRef();
    m_reversed[0] = m_reversed[1] = m_reversed[2] = false;
    m_xJunction = m_mirroredXJunction = false;
}

void ConstrainedCurveMerge::setPoint(PointRef& ref, Point3d* p)
{
    ref.point = p;
    // The id is stored next to the pointer so that a deleted point can still be identified once
    // the pointer is no longer usable. Zero stands for no point. setCurve follows the same rule.
    ref.id = p ? p->getId() : 0;
}

void ConstrainedCurveMerge::setCurve(CurveRef& ref, NurbsCurve* c)
{
    ref.curve = c;
    ref.id = c ? c->getId() : 0;
}

// ---- predicates ----

bool ConstrainedCurveMerge::isBothEndsTouched(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const
{
    kr::map<Point3d*, Point3d*> ends;
    return isBothEndsTouched(a, b, ends);
}

bool ConstrainedCurveMerge::isBothEndsTouched(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                              kr::map<Point3d*, Point3d*>& ends) const
{
    // The map leads from each end of b to the end of a that it touches. First to first is tried
    // before first to last, so if all four ends lie within the tolerance the straight pairing
    // wins. On failure the map is left as it came in.
    Point3d *fa = firstOf(a), *la = lastOf(a), *fb = firstOf(b), *lb = lastOf(b);
    if (!fa || !la || !fb || !lb)
        return false;
    if (dist(fa, fb) < m_tol && dist(la, lb) < m_tol) {
        ends[fb] = fa;
        ends[lb] = la;
        return true;
    }
    if (dist(fa, lb) < m_tol && dist(la, fb) < m_tol) {
        ends[lb] = fa;
        ends[fb] = la;
        return true;
    }
    return false;
}

// This looks at constraints, not at geometry: it asks whether an end of b is held on a's own
// result curve. The test has a direction, so mergeConstrainedCurves runs it both ways.
bool ConstrainedCurveMerge::willSelfIntersecting(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const
{
    NurbsCurve* curve = a->getResultCurve();
    for (Point3d* end : {firstOf(b), lastOf(b)}) {
        if (!end)
            continue;
        kr::vector<CoincidentCurvePointOperator*> holds;
        CoincidentCurvePointOperator::getConstraintsForEnt(end, holds);
        for (CoincidentCurvePointOperator* h : holds)
            if (curve && h->getCurve() == curve)
                return true;
    }
    return false;
}

// An operator is self-symmetric when mirroring it in the plane of one of its mirror relations
// gives the operator itself. The first such relation is returned, and callers use it to learn the
// plane.
MirrorOperator* ConstrainedCurveMerge::isSelfSymmetric(ConstrainedCurveOperator* op)
{
    kr::vector<MirrorOperator*> mirrors;
    MirrorOperator::getAllMirroredOps(op, mirrors);
    for (MirrorOperator* m : mirrors)
        if (MirrorOperator::getMirroredEnt(op, m->getPlane()) == op)
            return m;
    return nullptr;
}

bool ConstrainedCurveMerge::badDoubletCondition(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const
{
    return isSelfSymmetric(a) && isSelfSymmetric(b);
}

bool ConstrainedCurveMerge::detectTripletCondition(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const
{
    MirrorOperator* sa = isSelfSymmetric(a);
    MirrorOperator* sb = isSelfSymmetric(b);
    // Exactly one of the two must be self-symmetric. Two would be a doublet candidate, and none
    // leaves the general merge.
    if ((sa != nullptr) == (sb != nullptr))
        return false;
    MirrorOperator* sym = sa ? sa : sb;
    ConstrainedCurveOperator* other = sa ? b : a;
    // The curve that is not self-symmetric must have a partner across the same plane. Merging then
    // takes in three curves: the one in the middle and one on each side.
    return MirrorOperator::getMirroredOp(other, sym->getPlane()) != nullptr;
}

// Tells whether a and b are mirror images of each other, in which case their join is symmetric in
// itself. The plane is written only when the answer is true.
bool ConstrainedCurveMerge::needToSelfSym(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                          WorkPlane*& plane) const
{
    kr::vector<MirrorOperator*> mirrors;
    MirrorOperator::getAllMirroredOps(a, mirrors);
    for (MirrorOperator* m : mirrors)
        if (m->getOtherEntity(a) == b) {
            plane = m->getPlane();
            return true;
        }
    return false;
}

void ConstrainedCurveMerge::getSymmetricPair(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                             WorkPlane*& plane)
{
    plane = nullptr;
    kr::vector<MirrorOperator*> mirrors;
    // Only a's first mirror relation is used, and b's partner is looked up in that same plane. If
    // b has none there, its reference is stored with a null curve and id zero. m_mirrored is only
    // ever raised here, so the caller clears it beforehand.
    if (MirrorOperator::getAllMirroredOps(a, mirrors) <= 0 || mirrors.empty())
        return;
    m_mirrored = true;
    plane = mirrors[0]->getPlane();
    setCurve(m_mirroredCurve[0],
             dynamic_cast<NurbsCurve*>(MirrorOperator::getMirroredEnt(a->getResultCurve(), plane)));
    setCurve(m_mirroredCurve[1],
             dynamic_cast<NurbsCurve*>(MirrorOperator::getMirroredEnt(b->getResultCurve(), plane)));
}

bool ConstrainedCurveMerge::symmetricFidelity(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const
{
    kr::vector<MirrorOperator*> ma, mb;
    MirrorOperator::getAllMirroredOps(a, ma);
    MirrorOperator::getAllMirroredOps(b, mb);
    // The number of relations must agree and each plane of b must occur among a's planes. The
    // order of the lists plays no part.
    if (ma.size() != mb.size())
        return false;
    for (MirrorOperator* m : mb) {
        bool found = false;
        for (MirrorOperator* n : ma)
            found = found || n->getPlane() == m->getPlane();
        if (!found)
            return false;
    }
    return true;
}

bool ConstrainedCurveMerge::getScaledVectors(ConstrainedCurveOperator* op, krLinear::Vector& start,
                                             krLinear::Vector& end) const
{
    const int n = op->numPoints();
    if (n < 2)
        return false;
    krLinear::Vector t0, t1;
    if (!op->evalTangent(0, t0) || !op->evalTangent(n - 1, t1))
        return false;
    // Each vector has a tenth of the length of the neighbouring span: with the first two points 5
    // apart the start vector has length 0.5. With just two points both ends use the same span.
    start = t0.normalized() * (0.1 * dist(op->getPoint(0), op->getPoint(1)));
    end = t1.normalized() * (0.1 * dist(op->getPoint(n - 1), op->getPoint(n - 2)));
    return true;
}

// A crossing is a point that slides on a curve or coincides with an inner point of some operator.
// repair uses the answer to decide whether outside constraints go on the point itself or on a
// separate one tied to it.
bool ConstrainedCurveMerge::isXJunction(Point3d* p) const
{
    if (!p)
        return false;
    NurbsCurve* held = nullptr;
    if (Alg::slidesOnCurve(p, held))
        return true;
    kr::unordered_set<Point3d*> bundle;
    Alg::getPointBundle(p, bundle);
    for (Point3d* q : bundle) {
        // The point itself is skipped because, after b's points have been appended, the join is an
        // inner point of a and would otherwise count as a crossing every time.
        if (q == p)
            continue;
        ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(q);
        if (!op)
            continue;
        const int i = op->getIndex(q);
        // Touching another curve at its first or last point is an ordinary end contact. With 4
        // points, only indices 1 and 2 count.
        if (i > 0 && i < op->numPoints() - 1)
            return true;
    }
    return false;
}

// ---- orienting and joining ----

bool ConstrainedCurveMerge::reorientCurves(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                           bool& aReversed, bool& bReversed)
{
    // Turns the curves so that a's last point meets b's first, which the later append relies on.
    // The four distances are taken before anything is reversed, and the arrangement that needs no
    // reversal is tried first, so a pair touching at both ends is left alone when it already fits.
    aReversed = bReversed = false;
    const double d0 = dist(lastOf(a), firstOf(b)), d1 = dist(lastOf(a), lastOf(b));
    const double d2 = dist(firstOf(a), firstOf(b)), d3 = dist(firstOf(a), lastOf(b));
    if (d0 < m_tol)
        return true;
    if (d1 < m_tol) {
        if (!reverseAndEvaluate(b))
            return false;
        bReversed = true;
        return true;
    }
    if (d2 < m_tol) {
        if (!reverseAndEvaluate(a))
            return false;
        aReversed = true;
        return true;
    }
    // Here a runs from P to Q and b from R to P. Reversing both gives Q to P and P to R, which
    // meet at P. If b cannot be reversed, aReversed already reports that a was turned.
    if (d3 < m_tol) {
        if (!reverseAndEvaluate(a))
            return false;
        aReversed = true;
        if (!reverseAndEvaluate(b))
            return false;
        bReversed = true;
        return true;
    }
    return false;
}

Point3d* ConstrainedCurveMerge::getJoinPoint(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const
{
    if (!a || !b || m_pick == -1.0)
        return nullptr;
    kr::map<Point3d*, Point3d*> ends;
    // The pick matters only when the curves touch at both ends, since only then is there a choice
    // of joint. Otherwise the join is a's last point.
    if (!isBothEndsTouched(a, b, ends))
        return lastOf(a);
    NurbsCurve* curve = b->getResultCurve();
    if (!curve || curve->getSpline().getNumCVs() <= 0)
        return lastOf(a);
    // The converted spline belongs to this function. nux_delete takes the address of the pointer,
    // hence the small deleter, which runs on each return below.
    std::unique_ptr<NUX_SPLINE, void (*)(NUX_SPLINE*)> bs(curve->getSpline().toNUX(), [](NUX_SPLINE* s) {
        if (s)
            nux_delete(&s);
    });
    if (!bs)
        return lastOf(a);
    int err = 0, count = 0;
    const double s = nux_crvd_fs_bs(bs.get(), m_pick, krLinear::epsilonTol, &err);
    const double L = nux_len_bs(bs.get(), krLinear::epsilonTol, &count);
    // The pick is compared by arc length, not by parameter, so uneven parameterisation does not
    // shift the midpoint. On a curve of length 10, a pick at 4 or exactly 5 chooses b's first end
    // and one at 6 its last. The map then turns that end into the touching point of a.
    Point3d* end = s <= L / 2 ? firstOf(b) : lastOf(b);
    const auto found = ends.find(end);
    return found != ends.end() ? found->second : lastOf(a);
}

// Moves one point with its tangent and curvature, if present, between operators. A negative
// position appends; otherwise the point is inserted there. The same point object changes owner, so
// constraints that refer to it keep referring to it.
void ConstrainedCurveMerge::movePoint(ConstrainedCurveOperator* from, int index, ConstrainedCurveOperator* to,
                                      int at)
{
    const auto& pt = PointSequenceOperator::s_rolePoint;
    const auto& tan = PointSequenceOperator::s_roleTangent;
    const auto& cur = PointSequenceOperator::s_roleCurvature;
    Point3d* p = from->getPoint(index);
    // The references keep the three entities alive between leaving one operator and entering the
    // other.
    kr::Reference<Point3d> keep(p);
    kr::Reference<epKernel::Entity> tangent(from->getOutputEntity(seqRole(tan, index)));
    kr::Reference<epKernel::Entity> curvature(from->getOutputEntity(seqRole(cur, index)));
    // The curvature and tangent are taken out before the point, while the index still names all
    // three. Once the point is gone, later points move down by one.
    if (!curvature.isNull())
        from->removeOutput(seqRole(cur, index));
    if (!tangent.isNull())
        from->removeOutput(seqRole(tan, index));
    from->removeOutput(seqRole(pt, index));
    int i = at;
    // When appending, the new index is known only from the role that pushBackOutput returns. The
    // tangent and curvature must be stored under that index to stay with their point.
    if (at < 0)
        i = to->pushBackOutput(pt, p).getIndex();
    else
        to->insertOutput(seqRole(pt, at), p);
    if (!tangent.isNull())
        to->setOutput(seqRole(tan, i), tangent.get());
    if (!curvature.isNull())
        to->setOutput(seqRole(cur, i), curvature.get());
}

void ConstrainedCurveMerge::movePointsTansCurs(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b)
{
    const int n = b->numPoints();
    if (n < 2)
        return;
    // Index 1 is used on each pass because the removal closes the gap. With b's points P0 to P3,
    // three passes move P1, P2 and P3. P0 coincides with the join and stays behind to go with b's
    // curve.
    for (int k = 0; k < n - 1; ++k)
        movePoint(b, 1, a, -1);
}

// Passes on the constraints that would be lost with b's curve and its end point. Points held on
// b's curve are held on a's curve instead, and whatever held the end point is attached to the
// join.
void ConstrainedCurveMerge::shiftEndConstraints(NurbsCurve* bCurve, Point3d* bEnd, Point3d* join,
                                                ConstrainedCurveOperator* a)
{
    epKernel::Group* group = a->getMembership();
    NurbsCurve* aCurve = a->getResultCurve();
    if (bCurve && aCurve) {
        kr::vector<CoincidentCurvePointOperator*> onCurve;
        CoincidentCurvePointOperator::getConstraintsForEnt(bCurve, onCurve);
        for (CoincidentCurvePointOperator* c : onCurve) {
            Point3d* p = c->getPoint();
            if (p)
                CoincidentCurvePointOperator::create(group, 6)->setPointCurve(p, aCurve);
            epDC::DCGroup::deepEntityDelete(c);
        }
    }
    if (!bEnd || !join)
        return;
    kr::vector<CoincidentCurvePointOperator*> endHolds;
    CoincidentCurvePointOperator::getConstraintsForEnt(bEnd, endHolds);
    for (CoincidentCurvePointOperator* c : endHolds) {
        NurbsCurve* on = c->getCurve();
        // The join may already lie on that curve, so a new relation is made only when there is
        // none. The old one is deleted either way.
        if (on && !CoincidentCurvePointOperator::gotTheseConstrained(join, on))
            CoincidentCurvePointOperator::create(group, 6)->setPointCurve(join, on);
        epDC::DCGroup::deepEntityDelete(c);
    }
    kr::vector<CoincidentPointPointOperator*> ties;
    CoincidentPointPointOperator::getConstraintsForEnt(bEnd, ties);
    // The tie between the end and the join goes first, since carrying it over would tie the join
    // to itself.
    for (CoincidentPointPointOperator* c : ties)
        if (c->getOtherPoint(bEnd) == join) {
            epDC::DCGroup::deepEntityDelete(c);
            break;
        }
    // The list is read afresh because the loop above may have deleted one of its entries.
    ties.clear();
    CoincidentPointPointOperator::getConstraintsForEnt(bEnd, ties);
    for (CoincidentPointPointOperator* c : ties) {
        Point3d* other = c->getOtherPoint(bEnd);
        if (other && other != join && !CoincidentPointPointOperator::gotTheseConstrained(other, join))
            CoincidentPointPointOperator::create(group, 6)->setPoints(join, other);
        epDC::DCGroup::deepEntityDelete(c);
    }
}

void ConstrainedCurveMerge::shiftConstraints(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, Point3d* join,
                                             bool& xJunction)
{
    // The crossing question is asked before the shift, because the shift can place the join on
    // further curves and change the answer.
    xJunction = isXJunction(join);
    shiftEndConstraints(b->getResultCurve(), firstOf(b), join, a);
}

bool ConstrainedCurveMerge::applyNeededVectors(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                               ECCMergeType type, int c, kr::vector<int>& newTangents)
{
    // The argument c is the index of the joint in a, and passing the same operator twice means
    // that a curve is being closed on itself. The curves are read before the merged operator is
    // evaluated, so their end tangents are those from before the join.
    const int n = a->numPoints();
    switch (type) {
    case eCCMergeTangent: {
        NurbsCurve* ca = a->getResultCurve();
        NurbsCurve* cb = b->getResultCurve();
        if (!ca || !cb)
            return true;
        // In an open join these are the tangents at a's end and b's start. For a closed curve the
        // choice flips to its own start and end, which meet at the seam.
        const krLinear::Vector ta = endTangent(ca, a != b);
        const krLinear::Vector tb = endTangent(cb, a == b);
        krLinear::Vector t = (ta + tb) * 0.5;
        // Opposite tangents cancel to zero, and such a sum is left unnormalised to avoid dividing
        // by zero.
        if (t.length() > 0.0)
            t = t.normalized();
        if (Direction3d* d = a->getTangentForPointIndex(c)) {
            d->setVector(t);
        } else {
            kr::Reference<Direction3d> made = Direction3d::create(t, a->getMembership(), 6);
            a->setOutput(seqRole(PointSequenceOperator::s_roleTangent, c), made.get());
            // Only tangents created here are noted, so that killNewVectors leaves alone those the
            // curve already had.
            newTangents.append(c);
        }
        return true;
    }
    case eCCMergeSmoothPoint: {
        // For a closed curve the joint is index 0 and the last point repeats it, so its neighbours
        // are 1 and n - 2. With 5 points these are 1 and 3. In an open join they are simply the
        // points on either side.
        const int before = a == b ? c + 1 : c - 1;
        const int after = a == b ? n - 2 : c + 1;
        Point3d* P = a->getPoint(c);
        Point3d* A = a->getPoint(before);
        Point3d* B = a->getPoint(after);
        // Closing a curve of three points makes both neighbours the same point. That defines no
        // line, so the joint stays where it is.
        if (!P || !A || !B || A == B)
            return true;
        const krLinear::Point g = krLinear::project(pos(P), krLinear::Line(pos(A), pos(B)));
        // The joint moves half way towards the line through its neighbours: a joint 0.4 away from
        // it ends up 0.2 away.
        P->setPoint(pos(P) + (g - pos(P)) * 0.5);
        return true;
    }
    case eCCMergeKeepFirst: {
        NurbsCurve* ca = a->getResultCurve();
        if (!ca || c < 1)
            return true;
        const double d0 = dist(a->getPoint(c - 1), a->getPoint(c));
        krLinear::Point E;
        const krLinear::Vector T = endTangent(ca, true, &E);
        // Two extra points continue a's end tangent just beyond the joint, so the merged curve
        // leaves it in a's direction and b's side does the adapting. With a last span of 10, G1
        // lies 1.0 past the end and G2 another 0.6 further, at 1.6.
        const krLinear::Point G1 = E + T * (0.1 * d0);
        const krLinear::Point G2 = G1 + T * (0.06 * d0);
        a->insertOutput(seqRole(PointSequenceOperator::s_rolePoint, c + 1),
                        Point3d::create(G1, a->getMembership(), 6).get());
        a->insertOutput(seqRole(PointSequenceOperator::s_rolePoint, c + 2),
                        Point3d::create(G2, a->getMembership(), 6).get());
        return true;
    }
    default:
        return true;
    }
}

// Called after the merged operator has been evaluated with these tangents. The refit starts from
// that evaluated shape, so the tangent entities are no longer needed. The reference keeps each one
// alive between its removal and its deletion.
void ConstrainedCurveMerge::killNewVectors(ConstrainedCurveOperator* a, const kr::vector<int>& indices)
{
    for (int i : indices) {
        kr::Reference<epKernel::Entity> d(a->getOutputEntity(seqRole(PointSequenceOperator::s_roleTangent, i)));
        if (d.isNull())
            continue;
        a->removeOutput(seqRole(PointSequenceOperator::s_roleTangent, i));
        epDC::DCGroup::deepEntityDelete(d.get());
    }
}

// ---- recording, refit and repair ----

void ConstrainedCurveMerge::recordOne(ConstrainedCurveOperator* op)
{
    const int n = op->numPoints();
    // Only inner points are recorded, not the first and last. Points without constraints are
    // passed over as well, so the refit is free to drop them.
    for (int i = 1; i + 1 < n; ++i) {
        Point3d* p = op->getPoint(i);
        if (!p)
            continue;
        kr::vector<CoincidentPointPointOperator*> ties;
        CoincidentPointPointOperator::getConstraintsForEnt(p, ties);
        kr::vector<CoincidentCurvePointOperator*> holds;
        CoincidentCurvePointOperator::getConstraintsForEnt(p, holds);
        if (ties.empty() && holds.empty())
            continue;
        PointInfo info;
        info.owner = op;
        info.recordedPoint = p;
        // Ids are kept along with the pointers because repair looks the neighbours up again in the
        // group, where some may no longer exist.
        info.recordedId = p->getId();
        info.recordedPosition = p->evalPoint();
        for (CoincidentPointPointOperator* t : ties)
            if (Point3d* q = t->getOtherPoint(p)) {
                info.coincidentPoints.append(q);
                info.coincidentIds.append(q->getId());
            }
        for (CoincidentCurvePointOperator* h : holds)
            if (NurbsCurve* c = h->getCurve()) {
                info.holdingCurves.append(c);
                info.holdingIds.append(c->getId());
            }
        m_repair.points.append(info);
    }
}

void ConstrainedCurveMerge::record(ConstrainedCurveOperator* op)
{
    // Only the point list starts afresh. The crossing flags in xJunctions are kept apart and set
    // by the caller before repair reads them.
    m_repair.points.clear();
    recordOne(op);
    auto* partner = dynamic_cast<ConstrainedCurveOperator*>(MirrorOperator::getMirroredEnt(op, nullptr));
    // The mirrored partner's inner points are recorded too, so that repair can restore their
    // constraints. A self-symmetric operator is its own partner and must not be recorded twice.
    if (partner && partner != op)
        recordOne(partner);
    m_repair.inProgress = true;
}

// Replaces the operator's points by a new set fitted to the given spline. The pins are curve
// parameters handed to the fitter for the places that must keep a point. Point pointers taken from
// the operator earlier should not be relied on as its current points afterwards.
bool ConstrainedCurveMerge::refitConstrainedCurve(ConstrainedCurveOperator* op, const kr::set<double>& pins,
                                                  const krNUX::nuxCompactSpline& spline, bool periodic)
{
    TolvaneCM::NUXSplineCurve shape(spline);
    TolvaneCM::ConstrainedCurvatureFitter fitter(&shape);
    fitter.setPins(pins);
    kr::vector<krLinear::Point> points;
    bool converged = false;
    // Fewer than two points cannot describe a curve. In that case the operator keeps its old
    // points, because nothing has been written to it yet.
    if (!fitter.fit(points, converged, nullptr) || points.size() < 2)
        return false;
    op->setPtsAndTans(points, kr::vector<krLinear::Vector>(), false);
    if (periodic)
        op->setPeriodic(true);
    return evaluateInItsGroup(op);
}

bool ConstrainedCurveMerge::refitWithJoints(ConstrainedCurveOperator* op, const kr::vector<Point3d*>& joints,
                                            bool periodic)
{
    NurbsCurve* curve = op->getResultCurve();
    if (!curve)
        return false;
    kr::set<double> pins;
    auto pin = [&](double t) {
        // Two points can project to the same parameter, for instance when they coincide, and it is
        // then pinned once.
        if (!pins.contains(t))
            pins.insert(t);
    };
    for (Point3d* j : joints)
        if (j)
            pin(curve->project(j->evalPoint()));
    for (const PointInfo& info : m_repair.points) {
        // The record may also hold points of the mirrored partner. Their parameters belong to
        // another curve and would pin the wrong places here.
        if (info.owner != op)
            continue;
        bool joint = false;
        for (Point3d* j : joints)
            joint = joint || j == info.recordedPoint;
        // Joints were pinned above, so a recorded point that is also a joint is not projected
        // again.
        if (!joint)
            pin(curve->project(info.recordedPoint->evalPoint()));
    }
    // The spline is copied by value, because the refit changes the operator that owns the curve
    // while the shape is still being used.
    const krNUX::nuxCompactSpline spline = curve->getSpline();
    return refitConstrainedCurve(op, pins, spline, periodic);
}

void ConstrainedCurveMerge::repair()
{
    for (PointInfo& info : m_repair.points) {
        ConstrainedCurveOperator* owner = info.owner;
        Point3d* found = nullptr;
        // The refit may have made new points, so the successor is found by position, within 1e-6
        // of the recorded place. Pinning is what makes such a point exist. If there is none, that
        // entry's constraints are not rebuilt.
        for (int i = 0; owner && i < owner->numPoints() && !found; ++i)
            if (Point3d* p = owner->getPoint(i); p && krLinear::equivalent(p->evalPoint(), info.recordedPosition, 1e-6))
                found = p;
        if (!found)
            continue;
        epKernel::Group* group = owner->getMembership();
        Point3d* use = found;
        // The flags are keyed by the pointer from before the refit. It serves only as a key here
        // and is not followed. A point without an entry counts as no crossing.
        const auto x = m_repair.xJunctions.find(info.recordedPoint);
        const bool copy = x != m_repair.xJunctions.end() && x->second;
        // At a crossing a separate point is made at the recorded position and tied to the curve's
        // own point. The outside constraints below are then attached to this extra point.
        if (copy) {
            kr::Reference<Point3d> made = Point3d::create(info.recordedPosition, group, 6);
            CoincidentPointPointOperator::create(group, 6)->setPoints(found, made.get());
            use = made.get();
        }
        for (uint64_t id : info.coincidentIds) {
            auto* q = dynamic_cast<Point3d*>(group->getEntity(epKernel::EntityKey(id)));
            // The id may lead to nothing, to the point itself or to one already tied to it. None
            // of these gets a new relation, so repeated ids do no harm.
            if (q && q != use && !CoincidentPointPointOperator::gotTheseConstrained(use, q))
                CoincidentPointPointOperator::create(group, 6)->setPoints(use, q);
        }
        for (uint64_t id : info.holdingIds) {
            auto* c = dynamic_cast<NurbsCurve*>(group->getEntity(epKernel::EntityKey(id)));
            if (!c)
                continue;
            // Away from a crossing the point is simply held on the curve again, unless that
            // relation already exists.
            if (!copy) {
                if (!CoincidentCurvePointOperator::gotTheseConstrained(use, c))
                    CoincidentCurvePointOperator::create(group, 6)->setPointCurve(use, c);
                continue;
            }
            ConstrainedCurveOperator* rail = ConstrainedCurveOperator::getOperatorForEntity(c);
            if (!rail)
                continue;
            // At a crossing the holding curve gets a point of its own instead: one already within
            // 0.001 of the place, or a newly inserted one. The two are then tied point to point.
            Point3d* on = rail->getPoint(info.recordedPosition, 0.001);
            if (!on) {
                kr::Reference<Point3d> twin;
                on = rail->insertPoint(info.recordedPosition, twin, -1, true);
            }
            if (on && !CoincidentPointPointOperator::gotTheseConstrained(use, on))
                CoincidentPointPointOperator::create(group, 6)->setPoints(use, on);
        }
        info.repairedPoint = use;
    }
    m_repair.inProgress = false;
}

// ---- the merges ----

Merge::ECCmergeReturnValue ConstrainedCurveMerge::mergeNurbsCurves(NurbsCurve* first, NurbsCurve* second,
                                                                   ECCMergeType type, bool& firstReversed,
                                                                   bool& secondReversed)
{
    ConstrainedCurveOperator* a = first ? ConstrainedCurveOperator::getOperatorForEntity(first) : nullptr;
    ConstrainedCurveOperator* b = second ? ConstrainedCurveOperator::getOperatorForEntity(second) : nullptr;
    // A curve without an operator has no point list to move, so it cannot take part.
    if (!a || !b)
        return eCCMergeNotPossible;
    return mergeConstrainedCurves(a, b, type, firstReversed, secondReversed);
}

Merge::ECCmergeReturnValue ConstrainedCurveMerge::mergeConstrainedCurves(ConstrainedCurveOperator* a,
                                                                         ConstrainedCurveOperator* b,
                                                                         ECCMergeType type, bool& aRev, bool& bRev)
{
    if (!a || !b || a->numPoints() < 2 || b->numPoints() < 2)
        return eCCMergeNotPossible;
    epKernel::UpdateLock lock;
    // If an end of one curve is held on the other, joining them would leave the merged curve
    // constrained to itself. Testing both directions catches either case.
    if (willSelfIntersecting(a, b) || willSelfIntersecting(b, a))
        return eCCMergeFailed;
    // Keeping the second curve is the same as keeping the first with the operands swapped. The
    // flags are swapped too, so each still describes its own curve. The operator that survives is
    // then b, not a.
    if (type == eCCMergeKeepSecond)
        return mergeConstrainedCurves(b, a, eCCMergeKeepFirst, bRev, aRev);
    m_closedCase = false;
    if (a == b)
        return doClosedCurveG2Merge(a, type, false);
    // The triplet test comes before the general checks below, which would reject a self-symmetric
    // curve joined at one end to one that is not.
    if (detectTripletCondition(a, b)) {
        m_triplet = true;
        return doTripletCurves(a, b, aRev, bRev, type);
    }
    m_triplet = false;
    // Two self-symmetric curves take the doublet route only if they touch at both ends and so form
    // a loop.
    m_doublet = badDoubletCondition(a, b) && isBothEndsTouched(a, b);
    if (m_doublet)
        return doDoubletCurves(a, b, aRev, bRev, type);

    MirrorOperator* symA = isSelfSymmetric(a);
    MirrorOperator* symB = isSelfSymmetric(b);
    const bool bothEnds = isBothEndsTouched(a, b);
    // With contact at one end only, both curves must be self-symmetric or neither. A single
    // symmetric one would lose its symmetry, and the triplet case that could save it has been
    // ruled out above.
    if (!bothEnds && (symA != nullptr) != (symB != nullptr))
        return eCCMergeIncompatible;
    const bool mirA = MirrorOperator::isMirrored(a->getResultCurve(), nullptr);
    const bool mirB = MirrorOperator::isMirrored(b->getResultCurve(), nullptr);
    // If just one curve has a mirrored partner, the joined curve would have an image for only part
    // of its length.
    if (!symA && !symB && mirA != mirB)
        return eCCMergeIncompatible;

    m_mirrored = false;
    WorkPlane* plane = nullptr;
    bool selfSym = needToSelfSym(a, b, plane);
    // Exactly one curve can be self-symmetric here, since two forming a loop went to the doublet
    // route. The loop is joined at one end first and closed by a second pass further down.
    const bool makeSym = (symA || symB) && bothEnds;
    if (makeSym) {
        selfSym = true;
        plane = symA ? symA->getPlane() : symB->getPlane();
    }
    if (selfSym) {
        // Favouring one side at the joint would break the symmetry that the result has to keep.
        if (type == eCCMergeKeepFirst)
            return eCCMergeNotPossible;
    } else {
        getSymmetricPair(a, b, plane);
    }
    WorkPlane* onPlane = nullptr;
    // The plane of a decides: b must lie on the same one. The constraint is placed on the merged
    // curve at the end, and it is looked up only when no mirror relation is involved.
    if (!selfSym && !m_mirrored) {
        kr::vector<NurbsCurveOnPlaneOperator*> holds;
        NurbsCurveOnPlaneOperator::getOperatorsForEntity(a->getResultCurve(), holds);
        if (!holds.empty()) {
            onPlane = holds[0]->getPlane();
            if (!NurbsCurveOnPlaneOperator::getOperatorForEntity(b->getResultCurve(), onPlane))
                return eCCMergeIncompatible;
        }
    }
    // Every check is behind us: only now are relations dropped, and a
    // merge that is refused before any point moved puts them back.
    ConstrainedCurveOperator* partnerOfA = selfSym && !symA && !symB ? b : a;
    if (selfSym) {
        FindMirroredEntities::dropMirrorOnThis(plane, a);
        if (symB)
            FindMirroredEntities::dropMirrorOnThis(plane, b);
    }
    // Puts back the mirror relations dropped just above, under the same conditions. Two mirror
    // images are paired with each other again, and a self-symmetric curve is paired with itself.
    auto refuse = [&]() {
        if (selfSym) {
            FindMirroredEntities::create()->mirrorTheseTwo(plane, a, partnerOfA);
            if (symB)
                FindMirroredEntities::create()->mirrorTheseTwo(plane, b, b);
        }
        return eCCMergeNotPossible;
    };

    m_deletedCurve = CurveRef();
    m_deleted[0] = PointRef();
    BehaviorGuard behavior(a);
    behavior.install(a);
    if (selfSym)
        behavior.none();

    NurbsCurve* bCurve = b->getResultCurve();
    krLinear::Point pick;
    // The pick is a parameter on b's curve, and reversing b would make it name another place. It
    // is therefore turned into a point before reorienting and projected back afterwards.
    const bool picked = m_pick != -1.0 && bCurve && bCurve->evalPoint(m_pick, pick);
    if (!reorientCurves(a, b, aRev, bRev))
        return refuse();
    if (picked)
        m_pick = b->getResultCurve()->project(pick);
    Point3d* join = getJoinPoint(a, b);
    if (!join)
        join = lastOf(a);
    // When the pick chose the joint at a's first point, both curves are reversed. They still meet,
    // but the chosen joint is now a's last point, as the append needs. The flags are toggled
    // rather than set, since reorientCurves may already have turned a curve.
    if (join == firstOf(a)) {
        if (!reverseAndEvaluate(a) || !reverseAndEvaluate(b))
            return refuse();
        aRev = !aRev;
        bRev = !bRev;
        join = lastOf(a);
    }

    // Once b's points are appended, this is the index of the joint. With 4 points in a and 3 in b,
    // the joint is index 3 of 6.
    const int c = a->numPoints() - 1;
    // Partners are found before b's points move over.
    NurbsCurve* aPartnerCurve = dynamic_cast<NurbsCurve*>(MirrorOperator::getMirroredEnt(a->getResultCurve(), nullptr));
    NurbsCurve* bPartnerCurve = dynamic_cast<NurbsCurve*>(MirrorOperator::getMirroredEnt(b->getResultCurve(), nullptr));
    auto* joinPartner = dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(join, nullptr));
    Point3d* bFirst = firstOf(b);
    movePointsTansCurs(a, b);
    shiftConstraints(a, b, join, m_xJunction);
    // The constraints of the mirrored pair are carried over in the same way, around the mirrored
    // joint. This needs both partner curves and the joint's partner.
    if (aPartnerCurve && bPartnerCurve && joinPartner) {
        ConstrainedCurveOperator* pa = operatorOf(aPartnerCurve);
        ConstrainedCurveOperator* pb = operatorOf(bPartnerCurve);
        if (pa && pb)
            shiftConstraints(pa, pb, joinPartner, m_mirroredXJunction);
    }
    kr::vector<int> newTangents;
    applyNeededVectors(a, b, type, c, newTangents);

    // Smoothing may have moved the joint, so points tied to it are brought to its new place;
    // otherwise the coincidence relations and the positions would disagree.
    kr::vector<CoincidentPointPointOperator*> ties;
    CoincidentPointPointOperator::getConstraintsForEnt(join, ties);
    for (CoincidentPointPointOperator* t : ties)
        if (Point3d* q = t->getOtherPoint(join))
            q->setPoint(join->evalPoint());
    if (m_mirrored) {
        // The joint's mirror image gets the reflected position, and the points tied to that image
        // follow it.
        if (MirrorOperator* m = MirrorOperator::getMirroredOp(join, nullptr)) {
            auto* partner = dynamic_cast<Point3d*>(m->getFirstSide() == join ? m->getOtherSide() : m->getFirstSide());
            WorkPlane* wp = m->getPlane();
            if (partner && wp) {
                krLinear::ParamPlane pp;
                getParamPlaneFromWorkPlane(wp, pp);
                partner->setPoint(mirrorAbout(pp, join->evalPoint()));
                ties.clear();
                CoincidentPointPointOperator::getConstraintsForEnt(partner, ties);
                for (CoincidentPointPointOperator* t : ties)
                    if (Point3d* q = t->getOtherPoint(partner))
                        q->setPoint(partner->evalPoint());
            }
        }
    }

    // The references are filled while the entities still exist, because the ids must be read
    // before the curve is deleted.
    setCurve(m_deletedCurve, bCurve);
    setPoint(m_deleted[0], bFirst);
    setPoint(m_deleted[1], join);
    if (m_mirrored && plane) {
        setPoint(m_mirroredDeleted[0], dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(bFirst, plane)));
        setPoint(m_mirroredDeleted[1], dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(join, plane)));
    }
    epDC::DCGroup::deepEntityDelete(bCurve);
    if (!evaluateInItsGroup(a))
        return eCCMergeFailed;

    // Recording comes after the evaluation and before the refit, so positions match the evaluated
    // shape and the old points are still there to be asked for their constraints.
    record(a);
    m_repair.xJunctions[join] = m_xJunction;
    if (m_mirroredXJunction && m_mirroredDeleted[1].point)
        m_repair.xJunctions[m_mirroredDeleted[1].point] = m_mirroredXJunction;
    killNewVectors(a, newTangents);
    if (!refitWithJoints(a, {join}, false))
        return eCCMergeFailed;
    repair();
    if (makeSym) {
        // This is set before the closing pass so that the pass does not report a plain closed
        // curve through m_closedCase.
        m_doublet = true;
        const ECCmergeReturnValue r = doClosedCurveG2Merge(a, type, true);
        if (r != eCCMergeSuccess)
            return r;
    }
    if ((selfSym && !symA && !symB) || (symA && bothEnds)) {
        bool reversed = false;
        // The refit need not return an exactly symmetric shape, so the curve is forced to be
        // symmetric before its mirror relation is set up again.
        forceMirrorCurves(plane, a, a, reversed);
        FindMirroredEntities::create()->mirrorTheseTwo(plane, a, a);
    } else if (onPlane) {
        NurbsCurveOnPlaneOperator::constrain(a->getResultCurve(), onPlane);
    }
    a->forceModification();
    return eCCMergeSuccess;
}

Merge::ECCmergeReturnValue ConstrainedCurveMerge::doClosedCurveG2Merge(ConstrainedCurveOperator* a,
                                                                       ECCMergeType type, bool secondPass)
{
    if (!a)
        return eCCMergeNotPossible;
    // With one curve there is no other side to favour, so these two types have no meaning here.
    if (type == eCCMergeKeepFirst || type == eCCMergeKeepSecond)
        return eCCMergeIncompatible;
    // The checks that can refuse come before any relation is dropped.
    const bool selfSym = MirrorOperator::getMirroredEnt(a, nullptr) == a;
    // A curve that is already periodic has no seam left to close and counts as done.
    if (a->getPeriodic())
        return eCCMergeSuccess;
    // The ends must coincide to a fixed 1e-6, whatever m_tol is, because the last point is later
    // dropped as a repeat of the first.
    if (dist(firstOf(a), lastOf(a)) > 1e-6)
        return eCCMergeIncompatible;
    WorkPlane* plane = nullptr;
    if (selfSym) {
        if (MirrorOperator* m = MirrorOperator::getMirroredOp(a, nullptr))
            plane = m->getPlane();
        FindMirroredEntities::dropMirrorOnThis(plane, a);
    }
    BehaviorGuard behavior(a);
    behavior.install(a);
    if (selfSym)
        behavior.none();

    Point3d* F = firstOf(a);
    NurbsCurve* curve = a->getResultCurve();
    kr::vector<CoincidentPointPointOperator*> ties;
    CoincidentPointPointOperator::getConstraintsForEnt(F, ties);
    // Points tied to the seam are held on the curve instead, so their constraint no longer depends
    // on the first point, which the refit may replace.
    for (CoincidentPointPointOperator* t : ties) {
        Point3d* O = t->getOtherPoint(F);
        if (!O)
            continue;
        if (curve && !CoincidentCurvePointOperator::gotTheseConstrained(O, curve))
            CoincidentCurvePointOperator::create(a->getMembership(), 6)->setPointCurve(O, curve);
        epDC::DCGroup::deepEntityDelete(t);
    }
    kr::vector<int> newTangents;
    applyNeededVectors(a, a, type, 0, newTangents);
    Point3d* L = lastOf(a);
    // Closing right after a joining pass uses slots 2 and 3, so the points recorded by that pass
    // in slots 0 and 1 are kept.
    if (!secondPass) {
        setPoint(m_deleted[0], L);
        setPoint(m_deleted[1], F);
    } else {
        setPoint(m_deleted[3], L);
        setPoint(m_deleted[2], F);
    }
    // A periodic curve must not repeat its seam point. Tangent and curvature go first, while n - 1
    // still names them, then the point itself: of 5 points, indices 0 to 3 remain.
    const int n = a->numPoints();
    if (a->getOutputEntity(seqRole(PointSequenceOperator::s_roleTangent, n - 1)))
        a->removeOutput(seqRole(PointSequenceOperator::s_roleTangent, n - 1));
    if (a->getOutputEntity(seqRole(PointSequenceOperator::s_roleCurvature, n - 1)))
        a->removeOutput(seqRole(PointSequenceOperator::s_roleCurvature, n - 1));
    a->removeOutput(seqRole(PointSequenceOperator::s_rolePoint, n - 1));
    if (!evaluateInItsGroup(a))
        return eCCMergeFailed;
    record(a);
    m_repair.xJunctions[F] = isXJunction(F);
    killNewVectors(a, newTangents);
    // The former first point is pinned so that the seam stays in place, and the operator is made
    // periodic before it is evaluated again.
    if (!refitWithJoints(a, {F}, true))
        return eCCMergeFailed;
    repair();
    // A mirrored partner has to be closed as well, or the pair would no longer match.
    if (auto* partner = operatorOf(MirrorOperator::getMirroredEnt(a->getResultCurve(), nullptr)))
        partner->setPeriodic(true);
    if (selfSym && plane) {
        bool reversed = false;
        forceMirrorCurves(plane, a, a, reversed);
        FindMirroredEntities::create()->mirrorTheseTwo(plane, a, a);
    }
    a->forceModification();
    if (!m_doublet)
        m_closedCase = true;
    return eCCMergeSuccess;
}

// ---- symmetric merges ----

Merge::ECCmergeReturnValue ConstrainedCurveMerge::doDoubletCurves(ConstrainedCurveOperator* a,
                                                                  ConstrainedCurveOperator* b, bool& aRev,
                                                                  bool& bRev, ECCMergeType)
{
    BehaviorGuard behavior(a);
    behavior.none();
    MirrorOperator* sym = isSelfSymmetric(a);
    if (!sym)
        return eCCMergeIncompatible;
    WorkPlane* plane = sym->getPlane();
    // Both relations are dropped before points are inserted or moved, since neither curve is
    // symmetric in itself while its points are changing hands.
    FindMirroredEntities::dropMirrorOnThis(plane, a);
    FindMirroredEntities::dropMirrorOnThis(plane, b);
    behavior.install(a);
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(plane, pp);
    // Each curve needs a point on the symmetry plane. If none lies within 0.001 of it, one is
    // inserted at the first place where the curve crosses the plane.
    for (ConstrainedCurveOperator* op : {a, b}) {
        if (getOnPlanePointIndex(op, pp, 0.001) >= 0)
            continue;
        kr::vector<krLinear::Point> crossings;
        if (getIntersectPoints(op->getResultCurve(), plane, crossings) > 0) {
            kr::Reference<Point3d> twin;
            op->insertPoint(crossings[0], twin, -1, false);
        }
    }
    // Squared lengths are compared to save a root. If a's last point does not meet b's first, b is
    // reversed; since the curves touch at both ends, the other pairing then holds.
    if ((pos(lastOf(a)) - pos(firstOf(b))).length2() > m_tol * m_tol) {
        if (!b->reverse())
            return eCCMergeNotPossible;
        bRev = true;
    }
    Point3d* bFirst = firstOf(b);
    Point3d* bLast = lastOf(b);
    Point3d* aFirst = firstOf(a);
    m_xJunction = isXJunction(lastOf(a));
    m_mirroredXJunction = isXJunction(aFirst);
    shiftConstraints(a, b, lastOf(a), m_xJunction);
    shiftConstraints(a, b, aFirst, m_mirroredXJunction);
    // Both ends of b coincide with ends of a, so only the inner points move: with 5 points in b,
    // three are taken. The loop then closes by being periodic.
    const int n = b->numPoints();
    for (int k = 1; k + 1 < n; ++k)
        movePoint(b, 1, a, -1);
    a->setPeriodic(true);
    evaluateInItsGroup(a);
    evaluateInItsGroup(a);
    NurbsCurve* bCurve = b->getResultCurve();
    setCurve(m_deletedCurve, bCurve);
    setPoint(m_deleted[0], bFirst);
    setPoint(m_deleted[1], bLast);
    epDC::DCGroup::deepEntityDelete(bCurve);
    if (!evaluateInItsGroup(a))
        return eCCMergeFailed;
    forceMirrorCurves(plane, a, a, aRev);
    FindMirroredEntities::create()->mirrorTheseTwo(plane, a, a);
    a->forceModification();
    // The list starts again at a's former first point.
    const int k = a->getIndex(aFirst);
    const int count = a->numPoints();
    // The references keep the points alive while the operator's outputs are cleared. With 5 points
    // and the former first one now at index 2, the new order is 2, 3, 4, 0, 1. Tangents are
    // cleared as well, since they are stored under the old indices.
    kr::vector<kr::Reference<Point3d>> rotated;
    for (int i = 0; i < count; ++i)
        rotated.append(kr::Reference<Point3d>(a->getPoint((k + i) % count)));
    a->clearAllOutputs(PointSequenceOperator::s_rolePoint);
    a->clearAllOutputs(PointSequenceOperator::s_roleTangent);
    for (const kr::Reference<Point3d>& p : rotated)
        a->pushBackOutput(PointSequenceOperator::s_rolePoint, p.get());
    return eCCMergeSuccess;
}

bool ConstrainedCurveMerge::trGetSymOp(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                       ConstrainedCurveOperator*& sym, ConstrainedCurveOperator*& other,
                                       MirrorOperator*& mirrorOp) const
{
    MirrorOperator* sa = isSelfSymmetric(a);
    MirrorOperator* sb = isSelfSymmetric(b);
    // Exactly one of the two must be self-symmetric; otherwise the outputs stay unset and the
    // caller gives up.
    if ((sa != nullptr) == (sb != nullptr))
        return false;
    sym = sa ? a : b;
    other = sa ? b : a;
    mirrorOp = sa ? sa : sb;
    return true;
}

// Turns the three curves into one chain in which each end meets the next start. If a is the
// symmetric curve the chain runs b, a, c; otherwise it runs a, b, c.
bool ConstrainedCurveMerge::trReverseAsNeeded(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                              ConstrainedCurveOperator* c, ConstrainedCurveOperator* sym)
{
    bool& ra = m_reversed[0];
    bool& rb = m_reversed[1];
    bool& rc = m_reversed[2];
    ra = rb = rc = false;
    const bool aSym = a == sym;
    Point3d* P = nullptr;
    // P is the free end of the symmetric curve, where c attaches. If a is symmetric and its last
    // point meets b's first, both are reversed: b then ends where a starts, and c attaches at a's
    // former first point.
    if (dist(lastOf(a), firstOf(b)) < m_tol) {
        ra = rb = aSym;
        P = aSym ? firstOf(a) : lastOf(b);
    } else if (dist(lastOf(a), lastOf(b)) < m_tol) {
        ra = aSym;
        rb = !aSym;
        P = aSym ? firstOf(a) : firstOf(b);
    } else if (dist(firstOf(a), firstOf(b)) < m_tol) {
        ra = !aSym;
        rb = aSym;
        P = aSym ? lastOf(a) : lastOf(b);
    } else {
        ra = rb = !aSym;
        P = aSym ? lastOf(a) : firstOf(b);
    }
    // The position is copied before any reversal, because the ends change their meaning
    // afterwards. c must start there, so it is reversed when its last point is the one that
    // touches.
    const krLinear::Point far = pos(P);
    rc = (far - pos(lastOf(c))).length() < m_tol;
    if (ra && !reverseAndEvaluate(a))
        return false;
    if (rb && !reverseAndEvaluate(b))
        return false;
    if (rc && !reverseAndEvaluate(c))
        return false;
    return true;
}

// Expects the curves to be oriented already. The joints are points that a keeps or takes over,
// while the recorded partners of those joints are the ends that stay behind in b and c.
void ConstrainedCurveMerge::trGetJoinPointsAndDeletedCurves(Point3d*& j1, Point3d*& j2, ConstrainedCurveOperator* a,
                                                            ConstrainedCurveOperator* b, ConstrainedCurveOperator* c,
                                                            ConstrainedCurveOperator* sym)
{
    if (a == sym) {
        j1 = firstOf(a);
        j2 = lastOf(a);
        setPoint(m_deleted[0], lastOf(b));
    } else {
        j1 = lastOf(a);
        j2 = lastOf(b);
        setPoint(m_deleted[0], firstOf(b));
    }
    setCurve(m_deletedCurve, b->getResultCurve());
    setPoint(m_deleted[1], j1);
    setCurve(m_mirroredCurve[0], c->getResultCurve());
    setPoint(m_mirroredDeleted[0], firstOf(c));
    setPoint(m_mirroredDeleted[1], j2);
}

void ConstrainedCurveMerge::trMovePoitns(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                         ConstrainedCurveOperator* c, ConstrainedCurveOperator* sym)
{
    const int n = b->numPoints();
    if (a == sym) {
        // b comes before a in the chain, so its points go in at the front. Inserting at i after
        // the earlier ones keeps their order, and b's last point, which coincides with a's first,
        // stays behind. With 4, 3 and 4 points in b, a and c, the result has 9, with the joints at
        // 3 and 5.
        for (int i = 0; i < n - 1; ++i)
            movePoint(b, 0, a, i);
    } else {
        for (int i = 1; i < n; ++i)
            movePoint(b, 1, a, -1);
    }
    const int m = c->numPoints();
    // c's first point repeats the second joint and stays behind, in the same way as in
    // movePointsTansCurs.
    for (int i = 1; i < m; ++i)
        movePoint(c, 1, a, -1);
}

void ConstrainedCurveMerge::trShiftConstraints(Point3d* j1, Point3d* j2, ConstrainedCurveOperator* a,
                                               ConstrainedCurveOperator* b, ConstrainedCurveOperator* c,
                                               ConstrainedCurveOperator*, kr::vector<Point3d*>& coincident1,
                                               kr::vector<Point3d*>& coincident2)
{
    // Both crossings are settled before constraints move, because the transfer can attach further
    // curves to the joints. The left-behind ends must already be in m_deleted and
    // m_mirroredDeleted.
    m_xJunction = isXJunction(j1);
    m_mirroredXJunction = isXJunction(j2);
    auto others = [](Point3d* j, kr::vector<Point3d*>& out) {
        out.clear();
        kr::vector<CoincidentPointPointOperator*> ties;
        CoincidentPointPointOperator::getConstraintsForEnt(j, ties);
        for (CoincidentPointPointOperator* t : ties)
            if (Point3d* q = t->getOtherPoint(j))
                out.append(q);
    };
    shiftEndConstraints(b->getResultCurve(), m_deleted[0].point, j1, a);
    // Collected after the transfer, so the list also contains points that were tied to the end
    // left behind. doTripletCurves later moves them to the joint.
    others(j1, coincident1);
    shiftEndConstraints(c->getResultCurve(), m_mirroredDeleted[0].point, j2, a);
    others(j2, coincident2);
}

void ConstrainedCurveMerge::trMergeCurvePoints(ECCMergeType type, Point3d* j1, Point3d* j2,
                                               ConstrainedCurveOperator* a, ConstrainedCurveOperator*,
                                               WorkPlane* plane, bool aIsSym)
{
    if (type == eCCMergeSmoothPoint) {
        // Both joints get the same half step towards the line through their neighbours, so one
        // side is not treated differently from the other.
        for (Point3d* j : {j1, j2}) {
            const int r = a->getIndex(j);
            Point3d* A = a->getPoint(r - 1);
            Point3d* B = a->getPoint(r + 1);
            if (r < 1 || !A || !B)
                continue;
            const krLinear::Point g = krLinear::project(pos(j), krLinear::Line(pos(A), pos(B)));
            j->setPoint(pos(j) + (g - pos(j)) * 0.5);
        }
        return;
    }
    if (type != eCCMergeKeepFirst)
        return;
    NurbsCurve* curve = a->getResultCurve();
    // The tangent is taken at the end of a's curve, so the joint must be the one at that end: j2
    // when a is in the middle of the chain, j1 when a comes first.
    Point3d* joint = aIsSym ? j2 : j1;
    Point3d* otherJoint = aIsSym ? j1 : j2;
    const int r = a->getIndex(joint);
    if (!curve || r < 1 || !plane)
        return;
    const double d0 = dist(a->getPoint(r - 1), a->getPoint(r));
    krLinear::Point E;
    const krLinear::Vector T = endTangent(curve, true, &E);
    const krLinear::Point G1 = E + T * (0.1 * d0);
    const krLinear::Point G2 = G1 + T * (0.06 * d0);
    epKernel::Group* group = a->getMembership();
    a->insertOutput(seqRole(PointSequenceOperator::s_rolePoint, r + 1), Point3d::create(G1, group, 6).get());
    a->insertOutput(seqRole(PointSequenceOperator::s_rolePoint, r + 2), Point3d::create(G2, group, 6).get());
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(plane, pp);
    for (const krLinear::Point& g : {G1, G2}) {
        const int at = a->getIndex(otherJoint);
        if (at < 0)
            break;
        a->insertOutput(seqRole(PointSequenceOperator::s_rolePoint, at),
                        Point3d::create(mirrorAbout(pp, g), group, 6).get());
    }
}

Merge::ECCmergeReturnValue ConstrainedCurveMerge::doTripletCurves(ConstrainedCurveOperator* a,
                                                                  ConstrainedCurveOperator* b, bool, bool,
                                                                  ECCMergeType type)
{
    ConstrainedCurveOperator* sym = nullptr;
    ConstrainedCurveOperator* other = nullptr;
    MirrorOperator* mirrorOp = nullptr;
    if (!trGetSymOp(a, b, sym, other, mirrorOp))
        return eCCMergeIncompatible;
    WorkPlane* plane = mirrorOp->getPlane();
    ConstrainedCurveOperator* c = operatorOf(MirrorOperator::getMirroredEnt(other, plane));
    // The partner has to be a third curve; otherwise there is no curve on the far side of the
    // symmetric one.
    if (!c || c == a || c == b)
        return eCCMergeIncompatible;
    FindMirroredEntities::dropMirrorOnThis(plane, a);
    FindMirroredEntities::dropMirrorOnThis(plane, b);
    if (!trReverseAsNeeded(a, b, c, sym))
        return eCCMergeFailed;
    Point3d* j1 = nullptr;
    Point3d* j2 = nullptr;
    // The joints are read after the reversals and before the points move. The constraint transfer
    // that follows relies on the ends recorded here.
    trGetJoinPointsAndDeletedCurves(j1, j2, a, b, c, sym);
    kr::vector<Point3d*> coincident1, coincident2;
    trShiftConstraints(j1, j2, a, b, c, sym, coincident1, coincident2);
    trMovePoitns(a, b, c, sym);
    trMergeCurvePoints(type, j1, j2, a, b, plane, a == sym);
    // By now b and c have given up all their points but the one repeated at a joint, so deleting
    // them does not take the merged curve's points along.
    epDC::DCGroup::deepEntityDelete(b->getResultCurve());
    epDC::DCGroup::deepEntityDelete(c->getResultCurve());
    if (!evaluateInItsGroup(a))
        return eCCMergeFailed;
    // Points tied to the joints follow them, since smoothing may have shifted the joints.
    for (Point3d* q : coincident1)
        q->setPoint(j1->evalPoint());
    for (Point3d* q : coincident2)
        q->setPoint(j2->evalPoint());
    record(a);
    m_repair.xJunctions[j1] = m_xJunction;
    m_repair.xJunctions[j2] = m_mirroredXJunction;
    // Both joints are pinned, so the refit keeps a point at each place where two curves met.
    if (!refitWithJoints(a, {j1, j2}, false))
        return eCCMergeFailed;
    repair();
    bool reversed = false;
    forceMirrorCurves(plane, a, a, reversed);
    FindMirroredEntities::create()->mirrorTheseTwo(plane, a, a);
    a->forceModification();
    return eCCMergeSuccess;
}

bool ConstrainedCurveMerge::inferTripletOrinetations(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                                     ConstrainedCurveOperator* c, bool& r1, bool& r2,
                                                     bool& r3) const
{
    // The chain a -> b -> c, each end meeting the next one's start.
    r1 = r2 = r3 = false;
    auto touch = [&](Point3d* x, Point3d* y) { return dist(x, y) < m_tol; };
    // Tries the eight combinations of reversals, with bit 1 for a, bit 2 for b and bit 4 for c.
    // Mask 5, for example, reverses a and c. The lowest mask that fits wins, so a chain that
    // already fits is left unreversed. If none fits, the three flags stay false.
    for (int mask = 0; mask < 8; ++mask) {
        const bool x = mask & 1, y = mask & 2, z = mask & 4;
        Point3d* endA = x ? firstOf(a) : lastOf(a);
        Point3d* startB = y ? lastOf(b) : firstOf(b);
        Point3d* endB = y ? firstOf(b) : lastOf(b);
        Point3d* startC = z ? lastOf(c) : firstOf(c);
        if (touch(endA, startB) && touch(endB, startC)) {
            r1 = x;
            r2 = y;
            r3 = z;
            return true;
        }
    }
    return false;
}

}  // namespace epCommonModel
