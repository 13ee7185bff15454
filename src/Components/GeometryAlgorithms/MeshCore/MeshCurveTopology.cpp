/*
 * Turns curves drawn on a half-edge mesh into a network in which curves that meet share one point
 * object. The constructor removes empty and overlapping curves, records the curve ends as IPoints,
 * joins ends that coincide and splits segments where they cross; trimming works on the result. An
 * IPoint lists the curve positions at one point, and merging two of them rewrites those positions,
 * which is what makes the curves share the point. The recorded positions are iterators, so an
 * incidence must be removed before its point is erased from the curve. convert and extend work on
 * a curve list passed in, not on the network.
 */
#include "GeometryAlgorithms/MeshCore/MeshCurveTopology.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"

namespace krGeom {

void MeshCurveTopology::IPoint::addCurve(TopoCurve* curve, bool atFront)
{
    addCurve(curve, atFront ? curve->begin() : --curve->end());
}

MeshCurveTopology::MeshCurveTopology(TopoMesh& mesh, TopoCurveList& curves, double tolerance)
    : m_mesh(mesh), m_curves(curves), m_tolerance(tolerance)
{
    // The order matters: createIPoints reads front() and back(), which empty curves lack,
    // linkCurves merges the IPoints made there, and intersect skips segments that already share a
    // point object.
    validateCurves();
    createIPoints();
    linkCurves();
    intersect();
}

MeshCurveTopology::~MeshCurveTopology() = default;

// Numbers points in the order they are first seen, so that the IPoint keys do not depend on
// addresses. m_known holds on to the point, which keeps its address from being reused by a new
// point under an old number.
int64_t MeshCurveTopology::serialOf(const TopoCurvePoint& p)
{
    auto found = m_serials.find(p.get());
    if (found != m_serials.end())
        return found->second;
    const int64_t n = int64_t(m_known.size());
    m_serials.emplace(p.get(), n);
    m_known.push_back(p);
    return n;
}

// Null both for a point never numbered and for one whose IPoint was deleted. Unlike ipointOf it
// creates nothing, so it can serve as a test.
MeshCurveTopology::IPoint* MeshCurveTopology::getIPoint(const TopoCurvePoint& point)
{
    auto s = m_serials.find(point.get());
    if (s == m_serials.end())
        return nullptr;
    auto it = m_ipoints.find(s->second);
    return it != m_ipoints.end() ? &it->second : nullptr;
}

MeshCurveTopology::IPoint& MeshCurveTopology::ipointOf(const TopoCurvePoint& p)
{
    const int64_t key = serialOf(p);
    auto it = m_ipoints.find(key);
    if (it == m_ipoints.end())
        it = m_ipoints.insert(key, IPoint(p)).first;
    return it->second;
}

// The serial number stays, so the point gets the same key if it becomes an IPoint again.
void MeshCurveTopology::deleteIPoint(const TopoCurvePoint& p)
{
    auto s = m_serials.find(p.get());
    if (s != m_serials.end())
        m_ipoints.erase(s->second);
}

// Nearness in space is not enough: the places must also be connected on the mesh, so points on two
// sheets lying close together are not joined.
bool MeshCurveTopology::equivalent(const TopoMeshPoint& a, const TopoMeshPoint& b, double t)
{
    return (a.adjacent(b) || a.equivalent(b)) && krLinear::equivalent(a.point(), b.point(), t);
}

bool MeshCurveTopology::agree(const TopoCurvePoint& a, const TopoCurvePoint& b) const
{
    return krLinear::equivalent(a->point(), b->point(), m_tolerance);
}

void MeshCurveTopology::validateCurves()
{
    // A curve without points has no ends to take part anywhere.
    for (auto c = m_curves.begin(); c != m_curves.end();)
        c = c->empty() ? m_curves.erase(c) : ++c;
    // The earlier curve of an overlapping pair is erased and the search starts afresh, so of three
    // copies the last one stays.
    for (auto c = findOverlappingCurve(); c != m_curves.end(); c = findOverlappingCurve())
        m_curves.erase(c);
}

TopoCurveList::iterator MeshCurveTopology::findOverlappingCurve()
{
    for (auto a = m_curves.begin(); a != m_curves.end(); ++a) {
        if (a->size() < 2)
            continue;
        auto b = a;
        for (++b; b != m_curves.end(); ++b)
            if (curvesOverlap(*a, *b))
                return a;
    }
    return m_curves.end();
}

// Compares only the outermost segment at each end, in either direction, so curves that start
// together and part later count as overlapping too. For a two-point curve PQ and its reverse QP,
// the first end of one matches the last end of the other.
bool MeshCurveTopology::curvesOverlap(const TopoCurve& a, const TopoCurve& b) const
{
    if (a.size() < 2 || b.size() < 2)
        return false;
    auto ends = [](const TopoCurve& c, TopoCurvePoint* out) {
        out[0] = c.front();
        out[1] = *++c.begin();
        out[2] = c.back();
        out[3] = *--(--c.end());
    };
    TopoCurvePoint pa[4], pb[4];
    ends(a, pa);
    ends(b, pb);
    // (first, second) or (last, second-to-last) of each, all four pairings.
    for (int i : {0, 2})
        for (int j : {0, 2})
            if (agree(pa[i], pb[j]) && agree(pa[i + 1], pb[j + 1]))
                return true;
    return false;
}

void MeshCurveTopology::createIPoints()
{
    for (TopoCurve& c : m_curves) {
        // Both ends are set up before either incidence is added, so a curve whose ends are one
        // point object keeps both incidences.
        ipointOf(c.front()) = IPoint(c.front());
        ipointOf(c.back()) = IPoint(c.back());
        ipointOf(c.front()).addCurve(&c, c.begin());
        ipointOf(c.back()).addCurve(&c, --c.end());
    }
}

// Makes the curves recorded at drop use the object keep instead and moves their incidences over.
// Only recorded positions are rewritten; a point inside a curve must be registered with addCurve
// first.
void MeshCurveTopology::mergeIPoints(const TopoCurvePoint& keep, const TopoCurvePoint& drop)
{
    if (keep.get() == drop.get())
        return;
    // Copies, so that the arguments may refer to curve positions that the loop below overwrites.
    const TopoCurvePoint kept(keep);
    const TopoCurvePoint dropped(drop);
    IPoint* gone = getIPoint(dropped);
    IPoint& into = ipointOf(kept);
    if (!gone)
        return;
    for (Incidence& inc : gone->curves)
        *inc.position = kept;
    for (const Incidence& inc : gone->curves)
        into.curves.push_back(inc);
    deleteIPoint(dropped);
}

// Joins two ends if they coincide and clears both slots, so that neither is joined again in this
// round. A third curve at the same place is still reached: the later curve now carries the shared
// point and is compared with it in its own turn.
void MeshCurveTopology::mergeIPoints(TopoCurvePoint* slots, int i, int j)
{
    if (!slots[i] || !slots[j] || !equivalent(*slots[i], *slots[j], m_tolerance))
        return;
    mergeIPoints(slots[i], slots[j]);
    slots[i] = nullptr;
    slots[j] = nullptr;
}

void MeshCurveTopology::linkCurves()
{
    for (auto c = m_curves.begin(); c != m_curves.end();) {
        const TopoCurvePoint first = c->front();
        const TopoCurvePoint last = c->back();
        // The first loop settles each curve by itself. One whose ends coincide is closed by giving
        // both ends the same object, which is how the second loop recognises closed curves and
        // leaves them out.
        if (!equivalent(*first, *last, m_tolerance)) {
            ++c;
            continue;
        }
        if (c->size() > 2) {
            mergeIPoints(first, last);
            ++c;
            continue;
        }
        // Two points or fewer cannot close.
        deleteIPoint(first);
        if (last.get() != first.get())
            deleteIPoint(last);
        c = m_curves.erase(c);
    }
    for (auto c = m_curves.begin(); c != m_curves.end(); ++c) {
        if (c->front().get() == c->back().get())
            continue;
        TopoCurvePoint slots[4] = {c->front(), c->back(), nullptr, nullptr};
        auto d = c;
        for (++d; d != m_curves.end(); ++d) {
            if (d->front().get() == d->back().get())
                continue;
            slots[2] = d->front();
            slots[3] = d->back();
            mergeIPoints(slots, 0, 2);
            mergeIPoints(slots, 0, 3);
            mergeIPoints(slots, 1, 2);
            mergeIPoints(slots, 1, 3);
        }
    }
}

// Strings the places into curves, starting a new one where a coordinate has no face or where two
// successive places share no triangle. The result is false if a coordinate had no face, but the
// rest is still converted: A, B, unset, C, D gives the curves AB and CD and false. An empty curve
// can remain at the end, which validateCurves would drop.
bool MeshCurveTopology::convert(TopoCurveList& curves, const std::deque<TopoMeshCoord>& coordinates, double t)
{
    bool placed = true;
    TopoCurve* current = &curves.appendDefault();
    TopoCurvePoint previous;
    for (const TopoMeshCoord& c : coordinates) {
        if (!c.face) {
            placed = false;
            if (!current->empty())
                current = &curves.appendDefault();
            previous = nullptr;
            continue;
        }
        const TopoCurvePoint p(new TopoMeshPoint(c, t));
        if (previous && (previous->adjacent(*p) || previous->equivalent(*p))) {
            const bool samePlace = krLinear::equivalent(previous->point(), p->point(), t);
            // A repeat is the same vertex, or the same edge or face with both points within t. It
            // is not stored, so no segment of practically zero length arises from it.
            const bool repeats = (previous->isVertexPoint() && p->isVertexPoint() &&
                                  previous->getVertex() == p->getVertex()) ||
                                 (previous->isEdgePoint() && p->isEdgePoint() && previous->equivalent(*p) && samePlace) ||
                                 (previous->isFacePoint() && p->isFacePoint() &&
                                  previous->getFace() == p->getFace() && samePlace);
            if (!repeats)
                current->push_back(p);
        } else {
            if (previous)
                current = &curves.appendDefault();
            current->push_back(p);
        }
        previous = p;
    }
    return placed;
}

// p is told apart by identity, not by place, so another end lying at the same place counts,
// including the far end of p's own curve.
bool MeshCurveTopology::hasEquivalentEndPoint(const TopoCurvePoint& p, const TopoCurveList& curves, double t)
{
    for (const TopoCurve& c : curves) {
        if (c.empty())
            continue;
        for (const TopoCurvePoint* end : {&c.front(), &c.back()})
            if (end->get() != p.get() && equivalent(**end, *p, t))
                return true;
    }
    return false;
}

// Moves b along the line from a until it leaves its triangle. The point object is overwritten in
// place, so whoever holds it sees the new place.
void MeshCurveTopology::extendSegment(const TopoCurvePoint& a, const TopoCurvePoint& b, double t)
{
    const TopoMeshFace face = b->getFace();
    if (!face)
        return;
    const TopoMeshEdge e0 = face.firstEdge();
    const krLinear::Point c[3] = {e0.firstVertex().point(), e0.next().firstVertex().point(),
                                  e0.next().next().firstVertex().point()};
    const krLinear::ParamLine ray(a->point(), b->point());
    if (!krLinear::Normal(ray.direction).isValid())
        return;
    double best = 1.7976931348623157e308;
    krLinear::Point exit;
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        const krLinear::Point x = krLinear::intersect(krLinear::Line(c[k], c[(k + 1) % 3]),
                                                      krLinear::Line(ray.origin, ray.direction), ok,
                                                      krLinear::perpendicular2Tol);
        if (!ok)
            continue;
        // The parameter is 0 at a and 1 at b, so only crossings beyond b count and the nearest
        // wins. With a at 0, b at 2 and sides met at -1 and 3, u is -0.5 and 1.5, and the exit is
        // at 3. The sides are taken as endless lines; as b lies inside the triangle, the nearest
        // crossing ahead is on the triangle itself.
        const double u = krLinear::projectParam(x, ray);
        if (u > 1.0 && u < best) {
            best = u;
            exit = x;
        }
    }
    // Without an exit the end stays where it is.
    if (best == 1.7976931348623157e308)
        return;
    TopoMeshCoord coord;
    coord.setFromPoint(face, exit);
    *b = TopoMeshPoint(coord, t);
}

