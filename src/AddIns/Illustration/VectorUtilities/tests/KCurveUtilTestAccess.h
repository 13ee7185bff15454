// The private steps of the KCurve splits that the tests and the benchmark
// call directly.
#pragma once

#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"

namespace epIllustration {

// Each function passes its arguments unchanged to a static member of KCurveUtil and adds no logic,
// so a test sees exactly what the private step returns. It works through the access KCurveUtil
// grants to this struct, so the struct's name and namespace must stay in step with that grant.
struct KCurveUtilTestAccess {
    static int cutRegion(const PointList& p, const kr::vector<LineSeg>& r, PieceList& in, PieceList& out)
    {
        return KCurveUtil::cutPLine(p, r, in, out);
    }
    // Takes the corners of a box; the number and types of the arguments select this cutPLine over
    // the region form.
    static int cutRect(const PointList& p, double x0, double y0, double x1, double y1, PieceList& in,
                       PieceList& out)
    {
        return KCurveUtil::cutPLine(p, x0, y0, x1, y1, in, out);
    }
    static int pixelSide(int c, int r, const kr::vector<LineSeg>& region) { return KCurveUtil::pixelSide(c, r, region); }
    static void scan(const krLinear::Point2& a, const krLinear::Point2& b, int w, int h, kr::vector<int>& cols,
                     kr::vector<int>& rows)
    {
        KCurveUtil::raterizeLine(a, b, w, h, cols, rows);
    }
    static int classify(const PointList& p, const kr::vector<int>& sides, PieceList& in, PieceList& out)
    {
        return KCurveUtil::classifyPoints(p, sides, in, out);
    }
    static void splitGeom(const kr::vector<const epCommonModel::CurveSegmentData*>& segments, PieceList& pieces,
                          kr::vector<int>& indices)
    {
        KCurveUtil::splitGeom(segments, pieces, indices);
    }
};

}  // namespace epIllustration
