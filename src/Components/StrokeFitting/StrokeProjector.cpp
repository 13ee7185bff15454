/*
 * Places a stroke drawn on the screen in 3D and reports which index ranges of it and of a
 * reference stroke overlap. screenToModel sends strokes with a periodic reference to the
 * closed-curve path and the others to the open one. The open path relates the stroke to the
 * reference, runs the input modifiers, picks a 3D target for each raw point and lets p2FltToP3d
 * meet the view ray with it; the relation then becomes an OverlapInfo that the modifiers may
 * adjust. View projector, active surface and ground plane come from the shared ContextManager, so
 * they must be set up before a stroke is projected.
 */
#include "StrokeFitting/StrokeProjector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Tolerance.h"
#include "StrokeFitting/InputModifiers.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeFitting/Resampling.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeRelation.h"

using krLinear::Line;
using krLinear::Normal;
using krLinear::ParamPlane;
using krLinear::Plane;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;

namespace TolvaneCM {

namespace {

// Where an end of the new stroke falls on the old one.
Point sprjFallPoint(const EndpointStrokeRelation& rel, const kr::vector<Point>& old)
{
    const int n = old.size();
    // An ID outside the stroke is clamped to its first or last vertex: with n = 5, -1 becomes 0
    // and 7 becomes 4. The old stroke must not be empty, or the clamp itself would yield -1.
    const int v = std::min(std::max(rel.vertID(), 0), n - 1);
    if (rel.onSegment() && v + 1 < n)
        return old[v] + (old[v + 1] - old[v]) * rel.paramOnSegment();
    return old[v];
}

// Length of the old stroke from its start to where an end falls on it.
double sprjLengthTo(const EndpointStrokeRelation& rel, const kr::vector<Point>& old)
{
    const int n = old.size();
    const int v = std::min(std::max(rel.vertID(), 0), n - 1);
    // Whole segments up to vertex v, then the piece from v to the fall point. The end index of
    // strokeLength is exclusive, hence v + 1.
    return strokeLength(old, 0, v + 1) + (sprjFallPoint(rel, old) - old[v]).length();
}

// The reference path of an overlap inside the old stroke.
void sprjInnerPath(const StrokeRelation& rel, const kr::vector<Point>& old, kr::vector<Point>& path)
{
    const EndpointStrokeRelation *s = nullptr, *e = nullptr;
    rel.getNewEndpointRelations(s, e);
    const int n = old.size();
    path.clear();
    path.append(sprjFallPoint(*s, old));
    // Starting one past the start's vertex keeps that vertex from going in twice. A start halfway
    // along segment 2 and an end a quarter along segment 5 give the point at 2.5, vertices 3, 4
    // and 5, and the point at 5.25. An end exactly on a vertex is already added by this loop.
    for (int i = std::max(s->vertID() + 1, 0); i <= e->vertID() && i < n; ++i)
        path.append(old[i]);
    if (e->onSegment() && e->vertID() + 1 < n)
        path.append(sprjFallPoint(*e, old));
}

double sprjZoneFactor(bool visited, const EndpointStrokeRelation& rel, int rawN)
{
    // A smaller factor makes it easier for screenToModelOpenCurve to stretch the overlap to an old
    // end. It is 0.7 only if the zone was visited and neither boundary test reports a pierce;
    // otherwise it is 2.0.
    return visited && !rel.pierceEnterBoundary() && !rel.pierceExitBoundary(rawN) ? 0.7 : 2.0;
}

// Some fixed-end modifier holds this end (or both ends).
bool sprjHoldsEnd(const kr::vector<kr::Reference<IInputModifier>>& modifiers, WhichEndPntType end)
{
    for (const kr::Reference<IInputModifier>& m : modifiers)
        if (const auto* f = dynamic_cast<const FixEndInputModifier*>(m.get()))
            if (f->getWhichEndPnt() == end || f->getWhichEndPnt() == EndBoth)
                return true;
    return false;
}

} // namespace

StrokeProjector::~StrokeProjector() = default;

bool StrokeProjector::clear()
{
    // This ratio is what strokeRel2Overlap hands to isMajorStroke.
    m_majorStrokeRatio = 5.0;
    m_modifiers.clear();
    return true;
}

bool StrokeProjector::preprocess(kr::Reference<Stroke>& stroke) const
{
    bool all = true;
    for (const kr::Reference<IInputModifier>& m : m_modifiers)
        all = m->modify(stroke) && all;
    return all;
}

bool StrokeProjector::postprocess(OverlapInfo& overlap, const kr::Reference<Stroke>& stroke) const
{
    bool all = true;
    for (const kr::Reference<IInputModifier>& m : m_modifiers)
        all = m->modify(overlap, stroke) && all;
    return all;
}

bool StrokeProjector::isFirstPntFixed() const { return sprjHoldsEnd(m_modifiers, EndFirst); }

bool StrokeProjector::isLastPntFixed() const { return sprjHoldsEnd(m_modifiers, EndLast); }

// Casts p as a view ray and takes its hit with a target. An enabled active surface wins; otherwise
// the count of reference points decides: none uses the context's plane, one a view-facing plane
// through it, two their line, three or more the plane through the first three. `out` is written
// only on success, so a caller's default survives a failure.
bool StrokeProjector::p2FltToP3d(const Point2& p, const PntProjectContext& context, Point& out) const
{
    const ContextManager& ctx = ContextManager::instance();
    IViewProjector* vp = ctx.getViewProjector();
    if (!vp)
        return false;
    Line ray;
    vp->screenToModel(p, ray);
    const kr::vector<Point>& refs = context.referencePnts();
    Plane target;
    bool ok = false;
    Point hit;
    if (ctx.isActiveSurfaceEnabled()) {
        ParamPlane active;
        if (ctx.getActivePlane(active)) {
            target = Plane(active);
            if (!refs.empty())
                target.point = refs[0];
        } else {
            // The surface is enabled but has no plane to give, so a view-facing plane through the
            // origin stands in.
            target = Plane(Point(0, 0, 0), vp->lookAtDirection());
        }
    } else if (refs.empty()) {
        // Nowhere to land: the point is not placed.
        if (!context.hasPlane())
            return false;
        target = Plane(context.getPlane());
    } else if (refs.size() == 1) {
        target = Plane(refs[0], vp->lookAtDirection());
    } else if (refs.size() == 2) {
        // Two points fix a line but no plane, so the ray is met with the line itself and the plane
        // step below is skipped.
        hit = krLinear::intersect(ray, Line(refs[0], refs[1]), ok, krLinear::epsilon2Tol);
        if (!ok)
            return false;
    } else {
        target = Plane(refs[0], refs[1], refs[2]);
    }
    // With an active surface the target is a plane even for two references, so the surface is
    // tested again here.
    if (ctx.isActiveSurfaceEnabled() || refs.size() != 2) {
        if (!target.isValid())
            return false;
        hit = krLinear::intersect(ray, target, ok, krLinear::perpendicularTol);
        if (!ok)
            return false;
    }
    // Written as a negated "greater than" so that a NaN depth is refused along with depths of
    // -1e-6 or less.
    if (!(vp->screenDepthAtPoint(hit) > -1e-6))
        return false;
    out = hit;
    return true;
}

bool StrokeProjector::p2FltToP3dVect(const kr::vector<Point2>& pts, kr::vector<Point>& out) const
{
    out.clear();
    PntProjectContext empty;
    bool all = true;
    for (const Point2& p : pts) {
        Point q;
        // Points that cannot be placed are left out, so `out` may be shorter than `pts` and its
        // indices need not match.
        if (p2FltToP3d(p, empty, q))
            out.append(q);
        else
            all = false;
    }
    return all;
}

bool StrokeProjector::projectEach(kr::Reference<Stroke>& stroke) const
{
    kr::vector<Point> pts;
    const bool all = p2FltToP3dVect(stroke->getRawStroke(), pts);
    // Fewer than two placed points make no stroke, and the former 3D points stay. If only some
    // points failed, the shorter result is stored and false is returned.
    if (pts.size() <= 1)
        return false;
    stroke->setStroke3D(pts);
    return all;
}

bool StrokeProjector::projectFreeStyle(kr::Reference<Stroke>& stroke,
                                       const kr::Reference<StrokeProjectionContext>& pctx) const
{
    const ContextManager& ctx = ContextManager::instance();
    const kr::vector<Point2>& raw = stroke->getRawStroke();
    const int n = raw.size();
    if (ctx.isActiveSurfaceEnabled())
        return projectEach(stroke);
    // One entry per raw point, so indices match the raw stroke. A point that fails below leaves
    // its entry at the origin and turns the result false, but the stroke is still stored.
    kr::vector<Point> out(n, Point(0, 0, 0));
    bool all = true;
    const kr::map<int, Point> empty;
    const kr::map<int, Point>& infs = pctx ? pctx->getInferences() : empty;
    if (!infs.empty()) {
        auto next = infs.begin();
        auto prev = infs.end();
        for (int k = 0; k < n; ++k) {
            // Keeps `next` at the first inference not before k and `prev` at the last one before
            // it. With inferences at 3 and 10, points 0 to 2 use only the first, 3 and 10 are
            // copied, 4 to 9 use the line through both, and 11 onwards use only the second.
            while (next != infs.end() && next->first < k) {
                prev = next;
                ++next;
            }
            if (next != infs.end() && next->first == k) {
                out[k] = next->second;
                continue;
            }
            PntProjectContext c;
            // The map is not empty, so `prev` and `next` cannot both be at the end: `next` gets
            // there only by leaving an element to `prev`.
            if (prev == infs.end())
                c = PntProjectContext(next->second);
            else if (next == infs.end())
                c = PntProjectContext(prev->second);
            else
                c = PntProjectContext(prev->second, next->second);
            all = p2FltToP3d(raw[k], c, out[k]) && all;
        }
    } else if (n > 0) {
        // The first point is anchored on the ground plane and gives the others their depth, so
        // nothing can be placed if it fails.
        if (!p2FltToP3d(raw[0], PntProjectContext(ctx.getGroundPlane()), out[0]))
            return false;
        const PntProjectContext c(out[0]);
        for (int k = 1; k < n; ++k)
            all = p2FltToP3d(raw[k], c, out[k]) && all;
    }
    if (n <= 1)
        return false;
    stroke->setStroke3D(out);
    return all;
}

bool StrokeProjector::screenToModel(kr::Reference<Stroke>& stroke, const kr::Reference<StrokeProjectionContext>& ctx,
                                    OverlapInfo& overlap) const
{
    if (!stroke)
        return false;
    if (ctx && ctx->getReference() && ctx->getReference()->getPeriodic() == Periodic)
        return screenToModelCloseCurve(stroke, ctx, overlap);
    return screenToModelOpenCurve(stroke, ctx, overlap);
}

// `overlap` is filled only on the way to the final return; the fallbacks to projectFreeStyle and
// projectEach leave it as it was passed in.
bool StrokeProjector::screenToModelOpenCurve(kr::Reference<Stroke>& stroke,
                                             const kr::Reference<StrokeProjectionContext>& ctx,
                                             OverlapInfo& overlap) const
{
    const kr::Reference<Stroke> reference = ctx ? ctx->getReference() : kr::Reference<Stroke>();
    const double sausage = ctx ? ctx->getSausageSize() : ContextManager::instance().getSausageSize();
    kr::Reference<StrokeRelation> rel;
    if (reference) {
        rel = new StrokeRelation(reference, stroke, sausage);
        rel->compute();
    }
    // The relation reads the new stroke's raw points and the reference's
    // screen points; when the modifiers leave both as they were and the
    // stroke was not turned round, computing it again gives the same.
    const Stroke* const before = stroke.get();
    const bool keepable = rel && !rel->reversed();
    const kr::vector<Point2> rawBefore = keepable ? stroke->getRawStroke() : kr::vector<Point2>();
    const kr::vector<Point2> refBefore = keepable ? reference->getStroke2D() : kr::vector<Point2>();
    preprocess(stroke);
    if (rel) {
        // Turned only after the modifiers have run, so they get the stroke in the direction it
        // came in. A turned stroke is not `keepable`, so its relation is computed again below.
        if (rel->reversed())
            stroke->reverseStroke();
        auto same = [](const kr::vector<Point2>& a, const kr::vector<Point2>& b) {
            if (a.size() != b.size())
                return false;
            // The empty test guards &a[0]. A byte compare may call equal values different, such as
            // 0.0 and -0.0, which costs only a second computation.
            return a.empty() || std::memcmp(&a[0], &b[0], sizeof(Point2) * static_cast<size_t>(a.size())) == 0;
        };
        if (!(keepable && stroke.get() == before && same(stroke->getRawStroke(), rawBefore) &&
              same(reference->getStroke2D(), refBefore))) {
            rel = new StrokeRelation(reference, stroke, sausage);
            rel->compute();
        }
    }
    if (!reference)
        return projectFreeStyle(stroke, ctx);

    const kr::vector<Point>& old = reference->getStroke3D();
    const int n = old.size();
    const kr::vector<Point2> raw = stroke->getRawStroke();
    const int rawN = raw.size();
    if (n == 0)
        return projectEach(stroke);
    const EndpointStrokeRelation *ns = nullptr, *ne = nullptr, *os = nullptr, *oe = nullptr;
    rel->getNewEndpointRelations(ns, ne);
    rel->getOldEndpointRelations(os, oe);
    const int sv = ns->vertID(), ev = ne->vertID();
    kr::vector<Point> path;
    int I = 0, m = rawN;
    // Inner means that the stroke passes neither old end and that its end falls at or after its
    // start. Otherwise the path is either the old head up to where the new end falls, or the old
    // tail from where the new start falls.
    const bool inner = !rel->extendEnd() && !rel->extendStart() && ev >= sv;
    if (inner) {
        sprjInnerPath(*rel, old, path);
    } else if (rel->extendStart() || (ev < sv && rel->reversed())) {
        for (int i = 0; i <= ev && i < n; ++i)
            path.append(old[i]);
        if (ne->onSegment() && ev + 1 < n)
            path.append(sprjFallPoint(*ne, old));
        I = rawN - os->nearestVertID() - 1;
    } else {
        path.append(sprjFallPoint(*ns, old));
        for (int i = std::max(sv + 1, 0); i < n; ++i)
            path.append(old[i]);
        // Raw points up to the one nearest the old end follow the path: if that is vertex 40, m is
        // 41, and points from 41 on are placed by the `outside` context below.
        m = oe->nearestVertID() + 1;
    }
    I = std::min(std::max(I, 0), rawN);
    m = std::min(std::max(m, 0), rawN);

    kr::vector<Point> placed(rawN, Point(0, 0, 0));
    // Raw points [I, m) follow the path, resampled to as many points.
    const auto placeAlong = [&](const kr::vector<Point>& along, kr::vector<Point>& dst) {
        const int k = m - I;
        kr::vector<Point> q;
        // A single path point or a single raw point leaves nothing to resample, so the path's
        // first point serves as the target.
        if (along.size() == 1 || k == 1)
            q.resize(k, along[0]);
        else
            QuasiEquidistantPts(along, k).getStream(q);
        if (q.size() != k)
            return false;
        PntProjectContext at;
        for (int j = I; j < m; ++j) {
            // Each raw point gets its own target as sole reference. Without an active surface it
            // lands on the view-facing plane through that target, so it keeps its place on the
            // screen and takes its depth from the old stroke.
            at.setReferencePnt(q[j - I]);
            if (!p2FltToP3d(raw[j], at, dst[j]))
                return false;
        }
        return true;
    };
    if (m - I <= 0)
        return projectEach(stroke);
    if (inner && n > 1) {
        // An end is free to be stretched only if old stroke remains beyond it and no modifier
        // holds it.
        const bool firstFree = sv >= 1 && !isFirstPntFixed();
        const bool lastFree = ev + 1 < n && !isLastPntFixed();
        if (firstFree || lastFree) {
            kr::vector<Point> trial(rawN, Point(0, 0, 0));
            if (!placeAlong(path, trial))
                return false;
            // The drawn length is measured on a trial placement because raw points are in screen
            // units and cannot be compared with old 3D lengths.
            const double L = strokeLength(trial, I, m);
            bool mapped = false;
            if (firstFree) {
                const double a = sprjLengthTo(*ne, old);
                const double factor = sprjZoneFactor(rel->startZoneVisited(), *os, rawN);
                // `a` is the old length from its start to where the new end falls. With a = 100
                // and L = 80, factor 0.7 gives 70 and the start is mapped to the old start; factor
                // 2.0 gives 200 and it stays.
                if (factor * a <= L) {
                    rel->mapToOldStart();
                    mapped = true;
                }
            }
            if (lastFree) {
                const double total = strokeLength(old, 0, n);
                // The mirror case: the old length from where the new start falls to the old end.
                const double b = total - sprjLengthTo(*ns, old);
                const double factor = sprjZoneFactor(rel->endZoneVisited(), *oe, rawN);
                if (factor * b <= L) {
                    rel->mapToOldEnd();
                    mapped = true;
                }
            }
            if (mapped)
                sprjInnerPath(*rel, old, path);
        }
    }
    if (!placeAlong(path, placed))
        return false;
    if (I > 0 || m < rawN) {
        // Raw points outside [I, m) have no path target. They share one context made of the old
        // stroke's two ends and, if a suitable one exists, a third vertex, so they fall on one
        // line or plane; a one-point reference gives a view-facing plane.
        PntProjectContext outside(old[0]);
        if (n > 1)
            outside.addReferencePnt(old[n - 1]);
        IViewProjector* vp = ContextManager::instance().getViewProjector();
        if (vp && n > 2) {
            const Normal look = vp->lookAtDirection();
            const Vector chord = old[n - 1] - old[0];
            int bestId = -1;
            double best = 0.0;
            // Set when a vertex after the best one scores lower, that is, when the score has
            // passed a peak. Scores 0.3, 0.5, 0.6 keep rising, so 0.6 is accepted; 0.3, 0.6, 0.5
            // peak below the square root of 0.5 and are refused; 0.3, 0.8, 0.5 pass.
            bool dropped = false;
            for (int i = 1; i + 1 < n; ++i) {
                const Normal nrm(cross(chord, old[i] - old[0]));
                // How squarely the plane through both ends and vertex i faces the view: 1 when
                // seen head-on, 0 when seen edge-on. A vertex in line with the chord has no normal
                // and scores 0.
                const double a = nrm.isValid() ? std::fabs(look[0] * nrm[0] + look[1] * nrm[1] + look[2] * nrm[2])
                                               : 0.0;
                if (bestId < 0 || a > best) {
                    best = a;
                    bestId = i;
                    dropped = false;
                } else if (a < best) {
                    dropped = true;
                }
            }
            // A third point on the line of the other two spans no plane: a
            // straight reference keeps its line.
            if (bestId >= 0 && best > krLinear::perpendicularTol && (!dropped || best >= std::sqrt(0.5)))
                outside.addReferencePnt(old[bestId]);
        }
        for (int j = 0; j < rawN; ++j) {
            if (j >= I && j < m)
                continue;
            if (!p2FltToP3d(raw[j], outside, placed[j]))
                return false;
        }
    }
    if (rawN <= 1)
        return false;
    stroke->setStroke3D(placed);
    strokeRel2Overlap(*rel, old, placed, overlap);
    // Comes after setStroke3D so that the modifiers meet the placed stroke. Neither this result
    // nor that of strokeRel2Overlap is checked, so success here can go with an overlap of type 0.
    postprocess(overlap, stroke);
    return true;
}

// Turns the relation into index ranges whose ends are inclusive. It needs two old vertices, which
// also gives the widening further down room to work; with fewer it returns false and type 0.
bool StrokeProjector::strokeRel2Overlap(const StrokeRelation& rel, const kr::vector<Point>& oldPts,
                                        const kr::vector<Point>& newPts, OverlapInfo& o) const
{
    o.type = 0;
    const int nOld = oldPts.size(), nNew = newPts.size();
    if (nOld < 2)
        return false;
    if (rel.isMajorStroke(m_majorStrokeRatio) && rel.startZoneVisited() && rel.endZoneVisited()) {
        // Type 5 pairs the whole of both strokes and is tested first, so it wins over the head,
        // tail and middle cases.
        o.type = 5;
        o.oldStartID = 0;
        o.oldEndID = nOld - 1;
        o.newStartID = 0;
        o.newEndID = nNew - 1;
        return true;
    }
    const EndpointStrokeRelation *ns = nullptr, *ne = nullptr, *os = nullptr, *oe = nullptr;
    rel.getNewEndpointRelations(ns, ne);
    rel.getOldEndpointRelations(os, oe);
    if (rel.extendEnd()) {
        o.type = 2;
        o.newStartID = 0;
        // The new part stops at the vertex nearest the old end. For a reversed relation the index
        // is counted from the other side: with nNew = 10, vertex 2 becomes 7.
        o.newEndID = rel.reversed() ? nNew - 1 - oe->nearestVertID() : oe->nearestVertID();
        o.oldStartID = ns->nearestVertID();
        o.oldEndID = nOld - 1;
    } else if (rel.extendStart()) {
        o.type = 1;
        o.newEndID = nNew - 1;
        o.newStartID = rel.reversed() ? nNew - 1 - os->nearestVertID() : os->nearestVertID();
        o.oldStartID = 0;
        o.oldEndID = ne->nearestVertID();
    } else {
        o.type = 3;
        o.newStartID = 0;
        o.newEndID = nNew - 1;
        // The start falls after the end on the old stroke, so the two give no ascending range. One
        // of them is kept and the range runs on to an end of the old stroke, the direction
        // deciding which.
        if (ns->vertID() > ne->vertID()) {
            if (!rel.reversed()) {
                o.oldStartID = ns->nearestVertID();
                o.oldEndID = nOld - 1;
            } else {
                o.oldStartID = 0;
                o.oldEndID = ne->nearestVertID();
            }
        } else {
            o.oldStartID = ns->nearestVertID();
            o.oldEndID = ne->nearestVertID();
        }
    }
    // A range of one vertex is widened to two: 4..4 becomes 3..4, and 0..0 becomes 0..1.
    if (o.oldStartID == o.oldEndID) {
        if (o.oldStartID > 0)
            --o.oldStartID;
        else
            ++o.oldEndID;
    }
    if (o.newStartID == o.newEndID) {
        // Type 2 starts at 0 and type 1 ends at nNew - 1, so each widens inwards: with nNew = 10,
        // 0..0 becomes 0..1 and 9..9 becomes 8..9.
        if (o.type == 2) {
            ++o.newEndID;
        } else if (o.type == 1) {
            --o.newStartID;
        } else {
            o.newStartID = 0;
            o.newEndID = nNew - 1;
        }
        // This clamp and the next matter only for a new stroke of fewer than two points, where
        // widening has no room.
        if (o.newEndID > nNew - 1) {
            o.newEndID = nNew - 1;
            if (o.newStartID > 0)
                --o.newStartID;
        }
        if (o.newStartID < 0) {
            o.newStartID = 0;
            if (o.newEndID < nNew - 1)
                ++o.newEndID;
        }
    }
    return true;
}

// Moves the reference's own 2D vertices onto the drawn stroke, so that out[k] belongs to reference
// vertex (start + k) % b. Returns true only if the whole loop is covered; a partial cover returns
// false with `count` set, and no cover leaves `count` at 0.
bool StrokeProjector::computeClosedCurveMapParam(const kr::Reference<Stroke>& stroke,
                                                 const kr::Reference<Stroke>& reference, kr::vector<Point2>& out,
                                                 int& start, int& count) const
{
    out.clear();
    start = count = 0;
    const ParamPolyline2D& ref2 = reference->getCurve2D();
    const kr::vector<Point2>& rv = ref2.getPnts();
    const kr::vector<Point2>& raw = stroke->getRawStroke();
    const int b = rv.size();
    if (b == 0 || raw.empty())
        return false;
    kr::vector<double> params;
    params.reserve(raw.size());
    for (const Point2& p : raw)
        params.append(ref2.project(p));
    // The start value marks a vertex as not covered: its squared length, 2e12, lies above the 1e12
    // that `covered` tests against.
    kr::vector<krLinear::Vector2> disp(b, krLinear::Vector2(1e6, 1e6));
    // Gives the vertices between two curve parameters their offset to drawn segment a-c, but only
    // where it is shorter than the one they have, so repeated passes keep the nearest foot.
    const auto update = [&](double lo, double hi, const Point2& a, const Point2& c) {
        const int i0 = ref2.closestID(lo), i1 = ref2.closestID(hi);
        for (int i = i0; i <= i1 && i < b; ++i) {
            Point2 foot;
            const double d2 = pntLineSegmentMinDist2(a, c, rv[i], &foot);
            if (d2 < disp[i].length2())
                disp[i] = foot - rv[i];
        }
    };
    for (int k = 1; k < raw.size(); ++k) {
        const double l = params[k - 1], h = params[k];
        // A jump of more than half the loop is read as a step across the seam. From 0.05 to 0.95
        // the vertices in 0.95..1 and 0..0.05 are updated, not the long way between them.
        if (h - l > 0.5) {
            update(h, 1.0, raw[k - 1], raw[k]);
            update(0.0, l, raw[k - 1], raw[k]);
        } else if (h - l < -0.5) {
            update(l, 1.0, raw[k - 1], raw[k]);
            update(0.0, h, raw[k - 1], raw[k]);
        } else {
            update(std::min(l, h), std::max(l, h), raw[k - 1], raw[k]);
        }
    }
    const auto covered = [&disp](int i) { return disp[i].length2() < 1e12; };
    const auto emit = [&](int i) { out.append(rv[i] + disp[i]); };
    // With both ends of the vertex list covered, the run may go through the seam, so the gap is
    // sought instead. For b = 10 and gap 4..6, vertices 7, 8, 9, 0, 1, 2, 3 are emitted, with
    // start 7 and count 7.
    if (covered(0) && covered(b - 1)) {
        int q = -1, s = -1;
        for (int i = 0; i < b; ++i)
            if (!covered(i)) {
                if (q < 0)
                    q = i;
                s = i;
            }
        if (q >= 0) {
            for (int i = s + 1; i < b; ++i)
                emit(i);
            for (int i = 0; i < q; ++i)
                emit(i);
            start = (s + 1) % b;
            count = (q + b - s - 1) % b;
            return false;
        }
        for (int i = 0; i < b; ++i)
            emit(i);
        start = 0;
        count = b;
        return true;
    }
    // Here at least one end of the list is uncovered, so the run cannot cross the seam: first
    // covered 2 and last covered 5 give start 2 and count 4.
    int q = -1, s = -1;
    for (int i = 0; i < b; ++i)
        if (covered(i)) {
            if (q < 0)
                q = i;
            s = i;
        }
    if (q < 0)
        return false;
    for (int i = q; i <= s; ++i)
        emit(i);
    start = q;
    count = (s - q + 1) % b;
    return false;
}

// Replaces the raw stroke by the mapped reference vertices, smoothed in 2D, and then gives each
// its depth from its own reference vertex. The modifiers do not run on this path. `ctx` and its
// reference must not be null, which screenToModel checks before calling.
bool StrokeProjector::screenToModelCloseCurve(kr::Reference<Stroke>& stroke,
                                              const kr::Reference<StrokeProjectionContext>& ctx,
                                              OverlapInfo& overlap) const
{
    const kr::Reference<Stroke>& reference = ctx->getReference();
    kr::vector<Point2> mapped;
    int start = 0, count = 0;
    const bool wholeLoop = computeClosedCurveMapParam(stroke, reference, mapped, start, count);
    count = std::min(count, mapped.size());
    mapped.resize(count);
    kr::vector<Point2> smoothed;
    Dme3rdDSmoother smoother;
    smoother.setStiffness(0.3);
    PolylineSmoothHints hints;
    if (count > 2)
        hints.fixedPnts[count / 2] = Point(mapped[count / 2][0], mapped[count / 2][1], 0.0);
    // If smoothing fails, the mapped points are used as they are.
    ParamPolyline2D poly(smoother.solve(mapped, smoothed, &hints) ? smoothed : mapped, false);
    if (count > 2)
        poly.quasilize(count);
    stroke->setRawStroke(poly.getPnts(), true);

    const kr::vector<Point>& ref3 = reference->getStroke3D();
    const int b = ref3.size();
    const kr::vector<Point2>& raw = stroke->getRawStroke();
    kr::vector<Point> placed;
    PntProjectContext at;
    for (int k = 0; k < count && k < raw.size() && b > 0; ++k) {
        Point q;
        // Raw point k pairs with reference vertex start + k round the loop: with b = 10 and start
        // = 7, k = 3 takes vertex 0. This relies on the 2D curve and the 3D stroke of the
        // reference numbering their vertices alike.
        at.setReferencePnt(ref3[(start + k) % b]);
        if (p2FltToP3d(raw[k], at, q))
            placed.append(q);
    }
    if (placed.size() < 3)
        return false;
    stroke->setStroke3D(placed);
    overlap.newStartID = 0;
    overlap.newEndID = raw.size() - 1;
    overlap.oldStartID = start;
    if (wholeLoop) {
        overlap.type = 4;
        overlap.oldEndID = (start + b - 1) % b;
    } else {
        overlap.type = 3;
        // The old range can wrap: start 7 and count 7 with b = 10 end at vertex 3, so oldEndID may
        // be less than oldStartID.
        overlap.oldEndID = (start + count - 1) % b;
    }
    return true;
}

StrokeProjector::ClosedRawStrokeType StrokeProjector::computeClosedType(const kr::vector<Point2>& pts) const
{
    const int n = pts.size();
    if (n <= 2)
        return OpenRawStroke;
    const double ext = computeAverageExt(pts);
    if (ext < 1e-6)
        return OpenRawStroke;
    const double d = (pts[n - 1] - pts[0]).length();
    // Both limits must hold: with ext = 2 the gap must be under 10, and from ext = 4 upwards the
    // fixed 20 decides.
    if (d < 20.0 && d < 5.0 * ext)
        return ClosedRawStroke;
    const auto nearPart = [&pts, ext](const Point2& q, int first, int end) {
        kr::vector<Point2> part;
        for (int i = std::max(first, 0); i < end; ++i)
            part.append(pts[i]);
        bool onSeg = false;
        Point2 foot;
        double d2 = 0.0, t = 0.0;
        // A negative result means that no closest point was found, so the part does not count as
        // near.
        if (closestPointOnStroke(q, part, onSeg, foot, d2, t) < 0)
            return false;
        const double dist = std::sqrt(d2);
        return dist < 20.0 && dist < 5.0 * ext;
    };
    // The search starts at the vertex farthest from the first point; over the whole stroke that
    // point would find itself at distance 0. The second test mirrors this for the last point,
    // searching from the beginning up to and including its farthest vertex.
    if (nearPart(pts[0], remotestVertex(pts[0], pts), n))
        return LoopRawStroke;
    if (nearPart(pts[n - 1], 0, remotestVertex(pts[n - 1], pts) + 1))
        return LoopRawStroke;
    return OpenRawStroke;
}

} // namespace TolvaneCM