// Only ends inside a face that meet no other end are extended; ends on a vertex or edge stay. In a
// two-point curve the second extension starts from the first point as already moved, which keeps
// the same line.
void MeshCurveTopology::extend(TopoCurveList& curves, double t)
{
    for (TopoCurve& c : curves) {
        if (c.size() < 2)
            continue;
        const TopoCurvePoint first = c.front();
        if (first->isFacePoint() && !hasEquivalentEndPoint(first, curves, t))
            extendSegment(*++c.begin(), first, t);
        const TopoCurvePoint last = c.back();
        if (last->isFacePoint() && !hasEquivalentEndPoint(last, curves, t))
            extendSegment(*--(--c.end()), last, t);
    }
}

// An end on the mesh boundary is not dangling, even with a single incidence.
bool MeshCurveTopology::isDanglingEnd(const TopoCurvePoint& p)
{
    const IPoint* ip = getIPoint(p);
    return ip && ip->getDegree() == 1 && !p->onBoundary();
}

void MeshCurveTopology::trimInteriorEndPoints()
{
    // Cutting back one curve can leave the point where it met another dangling in turn, hence the
    // repetition. Each trim removes at least one point, so the loop ends.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        // A trim may erase the curve: the walk starts again from the front.
        for (auto c = m_curves.begin(); c != m_curves.end(); ++c) {
            if (c->empty())
                continue;
            if (isDanglingEnd(c->front())) {
                trimCurveForward(c);
                trimmed = true;
                break;
            }
            if (isDanglingEnd(c->back())) {
                trimCurveBackward(c);
                trimmed = true;
                break;
            }
        }
    }
}

