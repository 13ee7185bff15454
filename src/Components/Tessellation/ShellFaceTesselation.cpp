/*
 * Turns the boundary loops of one kernel face into a checked set of parameter-space polygons and
 * classifies boxes and points against them. Construction makes a compact, trimmed surface that the
 * evaluators, seam and pole queries and projection share. Loops are then added, outer first, and
 * validateLoops samples them, refines segments that cross, and marks loops invalid when refinement
 * does not help. The crossing searches share two mark arrays, which must be reset before each
 * pass. Once the loops stand, classifyQuadsAndSamples walks a quadtree with the same loop tests
 * and fills in quads before samples.
 */
#include "Tessellation/ShellFaceTesselation.h"

#include <cmath>
#include <cstdio>

#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "Base/Linear/Intersect.h"
#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "GeometryAlgorithms/Polyline/PolylineQueries.h"
#include "GeometryDefinitions/Polyline.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/BoundaryUVPoint.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellEdges.h"

namespace krTess {

ShellFaceTesselation::ShellFaceTesselation()
    : m_shell(nullptr), m_valid(true), m_kernelFace(nullptr), m_surface(nullptr), m_surfaceCtx(nullptr), m_flipped(false),
      m_index(0)
{
}

// Every early return leaves m_surface and m_surfaceCtx null. Such a face can still hold and
// classify loops, but evaluatePoint and evaluatePointNormal dereference the surface without a
// test, so call them only when getSurface() is not null.
ShellFaceTesselation::ShellFaceTesselation(ShellTesselation* shell, nux_face* kernelFace)
    : m_shell(shell), m_valid(true), m_kernelFace(kernelFace), m_surface(nullptr), m_surfaceCtx(nullptr), m_flipped(false),
      m_index(0)
{
    if (!kernelFace)
        return;
    // Read before the surface is looked at, so isFlipped() is right even for a face that ends up
    // without a surface.
    m_flipped = kernelFace->flipnorm != 0;
    // The first int of the surface object serves as its type id. Any other kind of surface is left
    // alone and the face keeps no surface.
    if (!kernelFace->srf || *static_cast<const int*>(kernelFace->srf) != NUX_SURFACE_ID)
        return;
    nux_surface* copy = makeTrimmedSurface(kernelFace);
    if (!copy)
        return;
    m_surface = new krNUX::nuxCompactSurface(copy);
    m_surface->setReallyRational(1e-8);
    // The closed test runs on the trimmed copy, so what counts is whether the cut-down range still
    // closes on itself, not whether the full surface did. A form already set is kept.
    if (copy->formu == 0 && nux_q_srf_clsd_u(copy) == 1)
        m_surface->formU = 1;
    if (copy->formv == 0 && nux_q_srf_clsd_v(copy) == 1)
        m_surface->formV = 1;
    m_surface->determineSingularities();
    m_surfaceCtx = krNUX::getSurfaceEvalCtx(m_surface);
    // The domain has to be read before the copy is deleted below. It is the trimmed range, as u
    // and v minimum followed by u and v maximum.
    double dom[4] = {0, 0, 0, 0};
    nux_domain(copy, dom);
    m_domain = krLinear::Range2d(krLinear::Point2(dom[0], dom[1]), krLinear::Point2(dom[2], dom[3]));
    nux_delete(&copy);
}

// Returns null only when the copy itself fails. Without a usable loop box the copy comes back
// uncut.
nux_surface* ShellFaceTesselation::makeTrimmedSurface(nux_face* face)
{
    nux_surface* srf = static_cast<nux_surface*>(face->srf);
    nux_surface* copy = nux_srf_copy(srf, nullptr);
    if (!copy)
        return nullptr;
    nux_mmbox* box = face->ob ? nux_box(face->ob) : nullptr;
    if (!box || !box->min || !box->max)
        return copy;  // no loop to cut to: the whole surface
    const double umin = box->min[0], vmin = box->min[1], umax = box->max[0], vmax = box->max[1];
    // Knots are looked up on the original surface while the cut is made on the copy. Each limit
    // moves outward to a knot, so the loop's box stays within the cut.
    double lo[2] = {nux_adjust_trim_srf_knot_down(srf, umin, 0), nux_adjust_trim_srf_knot_down(srf, vmin, 1)};
    double hi[2] = {nux_adjust_trim_srf_knot_up(srf, umax, 0), nux_adjust_trim_srf_knot_up(srf, vmax, 1)};
    // A knot far from the loop would drag in surface the face never uses.
    if (lo[0] < umin - 1e-4)
        lo[0] = umin - (umin - lo[0]) * 1e-3;
    if (lo[1] < vmin - 1e-4)
        lo[1] = vmin - (vmin - lo[1]) * 1e-3;
    if (hi[0] > umax + 1e-4)
        hi[0] = umax + (hi[0] - umax) * 1e-3;
    if (hi[1] > vmax + 1e-4)
        hi[1] = vmax + (hi[1] - vmax) * 1e-3;
    nux_srf_sub_trim(lo, hi, copy);
    return copy;
}

ShellFaceTesselation::~ShellFaceTesselation()
{
    // The context was obtained for this surface, so it is handed back while the surface still
    // exists. Loops and projector are released by their own references.
    if (m_surfaceCtx)
        krNUX::returnSurfaceEvalCtx(m_surfaceCtx);
    delete m_surface;
}

// The test for no loops has to come first: classifyRange answers boxOutside for an empty face,
// which would discard quads before the loops exist.
boxBoundaryClassifyType ShellFaceTesselation::classifyBox(const krLinear::Range2d& box) const
{
    return m_loops.empty() ? boxUnclassified : classifyRange(box);
}

int ShellFaceTesselation::classifyPoint(const krLinear::Point2& uv) const
{
    if (m_loops.empty())
        return 3;
    ShellBoundaryTesselation* outer = m_loops[0];
    if (outer->getNumPoints() < 3)
        return krGeom::kPointInsidePolygon;
    int r = outer->classifyPoint(uv);
    // Outside or on the outer loop is final, since no hole can bring a point back in.
    if (r != krGeom::kPointInsidePolygon)
        return r;
    // A hole reverses the answer: inside the hole is outside the face, while a point on its edge
    // is on the face's boundary. The loop ends at the first hole that changes r.
    for (int i = 1; i < m_loops.size() && r == krGeom::kPointInsidePolygon; ++i) {
        ShellBoundaryTesselation* hole = m_loops[i];
        if (hole->getNumPoints() <= 3)
            continue;
        const int h = hole->classifyPoint(uv);
        if (h == krGeom::kPointInsidePolygon)
            r = krGeom::kPointOutsidePolygon;
        else if (h == krGeom::kPointOnPolygon)
            r = krGeom::kPointOnPolygon;
    }
    return r;
}

// Starts from the outer loop and lets the holes take area away. For a box inside the outer loop,
// lying wholly in a hole gives boxOutside and cutting a hole's edge gives boxCrossing.
boxBoundaryClassifyType ShellFaceTesselation::classifyRange(const krLinear::Range2d& box) const
{
    if (m_loops.empty() || m_loops[0]->getNumPoints() < 3)
        return boxOutside;
    int r = -1;
    m_loops[0]->classifyRange(box, r);
    if (r != boxInside)
        return boxBoundaryClassifyType(r);
    bool containsHole = false;
    for (int i = 1; i < m_loops.size(); ++i) {
        ShellBoundaryTesselation* hole = m_loops[i];
        if (hole->getNumPoints() <= 3)
            continue;
        int h = -1;
        hole->classifyRange(box, h);
        if (h == boxInside)
            return boxOutside;
        if (h == boxCrossing)
            return boxCrossing;
        // Only remembered, not returned, because a later hole may still cross the box and that
        // answer takes precedence. A box that surrounds hole 1 and cuts hole 2 is boxCrossing.
        if (h == boxContainsLoop)
            containsHole = true;
    }
    return containsHole ? boxContainsLoop : boxInside;
}

void ShellFaceTesselation::addLoop(ShellBoundaryTesselation* loop) { m_loops.push_back(loop); }

int ShellFaceTesselation::getNumLoops() const { return m_loops.size(); }

// The index is not checked; it must lie from 0 to getNumLoops() - 1.
ShellBoundaryTesselation* ShellFaceTesselation::getLoop(int i) const { return m_loops[i]; }

// Until this runs m_valid keeps the true it was constructed with. A face with no loops becomes
// invalid here.
void ShellFaceTesselation::initLoops()
{
    for (auto& l : m_loops)
        l->initEdges();
    m_valid = !m_loops.empty() && m_loops[0]->isValid();
}

// A face without a surface leaves uv as it was.
void ShellFaceTesselation::clampUV(krLinear::Point2& uv) const
{
    if (m_surface)
        clampUVToSurface(*m_surface, uv);
}

// Reversal affects the normal alone; the point is the same for flipped and unflipped faces.
void ShellFaceTesselation::evaluatePointNormal(const krLinear::Point2& uv, krLinear::Point& point,
                                               krLinear::Normal& normal) const
{
    double s[3], n[3];
    m_surface->evalNormal(m_surfaceCtx, uv[0], uv[1], s, n);
    point.set(s);
    normal = m_flipped ? krLinear::Normal(krLinear::Promise(), -n[0], -n[1], -n[2])
                       : krLinear::Normal(krLinear::Promise(), n);
}

// Reports at most one message per face, and a failed outer loop takes precedence over failed
// holes. Indices are zero-based and printed from one.
void ShellFaceTesselation::checkLoopAreas(int faceIndex, int faceCount)
{
    bool outerFailed = false, innerFailed = false;
    for (int i = 0; i < m_loops.size(); ++i) {
        ShellBoundaryTesselation* l = m_loops[i];
        // Loops already invalid are skipped, so a loop rejected for crossings is not reported a
        // second time for its area.
        if (!l->isValid() || l->checkArea())
            continue;
        (i == 0 ? outerFailed : innerFailed) = true;
    }
    krOS::AppOutput& out = krOS::AppOutput::getInstance();
    if (outerFailed)
        out.error(1, "Face %d of %d: Outer boundary has zero area.  Marking face invalid.\n", faceIndex + 1,
                  faceCount);
    else if (innerFailed)
        out.error(1, "Face %d of %d: An inner boundary has zero area.  Ignoring that boundary.\n", faceIndex + 1,
                  faceCount);
    // Also catches an outer loop that was invalidated earlier, for instance by a self
    // intersection. This function can clear m_valid but never sets it.
    if (!m_loops.empty() && !m_loops[0]->isValid())
        m_valid = false;
}

// Segments are numbered by their end point, so mark i stands for the segment from point i - 1 to
// point i. The caller resets both mark arrays for each pass; within a pass they keep a segment
// from being refined again for every further crossing.
bool ShellFaceTesselation::markCrossings(BoundaryUVPointGroup* groupA, int chunkA, BoundaryUVPointGroup* groupB,
                                         int chunkB)
{
    using krLinear::epsilonTol;
    if (!groupA->getChunkBox(chunkA).intersects(groupB->getChunkBox(chunkB), epsilonTol))
        return false;
    const int a0 = groupA->getChunkStart(chunkA), a1 = groupA->getChunkEnd(chunkA);
    const int b0 = groupB->getChunkStart(chunkB), b1 = groupB->getChunkEnd(chunkB);
    BoundaryUVPointGroup::PointList& A = *groupA->getPoints();
    BoundaryUVPointGroup::PointList& B = *groupB->getPoints();
    const bool same = groupA == groupB;
    // A refinement earlier in the pass can leave the chunks ahead of the
    // marks (and a stale group ahead of its list): stay inside both.
    if (a1 >= A.size() || b1 >= B.size())
        return false;
    const int need = (a1 > b1 ? a1 : b1) + 1;
    if (m_marksA.size() < need)
        m_marksA.resize(need, 0);
    if (m_marksB.size() < need)
        m_marksB.resize(need, 0);
    bool result = false;
    // Starts one past the chunk's first point because each step looks back to i - 1. The box tests
    // here and below are cheap rejections ahead of the exact intersection.
    for (int i = a0 + 1; i <= a1; ++i) {
        krLinear::Range2d segBox;
        segBox.setUnordered(A[i - 1]->getUV(), A[i]->getUV());
        if (!segBox.intersects(groupB->getChunkBox(chunkB), epsilonTol))
            continue;
        for (int j = b0 + 1; j <= b1; ++j) {
            BoundaryUVPoint* pa = A[i - 1];
            BoundaryUVPoint* qa = A[i];
            BoundaryUVPoint* pb = B[j - 1];
            BoundaryUVPoint* qb = B[j];
            // Neighbouring segments share a point object and would count as touching there. This
            // also drops a segment compared with itself when a chunk is tested against itself.
            if (pa == pb || pa == qb || qa == pb || qa == qb)
                continue;
            // Skipped only when both are marked. With just one marked the pair is still tested,
            // since the other segment may need refining.
            if (m_marksA[i] && m_marksB[j])
                continue;
            if (krLinear::classifySegmentRangeIntersection(segBox, pb->getUV(), qb->getUV()) ==
                krLinear::segmentRangeOutside)
                continue;
            double t;
            krLinear::Point2 at;
            bool single;
            if (!krLinear::doLineSegmentsIntersect(pa->getUV(), qa->getUV(), pb->getUV(), qb->getUV(), t, at, single,
                                                   epsilonTol))
                continue;
            if (!m_marksA[i])
                refineSegment(pa, qa);
            if (!m_marksB[j])
                refineSegment(pb, qb);
            m_marksA[i] = 1;
            m_marksB[j] = 1;
            result = true;
            // Both arrays describe the same list here, so they must agree. If segments 2 and 7
            // cross, marks 2 and 7 are set in both, and the later visit with i = 7 and j = 2 is
            // skipped instead of being handled twice.
            if (same) {
                m_marksA[j] = 1;
                m_marksB[i] = 1;
            }
        }
    }
    return result;
}

// Refinement works within one edge, the one that owns a. Pole edges are left unrefined, so a
// crossing on one can persist until the caller's pass limit.
void ShellFaceTesselation::refineSegment(BoundaryUVPoint* a, BoundaryUVPoint* b)
{
    ShellEdgeTesselation* e = a->getEdge();
    ShellBoundaryTesselation* loop = e->getLoop();
    // At the end of an edge, b belongs to the next edge or is the loop's first point. The edge's
    // own last point replaces it. In a loop of a single edge, the closing segment's b has the
    // right edge but sits at its start, which is why the first point needs its own test.
    if (b->getEdge() != e || (loop && loop->getPoints().size() > 0 && loop->getPoint(0) == b))
        b = e->getLastPoint();
    if (!e->isPole() && b)
        e->refine(a, b);
}

// Clearing first matters: resize alone would keep old marks in the surviving entries.
void ShellFaceTesselation::resetMarks(kr::vector<char>& marks, ShellBoundaryTesselation* loop)
{
    marks.clear();
    marks.resize(loop->getPoints().size() + 1, 0);
}

// Returns true once a pass finds no crossing and the loop has other than three points. Starting
// from pass 0, four passes may refine; if the fourth still had to, the result is false.
bool ShellFaceTesselation::resolveSelfIntersections(ShellBoundaryTesselation* loop, int pass)
{
    while (loop->isValid()) {
        // The result is dropped because the call is made for its effect on the loop; validity is
        // asked again right after it.
        loop->getPoints();
        if (!loop->isValid() || pass > 3)
            return false;
        resetMarks(m_marksA, loop);
        resetMarks(m_marksB, loop);
        BoundaryUVPointGroup& g = loop->getPointGroup();
        bool found = false;
        for (int i = 0; i < g.getNumChunks(); ++i)
            for (int j = i; j < g.getNumChunks(); ++j)
                found = markCrossings(&g, i, &g, j) || found;
        if (found) {
            ++pass;
            continue;
        }
        // A list of three points is too coarse to accept even without crossings, so its segments
        // are refined and the loop tested again. This uses up a pass, so a loop that cannot gain
        // points ends in failure rather than looping forever.
        if (loop->getPoints().size() == 3) {
            BoundaryUVPoint* p0 = loop->getPoint(0);
            BoundaryUVPoint* p1 = loop->getPoint(1);
            BoundaryUVPoint* p2 = loop->getPoint(2);
            refineSegment(p0, p1);
            refineSegment(p1, p2);
            ++pass;
            continue;
        }
        return true;
    }
    return false;
}

// Works like the self test but on two loops, with the marks for a and b kept apart. False means
// that a loop is invalid or that crossings were still found in the last allowed pass.
bool ShellFaceTesselation::resolveLoopIntersections(ShellBoundaryTesselation* a, ShellBoundaryTesselation* b,
                                                    int pass)
{
    if (!a->isValid())
        return false;
    while (b->isValid() && pass <= 3) {
        // Asked again on each pass; loops whose boxes lie apart cannot cross, so the chunk search
        // is skipped.
        if (!a->getUVBox().intersects(b->getUVBox(), krLinear::epsilonTol))
            return true;
        resetMarks(m_marksA, a);
        resetMarks(m_marksB, b);
        BoundaryUVPointGroup& ga = a->getPointGroup();
        BoundaryUVPointGroup& gb = b->getPointGroup();
        if (ga.getNumChunks() == 0)
            return true;
        bool found = false;
        for (int i = 0; i < ga.getNumChunks(); ++i)
            for (int j = 0; j < gb.getNumChunks(); ++j)
                found = markCrossings(&ga, i, &gb, j) || found;
        if (!found)
            return true;
        ++pass;
        if (!a->isValid())
            return false;
    }
    return false;
}

// Coarse sampling of a curved outer loop can cut off a hole that lies inside the true curve. Each
// round refines the outer loop near such holes and tests again, for at most five rounds, depth 0
// to 4.
bool ShellFaceTesselation::checkHolesInside(int depth)
{
    if (depth > 4 || m_loops.empty() || !m_loops[0]->isValid())
        return false;
    if (m_loops.size() == 1)
        return true;
    ShellBoundaryTesselation* outer = m_loops[0];
    bool anyOutside = false, refined = false;
    for (int i = 1; i < m_loops.size(); ++i) {
        ShellBoundaryTesselation* hole = m_loops[i];
        if (!hole->isValid())
            continue;
        const krLinear::Range2d box = hole->getUVBox();
        if (box.isUnbounded())
            continue;
        const krLinear::Point2 corners[4] = {box.min(), box.max(), krLinear::Point2(box.max()[0], box.min()[1]),
                                             krLinear::Point2(box.min()[0], box.max()[1])};
        bool allOutside = true;
        // One box corner that is not outside the outer loop is enough for the hole to pass.
        for (const auto& c : corners)
            allOutside = allOutside && outer->classifyPoint(c) == krGeom::kPointOutsidePolygon;
        if (!allOutside)
            continue;
        // Every hole found outside counts, whichever comes last.
        anyOutside = true;
        refined = refineOuterSegmentNearest(box.mid()) || refined;
    }
    if (!anyOutside)
        return true;
    // A hole outside with nothing left to refine is reported, not passed.
    return refined && checkHolesInside(depth + 1);
}

// Returns true only if the outer loop gained points. checkHolesInside relies on this to stop when
// refinement no longer achieves anything.
bool ShellFaceTesselation::refineOuterSegmentNearest(const krLinear::Point2& uv)
{
    ShellBoundaryTesselation* outer = m_loops[0];
    BoundaryUVPointGroup& g = outer->getPointGroup();
    BoundaryUVPointGroup::PointList& pts = outer->getPoints();
    int best = -1;
    double bestDist = 0.0, bestParam = 0.0;
    for (int c = 0; c < g.getNumChunks(); ++c) {
        const int s = g.getChunkStart(c), e = g.getChunkEnd(c);
        if (e - s + 1 < 2)
            continue;
        kr::vector<krLinear::Point> p;
        kr::vector<double> t;
        for (int k = s; k <= e; ++k) {
            p.push_back(krLinear::Point(pts[k]->getUV()[0], pts[k]->getUV()[1], 0.0));
            // The point index serves as the curve parameter, so the projection tells directly
            // which segment was hit: 6.4 lies between points 6 and 7.
            t.push_back(double(k));
        }
        krGeom::Polyline line(p, t);
        krGeom::PolylineProjectPt projector(line);
        krLinear::Point closest;
        double dist = 0.0;
        const double param = projector.project(krLinear::Point(uv[0], uv[1], 0.0), closest, dist);
        if (best < 0 || dist < bestDist) {
            best = c;
            bestDist = dist;
            bestParam = param;
        }
    }
    if (best < 0)
        return false;
    const int s = g.getChunkStart(best), e = g.getChunkEnd(best);
    for (int k = s + 1; k <= e; ++k) {
        // At a parameter that falls on a shared point the earlier segment wins: 6.0 is matched at
        // k = 6, the segment from 5 to 6, unless the chunk starts at point 6.
        if (bestParam >= k - 1 - krLinear::epsilonTol && bestParam <= k + krLinear::epsilonTol) {
            const int before = outer->getPoints().size();
            refineSegment(pts[k - 1], pts[k]);
            return outer->getPoints().size() > before;
        }
    }
    return false;
}

// The order matters. Loops are sampled first, then cleared of self crossings, because the hole and
// pair tests classify against them and refine them further. Areas come last, on the final shapes,
// and that step also settles the face's validity.
void ShellFaceTesselation::validateLoops(int faceIndex, int faceCount)
{
    krOS::AppOutputStatusTab tab(0);
    krOS::AppOutput& out = krOS::AppOutput::getInstance();
    krOS::StopWatch watch;
    watch.start();
    const int n = m_loops.size();
    for (int i = 0; i < n; ++i) {
        m_loops[i]->tesselateEdges();
        out.out(2, "Tessellated boundary %d of %d on face %d of %d: %s\n", i + 1, n, faceIndex + 1, faceCount,
                out.out.elapsed(watch.check()));
    }
    watch.clear();
    watch.start();
    for (auto& l : m_loops)
        if (l->isValid() && !resolveSelfIntersections(l)) {
            l->setInvalid();
            out.error(1, "Face %d of %d: A boundary self intersects and is being marked invalid.\n", faceIndex + 1,
                      faceCount);
        }
    // A hole outside is only reported; no loop is invalidated for it here.
    if (n > 1 && m_loops[0]->isValid() && !checkHolesInside())
        out.error(1, "Face %d of %d: Inner tessellated boundary is outside tessellated outer boundary.\n",
                  faceIndex + 1, faceCount);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // Validity is read again for each pair because an earlier pair may have ruled out loop
            // i.
            if (!m_loops[i]->isValid() || !m_loops[j]->isValid())
                continue;
            if (!resolveLoopIntersections(m_loops[i], m_loops[j])) {
                // If loop 0 is one of the two, the whole face is lost, as checkLoopAreas clears
                // m_valid for an invalid outer loop.
                m_loops[i]->setInvalid();
                m_loops[j]->setInvalid();
                out.error(1, "Face %d of %d: Two boundaries intersect and are being marked invalid.\n",
                          faceIndex + 1, faceCount);
            }
        }
    checkLoopAreas(faceIndex, faceCount);
    out.out(3, "Boundary/boundary intersection on face %d of %d: %s\n", faceIndex + 1, faceCount,
            out.out.elapsed(watch.check()));
}

