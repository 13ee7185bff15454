/*
 * Keeps a smooth curve running through a sequence of points, with optional tangent and curvature
 * directions at those points. Points, directions and the result curve hang off the operator as
 * outputs whose role index ties them together, while the per-point constraint infos are inputs
 * under the same index. An evaluation reads the points, builds or updates the computation held in
 * m_compute, solves it, writes the spline to the result curve and the solved values back to points
 * and directions. m_graphChanged forces a rebuild, and clearing m_compute has the same effect.
 * During a drag, a cache entity holds the starting values that each update goes back to.
 */
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"

#include <algorithm>

#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Intersect.h"
#include "Base/Utility/UnorderedSet.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Type.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

epDC::Role ccRole(const krString::ConstantCString& name, int index)
{
    return epDC::Role(name, index, true);
}

// The drag cache is data of the operator, not a computed result.
epDC::Role ccCacheRole()
{
    return epDC::Role(ModelCache::s_roleCachedData, 0, false);
}

// A missing modification list or a missing entity counts as not modified, so callers can pass
// lookup results without testing them.
bool ccModified(const kr::set<uint64_t>* mods, const epKernel::Entity* e)
{
    return mods && e && mods->contains(e->getId());
}

}  // namespace

// Gives the registration code and the member descriptor below reach to m_periodic, by offset for
// the schema and by reference for the setter.
struct ConstrainedCurveAccess {
    static int64_t periodicOffset() { return CM_MEMBER_OFFSET(ConstrainedCurveOperator, m_periodic); }
    static bool& periodic(ConstrainedCurveOperator& op) { return op.m_periodic; }
};

namespace {

// The first revision hands the value read to setPeriodic.
class CCPeriodicSetterDesc : public epKernel::ExplicitMemberDesc {
public:
    using ExplicitMemberDesc::ExplicitMemberDesc;
    // The base class reads the value straight into the member at the registered offset, which
    // would bypass setPeriodic. The value is therefore picked up from the member, the old one put
    // back, and the new one passed through the setter.
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        auto* op = dynamic_cast<ConstrainedCurveOperator*>(entity);
        if (!op)
            return;
        bool& member = ConstrainedCurveAccess::periodic(*op);
        const bool before = member;
        ExplicitMemberDesc::readData(reader, entity);
        const bool read = member;
        // Without putting the old value back, setPeriodic would compare the new value with itself
        // and find no change to act on.
        member = before;
        op->setPeriodic(read);
    }
    using MemberDescBase::readData;
};

}  // namespace

// Keeps the closed flag; a restore that changes it is reported by txnModify.
class ConstrainedCurveOperator::ConstrainedCurveOperatorTxnState
    : public CMTxnState<ConstrainedCurveOperator::ConstrainedCurveOperatorTxnState, ConstrainedCurveOperator,
                        PointSequenceOperator::PointSequenceOperatorTxnState> {
public:
    void take(const ConstrainedCurveOperator& op) { m_periodic = op.m_periodic; }
    // Exchanging the two values, rather than copying, leaves the replaced one in this state, so
    // the same state can serve the opposite step. The restored mark has to be set before
    // txnModify, which reads it.
    void swapWith(ConstrainedCurveOperator& op)
    {
        if (m_periodic != op.m_periodic) {
            std::swap(m_periodic, op.m_periodic);
            op.m_periodicRestored = true;
        }
        // Runs even when the flag is equal, because txnModify also drops the computation, which
        // may rest on values from before the restore.
        op.txnModify();
    }

private:
    bool m_periodic = false;
};

ConstrainedCurveOperator::ConstrainedCurveOperator() : PointSequenceOperator(true)
{
    // Both constructors have to install the creator; an operator without it would not have its
    // closed flag kept in this transaction state.
    defineTxnStateCreator(&ConstrainedCurveOperatorTxnState::create);
}

ConstrainedCurveOperator::ConstrainedCurveOperator(epKernel::IPFContext& context) : PointSequenceOperator(true, context)
{
    defineTxnStateCreator(&ConstrainedCurveOperatorTxnState::create);
}

ConstrainedCurveOperator::~ConstrainedCurveOperator() = default;

// Registers two schema revisions of the same member at the same offset. Revision 1 goes through
// the setter descriptor, revision 2 reads and writes the member directly. If the type itself can't
// be registered, no schema is added.
bool ConstrainedCurveOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<ConstrainedCurveOperator, true>(addIn, CMType::ConstrainedCurveOperator))
        return false;
    const epKernel::Type* boolType = epKernel::TypeRegistry::get()->getType("Bool");
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<ConstrainedCurveOperator>(1, 2, false);
    r1->addMember(new CCPeriodicSetterDesc(krString::CString("m_periodic"), boolType,
                                           ConstrainedCurveAccess::periodicOffset(), -1,
                                           kCMStoredFlags | epKernel::kMemberHasSet));
    kr::Reference<epKernel::MemberDescHelper> r2 = cmSchema<ConstrainedCurveOperator>(2, 4, true);
    r2->addExplicitMemDesc("m_periodic", "Bool", ConstrainedCurveAccess::periodicOffset(), -1, kCMStoredFlags);
    return true;
}

