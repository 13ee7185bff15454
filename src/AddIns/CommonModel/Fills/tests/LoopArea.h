// The area a found loop walks around, from its curves sampled finely
// (corners of polylines included): a loop walked round twice counts twice.
#pragma once

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"

namespace fillstest {

inline double walkedLoopArea(const epCommonModel::DirSegVec& loop, int samplesPerSegment)
{
    double twice = 0.0, px = 0, py = 0, fx = 0, fy = 0;
    bool first = true;
    for (const epCommonModel::DirectedSegment& s : loop) {
        const epCommonModel::NurbsCurve* c =
            s.getUseUseCurveSegmentData() ? s.getUseUseCurveSegmentData()->getBaseCurve() : nullptr;
        if (!c)
            continue;
        const double a = s.startParam(), b = s.endParam();
        const int n = samplesPerSegment;
        for (int i = 0; i < n; ++i) {
            krLinear::Point q;
            c->evalPoint(a + (b - a) * i / n, q);
            if (first) {
                fx = q[0];
                fy = q[1];
                first = false;
            } else {
                twice += px * q[1] - q[0] * py;
            }
            px = q[0];
            py = q[1];
        }
    }
    twice += px * fy - fx * py;
    return twice / 2.0;
}

}  // namespace fillstest