// Cuts the curve back to its next point with an IPoint, which is a junction or the far end. The
// incidence goes first because it holds the iterator of the point being erased. The curve itself
// may be erased here, so the caller must not use its iterator afterwards.
void MeshCurveTopology::trimCurveForward(TopoCurveList::iterator curve)
{
    deleteICurve(&*curve, curve->begin());
    do
        curve->eraseFront();
    while (!curve->empty() && !getIPoint(curve->front()));
    deleteCurveIfDegenerate(curve);
}

// The mirror image of trimCurveForward, with the same conditions on the iterator.
void MeshCurveTopology::trimCurveBackward(TopoCurveList::iterator curve)
{
    deleteICurve(&*curve, --curve->end());
    do
        curve->eraseBack();
    while (!curve->empty() && !getIPoint(curve->back()));
    deleteCurveIfDegenerate(curve);
}

void MeshCurveTopology::deleteICurve(TopoCurve* curve, TopoCurve::iterator position)
{
    IPoint* ip = getIPoint(*position);
    if (!ip)
        return;
    // The position is compared as well as the curve, since a closed curve is recorded twice at its
    // joint.
    for (auto it = ip->curves.begin(); it != ip->curves.end(); ++it)
        if (it->curve == curve && it->position == position) {
            ip->curves.erase(it);
            break;
        }
    // An IPoint without curves must go, or a later trim would stop at it as if it were a junction.
    if (ip->curves.empty())
        deleteIPoint(*position);
}

