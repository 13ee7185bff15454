/*
 * Gives drawing entities their bounding boxes, reads and writes their DXF groups, counts what an
 * insert expands to, and turns colour indexes into RGB. The readers gather numeric groups by code
 * in Numbers, check ranges, and hand plane coordinates to ocsToWcs; the writers emit the same
 * codes in an order these readers accept. updateExt asks each model space entity for its box, and
 * a block reference answers by walking its block, which comes back to getGeomExtents for nested
 * inserts. Those nested calls share one per-thread walk that remembers finished blocks and cuts
 * cycles. The expansion counter walks blocks by the same scheme, but with its own state and a step
 * budget fixed when it is made.
 */
#include "KtDbImport.h"
#include "KtDbDxf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

KtGeVector3d cross(const KtGeVector3d& a, const KtGeVector3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The point is given in the frame of the normal: x and y in the plane, z along the normal. The y
// axis is n cross ax, which keeps the frame right-handed: n (0,0,1) with ax (1,0,0) gives (0,1,0).
// The normal must have a length, so the readers refuse a near-zero one before coming here.
KtGePoint3d ocsToWcs(double x, double y, double z, const KtGeVector3d& normal)
{
    const KtGeVector3d n = normal.normal();
    const KtGeVector3d ax = ktdbOcsXAxis(n);
    const KtGeVector3d ay = cross(n, ax);
    return KtGePoint3d::kOrigin + ax * x + ay * y + n * z;
}

void real(KtDbDxfGroups& t, int code, double v) { t.emplace_back(code, ktdxfFormatDouble(v)); }
void integer(KtDbDxfGroups& t, int code, long long v) { t.emplace_back(code, std::to_string(v)); }
// A point takes three codes ten apart, so base 210 writes 210, 220 and 230.
void point(KtDbDxfGroups& t, int base, double x, double y, double z)
{
    real(t, base, x);
    real(t, base + 10, y);
    real(t, base + 20, z);
}

// Numbers of the groups of one record part, by code in the order read;
// texts (names, handles, markers) are left out.
struct Numbers {
    std::map<int, std::vector<double>> v;
    void add(int code, const std::string& text)
    {
        // A name or handle made only of digits would parse as a number, so these codes are refused
        // by code and not by content.
        if (code == 100 || code == 0 || code == 5 || code == 8 || code == 2 || code == 3 || code == 6 ||
            (code >= 330 && code <= 369) || code == 1)
            return;
        double d = 0;
        // Text that does not parse is dropped without an error, so count() tells how many usable
        // values came, not how many groups.
        if (ktdxfParseDouble(text, d))
            v[code].push_back(d);
    }
    size_t count(int c) const { auto it = v.find(c); return it == v.end() ? 0 : it->second.size(); }
    // Repeated codes are told apart by i, in reading order. A missing code and an index past the
    // last value both give the fallback.
    double at(int c, size_t i = 0, double fallback = 0) const
    {
        auto it = v.find(c);
        return it == v.end() || i >= it->second.size() ? fallback : it->second[i];
    }
    KtGeVector3d vector(int base, const KtGeVector3d& fallback) const
    {
        // The fallback stands in only when all three codes are absent. With one present the others
        // count as 0, so a lone 230 of 1 reads as (0,0,1).
        if (!count(base) && !count(base + 10) && !count(base + 20))
            return fallback;
        return {at(base), at(base + 10), at(base + 20)};
    }
    bool wholeIn(int c, long long lo, long long hi, long long fallback, long long& out) const
    {
        const double d = at(c, 0, static_cast<double>(fallback));
        // Written as a negated range test so that NaN fails too. It must come before the cast,
        // since converting a double outside the integer's range is undefined. A fraction that
        // passes is cut off: 1.9 becomes 1.
        if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)))
            return false;
        out = static_cast<long long>(d);
        return true;
    }
};

// The groups of a POLYLINE record before its first VERTEX.
Numbers polylineHead(const KtDbDxfGroups& t)
{
    Numbers head;
    for (auto& [c, v] : t) {
        // Vertices use some of the same codes as the head. Without this stop, a head that lacks
        // its 70 would take the flags of the first vertex as its own.
        if (c == 0)
            break;
        head.add(c, v);
    }
    return head;
}

bool finite3(const KtGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// lo and hi are not read until one point has been taken, so callers may pass them unset as long as
// first starts true.
void grow(KtGePoint3d& lo, KtGePoint3d& hi, const KtGePoint3d& p, bool& first)
{
    if (first) {
        lo = hi = p;
        first = false;
        return;
    }
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

// The box of a circle of the plane of its normal.
void circleBox(const KtGePoint3d& c, const KtGeVector3d& normal, double r, KtGePoint3d& lo, KtGePoint3d& hi)
{
    const KtGeVector3d n = normal.normal();
    // Along an axis the circle reaches r times the sine of the angle between that axis and the
    // normal. Radius 2 with normal (0,0,1) gives 2 in x and y and 0 in z. The max guards the root,
    // as rounding can put nc * nc just above 1.
    auto half = [&](double nc) { return r * std::sqrt(std::max(0.0, 1.0 - nc * nc)); };
    lo = {c.x - half(n.x), c.y - half(n.y), c.z - half(n.z)};
    hi = {c.x + half(n.x), c.y + half(n.y), c.z + half(n.z)};
}

// An empty list gives eInvalidExtents and leaves lo and hi as they were.
Ostd::ErrorStatus boxOf(const std::vector<KtGePoint3d>& points, KtGePoint3d& lo, KtGePoint3d& hi)
{
    bool first = true;
    for (const KtGePoint3d& p : points)
        grow(lo, hi, p, first);
    return first ? Ostd::eInvalidExtents : Ostd::eOk;
}

KtDbSpline* splineOfPoints(const std::vector<KtGePoint3d>& points, int degree)
{
    // The degree is tested first, so the cast that follows does not see a negative number. A curve
    // of degree d needs at least d + 1 points.
    if (degree < 1 || points.size() < static_cast<size_t>(degree) + 1)
        return nullptr;
    const size_t n = points.size();
    std::vector<double> knots;
    for (int i = 0; i <= degree; ++i)
        knots.push_back(0);
    // The end knots are repeated degree + 1 times so that the curve starts and ends on its end
    // points; the inner ones go up by one. Five points of degree 3 give 0 0 0 0 1 2 2 2 2, which
    // is points + degree + 1 = 9 knots.
    for (size_t i = 1; i + degree < n + 0 && i < n - static_cast<size_t>(degree); ++i)
        knots.push_back(static_cast<double>(i));
    const double last = static_cast<double>(n - static_cast<size_t>(degree));
    for (int i = 0; i <= degree; ++i)
        knots.push_back(last);
    // The caller owns the spline it gets; one that comes out null is deleted here, and the caller
    // sees nullptr.
    auto* s = new KtDbSpline(degree, false, false, false, points, knots, {});
    if (s->isNull()) {
        delete s;
        return nullptr;
    }
    return s;
}

}  // namespace

// ---- extents ----------------------------------------------------------------------

namespace {
// The counter-clockwise sweep from one angle to another, in one step for any
// angle a drawing gives (a file's 1e90 degrees once looped here for ever).
// A sweep past a whole turn is the whole turn: the box is the same. A zero
// sweep is a whole turn where emptyIsWhole (an ellipse's, as its parameters
// run).
double sweepOf(double sweep, bool emptyIsWhole)
{
    if (sweep < 0 || (emptyIsWhole && sweep <= 0)) {
        // fmod keeps the sign of the sweep, so the result lies above minus one turn and at most at
        // zero, and one added turn makes it counter-clockwise. From 350 to 10 degrees is -340,
        // which becomes 20. Exactly -720 becomes zero: an empty arc, or a whole ellipse where
        // emptyIsWhole.
        sweep = std::fmod(sweep, 2 * kPi);
        if (sweep < 0 || (emptyIsWhole && sweep <= 0))
            sweep += 2 * kPi;
    }
    return std::min(sweep, 2 * kPi);
}

// A start angle past 64 turns brought into the first turn: that far out
// the sweep's steps are lost in its rounding. Nearer, it is kept as given.
double nearStart(double start)
{
    return std::fabs(start) > 128 * kPi ? std::fmod(start, 2 * kPi) : start;
}
} // namespace

// The answer for entities with no box of their own. updateExt and blockBoxes take the status as a
// reason to skip the entity, not to stop.
Ostd::ErrorStatus KtDbEntity::getGeomExtents(KtGePoint3d&, KtGePoint3d&) const { return Ostd::eInvalidExtents; }

Ostd::ErrorStatus KtDbLine::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    return boxOf({startPoint, endPoint}, lo, hi);
}

