// Entities that only hold data an operator computed (never recorded or
// saved), the drag cache of constrained curves, and the base of operators
// that build a curve from a sequence of points with optional tangents.
#pragma once

#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "curvewright_export.h"

namespace epCommonModel {

class Point3d;
// A vector at the index of the point it belongs to.
using IndexedVector = std::pair<int, krLinear::Vector>;

}  // namespace epCommonModel

KR_DECLARE_RELOCATABLE(epCommonModel::IndexedVector);

namespace epCommonModel {

class CURVEWRIGHT_API ModelCache : public ModelEntity {
public:
    using ModelCacheTxnState = ModelEntityTxnState;
    static const krString::ConstantCString& s_roleCachedData;

    // Stored under the geometry base although it is no geometry.
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext&) override { return kr::Reference<epKernel::Entity>(); }

protected:
    // Not transactable, transient and volatile.
    ModelCache();
    explicit ModelCache(epKernel::IPFContext& context);
    explicit ModelCache(const krLinear::Point&);
    ~ModelCache() override;

private:
    void makeCache();
};

class CURVEWRIGHT_API ConstrainedCurveCache : public ModelCache {
public:
    using ConstrainedCurveCacheTxnState = ModelCacheTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<ConstrainedCurveCache> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    ConstrainedCurveCache();
    explicit ConstrainedCurveCache(epKernel::IPFContext& context);

    kr::vector<krLinear::Point> points;
    kr::vector<IndexedVector> tangents;
    kr::vector<IndexedVector> curvatures;
    bool flag = true;

protected:
    ~ConstrainedCurveCache() override;
};

class CURVEWRIGHT_API PointSequenceOperator : public GeometricOperator {
public:
    using PointSequenceOperatorTxnState = GeometricOperatorTxnState;
    static const krString::ConstantCString& s_rolePoint;
    static const krString::ConstantCString& s_roleTangent;
    static const krString::ConstantCString& s_roleCurvature;
    static const krString::ConstantCString& s_roleResult;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;

    // Replaces the point and tangent entities as a whole; the result curve
    // "Curve" is made once.
    virtual void setPtsAndTans(const kr::vector<krLinear::Point>& points, const kr::vector<IndexedVector>& tangents);
    virtual void setPtsAndTans(const kr::vector<krLinear::Point>& points, const kr::vector<krLinear::Vector>& tangents);
    virtual void getPointList(kr::vector<krLinear::Point>& out);
    virtual void getTangentList(kr::vector<IndexedVector>& out);
    virtual void getInputPointList(epKernel::Occurrence* occurrence,
                                   std::vector<epKernel::EntityOccurrence<Point3d>>& out);
    virtual void getInputPointList(kr::vector<krLinear::Point>& out);
    virtual bool getInputTangent(epDC::Role role, krLinear::Vector& vector);

protected:
    PointSequenceOperator();
    explicit PointSequenceOperator(epKernel::IPFContext& context);
    explicit PointSequenceOperator(bool simultaneous);
    PointSequenceOperator(bool simultaneous, epKernel::IPFContext& context);
    ~PointSequenceOperator() override;

private:
    // The "pt" inputs that are points, in index order.
    kr::vector<Point3d*> inputPoints() const;
};

class NurbsCurve;

// The first point-sequence operator among the curve's predecessors in its
// design-capture group (the operator that produces it), or null.
CURVEWRIGHT_API PointSequenceOperator* getPointSequenceCreator(NurbsCurve* curve);
CURVEWRIGHT_API PointSequenceOperator* getPointSequenceCreator(const epKernel::EntityOccurrence<NurbsCurve>& curve);

}  // namespace epCommonModel