bool registerConstrainedCurveTypes(epKernel::AddIn* addIn)
{
    return ConstrainedCurveOperator::registerType(addIn);
}

CM_DEFINE_TYPE(ConstrainedCurveOperator, PointSequenceOperator::type())
CM_DEFINE_CREATE_ENTITY(ConstrainedCurveOperator)
CM_DEFINE_CLONE(ConstrainedCurveOperator)

kr::Reference<ConstrainedCurveOperator> ConstrainedCurveOperator::create(epKernel::Group* group, int flags)
{
    return cmCreate<ConstrainedCurveOperator>(group, flags);
}

ConstrainedCurveOperator* ConstrainedCurveOperator::getAsConstrainedCurveOperator(epKernel::Entity* e)
{
    return dynamic_cast<ConstrainedCurveOperator*>(e);
}

// Takes the first operator found among the entity's predecessors. An entity shared by several
// curves yields just one of them, and an entity with none yields null.
ConstrainedCurveOperator* ConstrainedCurveOperator::getOperatorForEntity(const epKernel::Entity* e)
{
    kr::vector<ConstrainedCurveOperator*> ops;
    cmPredecessorOps(e, nullptr, ops);
    return ops.empty() ? nullptr : ops[0];
}

void ConstrainedCurveOperator::deepCopy(epKernel::CloneContext& context)
{
    PointSequenceOperator::deepCopy(context);
}

// ---- points, tangents, curvatures ----

int ConstrainedCurveOperator::numPoints() const
{
    // Counts links, whatever they lead to, by walking them. The point lists below skip links that
    // don't lead to a Point3d, so they can be shorter than this count.
    int n = 0;
    for (auto it = getBeginOutputs(s_rolePoint), end = getEndOutputs(s_rolePoint); it != end; ++it)
        ++n;
    return n;
}

Point3d* ConstrainedCurveOperator::getPoint(int index) const
{
    return dynamic_cast<Point3d*>(getOutputEntity(ccRole(s_rolePoint, index)));
}

// Returns the first point in link order that lies within the tolerance, so of two coincident
// points the earlier link wins.
Point3d* ConstrainedCurveOperator::getPoint(const krLinear::Point& position, double tolerance) const
{
    for (auto it = getBeginOutputs(s_rolePoint), end = getEndOutputs(s_rolePoint); it != end; ++it)
        if (auto* p = dynamic_cast<Point3d*>(getOutputEntity(it->first)))
            if (krLinear::equivalent(p->evalPoint(), position, tolerance))
                return p;
    return nullptr;
}

Point3d* ConstrainedCurveOperator::getFirstPoint() const
{
    return getPoint(0);
}

Point3d* ConstrainedCurveOperator::getLastPoint() const
{
    return getPoint(numPoints() - 1);
}

// Returns the place in the walk over the links, not the index stored in the role. With links
// walked as 0, 1, 3, the last point gives 2 here but 3 from getPointIndex; the two agree only
// while the indices run without gaps. Null or foreign points give -1.
int ConstrainedCurveOperator::getIndex(Point3d* point) const
{
    if (!point)
        return -1;
    int i = 0;
    for (auto it = getBeginOutputs(s_rolePoint), end = getEndOutputs(s_rolePoint); it != end; ++it, ++i)
        if (it->second == point->getId())
            return i;
    return -1;
}

// Searches from the point's side and returns the stored role index of the first link to this
// operator, or -1 if there is none.
int ConstrainedCurveOperator::getPointIndex(Point3d* point) const
{
    // The point's own links are few; the operator's are as many as its points.
    int index = -1;
    cmForEachPredecessor(point, [&](const epDC::Role& role, epKernel::Entity* pred) {
        if (index < 0 && pred == this && role.getName() == s_rolePoint)
            index = role.getIndex();
    });
    return index;
}

// Looks at tangents only, so a curvature direction gives null. The null test up front matters: a
// point without a tangent also yields null in the loop and would otherwise match.
Point3d* ConstrainedCurveOperator::getPointForDirection(Direction3d* direction) const
{
    if (!direction)
        return nullptr;
    const int n = numPoints();
    for (int i = 0; i < n; ++i)
        if (getTangentForPointIndex(i) == direction)
            return getPoint(i);
    return nullptr;
}

Direction3d* ConstrainedCurveOperator::getTangentForPointIndex(int index) const
{
    return dynamic_cast<Direction3d*>(getOutputEntity(ccRole(s_roleTangent, index)));
}

Direction3d* ConstrainedCurveOperator::getCurvatureForPointIndex(int index) const
{
    return dynamic_cast<Direction3d*>(getOutputEntity(ccRole(s_roleCurvature, index)));
}

