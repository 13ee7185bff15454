/*
 * Builds the data-only cache entities and the operator base that turns points and tangents into a
 * curve. A cache is set up the same way by each of its constructors. The operator keeps no lists
 * of its own: setPtsAndTans writes points and directions into the design-capture group as inputs
 * under roles, and the getters read them back from there. getPointSequenceCreator goes the other
 * way, from a curve over its predecessor edges to the operator.
 */
#include "AddIns/CommonModel/Core/ModelCaches.h"

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"

namespace epCommonModel {

const krString::ConstantCString& ModelCache::s_roleCachedData = names::roleCachedData;
const krString::ConstantCString& PointSequenceOperator::s_rolePoint = names::rolePoint;
const krString::ConstantCString& PointSequenceOperator::s_roleTangent = names::roleTangent;
const krString::ConstantCString& PointSequenceOperator::s_roleCurvature = names::roleCurvature;
const krString::ConstantCString& PointSequenceOperator::s_roleResult = names::roleResult;

// ---- ModelCache -------------------------------------------------------------------------

ModelCache::ModelCache()
{
    makeCache();
}

ModelCache::ModelCache(epKernel::IPFContext& context) : ModelEntity(context)
{
    makeCache();
}

// The point is not used; such a cache starts out just like a default one.
ModelCache::ModelCache(const krLinear::Point&)
{
    makeCache();
}

ModelCache::~ModelCache() = default;

// Shared by the constructors so that no way of making a cache leaves one of these settings out.
// The state class is an alias of ModelEntity's, so it holds the work flag and no cached data.
void ModelCache::makeCache()
{
    defineTxnStateCreator(&ModelCacheTxnState::create);
    setTransactable(false);
    setTransient(true);
    setVolatile(true);
}

bool ModelCache::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<ModelCache, false>(addIn, CMType::ModelCache))
        return false;
    cmSchema<ModelCache>(0, 2, true);
    return true;
}

CM_DEFINE_TYPE(ModelCache, ModelEntity::type())

// ---- ConstrainedCurveCache --------------------------------------------------------------

ConstrainedCurveCache::ConstrainedCurveCache()
{
    // Runs after the ModelCache constructor has made its own call. The alias again leads to
    // ModelEntity's state, so points, tangents, curvatures and flag are not part of it.
    defineTxnStateCreator(&ConstrainedCurveCacheTxnState::create);
}

ConstrainedCurveCache::ConstrainedCurveCache(epKernel::IPFContext& context) : ModelCache(context)
{
    defineTxnStateCreator(&ConstrainedCurveCacheTxnState::create);
}

ConstrainedCurveCache::~ConstrainedCurveCache() = default;

bool ConstrainedCurveCache::registerType(epKernel::AddIn* addIn)
{
    // The second template argument is true here and false for the other two types of this file,
    // which define no createEntity.
    if (!cmRegisterType<ConstrainedCurveCache, true>(addIn, CMType::ConstrainedCurveCache))
        return false;
    cmSchema<ConstrainedCurveCache>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(ConstrainedCurveCache, ModelCache::type())

kr::Reference<ConstrainedCurveCache> ConstrainedCurveCache::create(epKernel::Group* group, int flags)
{
    return cmCreate<ConstrainedCurveCache>(group, flags);
}

CM_DEFINE_CREATE_ENTITY(ConstrainedCurveCache)

// ---- PointSequenceOperator --------------------------------------------------------------

PointSequenceOperator::PointSequenceOperator()
{
    defineTxnStateCreator(&PointSequenceOperatorTxnState::create);
}

PointSequenceOperator::PointSequenceOperator(epKernel::IPFContext& context) : GeometricOperator(context)
{
    defineTxnStateCreator(&PointSequenceOperatorTxnState::create);
}

PointSequenceOperator::PointSequenceOperator(bool simultaneous) : GeometricOperator(simultaneous)
{
    defineTxnStateCreator(&PointSequenceOperatorTxnState::create);
}

PointSequenceOperator::PointSequenceOperator(bool simultaneous, epKernel::IPFContext& context)
    : GeometricOperator(simultaneous, context)
{
    defineTxnStateCreator(&PointSequenceOperatorTxnState::create);
}

PointSequenceOperator::~PointSequenceOperator() = default;

bool PointSequenceOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<PointSequenceOperator, false>(addIn, CMType::PointSequenceOperator))
        return false;
    cmSchema<PointSequenceOperator>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(PointSequenceOperator, GeometricOperator::type())

