// Segment names computed from geometry, copied to and from their working
// record, and matched back to the current curves after edits.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epCommonModel {

class NurbsCurve;
class SegmentName;

enum ENameMatchConfidence { eNoMatch = 0, eExactMatch = 1, eApproximateMatch = 2 };
enum ENameMatchAccept { eAcceptNone = 0, eAcceptStart = 1, eAcceptEnd = 2, eAcceptBoth = 3 };
enum EParamDirection { eNoDirection = 0, eForward = 1, eBackward = -1 };

struct CURVEWRIGHT_API SegmentNameData {
    NurbsCurve* base = nullptr;
    NurbsCurve* isec0 = nullptr;
    NurbsCurve* isec1 = nullptr;
    int isectCt0 = 0;
    int isectIdx0 = -1;
    bool gotIsec0 = false;
    double pParam0 = 0.0;
    krLinear::Point p0{0.0, 0.0, 0.0};
    bool along0 = true;
    int curveTan0 = 0;
    int isectCt1 = 0;
    int isectIdx1 = -1;
    bool gotIsec1 = false;
    double pParam1 = 1.0;
    krLinear::Point p1{0.0, 0.0, 0.0};
    bool along1 = false;
    int curveTan1 = 0;
    bool side = true;
    double biasPercentParam = 0.5;
    krLinear::Point biasPoint{0.0, 0.0, 0.0};
};

// Same base, the same pair of bounding curves in either order, and the
// crossing flags equal end for end in parameter order.
CURVEWRIGHT_API bool sameSegment(const SegmentNameData& a, const SegmentNameData& b);

CURVEWRIGHT_API void data2Name(SegmentName* name, const SegmentNameData& d);
CURVEWRIGHT_API void name2Data(const SegmentName* name, SegmentNameData& d);

// The bias form.
CURVEWRIGHT_API bool computeSegmentNameData(NurbsCurve* base, NurbsCurve* c0, double t0, int ct0, int idx0,
                                            NurbsCurve* c1, double t1, int ct1, int idx1, double bias,
                                            ENameMatchAccept accept, SegmentNameData& d, EParamDirection dir);
// The acceptance form: fixed ends take the given parameters as crossings.
CURVEWRIGHT_API bool computeSegmentNameData(NurbsCurve* base, NurbsCurve* c0, double t0, int ct0, int idx0,
                                            NurbsCurve* c1, double t1, int ct1, int idx1, ENameMatchAccept accept,
                                            SegmentNameData& d, EParamDirection dir);

CURVEWRIGHT_API SegmentName* nameSegmentForceParam(NurbsCurve* base, NurbsCurve* c0, double t0, NurbsCurve* c1,
                                                   double t1, double bias);
CURVEWRIGHT_API SegmentName* thisNameExists(NurbsCurve* base, NurbsCurve* c0, double t0, int ct0, int idx0,
                                            NurbsCurve* c1, double t1, int ct1, int idx1, double bias);
CURVEWRIGHT_API SegmentName* thisNameExists(NurbsCurve* base, NurbsCurve* c0, const krLinear::Point& p0, int ct0,
                                            int idx0, NurbsCurve* c1, const krLinear::Point& p1, int ct1, int idx1,
                                            const krLinear::Point& bias);
CURVEWRIGHT_API SegmentName* SegmentNameFromSegmentName(const SegmentName* name);

// Confidence 0 or 1; a match appends its piece of the base curve.
CURVEWRIGHT_API ENameMatchConfidence naiveSegmentMatch(SegmentName* name, kr::vector<krNUX::nuxCompactSpline>& pieces,
                                                       SegmentNameData& d, ENameMatchAccept accept);
CURVEWRIGHT_API ENameMatchConfidence mapNameToGeom(SegmentName* name, SegmentNameData& d,
                                                   kr::vector<krNUX::nuxCompactSpline>& pieces);
CURVEWRIGHT_API ENameMatchConfidence robustMatch(SegmentName* name, SegmentNameData& d);

CURVEWRIGHT_API void debugDumpSegmentNameData(const SegmentNameData& d);

// Fractions of the base curve's domain and back.
CURVEWRIGHT_API bool curveDomain(const NurbsCurve* curve, double& lo, double& hi);
CURVEWRIGHT_API double fractionOf(const NurbsCurve* curve, double t);
CURVEWRIGHT_API double paramOf(const NurbsCurve* curve, double f);

}  // namespace epCommonModel