ConstrainedCurvePointInfo* ConstrainedCurveOperator::getGeoInfoForPoint(int index) const
{
    return dynamic_cast<ConstrainedCurvePointInfo*>(getInputEntity(ccRole(names::roleInfo, index)));
}

// The info is linked as an input, unlike points and directions. Code that renumbers or removes it
// must therefore work on predecessor links, as adjustRoleIndices does.
ConstrainedCurvePointInfo* ConstrainedCurveOperator::createGeoInfoForPoint(int index)
{
    kr::Reference<ConstrainedCurvePointInfo> info = ConstrainedCurvePointInfo::create(getMembership(), 6);
    if (info.isNull())
        return nullptr;
    setInput(ccRole(names::roleInfo, index), info.get());
    return info.get();
}

NurbsCurve* ConstrainedCurveOperator::getResultCurve() const
{
    return dynamic_cast<NurbsCurve*>(getOutputEntity(ccRole(s_roleResult, 0)));
}

NurbsCurve* ConstrainedCurveOperator::createResultCurve()
{
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(getMembership(), 6);
    if (curve.isNull())
        return nullptr;
    curve->setUniqueName(krString::IString(u"Constrained Curve"));
    setOutput(ccRole(s_roleResult, 0), curve.get());
    return curve.get();
}

void ConstrainedCurveOperator::getPointList(kr::vector<krLinear::Point>& out)
{
    getInputPointList(out);
}

// The list is packed: a link that isn't a Point3d leaves no hole. createCachedCBS and evaluate use
// the place in the list as the point's role index, so the two must agree.
void ConstrainedCurveOperator::getInputPointList(kr::vector<krLinear::Point>& out)
{
    out.clear();
    for (auto it = getBeginOutputs(s_rolePoint), end = getEndOutputs(s_rolePoint); it != end; ++it)
        if (auto* p = dynamic_cast<Point3d*>(getOutputEntity(it->first)))
            out.push_back(p->evalPoint());
}

void ConstrainedCurveOperator::getInputPointList(epKernel::Occurrence* occurrence,
                                                 std::vector<epKernel::EntityOccurrence<Point3d>>& out)
{
    out.clear();
    for (auto it = getBeginOutputs(s_rolePoint), end = getEndOutputs(s_rolePoint); it != end; ++it)
        if (auto* p = dynamic_cast<Point3d*>(getOutputEntity(it->first)))
            out.push_back(epKernel::EntityOccurrence<Point3d>(occurrence, p));
}

void ConstrainedCurveOperator::getInputPointList(kr::vector<kr::Reference<Point3d>>& out)
{
    out.clear();
    for (auto it = getBeginOutputs(s_rolePoint), end = getEndOutputs(s_rolePoint); it != end; ++it)
        if (auto* p = dynamic_cast<Point3d*>(getOutputEntity(it->first)))
            out.push_back(kr::Reference<Point3d>(p));
}

// On failure the vector is left as it was, so callers must look at the return value before using
// it.
bool ConstrainedCurveOperator::getOutputDirection(epDC::Role role, krLinear::Vector& vector)
{
    epKernel::Entity* e = getOutputEntity(role);
    auto* d = dynamic_cast<Direction3d*>(e);
    if (!d)
        return false;
    vector = d->evalVector();
    return true;
}

// Tangents are held on output links even when they constrain the curve, so the input value is read
// from there too.
bool ConstrainedCurveOperator::getInputTangent(epDC::Role role, krLinear::Vector& vector)
{
    return getOutputDirection(role, vector);
}

bool ConstrainedCurveOperator::getInputCurvature(epDC::Role role, krLinear::Vector& vector)
{
    return getOutputDirection(role, vector);
}

namespace {

// Stores the role index beside each vector, since not every point needs a direction. Tangents on
// points 0 and 3 give two entries, marked 0 and 3, and the place in the list says nothing about
// the point. Without a group the list stays empty.
template <class Op>
void ccDirectionList(const Op& op, const krString::ConstantCString& role, kr::vector<IndexedVector>& out)
{
    out.clear();
    out.reserve(op.getNumOutputs(role));
    epKernel::Group* group = op.getMembership();
    if (!group)
        return;
    for (auto it = op.getBeginOutputs(role), end = op.getEndOutputs(role); it != end; ++it)
        if (auto* d = dynamic_cast<Direction3d*>(group->getEntity(epKernel::EntityKey(it->second))))
            out.push_back(IndexedVector(it->first.getIndex(), d->evalVector()));
}

}  // namespace

void ConstrainedCurveOperator::getTangentList(kr::vector<IndexedVector>& out) const
{
    ccDirectionList(*this, s_roleTangent, out);
}

void ConstrainedCurveOperator::getTangentList(kr::vector<IndexedVector>& out)
{
    // The cast selects the const overload; a plain call would come back to this function without
    // end.
    static_cast<const ConstrainedCurveOperator*>(this)->getTangentList(out);
}