void MeshCurveTopology::deleteCurveIfDegenerate(TopoCurveList::iterator curve)
{
    // A single point forms no segment. Its incidence is removed first, so that no IPoint refers to
    // a curve that has been erased.
    if (curve->size() == 1) {
        deleteICurve(&*curve, curve->begin());
        curve->eraseFront();
    }
    if (curve->empty())
        m_curves.erase(curve);
}

// Finds where two segments cross after scaling them together to a box with half-diagonal 1, which
// makes the tolerances relative to their size. For (0, 0, 0)-(2, 2, 0) and (0, 2, 0)-(2, 0, 0), m
// is (1, 1, 0) and h about 1.414; the scaled lines meet at the origin with t1 = t2 = 0.5, and out
// is (1, 1, 0).
bool meshCurveSegmentsCross(const krLinear::Point& p1, const krLinear::Point& p2, const krLinear::Point& p3,
                            const krLinear::Point& p4, krLinear::Point& out)
{
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(std::min(p1[k], p2[k]), std::min(p3[k], p4[k]));
        hi[k] = std::max(std::max(p1[k], p2[k]), std::max(p3[k], p4[k]));
    }
    const krLinear::Point m((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
    const double h = krLinear::Vector(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]).length() / 2;
    // All four points coincide, or a coordinate is NaN; there is nothing to scale by.
    if (!(h > 0.0))
        return false;
    auto map = [&](const krLinear::Point& p) { return krLinear::Point((p - m) * (1.0 / h)); };
    const krLinear::Point q1 = map(p1), q2 = map(p2), q3 = map(p3), q4 = map(p4);
    const krLinear::Vector d1 = q2 - q1, d2 = q4 - q3;
    const krLinear::Normal u1(d1), u2(d2);
    if (!u1.isValid() || !u2.isValid())
        return false;
    const double e = krLinear::epsilonTol;
    // Both segments are lengthened by e at each end, so that segments just touching at an end
    // still count as crossing in the strict test below.
    const krLinear::ParamLine l1(q1 - e * u1, d1 + 2 * e * u1);
    const krLinear::ParamLine l2(q3 - e * u2, d2 + 2 * e * u2);
    bool ok = false;
    const krLinear::Point x = krLinear::intersect(krLinear::Line(l1.origin, l1.direction),
                                                  krLinear::Line(l2.origin, l2.direction), ok,
                                                  krLinear::perpendicular2Tol);
    if (!ok)
        return false;
    const double t1 = krLinear::projectParam(x, l1);
    const double t2 = krLinear::projectParam(x, l2);
    if (!(t1 > 0.0 && t1 < 1.0 && t2 > 0.0 && t2 < 1.0))
        return false;
    out = m + h * x.asVector();
    return true;
}

