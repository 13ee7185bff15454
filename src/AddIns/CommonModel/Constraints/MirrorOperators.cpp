/*
 * Records in the graph that two entities mirror each other about a work plane. setOperands links
 * the siblings and then the plane as outputs of the operator, and the static finders walk from an
 * entity back to the operators that hold it to reach the partner. When one side is deleted, the
 * kill-list methods add the partner, the operator and a plane nobody else holds. Evaluation only
 * checks the group; positions change solely through forceMirror and mirrorTransform, which the
 * caller has to invoke.
 */
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"

#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"
#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"

namespace epCommonModel {

const krString::ConstantCString& SymmetricOperator::s_roleSymmetricSibling = names::roleSymmetricSibling;
const krString::ConstantCString& MirrorOperator::s_roleSymmetryPlane = names::roleSymmetryPlane;

// ---- SymmetricOperator ----

SymmetricOperator::SymmetricOperator() : GeometricOperator(true)
{
    // Both constructors do this, so an operator built from an IPFContext gets the same kind of
    // transaction state as a new one.
    defineTxnStateCreator(&SymmetricOperatorTxnState::create);
}

SymmetricOperator::SymmetricOperator(epKernel::IPFContext& context) : GeometricOperator(true, context)
{
    defineTxnStateCreator(&SymmetricOperatorTxnState::create);
}

SymmetricOperator::~SymmetricOperator() = default;

bool SymmetricOperator::registerType(epKernel::AddIn* addIn)
{
    // The schema is set up only after the type itself has been registered.
    if (!cmRegisterType<SymmetricOperator, false>(addIn, CMType::SymmetricOperator))
        return false;
    cmSchema<SymmetricOperator>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(SymmetricOperator, GeometricOperator::type())

bool SymmetricOperator::evaluate(epKernel::EvaluationContext*)
{
    // Succeeds whenever the operator sits in a DCGroup; the siblings are neither read nor
    // compared.
    return epDC::DCGroup::isDCGroup(getMembership());
}

// ---- MirrorOperator ----

MirrorOperator::MirrorOperator() = default;
MirrorOperator::MirrorOperator(epKernel::IPFContext& context) : SymmetricOperator(context) {}
MirrorOperator::~MirrorOperator() = default;

CM_DEFINE_DECLARATION(MirrorOperator, SymmetricOperator)

void MirrorOperator::setPlane(WorkPlane* plane)
{
    // A null plane is ignored and does not clear the one already set.
    if (plane)
        setOutput(epDC::Role(s_roleSymmetryPlane, 0, true), plane);
}

WorkPlane* MirrorOperator::getPlane() const
{
    // Null when there is no such output or it is not a WorkPlane; haveMirrorError reports either
    // as an error.
    return dynamic_cast<WorkPlane*>(getOutputEntity(epDC::Role(s_roleSymmetryPlane, 0, true)));
}

epKernel::Entity* MirrorOperator::getFirstSide() const
{
    return getOutputEntity(epDC::Role(s_roleSymmetricSibling, 0, true));
}

epKernel::Entity* MirrorOperator::getOtherSide() const
{
    return getOutputEntity(epDC::Role(s_roleSymmetricSibling, 1, true));
}

epKernel::Entity* MirrorOperator::getOtherEntity(epKernel::Entity* e) const
{
    epKernel::Entity* first = getFirstSide();
    // With sides A and B, A gives B and B gives A. A null e gives A as well.
    return e && e == first ? getOtherSide() : first;
}

// Leaves both points alone by default; the point mirror overrides it with the real correction.
bool MirrorOperator::forceMirror(krLinear::Point&, krLinear::Point&)
{
    return false;
}

// Does nothing by default, like the overload below; the constrained-curve mirror overrides both.
void MirrorOperator::mirrorTransform(NurbsCurve*) {}
void MirrorOperator::mirrorTransform(krLinear::Point&) {}

void MirrorOperator::setSiblings(epKernel::Entity* first, epKernel::Entity* second, bool compute)
{
    if (compute) {
        // The order of the two calls sets the sides: the first one pushed is what getFirstSide
        // reads at index 0. This expects an operator that has no siblings yet.
        pushBackOutput(s_roleSymmetricSibling, first);
        pushBackOutput(s_roleSymmetricSibling, second);
    } else {
        // Here the indices are given outright, 0 for the first side and 1 for the other.
        setOutput(epDC::Role(s_roleSymmetricSibling, 0, false), first);
        setOutput(epDC::Role(s_roleSymmetricSibling, 1, false), second);
    }
}

void MirrorOperator::getFellows(epKernel::Entity* e, kr::vector<epKernel::Entity*>& out) const
{
    out.clear();
    // The partner is looked up from e about this operator's plane, not read from this operator's
    // own sides. If the operator has no plane, the null filter accepts a mirror about any plane.
    if (epKernel::Entity* partner = getMirroredEnt(e, getPlane()))
        out.append(partner);
}

// Adds the operator's outputs to those that die with it, leaving out what ids already holds.
// Entries are appended, so out keeps what it had.
void MirrorOperator::getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out)
{
    // Has to come before the loop, which walks the m_succBegin to m_succEnd range.
    setUpIters();
    epDC::DCGroup* g = getDCGroup();
    if (!g)
        return;
    for (const epDC::DCEdge* edge = m_succBegin; edge != m_succEnd; ++edge) {
        if (ids.contains(edge->second))
            continue;
        epKernel::Entity* e = g->getEntity(epKernel::EntityKey(edge->second));
        if (!e)
            continue;
        // When two mirrors share a plane, deleting one leaves the plane in place because the other
        // still precedes it. The plane goes along only if this operator is its sole predecessor.
        if (edge->first.getName() == s_roleSymmetryPlane) {
            // A plane that another operator also holds stays.
            bool onlyOurs = true;
            cmForEachPredecessor(e, [&](const epDC::Role&, epKernel::Entity* pred) {
                if (pred != this)
                    onlyOurs = false;
            });
            if (!onlyOurs)
                continue;
        }
        out.push_back(e);
    }
}

// Carries a deletion across: killing one side also kills its partner, and the operator too, since
// the relation means nothing with a side gone.
void MirrorOperator::getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids)
{
    kr::vector<epKernel::Entity*> fellows;
    getFellows(entity, fellows);
    for (epKernel::Entity* f : fellows)
        if (!ids.contains(f->getId()))
            ids.insert(f->getId());
    if (!ids.contains(getId()))
        ids.insert(getId());
}

