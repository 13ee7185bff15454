/*
 * Rearranges the points of a constrained curve until their positions are mirror images about a
 * work plane. forceMirrorCurves copies the reflected points and tangents of one curve to another,
 * or sends a single curve to forceMirrorPeriodic when closed and to forceOpenSelf when open. Where
 * points cannot simply be paired by index, both of these reflect the fuller side into a list of
 * targets, hand the targets to the other side's points through matchGreedily, and create points
 * for the targets left over. Insertions shift indices, so points are held by pointer and looked up
 * again.
 */
#include "AddIns/CommonModel/Constraints/ForcedSymmetry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "AddIns/CommonModel/Constraints/TJunctionRepair.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/UnorderedSet.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epCommonModel {

namespace {

bool behaviourInstalled(const ConstrainedCurveOperator* op)
{
    epDC::DCGroup* g = cmDCGroupOf(op);
    return g && !g->getBehavior().isNull();
}

void evaluateGroupOf(const epKernel::Entity* e)
{
    if (epDC::DCGroup* g = cmDCGroupOf(e))
        g->evaluate(g->getDCEvaluationContext(nullptr, nullptr));
}

// Keeps the plane as P for signed distances and as the reflection matrix M for images. Points
// multiply from the left: about the plane x = 0, (3, 1, 0) becomes (-3, 1, 0).
struct Mirror {
    krLinear::ParamPlane P;
    krLinear::AffineMatrix M;
    explicit Mirror(const WorkPlane* plane)
    {
        getParamPlaneFromWorkPlane(plane, P);
        M.identity();
        M.mirror(krLinear::Plane(P.origin, P.normal));
    }
    krLinear::Point operator()(const krLinear::Point& x) const { return x * M; }
};

krLinear::Point pos(const ConstrainedCurveOperator* op, int i) { return op->getPoint(i)->evalPoint(); }

// Moves the points of `shortSide` onto the entries of L, each to the next
// entry that is nearest to it; records which point took which entry.
void matchGreedily(const std::vector<krLinear::Point>& L, Point3d* point, size_t& e, std::vector<Point3d*>& rec)
{
    // L[e] is read at once, so the caller must ensure e < L.size(). Entries passed over stay null
    // in rec for later filling. With entries at 1, 2 and 4 on a line, e = 0 and a point at 2.2,
    // the point takes entry 1 and e becomes 2.
    size_t j = e;
    const krLinear::Point x = point->evalPoint();
    while (j + 1 < L.size() && (L[j + 1] - x).length2() < (L[j] - x).length2())
        ++j;
    point->setPoint(L[j]);
    rec[j] = point;
    e = j + 1;
}

// With no held interior point, or one exactly in the middle, points are paired by index from both
// ends and averaged. One held point elsewhere becomes the centre, and the shorter side is rebuilt
// from the longer. Two or more cannot all be the centre, so the curve is refused unchanged.
bool forceOpenSelf(const WorkPlane* plane, ConstrainedCurveOperator* q)
{
    const Mirror mirror(plane);
    const int n = q->numPoints();
    kr::unordered_set<Point3d*> held;
    getPointsConstrainedOntoAnyPlane(q, held);
    int m = -1, interior = 0;
    for (int i = 1; i <= n - 2; ++i)
        if (held.contains(q->getPoint(i))) {
            ++interior;
            m = i;
        }
    if (interior > 1)
        return false;
    // An even count has no middle point. For m = 2 of 6 points, s is -1, the targets are the
    // images of points 3 and 4, and point 1 is the only one to place.
    if (interior == 1 && !(m == n / 2 && n % 2 == 1)) {
        const int s = m < n / 2 ? -1 : 1;
        std::vector<krLinear::Point> L;
        std::vector<Point3d*> shortSide;
        if (s < 0) {
            for (int i = m + 1; i <= n - 2; ++i)
                L.push_back(mirror(pos(q, i)));
            for (int i = m - 1; i >= 1; --i)
                shortSide.push_back(q->getPoint(i));
        } else {
            for (int i = m - 1; i >= 1; --i)
                L.push_back(mirror(pos(q, i)));
            for (int i = m + 1; i <= n - 2; ++i)
                shortSide.push_back(q->getPoint(i));
        }
        std::vector<Point3d*> rec(L.size(), nullptr);
        size_t e = 0;
        for (Point3d* point : shortSide) {
            if (e < L.size()) {
                matchGreedily(L, point, e, rec);
                continue;
            }
            int free = static_cast<int>(L.size()) - 1;
            while (free >= 0 && rec[free])
                --free;
            if (free < 0)
                continue;
            // The last entry is taken, so each point beyond the free entry moves one entry towards
            // the centre. With entries 0, 2 and 3 taken and 1 free, the points at 2 and 3 drop to
            // 1 and 2.
            for (size_t k = static_cast<size_t>(free) + 1; k < L.size(); ++k) {
                rec[k - 1] = rec[k];
                rec[k - 1]->setPoint(L[k - 1]);
            }
            rec[L.size() - 1] = point;
        }
        Point3d* centre = q->getPoint(m);
        for (size_t k = 0; k < L.size(); ++k) {
            if (rec[k])
                continue;
            // Going upward guarantees that rec[k - 1] is filled. On the forward side the new point
            // goes behind its predecessor; on the other side it takes the predecessor's index,
            // because outward there means towards index 0.
            Point3d* previous = k == 0 ? centre : rec[k - 1];
            const int at = q->getIndex(previous) + (s > 0 ? 1 : 0);
            kr::Reference<Point3d> p = Point3d::create(L[k], q->getMembership(), 6);
            q->addPoint(p.get(), at);
            rec[k] = p.get();
        }
        const int last = q->numPoints() - 1;
        if (s < 0)
            q->getPoint(0)->setPoint(mirror(pos(q, last)));
        else
            q->getPoint(last)->setPoint(mirror(pos(q, 0)));
        return true;
    }
    // All positions are read before any is written, or the partner n - 1 - i could already have
    // moved. About x = 0, ends at -1 and 3 are averaged with the images -3 and 1 and land at -2
    // and 2. A middle point lands on the plane.
    std::vector<krLinear::Point> X;
    for (int i = 0; i < n; ++i)
        X.push_back(pos(q, i));
    for (int i = 0; i < n; ++i) {
        const krLinear::Point y = mirror(X[n - 1 - i]);
        q->getPoint(i)->setPoint(krLinear::Point(0.5 * (X[i][0] + y[0]), 0.5 * (X[i][1] + y[1]), 0.5 * (X[i][2] + y[2])));
    }
    return true;
}

// The crossing of the curve with the plane nearest to x (within `limit`),
// else `otherwise`; the foot of x without crossings.
krLinear::Point crossingNear(const ConstrainedCurveOperator* a, const WorkPlane* plane, const Mirror& mirror,
                             const krLinear::Point& x, double limit, const krLinear::Point& otherwise)
{
    kr::vector<krLinear::Point> crossings;
    if (getIntersectPoints(a->getResultCurve(), plane, crossings) == 0) {
        const double d = signedDistance(mirror.P, x);
        const krLinear::Vector N(mirror.P.normal[0], mirror.P.normal[1], mirror.P.normal[2]);
        return x - d * N;
    }
    krLinear::Point best = otherwise;
    double bestD = limit;
    for (const krLinear::Point& c : crossings) {
        const double d = (c - x).length();
        if (d < bestD) {
            bestD = d;
            best = c;
        }
    }
    return best;
}

// Puts point `index` (or a new point) at the target; the point that now
// sits there.
Point3d* placeOnCrossing(ConstrainedCurveOperator* a, int index, const krLinear::Point& target)
{
    Point3d* near = nullptr;
    if (findNearestPoint(target, a, 0.2, near)) {
        Point3d* p = a->getPoint(index);
        p->setPoint(target);
        return p;
    }
    kr::Reference<Point3d> twin;
    Point3d* added = a->insertPoint(target, twin, -1, false);
    // The insertion snaps to the curve, whose crossing the tessellation
    // only approximates: the point must sit on the plane itself.
    if (added)
        added->setPoint(target);
    // Later crossing searches read the result curve, so the group is evaluated once the point is
    // in.
    evaluateGroupOf(a);
    return added;
}

}  // namespace

