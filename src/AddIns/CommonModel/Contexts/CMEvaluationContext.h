// The evaluation context of the curve model: the design-capture context
// plus the scratch state its solvers hand each other within one
// evaluation, and the KCurve record (virtual pins per KCurve operator and
// the switches of the KCurve fit).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Occurrence;
class OutOfGroupResolver;
}  // namespace epKernel

namespace epCommonModel {

class KCurveOperator;
class NurbsCurve;
class Point3d;

class CURVEWRIGHT_API KCurveCmCtxtInfo {
public:
    // Tessellation vertex index to wanted position.
    using PinMap = kr::map<int, krLinear::Point>;

    KCurveCmCtxtInfo() = default;
    KCurveCmCtxtInfo(const KCurveCmCtxtInfo&) = default;
    KCurveCmCtxtInfo& operator=(const KCurveCmCtxtInfo&) = default;
    virtual ~KCurveCmCtxtInfo();

    void setUseMiddlePins(bool on) { m_useMiddlePins = on; }
    bool getUseMiddlePins() const { return m_useMiddlePins; }
    void setOldCurveCompatible(bool on) { m_oldCurveCompatible = on; }
    bool getOldCurveCompatible() const { return m_oldCurveCompatible; }
    void setCheckRefitSimilarity(bool on) { m_checkRefitSimilarity = on; }
    bool getCheckRefitSimilarity() const { return m_checkRefitSimilarity; }

    // Only inner vertices take a virtual pin; a later pin at the same index
    // replaces the earlier.
    void addVirtualPin(KCurveOperator* op, int index, const krLinear::Point& p);
    // At the vertex closest to p's x and y; the parameter is not used.
    void addVirtualPin(KCurveOperator* op, double, const krLinear::Point& p);
    const PinMap* getInfo(KCurveOperator* op) const;
    // Forgets the pins and uses middle pins again; the other switches stay.
    virtual void clear();

private:
    kr::unordered_map<KCurveOperator*, PinMap> m_virtualPins;
    bool m_useMiddlePins = true;
    bool m_oldCurveCompatible = true;
    bool m_checkRefitSimilarity = true;
};

// One crossing of a curve; nothing fills these yet, the record keeps its size.
struct NurbsInterSectInfo {
    double data[3] = {0.0, 0.0, 0.0};
};

// The crossings of one curve, as the per-curve map of the list intersector holds them.
struct NurbsInterSects {
    int32_t field = 0;
    kr::vector<NurbsInterSectInfo> infos;
};

// A set of model points that meet.
struct CURVEWRIGHT_API Junction {
    kr::set<Point3d*> points;
};

class CURVEWRIGHT_API CMEvaluationContext : public epDC::DCEvaluationContext {
public:
    // 0 when no point is classified; 1 a point that controls the shape.
    enum EPointClassification : int32_t { eNotControl = 0, eFloatingControl = 1, eJunctionNoFloat = 2 };
    using CurvePriorityMap = kr::map<NurbsCurve*, int>;
    using PointClassMap = kr::map<Point3d*, EPointClassification>;
    using JunctionList = std::vector<Junction>;

    static kr::Reference<CMEvaluationContext> create(epKernel::Occurrence* occurrence,
                                                     epKernel::OutOfGroupResolver* resolver);
    // Copies share one KCurve record.
    CMEvaluationContext(const CMEvaluationContext& other);
    CMEvaluationContext& operator=(const CMEvaluationContext& other);

    CurvePriorityMap& getCurvePriority() { return m_curvePriority; }
    PointClassMap& getPointClassification() { return m_pointClass; }
    JunctionList& getSimJunctions() { return m_simJunctions; }
    void setCurvePriority(const CurvePriorityMap& m) { m_curvePriority = m; }
    void setPointClassification(const PointClassMap& m) { m_pointClass = m; }
    void setSimJunctions(const JunctionList& j) { m_simJunctions = j; }
    void setLowerCurves(NurbsCurve* curve, const kr::set<NurbsCurve*>& curves);
    // Empty for a curve without an entry; adds none.
    kr::set<NurbsCurve*> getLowerCurves(NurbsCurve* curve) const;
    // False for an unclassified point, leaving `controls` alone.
    bool getFloatControl(Point3d* point, bool& controls) const;
    void setBreakJunctions(bool on) { m_breakJunctions = on; }
    bool getBreakJunctions() const { return m_breakJunctions; }
    KCurveCmCtxtInfo* getKCurveInfo() const { return m_kcurveInfo.get(); }

protected:
    CMEvaluationContext();
    CMEvaluationContext(epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver);
    ~CMEvaluationContext() override;

private:
    CurvePriorityMap m_curvePriority;
    PointClassMap m_pointClass;
    kr::map<NurbsCurve*, kr::set<NurbsCurve*>> m_lowerCurves;
    JunctionList m_simJunctions;
    bool m_breakJunctions = false;
    std::shared_ptr<KCurveCmCtxtInfo> m_kcurveInfo;
};

}  // namespace epCommonModel
