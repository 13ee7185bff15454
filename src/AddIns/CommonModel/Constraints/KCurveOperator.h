// The operator a pen stroke becomes: it owns the stroke's 2D polyline, the
// hidden pin points fixed to vertices of it and the NURBS curves fitted to
// it (one over the whole polyline, one more per hinge). Evaluating it bends
// the polyline through its pins and the evaluation's virtual pins and
// refits the first curve.
#pragma once

#include <cstdint>
#include <memory>

#include "AddIns/CommonModel/Constraints/KCurveFit.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epCommonModel {

class NurbsCurve;
class Point3d;

class CURVEWRIGHT_API KCurveOperator : public GeometricOperator, public KCurveTessellationSource {
public:
    class KCurveOperatorTxnState;

    static const krString::ConstantCString& s_roleTess;
    static const krString::ConstantCString& s_rolePin;
    static const krString::ConstantCString& s_roleNurbsCurve;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // With its default curve as "nurbsCurve" 0 when a group is given.
    static kr::Reference<KCurveOperator> create(epKernel::Group* group, int flags);
    // A stroke operator: the points (at least four, resampled when fewer)
    // as its polyline, pinned at both ends. Empty for no points.
    static kr::Reference<KCurveOperator> create(const kr::vector<krLinear::Point2>& points, epKernel::Group* group,
                                                int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // ---- tessellation and pins ----
    bool setTess(Polyline2d& line);
    Polyline2d* getTess();
    const Polyline2d* getTess() const;
    void quasilize();
    bool addPin(Point3d* point, int index);
    bool addPin(const krLinear::Point2& at, int index);
    bool removePin(int index);
    void getPins(kr::map<int, Point3d*>& pins) const override;
    bool changePinIndex(int from, int to);
    // Keeps only the pins of the lowest and the highest index.
    void removeMidPins();
    bool updateTessAndPins(const kr::vector<krLinear::Point2>& points) override;
    void tessellationRederived(const kr::vector<krLinear::Point2>& points) override;

    // ---- curves and hinges ----
    void getNurbsCurves(kr::vector<NurbsCurve*>& curves) const override;
    NurbsCurve* getFirstNurbs() const;
    void getHingeIndices(kr::set<int>& hinges) const;
    NurbsCurve* addHingeIndex(int index);
    // The curve leaves the outputs; the entity itself stays.
    NurbsCurve* removeHingeIndex(int index);

    // ---- drag support: while suspended only the polyline follows ----
    void suspendRasterization();
    void resumeRasterization();
    bool isRasterizationSuspended() const { return !m_suspended.empty(); }

    // ---- evaluation ----
    bool evaluate(epKernel::EvaluationContext* context) override;
    void setOperDirty() {}
    void getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids) override;
    static bool getUseDmeFitter();
    static void setUseDmeFitter(bool on);
    // The fit the operator runs; tests hand in one that can fail.
    void setFitter(std::shared_ptr<const KCurveFit> fit);

    // ---- finders ----
    static KCurveOperator* getCurveOperator(const NurbsCurve* curve);
    static KCurveOperator* getPLineOperator(const Polyline2d* line);
    static KCurveOperator* getPointOperator(const Point3d* point);

    KCurveOperator();
    explicit KCurveOperator(epKernel::IPFContext& context);

protected:
    ~KCurveOperator() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    bool evaluateDmeFitter(epKernel::EvaluationContext* context);
    bool evaluateConserveOldCurvature(epKernel::EvaluationContext*) { return false; }
    void updatePins(const kr::vector<krLinear::Point2>& points, const kr::vector<int>& indices);
    NurbsCurve* getPrivateNurbsCurve() const;
    epKernel::Entity* entityOf(uint64_t id) const;

    // A detached curve and its hinge index (0 for the first). The entity
    // pointer is what a clone context remaps.
    struct Suspended {
        epKernel::Entity* curve;
        int32_t index;
    };
    // In hinge order while suspended, else empty.
    kr::vector<Suspended> m_suspended;
    std::shared_ptr<const KCurveFit> m_fit;
    // The points and hinges of the last fit and the spline it gave: fitted
    // again from a curve that is no longer what the points alone give, a
    // run that only repeats (an export's, a forced one) would change it.
    bool sameAsLastFit(const kr::vector<krLinear::Point2>& points, const kr::set<int>& hinges,
                       const NurbsCurve* curve) const;
    kr::vector<krLinear::Point2> m_fitPoints;
    kr::set<int> m_fitHinges;
    krNUX::nuxCompactSpline m_fitSpline;
    bool m_fitKnown = false;
    // The vertices made from the spline the curve was read with, and that
    // spline: run on those points, the operator keeps it (fitted again to
    // them it gives another, and the page drew other pixels after its
    // first edit, undone or not).
    bool sameAsRead(const kr::vector<krLinear::Point2>& points, const NurbsCurve* curve) const;
    kr::vector<krLinear::Point2> m_readPoints;
    krNUX::nuxCompactSpline m_readSpline;
    bool m_readKnown = false;
};

// Registers the types of the stroke-to-curve road (the KCurve operator);
// the add-in's start-up calls it after the core types.
CURVEWRIGHT_API bool registerKCurveTypes(epKernel::AddIn* addIn);

}  // namespace epCommonModel