void ConstrainedCurveOperator::getCurvatureList(kr::vector<IndexedVector>& out) const
{
    ccDirectionList(*this, s_roleCurvature, out);
}

// A real change drops the computation, so the next evaluation builds it anew with the new closed
// flag instead of updating the old one.
void ConstrainedCurveOperator::setPeriodic(bool periodic)
{
    if (!cmSetRecorded(*this, m_periodic, periodic))
        return;
    clearCache();
    modified(epKernel::Entity::eValue);
}

// ---- the computation ----

void ConstrainedCurveOperator::clearCache()
{
    m_compute = kr::Reference<ConstrainedCurveCompute>();
}

// Builds a fresh computation from the given positions and the current directions, but doesn't
// solve it. The caller has to call solve before reading results, and drop the computation if that
// fails.
void ConstrainedCurveOperator::createCachedCBS(const kr::vector<krLinear::Point>& positions)
{
    m_compute = kr::Reference<ConstrainedCurveCompute>(new ConstrainedCurveCompute());
    const int n = static_cast<int>(positions.size());
    for (int i = 0; i < n; ++i) {
        m_compute->addThroughPnt(positions[i]);
        krLinear::Vector v(0.0, 0.0, 0.0);
        if (getInputTangent(ccRole(s_roleTangent, i), v))
            m_compute->addTangentConstraint(i, v, true);
        if (getInputCurvature(ccRole(s_roleCurvature, i), v))
            m_compute->addCurvatureConstraint(i, v);
    }
    // Test tangent on point 1, applied only with three or more points so that this point is never
    // the last. Axis 1 with length 1.0 gives (0, 1, 0); an axis outside 0 to 2 adds nothing. It
    // comes after the tangents from the graph.
    if (n > 2 && m_testTangentAxis >= 0 && m_testTangentAxis <= 2) {
        const double l = m_testTangentLength;
        const krLinear::Vector t(m_testTangentAxis == 0 ? l : 0.0, m_testTangentAxis == 1 ? l : 0.0,
                                 m_testTangentAxis == 2 ? l : 0.0);
        m_compute->addTangentConstraint(1, t, true);
    }
    m_compute->setClosed(m_periodic);
}

// Reuses the computation if it is present and the graph hasn't changed, otherwise builds and
// solves one for this request. In the second case temporary is true and the caller must clear the
// cache once it has its answer. On false nothing is left in m_compute.
bool ConstrainedCurveOperator::ensureComputation(bool& temporary)
{
    temporary = false;
    if (!m_compute.isNull() && !m_graphChanged)
        return true;
    kr::vector<krLinear::Point> positions;
    getInputPointList(positions);
    createCachedCBS(positions);
    krNUX::nuxCompactSpline scratch;
    if (!m_compute->solve(scratch)) {
        clearCache();
        return false;
    }
    // Resetting the flag loses no rebuild: the callers drop the temporary computation, and
    // evaluate also rebuilds when m_compute is null.
    m_graphChanged = false;
    temporary = true;
    return true;
}

bool ConstrainedCurveOperator::evalTangent(int index, krLinear::Vector& out)
{
    bool temporary = false;
    if (!ensureComputation(temporary))
        return false;
    // The value has to be fetched before the temporary computation is released.
    const bool ok = m_compute->computeTangent(index, out);
    if (temporary)
        clearCache();
    return ok;
}

bool ConstrainedCurveOperator::evalCurvature(int index, krLinear::Vector& out)
{
    bool temporary = false;
    if (!ensureComputation(temporary))
        return false;
    const bool ok = m_compute->computeCurvature(index, out);
    if (temporary)
        clearCache();
    return ok;
}

// Puts the computation back to the values stored when the drag began, so each drag step starts
// from the same curve and doesn't add to the previous step's result. Without a drag cache the
// computation stays as the last evaluation left it.
void ConstrainedCurveOperator::setUpCachedData()
{
    ConstrainedCurveCache* cache = getDragCache();
    if (!cache || m_compute.isNull())
        return;
    for (int i = 0; i < static_cast<int>(cache->points.size()); ++i)
        m_compute->modifyPosition(i, cache->points[i]);
    for (const IndexedVector& t : cache->tangents)
        m_compute->modifyTangent(t.first, t.second);
    for (const IndexedVector& k : cache->curvatures)
        m_compute->modifyCurvature(k.first, k.second);
    m_compute->setClosed(m_periodic);
    // The spline itself is not used; the solve is run for the state it leaves in the computation
    // before new values are applied.
    krNUX::nuxCompactSpline scratch;
    m_compute->solve(scratch);
}

