// The area a found loop walks around, from its curves sampled finely
// (with polylineCorners, a polyline's corners, its whole parameters, taken
// as they are too): a loop walked round twice counts twice.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"

namespace fillstest {

inline double walkedLoopArea(const epCommonModel::DirSegVec& loop, int samplesPerSegment, bool polylineCorners = false)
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
        std::vector<double> at;
        for (int i = 0; i < n; ++i)
            at.push_back(a + (b - a) * i / n);
        if (polylineCorners && c->getSpline().degree == 1) {
            for (double k = std::ceil(std::min(a, b)); k < std::max(a, b); k += 1)
                at.push_back(k);
            std::sort(at.begin(), at.end());
            if (b < a)
                std::reverse(at.begin(), at.end());
        }
        for (const double t : at) {
            krLinear::Point q;
            c->evalPoint(t, q);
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
