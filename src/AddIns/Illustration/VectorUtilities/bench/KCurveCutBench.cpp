// Splitting a 1024-point tessellation by a region of 10^4 boundary records
// (a disc) and by a rectangle, beside GEOS's intersection and difference of
// the same polyline with the same disc (as a 4096-gon) and rectangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <geos_c.h>
#include <vector>

#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/tests/KCurveUtilTestAccess.h"


namespace {

using epIllustration::KCurveUtilTestAccess;
using epIllustration::LineSeg;
using epIllustration::PieceList;
using epIllustration::PointList;
using krLinear::Point2;

// Times cutting one polyline by a disc and by a rectangle, once through KCurveUtilTestAccess and
// once through GEOS. Both benchmarks read the same polyline, a function-local static built on
// first use, and take argument 0 for the disc and 1 for the rectangle. The kr side receives the
// disc as boundary records per pixel row, the GEOS side as a polygon on the same circle. Each
// publishes a piece count as a counter, so the results can be compared beside the times.
constexpr double kCx = 3000, kCy = 3000, kR = 2500;
constexpr double kRect[4] = {1500, 1500, 4500, 4500};

// Through the disc and out again several times.
const PointList& polyline()
{
    // Dividing by 1023 makes the last point land on t = 1. Two sine periods swing y between about
    // 300 and 5700 while x runs from 100 to 5900; the disc covers 500 to 5500 both ways, so both
    // ends and the crests lie outside it.
    static const PointList p = [] {
        PointList made;
        for (int i = 0; i < 1024; ++i) {
            const double t = i / 1023.0;
            made.push_back(Point2(100 + 5800 * t, kCy + 2700 * std::sin(t * 4 * 3.14159265358979)));
        }
        return made;
    }();
    return p;
}

// The disc's boundary pixels, two a row (the first and last pixel of the
// row's run), sorted: 10^4 records.
const kr::vector<LineSeg>& disc()
{
    static const kr::vector<LineSeg> r = [] {
        kr::vector<LineSeg> made;
        for (int y = int(kCy - kR); y < int(kCy + kR); ++y) {
            // Rows are sampled at the pixel centre. For y = 500, dy is -2499.5 and half about
            // 49.998, giving x0 = 2950 and x1 = 3049. The clamp to zero keeps rounding from
            // handing sqrt a negative number.
            const double dy = y + 0.5 - kCy, half = std::sqrt(std::max(0.0, kR * kR - dy * dy));
            const int x0 = int(std::floor(kCx - half)), x1 = int(std::floor(kCx + half));
            if (x1 <= x0) {
                made.push_back(LineSeg(x0, y, LineSeg::eLeft | LineSeg::eRight));
                continue;
            }
            made.push_back(LineSeg(x0, y, LineSeg::eLeft));
            made.push_back(LineSeg(x1, y, LineSeg::eRight));
        }
        return made;
    }();
    return r;
}

void BM_Cut_kr(benchmark::State& state)
{
    const bool region = state.range(0) == 0;
    PieceList in, out;
    for (auto _ : state) {
        const int result = region ? KCurveUtilTestAccess::cutRegion(polyline(), disc(), in, out)
                                  : KCurveUtilTestAccess::cutRect(polyline(), kRect[0], kRect[1], kRect[2], kRect[3],
                                                                   in, out);
        benchmark::DoNotOptimize(result);
    }
    state.counters["records"] = region ? double(disc().size()) : 0.0;
    state.counters["pieces"] = double(in.size() + out.size());
}
BENCHMARK(BM_Cut_kr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// GEOS wants a closed ring, so the first corner is written again at the end: with four corners, i
// = 4 wraps to corner 0. The polygon takes over the ring and the ring the sequence, so the caller
// destroys only the polygon.
GEOSGeometry* ring(GEOSContextHandle_t h, const std::vector<Point2>& corners)
{
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, unsigned(corners.size() + 1), 2);
    for (size_t i = 0; i <= corners.size(); ++i) {
        const Point2& p = corners[i % corners.size()];
        GEOSCoordSeq_setXY_r(h, s, unsigned(i), p[0], p[1]);
    }
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
}

void BM_Cut_geos(benchmark::State& state)
{
    const bool region = state.range(0) == 0;
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<Point2> corners;
    if (region)
        for (int k = 0; k < 4096; ++k)
            corners.push_back(Point2(kCx + kR * std::cos(k * 2 * 3.14159265358979 / 4096),
                                     kCy + kR * std::sin(k * 2 * 3.14159265358979 / 4096)));
    else
        corners = {Point2(kRect[0], kRect[1]), Point2(kRect[2], kRect[1]), Point2(kRect[2], kRect[3]),
                   Point2(kRect[0], kRect[3])};
    GEOSGeometry* area = ring(h, corners);
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, unsigned(polyline().size()), 2);
    for (int i = 0; i < int(polyline().size()); ++i)
        GEOSCoordSeq_setXY_r(h, s, unsigned(i), polyline()[i][0], polyline()[i][1]);
    GEOSGeometry* line = GEOSGeom_createLineString_r(h, s);
    double pieces = 0;
    for (auto _ : state) {
        GEOSGeometry* in = GEOSIntersection_r(h, line, area);
        GEOSGeometry* out = GEOSDifference_r(h, line, area);
        // A single geometry counts as one and a collection as its members.
        pieces = GEOSGetNumGeometries_r(h, in) + GEOSGetNumGeometries_r(h, out);
        GEOSGeom_destroy_r(h, in);
        GEOSGeom_destroy_r(h, out);
    }
    state.counters["pieces"] = pieces;
    GEOSGeom_destroy_r(h, line);
    GEOSGeom_destroy_r(h, area);
    // The context goes last because the destroy calls above still use it.
    GEOS_finish_r(h);
}
BENCHMARK(BM_Cut_geos)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