void ShellFaceTesselation::write(FILE* file, bool detailed) const
{
    for (auto& l : m_loops)
        l->write(file, detailed);
}

void ShellFaceTesselation::writeKernelCurves(FILE* file, bool uvCurves) const
{
    for (auto& l : m_loops)
        l->writeKernelCurves(file, uvCurves);
}

namespace {

// Goes from the top down and stops at the first quad that is uniformly inside, outside or
// unclassified, giving its whole subtree that answer. Crossing quads and those containing a loop
// are descended into, because their children can differ.
void faceClassifyQuads(const ShellFaceTesselation& face, SurfaceQuad* q)
{
    if (!q)
        return;
    if (q->getClassification() == boxUnclassified) {
        krLinear::Range2d box;
        // Samples 0 and 3 are used as opposite corners, so including both spans the quad's
        // parameter box.
        box.set(q->getSample(0)->uv[0], q->getSample(0)->uv[1]);
        box.include(q->getSample(3)->uv[0], q->getSample(3)->uv[1]);
        const boxBoundaryClassifyType c = face.classifyBox(box);
        if (c == boxUnclassified || c == boxInside || c == boxOutside) {
            setSubtreeClassification(q, c);
            return;
        }
        if (c == boxCrossing || c == boxContainsLoop)
            q->setClassification(c);
    }
    for (int i = 0; i < 4; ++i)
        faceClassifyQuads(face, q->getSubQuad(i));
}

void faceMarkSubtree(SurfaceQuad* q, int c)
{
    if (!q)
        return;
    for (int i = 0; i < 4; ++i) {
        q->getSample(i)->classification = c;
        q->getSample(i)->visited = true;
    }
    for (int i = 0; i < 4; ++i)
        faceMarkSubtree(q->getSubQuad(i), c);
}

void faceClassifySamples(const ShellFaceTesselation& face, SurfaceQuad* q)
{
    if (!q)
        return;
    for (int i = 0; i < 4; ++i) {
        SurfaceSample* s = q->getSample(i);
        // 3 means not yet classified, so a sample that already has an answer is not tested against
        // the loops again.
        if (s->classification == 3)
            s->classification = face.classifyPoint(s->uv);
    }
    const int c0 = q->getSample(0)->classification;
    bool same = c0 == 0 || c0 == 2;
    for (int i = 1; i < 4 && same; ++i)
        same = q->getSample(i)->classification == c0;
    if (same) {
        if (q->isLeafQuad())
            return;
        // Four equal corners are not proof by themselves, since a hole can lie between them. Only
        // when the quad's own classification has the same value is the subtree filled without
        // point tests.
        if (int(q->getClassification()) == c0) {
            faceMarkSubtree(q, c0);
            return;
        }
    }
    for (int i = 0; i < 4; ++i)
        faceClassifySamples(face, q->getSubQuad(i));
}

}  // namespace