void MirrorOperator::releaseDesignBlocks(const kr::set<uint64_t>& ids)
{
    epDC::DCGroup* g = getDCGroup();
    epKernel::Entity* sides[2] = {getFirstSide(), getOtherSide()};
    // Nothing is released unless at least one sibling is in ids, so deleting only the operator
    // keeps the design blocks' inputs.
    if (!g || !((sides[0] && ids.contains(sides[0]->getId())) || (sides[1] && ids.contains(sides[1]->getId()))))
        return;
    // Both sides are released even if only one is in ids, because the partner is deleted with it.
    for (epKernel::Entity* side : sides) {
        if (!side)
            continue;
        // Collected first: dropping an input changes the edge lists.
        std::vector<std::pair<DesignBlockOperator*, epDC::Role>> links;
        const epDC::DCEdge* begin = nullptr;
        const epDC::DCEdge* end = nullptr;
        g->getSuccessorIterators(side, begin, end);
        // A design block that uses the side shows up among its successors. The edge's role is kept
        // with the block, as removeInput needs it to tell which input to drop.
        for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
            if (auto* block = dynamic_cast<DesignBlockOperator*>(g->getEntity(epKernel::EntityKey(edge->second))))
                links.emplace_back(block, edge->first);
        for (auto& link : links)
            link.first->removeInput(link.second);
    }
}

epKernel::Entity* MirrorOperator::getMirroredEnt(const epKernel::Entity* e, const WorkPlane* plane)
{
    epKernel::Entity* found = nullptr;
    // The walk does not stop at a match, so a later operator overwrites an earlier one.
    // getMirroredOp keeps the first instead, and with two mirrors about the same plane the two
    // finders can answer for different operators.
    cmForEachPredecessor(e, [&](const epDC::Role&, epKernel::Entity* pred) {
        auto* op = dynamic_cast<MirrorOperator*>(pred);
        if (!op || (plane && op->getPlane() != plane))
            return;
        found = op->getFirstSide() == e ? op->getOtherSide() : op->getFirstSide();
    });
    return found;
}

bool MirrorOperator::isMirrored(const epKernel::Entity* e, const WorkPlane* plane)
{
    // Asks for a partner, not just an operator: a mirror whose other side is missing does not
    // count.
    return getMirroredEnt(e, plane) != nullptr;
}

