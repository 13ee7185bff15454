// Declarations that points coincide: two points at one place, or a point on
// a curve. Their own evaluation moves nothing; a solver run turns them into
// constraints. The statics find an entity's coincidences among its
// predecessor links.
#pragma once

#include "AddIns/CommonModel/Core/Directions.h"
#include "curvewright_export.h"

namespace epCommonModel {

class NurbsCurve;
class Point3d;

// Holds two points together through two outputs under one shared role. The operands are
// interchangeable, which is why there is a getOtherPoint and no first or second accessor.
class CURVEWRIGHT_API CoincidentPointPointOperator : public GeometricOperator {
public:
    using CoincidentPointPointOperatorTxnState = GeometricOperatorTxnState;

    // Role of both operands; the output index tells them apart.
    static const krString::ConstantCString& s_roleCoincidentConstraint;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<CoincidentPointPointOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    // Does nothing if either point is null. Meant to be called once on a new operator, since it
    // appends.
    void setPoints(Point3d* a, Point3d* b);
    // The first operand other than p; null when both are p.
    Point3d* getOtherPoint(const Point3d* p) const;
    bool evaluate(epKernel::EvaluationContext* context) override;
    void dotLabel(krString::CString& label) const override;
    // Deleting a coincidence keeps its points.
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    // Hands the operators that link to e under the coincidence role to out.
    static void getConstraintsForEnt(epKernel::Entity* e, kr::vector<CoincidentPointPointOperator*>& out);
    // Returns the first operator that has b among its outputs, or null. The arguments can be
    // swapped as long as both are operands.
    static CoincidentPointPointOperator* getThisConstraint(epKernel::Entity* a, epKernel::Entity* b);
    static bool gotTheseConstrained(epKernel::Entity* a, epKernel::Entity* b);

    CoincidentPointPointOperator();
    explicit CoincidentPointPointOperator(epKernel::IPFContext& context);

protected:
    // Protected, so outside code cannot delete an operator directly; create hands out a counted
    // reference instead.
    ~CoincidentPointPointOperator() override;
};

// Ties one point to one curve. The operands differ in kind, so they have separate roles and
// accessors, and the searches can start from either side.
class CURVEWRIGHT_API CoincidentCurvePointOperator : public GeometricOperator {
public:
    using CoincidentCurvePointOperatorTxnState = GeometricOperatorTxnState;

    // Role of the point operand, used by getPoint and by the search that starts from a point.
    static const krString::ConstantCString& s_roleCoincidentCurvePoint;
    // Role of the curve operand, used by getCurve and by the search that starts from a curve.
    static const krString::ConstantCString& s_roleCoincidentCurveCurve;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<CoincidentCurvePointOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    void setPointCurve(Point3d* p, NurbsCurve* c);
    // Null when no point is linked. Virtual like getCurve, so a derived operator can supply its
    // operand differently.
    virtual Point3d* getPoint() const;
    virtual NurbsCurve* getCurve() const;
    bool evaluate(epKernel::EvaluationContext* context) override;
    void dotLabel(krString::CString& label) const override;
    // Adds nothing to either container, so the point and the curve outlive the coincidence.
    void getSimultaneousKillList(kr::set<uint64_t>& ids, kr::vector<epKernel::Entity*>& out) override;

    static void getConstraintsForEnt(Point3d* p, kr::vector<CoincidentCurvePointOperator*>& out);
    static void getConstraintsForEnt(NurbsCurve* c, kr::vector<CoincidentCurvePointOperator*>& out);
    // Null for a null curve or when no operator of p links to c.
    static CoincidentCurvePointOperator* getThisConstraint(Point3d* p, NurbsCurve* c);
    static bool gotTheseConstrained(Point3d* p, NurbsCurve* c);

    CoincidentCurvePointOperator();
    explicit CoincidentCurvePointOperator(epKernel::IPFContext& context);

protected:
    ~CoincidentCurvePointOperator() override;
};

}  // namespace epCommonModel