TopoCurvePoint MeshCurveTopology::intersect(const Segment& a, const Segment& b)
{
    auto an = a.position, bn = b.position;
    ++an;
    ++bn;
    const TopoCurvePoint& a0 = *a.position;
    const TopoCurvePoint& a1 = *an;
    const TopoCurvePoint& b0 = *b.position;
    const TopoCurvePoint& b1 = *bn;
    // Segments sharing a point object are already joined there. Without this test the lengthened
    // ends would report the joint as a new crossing, and repeated passes would find it again.
    if (a0.get() == b0.get() || a0.get() == b1.get() || a1.get() == b0.get() || a1.get() == b1.get())
        return nullptr;
    krLinear::Point x;
    if (!meshCurveSegmentsCross(a0->point(), a1->point(), b0->point(), b1->point(), x))
        return nullptr;
    const TopoMeshFace face = a0->adjacent(*a1);
    if (!face)
        return nullptr;
    TopoMeshCoord coord;
    coord.setFromPoint(face, x);
    return TopoCurvePoint(new TopoMeshPoint(coord, m_tolerance));
}

// The mesh side a segment runs along, or null when it passes through a face. Boundary here means
// that of a triangle, not of the mesh. A vertex and an edge point qualify only if the vertex is an
// end of that edge; a point inside a face rules it out.
TopoMeshEdge MeshCurveTopology::isBoundarySegment(const Segment& seg) const
{
    auto next = seg.position;
    ++next;
    const TopoMeshPoint& s = **seg.position;
    const TopoMeshPoint& t = **next;
    auto touches = [](TopoMeshEdge e, TopoMeshVertex v) { return e.firstVertex() == v || e.secondVertex() == v; };
    if (s.isVertexPoint() && t.isVertexPoint())
        return TopoMesh::findEdge(s.getVertex(), t.getVertex());
    if (s.isVertexPoint() && t.isEdgePoint())
        return touches(t.getEdge(), s.getVertex()) ? t.getEdge() : TopoMeshEdge();
    if (s.isEdgePoint() && t.isVertexPoint())
        return touches(s.getEdge(), t.getVertex()) ? s.getEdge() : TopoMeshEdge();
    if (s.isEdgePoint() && t.isEdgePoint())
        return s.getEdge() == t.getEdge() ? s.getEdge() : TopoMeshEdge();
    return TopoMeshEdge();
}

