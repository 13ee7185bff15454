// Declarations that an entity stays where it is put: a point, a direction
// or a curve held in a work plane, or any entity held fixed. Their own
// evaluation moves nothing; a solver run turns them into constraints.
#pragma once

#include "AddIns/CommonModel/Core/Directions.h"
#include "curvewright_export.h"

namespace epCommonModel {

// Only pointers to these types appear below, so forward declarations are enough. A file that calls
// into them or converts them to epKernel::Entity has to include their own headers as well.
class ConstrainedCurveOperator;
class Direction3d;
class NurbsCurve;
class Point3d;
class WorkPlane;

// Ties one point to one plane. ScaffoldSolveManager::getFloatControl passes over a computing
// operator of this type, so a point held in a plane can still count as a floating control.
class CURVEWRIGHT_API PointOnPlaneOperator : public GeometricOperator {
public:
    using PointOnPlaneOperatorTxnState = GeometricOperatorTxnState;

    // One role for each end, so that the link to the point and the link to the plane can be told
    // apart.
    static const krString::ConstantCString& s_rolePOPPoint;
    static const krString::ConstantCString& s_rolePOPPlane;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // Takes neither end, so setPoint and setPlane must follow before the operator ties anything.
    static kr::Reference<PointOnPlaneOperator> create(epKernel::Group* group, int flags);
    // The existing operator of the point and plane when there is one.
    static kr::Reference<PointOnPlaneOperator> create(Point3d* point, WorkPlane* plane, epKernel::Group* group,
                                                      int flags);
    // Takes the same arguments as create but returns the base entity type, for callers that handle
    // operators without knowing the concrete class.
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    void setPoint(Point3d* point);
    void setPlane(WorkPlane* plane);
    // The getters are const yet hand out a mutable point or plane, so a const operator does not
    // keep its two ends from being changed.
    virtual Point3d* getPoint() const;
    virtual WorkPlane* getPlane() const;

    // Asks about one exact pair. The same point in another plane is a different tie and does not
    // answer this call.
    static PointOnPlaneOperator* getOperatorForEntity(const Point3d* point, const WorkPlane* plane);
    // Takes no plane because one point can be tied to several: a point on the line where two
    // planes meet may have an operator for each.
    static int getOperatorsForEntity(const Point3d* point, kr::vector<PointOnPlaneOperator*>& out);

    PointOnPlaneOperator();
    explicit PointOnPlaneOperator(epKernel::IPFContext& context);

protected:
    // Protected, so outside code can neither delete an operator nor put one on the stack. Hold it
    // through the references that create returns.
    ~PointOnPlaneOperator() override;
};

// Holding a direction in a plane says nothing of where the point that carries it lies, so this tie
// and PointOnPlaneOperator are independent. A curve that is to stay flat needs both kinds.
class CURVEWRIGHT_API VectorOnPlaneOperator : public GeometricOperator {
public:
    using VectorOnPlaneOperatorTxnState = GeometricOperatorTxnState;

    static const krString::ConstantCString& s_roleVOPVector;
    static const krString::ConstantCString& s_roleVOPPlane;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<VectorOnPlaneOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<VectorOnPlaneOperator> create(Direction3d* vector, WorkPlane* plane,
                                                       epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;
    // The only on-plane operator a group clone copies.
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    void setVector(Direction3d* vector);
    void setPlane(WorkPlane* plane);
    virtual Direction3d* getVector() const;
    virtual WorkPlane* getPlane() const;

    static VectorOnPlaneOperator* getOperatorForEntity(const Direction3d* vector, const WorkPlane* plane);
    static int getOperatorsForEntity(const Direction3d* vector, kr::vector<VectorOnPlaneOperator*>& out);

    VectorOnPlaneOperator();
    explicit VectorOnPlaneOperator(epKernel::IPFContext& context);

protected:
    ~VectorOnPlaneOperator() override;
};

// This is the tie of the curve entity alone. To put a curve into a plane together with its points
// and directions, call constrain rather than create, and undo it with dropConstraint for the same
// plane.
class CURVEWRIGHT_API NurbsCurveOnPlaneOperator : public GeometricOperator {
public:
    using NurbsCurveOnPlaneOperatorTxnState = GeometricOperatorTxnState;

