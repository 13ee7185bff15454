/*
 * Flattens traced loops of directed segments into plain records and answers geometric questions
 * about them. A region is converted from the top down, contour to loops to segments to segment
 * ends, and every segment takes a spline along with weak references to its curves. Containment
 * then works on those splines alone: a contour test asks the outer loop first, then the holes, and
 * each loop test hands its splines to one even-odd ray count. The remaining helpers look up a
 * curve by the number leading its name, find where a spline crosses itself and print records.
 */
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RayParity.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/interface/nux_nuxicrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/Classes/NUXShared.h"

namespace epCommonModel {

namespace {

// Owns the arrays that the intersector allocates, so every way out of the caller releases them.
// The deallocator needs the length, three doubles a hit for points and one for a and b, so count
// must stay as the intersector set it until destruction.
struct SelfHits {
    int count = 0;
    double* points = nullptr;
    double* a = nullptr;
    double* b = nullptr;
    ~SelfHits()
    {
        if (points)
            nux_dal_dbl(&points, 3 * count);
        if (a)
            nux_dal_dbl(&a, count);
        if (b)
            nux_dal_dbl(&b, count);
    }
};

void fillEnd(PlanerRegionFinder::VectorFillNUXEnd& end, NurbsCurve* base, const CurveIntersectionUse* use,
             double param, bool forward)
{
    end.curve = base;
    CurveIntersectionUse* partner = nullptr;
    // The call fills partner, so the tests must keep this order. An end without a crossing curve
    // gets a null isect, yet still counts as valid.
    end.isect = use && use->getCrossingUse(partner) && partner ? partner->getCurveOcc().getEntity() : nullptr;
    end.valid = true;
    end.dir = forward;
    end.param = param;
}

void dumpEnd(const char* name, const PlanerRegionFinder::VectorFillNUXEnd& end, const NurbsCurve* base)
{
    const NurbsCurve* isect = end.isect;
    if (isect)
        std::printf("    VectorFillNUXSegment %s %ld %p valid = %d dir = %d param = %f\n", name,
                    static_cast<long>(isect->getId()), static_cast<const void*>(isect), end.valid, end.dir, end.param);
    else
        std::printf("    VectorFillNUXSegment %s is isectless valid = %d dir = %d param = %f\n", name, end.valid,
                    end.dir, end.param);
    if (base) {
        krLinear::Point p(0, 0, 0);
        base->evalPoint(end.param, p);
        std::printf("                        %s point[%f %f %f]\n", name, p[0], p[1], p[2]);
    }
}

}  // namespace

// Copies share the group pointer, which is held raw and not deleted here, so the group must
// outlive the finders that use it.
PlanerRegionFinder::PlanerRegionFinder(const PlanerRegionFinder& other)
    : epSupport::ReferenceCount(other), m_group(other.m_group)
{
}

PlanerRegionFinder& PlanerRegionFinder::operator=(const PlanerRegionFinder& other)
{
    epSupport::ReferenceCount::operator=(other);
    m_group = other.m_group;
    return *this;
}

PlanerRegionFinder::~PlanerRegionFinder() = default;

void PlanerRegionFinder::csmSegToNUXSegment(const DirectedSegment& seg, VectorFillNUXSegment& out)
{
    NurbsCurve* base = seg.getBaseCurveNCO().getEntity();
    out.baseCurve = base;
    fillEnd(out.v0, base, seg.getStartIntersectionUse(), seg.startParam(), seg.isForward());
    fillEnd(out.v1, base, seg.getEndIntersectionUse(), seg.endParam(), seg.isForward());
    out.spline = seg.getSpline();
}

void PlanerRegionFinder::csmLoopToNUXLoop(const DirSegVec& segs, VectorFillNUXLoop& loop)
{
    for (const DirectedSegment& s : segs) {
        loop.segments.emplace_back();
        csmSegToNUXSegment(s, loop.segments.back());
    }
}

void PlanerRegionFinder::csmRegionToNuxRegion(const DirSegVec& outer, const kr::vector<DirSegVec>& inner,
                                              VectorFillNUXContour& contour)
{
    contour.outer = VectorFillNUXLoop();
    csmLoopToNUXLoop(outer, contour.outer);
    for (const DirSegVec& hole : inner) {
        contour.inner.emplace_back();
        csmLoopToNUXLoop(hole, contour.inner.back());
    }
}

bool isPointInSplineLoop(const krLinear::Point2Flt& p, const kr::vector<krNUX::nuxCompactSpline>& loop)
{
    // The outline along the corners of straight pieces and 32 points a
    // span of curved ones, split again near the point (RayParity.h); each
    // piece's end bridged straight to the next one's start.
    const double x = p[0], y = p[1];
    bool in = false, any = false;
    size_t points = 0;
    RayPoint first, last;
    std::vector<RayPoint> pts;
    std::vector<double> at;
    for (const krNUX::nuxCompactSpline& s : loop) {
        // Without spans there is nothing to trace, and with fewer than two coordinates there is no
        // y to test.
        if (s.numSpans <= 0 || s.dim < 2)
            continue;
        pts.clear();
        at.clear();
        std::vector<double> buf(static_cast<size_t>(s.dim < 3 ? 3 : s.dim), 0.0);
        // A non-rational spline of degree 1 runs straight from control point to control point, so
        // those are its exact corners.
        const bool curved = s.degree > 1 || s.rational;
        if (!curved) {
            for (int i = 0; i < s.getNumCVs(); ++i)
                pts.emplace_back(s.CV(i)[0], s.CV(i)[1]);
        } else {
            double lo = 0, hi = 0;
            s.getDomain(lo, hi);
            const int steps = 32 * s.numSpans;
            for (int i = 0; i <= steps; ++i) {
                // Samples are spaced evenly over the whole domain: 2 spans on 0 to 4 give 64 steps
                // of 0.0625 and 65 points. The parameters are kept beside the points because a
                // chord near the test point is split by parameter.
                at.push_back(lo + (hi - lo) * i / steps);
                s.eval(at.back(), buf.data());
                pts.emplace_back(buf[0], buf[1]);
            }
        }
        if (pts.empty())
            continue;
        points += pts.size();
        // Returns true each time because rayCrossesPiece takes false as no point at that
        // parameter, and would then settle for the chord.
        auto eval = [&](double t, RayPoint& q) {
            s.eval(t, buf.data());
            q = RayPoint(buf[0], buf[1]);
            return true;
        };
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (curved ? rayCrossesPiece(eval, at[i], at[i + 1], pts[i], pts[i + 1], x, y)
                       : rayCrossesEdge(pts[i], pts[i + 1], x, y))
                in = !in;
        if (any && rayCrossesEdge(last, pts.front(), x, y))
            in = !in;
        if (!any)
            first = pts.front();
        any = true;
        last = pts.back();
    }
    // Two points enclose no area, and with none at all first and last were never set.
    if (points < 3)
        return false;
    // The closing edge is one more toggle: an odd count so far and a crossed closing edge make it
    // even, so the point is outside.
    return in != rayCrossesEdge(last, first, x, y);
}

bool PlanerRegionFinder::isPointInLoop(const krLinear::Point2Flt& p, VectorFillNUXLoop& loop)
{
    kr::vector<krNUX::nuxCompactSpline> splines;
    for (const VectorFillNUXSegment& s : loop.segments)
        splines.push_back(s.spline);
    return isPointInSplineLoop(p, splines);
}

bool PlanerRegionFinder::isPointInContour(const krLinear::Point2Flt& p, VectorFillNUXContour& contour)
{
    if (!isPointInLoop(p, contour.outer))
        return false;
    for (VectorFillNUXLoop& hole : contour.inner)
        if (isPointInLoop(p, hole))
            return false;
    return true;
}

NurbsCurve* PlanerRegionFinder::edgeNameToNurbs(const krString::CString& name) const
{
    const char* text = name.asChar();
    // strtoull would skip leading blanks and accept a sign, turning -1 into a huge number, so the
    // first character must be a digit. Text after the digits is ignored: 42abc looks up 42.
    if (!m_group || !text || *text < '0' || *text > '9')
        return nullptr;
    // Identifiers are 64-bit: read unsigned, and refuse one past the range.
    errno = 0;
    char* end = nullptr;
    const unsigned long long id = std::strtoull(text, &end, 10);
    if (errno == ERANGE || end == text)
        return nullptr;
    return dynamic_cast<NurbsCurve*>(m_group->getEntity(epKernel::EntityKey(static_cast<uint64_t>(id))));
}

// Measures the x and y extents only; z plays no part. Corners (1, 2) and (4, 6) give 3 * 4 = 12.
double PlanerRegionFinder::bboxArea(const krLinear::Range3d& box)
{
    return (box.max()[0] - box.min()[0]) * (box.max()[1] - box.min()[1]);
}

// Intersects the spline with a second copy of itself and keeps the hits whose two parameters lie
// apart. A result of 0 also stands for a failed conversion or intersection, and params is then
// left as it was.
int PlanerRegionFinder::findSplineSelfIntersections(const krNUX::nuxCompactSpline& spline, kr::vector<double>& params)
{
    NUX_SPLINE* first = spline.toNUX();
    NUX_SPLINE* second = spline.toNUX();
    const kr::Reference<krNUX::NUXShared> a(new krNUX::NUXShared(first ? nux_crv_bs(first) : nullptr));
    const kr::Reference<krNUX::NUXShared> b(new krNUX::NUXShared(second ? nux_crv_bs(second) : nullptr));
    if (!a->get() || !b->get())
        return 0;
    SelfHits hits;
    if (NUXI_intersectNuxCurves(static_cast<NUX_CURVE*>(a->get()), static_cast<NUX_CURVE*>(b->get()), &hits.count,
                                &hits.points, &hits.a, &hits.b) != 0)
        return 0;
    const int n = hits.count;
    if (n <= 1)
        return 0;
    // A curve meets itself everywhere; the spacing of the first two hits
    // tells those apart from real crossings.
    const double spacing = std::fabs(hits.a[1] - hits.a[0]);
    int found = 0;
    for (int i = 0; i < n; ++i) {
        // A real crossing pairs two distant parameters. With first hits at 0 and 0.1 the spacing
        // is 0.1, so a hit at 0.2 and 0.7 is kept and one at 0.3 and 0.3 is dropped.
        if (std::fabs(hits.a[i] - hits.b[i]) > spacing) {
            params.push_back(hits.a[i]);
            ++found;
        }
    }
    if (found > 0) {
        double lo = 0, hi = 0;
        spline.getDomain(lo, hi);
        // The exact comparison keeps a domain end from being stored twice when a crossing lies
        // right on it.
        if (params.front() != lo)
            params.insert(params.begin(), lo);
        if (params.back() != hi)
            params.push_back(hi);
    }
    return found;
}

void PlanerRegionFinder::debugDumpNUXContours(std::vector<VectorFillNUXContour>& contours)
{
    for (VectorFillNUXContour& c : contours)
        debugDumpOneNUXContour(c);
}

void PlanerRegionFinder::debugDumpOneNUXContour(VectorFillNUXContour& contour)
{
    std::printf("    outer \n");
    debugDumpOneNUXLoop(contour.outer);
}

void PlanerRegionFinder::debugDumpOneNUXLoop(VectorFillNUXLoop& loop)
{
    for (const VectorFillNUXSegment& s : loop.segments) {
        const NurbsCurve* base = s.baseCurve;
        if (base)
            std::printf("    VectorFillNUXSegment base Curve %ld %p\n", static_cast<long>(base->getId()),
                        static_cast<const void*>(base));
        else
            std::printf("    VectorFillNUXSegment base Curve is baseless\n");
        dumpEnd("v0", s.v0, base);
        dumpEnd("v1", s.v1, base);
    }
}

}  // namespace epCommonModel
