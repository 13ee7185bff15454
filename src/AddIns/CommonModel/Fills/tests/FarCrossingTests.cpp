// A cubic crossing a line at a third of a degree and ending a fiftieth of
// a unit past it, in a square of 10^8: the faces either side of the
// crossing stay apart, in every order and direction of the strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "LoopArea.h"
#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace {

// Each stroke as its points: lines two, cubics four.
std::vector<std::vector<double>> farCrossingStrokes()
{
    const double s = 1e6;
    std::vector<std::vector<double>> out;
    // The square's sides run 3 past its corners.
    const double sides[4][4] = {{-3, 0, 103, 0}, {100, -3, 100, 103}, {103, 100, -3, 100}, {0, 103, 0, -3}};
    for (const auto& a : sides)
        out.push_back({a[0] * s, a[1] * s, a[2] * s, a[3] * s});
    out.push_back({193346648.08933586, 45883998.75769081, -106627477.41090482, 49824053.372268997});
    out.push_back({18561575.044398349, 207905992.52248159, 38941221.76571507, 57751260.57634256, 35988156.412998118,
                   47975586.293719158, 31595993.956879742, 48008536.678000309});
    return out;
}

}  // namespace

TEST(FarCrossing, ACubicCrossingALineAtAThirdOfADegreeKeepsTheFacesApart)
{
    // Shapely's faces of the same strokes (the cubic sampled finely, gaps
    // under 0.1 bridged): left of the cubic above the line, right of it,
    // and all below the line.
    const struct {
        double x, y, area;
    } probes[] = {{10623253.75, 79211905.24, 1.75109631e15},
                  {25000000, 48600000, 1.75109631e15},
                  {60000000, 80000000, 3.47222304e15},
                  {10623253.75, 20000000, 4.77668066e15},
                  {31595990, 47008536.678, 4.77668066e15}};
    const std::vector<std::vector<double>> given = farCrossingStrokes();
    for (int start = 0; start < 6; ++start)
        for (const bool backwards : {false, true})
            for (int ways = 0; ways < 4; ++ways) {
                // Drawn from stroke start on, forwards or backwards in
                // order; the line (bit 0) and the cubic (bit 1) reversed.
                std::vector<std::vector<double>> strokes;
                for (int k = 0; k < 6; ++k) {
                    const int i = backwards ? (start + 6 - k) % 6 : (start + k) % 6;
                    std::vector<double> p = given[static_cast<size_t>(i)];
                    if ((i == 4 && (ways & 1)) || (i == 5 && (ways & 2)))
                        for (size_t j = 0; j < p.size() / 2; j += 2) {
                            std::swap(p[j], p[p.size() - 2 - j]);
                            std::swap(p[j + 1], p[p.size() - 1 - j]);
                        }
                    strokes.push_back(p);
                }
                Layer l;
                for (const std::vector<double>& p : strokes) {
                    if (p.size() == 4)
                        l.line(p[0], p[1], p[2], p[3]);
                    else
                        l.cubic(p.data());
                }
                l.enable();
                l.settle();
                const std::string what = "from stroke " + std::to_string(start) + (backwards ? " backwards" : "") +
                                         ((ways & 1) ? ", the line reversed" : "") +
                                         ((ways & 2) ? ", the cubic reversed" : "");
                for (const auto& q : probes) {
                    const krLinear::Point2Flt p(static_cast<float>(q.x), static_cast<float>(q.y));
                    DirSegVec loop;
                    kr::vector<DirSegVec> inner;
                    CurveSegmentManager::SegmentRefs visited, first;
                    ASSERT_TRUE(l.manager.findRegionContainingPoint(p, loop, inner, visited, first))
                        << what << ", probe at (" << q.x << ", " << q.y << ")";
                    double net = walkedLoopArea(loop, 400);
                    for (const DirSegVec& h : inner)
                        net -= std::fabs(walkedLoopArea(h, 400));
                    EXPECT_NEAR(q.area, net, 1e-6 * q.area) << what << ", probe at (" << q.x << ", " << q.y << ")";
                    EXPECT_TRUE(l.manager.isPointInRegion(p, loop, inner))
                        << what << ", probe at (" << q.x << ", " << q.y << ")";
                }
            }
}