MirrorOperator* MirrorOperator::getMirroredOp(const epKernel::Entity* e, const WorkPlane* plane)
{
    MirrorOperator* found = nullptr;
    cmForEachPredecessor(e, [&](const epDC::Role&, epKernel::Entity* pred) {
        auto* op = dynamic_cast<MirrorOperator*>(pred);
        if (!found && op && (!plane || op->getPlane() == plane))
            found = op;
    });
    return found;
}

int MirrorOperator::getAllMirroredOps(const epKernel::Entity* e, kr::vector<MirrorOperator*>& out)
{
    cmPredecessorOps(e, nullptr, out);
    return static_cast<int>(out.size());
}

// Looks for a mirror operator that has e as one of its sides and hands its plane to
// dropMirrorOnThis. An entity outside a DCGroup is left as it is.
void MirrorOperator::breakMirroring(epKernel::Entity* e, WorkPlane* plane)
{
    epDC::DCGroup* g = cmDCGroupOf(e);
    if (!g)
        return;
    kr::vector<epKernel::Entity*> pool;
    g->getSimPool(e, pool);
    for (epKernel::Entity* member : pool) {
        auto* op = dynamic_cast<MirrorOperator*>(member);
        // The pool can hold mirrors of other entities, so only those with e as a side are
        // considered.
        if (!op || (op->getFirstSide() != e && op->getOtherSide() != e))
            continue;
        if (plane && op->getPlane() != plane)
            continue;
        // The operator's own plane is passed on, so a null argument becomes the plane of the first
        // match. The loop ends here because pool was gathered before the drop and may no longer
        // fit the graph.
        FindMirroredEntities::dropMirrorOnThis(op->getPlane(), e);
        return;
    }
}

namespace {

// Fills out with the mirror operators of the frame, or of the whole group when f is null. Without
// a group the list is empty, so haveMirrorError says false and countMirroring says 0.
void collectMirrors(epDC::DCGroup* g, epDC::DCFrame* f, kr::vector<MirrorOperator*>& out)
{
    out.clear();
    if (!g)
        return;
    if (f) {
        // The frame holds ids, which are resolved through the group; an id that yields no mirror
        // operator is passed over.
        for (auto it = f->getSetStart(); it != f->getSetEnd(); ++it)
            if (auto* op = dynamic_cast<MirrorOperator*>(g->getEntity(epKernel::EntityKey(*it))))
                out.append(op);
        return;
    }
    kr::vector<epKernel::Entity*> all;
    g->getAllEntities(all);
    for (epKernel::Entity* e : all)
        if (auto* op = dynamic_cast<MirrorOperator*>(e))
            out.append(op);
}

}  // namespace

bool MirrorOperator::haveMirrorError(epDC::DCGroup* group, epDC::DCFrame* frame)
{
    kr::vector<MirrorOperator*> ops;
    collectMirrors(group, frame, ops);
    for (MirrorOperator* op : ops)
        if (!op->getPlane() || !op->getFirstSide() || !op->getOtherSide())
            return true;
    return false;
}

int MirrorOperator::countMirroring(epDC::DCGroup* group, epDC::DCFrame* frame)
{
    kr::vector<MirrorOperator*> ops;
    collectMirrors(group, frame, ops);
    return static_cast<int>(ops.size());
}

// ---- the kinds of sibling ----

MirrorPointPlaneOperator::~MirrorPointPlaneOperator() = default;
MirrorDirectionPlaneOperator::~MirrorDirectionPlaneOperator() = default;
MirrorNurbsCurvePlaneOperator::~MirrorNurbsCurvePlaneOperator() = default;
MirrorCoincidentCurvePointOperator::~MirrorCoincidentCurvePointOperator() = default;
MirrorConstrainedCurvePlaneOperator::~MirrorConstrainedCurvePlaneOperator() = default;

CM_DEFINE_DECLARATION(MirrorPointPlaneOperator, MirrorOperator)
CM_DEFINE_DECLARATION(MirrorDirectionPlaneOperator, MirrorOperator)
CM_DEFINE_DECLARATION(MirrorNurbsCurvePlaneOperator, MirrorOperator)
CM_DEFINE_DECLARATION(MirrorCoincidentCurvePointOperator, MirrorOperator)
CM_DEFINE_DECLARATION(MirrorConstrainedCurvePlaneOperator, MirrorOperator)

void MirrorPointPlaneOperator::setOperands(Point3d* a, Point3d* b, WorkPlane* plane)
{
    // A null operand leaves the operator untouched, so it is never linked halfway. The other
    // setOperands methods keep the same rule.
    if (!a || !b || !plane)
        return;
    setSiblings(a, b, true);
    setPlane(plane);
}