// Uses an existing end that agrees with x rather than inserting a second point there. An inserted
// point goes before the end, so s afterwards covers the part up to x and the returned position
// starts the rest.
TopoCurve::iterator MeshCurveTopology::splitSegment(const Segment& s, bool& inserted, const TopoCurvePoint& x)
{
    inserted = false;
    auto b = s.position;
    ++b;
    if (agree(*s.position, x))
        return s.position;
    if (agree(*b, x))
        return b;
    inserted = true;
    return s.curve->insert(b, x);
}

bool MeshCurveTopology::splitSegment(const Segment& s, kr::list<Segment>* list, const TopoCurvePoint& x)
{
    bool inserted = false;
    const TopoCurve::iterator at = splitSegment(s, inserted, x);
    makeIntersectionIPoint(s.curve, at, x);
    // The rest of the segment joins the list as a segment of its own; otherwise its crossings with
    // others would be missed.
    if (inserted && list)
        list->push_back(Segment{s.curve, at});
    return inserted;
}

void MeshCurveTopology::makeIntersectionIPoint(TopoCurve* curve, TopoCurve::iterator position,
                                               const TopoCurvePoint& x)
{
    const TopoCurvePoint p = *position;
    IPoint& ip = ipointOf(p);
    bool listed = false;
    for (const Incidence& inc : ip.curves)
        listed = listed || (inc.curve == curve && inc.position == position);
    // A curve end has its incidence already from createIPoints and must not be counted twice.
    if (!listed)
        ip.addCurve(curve, position);
    // x is the object kept, so once both crossing curves have been through here they share it. For
    // a freshly inserted x this does nothing.
    mergeIPoints(x, p);
}

bool MeshCurveTopology::intersect(kr::list<Segment>& segments)
{
    bool result = false;
    // Segments added by a split go to the end of the list, where the running loops still reach
    // them.
    for (auto a = segments.begin(); a != segments.end(); ++a) {
        auto b = a;
        for (++b; b != segments.end(); ++b) {
            const TopoCurvePoint x = intersect(*a, *b);
            if (!x)
                continue;
            ipointOf(x) = IPoint(x);
            const Segment sa = *a, sb = *b;
            const bool ia = splitSegment(sa, &segments, x);
            const bool ib = splitSegment(sb, &segments, x);
            result = result || ia || ib;
        }
    }
    return result;
}

void MeshCurveTopology::findEdgeIsectsOnFace(const Segment& s, TopoMeshFace face,
                                             std::unordered_map<TopoMeshFaceData*, kr::list<Segment>>& faceMap)
{
    auto found = faceMap.find(face.data());
    if (found == faceMap.end())
        return;
    kr::list<Segment>& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        const TopoCurvePoint x = intersect(s, *it);
        if (!x)
            continue;
        ipointOf(x) = IPoint(x);
        const Segment other = *it;
        // No list is given, since s is not in the face's list. After a split s ends at x, and the
        // caller's walk steps on to the inserted point and takes the remainder as its own segment.
        splitSegment(s, nullptr, x);
        splitSegment(other, &list, x);
    }
}