Ostd::ErrorStatus KtDbCircle::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    // Reports eOk whatever the numbers are; updateExt and blockBoxes test the corners with finite3
    // before using them.
    circleBox(center, normal, radius, lo, hi);
    return Ostd::eOk;
}

KtGePoint3d KtDbArc::startPointOf() const
{
    const KtGeVector3d n = normal.normal();
    const KtGeVector3d ax = ktdbOcsXAxis(n);
    const KtGeVector3d ay = cross(n, ax);
    return center + ax * (radius * std::cos(startAngle)) + ay * (radius * std::sin(startAngle));
}

Ostd::ErrorStatus KtDbArc::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    // Sampled finely: the box of the arc itself, not of its circle.
    const KtGeVector3d n = normal.normal();
    const KtGeVector3d ax = ktdbOcsXAxis(n);
    const KtGeVector3d ay = cross(n, ax);
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle))
        return Ostd::eInvalidExtents;
    const double sweep = sweepOf(endAngle - startAngle, false), start = nearStart(startAngle);
    // Two finite angles can still differ by more than a double holds. Minus infinity leaves fmod
    // as NaN and is refused here, while plus infinity has been capped to a whole turn.
    if (!std::isfinite(sweep))
        return Ostd::eInvalidExtents;
    std::vector<KtGePoint3d> points;
    // Both ends are included, so there are 721 points. A whole turn is stepped by half a degree,
    // which can miss a turning point by a quarter degree, about 0.00001 of the radius.
    for (int i = 0; i <= 720; ++i) {
        const double a = start + sweep * i / 720.0;
        points.push_back(center + ax * (radius * std::cos(a)) + ay * (radius * std::sin(a)));
    }
    return boxOf(points, lo, hi);
}

Ostd::ErrorStatus KtDbEllipse::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    if (isNull())
        return Ostd::eInvalidExtents;
    // The minor axis is the major one turned a quarter about the normal and shortened: major
    // (4,0,0), normal (0,0,1) and ratio 0.5 give (0,2,0). The parameters below run over these two
    // axes and are not true angles unless the ratio is 1.
    const KtGeVector3d minor = cross(normal.normal(), majorAxis) * radiusRatio;
    if (!std::isfinite(startParam) || !std::isfinite(endParam))
        return Ostd::eInvalidExtents;
    // Equal start and end parameters mean the full ellipse here, where the arc above treats equal
    // angles as an empty sweep.
    const double sweep = sweepOf(endParam - startParam, true), start = nearStart(startParam);
    if (!std::isfinite(sweep))
        return Ostd::eInvalidExtents;
    std::vector<KtGePoint3d> points;
    for (int i = 0; i <= 720; ++i) {
        const double t = start + sweep * i / 720.0;
        points.push_back(center + majorAxis * std::cos(t) + minor * std::sin(t));
    }
    return boxOf(points, lo, hi);
}

Ostd::ErrorStatus KtDbSpline::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    // The control polygon holds the curve.
    return isNull() ? Ostd::eInvalidExtents : boxOf(controlPoints, lo, hi);
}

Ostd::ErrorStatus KtDbPolyline::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    // The box grows point by point: a list of the samples took 180 points
    // an arc, gigabytes for a polyline of a million bulges.
    bool first = true;
    for (unsigned i = 0; i < numVerts(); ++i) {
        KtGePoint3d p;
        getPointAt(i, p);
        grow(lo, hi, p, first);
        KtGePoint3d c, s;
        KtGeVector3d n;
        double r = 0, a0 = 0, a1 = 0;
        // Segment i runs to the next vertex, so the last vertex has one only when the polyline is
        // closed. Straight and coincident segments fail getArcSegAt and need nothing more, since
        // their ends are vertices the loop takes anyway.
        if ((closed || i + 1 < numVerts()) && getArcSegAt(i, c, n, r, a0, a1, s) == Ostd::eOk) {
            // The bulge's own box, not its circle's: its ends and, along each
            // axis, the arc's turning points that lie on it (where the
            // coordinate's derivative, v cos a - u sin a, is nought).
            const KtGeVector3d u = s - c, v = cross(n, u);
            const double sweep = a1 - a0;
            // u points from the centre to the start of the arc and v is u turned a quarter about
            // n, so c + u cos a + v sin a follows the arc as a goes from 0 to sweep.
            grow(lo, hi, c + u * std::cos(sweep) + v * std::sin(sweep), first);
            const double us[3] = {u.x, u.y, u.z}, vs[3] = {v.x, v.y, v.z};
            for (int axis = 0; axis < 3; ++axis) {
                // The arc's plane is square to this axis, so the coordinate does not change along
                // it and there is no turning point to find.
                if (us[axis] == 0 && vs[axis] == 0)
                    continue;
                // The extremes lie at this angle and half a turn on. For a half circle of radius 1
                // from (0,-1) to (0,1), u is (0,-1) and v is (1,0): in x the first is at 90
                // degrees, within the sweep of 180, and adds (1,0); the second, at 270, is left
                // out.
                double a = std::atan2(vs[axis], us[axis]);
                for (int turn = 0; turn < 2; ++turn, a += kPi) {
                    // From the start, within one turn.
                    double from = std::fmod(a, 2 * kPi);
                    if (from < 0)
                        from += 2 * kPi;
                    if (sweep >= 0 ? from <= sweep : from >= 2 * kPi + sweep)
                        grow(lo, hi, c + u * std::cos(from) + v * std::sin(from), first);
                }
            }
        }
    }
    return first ? Ostd::eInvalidExtents : Ostd::eOk;
}