// Quads must go first: the sample pass reads their classification to decide whether it can fill a
// subtree at once.
void classifyQuadsAndSamples(const ShellFaceTesselation& face, SurfaceQuad* root)
{
    faceClassifyQuads(face, root);
    faceClassifySamples(face, root);
}

}  // namespace krTess

namespace krTess {

void ShellFaceTesselation::evaluatePoint(const krLinear::Point2& uv, krLinear::Point& point) const
{
    double s[3];
    m_surface->eval(m_surfaceCtx, uv[0], uv[1], s);
    point.set(s);
}

// uv is written only on success. The search runs on a kernel surface made from the compact one, so
// it covers the trimmed range, and that surface is kept for later calls.
bool ShellFaceTesselation::projectPoint(const krLinear::Point& point, krLinear::Point2& uv)
{
    if (!m_surface)
        return false;
    if (!m_projector)
        m_projector = new krNUX::NUXShared(m_surface->toNUX());
    NUX_SURFACE* s = static_cast<NUX_SURFACE*>(m_projector->get());
    if (!s)
        return false;
    const double p[3] = {point[0], point[1], point[2]};
    double found[2] = {0.0, 0.0};
    int err = 0;
    if (nux_cls_pt_srf(s, p, found, &err) != 1 || err != 0)
        return false;
    uv = krLinear::Point2(found[0], found[1]);
    return true;
}

bool ShellFaceTesselation::isOnUSeam(double u) const { return m_surface && m_surface->onUSeam(u); }

bool ShellFaceTesselation::isOnVSeam(double v) const { return m_surface && m_surface->onVSeam(v); }

// True only when u lies within the knot tolerance of an end of the domain and that end is
// singular. With a domain of 0 to 1, u = 0.5 is false whatever the flags say.
bool ShellFaceTesselation::isAtUPole(double u) const
{
    if (!m_surface)
        return false;
    // Brings the singular flags up to date before they are read below.
    m_surface->determineSingularities();
    double lo, hi;
    m_surface->getUDomain(lo, hi);
    if (std::fabs(u - lo) < NUX_tol_knot)
        return m_surface->uMinSingular;
    return std::fabs(u - hi) < NUX_tol_knot && m_surface->uMaxSingular;
}

bool ShellFaceTesselation::isAtVPole(double v) const
{
    if (!m_surface)
        return false;
    m_surface->determineSingularities();
    double lo, hi;
    m_surface->getVDomain(lo, hi);
    if (std::fabs(v - lo) < NUX_tol_knot)
        return m_surface->vMinSingular;
    return std::fabs(v - hi) < NUX_tol_knot && m_surface->vMaxSingular;
}

bool ShellFaceTesselation::writeKernelFace(const char* path) const
{
    if (!m_kernelFace || !path)
        return false;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    // Writes the original kernel face, not the trimmed copy.
    const bool ok = nux_write(m_kernelFace, f) >= 0;
    // fclose comes first in the expression so the file is closed even when writing failed. Its
    // result counts too, since buffered data may only reach the disk at that point.
    return std::fclose(f) == 0 && ok;
}

}  // namespace krTess