bool forceMirrorCurves(const WorkPlane* plane, const ConstrainedCurveOperator* p, ConstrainedCurveOperator* q,
                       bool& reversed)
{
    reversed = false;
    if (!plane || !p || !q || behaviourInstalled(q))
        return false;
    epKernel::UpdateLock lock;
    const Mirror mirror(plane);
    auto* w = const_cast<WorkPlane*>(plane);
    if (p != q) {
        const int np = p->numPoints(), nq = q->numPoints();
        if (np > 0 && nq > 0) {
            const krLinear::Point X = mirror(pos(p, 0)), Y = mirror(pos(p, np - 1));
            const double d1 = (X - pos(q, 0)).length(), d2 = (Y - pos(q, nq - 1)).length();
            const double d3 = (Y - pos(q, 0)).length(), d4 = (X - pos(q, nq - 1)).length();
            // The end distances are summed for both pairings. About x = 0, with p running from 1
            // to 3 and q from -3 to -1, the images are -1 and -3: d1 + d2 is 4, d3 + d4 is 0, and
            // q is reversed. A tie keeps q's direction.
            if (d3 + d4 < d1 + d2) {
                reversed = true;
                q->reverse();
            }
        }
        auto* source = const_cast<ConstrainedCurveOperator*>(p);
        FindMirroredEntities::dropMirrorOnThis(w, source);
        FindMirroredEntities::dropMirrorOnThis(w, q);
        kr::vector<krLinear::Point> points;
        kr::vector<IndexedVector> tangents;
        source->getPointList(points);
        source->getTangentList(tangents);
        for (krLinear::Point& x : points)
            x = mirror(x);
        for (IndexedVector& t : tangents)
            t.second = t.second * mirror.M;
        q->setPtsAndTans(points, tangents, p->getPeriodic());
        return true;
    }
    if (q->getPeriodic()) {
        // The group is evaluated whatever the result, as a point may have been placed before false
        // is returned.
        const bool ok = forceMirrorPeriodic(plane, q);
        evaluateGroupOf(q);
        return ok;
    }
    return forceOpenSelf(plane, q);
}