// Each vertex counts whatever its flags, so the frame points of a splined polyline widen the box
// as well.
Ostd::ErrorStatus KtDbVertexPolyline::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    std::vector<KtGePoint3d> points;
    for (const KtDbPolylineVertex& v : vertices)
        points.push_back(v.position);
    return boxOf(points, lo, hi);
}

Ostd::ErrorStatus KtDbLeader::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    return boxOf(vertices, lo, hi);
}

namespace {

using Box = std::pair<KtGePoint3d, KtGePoint3d>;

// One taking of boxes through inserts: the boxes of each block's entities in
// the block's own coordinates, found once, so that a block inserted over and
// over at every level of a deep nesting is walked once and not once an
// insert. A block that inserts itself, directly or through others, adds
// nothing more there; a block whose boxes so depend on the way it was
// reached (a cycle cut short above it) is walked again each time, and the
// walk stops after some millions of entities.
struct BoxWalk {
    // A block's place in this list is its level, which cut is compared with.
    std::vector<KtDbHandle> open;  // innermost last
    std::map<KtDbHandle, std::vector<Box>> kept;
    // Counted over the whole walk and not for each block, so the limit bounds the total work of
    // one outermost call.
    uint64_t steps = 0;
    size_t cut = SIZE_MAX;  // the outermost open block an insert came back to
};
constexpr size_t kDeepestInsert = kKtDbDeepestInsert;
constexpr uint64_t kBoxWalkSteps = uint64_t(1) << 24;
// One walk for each thread. It points into the outermost BoxWalkScope on that thread's stack and
// is null when no scope is alive.
thread_local BoxWalk* g_boxWalk = nullptr;
// Runs on over all walks of all threads. Relaxed order is enough because it is a bare tally and no
// other data is published through it.
std::atomic<uint64_t> g_boxSteps{0};

// Installs a walk for the boxes taken while it lives, unless one is on.
class BoxWalkScope {
public:
    BoxWalkScope()
    {
        // Nested inserts make a scope at every level, but only the outermost installs its walk;
        // the inner ones find it and share its kept boxes, open list and step count.
        if (!g_boxWalk)
            g_boxWalk = &m_walk, m_mine = true;
    }
    ~BoxWalkScope()
    {
        // If an inner scope cleared the pointer, the outer walk would lose its state in the middle
        // of a block.
        if (m_mine)
            g_boxWalk = nullptr;
    }
    // g_boxWalk may point at m_walk inside this very object, so a copy would hold a different walk
    // while still claiming to own the installed one.
    BoxWalkScope(const BoxWalkScope&) = delete;
    BoxWalkScope& operator=(const BoxWalkScope&) = delete;

private:
    BoxWalk m_walk;
    bool m_mine = false;
};

// The boxes of the block's entities; false when the block adds nothing here.
bool blockBoxes(const KtDbDatabase& db, KtDbHandle block, std::vector<Box>& out)
{
    // Needs a live BoxWalkScope on this thread; the pointer is not tested.
    BoxWalk& w = *g_boxWalk;
    if (auto it = w.kept.find(block); it != w.kept.end()) {
        out = it->second;
        return true;
    }
    const auto at = std::find(w.open.begin(), w.open.end(), block);
    if (at != w.open.end() || w.open.size() >= kDeepestInsert || w.steps > kBoxWalkSteps) {
        // A cycle records the level of the block it came back to. The depth and step limits record
        // 0, which is not above the level of any open block, so nothing computed along the way is
        // kept as complete.
        w.cut = std::min(w.cut, at != w.open.end() ? static_cast<size_t>(at - w.open.begin()) : size_t(0));
        return false;
    }
    const auto* record = dynamic_cast<const KtDbBlockTableRecord*>(db.objectAt(block));
    if (!record)
        return false;
    // The cut found so far by the caller's earlier entities is set aside, so that w.cut can gather
    // only what this block's own entities come back to.
    const size_t level = w.open.size(), outer = w.cut;
    w.open.push_back(block);
    w.cut = SIZE_MAX;
    std::vector<Box> boxes;
    for (const KtDbObjectId& id : record->entities()) {
        ++w.steps;
        g_boxSteps.fetch_add(1, std::memory_order_relaxed);
        const auto* e = dynamic_cast<const KtDbEntity*>(db.objectAt(id.handle()));
        KtGePoint3d e0, e1;
        // For a block reference this call leads back into blockBoxes one level deeper. An entity
        // without a finite box is left out and the rest of the block still counts.
        if (!e || e->getGeomExtents(e0, e1) != Ostd::eOk || !finite3(e0) || !finite3(e1))
            continue;
        boxes.emplace_back(e0, e1);
    }
    w.open.pop_back();
    const size_t cut = w.cut;
    // The cut is passed up to the enclosing block. With A at level 0 inserting B, B inserting C
    // and C inserting B again, the cut is 1: C at level 2 and B at level 1 are not kept, A at
    // level 0 is.
    w.cut = std::min(outer, cut);
    // Kept only when no insert below came back to this block or one above:
    // a block on a cycle has other boxes on each way round it.
    if (cut > level && w.steps <= kBoxWalkSteps)
        w.kept[block] = boxes;
    out = std::move(boxes);
    return true;
}

}  // namespace

Ostd::ErrorStatus KtDbBlockReference::getGeomExtents(KtGePoint3d& lo, KtGePoint3d& hi) const
{
    KtDbDatabase* db = database();
    const KtDbObjectId b = blockTableRecord();
    if (!db || b.isNull())
        return Ostd::eInvalidExtents;
    // Must exist before blockBoxes is called, and must outlive the recursion inside it.
    BoxWalkScope walk;
    std::vector<Box> boxes;
    if (!blockBoxes(*db, b.handle(), boxes))
        return Ostd::eInvalidExtents;
    const KtGeMatrix3d m = blockTransform();
    std::vector<KtGePoint3d> corners;
    // The bits of i pick the low or high value on each axis: 5 takes the high x, the low y and the
    // high z. All eight corners are needed because a rotation can make any of them the extreme.
    // The result may be wider than the entity itself: a unit square turned by 45 degrees measures
    // about 1.41 across.
    for (const auto& [e0, e1] : boxes)
        for (int i = 0; i < 8; ++i)
            corners.push_back(m.apply(KtGePoint3d(i & 1 ? e1.x : e0.x, i & 2 ? e1.y : e0.y, i & 4 ? e1.z : e0.z)));
    return boxOf(corners, lo, hi);
}