void PointSequenceOperator::setPtsAndTans(const kr::vector<krLinear::Point>& points,
                                          const kr::vector<IndexedVector>& tangents)
{
    // An operator outside a design-capture group has nowhere to put its inputs, so the call then
    // changes nothing.
    auto* group = dynamic_cast<epDC::DCGroup*>(getMembership());
    if (!group)
        return;
    // The operator itself is passed over if it is in its own kill list; it must survive to receive
    // the new inputs below.
    for (epKernel::Entity* e : group->getKillList(this))
        if (e != this)
            group->removeEntity(e);
    // Points are appended in the order given, which is the order inputPoints walks them in later.
    for (const krLinear::Point& p : points)
        pushBackInput(s_rolePoint, Point3d::create(p, group, 6).get());
    // A tangent goes in at its own index, not at the next free one: tangents (0, a) and (3, b)
    // take indices 0 and 3 and leave 1 and 2 without a tangent.
    for (const IndexedVector& t : tangents)
        insertInput(epDC::Role(s_roleTangent, t.first, true), Direction3d::create(t.second, group, 6).get());
    // Equal iterators mean the role has no output yet. A curve that is already there is kept, so
    // whatever refers to it still finds the same entity.
    if (getBeginOutputs(s_roleResult) == getEndOutputs(s_roleResult)) {
        kr::Reference<NurbsCurve> curve = NurbsCurve::create(group, 6);
        curve->setUniqueName(krString::IString(u"Curve"));
        setOutput(epDC::Role(s_roleResult, 0, true), curve.get());
    }
}

void PointSequenceOperator::setPtsAndTans(const kr::vector<krLinear::Point>& points,
                                          const kr::vector<krLinear::Vector>& tangents)
{
    // Position becomes index: three vectors are stored at 0, 1 and 2. The indexed overload is
    // virtual, so an override of it also serves this call.
    kr::vector<IndexedVector> indexed;
    for (int k = 0; k < static_cast<int>(tangents.size()); ++k)
        indexed.push_back(IndexedVector(k, tangents[k]));
    setPtsAndTans(points, indexed);
}

void PointSequenceOperator::getPointList(kr::vector<krLinear::Point>& out)
{
    getInputPointList(out);
}

kr::vector<Point3d*> PointSequenceOperator::inputPoints() const
{
    // Inputs that are missing or no Point3d are skipped, so a place in the result equals the role
    // index only while there are no such gaps. The pointers are borrowed and nothing is retained
    // for the caller.
    kr::vector<Point3d*> points;
    for (auto it = getBeginInputs(s_rolePoint); it != getEndInputs(s_rolePoint); ++it)
        if (auto* p = dynamic_cast<Point3d*>(getInputEntity(it->first)))
            points.push_back(p);
    return points;
}

void PointSequenceOperator::getInputPointList(kr::vector<krLinear::Point>& out)
{
    out.clear();
    for (Point3d* p : inputPoints())
        out.push_back(p->evalPoint());
}

void PointSequenceOperator::getInputPointList(epKernel::Occurrence* occurrence,
                                              std::vector<epKernel::EntityOccurrence<Point3d>>& out)
{
    out.clear();
    // Each point is paired with the caller's occurrence and is not evaluated here.
    for (Point3d* p : inputPoints())
        out.push_back(epKernel::EntityOccurrence<Point3d>(occurrence, p));
}

void PointSequenceOperator::getTangentList(kr::vector<IndexedVector>& out)
{
    out.clear();
    // An upper bound, since inputs that are no Direction3d are left out. The index returned is the
    // one in the role, so (0, a) and (3, b) come back with 0 and 3.
    out.reserve(getNumInputs(s_roleTangent));
    for (auto it = getBeginInputs(s_roleTangent); it != getEndInputs(s_roleTangent); ++it)
        if (auto* d = dynamic_cast<Direction3d*>(getInputEntity(it->first)))
            out.push_back(IndexedVector(it->first.getIndex(), d->evalVector()));
}

bool PointSequenceOperator::getInputTangent(epDC::Role role, krLinear::Vector& vector)
{
    // On false the caller's vector is left as it was.
    auto* d = dynamic_cast<Direction3d*>(getInputEntity(role));
    if (!d)
        return false;
    vector = d->evalVector();
    return true;
}

// Predecessors in the group's order; the operator that produces the curve is
// among them.
PointSequenceOperator* getPointSequenceCreator(NurbsCurve* curve)
{
    // A null curve and a curve outside a design-capture group both end in a null result.
    auto* group = curve ? dynamic_cast<epDC::DCGroup*>(curve->getMembership()) : nullptr;
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(curve, begin, end);
    // The second member of an edge is the key of the predecessor. A key that resolves to nothing,
    // or to another kind of entity, fails the cast and the search goes on.
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
        if (auto* op = dynamic_cast<PointSequenceOperator*>(group->getEntity(epKernel::EntityKey(edge->second))))
            return op;
    return nullptr;
}

PointSequenceOperator* getPointSequenceCreator(const epKernel::EntityOccurrence<NurbsCurve>& curve)
{
    return getPointSequenceCreator(curve.getEntity());
}

}  // namespace epCommonModel
