/*
 * Walks the quad tree of a face from its root and collects in m_lines the parts of leaf sides that
 * lie inside the trimming loops. initialize() must come before imprint(), which links the samples
 * and starts the descent; each depth takes its boundary segments from the list of the depth above.
 * Leaves wholly inside give their sides straight away, while for other leaves each side is cut at
 * its crossings and every piece passes a chain of tests before its ends are tied to samples or
 * boundary points. That last step can insert new points into the loops, so segment lists and
 * recorded crossings are renumbered as it goes. m_crossings and m_snapWindow hold working data for
 * the side in hand, and flags on the samples stop a side shared by two leaves from being done
 * twice.
 */
#include "Tessellation/TessImprint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "Tessellation/TessDumps.h"
#include "Tessellation/TessResults.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "Tessellation/TessMetrics.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessSurfaceSample.h"

namespace krTess {

using krLinear::Point2;
using krLinear::Range2d;

namespace {

double imprintDist(const Point2& a, const Point2& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

Range2d imprintBox(const Point2& a, const Point2& b)
{
    Range2d r;
    r.setUnordered(a, b);
    return r;
}

// Angle in degrees between two directions.
double imprintAngle(double ax, double ay, double bx, double by)
{
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la == 0.0 || lb == 0.0)
        return 0.0;
    double c = (ax * bx + ay * by) / (la * lb);
    // Rounding can push the cosine of parallel directions slightly past 1 or -1, where acos gives
    // NaN.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    return std::acos(c) * 180.0 / M_PI;
}

}  // namespace

// ---- boundary segments ----

void BoundarySegment::set(ShellBoundaryTesselation* l, BoundaryUVPoint* s, BoundaryUVPoint* e)
{
    // The box is taken from the UV positions at this moment and does not follow later changes, so
    // a segment that gets a new end has to go through set() again, as splitSegment does. The loop
    // and the points are plain pointers and are not owned.
    loop = l;
    start = s;
    end = e;
    box = imprintBox(s->getUV(), e->getUV());
    marked = false;
}

bool BoundarySegment::isForward() const
{
    return loop->indexOfPoint(end, true) == loop->indexOfPoint(start, false) + 1;
}

// Builds the list for the root quad: one segment for each pair of consecutive points, loop after
// loop. Segments of one loop therefore sit next to each other, which endOfLoopRun and
// runTouchesBox depend on. A loop with fewer than two points adds nothing.
void OverlappingBoundary::collectFromFace(SurfaceQuad* q, ShellFaceTesselation* face)
{
    quad = q;
    parent = nullptr;
    segments.clear();
    for (int l = 0; l < face->getNumLoops(); ++l) {
        ShellBoundaryTesselation* loop = face->getLoop(l);
        ShellBoundaryTesselation::PointList& pts = loop->getPoints();
        for (int j = 0; j + 1 < pts.size(); ++j) {
            BoundarySegment s;
            s.set(loop, pts[j], pts[j + 1]);
            segments.push_back(s);
        }
    }
}

// Filters the parent's list down to this quad while keeping its order, so runs of one loop stay
// together. The marks live in the parent's segments and are cleared first, because a sibling quad
// may have left its own there.
void OverlappingBoundary::collectFromParent(SurfaceQuad* q, OverlappingBoundary* p)
{
    quad = q;
    parent = p;
    segments.clear();
    const Range2d box = q->getUVBBox();
    for (BoundarySegment& s : p->segments)
        s.marked = false;
    // The box grows by every segment that touches the quad, and the second pass also keeps
    // segments that meet the grown box. With a quad ending at u = 1 and a touching segment
    // reaching u = 1.5, a segment from 1.4 to 1.8 at the same height is kept too. The growth is
    // not repeated for segments found in the second pass.
    Range2d wide = box;
    for (BoundarySegment& s : p->segments)
        if (s.box.intersects(box, 1e-5)) {
            s.marked = true;
            wide.include(s.box);
        }
    for (const BoundarySegment& s : p->segments)
        if (s.marked || s.box.intersects(wide, 1e-5))
            segments.push_back(s);
}

// Compares point pointers, not positions, and returns the first match or -1.
int OverlappingBoundary::findSegmentStartingAt(const BoundaryUVPoint* p) const
{
    for (int i = 0; i < segments.size(); ++i)
        if (segments[i].start == p)
            return i;
    return -1;
}

// Each list looks up its own index for p, since the same segment sits at different places at
// different depths. The parents are updated even when this list does not hold the segment; the
// result is the index in this list only, or -1. The insertion can move the elements, so references
// into segments must not be used after this call.
int OverlappingBoundary::splitSegment(ShellBoundaryTesselation* loop, BoundaryUVPoint* p, BoundaryUVPoint* q,
                                      BoundaryUVPoint* r)
{
    const int k = findSegmentStartingAt(p);
    if (k >= 0) {
        segments[k].set(loop, p, q);
        BoundarySegment s;
        s.set(loop, q, r);
        if (k == segments.size() - 1)
            segments.push_back(s);
        else
            segments.insert(segments.begin() + k + 1, s);
    }
    if (parent)
        parent->splitSegment(loop, p, q, r);
    return k;
}

// Returns the index one past the last consecutive segment of the given loop, starting at i. The
// result is i itself when segment i belongs to another loop or i is past the end.
int OverlappingBoundary::endOfLoopRun(int i, const ShellBoundaryTesselation* loop) const
{
    if (i >= segments.size())
        return i;
    int k = i;
    while (k < segments.size() && segments[k].loop == loop)
        ++k;
    return k;
}

// Only segment ends are tested, so a segment that passes through the box with both ends outside
// does not count. The loop of segment i is handed back whatever the answer, and null when i is
// past the end.
bool OverlappingBoundary::runTouchesBox(const Range2d& box, ShellBoundaryTesselation*& loop, int i) const
{
    if (i >= segments.size()) {
        loop = nullptr;
        return false;
    }
    loop = segments[i].loop;
    for (int k = i; k < segments.size() && segments[k].loop == loop; ++k)
        if (box.contains(segments[k].start->getUV(), krLinear::epsilonTol) ||
            box.contains(segments[k].end->getUV(), krLinear::epsilonTol))
            return true;
    return false;
}

OverlappingBoundaries::~OverlappingBoundaries()
{
    // Deletes every level ever made, including those above the current depth that are kept for
    // reuse.
    for (OverlappingBoundary* l : m_levels)
        delete l;
}

// Levels are reused across quads, so the returned list still holds old segments until one of the
// collect methods fills it. Since the vector stores pointers, its growth does not move the lists
// themselves, and the parent pointers and level references held during the descent stay valid.
OverlappingBoundary* OverlappingBoundaries::push()
{
    ++m_depth;
    if (m_levels.size() < m_depth)
        m_levels.push_back(new OverlappingBoundary);
    return m_levels[m_depth - 1];
}

// ---- line points ----

LinePoint::LinePoint(SurfaceSample* s) : uv(s->uv), sample(s) {}

LinePoint::LinePoint(BoundaryUVPoint* p) : uv(p->getUV()), sample(nullptr), boundaryPoint(p) {}

// A sample takes precedence over a boundary point; a point with neither set gives -1.
int LinePoint::getIndex() const
{
    if (sample)
        return sample->index;
    return boundaryPoint ? boundaryPoint->getIndex() : -1;
}

void LinePoint::print() const
{
    if (sample)
        std::printf(" sample: (%f, %f)", uv[0], uv[1]);
    else if (boundaryPoint)
        std::printf(" boundary: (%f, %f)", uv[0], uv[1]);
    else
        std::printf(" UNSET POINT!");
}

// ---- the imprint ----

tessImprintQuads::tessImprintQuads() : m_root(nullptr), m_face(nullptr), m_uScale(1.0), m_vScale(1.0) {}

tessImprintQuads::~tessImprintQuads() = default;

void tessImprintQuads::initialize(SurfaceQuad* root, ShellFaceTesselation* face)
{
    m_root = root;
    m_face = face;
    m_uScale = 1.0;
    m_vScale = 1.0;
    m_lines.clear();
}

namespace {

// Returns the stack shared by the faces of a shell, or one spare stack that is made on first use
// and then serves every face without a shell. Its content is only meaningful during one descent,
// which is why imprint() resets it first.
OverlappingBoundaries& imprintStack(ShellFaceTesselation* face)
{
    static OverlappingBoundaries* spare = nullptr;
    if (face->getShellTesselation())
        return face->getShellTesselation()->getOverlappingBoundaries();
    // A face outside a shell (made on its own) still needs a stack.
    if (!spare)
        spare = new OverlappingBoundaries;
    return *spare;
}

}  // namespace

int tessImprintQuads::imprint(int faceIndex)
{
    if (!m_root || !m_face)
        return faceIndex;
    // The side tests further down compare the right and above links of the corner samples, so
    // these links have to be set before the descent starts.
    setQuadSampleNeighbours(m_root);
    imprintStack(m_face).reset();
    // The scales serve the angle test in imprintClipped, where raw parameter directions would
    // mislead if u and v are stretched differently. Without a surface they stay at the 1.0 set by
    // initialize().
    if (m_face->getSurface())
        krNUX::findGoodSurfaceUVParamScale(*m_face->getSurface(), m_uScale, m_vScale);
    imprintQuad(m_root, nullptr);
    return faceIndex;
}

// The early return comes before push(), so each push() is matched by the pop() at the end. The
// level must stay on the stack while the children run, because they filter its list and splits
// made below are carried up into it.
void tessImprintQuads::imprintQuad(SurfaceQuad* q, OverlappingBoundary* parent)
{
    if (!q || q->getClassification() == boxOutside)
        return;
    OverlappingBoundaries& stack = imprintStack(m_face);
    OverlappingBoundary* level = stack.push();
    if (parent)
        level->collectFromParent(q, parent);
    else
        level->collectFromFace(q, m_face);
    if (q->isLeafQuad()) {
        // The shortcut without crossing tests needs both the quad classified as inside and all
        // four corners with classification 0, the value treated as inside throughout this code.
        bool allInside = true;
        for (int i = 0; i < 4; ++i)
            allInside = allInside && q->getSample(i)->classification == 0;
        if (allInside && q->getClassification() == boxInside)
            imprintInterior(q);
        else
            imprintBoundaryQuad(q, *level);
    } else {
        for (int i = 0; i < 4; ++i)
            imprintQuad(q->getSubQuad(i), level);
    }
    stack.pop();
}

// Corners 0 and 1 span one u side and 2 and 3 the other, with 2 above 0 and 3 above 1. A side is
// drawn only when its two corners are direct neighbours; if a finer quad next door puts a sample
// between them, the link leads to that sample and the side is left out here.
void tessImprintQuads::imprintInterior(SurfaceQuad* q)
{
    SurfaceSample* c[4] = {q->getSample(0), q->getSample(1), q->getSample(2), q->getSample(3)};
    const int uSides[2][2] = {{2, 3}, {0, 1}};
    for (const auto& s : uSides)
        if (c[s[0]]->right == c[s[1]] && !c[s[0]]->isImprintedRight()) {
            m_lines.push_back(ImprintedLine(LinePoint(c[s[0]]), LinePoint(c[s[1]])));
            c[s[0]]->setImprintedRight();
        }
    const int vSides[2][2] = {{0, 2}, {1, 3}};
    for (const auto& s : vSides)
        if (c[s[0]]->above == c[s[1]] && !c[s[0]]->isImprintedTop()) {
            m_lines.push_back(ImprintedLine(LinePoint(c[s[0]]), LinePoint(c[s[1]])));
            c[s[0]]->setImprintedTop();
        }
    // The diagonal is added only when all four sides are undivided. It belongs to this leaf alone,
    // so it needs no flag against being drawn twice.
    if (c[0]->right == c[1] && c[2]->right == c[3] && c[0]->above == c[2] && c[1]->above == c[3])
        m_lines.push_back(ImprintedLine(LinePoint(c[0]), LinePoint(c[3])));
}

void tessImprintQuads::imprintBoundaryQuad(SurfaceQuad* q, OverlappingBoundary& level)
{
    if (q->getClassification() == boxOutside)
        return;
    SurfaceSample* c[4] = {q->getSample(0), q->getSample(1), q->getSample(2), q->getSample(3)};
    const int uSides[2][2] = {{2, 3}, {0, 1}};
    for (const auto& s : uSides)
        if (c[s[0]]->right == c[s[1]] && !c[s[0]]->isImprintedRight()) {
            imprintSide(c[s[0]], c[s[1]], level, true);
            // The flag is set even if imprintSide added no line, so the leaf on the other side
            // does not try the same side again.
            c[s[0]]->setImprintedRight();
        }
    const int vSides[2][2] = {{0, 2}, {1, 3}};
    for (const auto& s : vSides)
        if (c[s[0]]->above == c[s[1]] && !c[s[0]]->isImprintedTop()) {
            imprintSide(c[s[0]], c[s[1]], level, false);
            c[s[0]]->setImprintedTop();
        }
}

// Cuts the side s..t at its crossings and offers each piece between neighbouring cuts to
// imprintPiece. Sides that touch a pole sample are left out altogether.
void tessImprintQuads::imprintSide(SurfaceSample* s, SurfaceSample* t, OverlappingBoundary& level, bool uSide)
{
    if (s->isUPole() || s->isVPole() || t->isUPole() || t->isVPole())
        return;
    findCrossings(s->uv, t->uv, level);
    // With no crossing the whole side lies on one side of the loops, so one clear end decides:
    // classification 1 drops it and 0 keeps it. Only when neither end is 0 or 1 is the midpoint
    // classified.
    if (m_crossings.empty()) {
        if (s->classification == 1 || t->classification == 1)
            return;
        if (s->classification == 0 || t->classification == 0) {
            m_lines.push_back(ImprintedLine(LinePoint(s), LinePoint(t)));
            return;
        }
        const Point2 mid((s->uv[0] + t->uv[0]) * 0.5, (s->uv[1] + t->uv[1]) * 0.5);
        if (m_face->classifyPoint(mid) == 0)
            m_lines.push_back(ImprintedLine(LinePoint(s), LinePoint(t)));
        return;
    }
    // A negative segment marks an end that is a sample and not a cut: -1 for s and -2 for t. For
    // these the kind is the sample's classification, while every boundary crossing has kind 1.
    Crossing a{0.0, s->uv, -1, s, s->classification, -1.0, s->uv, true};
    kr::vector<Crossing> crossings = m_crossings;
    for (int i = 0; i < crossings.size(); ++i) {
        Crossing b = crossings[i];
        b.t2 = -1.0;
        b.isPoint = true;
        imprintPiece(a, b, s, t, level, uSide);
        // After a point crossing the next piece starts there. After an overlap it starts at the
        // overlap's far end, so the stretch along the boundary is never offered: an overlap from
        // 0.3 to 0.6 leaves the pieces 0 to 0.3 and 0.6 to 1.
        if (crossings[i].isPoint)
            a = b;
        else
            a = Crossing{crossings[i].t2, crossings[i].uv2, b.segment, nullptr, 1, -1.0, crossings[i].uv2, true};
    }
    Crossing end{1.0, t->uv, -2, t, t->classification, -1.0, t->uv, true};
    imprintPiece(a, end, s, t, level, uSide);
}

// Fills m_crossings with the meetings of p..q and the level's segments, ordered by t, which runs
// from 0 at p to 1 at q. A single meeting becomes a point record; a stretch where the two run
// along each other becomes a record with a start and an end.
void tessImprintQuads::findCrossings(const Point2& p, const Point2& q, const OverlappingBoundary& level)
{
    m_crossings.clear();
    const Range2d side = imprintBox(p, q);
    const double len2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
    for (int i = 0; i < level.segments.size(); ++i) {
        const BoundarySegment& seg = level.segments[i];
        if (!seg.box.intersects(side, 1e-6))
            continue;
        double t = 0.0;
        Point2 at;
        bool single = false;
        if (!krLinear::doLineSegmentsIntersect(p, q, seg.start->getUV(), seg.end->getUV(), t, at, single, 1e-6))
            continue;
        if (single) {
            m_crossings.push_back(Crossing{t, at, i, nullptr, 1, -1.0, at, true});
            continue;
        }
        if (len2 <= 0.0)
            continue;
        // Gives the position of x along p..q as a fraction of its length. For p = (0,0), q = (4,0)
        // and a segment from u = 3 to u = 5 the values are 0.75 and 1.25, cut to 0.75 and 1.
        // Overlaps of at most 1e-4 of the side are ignored.
        auto project = [&](const Point2& x) {
            return ((x[0] - p[0]) * (q[0] - p[0]) + (x[1] - p[1]) * (q[1] - p[1])) / len2;
        };
        double t0 = project(seg.start->getUV()), t1 = project(seg.end->getUV());
        if (t0 > t1)
            std::swap(t0, t1);
        t0 = std::max(t0, 0.0);
        t1 = std::min(t1, 1.0);
        if (t1 - t0 + krLinear::epsilonTol < 0.0 || t1 - t0 <= 1e-4)
            continue;
        const Point2 a(p[0] + t0 * (q[0] - p[0]), p[1] + t0 * (q[1] - p[1]));
        const Point2 b(p[0] + t1 * (q[0] - p[0]), p[1] + t1 * (q[1] - p[1]));
        m_crossings.push_back(Crossing{t0, a, i, nullptr, 1, t1, b, false});
    }
    if (m_crossings.size() >= 2) {
        std::stable_sort(m_crossings.begin(), m_crossings.end(),
                         [](const Crossing& x, const Crossing& y) { return x.t < y.t; });
        // A point at the start of an overlap has to come before it. If it came after, imprintSide
        // would move its start back from the overlap's end to that point, and the next piece would
        // run along the boundary again.
        for (int i = 0; i + 1 < m_crossings.size(); ++i)
            if (!m_crossings[i].isPoint && m_crossings[i + 1].isPoint &&
                std::fabs(m_crossings[i].t - m_crossings[i + 1].t) < 1e-6)
                std::swap(m_crossings[i], m_crossings[i + 1]);
    }
}

// Filters the pieces from cheap tests to costly ones. A sample end must have classification 0, and
// the piece must run forward and be at least a tenth as long as the whole side, which avoids tiny
// lines beside the boundary.
void tessImprintQuads::imprintPiece(Crossing& a, Crossing& b, SurfaceSample* s, SurfaceSample* t,
                                    OverlappingBoundary& level, bool uSide)
{
    if ((a.sample && a.sample->classification != 0) || (b.sample && b.sample->classification != 0))
        return;
    if (std::fabs(a.t - b.t) < 1e-4 || b.t < a.t)
        return;
    if (imprintDist(a.uv, b.uv) < 0.1 * imprintDist(s->uv, t->uv))
        return;
    if (a.kind != 1 && b.kind != 1)
        return;
    if ((a.kind == 1 && b.kind == 2) || (a.kind == 2 && b.kind == 1))
        return;
    // Between an inside sample and the next crossing nothing else cuts the side, so the piece is
    // known to be inside. A piece between two crossings may lie in a hole or outside, so its
    // midpoint is classified.
    const bool direct = (a.kind == 1 && b.kind == 0) || (a.kind == 0 && b.kind == 1);
    if (!direct) {
        const Point2 mid((a.uv[0] + b.uv[0]) * 0.5, (a.uv[1] + b.uv[1]) * 0.5);
        if (m_face->classifyPoint(mid) != 0)
            return;
    }
    imprintClipped(a, b, s, t, level, uSide);
}

// Sets the area in which a cut may be moved to an existing boundary point: the full length of the
// side, and 45 percent of the way to the nearer neighbouring sample on each side across it. For a
// side at v = 2 with neighbours at 3 and 4 above and 1 below, it spans v from 1.55 to 2.45. With
// no neighbour on one side the window does not extend that way.
void tessImprintQuads::snapWindow(SurfaceSample* s, SurfaceSample* t, bool uSide)
{
    const int along = uSide ? 0 : 1, across = uSide ? 1 : 0;
    auto nextAcross = [&](SurfaceSample* x) { return uSide ? x->above : x->right; };
    auto prevAcross = [&](SurfaceSample* x) { return uSide ? x->below : x->left; };
    const double c = s->uv[across];
    double hi = c, lo = c;
    SurfaceSample* ns = nextAcross(s);
    SurfaceSample* nt = nextAcross(t);
    if (ns && nt)
        hi = std::min(ns->uv[across], nt->uv[across]);
    else if (ns || nt)
        hi = (ns ? ns : nt)->uv[across];
    SurfaceSample* ps = prevAcross(s);
    SurfaceSample* pt = prevAcross(t);
    if (ps && pt)
        lo = std::max(ps->uv[across], pt->uv[across]);
    else if (ps || pt)
        lo = (ps ? ps : pt)->uv[across];
    double mn[2], mx[2];
    mn[along] = std::min(s->uv[along], t->uv[along]);
    mx[along] = std::max(s->uv[along], t->uv[along]);
    mn[across] = c - 0.45 * (c - lo);
    mx[across] = c + 0.45 * (hi - c);
    m_snapWindow = Range2d(Point2(mn[0], mn[1]), Point2(mx[0], mx[1]));
}

void tessImprintQuads::imprintClipped(Crossing& a, Crossing& b, SurfaceSample* s, SurfaceSample* t,
                                      OverlappingBoundary& level, bool uSide)
{
    // A piece that meets a boundary segment at less than 20 degrees would form a sliver with it
    // and is dropped. The bound of 160 covers the same case with the segment running the other
    // way.
    const double dx = (t->uv[0] - s->uv[0]) * m_uScale, dy = (t->uv[1] - s->uv[1]) * m_vScale;
    for (const Crossing* e : {&a, &b}) {
        if (e->segment < 0)
            continue;
        const BoundarySegment& seg = level.segments[e->segment];
        const double ang = imprintAngle(dx, dy, (seg.end->getUV()[0] - seg.start->getUV()[0]) * m_uScale,
                                        (seg.end->getUV()[1] - seg.start->getUV()[1]) * m_vScale);
        if (ang < 20.0 || ang > 160.0)
            return;
    }
    if (a.segment >= 0 || b.segment >= 0)
        snapWindow(s, t, uSide);
    bool doneA = false, doneB = false;
    double distA = 0.0, distB = 0.0;
    LinePoint pa, pb;
    // The first try prefers existing boundary points, so that the loops gain as few new points as
    // possible. An end with no suitable point nearby gets a new one already here. If a fails, b is
    // not tried and no point is inserted for it.
    if (!resolveEnd(a, true, doneA, distA, pa, level, a, b) || !resolveEnd(b, true, doneB, distB, pb, level, a, b))
        return;
    if (acceptable(pa, pb, a.segment, b.segment, level, uSide)) {
        m_lines.push_back(ImprintedLine(pa, pb));
        return;
    }
    // When both ends are already exact, no other choice is left and the piece is given up. Points
    // inserted on the way stay in the loop.
    if (doneA && doneB)
        return;
    // The end snapped farther is resolved exactly first.
    const bool aFirst = distB < distA;
    // Moving the worse end to its exact position often suffices, and the other keeps its snapped
    // point. With distA = 0.2 and distB = 0.05, a is redone first, and b only if the line is still
    // not acceptable.
    Crossing& first = aFirst ? a : b;
    LinePoint& firstPoint = aFirst ? pa : pb;
    bool& firstDone = aFirst ? doneA : doneB;
    double& firstDist = aFirst ? distA : distB;
    if (resolveEnd(first, false, firstDone, firstDist, firstPoint, level, a, b) &&
        acceptable(pa, pb, a.segment, b.segment, level, uSide)) {
        m_lines.push_back(ImprintedLine(pa, pb));
        return;
    }
    Crossing& second = aFirst ? b : a;
    LinePoint& secondPoint = aFirst ? pb : pa;
    bool& secondDone = aFirst ? doneB : doneA;
    double& secondDist = aFirst ? distB : distA;
    if (resolveEnd(second, false, secondDone, secondDist, secondPoint, level, a, b) &&
        acceptable(pa, pb, a.segment, b.segment, level, uSide))
        m_lines.push_back(ImprintedLine(pa, pb));
}

// Finds the point that end e is tied to, writing it to out. It returns false when the end was
// already exact or no boundary point could be made; out is then left unchanged.
bool tessImprintQuads::resolveEnd(Crossing& e, bool snap, bool& done, double& dist, LinePoint& out,
                                  OverlappingBoundary& level, Crossing& a, Crossing& b)
{
    if (done)
        return false;
    if (e.segment < 0) {
        out = LinePoint(e.sample);
        done = true;
        dist = 0.0;
        return true;
    }
    // This reference is not used after insertBoundaryPoint, which may insert into level.segments
    // and move its elements.
    BoundarySegment& seg = level.segments[e.segment];
    if (imprintDist(e.uv, seg.start->getUV()) <= 1e-6) {
        out = LinePoint(seg.start);
        done = true;
        dist = 0.0;
        return true;
    }
    if (imprintDist(e.uv, seg.end->getUV()) <= 1e-6) {
        out = LinePoint(seg.end);
        done = true;
        dist = 0.0;
        return true;
    }
    if (snap) {
        const bool inA = m_snapWindow.contains(seg.start->getUV(), krLinear::epsilonTol);
        const bool inB = m_snapWindow.contains(seg.end->getUV(), krLinear::epsilonTol);
        // Takes the nearer segment end inside the window, with a tie going to the segment's end
        // point. done stays false, so that a later call without snapping can still replace the
        // choice by an exact point.
        if (inA || inB) {
            const double dA = imprintDist(e.uv, seg.start->getUV()), dB = imprintDist(e.uv, seg.end->getUV());
            const bool takeB = inB && (!inA || dB <= dA);
            out = LinePoint(takeB ? seg.end : seg.start);
            dist = takeB ? dB : dA;
            return true;
        }
    }
    BoundaryUVPoint* p = insertBoundaryPoint(e, level, a, b);
    if (!p)
        return false;
    out = LinePoint(p);
    done = true;
    dist = 0.0;
    return true;
}

// Checks the line after its ends may have been moved. It must stay within 30 degrees of the
// direction of its side, and since the line may run either way, an angle of 170 counts as 10.
bool tessImprintQuads::acceptable(const LinePoint& p, const LinePoint& q, int segA, int segB,
                                  const OverlappingBoundary& level, bool uSide) const
{
    const double dx = q.uv[0] - p.uv[0], dy = q.uv[1] - p.uv[1];
    const double ang = uSide ? imprintAngle(dx, dy, 1.0, 0.0) : imprintAngle(dx, dy, 0.0, 1.0);
    if (std::min(ang, 180.0 - ang) > 30.0)
        return false;
    const Range2d box = imprintBox(p.uv, q.uv);
    for (int i = 0; i < level.segments.size(); ++i) {
        // These are the segments the ends were cut on, which the line touches by design. The
        // values -1 and -2 of sample ends match no index.
        if (i == segA || i == segB)
            continue;
        const BoundarySegment& seg = level.segments[i];
        if (!seg.box.intersects(box, 1e-5))
            continue;
        double t = 0.0;
        Point2 at;
        bool single = false;
        if (!krLinear::doLineSegmentsIntersect(p.uv, q.uv, seg.start->getUV(), seg.end->getUV(), t, at, single,
                                               1e-6))
            continue;
        // Running along another segment always rejects the line. A single meeting is accepted only
        // if the line and the segment have an end in common within 1e-6, as with the neighbouring
        // segment at a shared boundary point.
        if (!single)
            return false;
        const bool sharesEnd = imprintDist(p.uv, seg.start->getUV()) <= 1e-6 ||
                               imprintDist(p.uv, seg.end->getUV()) <= 1e-6 ||
                               imprintDist(q.uv, seg.start->getUV()) <= 1e-6 ||
                               imprintDist(q.uv, seg.end->getUV()) <= 1e-6;
        if (!sharesEnd)
            return false;
    }
    return true;
}

BoundaryUVPoint* tessImprintQuads::insertBoundaryPoint(Crossing& e, OverlappingBoundary& level, Crossing& a,
                                                       Crossing& b)
{
    const int k = e.segment;
    // A copy is needed because splitSegment rewrites entry k and may move the list, while the old
    // start and end are still used below.
    BoundarySegment seg = level.segments[k];
    BoundaryUVPoint* p = seg.loop->imprintPoint(e.uv, seg.end);
    // With no new point between the ends there is nothing to split, and the indices stay as they
    // are.
    if (!p || p == seg.start || p == seg.end)
        return p;
    TesselationMetrics::getInstance().imprintPoint();
    level.splitSegment(seg.loop, seg.start, p, seg.end);
    // Records past the split move one on; those on the split segment move
    // to its second half when they lie beyond the new point.
    const Point2 s0 = seg.start->getUV(), s1 = p->getUV();
    const double len2 = (s1[0] - s0[0]) * (s1[0] - s0[0]) + (s1[1] - s0[1]) * (s1[1] - s0[1]);
    // With a split at k = 3, a record on segment 5 moves to 6. A record on segment 3 is measured
    // along the first half: at 0.6 it stays on 3, at 1.4 it lies past the new point and moves to
    // 4.
    auto fix = [&](Crossing& c) {
        if (c.segment > k) {
            ++c.segment;
        } else if (c.segment == k && len2 > 0.0) {
            const double t = ((c.uv[0] - s0[0]) * (s1[0] - s0[0]) + (c.uv[1] - s0[1]) * (s1[1] - s0[1])) / len2;
            if (t < -krLinear::epsilonTol || t > 1.0 + krLinear::epsilonTol)
                ++c.segment;
        }
    };
    // The ends a and b are separate copies of the records, so they are adjusted on their own. The
    // end being resolved keeps index k, the half that now ends at the new point.
    for (Crossing& c : m_crossings)
        fix(c);
    if (&e != &a)
        fix(a);
    if (&e != &b)
        fix(b);
    // A seam of the face: the twin point splits its own segment too.
    BoundaryUVPoint* twin = p->getTwin();
    if (twin && twin->getEdge() && twin->getEdge()->getLoop() &&
        twin->getEdge()->getLoop()->getFace() == m_face) {
        ShellBoundaryTesselation* tl = twin->getEdge()->getLoop();
        const int i = tl->indexOfPoint(twin, false);
        // The twin needs a point on either side of it in its loop's list to name the segment being
        // split.
        if (i > 0 && i + 1 < tl->getPoints().size())
            level.splitSegment(tl, tl->getPoint(i - 1), twin, tl->getPoint(i + 1));
    }
    return p;
}

// ---- debug output ----

void tessImprintQuads::writeLoops(FILE* file) const
{
    if (!file || !m_face)
        return;
    for (int k = 0; k < m_face->getNumLoops(); ++k) {
        kr::vector<krLinear::Point2> pts = m_face->getLoop(k)->getUVPolyline();
        CurveData data;
        pointsToData(pts, data);
        write_pallix_tt_curve_tess(file, data);
    }
}

namespace {
void imprintWriteLeaves(FILE* file, SurfaceQuad* q)
{
    if (!q || q->getClassification() == boxOutside)
        return;
    if (q->isLeafQuad()) {
        kr::vector<krLinear::Point2> pts;
        // Corner 2 lies above 0 and 3 above 1, so this order goes round the quad; 0, 1, 2, 3 would
        // draw crossing lines.
        for (int c : {0, 1, 3, 2, 0})
            pts.push_back(q->getSample(c)->uv);
        CurveData data;
        pointsToData(pts, data);
        write_pallix_tt_curve_tess(file, data);
        return;
    }
    for (int i = 0; i < 4; ++i)
        imprintWriteLeaves(file, q->getSubQuad(i));
}

void imprintWriteInside(FILE* file, SurfaceQuad* q)
{
    if (!q)
        return;
    for (int c = 0; c < 4; ++c) {
        SurfaceSample* s = q->getSample(c);
        // Neighbouring quads share corner samples, and the visited flag makes sure each is written
        // once.
        if (s && s->isInside() && !s->visited) {
            s->visited = true;
            kr::vector<krLinear::Point2> pts;
            pts.push_back(s->uv);
            pts.push_back(s->uv);
            CurveData data;
            pointsToData(pts, data);
            write_pallix_tt_curve_tess(file, data);
        }
    }
    for (int i = 0; i < 4; ++i)
        imprintWriteInside(file, q->getSubQuad(i));
}

// Whether the line P..Q (box: its widened box) crosses the segment A..B; a
// single meeting point at one of the line's ends is no crossing.
bool imprintSegmentCrosses(const krLinear::Range2d& box, const krLinear::Point2& p, const krLinear::Point2& q,
                           const krLinear::Point2& a, const krLinear::Point2& b)
{
    // A cheap test against the box comes first, so the exact intersection is computed only for
    // segments near the line.
    if (krLinear::classifySegmentRangeIntersection(box, a, b) == krLinear::segmentRangeOutside)
        return false;
    double t;
    krLinear::Point2 at;
    bool single;
    if (!krLinear::doLineSegmentsIntersect(p, q, a, b, t, at, single, 1e-6))
        return false;
    if (single && (krLinear::equivalent(at, p, 1e-6) || krLinear::equivalent(at, q, 1e-6)))
        return false;
    return true;
}
}  // namespace

void tessImprintQuads::writeQuads(FILE* file) const
{
    if (file)
        imprintWriteLeaves(file, m_root);
}

void tessImprintQuads::writeLines(FILE* file) const
{
    if (!file)
        return;
    for (const ImprintedLine& line : m_lines) {
        kr::vector<krLinear::Point2> pts;
        pts.push_back(line.from.uv);
        pts.push_back(line.to.uv);
        CurveData data;
        pointsToData(pts, data);
        write_pallix_tt_curve_tess(file, data);
    }
}

void tessImprintQuads::writeInsideSamples(FILE* file) const
{
    if (!file || !m_root)
        return;
    // The visited flags are kept in the tree itself, so they are cleared before use and again
    // afterwards to leave no marks behind.
    m_root->resetVisited();
    imprintWriteInside(file, m_root);
    m_root->resetVisited();
}

bool tessImprintQuads::checkLineCrossings(const ImprintedLine& line) const
{
    const krLinear::Point2 &p = line.from.uv, &q = line.to.uv;
    // The box is widened by the same 1e-6 the intersection test uses, so that a horizontal or
    // vertical line does not get a box without thickness.
    krLinear::Range2d box(krLinear::Point2(std::min(p[0], q[0]) - 1e-6, std::min(p[1], q[1]) - 1e-6),
                          krLinear::Point2(std::max(p[0], q[0]) + 1e-6, std::max(p[1], q[1]) + 1e-6));
    bool crosses = false;
    for (int i = 0; i + 1 < m_lines.size(); ++i) {
        const krLinear::Point2 &a = m_lines[i].from.uv, &b = m_lines[i].to.uv;
        // The same line stored in either direction is not counted as a crossing.
        if ((a == p && b == q) || (a == q && b == p))
            continue;
        crosses = imprintSegmentCrosses(box, p, q, a, b) || crosses;
    }
    if (!m_face)
        return crosses;
    for (int k = 0; k < m_face->getNumLoops(); ++k) {
        ShellBoundaryTesselation* loop = m_face->getLoop(k);
        if (!loop->isValid())
            continue;
        BoundaryUVPointGroup& g = loop->getPointGroup();
        BoundaryUVPointGroup::PointList& pts = *g.getPoints();
        // The points of a loop are grouped in chunks with their own boxes, so whole stretches far
        // from the line are skipped without looking at their segments.
        for (int c = 0; c < g.getNumChunks(); ++c) {
            if (!g.getChunkBox(c).intersects(box, krLinear::epsilonTol))
                continue;
            const int end = g.getChunkEnd(c);
            for (int i = g.getChunkStart(c) + 1; i <= end && i < pts.size(); ++i)
                crosses = imprintSegmentCrosses(box, p, q, pts[i - 1]->getUV(), pts[i]->getUV()) || crosses;
        }
    }
    return crosses;
}

}  // namespace krTess