Ostd::ErrorStatus KtDbDatabase::updateExt(bool)
{
    // One walk for all: the blocks model space inserts are walked once.
    BoxWalkScope walk;
    bool first = true;
    for (const KtDbObjectId& id : modelSpaceEntities()) {
        const KtDbObject* o = objectAt(id.handle());
        const auto* e = dynamic_cast<const KtDbEntity*>(o);
        KtGePoint3d lo, hi;
        // One entity without a usable box does not spoil the extents; it is passed over.
        if (!e || e->getGeomExtents(lo, hi) != Ostd::eOk || !finite3(lo) || !finite3(hi))
            continue;
        // The first finite box replaces the extents held from before, and later ones widen them.
        grow(m_extmin, m_extmax, lo, first);
        grow(m_extmin, m_extmax, hi, first);
    }
    // With nothing to measure both corners become the default point, so no extents of an earlier
    // state remain.
    if (first)
        m_extmin = m_extmax = KtGePoint3d();
    return Ostd::eOk;
}

// ---- block expansion ----------------------------------------------------------------------

namespace {
// Walks again through cycles stop after this many entities beyond four
// times those the blocks hold (each block's own walk, and some).
constexpr uint64_t kExpansionSteps = uint64_t(1) << 16;

// UINT64_MAX means too many to count, and it stays put: adding anything to it gives UINT64_MAX
// again.
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
}  // namespace

struct KtDbBlockExpansionCounter::Impl {
    // Held by reference, so the database must outlive the counter.
    const KtDbDatabase& db;
    std::map<std::string, KtDbHandle> byName;
    // Holds only counts that do not depend on the way a block was reached.
    std::map<KtDbHandle, KtDbBlockExpansion> kept;
    std::map<KtDbHandle, size_t> open;  // block -> its level
    // Both last as long as the counter, so all calls of ofInsert draw on one budget. Three blocks
    // of 100 entities each give 65536 + 4 * 300 = 66736 steps.
    uint64_t steps = 0, budget = kExpansionSteps;
    bool exhausted = false;

    explicit Impl(const KtDbDatabase& d) : db(d)
    {
        // The first block of a name is the one inserts find.
        for (const KtDbObjectId& id : db.userBlocks()) {
            const auto* block = static_cast<const KtDbBlockTableRecord*>(db.objectAt(id.handle()));
            // emplace leaves an existing entry alone, which agrees with userBlockId, where the
            // first match also wins.
            byName.emplace(block->name, id.handle());
            budget += 4 * static_cast<uint64_t>(block->entities().size());
        }
    }

    // The block inserted at the level (its insert the level-th of a chain);
    // cut: the outermost level an insert below came back to, or 0 past the
    // deepest chain.
    KtDbBlockExpansion walk(KtDbHandle block, size_t level, size_t& cut)
    {
        // The kept blocks come first, so repeated inserts of one block cost a single lookup each
        // and use up no steps.
        if (auto it = kept.find(block); it != kept.end())
            return it->second;
        if (auto it = open.find(block); it != open.end()) {
            // An insert back into an open block counts nothing, but its level is noted so that the
            // blocks on the cycle are not kept.
            cut = std::min(cut, it->second);
            return {};
        }
        if (level > kDeepestInsert || exhausted) {
            // Levels start at 1, so a cut of 0 lies above every open block and keeps the whole
            // chain out of kept. tooDeep is set only for the depth limit; a spent budget shows as
            // UINT64_MAX entities instead.
            cut = 0;
            KtDbBlockExpansion none;
            none.tooDeep = !exhausted;
            return none;
        }
        const auto* record = dynamic_cast<const KtDbBlockTableRecord*>(db.objectAt(block));
        // Blocks that stand for other drawings, or are unloaded, count as empty and leave cut
        // alone, so the blocks that insert them can still be kept.
        if (!record || record->isUnloaded || record->isFromExternalReference || record->isFromOverlayReference)
            return {};
        open[block] = level;
        KtDbBlockExpansion made;
        size_t below = SIZE_MAX;
        for (const KtDbObjectId& id : record->entities()) {
            if (++steps > budget) {
                exhausted = true;
                break;
            }
            const KtDbObject* o = db.objectAt(id.handle());
            const auto* ref =
                o && o->isKindOf(KtDbBlockReference::desc()) ? static_cast<const KtDbBlockReference*>(o) : nullptr;
            // An insert is not itself counted, only what it brings in. A block of 3 lines and two
            // inserts of a block of 5 lines makes 3 + 5 + 5 = 13 entities.
            if (!ref) {
                if (o && o->isKindOf(KtDbEntity::desc()))
                    made.entities = saturatingAdd(made.entities, 1);
                continue;
            }
            const auto target = byName.find(ref->blockName);
            if (target == byName.end())
                continue;
            const KtDbBlockExpansion inner = walk(target->second, level + 1, below);
            made.entities = saturatingAdd(made.entities, inner.entities);
            made.tooDeep = made.tooDeep || inner.tooDeep;
            // An insert that brings in nothing, such as one cut off as a cycle, adds no depth.
            if (inner.entities || inner.depth)
                made.depth = std::max(made.depth, inner.depth + 1);
        }
        // The block is open only while its own entities are walked. Left open, a second insert of
        // it beside the first would pass for a cycle.
        open.erase(block);
        if (exhausted)
            made.entities = UINT64_MAX;
        // This may hand up the block's own level. That does not hinder the caller, which sits one
        // level higher and keeps its result as long as the cut is deeper than itself.
        cut = std::min(cut, below);
        // Kept only when no insert below came back to this block or one
        // above: a block on a cycle makes other counts on each way round it.
        if (below > level && !exhausted)
            kept[block] = made;
        return made;
    }
};

uint64_t ktdbBlockBoxSteps() { return g_boxSteps.load(std::memory_order_relaxed); }

// The table of names is filled here, once. Blocks added or renamed later are not seen, and kept
// counts are not refreshed, so a changed database needs a new counter.
KtDbBlockExpansionCounter::KtDbBlockExpansionCounter(const KtDbDatabase& db) : m_impl(new Impl(db)) {}
KtDbBlockExpansionCounter::~KtDbBlockExpansionCounter() { delete m_impl; }

KtDbBlockExpansion KtDbBlockExpansionCounter::ofInsert(const KtDbBlockReference& ref)
{
    // A name with no block gives a zero result, depth 0 included.
    const auto target = m_impl->byName.find(ref.blockName);
    if (target == m_impl->byName.end())
        return {};
    size_t cut = SIZE_MAX;
    KtDbBlockExpansion made = m_impl->walk(target->second, 1, cut);
    // Once the budget is spent, even an insert whose block was kept earlier reports UINT64_MAX.
    if (m_impl->exhausted)
        made.entities = UINT64_MAX;
    // walk counts the levels below the block; this adds the insert itself. An insert of a block
    // with only lines has depth 1.
    made.depth += 1;
    return made;
}

