// The constraint bridge's solver system: one outside solver system for one
// evaluation run (or one whole drag), in which every point, direction,
// work plane and curve that takes part is a rigid body. Results are
// written back into the entities once per solve.
//
// Entities are held by identifier and fetched through the group on every
// use: an operator evaluated during a solve may delete or replace some.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"
#include "kzr/Kzr.h"

namespace epKernel {
class Entity;
}
namespace epDC {
class DCGroup;
class DCOperator;
}
namespace epCommonModel {
class Direction3d;
class NurbsCurve;
class Point3d;
class ShapeControlManager;
class SymmetricSiblingCache;
class WorkPlane;
}  // namespace epCommonModel

namespace epKzr {

class EPKZRReactor;

// A body's record of what its entity needs during a solve.
class CURVEWRIGHT_API KzrApplicationData {
public:
    virtual ~KzrApplicationData();
    virtual void reset() {}
};

class CURVEWRIGHT_API KzrSystem : public epDC::DCSolverState {
public:
    static kr::Reference<KzrSystem> create(epDC::DCGroup* group, epDC::DCEvaluationContext* context);

    KZRSystem* getKzr() const { return m_kzr; }
    epDC::DCEvaluationContext* getContext() const { return m_context; }
    epDC::DCGroup* getGroup() const { return m_group; }
    int getNextId() { return m_nextId++; }
    int getPairCount() const { return int(m_bodyOfEntity.size()); }

    KZRRigidBody* getBody(const epKernel::Entity* entity) const;
    // Null when the body has no pair or its entity has left the group.
    epKernel::Entity* getEntity(KZRRigidBody* body) const;
    void addBodyEntPair(epKernel::Entity* entity, KZRRigidBody* body);

    bool bodyMovedBack(KZRRigidBody* body) const;
    void setBodyBack(KZRRigidBody* body) { m_movedBack[body] = true; }
    void unsetBodyBack(KZRRigidBody* body) { m_movedBack[body] = false; }

    // The system owns the record; a second record for a body is deleted.
    void setBodyApplicationData(KZRRigidBody* body, KzrApplicationData* data);
    KzrApplicationData* getBodyApplicationData(KZRRigidBody* body) const;
    // The outside system takes the reactor.
    void attachBodyToReactor(KZRRigidBody* body, EPKZRReactor* reactor);

    void setGrounded(KZRRigidBody* body) { m_grounded[body] = true; }
    bool isGrounded(KZRRigidBody* body) const { return m_grounded.find(body) != m_grounded.end(); }
    bool isShapeControl(epKernel::Entity* entity);

    // Before every solve: nothing written back yet, records and reactors
    // cleared, only the grounded bodies fixed.
    void reset(bool drag);
    // Holds what the user drags or has just edited.
    void setTemporaryGrounds(epDC::DCEvaluationContext* context);
    bool checkCurveGroundIntegrity(FILE* f) const;
    // The identifiers of the run's operators the system was set up for.
    void setRunKey(kr::vector<uint64_t> key) { m_runKey = std::move(key); }
    const kr::vector<uint64_t>& getRunKey() const { return m_runKey; }
    void printEntBodyMap(FILE* f) const;
    void printNeedGroundMap(FILE* f) const;

protected:
    KzrSystem(epDC::DCGroup* group, epDC::DCEvaluationContext* context);
    ~KzrSystem() override;

private:
    epKernel::Entity* entityById(uint64_t id) const;

    KZRSystem* m_kzr = nullptr;
    kr::unordered_map<uint64_t, KZRRigidBody*> m_bodyOfEntity;
    kr::unordered_map<KZRRigidBody*, uint64_t> m_entityOfBody;
    kr::unordered_map<KZRRigidBody*, bool> m_movedBack;
    kr::unordered_map<KZRRigidBody*, KzrApplicationData*> m_appData;
    kr::unordered_map<KZRRigidBody*, EPKZRReactor*> m_reactors;
    kr::unordered_map<KZRRigidBody*, bool> m_grounded;
    std::unique_ptr<epCommonModel::SymmetricSiblingCache> m_siblings;
    std::unique_ptr<epCommonModel::ShapeControlManager> m_shapeControl;
    int m_nextId = 1;
    kr::vector<uint64_t> m_runKey;
    epDC::DCGroup* m_group = nullptr;
    epDC::DCEvaluationContext* m_context = nullptr;
};

// Conversions between the model's and the solver's value types.
CURVEWRIGHT_API KZRMPoint3d toKzr(const krLinear::Point& p);
CURVEWRIGHT_API KZRMVector3d toKzr(const krLinear::Vector& v);
CURVEWRIGHT_API krLinear::Point fromKzr(const KZRMPoint3d& p);
CURVEWRIGHT_API krLinear::Vector fromKzr(const KZRMVector3d& v);

// Body of the entity, made when missing; false when the solver refuses it.
CURVEWRIGHT_API bool makePointBody(KzrSystem* system, epCommonModel::Point3d* point, KZRRigidBody*& body,
                                   krLinear::Point& position);
CURVEWRIGHT_API bool makeDirectionBody(KzrSystem* system, epCommonModel::Direction3d* direction,
                                       KZRRigidBody*& body, krLinear::Vector& vector);
CURVEWRIGHT_API bool makeWorkPlaneBody(KzrSystem* system, epCommonModel::WorkPlane* plane, KZRRigidBody*& body);
CURVEWRIGHT_API bool makeCurveBody(KzrSystem* system, epCommonModel::NurbsCurve* curve,
                                   epKernel::EvaluationContext* context, KZRRigidBody*& body);

// Written once per solve: a body already moved back is skipped.
CURVEWRIGHT_API void pushBackPoint(KzrSystem* system, epCommonModel::Point3d* point);
CURVEWRIGHT_API void pushBackDirection(KzrSystem* system, epCommonModel::Direction3d* direction);
CURVEWRIGHT_API void pushBackWorkPlane(KzrSystem* system, epCommonModel::WorkPlane* plane);
// The outputs of the operator under the role with their role indices, in
// index order (null for one that has left the group).
struct IndexedOutput {
    int index;
    epKernel::Entity* entity;
};
CURVEWRIGHT_API kr::vector<IndexedOutput> indexedOutputs(const epDC::DCOperator* op,
                                                         const krString::ConstantCString& role);
CURVEWRIGHT_API kr::vector<epKernel::Entity*> outputsUnder(const epDC::DCOperator* op,
                                                           const krString::ConstantCString& role);
// Every output of the operator under the role, in index order.
CURVEWRIGHT_API void pushBackPointOutputs(KzrSystem* system, epDC::DCOperator* op,
                                          const krString::ConstantCString& role);
CURVEWRIGHT_API void pushBackDirectionOutputs(KzrSystem* system, epDC::DCOperator* op,
                                              const krString::ConstantCString& role);
CURVEWRIGHT_API void pushBackWorkPlaneOutputs(KzrSystem* system, epDC::DCOperator* op,
                                              const krString::ConstantCString& role);

CURVEWRIGHT_API void moveBodyToPoint(KZRRigidBody* body, const krLinear::Point& p);
CURVEWRIGHT_API void turnBodyToDirection(KZRRigidBody* body, const krLinear::Vector& v);
// Right-handed, Z along the unit normal, at the origin.
CURVEWRIGHT_API void frameFromNormal(const KZRMVector3d& normal, KZRMMatrix3d& frame);

}  // namespace epKzr
