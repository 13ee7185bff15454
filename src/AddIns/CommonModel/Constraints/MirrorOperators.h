// Mirror symmetry about a work plane, declared in the graph: two siblings
// that are mirror images of each other. The operators record the relation
// (partners, deletions carried over); their own evaluation moves nothing.
#pragma once

#include "AddIns/CommonModel/Core/Directions.h"
#include "curvewright_export.h"

namespace krLinear {
class Point;
}

namespace epDC {
class DCFrame;
class DCGroup;
}  // namespace epDC

namespace epCommonModel {

class CoincidentCurvePointOperator;
class ConstrainedCurveOperator;
class Direction3d;
class NurbsCurve;
class Point3d;
class WorkPlane;

class CURVEWRIGHT_API SymmetricOperator : public GeometricOperator {
public:
    using SymmetricOperatorTxnState = GeometricOperatorTxnState;

    static const krString::ConstantCString& s_roleSymmetricSibling;

    // No creator: only subclasses are made.
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    bool evaluate(epKernel::EvaluationContext* context) override;

    virtual int getMultiplicity() const = 0;
    virtual void getFellows(epKernel::Entity* e, kr::vector<epKernel::Entity*>& out) const = 0;

protected:
    SymmetricOperator();
    explicit SymmetricOperator(epKernel::IPFContext& context);
    ~SymmetricOperator() override;
};

class CURVEWRIGHT_API MirrorOperator : public SymmetricOperator {
public:
    using MirrorOperatorTxnState = SymmetricOperatorTxnState;

    static const krString::ConstantCString& s_roleSymmetryPlane;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<MirrorOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;

    virtual void setPlane(WorkPlane* plane);
    virtual WorkPlane* getPlane() const;
    virtual epKernel::Entity* getFirstSide() const;
    virtual epKernel::Entity* getOtherSide() const;
    // The other side of e; the first side for an entity that is neither.
    virtual epKernel::Entity* getOtherEntity(epKernel::Entity* e) const;
    // Moves a and b into mirror position; false when nothing moved.
    virtual bool forceMirror(krLinear::Point& a, krLinear::Point& b);
    virtual void mirrorTransform(NurbsCurve* curve);
    virtual void mirrorTransform(krLinear::Point& p);

    int getMultiplicity() const override { return 2; }
    void getFellows(epKernel::Entity* e, kr::vector<epKernel::Entity*>& out) const override;
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;
    void getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids) override;

    // The partner of e through the last mirror operator about the plane (any
    // plane when none is given).
    static epKernel::Entity* getMirroredEnt(const epKernel::Entity* e, const WorkPlane* plane);
    static bool isMirrored(const epKernel::Entity* e, const WorkPlane* plane);
    // The first mirror operator of e about the plane (any plane when none is
    // given).
    static MirrorOperator* getMirroredOp(const epKernel::Entity* e, const WorkPlane* plane);
    static int getAllMirroredOps(const epKernel::Entity* e, kr::vector<MirrorOperator*>& out);
    static void breakMirroring(epKernel::Entity* e, WorkPlane* plane);
    // Whether a mirror operator of the frame (the whole group when no frame
    // is given) lacks its plane or a side.
    static bool haveMirrorError(epDC::DCGroup* group, epDC::DCFrame* frame);
    static int countMirroring(epDC::DCGroup* group, epDC::DCFrame* frame);

    MirrorOperator();
    explicit MirrorOperator(epKernel::IPFContext& context);

protected:
    ~MirrorOperator() override;
    // The points, directions and curves link their siblings as outputs that
    // compute; the operator forms link them without.
    void setSiblings(epKernel::Entity* first, epKernel::Entity* second, bool compute);
    // For curve and coincidence mirrors: design blocks let go of a sibling
    // that is being deleted.
    void releaseDesignBlocks(const kr::set<uint64_t>& ids);
};

class CURVEWRIGHT_API MirrorPointPlaneOperator : public MirrorOperator {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<MirrorPointPlaneOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void setOperands(Point3d* a, Point3d* b, WorkPlane* plane);
    bool forceMirror(krLinear::Point& a, krLinear::Point& b) override;

    MirrorPointPlaneOperator() = default;
    explicit MirrorPointPlaneOperator(epKernel::IPFContext& context) : MirrorOperator(context) {}

protected:
    ~MirrorPointPlaneOperator() override;
};

class CURVEWRIGHT_API MirrorDirectionPlaneOperator : public MirrorOperator {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<MirrorDirectionPlaneOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void setOperands(Direction3d* a, Direction3d* b, WorkPlane* plane);

    MirrorDirectionPlaneOperator() = default;
    explicit MirrorDirectionPlaneOperator(epKernel::IPFContext& context) : MirrorOperator(context) {}

protected:
    ~MirrorDirectionPlaneOperator() override;
};

class CURVEWRIGHT_API MirrorNurbsCurvePlaneOperator : public MirrorOperator {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<MirrorNurbsCurvePlaneOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void setOperands(NurbsCurve* a, NurbsCurve* b, WorkPlane* plane);
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    MirrorNurbsCurvePlaneOperator() = default;
    explicit MirrorNurbsCurvePlaneOperator(epKernel::IPFContext& context) : MirrorOperator(context) {}

protected:
    ~MirrorNurbsCurvePlaneOperator() override;
};

class CURVEWRIGHT_API MirrorConstrainedCurvePlaneOperator : public MirrorOperator {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<MirrorConstrainedCurvePlaneOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void setOperands(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, WorkPlane* plane);
    // The plane is held without computing, like the two operators.
    void setPlane(WorkPlane* plane) override;
    WorkPlane* getPlane() const override;
    // Reflect about the plane's base plane.
    void mirrorTransform(NurbsCurve* curve) override;
    void mirrorTransform(krLinear::Point& p) override;

    MirrorConstrainedCurvePlaneOperator() = default;
    explicit MirrorConstrainedCurvePlaneOperator(epKernel::IPFContext& context) : MirrorOperator(context) {}

protected:
    ~MirrorConstrainedCurvePlaneOperator() override;
};

class CURVEWRIGHT_API MirrorCoincidentCurvePointOperator : public MirrorOperator {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<MirrorCoincidentCurvePointOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool evaluate(epKernel::EvaluationContext* context) override;
    void setOperands(CoincidentCurvePointOperator* a, CoincidentCurvePointOperator* b, WorkPlane* plane);
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    MirrorCoincidentCurvePointOperator() = default;
    explicit MirrorCoincidentCurvePointOperator(epKernel::IPFContext& context) : MirrorOperator(context) {}

protected:
    ~MirrorCoincidentCurvePointOperator() override;
};

}  // namespace epCommonModel