std::vector<KtDbObjectId> KtDbDatabase::userBlocks() const
{
    std::vector<KtDbObjectId> out;
    // Erased blocks stay in m_userBlocks but are passed over here, so lookups by name do not find
    // them and their names can be used again. The order is that of the list.
    for (KtDbHandle h : m_userBlocks)
        if (KtDbObject* o = objectAt(h); o && !o->isErased())
            out.emplace_back(const_cast<KtDbDatabase*>(this), h);
    return out;
}

KtDbObjectId KtDbDatabase::userBlockId(const std::string& name) const
{
    // A linear search with exact, case-sensitive comparison. A block reference calls it each time
    // it resolves its block, and an unknown name gives a null id.
    for (const KtDbObjectId& id : userBlocks())
        if (static_cast<const KtDbBlockTableRecord*>(objectAt(id.handle()))->name == name)
            return id;
    return KtDbObjectId();
}

Ostd::ErrorStatus KtDbDatabase::addUserBlock(KtDbBlockTableRecord* block, KtDbObjectId& id)
{
    // A null block and an empty name are refused with the same status as a name in use.
    if (!block || block->name.empty() || !userBlockId(block->name).isNull())
        return Ostd::eDuplicateKey;
    if (Ostd::ErrorStatus es = addObject(block, id); es != Ostd::eOk)
        return es;
    // Recorded only after addObject has succeeded, since that is what fills in id. On failure the
    // list is unchanged.
    m_userBlocks.push_back(id.handle());
    return Ostd::eOk;
}

// ---- light-weight polylines ---------------------------------------------------------------

KtRxClass* KtDbPolyline::desc()
{
    return ktrxBuiltinClass("KtDbPolyline", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDbPolyline; },
                            "LWPOLYLINE");
}
KtRxClass* KtDbPolyline::isA() const { return desc(); }

void KtDbPolyline::addVertexAt(unsigned index, const KtGePoint2d& p, double bulge, double startWidth, double endWidth)
{
    KtGeVertex2d v{p, bulge, startWidth, endWidth};
    // An index past the end appends instead of failing.
    if (index >= vertices.size())
        vertices.push_back(v);
    else
        vertices.insert(vertices.begin() + index, v);
}

bool KtDbPolyline::isOnlyLines() const
{
    // The same threshold as in segType, so a polyline that passes here has no segment of kind
    // kArc.
    for (const KtGeVertex2d& v : vertices)
        if (std::fabs(v.bulge) > 1e-10)
            return false;
    return true;
}

KtDbPolyline::SegType KtDbPolyline::segType(unsigned i) const
{
    const unsigned n = numVerts();
    if (n == 0)
        return kEmpty;
    if (n == 1)
        return kPoint;
    // An open polyline of n vertices has n - 1 segments; when closed, the last one runs back to
    // vertex 0 through the modulo below.
    if (i >= n || (i == n - 1 && !closed))
        return kEmpty;
    const KtGePoint2d& a = vertices[i].point;
    const KtGePoint2d& b = vertices[(i + 1) % n].point;
    // Tested before the bulge, because getArcSegAt divides by the length of the chord: two equal
    // points must not come out as an arc, however large the bulge.
    if (a.x == b.x && a.y == b.y)
        return kCoincident;
    return std::fabs(vertices[i].bulge) > 1e-10 ? kArc : kLine;
}

Ostd::ErrorStatus KtDbPolyline::getPointAt(unsigned i, KtGePoint3d& world) const
{
    if (i >= numVerts())
        return Ostd::eInvalidInput;
    world = ocsToWcs(vertices[i].point.x, vertices[i].point.y, elevation, normal);
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbPolyline::getStartPoint(KtGePoint3d& world) const { return getPointAt(0, world); }

Ostd::ErrorStatus KtDbPolyline::getLineSegAt(unsigned i, KtGePoint3d& start, KtGePoint3d& end) const
{
    const SegType t = segType(i);
    // Coincident points pass as a segment of no length; an arc is refused and has to be taken
    // through getArcSegAt.
    if (t != kLine && t != kCoincident)
        return Ostd::eInvalidInput;
    getPointAt(i, start);
    return getPointAt((i + 1) % numVerts(), end);
}

Ostd::ErrorStatus KtDbPolyline::getArcSegAt(unsigned i, KtGePoint3d& center, KtGeVector3d& n, double& radius,
                                             double& startAngle, double& endAngle, KtGePoint3d& startPoint) const
{
    if (segType(i) != kArc)
        return Ostd::eInvalidInput;
    const double b = vertices[i].bulge;
    KtGePoint2d s = vertices[i].point, e = vertices[(i + 1) % numVerts()].point;
    // A negative bulge turns clockwise: the same arc runs counter-clockwise
    // from the other end.
    if (b < 0)
        std::swap(s, e);
    // The bulge is the tangent of a quarter of the arc's angle. From (0,0) to (2,0) with bulge
    // 0.41421 the angle is 90 degrees, the chord 2, the radius 1 / sin 45 = 1.41421 and h 1, which
    // puts the centre at (1,1).
    const double theta = 4 * std::atan(std::fabs(b));
    const double cx = e.x - s.x, cy = e.y - s.y;
    const double l = std::hypot(cx, cy);
    radius = std::fabs(0.5 * l / std::sin(theta / 2));
    // For a half circle the radius is half the chord and the difference can round to just below 0;
    // the max keeps the root from giving NaN.
    const double h = std::sqrt(std::max(0.0, radius * radius - l * l / 4));
    // The unit vector to the left of the chord, where the centre of a counter-clockwise arc of
    // less than half a turn lies. Past half a turn it moves to the right, hence the change of
    // sign.
    double dx = -cy / l, dy = cx / l;
    if (theta > kPi)
        dx = -dx, dy = -dy;
    const double mx = s.x + cx / 2 + h * dx, my = s.y + cy / 2 + h * dy;
    center = ocsToWcs(mx, my, elevation, normal);
    startPoint = ocsToWcs(s.x, s.y, elevation, normal);
    n = normal.normal();
    // The angles are measured about n from startPoint, not from the plane's x axis. For a negative
    // bulge startPoint is the far vertex of the segment, because the ends were swapped.
    startAngle = 0;
    endAngle = theta;
    return Ostd::eOk;
}

bool KtDbPolyline::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDbPolyline");
    integer(t, 90, numVerts());
    integer(t, 70, closed ? 1 : 0);
    real(t, 43, constantWidth);
    // Left out when zero, which the reader puts back as its fallback.
    if (elevation != 0)
        real(t, 38, elevation);
    for (const KtGeVertex2d& v : vertices) {
        // Code 10 has to lead each vertex, because the reader opens a new vertex on it and gives
        // the codes after it to that vertex.
        real(t, 10, v.point.x);
        real(t, 20, v.point.y);
        // The widths go out as a pair as soon as one of them is not negative, and a negative
        // partner is written as 0.
        if (v.startWidth >= 0 || v.endWidth >= 0) {
            real(t, 40, std::max(0.0, v.startWidth));
            real(t, 41, std::max(0.0, v.endWidth));
        }
        if (v.bulge != 0)
            real(t, 42, v.bulge);
    }
    point(t, 210, normal.x, normal.y, normal.z);
    return true;
}