bool MirrorPointPlaneOperator::forceMirror(krLinear::Point& a, krLinear::Point& b)
{
    WorkPlane* plane = getPlane();
    if (!plane)
        return false;
    // Each point is split into its foot on the base plane and its offset from that foot. The two
    // are mirror images when the feet coincide and the offsets cancel out.
    const krLinear::Plane base = plane->getBasePlane();
    const krLinear::Point fa = krLinear::project(a, base);
    const krLinear::Point fb = krLinear::project(b, base);
    const krLinear::Vector da = a - fa;
    const krLinear::Vector db = b - fb;
    // Within 1e-6 the pair counts as mirrored already, and returning false tells the caller that
    // nothing moved.
    if (krLinear::distance(fa, fb) < 1e-6 && (da + db).length() < 1e-6)
        return false;
    // Both points share the correction: the feet meet halfway and the offsets are averaged with
    // opposite signs. About the plane z = 0, a = (0,0,3) and b = (2,0,-1) give m = (1,0,0) and d =
    // (0,0,4), hence a = (1,0,2) and b = (1,0,-2). Two points at equal height on the same side
    // give d = 0 and both land on the plane.
    const krLinear::Point m = fa + 0.5 * (fb - fa);
    const krLinear::Vector d = da - db;
    a = m + 0.5 * d;
    b = m - 0.5 * d;
    return true;
}

void MirrorDirectionPlaneOperator::setOperands(Direction3d* a, Direction3d* b, WorkPlane* plane)
{
    if (!a || !b || !plane)
        return;
    setSiblings(a, b, true);
    setPlane(plane);
}

void MirrorNurbsCurvePlaneOperator::setOperands(NurbsCurve* a, NurbsCurve* b, WorkPlane* plane)
{
    if (!a || !b || !plane)
        return;
    setSiblings(a, b, true);
    setPlane(plane);
}

void MirrorNurbsCurvePlaneOperator::getSimultaneousKillList(kr::set<uint64_t>& ids,
                                                            kr::vector<epKernel::Entity*>& out)
{
    // The design blocks let go first, while the siblings are still linked to this operator and can
    // be found through it.
    releaseDesignBlocks(ids);
    MirrorOperator::getSimultaneousKillList(ids, out);
}

void MirrorCoincidentCurvePointOperator::setOperands(CoincidentCurvePointOperator* a,
                                                     CoincidentCurvePointOperator* b, WorkPlane* plane)
{
    if (!a || !b || !plane)
        return;
    // The siblings here are operators themselves, so they are linked without computing.
    setSiblings(a, b, false);
    setPlane(plane);
}

void MirrorCoincidentCurvePointOperator::getSimultaneousKillList(kr::set<uint64_t>& ids,
                                                                 kr::vector<epKernel::Entity*>& out)
{
    releaseDesignBlocks(ids);
    MirrorOperator::getSimultaneousKillList(ids, out);
}

void MirrorConstrainedCurvePlaneOperator::setOperands(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                                      WorkPlane* plane)
{
    if (!a || !b || !plane)
        return;
    setSiblings(a, b, false);
    // Reaches the override below, which links the plane without computing as well.
    setPlane(plane);
}

void MirrorConstrainedCurvePlaneOperator::setPlane(WorkPlane* plane)
{
    if (plane)
        setOutput(epDC::Role(s_roleSymmetryPlane, 0, false), plane);
}

WorkPlane* MirrorConstrainedCurvePlaneOperator::getPlane() const
{
    return MirrorOperator::getPlane();
}

void MirrorConstrainedCurvePlaneOperator::mirrorTransform(NurbsCurve* curve)
{
    WorkPlane* plane = getPlane();
    // Changes the curve in place, about the base plane. MirrorBehavior::addedEntity reflects new
    // copies about the offset plane instead.
    if (curve && plane)
        curve->mirror(plane->getBasePlane());
}

void MirrorConstrainedCurvePlaneOperator::mirrorTransform(krLinear::Point& p)
{
    WorkPlane* plane = getPlane();
    if (!plane)
        return;
    const krLinear::Point foot = krLinear::project(p, plane->getBasePlane());
    // Goes as far beyond the foot as p was in front of it: about z = 0, (1,2,3) has its foot at
    // (1,2,0) and becomes (1,2,-3). A point on the plane stays where it is.
    p = foot + (foot - p);
}

}  // namespace epCommonModel