    static const krString::ConstantCString& s_roleNOPCurve;
    static const krString::ConstantCString& s_roleNOPPlane;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<NurbsCurveOnPlaneOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<NurbsCurveOnPlaneOperator> create(NurbsCurve* curve, WorkPlane* plane,
                                                           epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    void setCurve(NurbsCurve* curve);
    void setPlane(WorkPlane* plane);
    virtual NurbsCurve* getCurve() const;
    virtual WorkPlane* getPlane() const;

    static NurbsCurveOnPlaneOperator* getOperatorForEntity(const NurbsCurve* curve, const WorkPlane* plane);
    static int getOperatorsForEntity(const NurbsCurve* curve, kr::vector<NurbsCurveOnPlaneOperator*>& out);

    // Puts a constrained curve into the plane as a whole: the curve, its
    // operator, its points and their directions; then repairs the curve's
    // T-junctions in the plane. Nothing for a curve no constrained-curve
    // operator makes.
    static void constrain(NurbsCurve* curve, WorkPlane* plane);
    // Deletes all those operators for the plane again.
    static void dropConstraint(NurbsCurve* curve, WorkPlane* plane);

    NurbsCurveOnPlaneOperator();
    explicit NurbsCurveOnPlaneOperator(epKernel::IPFContext& context);

protected:
    ~NurbsCurveOnPlaneOperator() override;
};

// Ties the operator that makes a curve, not the curve it makes. One flat curve can therefore carry
// two plane ties, this one on its ConstrainedCurveOperator and a NurbsCurveOnPlaneOperator on the
// result.
class CURVEWRIGHT_API ConstrainedCurveOnPlaneOperator : public GeometricOperator {
public:
    using ConstrainedCurveOnPlaneOperatorTxnState = GeometricOperatorTxnState;

    static const krString::ConstantCString& s_roleCOPConsCurve;
    static const krString::ConstantCString& s_roleCOPPlane;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<ConstrainedCurveOnPlaneOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<ConstrainedCurveOnPlaneOperator> create(ConstrainedCurveOperator* curve, WorkPlane* plane,
                                                                 epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    // Replaces the operator held; the link does not compute.
    void setConstrainedCurve(ConstrainedCurveOperator* curve);
    void setPlane(WorkPlane* plane);
    // Gives the making operator. Go on through its getResultCurve to reach the curve itself.
    virtual ConstrainedCurveOperator* getConstrainedCurve() const;
    virtual WorkPlane* getPlane() const;

    static ConstrainedCurveOnPlaneOperator* getOperatorForEntity(const ConstrainedCurveOperator* curve,
                                                                 const WorkPlane* plane);
    static int getOperatorsForEntity(const ConstrainedCurveOperator* curve,
                                     kr::vector<ConstrainedCurveOnPlaneOperator*>& out);

    ConstrainedCurveOnPlaneOperator();
    explicit ConstrainedCurveOnPlaneOperator(epKernel::IPFContext& context);

protected:
    ~ConstrainedCurveOnPlaneOperator() override;
};

// Has a single end and no plane, and accepts an entity of any type, so one class serves points,
// curves and whatever else has to be held.
class CURVEWRIGHT_API GroundOperator : public GeometricOperator {
public:
    // The other four operators alias the base transaction state, while this one has a type of its
    // own. It is only declared here, so code with just this header can point to one but not create
    // one.
    class GroundOperatorTxnState;

    static const krString::ConstantCString& s_roleGroundedObject;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // No overload takes the object, so nothing in this signature can look for an existing
    // operator. Ask getOperatorForEntity first when a second one for the same object is not
    // wanted, then call setObject on the new one.
    static kr::Reference<GroundOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    void setObject(epKernel::Entity* object);
    // Returns the base type, so a caller that needs a point or a curve has to cast and handle a
    // failed cast.
    virtual epKernel::Entity* getObject() const;

    static GroundOperator* getOperatorForEntity(const epKernel::Entity* object);
    static int getOperatorsForEntity(const epKernel::Entity* object, kr::vector<GroundOperator*>& out);

    GroundOperator();
    // Explicit, so that a context is not silently turned into an operator where one is expected.
    explicit GroundOperator(epKernel::IPFContext& context);

protected:
    ~GroundOperator() override;
};

}  // namespace epCommonModel