bool KtDbPolyline::dxfInGeometry(const KtDbDxfGroups& t)
{
    vertices.clear();
    Numbers head;
    for (auto& [c, v] : t) {
        double d = 0;
        // These codes belong to single vertices and are taken in place, as their order matters.
        // Everything else goes to head, including 43, the width for the whole polyline.
        if (c == 10 || c == 20 || c == 40 || c == 41 || c == 42) {
            if (!ktdxfParseDouble(v, d) || !std::isfinite(d))
                return false;
            if (c == 10) {
                vertices.push_back({{d, 0}});
            } else if (vertices.empty()) {
                // A vertex value before the first 10 has no vertex to go to, so the record is
                // refused.
                return false;
            } else if (c == 20) {
                vertices.back().point.y = d;
            } else if (c == 40) {
                vertices.back().startWidth = d;
            } else if (c == 41) {
                vertices.back().endWidth = d;
            } else {
                vertices.back().bulge = d;
            }
            continue;
        }
        head.add(c, v);
    }
    long long flags = 0;
    if (!head.wholeIn(70, 0, 65535, 0, flags))
        return false;
    // Only the closed bit is used; other flags within the range are accepted and dropped.
    closed = (flags & 1) != 0;
    elevation = head.at(38);
    constantWidth = head.at(43);
    normal = head.vector(210, KtGeVector3d::kZAxis);
    // A normal without length gives no plane to place the points in. A NaN length fails the
    // comparison as well.
    return normal.length() > 1e-12 && std::isfinite(elevation);
}

// ---- polylines ------------------------------------------------------------------------------

KtDbSpline* ktdbSplineOfFrame(const std::vector<KtDbPolylineVertex>& vertices, int degree, bool)
{
    std::vector<KtGePoint3d> frame, all;
    for (const KtDbPolylineVertex& v : vertices) {
        // Flag 16 marks a control point of the frame and flag 8 a vertex made by fitting the
        // spline. Frame points are used where there are any, otherwise the vertices that were not
        // made by fitting. Using the made ones would fit a curve to a curve.
        if (v.flags & 16)
            frame.push_back(v.position);
        if (!(v.flags & 8))
            all.push_back(v.position);
    }
    return splineOfPoints(frame.empty() ? all : frame, degree);
}

namespace {

// The groups of a list, one at a time.
class GroupsOf : public KtDbDxfGroupSource {
public:
    // Keeps a reference, so the list must outlive the source.
    explicit GroupsOf(const KtDbDxfGroups& t) : m_t(t) {}
    bool next(int& code, std::string& value) override
    {
        if (m_i >= m_t.size())
            return false;
        code = m_t[m_i].first;
        value = m_t[m_i].second;
        ++m_i;
        return true;
    }

private:
    const KtDbDxfGroups& m_t;
    size_t m_i = 0;
};

size_t vertexRecords(const KtDbDxfGroups& t)
{
    size_t count = 0;
    for (auto& [c, text] : t)
        count += c == 0 && text == "VERTEX";
    return count;
}

// The vertices of a POLYLINE's VERTEX records; false when one cannot be read.
// Each VERTEX is folded into its vertex as its groups are walked: a vertex
// spelled in some eleven groups holds none of them past its own.
bool readVertices(KtDbDxfGroupSource& t, size_t count, bool planar, const KtGeVector3d& normal, double elevation,
                  std::vector<KtDbPolylineVertex>& out)
{
    out.clear();
    out.reserve(count);
    Numbers v;
    auto fold = [&]() {
        // A vertex must give x and y; a missing z reads as 0, and in the planar case z is ignored
        // in favour of the polyline's elevation.
        if (!v.count(10) || !v.count(20))
            return false;
        long long flags = 0;
        if (!v.wholeIn(70, 0, 255, 0, flags))
            return false;
        KtDbPolylineVertex x;
        x.flags = static_cast<int>(flags);
        x.bulge = v.at(42);
        x.position = planar ? ocsToWcs(v.at(10), v.at(20), elevation, normal) : KtGePoint3d(v.at(10), v.at(20), v.at(30));
        if (!finite3(x.position) || !std::isfinite(x.bulge))
            return false;
        out.push_back(x);
        // Emptied for the next VERTEX; otherwise at() would go on giving the first vertex's
        // values, since it takes the first of each code.
        v.v.clear();
        return true;
    };
    // Groups go to the VERTEX they follow; after the SEQEND (or any other
    // record) none are read, and a VERTEX there has no point.
    bool inVertex = false, done = false;
    int c = 0;
    std::string text;
    while (t.next(c, text)) {
        if (c == 0) {
            // A record ends only where the next one starts, so the finished vertex is folded on
            // the group 0 that follows it.
            if (inVertex && !fold())
                return false;
            inVertex = text == "VERTEX";
            if (inVertex && done)
                return false;
            // The first record that is not a VERTEX closes the list for good, and a VERTEX after
            // it makes the read fail. Groups before the first 0 belong to the head and are passed
            // over.
            done = done || !inVertex;
            continue;
        }
        if (inVertex)
            v.add(c, text);
    }
    // A list that stops without a SEQEND still has its last vertex pending.
    return !inVertex || fold();
}

void writeVertices(KtDbDxfGroups& t, const std::vector<KtDbPolylineVertex>& vertices, bool planar,
                   const KtGeVector3d& normal)
{
    for (const KtDbPolylineVertex& v : vertices) {
        t.emplace_back(0, "VERTEX");
        t.emplace_back(100, "AcDbEntity");
        t.emplace_back(8, "0");
        t.emplace_back(100, "AcDbVertex");
        t.emplace_back(100, planar ? "AcDb2dVertex" : "AcDb3dPolylineVertex");
        // Planar vertices go back to the coordinates of the polyline's plane. Their z is written
        // as 0 because the height stands once in the head, where the reader takes it from.
        const KtGePoint3d p = planar ? ktdbWcsToOcs(v.position, normal) : v.position;
        point(t, 10, p.x, p.y, planar ? 0.0 : p.z);
        if (v.bulge != 0)
            real(t, 42, v.bulge);
        // Flag 32 marks a vertex of a 3D polyline. The other flags go out as held, so frame and
        // fitted vertices are still told apart after reading back.
        integer(t, 70, v.flags | (planar ? 0 : 32));
    }
    t.emplace_back(0, "SEQEND");
    t.emplace_back(100, "AcDbEntity");
    t.emplace_back(8, "0");
}

}  // namespace