// Decides for each point what is held and what is read again. The kind is the highest order held:
// -1 none, 0 position, 1 also tangent, 2 also curvature. The order names the value to reread from
// the graph: -1 none, 0 position, 1 tangent.
void ConstrainedCurveOperator::getFloatControl(int count, kr::vector<FloatControl>& out)
{
    out.clear();
    epDC::DCGroup* group = getDCGroup();
    if (!group)
        return;
    epKernel::EvaluationContext* context = group->getEvaluationContext(nullptr, nullptr);
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    // Points start out floating. They are held in position instead when the context asks for an
    // all-fit evaluation, or when a drag cache exists with its flag unset.
    int defaultKind = -1;
    if (dc && dc->getAllFit())
        defaultKind = 0;
    else if (ConstrainedCurveCache* cache = getDragCache(); cache && !cache->flag)
        defaultKind = 0;
    const kr::set<uint64_t>* mods = group->getModEvalList();
    const bool resultModified = ccModified(mods, getResultCurve());
    SymmetricSiblingCache siblings(group);
    ShapeControlManager shape(group, context, &siblings, ShapeControlManager::eCurveCheck);
    for (int i = 0; i < count; ++i) {
        FloatControl fc{defaultKind, -1};
        ConstrainedCurvePointInfo* info = getGeoInfoForPoint(i);
        if (Direction3d* tangent = getTangentForPointIndex(i)) {
            // A tangent without an info gets one here, with tangent constraint 1, so this query
            // can add an entity and an input link to the graph.
            if (!info) {
                info = createGeoInfoForPoint(i);
                if (info)
                    info->setTangentConstraint(static_cast<ConstrainedCurvePointInfo::EConstraintType>(1));
            }
            if (ccModified(mods, tangent))
                fc.order = 1;
        }
        Point3d* point = getPoint(i);
        // An open curve holds its two ends in position: with five points, 0 and 4. A closed curve
        // has no ends, so its points keep the default.
        if (!m_periodic && (i == 0 || i == count - 1))
            fc.kind = 0;
        if (info) {
            // The value 2 in an info overrides both the default and the end rule, and the highest
            // order is tested first because holding it includes the lower ones. An end point with
            // curvature constraint 2 thus becomes kind 2, not 0. Only a point still at -1 is then
            // checked for being a shape control.
            if (info->getCurvatureConstraint() == 2)
                fc.kind = 2;
            else if (info->getTangentConstraint() == 2)
                fc.kind = 1;
            else if (info->getPositionConstraint() == 2)
                fc.kind = 0;
            else if (fc.kind < 0 && !shape.isShapeControl(point))
                fc.kind = 0;
        } else if (fc.kind < 0 && !shape.isShapeControl(point)) {
            fc.kind = 0;
        }
        // Comes after the tangent test on purpose: if both the tangent and the point changed, the
        // position is the one reread. A modified result curve makes all points reread their
        // positions.
        if (resultModified || ccModified(mods, point))
            fc.order = 0;
        out.push_back(fc);
    }
}

// Kind 1 fixes orders 0 and 1 and lets order 2 float; kind -1 lets all three float. Each order is
// set explicitly, so nothing remains from an earlier evaluation.
void ConstrainedCurveOperator::applyFloating(int index, int kind)
{
    // An order floats when the kind does not fix it.
    for (int order = 0; order <= 2; ++order)
        m_compute->setFloating(index, order, order > kind);
}

// Copies the current graph value of one order into the computation. Order -1 falls to the default
// case and keeps what the computation has, as does a missing direction. The position index is
// checked because it may come from the caller's fixed list.
void ConstrainedCurveOperator::reread(int index, int order, const kr::vector<krLinear::Point>& positions)
{
    krLinear::Vector v(0.0, 0.0, 0.0);
    switch (order) {
    case 0:
        if (index >= 0 && index < static_cast<int>(positions.size()))
            m_compute->modifyPosition(index, positions[index]);
        break;
    case 1:
        if (getInputTangent(ccRole(s_roleTangent, index), v))
            m_compute->modifyTangent(index, v);
        break;
    case 2:
        if (getInputCurvature(ccRole(s_roleCurvature, index), v))
            m_compute->modifyCurvature(index, v);
        break;
    default:
        break;
    }
}

bool ConstrainedCurveOperator::setOutputCurve(const krString::ConstantCString& roleName,
                                              const krNUX::nuxCompactSpline& spline)
{
    // Only the first link under the role is used. No link is a failure, while a link to something
    // other than a NurbsCurve changes nothing and still returns true.
    auto it = getBeginOutputs(roleName);
    if (it == getEndOutputs(roleName))
        return false;
    // Unrecorded: undo and redo restore the points, which makes the group
    // compute the curve again.
    if (auto* curve = dynamic_cast<NurbsCurve*>(getOutputEntity(it->first))) {
        epKernel::TxnHelper& txn = epKernel::TxnHelper::instance();
        txn.suppress();
        curve->replaceSpline(spline);
        // Must match the suppress above, or later changes would go unrecorded as well.
        txn.unsuppress();
    }
    return true;
}

bool ConstrainedCurveOperator::evaluate(epKernel::EvaluationContext* context)
{
    kr::vector<CCFixedElem> none;
    return evaluate(context, none);
}