bool forceMirrorPeriodic(const WorkPlane* plane, ConstrainedCurveOperator* a)
{
    if (!plane || !a || !a->getPeriodic() || MirrorOperator::isMirrored(a, plane) || behaviourInstalled(a))
        return false;
    epKernel::UpdateLock lock;
    const Mirror mirror(plane);
    int n = a->numPoints();
    // Forcing a closed curve needs two crossings and a point between them
    // on either side.
    if (n < 4)
        return false;
    const int k = getOnPlanePointIndex(a, mirror.P, 0.001);
    auto dist = [&](int i) { return std::fabs(signedDistance(mirror.P, pos(a, i))); };
    if (k < 0) {
        int positive = 0, negative = 0;
        figureOutPointCount(mirror.P, a, positive, negative);
        if (positive == negative) {
            const int c = getPointIdxClose2Workplane(a, mirror.P, 0.001);
            if (c < 0)
                return false;
            const bool up = signedDistance(mirror.P, pos(a, c)) > 0;
            // Index c + j is paired with c - 1 - j, wrapping round the closed curve. For n = 6 and
            // c = 2 on the positive side, points 2, 3 and 4 are read and points 1, 0 and 5 receive
            // their images.
            for (int j = 0; j < n / 2; ++j) {
                const int from = up ? (c + j) % n : (c + n - 1 - j) % n;
                const int to = up ? (c + n - 1 - j) % n : (c + j) % n;
                a->getPoint(to)->setPoint(mirror(pos(a, from)));
            }
            return true;
        }
    }
    Point3d* fPoint = nullptr;
    if (k >= 0) {
        fPoint = a->getPoint(k);
    } else {
        int f = 0;
        for (int i = 1; i < n; ++i)
            if (dist(i) < dist(f))
                f = i;
        const krLinear::Point x = pos(a, f);
        fPoint = placeOnCrossing(a, f, crossingNear(a, plane, mirror, x, HUGE_VAL, x));
        n = a->numPoints();
    }
    if (!fPoint)
        return false;
    // Held by entity: an insertion renumbers the points.
    int f = a->getIndex(fPoint);
    int g = -1;
    // Searches from a quarter to three quarters of the way round from f: for n = 8 and f = 1,
    // indices 3 to 7. Of equally near points the last one wins.
    for (int j = f + n / 4; j <= f + (3 * n) / 4; ++j) {
        const int i = j % n;
        if (i != f && (g < 0 || dist(i) <= dist(g)))
            g = i;
    }
    if (g < 0)
        return false;
    const krLinear::Point y = pos(a, g);
    Point3d* gPoint = placeOnCrossing(a, g, crossingNear(a, plane, mirror, y, 1e6, y));
    if (!gPoint)
        return false;
    n = a->numPoints();
    f = a->getIndex(fPoint);
    g = a->getIndex(gPoint);
    if (f < 0 || g < 0 || f == g)
        return false;

    // S is chosen so that walking forward from S to E covers the arc with at least as many points.
    // With n = 8, f = 1 and g = 4, up is 3 and down is 5, so S is gPoint, the images come from 5,
    // 6, 7 and 0, and the points to place are 3 and 2.
    const int up = (g - f + n) % n, down = (f - g + n) % n;
    Point3d* S = up < down ? gPoint : fPoint;
    Point3d* E = up < down ? fPoint : gPoint;
    const int s = a->getIndex(S), e = a->getIndex(E);
    std::vector<krLinear::Point> L;
    for (int i = (s + 1) % n; i != e; i = (i + 1) % n)
        L.push_back(mirror(pos(a, i)));
    std::vector<Point3d*> shortArc;
    for (int i = (s - 1 + n) % n; i != e; i = (i - 1 + n) % n)
        shortArc.push_back(a->getPoint(i));
    std::vector<Point3d*> rec(L.size(), nullptr);
    size_t entry = 0;
    for (size_t w = 0; w < shortArc.size(); ++w) {
        Point3d* current = shortArc[w];
        if (entry < L.size()) {
            matchGreedily(L, current, entry, rec);
            continue;
        }
        int idx = static_cast<int>(L.size()) - 1;
        // With the last entry taken, the point claims it and pushes its predecessor one entry
        // towards S, and so on until a free entry is reached. The short arc runs against the index
        // order, so the predecessor sits at index + 1.
        while (idx >= 0 && rec[idx] && current) {
            current->setPoint(L[idx]);
            rec[idx] = current;
            current = a->getPoint((a->getIndex(current) + 1) % n);
            --idx;
        }
        if (idx >= 0 && current) {
            current->setPoint(L[idx]);
            rec[idx] = current;
        }
    }
    for (size_t i = 0; i < L.size(); ++i) {
        if (rec[i])
            continue;
        Point3d* previous = S;
        for (size_t j = i; j-- > 0;)
            if (rec[j]) {
                previous = rec[j];
                break;
            }
        Point3d* next = E;
        for (size_t j = i + 1; j < L.size(); ++j)
            if (rec[j]) {
                next = rec[j];
                break;
            }
        // Indices fall from S to E along the short arc, apart from the wrap at 0. With neighbours
        // at 5 and 4 of 8 points, the new point goes in at 5, which puts it between them.
        int at = std::max(a->getIndex(previous), a->getIndex(next));
        if (at == a->numPoints() - 1)
            at = a->numPoints();
        kr::Reference<Point3d> p = Point3d::create(L[i], a->getMembership(), 6);
        a->addPoint(p.get(), at);
        rec[i] = p.get();
    }
    n = a->numPoints();
    // The order is gathered before the outputs are cleared, since points are looked up by index. S
    // becomes index 0. Only the point outputs are put back, so no tangent outputs remain.
    std::vector<Point3d*> order;
    const int start = a->getIndex(S);
    for (int i = 0; i < n; ++i)
        order.push_back(a->getPoint((start + i) % n));
    a->clearAllOutputs(ConstrainedCurveOperator::s_rolePoint);
    a->clearAllOutputs(ConstrainedCurveOperator::s_roleTangent);
    for (int i = 0; i < n; ++i)
        a->setOutput(epDC::Role(ConstrainedCurveOperator::s_rolePoint, i, true), order[i]);
    return true;
}

}  // namespace epCommonModel