KtRxClass* KtDb2dPolyline::desc()
{
    return ktrxBuiltinClass("KtDb2dPolyline", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDb2dPolyline; },
                            "POLYLINE");
}
KtRxClass* KtDb2dPolyline::isA() const { return desc(); }

Ostd::ErrorStatus KtDbVertexPolyline::getStartPoint(KtGePoint3d& world) const
{
    if (vertices.empty())
        return Ostd::eInvalidInput;
    world = vertices.front().position;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDb2dPolyline::getSpline(KtDbSpline*& spline) const
{
    // Kind 2 is quadratic and higher kinds are cubic. The caller owns the spline; for plain and
    // curve-fitted polylines, or with too few points, it is null and the status is eNotApplicable.
    spline = kind >= 2 ? ktdbSplineOfFrame(vertices, kind == 2 ? 2 : 3, closed) : nullptr;
    return spline ? Ostd::eOk : Ostd::eNotApplicable;
}

bool KtDb2dPolyline::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDb2dPolyline");
    integer(t, 66, 1);
    // x and y are only placeholders; the third value, code 30, carries the elevation.
    point(t, 10, 0, 0, elevation);
    // Bit 1 is closed, 2 curve-fitted, 4 splined. A closed cubic one has 70 = 5 and 75 = 6, which
    // reads back as kind 3.
    integer(t, 70, (closed ? 1 : 0) | (kind == 1 ? 2 : 0) | (kind >= 2 ? 4 : 0));
    if (kind >= 2)
        integer(t, 75, kind == 2 ? 5 : 6);
    point(t, 210, normal.x, normal.y, normal.z);
    writeVertices(t, vertices, true, normal);
    return true;
}

bool KtDb2dPolyline::dxfInGeometry(const KtDbDxfGroups& t)
{
    // Here the one list serves both as the head and as the source of the vertices; dxfInVertices
    // also takes the two apart, so the vertices can come from elsewhere.
    GroupsOf all(t);
    return dxfInVertices(t, all, vertexRecords(t));
}

bool KtDb2dPolyline::dxfInVertices(const KtDbDxfGroups& t, KtDbDxfGroupSource& members, size_t vertexCount)
{
    // The 2D and 3D classes share the record name POLYLINE, so this marker, which must come first,
    // is what tells them apart.
    if (t.empty() || t.front().second != "AcDb2dPolyline")
        return false;
    const Numbers head = polylineHead(t);
    long long flags = 0, curve = 0;
    if (!head.wholeIn(70, 0, 65535, 0, flags) || !head.wholeIn(75, 0, 8, 0, curve))
        return false;
    closed = (flags & 1) != 0;
    // The spline bit outranks the fit bit. With it set, any curve type other than 5 counts as
    // cubic.
    kind = (flags & 4) ? (curve == 5 ? 2 : 3) : (flags & 2) ? 1 : 0;
    normal = head.vector(210, KtGeVector3d::kZAxis);
    elevation = head.at(30);
    // The order matters: the normal is tested before readVertices uses it to place the points.
    return normal.length() > 1e-12 && std::isfinite(elevation) &&
           readVertices(members, vertexCount, true, normal, elevation, vertices);
}

KtRxClass* KtDb3dPolyline::desc()
{
    return ktrxBuiltinClass("KtDb3dPolyline", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDb3dPolyline; },
                            "POLYLINE");
}
KtRxClass* KtDb3dPolyline::isA() const { return desc(); }

Ostd::ErrorStatus KtDb3dPolyline::getSpline(KtDbSpline*& spline) const
{
    // Kinds are numbered one lower than in the 2D class: 1 is quadratic and 2 cubic, as there is
    // no curve-fitted kind.
    spline = kind != 0 ? ktdbSplineOfFrame(vertices, kind == 1 ? 2 : 3, closed) : nullptr;
    return spline ? Ostd::eOk : Ostd::eNotApplicable;
}

bool KtDb3dPolyline::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDb3dPolyline");
    integer(t, 66, 1);
    point(t, 10, 0, 0, 0);
    // Bit 8 marks a 3D polyline, and the reader below refuses a record without it.
    integer(t, 70, 8 | (closed ? 1 : 0) | (kind != 0 ? 4 : 0));
    if (kind != 0)
        integer(t, 75, kind == 1 ? 5 : 6);
    writeVertices(t, vertices, false, KtGeVector3d::kZAxis);
    return true;
}

bool KtDb3dPolyline::dxfInGeometry(const KtDbDxfGroups& t)
{
    GroupsOf all(t);
    return dxfInVertices(t, all, vertexRecords(t));
}

bool KtDb3dPolyline::dxfInVertices(const KtDbDxfGroups& t, KtDbDxfGroupSource& members, size_t vertexCount)
{
    if (t.empty() || t.front().second != "AcDb3dPolyline")
        return false;
    const Numbers head = polylineHead(t);
    long long flags = 0, curve = 0;
    if (!head.wholeIn(70, 0, 65535, 0, flags) || !head.wholeIn(75, 0, 8, 0, curve) || !(flags & 8))
        return false;
    closed = (flags & 1) != 0;
    kind = (flags & 4) ? (curve == 5 ? 1 : 2) : 0;
    return readVertices(members, vertexCount, false, KtGeVector3d::kZAxis, 0, vertices);
}

// ---- helices and leaders -------------------------------------------------------------------

KtRxClass* KtDbHelix::desc()
{
    return ktrxBuiltinClass("KtDbHelix", KtDbSpline::desc(), []() -> KtRxObject* { return new KtDbHelix; }, "HELIX");
}
KtRxClass* KtDbHelix::isA() const { return desc(); }

bool KtDbHelix::dxfOutGeometry(KtDbDxfGroups& t) const
{
    // The spline's groups must come before the marker, because the reader gives everything ahead
    // of it to the spline.
    KtDbSpline::dxfOutGeometry(t);
    t.emplace_back(100, "AcDbHelix");
    integer(t, 90, 29);
    integer(t, 91, 63);
    point(t, 10, axisBase.x, axisBase.y, axisBase.z);
    point(t, 11, axisBase.x + radius, axisBase.y, axisBase.z);
    point(t, 12, axisVector.x, axisVector.y, axisVector.z);
    real(t, 40, radius);
    real(t, 41, turns);
    real(t, 42, turnHeight);
    integer(t, 290, rightHanded ? 1 : 0);
    integer(t, 280, 1);
    return true;
}

bool KtDbHelix::dxfInGeometry(const KtDbDxfGroups& t)
{
    size_t split = t.size();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].first == 100 && t[i].second == "AcDbHelix")
            split = i;
    // The helix part uses codes such as 10 and 40 again with other meanings, so the spline reader
    // gets only the groups before the marker. A record without the marker is refused.
    if (split == t.size() || !KtDbSpline::dxfInGeometry(KtDbDxfGroups(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(split))))
        return false;
    Numbers h;
    for (size_t i = split; i < t.size(); ++i)
        h.add(t[i].first, t[i].second);
    axisBase = {h.at(10), h.at(20), h.at(30)};
    // What is missing takes a default: the z axis, one turn, right-handed.
    axisVector = h.vector(12, KtGeVector3d::kZAxis);
    radius = h.at(40);
    turns = h.at(41, 0, 1);
    turnHeight = h.at(42);
    rightHanded = h.at(290, 0, 1) != 0;
    return true;
}