// Returns false outside a DCGroup, with fewer than two points, or when a solve fails. Entries in
// fixed override the float control worked out for their points, but take effect only when an
// existing computation is updated; with kind 0 or more they also exempt a point from the repair at
// the end.
bool ConstrainedCurveOperator::evaluate(epKernel::EvaluationContext* context, kr::vector<CCFixedElem>& fixed)
{
    if (!epDC::DCGroup::isDCGroup(getMembership()))
        return false;
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    kr::vector<krLinear::Point> positions;
    getInputPointList(positions);
    const int n = static_cast<int>(positions.size());
    if (n < 2)
        return false;

    // The old computation is reused only if its parameter count fits the points. A closed curve
    // may have one more: with 5 points, 5 or 6 parameters are accepted when closed, but only 5
    // when open.
    bool rebuild = true;
    if (!m_compute.isNull() && !m_graphChanged) {
        kr::vector<double> parameters;
        m_compute->getParameters(parameters);
        const int count = static_cast<int>(parameters.size());
        rebuild = !(count == n || (m_periodic && count == n + 1));
    }
    kr::Reference<ConstrainedCurveStateCache> previous;
    if (rebuild) {
        createCachedCBS(positions);
        m_graphChanged = false;
    } else {
        // The snapshot has to be taken before the computation is touched, since it is compared
        // with the solved state later to see whether the result curve needs replacing.
        previous = ConstrainedCurveStateCache::create(m_compute.get());
        // The order matters: first back to the values of the drag start, then the floating flags,
        // then the current graph values on top. Resetting later would overwrite the values just
        // reread.
        setUpCachedData();
        kr::vector<FloatControl> control;
        getFloatControl(n, control);
        // Starts true only for a closed curve in a drag, and stays true only if no point other
        // than the dragged one is held. Then nothing would pin the curve, and one more point is
        // fixed below.
        bool keepOneFixed = getPeriodic() && dc && dc->isDrag();
        auto* draggedPoint = dc ? dynamic_cast<Point3d*>(dc->getDraggedEnt()) : nullptr;
        const int dragged = draggedPoint ? getPointIndex(draggedPoint) : -1;
        for (int i = 0; i < static_cast<int>(control.size()); ++i) {
            const FloatControl fc = control[i];
            applyFloating(i, fc.kind);
            krLinear::Vector k(0.0, 0.0, 0.0);
            // Float control never asks for order 2, so a held curvature is read here. It is
            // skipped when the position is being reread.
            if (fc.kind == 2 && fc.order != 0 && getInputCurvature(ccRole(s_roleCurvature, i), k))
                m_compute->modifyCurvature(i, k);
            if (fc.kind >= 0 && i != dragged)
                keepOneFixed = false;
            reread(i, fc.order, positions);
        }
        // Fixes the position of the point farthest from the dragged one. Squared distances are
        // enough to compare: 1, 9 and 4 pick the second. The strict test keeps the first of equals
        // and rules out the dragged point, whose distance is 0; if all points coincide, none is
        // fixed.
        if (keepOneFixed && dragged >= 0) {
            const krLinear::Point from = draggedPoint->evalPoint();
            double farthest = 0.0;
            int index = -1;
            for (int i = 0; i < n; ++i) {
                const double d = (positions[i] - from).length2();
                if (d > farthest) {
                    farthest = d;
                    index = i;
                }
            }
            if (index >= 0)
                m_compute->setFloating(index, 0, false);
        }
        // Applied last so that the caller's wishes win. A kind outside -1 to 2 leaves the floating
        // flags alone but still rereads the value.
        for (const CCFixedElem& f : fixed) {
            if (f.kind >= -1 && f.kind <= 2)
                applyFloating(f.index, f.kind);
            reread(f.index, f.order, positions);
        }
    }

    // Needed for a reused computation without a drag cache, where nothing else on this path has
    // passed on the closed flag.
    m_compute->setClosed(m_periodic);
    krNUX::nuxCompactSpline spline;
    // A failed solve leaves before the result curve, the points and the directions are written.
    if (!m_compute->solve(spline))
        return false;
    kr::Reference<ConstrainedCurveStateCache> current = ConstrainedCurveStateCache::create(m_compute.get());
    bool result = true;
    // After a rebuild there is no snapshot and the curve is always written. After an update it is
    // written only if the solved state differs from the one before.
    if (previous.isNull() || !previous->match(m_compute.get()))
        result = setOutputCurve(s_roleResult, spline);

    // Floating points and directions take the values the solution gave them, so the graph stays in
    // step with the curve.
    for (int i = 0; i < n; ++i) {
        krLinear::Point p(0.0, 0.0, 0.0);
        if (Point3d* point = getPoint(i); point && current->getPosition(i, p))
            point->setPoint(p);
        krLinear::Vector v(0.0, 0.0, 0.0);
        if (Direction3d* t = getTangentForPointIndex(i); t && current->getTangent(i, v))
            t->setVector(v);
        if (Direction3d* k = getCurvatureForPointIndex(i); k && current->getCurvature(i, v))
            k->setVector(v);
    }

    // The repair moves points after the solve, so the curve just written no longer fits them. A
    // new computation is built from the repaired positions and solved; if that fails it is
    // dropped, so that a later evaluation can't reuse it.
    if (repairMirrorConstrainedShapePoints(fixed)) {
        getInputPointList(positions);
        createCachedCBS(positions);
        krNUX::nuxCompactSpline repaired;
        if (!m_compute->solve(repaired)) {
            clearCache();
            return false;
        }
        m_graphChanged = false;
        result = setOutputCurve(s_roleResult, repaired);
    }
    return result;
}