void MeshCurveTopology::findEdgeIntersections(std::unordered_map<TopoMeshFaceData*, kr::list<Segment>>& faceMap)
{
    for (MeshCurveTopologyIterator it(m_curves); it.valid(); it.next()) {
        auto next = it.getIterator();
        if (++next == it.getCurve().end())
            continue;
        const Segment s{&it.getCurve(), it.getIterator()};
        const TopoMeshEdge e = isBoundarySegment(s);
        if (!e)
            continue;
        // A segment along a side belongs to two faces and was left out of the face lists, so it is
        // tested against the segments of both here.
        findEdgeIsectsOnFace(s, e.face(), faceMap);
        if (e.twin())
            findEdgeIsectsOnFace(s, e.twin().face(), faceMap);
    }
}

// Joins curves that pass through the same mesh vertex. They may run through different faces there,
// so the tests face by face cannot find these meetings.
void MeshCurveTopology::findVertexIntersections()
{
    std::unordered_map<TopoMeshVertexData*, Incidence> first;
    for (MeshCurveTopologyIterator it(m_curves); it.valid(); it.next()) {
        const TopoCurvePoint p = *it.getIterator();
        if (!p->isVertexPoint())
            continue;
        auto seen = first.find(p->getVertex().data());
        if (seen == first.end()) {
            first.emplace(p->getVertex().data(), Incidence{&it.getCurve(), it.getIterator()});
            continue;
        }
        const Incidence at = seen->second;
        // Read from the curve again, since an earlier merge may have replaced the point at this
        // position.
        const TopoCurvePoint p0 = *at.position;
        if (p0.get() == p.get())
            continue;
        // Points inside a curve usually have no IPoint yet, and merging rewrites only recorded
        // positions, so both sides are registered first.
        if (!getIPoint(p0))
            ipointOf(p0).addCurve(at.curve, at.position);
        if (!getIPoint(p))
            ipointOf(p).addCurve(&it.getCurve(), it.getIterator());
        mergeIPoints(p0, p);
    }
}

void MeshCurveTopology::intersect()
{
    std::unordered_map<TopoMeshFaceData*, kr::list<Segment>> faceMap;
    for (MeshCurveTopologyIterator it(m_curves); it.valid(); it.next()) {
        auto next = it.getIterator();
        // The last point of a curve starts no segment.
        if (++next == it.getCurve().end())
            continue;
        const Segment s{&it.getCurve(), it.getIterator()};
        if (isBoundarySegment(s))
            continue;
        const TopoMeshFace f = (*s.position)->adjacent(**next);
        if (f)
            faceMap[f.data()].push_back(s);
    }
    // Faces in the mesh's face order, never by address.
    for (TopoMeshFace f = m_mesh.firstFace(); f; f = f.nextInMesh()) {
        auto found = faceMap.find(f.data());
        // Repeats until a pass inserts no point. This settles because the pieces of a handled
        // crossing share a point object and are skipped.
        if (found != faceMap.end())
            while (intersect(found->second)) {
            }
    }
    // Runs after the faces are finished, so that the lists already hold the split pieces.
    findEdgeIntersections(faceMap);
    findVertexIntersections();
}

// Walks the points of all curves as one sequence. With no curves m_point is never set, which is
// why valid tests the curve first.
MeshCurveTopologyIterator::MeshCurveTopologyIterator(TopoCurveList& curves) : m_curves(curves), m_curve(curves.begin())
{
    if (m_curve != m_curves.end())
        m_point = m_curve->begin();
    nextIfInvalid();
}

bool MeshCurveTopologyIterator::valid() const { return m_curve != m_curves.end() && m_point != m_curve->end(); }

void MeshCurveTopologyIterator::next()
{
    ++m_point;
    nextIfInvalid();
}

// Moves past empty curves and finished ones. On the last curve it stops with m_point at the end,
// the state valid reports as finished; next must not be called from there.
void MeshCurveTopologyIterator::nextIfInvalid()
{
    while (m_curve != m_curves.end() && m_point == m_curve->end()) {
        auto following = m_curve;
        if (++following == m_curves.end())
            return;
        m_curve = following;
        m_point = m_curve->begin();
    }
}

}  // namespace krGeom