KtRxClass* KtDbLeader::desc()
{
    return ktrxBuiltinClass("KtDbLeader", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDbLeader; }, "LEADER");
}
KtRxClass* KtDbLeader::isA() const { return desc(); }

bool KtDbLeader::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDbLeader");
    t.emplace_back(3, "Standard");
    integer(t, 71, 1);
    // The count is written for other readers; the one below goes by the number of points it finds.
    integer(t, 76, static_cast<long long>(vertices.size()));
    for (const KtGePoint3d& p : vertices)
        point(t, 10, p.x, p.y, p.z);
    return true;
}

bool KtDbLeader::dxfInGeometry(const KtDbDxfGroups& t)
{
    Numbers g;
    for (auto& [c, v] : t)
        g.add(c, v);
    vertices.clear();
    // x and y are paired by index, so their counts must agree, and a leader needs two points to
    // have a segment. A missing z reads as 0.
    if (g.count(10) != g.count(20) || g.count(10) < 2)
        return false;
    for (size_t i = 0; i < g.count(10); ++i)
        vertices.emplace_back(g.at(10, i), g.at(20, i), g.at(30, i));
    return true;
}

// ---- block references -------------------------------------------------------------------------

KtRxClass* KtDbBlockReference::desc()
{
    return ktrxBuiltinClass("KtDbBlockReference", KtDbEntity::desc(),
                            []() -> KtRxObject* { return new KtDbBlockReference; }, "INSERT");
}
KtRxClass* KtDbBlockReference::isA() const { return desc(); }

KtDbObjectId KtDbBlockReference::blockTableRecord() const
{
    // Looked up by name on each call, so a block added later under this name is found without
    // touching the reference.
    return database() ? database()->userBlockId(blockName) : KtDbObjectId();
}

KtGeMatrix3d KtDbBlockReference::blockTransform() const
{
    // Stays at its default when there is no database or no such block, so a transform is still
    // returned.
    KtGePoint3d base;
    if (KtDbDatabase* db = database())
        if (KtDbObjectId b = blockTableRecord(); !b.isNull())
            base = static_cast<const KtDbBlockTableRecord*>(db->objectAt(b.handle()))->origin;
    const KtGeVector3d n = normal.normal();
    const KtGeVector3d ax = ktdbOcsXAxis(n), ay = cross(n, ax);
    KtGeMatrix3d ocs;
    // The axes of the plane are the columns, so the matrix takes plane coordinates to world ones.
    const KtGeVector3d cols[3] = {ax, ay, n};
    for (int c = 0; c < 3; ++c) {
        ocs.entry[0][c] = cols[c].x;
        ocs.entry[1][c] = cols[c].y;
        ocs.entry[2][c] = cols[c].z;
    }
    KtGeMatrix3d s;
    s.entry[0][0] = scale.x;
    s.entry[1][1] = scale.y;
    s.entry[2][2] = scale.z;
    // Read from right to left: base point to the origin, scale, rotate, move to the insertion
    // point, then turn the plane into the world. The position is in plane coordinates, hence ocs
    // comes last. With base (1,0,0), scale 2, 90 degrees, position (10,0,0) and world axes,
    // (2,0,0) goes to (1,0,0), (2,0,0), (0,2,0) and (10,2,0).
    return ocs * KtGeMatrix3d::translation(position - KtGePoint3d::kOrigin) *
           KtGeMatrix3d::rotation(rotation, KtGeVector3d::kZAxis) * s *
           KtGeMatrix3d::translation(KtGePoint3d::kOrigin - base);
}

bool KtDbBlockReference::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDbBlockReference");
    t.emplace_back(2, blockName);
    point(t, 10, position.x, position.y, position.z);
    real(t, 41, scale.x);
    real(t, 42, scale.y);
    real(t, 43, scale.z);
    // Angles are held in radians and written in degrees; the reader turns them back.
    real(t, 50, rotation * 180.0 / kPi);
    point(t, 210, normal.x, normal.y, normal.z);
    return true;
}

bool KtDbBlockReference::dxfInGeometry(const KtDbDxfGroups& t)
{
    Numbers g;
    blockName.clear();
    for (auto& [c, v] : t) {
        // Attributes carry codes of their own such as 2 and 10. Reading on would replace the block
        // name with theirs.
        if (c == 0)
            break;  // the attributes that follow
        if (c == 2)
            blockName = v;
        g.add(c, v);
    }
    // Rows and columns of a minsert are more than one reference.
    if (blockName.empty() || g.at(70, 0, 1) > 1 || g.at(71, 0, 1) > 1)
        return false;
    position = {g.at(10), g.at(20), g.at(30)};
    // A missing factor means 1; a fallback of 0 would flatten the block.
    scale = {g.at(41, 0, 1), g.at(42, 0, 1), g.at(43, 0, 1)};
    rotation = g.at(50) * kPi / 180.0;
    normal = g.vector(210, KtGeVector3d::kZAxis);
    return normal.length() > 1e-12 && finite3(position) && std::isfinite(rotation);
}

// ---- colours ------------------------------------------------------------------------------------

uint32_t ktcmLookUpRGB(int index)
{
    static const uint32_t basic[10] = {0,        0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                       0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    if (index >= 1 && index <= 9)
        return basic[index];
    if (index >= 250 && index <= 255) {
        static const uint8_t grey[6] = {51, 91, 132, 173, 214, 255};
        const uint32_t g = grey[index - 250];
        return g << 16 | g << 8 | g;
    }
    // Anything outside the table, 0 and 256 included, gives 0, the same value as black.
    if (index < 10 || index > 249)
        return 0;
    // Hues in steps of 15 degrees; five brightnesses, each full and half
    // saturated.
    static const double value[5] = {255, 165, 127, 76, 38};
    // Each run of ten indexes shares a hue, and each pair within it a brightness, the odd one
    // being half saturated. Index 52 has hue 4, step 2: value 165 at 60 degrees, so sector 1 with
    // f 0 gives 165, 165, 0, or 0xA5A500.
    const int hue = (index - 10) / 10, step = (index - 10) % 10;
    const double v = value[step / 2], s = step % 2 ? 0.5 : 1.0;
    const double h = hue * 15.0 / 60.0;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
    double r = v, g = u, b = p;
    switch (sector) {
    case 0: r = v, g = u, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = u; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = u, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    // Rounded and held to 0 to 255 so that no channel spills into its neighbour when shifted
    // together.
    auto byte = [](double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 255.0))); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}
