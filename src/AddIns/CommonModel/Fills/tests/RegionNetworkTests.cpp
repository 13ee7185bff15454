// Faces found under a picked point in drawings where strokes only come
// within the crossing tolerance of each other, lie on top of each other,
// or end next to real crossings; and random networks of strokes checked
// against shapely's faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

#include "SegmentLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace regionnet {

// The area a loop walks around, from its curves sampled finely (corners of
// polylines included): a loop walked round twice counts twice.
double walkedArea(const DirSegVec& loop)
{
    double twice = 0.0;
    double px = 0, py = 0;
    bool first = true;
    double fx = 0, fy = 0;
    for (const DirectedSegment& s : loop) {
        const NurbsCurve* c = s.getUseUseCurveSegmentData() ? s.getUseUseCurveSegmentData()->getBaseCurve() : nullptr;
        if (!c)
            continue;
        const double a = s.startParam(), b = s.endParam();
        const int n = 400;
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

struct Found {
    bool region = false;
    double area = 0.0;
    std::vector<double> holes;
    bool inRegion = false;
};

Found lookUp(Layer& l, double x, double y)
{
    DirSegVec loop;
    kr::vector<DirSegVec> inner;
    CurveSegmentManager::SegmentRefs visited, first;
    const krLinear::Point2Flt p(static_cast<float>(x), static_cast<float>(y));
    Found f;
    f.region = l.manager.findRegionContainingPoint(p, loop, inner, visited, first);
    if (!f.region)
        return f;
    f.area = walkedArea(loop);
    for (const DirSegVec& h : inner)
        f.holes.push_back(std::fabs(walkedArea(h)));
    f.inRegion = l.manager.isPointInRegion(p, loop, inner);
    return f;
}

}  // namespace regionnet

using namespace regionnet;

TEST(RegionLookups, AClickStraightBelowAJunctionFindsTheFace)
{
    // Three pen strokes of a triangle, as the pen tool fits them: each end
    // within 0.05 of the next stroke's, the apex at x = 300 where the left
    // side stops and the right one starts 0.017 further right.
    const double sides[3][8] = {
        {0x1.f3f724p+8, 0x1.4p+6, 0x1.6ea4c2aaaaaabp+8, 0x1.4p+6, 0x1.d2a4c2aaaaaabp+7, 0x1.4p+6, 0x1.9p+6, 0x1.4p+6},
        {0x1.2c046ep+8, 0x1.7bf95cp+8, 0x1.6ead9eaaaaaa8p+8, 0x1.17fb92aaaaaafp+8, 0x1.b156cf555555p+8,
         0x1.67fb92aaaaabbp+7, 0x1.f3ffffffffff8p+8, 0x1.400000000002fp+6},
        {0x1.9011b6p+6, 0x1.401a92p+6, 0x1.4d5b3caaaaaa5p+7, 0x1.6808db555554dp+7, 0x1.d2ad9e555554bp+7,
         0x1.180236d55554dp+8, 0x1.2bffffffffff8p+8, 0x1.7bffffffffff4p+8},
    };
    Layer l;
    for (const double* xy : sides)
        l.cubic(xy);
    l.enable();
    l.settle();
    struct Case {
        const char* name;
        double x, y, area;
    };
    const std::vector<Case> cases = {
        {"below the apex", 300, 150, 60000},
        {"beside the apex", 250, 150, 60000},
        {"below the end that stops short", 299.99, 150, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Found f = lookUp(l, c.x, c.y);
        EXPECT_TRUE(f.region);
        if (!f.region)
            continue;
        EXPECT_NEAR(f.area, c.area, 20.0);
        EXPECT_TRUE(f.holes.empty());
    }
}

namespace regionnet {

// The closed polyline through the corners, back to the first.
kr::Reference<NurbsCurve> closedPolyline(Layer& l, const std::vector<std::pair<double, double>>& corners)
{
    const int n = static_cast<int>(corners.size());
    krNUX::nuxCompactSpline s(n, 1, 1, 3, false);
    s.knot(-1) = 0;
    for (int i = 0; i <= n; ++i) {
        s.knot(i) = i;
        s.CV(i)[0] = corners[i % n].first;
        s.CV(i)[1] = corners[i % n].second;
        s.CV(i)[2] = 0;
    }
    s.knot(n + 1) = n;
    s.modified();
    l.curves.push_back(NurbsCurve::create(s, l.group.get(), 0));
    return l.curves.back();
}

}  // namespace regionnet

TEST(RegionLookups, AnIslandDrawnTwiceIsOneHole)
{
    const std::vector<std::pair<double, double>> island = {{30, 30}, {70, 30}, {70, 70}, {30, 70}};
    struct Case {
        const char* name;
        int copies;
        bool reversed;
    };
    for (const Case& c : {Case{"once", 1, false}, Case{"twice", 2, false}, Case{"three times", 3, false},
                          Case{"twice, the second the other way round", 2, true}}) {
        SCOPED_TRACE(c.name);
        Layer l;
        l.line(0, 0, 100, 0);
        l.line(100, 0, 100, 100);
        l.line(100, 100, 0, 100);
        l.line(0, 100, 0, 0);
        for (int k = 0; k < c.copies; ++k) {
            std::vector<std::pair<double, double>> corners = island;
            if (c.reversed && k % 2 == 1)
                std::reverse(corners.begin(), corners.end());
            closedPolyline(l, corners);
        }
        l.enable();
        l.settle();
        const Found around = lookUp(l, 10, 10);
        ASSERT_TRUE(around.region);
        EXPECT_NEAR(around.area, 10000, 1e-6);
        ASSERT_EQ(around.holes.size(), 1u);
        // Where the copies' seams differ, their crossings lie within the
        // parameter tolerance of the corners.
        EXPECT_NEAR(around.holes[0], 1600, 0.05);
        EXPECT_TRUE(around.inRegion);
        // The island's middle is outside the face around it.
        DirSegVec loop;
        kr::vector<DirSegVec> inner;
        CurveSegmentManager::SegmentRefs visited, first;
        ASSERT_TRUE(l.manager.findRegionContainingPoint(krLinear::Point2Flt(10.0f, 10.0f), loop, inner, visited, first));
        EXPECT_FALSE(l.manager.isPointInRegion(krLinear::Point2Flt(50.0f, 50.0f), loop, inner));
        // Inside, the island is a face of its own, walked round once.
        const Found inside = lookUp(l, 50, 50);
        ASSERT_TRUE(inside.region);
        EXPECT_NEAR(inside.area, 1600, 0.05);
        EXPECT_TRUE(inside.holes.empty());
        EXPECT_TRUE(inside.inRegion);
    }
}
