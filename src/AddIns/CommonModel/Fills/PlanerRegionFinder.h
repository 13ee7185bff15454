// A closed fill region as plain records: one outer loop and its holes, each
// an ordered list of curve pieces between crossings. Built from traced
// loops of directed segments, tested for containment and printed.
#pragma once

#include <vector>

#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class NurbsCurve;

// Whether p lies inside the closed outline the splines make end to end,
// each followed closely and the gaps between ends bridged straight. A ray
// through a junction counts it once, whether the pieces meet there or only
// come within the crossing tolerance of each other.
CURVEWRIGHT_API bool isPointInSplineLoop(const krLinear::Point2Flt& p, const kr::vector<krNUX::nuxCompactSpline>& loop);

class CURVEWRIGHT_API PlanerRegionFinder : public epSupport::ReferenceCount {
public:
    // The curves are followed, not counted: a record outliving them reads
    // null there.
    struct VectorFillNUXEnd {
        epSupport::WeakReference<NurbsCurve> curve;
        epSupport::WeakReference<NurbsCurve> isect;  // null at a free curve end
        bool valid = false;
        bool dir = true;  // along increasing parameter
        double param = 0.0;
    };
    struct VectorFillNUXSegment {
        epSupport::WeakReference<NurbsCurve> baseCurve;
        krNUX::nuxCompactSpline spline;  // oriented like the loop
        VectorFillNUXEnd v0;
        VectorFillNUXEnd v1;
    };
    struct VectorFillNUXLoop {
        // Followed curves tie each record to its place: held in a vector that
        // copies rather than moves bytes.
        std::vector<VectorFillNUXSegment> segments;
    };
    struct VectorFillNUXContour {
        int id = -1;
        VectorFillNUXLoop outer;
        std::vector<VectorFillNUXLoop> inner;
    };

    PlanerRegionFinder(const PlanerRegionFinder& other);
    PlanerRegionFinder& operator=(const PlanerRegionFinder& other);

    static void csmRegionToNuxRegion(const DirSegVec& outer, const kr::vector<DirSegVec>& inner,
                                     VectorFillNUXContour& contour);
    static bool isPointInLoop(const krLinear::Point2Flt& p, VectorFillNUXLoop& loop);
    static bool isPointInContour(const krLinear::Point2Flt& p, VectorFillNUXContour& contour);
    static void debugDumpNUXContours(std::vector<VectorFillNUXContour>& contours);
    static void debugDumpOneNUXContour(VectorFillNUXContour& contour);
    static void debugDumpOneNUXLoop(VectorFillNUXLoop& loop);

    epDC::DCGroup* getGroup() const { return m_group; }
    void setGroup(epDC::DCGroup* group) { m_group = group; }

protected:
    PlanerRegionFinder() = default;
    ~PlanerRegionFinder() override;

    static void csmLoopToNUXLoop(const DirSegVec& segs, VectorFillNUXLoop& loop);
    static void csmSegToNUXSegment(const DirectedSegment& seg, VectorFillNUXSegment& out);
    // The curve of the group whose identifier the name starts with.
    NurbsCurve* edgeNameToNurbs(const krString::CString& name) const;
    static double bboxArea(const krLinear::Range3d& box);
    // Parameters where the spline crosses itself, with its domain's ends
    // around them; returns how many crossings were found.
    static int findSplineSelfIntersections(const krNUX::nuxCompactSpline& spline, kr::vector<double>& params);

private:
    epDC::DCGroup* m_group = nullptr;
};

}  // namespace epCommonModel