// Puts points back onto their planes and mirror partners back into symmetry after the solve.
// Returns true if any point was set, which makes evaluate solve again.
bool ConstrainedCurveOperator::repairMirrorConstrainedShapePoints(kr::vector<CCFixedElem>& fixed)
{
    epDC::DCGroup* group = getDCGroup();
    if (!group)
        return false;
    bool changed = false;
    kr::unordered_set<Point3d*> visited;
    const int n = numPoints();
    for (int i = 0; i < n; ++i) {
        Point3d* point = getPoint(i);
        if (!point || visited.find(point) != visited.end())
            continue;
        visited.insert(point);
        // A point the caller holds at kind 0 or above is not used as a starting point for the
        // repair.
        const bool held = std::any_of(fixed.begin(), fixed.end(),
                                      [&](const CCFixedElem& f) { return f.index == i && f.kind >= 0; });
        if (held)
            continue;
        // One walk over the point's links finds its plane and tells whether
        // it has mirror partners at all.
        PointOnPlaneOperator* onPlane = nullptr;
        bool mirrored = false;
        cmForEachPredecessor(point, [&](const epDC::Role&, epKernel::Entity* pred) {
            if (!onPlane)
                onPlane = dynamic_cast<PointOnPlaneOperator*>(pred);
            mirrored = mirrored || dynamic_cast<SymmetricOperator*>(pred);
        });
        // The plane takes precedence: a point with a plane operator is projected and its mirror
        // links are not followed. The change is reported even if the point already lay on the
        // plane, so such a curve is solved a second time.
        if (onPlane) {
            if (WorkPlane* plane = onPlane->getPlane()) {
                point->setPoint(krLinear::project(point->evalPoint(), plane->getBasePlane()));
                changed = true;
            }
            continue;
        }
        if (!mirrored)
            continue;
        SymmetricSiblings family(group, point, true);
        const unsigned ops = family.sizeOfOps();
        for (unsigned k = 0; k < ops; ++k) {
            auto* mirror = dynamic_cast<MirrorOperator*>(family.getOp(k));
            // The family can hold operators that join other members, so only those with this point
            // on one of their sides are taken.
            if (!mirror || (mirror->getFirstSide() != point && mirror->getOtherSide() != point))
                continue;
            auto* other = dynamic_cast<Point3d*>(mirror->getOtherEntity(point));
            // Partners that don't belong to this curve are left alone.
            if (!other || getPointIndex(other) < 0)
                continue;
            krLinear::Point a = point->evalPoint();
            krLinear::Point b = other->evalPoint();
            if (mirror->forceMirror(a, b)) {
                point->setPoint(a);
                other->setPoint(b);
                changed = true;
            }
            // The pair has been dealt with from this side, so the outer loop must not start from
            // the partner again.
            visited.insert(other);
        }
    }
    return changed;
}

// ---- graph maintenance ----

void ConstrainedCurveOperator::adjustRoleIndices(const epDC::Role& role, ERoleChange change)
{
    // Tangents, curvatures and infos find their point by index alone, so only a change among the
    // point links requires them to be renumbered.
    if (!(role.getName() == s_rolePoint))
        return;
    epDC::DCGroup* group = getDCGroup();
    if (!group)
        return;
    const int k = role.getIndex();
    if (change == eRoleAdded) {
        // Makes room at the new index. With a point inserted at 2, the companions of the old point
        // 2 have to follow it to 3, or they would attach to the new point.
        group->shiftSuccRoleIndexUp(this, s_roleTangent, k);
        group->shiftSuccRoleIndexUp(this, s_roleCurvature, k);
        group->shiftPredRoleIndexUp(this, names::roleInfo, k);
        return;
    }
    // Removing a link moves the later ones down by itself.
    const bool remove = change == eRoleRemoved;
    for (const krString::ConstantCString* name : {&s_roleTangent, &s_roleCurvature}) {
        // If point 2 goes and has a tangent, removing that link closes the gap. If it has none,
        // there is no link to remove and the later ones, from 3 on, must be shifted explicitly.
        // Doing both would move them twice.
        if (remove && getOutputEntity(ccRole(*name, k)))
            removeOutput(ccRole(*name, k));
        else
            group->shiftSuccRoleIndexDown(this, *name, k + 1);
    }
    if (remove && getInputEntity(ccRole(names::roleInfo, k)))
        removeInput(ccRole(names::roleInfo, k));
    else
        group->shiftPredRoleIndexDown(this, names::roleInfo, k + 1);
}

