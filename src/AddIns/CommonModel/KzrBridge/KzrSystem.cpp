/*
 * Turns model entities into rigid bodies of one solver system, lets a solve move them, and copies
 * the solved placements back. The make functions look up or create a body and record the pair in
 * two maps, one by entity identifier and one by body. A solve then expects reset first and
 * setTemporaryGrounds after it, since reset releases the holds that the other sets. The push-back
 * functions read each body's solved state and mark the body as written, so an entity reached
 * through several operators is written once until the next reset.
 */
#include "AddIns/CommonModel/KzrBridge/KzrSystem.h"

#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/KzrBridge/KzrCurveData.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"

namespace epKzr {

using epCommonModel::Direction3d;
using epCommonModel::Point3d;
using epCommonModel::WorkPlane;

KzrApplicationData::~KzrApplicationData() = default;

KZRMPoint3d toKzr(const krLinear::Point& p) { return {p[0], p[1], p[2]}; }
KZRMVector3d toKzr(const krLinear::Vector& v) { return {v[0], v[1], v[2]}; }
krLinear::Point fromKzr(const KZRMPoint3d& p) { return krLinear::Point(p.x, p.y, p.z); }
krLinear::Vector fromKzr(const KZRMVector3d& v) { return krLinear::Vector(v.x, v.y, v.z); }

kr::Reference<KzrSystem> KzrSystem::create(epDC::DCGroup* group, epDC::DCEvaluationContext* context)
{
    return kr::Reference<KzrSystem>(new KzrSystem(group, context));
}

// The sibling cache is built first because the shape control manager gets a raw pointer to it;
// members are destroyed in reverse order, so the cache also outlives its user. The initialisers
// use the parameters, not m_group and m_context, which are declared last and not yet set at that
// point.
KzrSystem::KzrSystem(epDC::DCGroup* group, epDC::DCEvaluationContext* context)
    : m_siblings(std::make_unique<epCommonModel::SymmetricSiblingCache>(group)),
      m_shapeControl(std::make_unique<epCommonModel::ShapeControlManager>(
          group, context, m_siblings.get(), epCommonModel::ShapeControlManager::eCurveCheck)),
      m_group(group),
      m_context(context)
{
    m_kzr = KZRSystem::createKZRSystem();
    // A static of the solver's class, so the value holds for the whole process and not for this
    // system alone.
    KZRSystem::mLinTolerence = 1e-7;
}

// The outside system is cleared and deleted before the records, which this class owns. Reactors
// are not deleted here, because the outside system took them when they were attached.
KzrSystem::~KzrSystem()
{
    if (m_kzr) {
        m_kzr->clear();
        delete m_kzr;
    }
    for (auto& [body, data] : m_appData)
        delete data;
}

epKernel::Entity* KzrSystem::entityById(uint64_t id) const
{
    // Gives null without a group as well as for an identifier the group no longer knows, so
    // callers must test the result.
    return m_group ? m_group->getEntity(epKernel::EntityKey(id)) : nullptr;
}

KZRRigidBody* KzrSystem::getBody(const epKernel::Entity* entity) const
{
    if (!entity)
        return nullptr;
    auto it = m_bodyOfEntity.find(entity->getId());
    return it == m_bodyOfEntity.end() ? nullptr : it->second;
}

epKernel::Entity* KzrSystem::getEntity(KZRRigidBody* body) const
{
    auto it = m_entityOfBody.find(body);
    return it == m_entityOfBody.end() ? nullptr : entityById(it->second);
}

// Keeps both maps in step and starts the body as not yet written back. The make functions call
// getBody first, so an entity that already has a body does not get a second one.
void KzrSystem::addBodyEntPair(epKernel::Entity* entity, KZRRigidBody* body)
{
    if (!entity || !body)
        return;
    m_bodyOfEntity[entity->getId()] = body;
    m_entityOfBody[body] = entity->getId();
    m_movedBack[body] = false;
}

bool KzrSystem::bodyMovedBack(KZRRigidBody* body) const
{
    auto it = m_movedBack.find(body);
    return it != m_movedBack.end() && it->second;
}

// Takes ownership whatever the outcome: the first record for a body stays, and one that can't be
// stored is deleted at once. A caller must not use its pointer after the call.
void KzrSystem::setBodyApplicationData(KZRRigidBody* body, KzrApplicationData* data)
{
    if (!data)
        return;
    if (!body || m_appData.find(body) != m_appData.end()) {
        delete data;
        return;
    }
    m_appData[body] = data;
}

KzrApplicationData* KzrSystem::getBodyApplicationData(KZRRigidBody* body) const
{
    auto it = m_appData.find(body);
    return it == m_appData.end() ? nullptr : it->second;
}

void KzrSystem::attachBodyToReactor(KZRRigidBody* body, EPKZRReactor* reactor)
{
    if (!reactor)
        return;
    if (m_kzr->attachReactor(static_cast<KZRReactor*>(reactor), body) != kzrDone)
        return;  // the outside system deleted it
    // Recorded only after a successful attach, because reset calls every reactor in this map and a
    // refused one is already gone.
    m_reactors[body] = reactor;
}

bool KzrSystem::isShapeControl(epKernel::Entity* entity) { return m_shapeControl->isShapeControl(entity); }

void KzrSystem::reset(bool)
{
    for (auto& [body, back] : m_movedBack)
        back = false;
    for (auto& [body, data] : m_appData)
        data->reset();
    for (auto& [body, reactor] : m_reactors)
        reactor->reset();
    // All bodies are released before the grounded ones are fixed again. This order also drops the
    // temporary holds of the previous solve; the other way round, the grounded bodies would end up
    // free.
    for (auto& [body, id] : m_entityOfBody)
        body->setFixed(false, 0, 0);
    for (auto& [body, grounded] : m_grounded)
        body->setFixed(true, 0, 0);
}

// Fixes bodies for the coming solve only, without entering them in m_grounded, so the next reset
// releases them. Must run after reset, or its holds are lost.
void KzrSystem::setTemporaryGrounds(epDC::DCEvaluationContext* context)
{
    if (m_bodyOfEntity.empty() || !context)
        return;
    epDC::DCGroup* group = nullptr;
    // The first paired entity that still resolves supplies the group; identifiers of deleted
    // entities are passed over.
    for (auto& [id, body] : m_bodyOfEntity) {
        if (epKernel::Entity* e = entityById(id)) {
            group = epDC::DCGroup::getAsDCGroup(e->getMembership());
            break;
        }
    }
    if (group) {
        if (const kr::set<uint64_t>* modified = group->getModEvalList())
            for (uint64_t id : *modified) {
                // The list can name entities that take no part in this run; those have no body and
                // are ignored.
                auto it = m_bodyOfEntity.find(id);
                if (it != m_bodyOfEntity.end())
                    it->second->setFixed(true, 0, 0);
            }
    }
    kr::vector<epKernel::Entity*> dragged;
    context->getDraggedEntities(dragged);
    for (epKernel::Entity* e : dragged) {
        // Skipped, not a stop: the set's order says nothing about which
        // dragged entities take part.
        KZRRigidBody* body = getBody(e);
        if (!body)
            continue;
        if (Point3d* p = Point3d::getAsPoint3d(e)) {
            // The dragged point's own position is the target for its whole bundle. Moving and
            // fixing every member there keeps the points together; holding only the dragged one
            // would leave the others free to start elsewhere.
            const krLinear::Point at = p->evalPoint();
            kr::unordered_set<Point3d*> bundle;
            epCommonModel::Alg::getPointBundle(p, bundle);
            // Makes sure the dragged point itself is handled; as the bundle is a set, inserting it
            // twice does no harm.
            bundle.insert(p);
            for (Point3d* q : bundle) {
                if (KZRRigidBody* qb = getBody(q)) {
                    moveBodyToPoint(qb, at);
                    qb->setRepositioned(true);
                    qb->setFixed(true, 0, 0);
                }
            }
        } else if (auto* d = dynamic_cast<Direction3d*>(e)) {
            turnBodyToDirection(body, d->evalVector());
            body->setRepositioned(true);
            body->setFixed(true, 0, 0);
        }
    }
}

bool KzrSystem::checkCurveGroundIntegrity(FILE*) const { return true; }

void KzrSystem::printEntBodyMap(FILE* f) const
{
    if (!f)
        return;
    for (auto& [id, body] : m_bodyOfEntity) {
        epKernel::Entity* e = entityById(id);
        // The entity may have left the group while its body is still paired, so the name falls
        // back to a marker.
        std::fprintf(f, "   ent %ld %s body %ld grounded=%d\n", static_cast<long>(id),
                     e ? e->getType().getName().asChar() : "(deleted)", static_cast<long>(body->getId()),
                     body->isFixed() ? 1 : 0);
    }
}

void KzrSystem::printNeedGroundMap(FILE* f) const
{
    if (!f)
        return;
    std::fprintf(f, "need body map: \n");
    // Being in the map is what counts as grounded, so the printed flag is a constant 1.
    for (auto& [body, grounded] : m_grounded)
        std::fprintf(f, "   body %ld needs ground=%d\n", static_cast<long>(body->getId()), 1);
}

// ---- bodies ----

namespace {

// Pairs the body with its entity only once the solver has accepted it. On failure the output stays
// null and no map is touched, though the identifier drawn for the attempt is used up.
bool createBody(KzrSystem* system, epKernel::Entity* entity, const KZRMMatrix3d& frame, const KZRMPoint3d& ref,
                KZRRigidBody*& body)
{
    body = nullptr;
    KZRRigidBody* made = nullptr;
    if (system->getKzr()->createRigidBody(made, system->getNextId(), frame, ref) != kzrDone || !made)
        return false;
    body = made;
    system->addBodyEntPair(entity, body);
    return true;
}

KZRMPoint3d bodyOrigin(KZRRigidBody* body) { return KZRMPoint3d::kOrigin + body->getState().t().translation(); }

}  // namespace

// The position is read from the entity even when the body exists already, so the caller gets the
// model's current value and not the solver's. A new body has an unrotated frame placed at the
// point.
bool makePointBody(KzrSystem* system, Point3d* point, KZRRigidBody*& body, krLinear::Point& position)
{
    body = nullptr;
    if (!system || !point)
        return false;
    position = point->evalPoint();
    if ((body = system->getBody(point)))
        return true;
    KZRMMatrix3d frame;
    frame.setToTranslation(toKzr(position));
    return createBody(system, point, frame, toKzr(position), body);
}

// The body stands at the origin with its Z axis along the vector, so it carries the direction but
// not the length. The caller gets the full vector, and pushBackDirection restores the length
// later.
bool makeDirectionBody(KzrSystem* system, Direction3d* direction, KZRRigidBody*& body, krLinear::Vector& vector)
{
    body = nullptr;
    if (!system || !direction)
        return false;
    vector = direction->evalVector();
    if ((body = system->getBody(direction)))
        return true;
    KZRMMatrix3d frame;
    frameFromNormal(toKzr(vector).normal(), frame);
    return createBody(system, direction, frame, KZRMPoint3d::kOrigin, body);
}

bool makeWorkPlaneBody(KzrSystem* system, WorkPlane* plane, KZRRigidBody*& body)
{
    body = nullptr;
    if (!system || !plane)
        return false;
    if ((body = system->getBody(plane)))
        return true;
    const krLinear::Plane offset = plane->getOffsetPlane();
    const krLinear::Vector n(offset.normal);
    krLinear::Vector x;
    krLinear::Vector y;
    auto* u = dynamic_cast<Direction3d*>(plane->getUDirection());
    auto* v = dynamic_cast<Direction3d*>(plane->getVDirection());
    // Both directions are needed to take the axes from the plane. Otherwise any perpendicular pair
    // will do: with n = (0,0,1) and x = (1,0,0), the cross product gives y = (0,1,0).
    if (u && v) {
        x = u->evalVector();
        y = v->evalVector();
    } else {
        x = n.orthogonalVector();
        y = krLinear::cross(n, x);
    }
    KZRMMatrix3d frame;
    frame.setCoordSystem(toKzr(offset.point), toKzr(x).normal(), toKzr(y).normal(), toKzr(n));
    if (!createBody(system, plane, frame, KZRMPoint3d::kOrigin, body))
        return false;
    // Only records the need for ground; the body becomes fixed when reset next runs.
    system->setGrounded(body);
    return true;
}

// The frame is the identity, so the body says nothing about the curve's shape; that is left to the
// application data, which may be absent. The curve is grounded either way.
bool makeCurveBody(KzrSystem* system, epCommonModel::NurbsCurve* curve, epKernel::EvaluationContext* context,
                   KZRRigidBody*& body)
{
    body = nullptr;
    if (!system || !curve)
        return false;
    if ((body = system->getBody(curve)))
        return true;
    if (!createBody(system, curve, KZRMMatrix3d::kIdentity, KZRMPoint3d::kOrigin, body))
        return false;
    if (KzrApplicationData* data = makeCurveApplicationData(system, curve, context))
        system->setBodyApplicationData(body, data);
    system->setGrounded(body);
    return true;
}

// ---- write-back ----

namespace {

// The body to write into the entity now, or null.
KZRRigidBody* bodyToWrite(KzrSystem* system, epKernel::Entity* entity)
{
    if (!system || !entity)
        return nullptr;
    KZRRigidBody* body = system->getBody(entity);
    if (!body || system->bodyMovedBack(body))
        return nullptr;
    return body;
}

// Transforms a copy, because the argument is often one of the solver's shared axis constants.
KZRMVector3d imageOf(const KZRMMatrix3d& t, const KZRMVector3d& v) { return KZRMVector3d(v).transformBy(t); }

}  // namespace

void pushBackPoint(KzrSystem* system, Point3d* point)
{
    KZRRigidBody* body = bodyToWrite(system, point);
    if (!body)
        return;
    point->setPoint(fromKzr(bodyOrigin(body)));
    system->setBodyBack(body);
}

void pushBackDirection(KzrSystem* system, Direction3d* direction)
{
    KZRRigidBody* body = bodyToWrite(system, direction);
    if (!body)
        return;
    // The length is taken before the vector is overwritten. A direction (0,0,5) turned towards X
    // comes back as (5,0,0), as the solved axis itself has length 1.
    const double length = direction->evalVector().length();
    direction->setVector(fromKzr(imageOf(body->getState().t(), KZRMVector3d::kZAxis) * length));
    system->setBodyBack(body);
}

void pushBackWorkPlane(KzrSystem* system, WorkPlane* plane)
{
    KZRRigidBody* body = bodyToWrite(system, plane);
    if (!body)
        return;
    const KZRMMatrix3d t = body->getState().t();
    const KZRMPoint3d origin = bodyOrigin(body);
    const KZRMVector3d z = imageOf(t, KZRMVector3d::kZAxis);
    plane->setOffsetPlane(krLinear::Plane(fromKzr(origin), krLinear::Normal(fromKzr(z))));
    // Solved X and Y go to the U and V directions, the same order in which makeWorkPlaneBody built
    // the frame from them.
    if (auto* u = dynamic_cast<Direction3d*>(plane->getUDirection()))
        u->setVector(fromKzr(imageOf(t, KZRMVector3d::kXAxis)));
    if (auto* v = dynamic_cast<Direction3d*>(plane->getVDirection()))
        v->setVector(fromKzr(imageOf(t, KZRMVector3d::kYAxis)));
    system->setBodyBack(body);
}

// Empty when the operator is null or belongs to no group. Entities are looked up afresh by key on
// each call, so the result should not be kept across an evaluation.
kr::vector<IndexedOutput> indexedOutputs(const epDC::DCOperator* op, const krString::ConstantCString& role)
{
    kr::vector<IndexedOutput> out;
    epDC::DCGroup* group = op ? epDC::DCGroup::getAsDCGroup(op->getMembership()) : nullptr;
    if (!group)
        return out;
    for (auto it = op->getBeginOutputs(role); it != op->getEndOutputs(role); ++it)
        out.append(IndexedOutput{it->first.getIndex(), group->getEntity(epKernel::EntityKey(it->second))});
    return out;
}

// Drops the role indices but keeps null entries, so callers must check each one.
kr::vector<epKernel::Entity*> outputsUnder(const epDC::DCOperator* op, const krString::ConstantCString& role)
{
    kr::vector<epKernel::Entity*> out;
    for (const IndexedOutput& o : indexedOutputs(op, role))
        out.append(o.entity);
    return out;
}

// Outputs of another kind, or gone from the group, fail the cast and are skipped.
void pushBackPointOutputs(KzrSystem* system, epDC::DCOperator* op, const krString::ConstantCString& role)
{
    for (epKernel::Entity* e : outputsUnder(op, role))
        if (Point3d* p = Point3d::getAsPoint3d(e))
            pushBackPoint(system, p);
}

void pushBackDirectionOutputs(KzrSystem* system, epDC::DCOperator* op, const krString::ConstantCString& role)
{
    for (epKernel::Entity* e : outputsUnder(op, role))
        if (auto* d = dynamic_cast<Direction3d*>(e))
            pushBackDirection(system, d);
}

void pushBackWorkPlaneOutputs(KzrSystem* system, epDC::DCOperator* op, const krString::ConstantCString& role)
{
    for (epKernel::Entity* e : outputsUnder(op, role))
        if (auto* w = dynamic_cast<WorkPlane*>(e))
            pushBackWorkPlane(system, w);
}

// ---- repositioning ----

void moveBodyToPoint(KZRRigidBody* body, const krLinear::Point& p)
{
    if (!body)
        return;
    const KZRMVector3d c = body->getTransform().translation();
    KZRMMatrix3d shift;
    // The shift is the target minus the present place: from (1,0,0) to (3,0,0) it is (2,0,0). A
    // body already at the target gets a zero shift.
    shift.setToTranslation(toKzr(p).asVector() - c);
    body->transformBy(shift);
}

// Replaces the whole transform rather than adding a turn, so the body also ends at the origin,
// where makeDirectionBody puts direction bodies.
void turnBodyToDirection(KZRRigidBody* body, const krLinear::Vector& v)
{
    if (!body)
        return;
    KZRMMatrix3d frame;
    frameFromNormal(toKzr(v).normal(), frame);
    // Post-multiplied: M · (M⁻¹ · F) = F.
    body->transformBy(body->getTransform().inverse() * frame);
}

void frameFromNormal(const KZRMVector3d& normal, KZRMMatrix3d& frame)
{
    const KZRMVector3d axes[3] = {KZRMVector3d::kXAxis, KZRMVector3d::kYAxis, KZRMVector3d::kZAxis};
    // Crossing with an axis nearly parallel to the normal gives a vector too short to normalise
    // well, so the longest of the three products is kept. For a unit normal their squared lengths
    // add up to 2, so the longest is at least 2/3. With normal (1,0,0), the X product is zero and
    // the Y product (0,0,1) wins; Z only ties and does not replace it.
    KZRMVector3d x = normal.crossProduct(axes[0]);
    for (int i = 1; i < 3; ++i) {
        const KZRMVector3d c = normal.crossProduct(axes[i]);
        if (c.lengthSqrd() > x.lengthSqrd())
            x = c;
    }
    x.normalize();
    frame.setCoordSystem(KZRMPoint3d::kOrigin, x, normal.crossProduct(x), normal);
}

}  // namespace epKzr
