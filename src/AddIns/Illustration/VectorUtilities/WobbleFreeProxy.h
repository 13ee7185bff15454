// Stands in for one KCurve operator while a curve tool reshapes it: keeps
// the operator's spline and tessellation as they were, refits a smooth
// spline through samples of it, writes that spline (alone or joined with
// another proxy's) into the operator, and can put the saved one back.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "drawdeck_export.h"

namespace epCommonModel {
class KCurveOperator;
class NurbsCurve;
}

namespace epIllustration {

class DRAWDECK_API WobbleFreeProxy : public kr::ReferenceCount {
public:
    WobbleFreeProxy();
    explicit WobbleFreeProxy(epCommonModel::KCurveOperator* op);
    ~WobbleFreeProxy() override;

    void setOperator(epCommonModel::KCurveOperator* op);
    epCommonModel::KCurveOperator* getOperator() const { return m_operator; }
    bool hasOperator() const { return m_operator != nullptr; }
    const kr::vector<krLinear::Point2>& getPolyline() const { return m_polyline; }
    bool isModified() const { return m_modified; }

    bool updateCurve(const kr::vector<krLinear::Point2>& points);
    bool updateCurve(const kr::vector<krLinear::Point2>& points, const WobbleFreeProxy* other, bool keepDirection,
                     bool reverseOther);
    bool restoreCurve();
    // On [0, 1]; the two curves joined end to start, through a straight
    // cubic where they do not meet.
    krNUX::nuxCompactSpline buildCombinedSpline(const WobbleFreeProxy* other, bool keepDirection,
                                                bool reverseOther) const;

private:
    void refit();
    krNUX::nuxCompactSpline currentSpline() const;

    epCommonModel::KCurveOperator* m_operator = nullptr;
    bool m_modified = false;
    kr::vector<krLinear::Point2> m_savedPolyline;
    kr::vector<krLinear::Point2> m_polyline;
    krNUX::nuxCompactSpline m_spline;
    kr::Reference<epCommonModel::NurbsCurve> m_fittedCurve;
};

}  // namespace epIllustration