// Adds the entities that must go along with the given one. A point takes its tangent, curvature
// and info, a tangent takes the curvature at its index, and the result curve takes the operator
// itself. An entity linked under none of these roles adds nothing.
void ConstrainedCurveOperator::getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids)
{
    if (!entity)
        return;
    const uint64_t id = entity->getId();
    auto indexUnder = [&](const krString::ConstantCString& name) {
        for (auto it = getBeginOutputs(name), end = getEndOutputs(name); it != end; ++it)
            if (it->second == id)
                return it->first.getIndex();
        return -1;
    };
    auto add = [&](epKernel::Entity* e) {
        if (e)
            ids.insert(e->getId());
    };
    const int asPoint = indexUnder(s_rolePoint);
    if (asPoint >= 0) {
        // The companions are looked up before the point link is removed, because the removal
        // renumbers the later links and the same index could then name another point's companions.
        add(getTangentForPointIndex(asPoint));
        add(getCurvatureForPointIndex(asPoint));
        add(getGeoInfoForPoint(asPoint));
        removeOutput(ccRole(s_rolePoint, asPoint));
    }
    const int asTangent = indexUnder(s_roleTangent);
    if (asTangent >= 0)
        add(getCurvatureForPointIndex(asTangent));
    if (indexUnder(s_roleResult) >= 0)
        ids.insert(getId());
}

// Stores the current points, tangents and curvatures as the base that setUpCachedData returns to.
// An older cache is dropped first, so a second drag doesn't start from outdated values. If no
// cache can be created, the operator is left without one.
void ConstrainedCurveOperator::setupDragCache()
{
    transact(1);
    dropDragCache();
    epDC::DCGroup* group = getDCGroup();
    kr::Reference<ConstrainedCurveCache> cache = ConstrainedCurveCache::create(group, 6);
    if (cache.isNull())
        return;
    getPointList(cache->points);
    getTangentList(cache->tangents);
    getCurvatureList(cache->curvatures);
    setOutput(ccCacheRole(), cache.get());
}

// Removes the entity from its group rather than only unlinking it from the operator.
void ConstrainedCurveOperator::dropDragCache()
{
    epKernel::Entity* cache = getOutputEntity(ccCacheRole());
    epDC::DCGroup* group = getDCGroup();
    if (cache && group)
        group->removeEntity(cache);
}

bool ConstrainedCurveOperator::hasDragCache()
{
    return getDragCache() != nullptr;
}

ConstrainedCurveCache* ConstrainedCurveOperator::getDragCache() const
{
    return dynamic_cast<ConstrainedCurveCache*>(getOutputEntity(ccCacheRole()));
}

// With true, the next evaluation or tangent or curvature query builds a new computation instead of
// updating the old one. The flag is reset once that has happened.
void ConstrainedCurveOperator::setGraphChanged(bool changed)
{
    m_graphChanged = changed;
}

void ConstrainedCurveOperator::txnModify()
{
    // The computation was built from values that may just have been restored, so it is dropped.
    // The restored mark is cleared after the value change is posted, so one restore posts it once;
    // if modification isn't allowed now, the mark waits for a later call.
    if (canDoModification(true)) {
        clearCache();
        if (m_periodicRestored) {
            modified(epKernel::Entity::eValue);
            m_periodicRestored = false;
        }
    }
    PointSequenceOperator::txnModify();
}

// ---- test hooks ----

void ConstrainedCurveOperator::testForceUpdate()
{
    modified(epKernel::Entity::eValue);
}

// An axis of 0 to 2 selects x, y or z and starts again at length 1.0; -1 turns the test tangent
// off and keeps the length. createCachedCBS reads both values.
void ConstrainedCurveOperator::setTestAxis(int axis)
{
    m_testTangentAxis = axis;
    if (axis >= 0)
        m_testTangentLength = 1.0;
    testForceUpdate();
}

void ConstrainedCurveOperator::testNoTangentConstraint()
{
    setTestAxis(-1);
}

void ConstrainedCurveOperator::testXTangentConstraint()
{
    setTestAxis(0);
}

void ConstrainedCurveOperator::testYTangentConstraint()
{
    setTestAxis(1);
}

void ConstrainedCurveOperator::testZTangentConstraint()
{
    setTestAxis(2);
}

void ConstrainedCurveOperator::testIncreaseTangentLength()
{
    // Steps add up until an axis is chosen again: two increases after choosing x give (1.05, 0,
    // 0).
    m_testTangentLength += 0.025;
    testForceUpdate();
}

void ConstrainedCurveOperator::testDecreaseTangentLength()
{
    m_testTangentLength -= 0.025;
    testForceUpdate();
}

}  // namespace epCommonModel
