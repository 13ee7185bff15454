/*
 * Turns the crossings kept by a segment manager into junctions and uses, and answers a drag's
 * questions about them. Collection walks the manager's curves, finds or makes a junction near each
 * crossing, and builds a use whose constructor enters it into that junction. The junction's set
 * keeps the use alive, while the table by curve holds plain pointers to the same objects, so the
 * two are cleared and rebuilt together. Moving a grip goes straight to a pin, or through a
 * junction that asks the dragging info which uses are active. Crossings changed later show up
 * after refresh.
 */
#include "AddIns/CommonModel/Fills/KCurveJunctions.h"

#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"

namespace epCommonModel {

namespace {

// Counts from 1, one counter for uses, junctions and grips, so sets sorted by serial iterate in
// creation order rather than by address.
uint64_t nextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

// The centre counts as lying at z = 0, so height adds to the distance: from centre (0, 0), the
// point (0.6, 0, 0.8) is 1 away.
double distance3(const krLinear::Point2& c, const krLinear::Point& p)
{
    const double dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---- use -----------------------------------------------------------------------

KCurveJunctionUse::KCurveJunctionUse(KCurveJunction* junction, const CurveOcc& curve, double param)
    : m_junction(junction), m_curve(curve), m_param(param), m_serial(nextSerial())
{
    // Has to follow the initialisers, because addUse sorts by m_serial and evaluates the curve at
    // m_param. From here on the junction holds a counted reference to this use.
    if (junction)
        junction->addUse(this);
    // A value just past the start, such as 0.005, is reported but kept; getJusePinPoint still
    // treats it as the start.
    if (param > 1e-8 && param < 0.01)
        std::printf("suspicious u = %lf\n", param);
}

KCurveJunctionUse::KCurveJunctionUse(const KCurveJunctionUse& other)
    : epSupport::ReferenceCount(other), m_junction(other.m_junction), m_curve(other.m_curve), m_param(other.m_param),
      m_vid(other.m_vid), m_serial(nextSerial())
{
}

KCurveJunctionUse& KCurveJunctionUse::operator=(const KCurveJunctionUse& other)
{
    m_junction = other.m_junction;
    m_curve = other.m_curve;
    m_param = other.m_param;
    m_vid = other.m_vid;
    return *this;
}

KCurveJunctionUse::~KCurveJunctionUse() = default;

KCurveOperator* KCurveJunctionUse::getKOper() const
{
    return m_curve.getEntity() ? KCurveOperator::getCurveOperator(m_curve.getEntity()) : nullptr;
}

krLinear::Point KCurveJunctionUse::usePosition() const
{
    krLinear::Point p(0, 0, 0);
    if (const NurbsCurve* c = m_curve.getEntity())
        c->evalPoint(m_param, p);
    return p;
}

// The vertex search runs in the plane, so the height of the use's position is dropped.
void KCurveJunctionUse::computeVid()
{
    const KCurveOperator* op = getKOper();
    const Polyline2d* tess = op ? op->getTess() : nullptr;
    if (!tess)
        return;
    const krLinear::Point p = usePosition();
    m_vid = tess->closestVertex(krLinear::Point2(p[0], p[1]));
}

int KCurveJunctionUse::getVid()
{
    if (m_vid < 0)
        computeVid();
    return m_vid;
}

Point3d* KCurveJunctionUse::getJusePinPoint()
{
    const KCurveOperator* op = getKOper();
    if (!op)
        return nullptr;
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    if (pins.empty())
        return nullptr;
    // The map is sorted by vertex index, which is why its first and last entries stand for the
    // curve's two ends. Both limits need a pin to exist, hence the empty check above.
    if (m_param <= 0.01)
        return pins.begin()->second;
    if (m_param >= 0.99)
        return std::prev(pins.end())->second;
    // Between the ends only an exact vertex match counts: with pins at vertices 0, 12 and 30, a
    // use at vertex 13 gets null.
    auto at = pins.find(getVid());
    return at == pins.end() ? nullptr : at->second;
}

// ---- junction ------------------------------------------------------------------

KCurveJunction::KCurveJunction(const krLinear::Point2& center) : m_center(center), m_serial(nextSerial()) {}

KCurveJunction::KCurveJunction(const KCurveJunction& other)
    : epSupport::ReferenceCount(other), m_center(other.m_center), m_radius(other.m_radius), m_uses(other.m_uses),
      m_tolerance(other.m_tolerance), m_serial(nextSerial())
{
}

KCurveJunction& KCurveJunction::operator=(const KCurveJunction& other)
{
    m_center = other.m_center;
    m_radius = other.m_radius;
    m_uses = other.m_uses;
    m_tolerance = other.m_tolerance;
    return *this;
}

KCurveJunction::~KCurveJunction() = default;

void KCurveJunction::addUse(KCurveJunctionUse* use)
{
    if (!use)
        return;
    // This reference is what keeps a use alive for the plain pointers in the table by curve.
    m_uses.insert(kr::Reference<KCurveJunctionUse>(use));
    const double d = distance3(m_center, use->usePosition());
    if (d > m_radius)
        m_radius = d;
}

bool KCurveJunction::isClose(const krLinear::Point& a, const krLinear::Point& b) const
{
    return distance3(m_center, a) <= m_tolerance && distance3(m_center, b) <= m_tolerance;
}

bool KCurveJunction::isClose(const kr::Reference<CrvCrvIntersection>& crossing) const
{
    return crossing && isClose(crossing->getPoint0(), crossing->getPoint1());
}

void KCurveJunction::setCenter(const krLinear::Point2& p, ConnectorDraggingInfo& info)
{
    // Uses without a pin are passed over; the centre moves even if no pin does.
    for (const kr::Reference<KCurveJunctionUse>& use : info.getActiveJuses(*this))
        if (Point3d* pin = use->getJusePinPoint())
            pin->setPoint(krLinear::Point(p[0], p[1], 0.0));
    m_center = p;
}

// ---- grip ----------------------------------------------------------------------

KCurveConnectorGrip::KCurveConnectorGrip(Point3d* pin) : m_pin(pin), m_serial(nextSerial()) {}

KCurveConnectorGrip::KCurveConnectorGrip(KCurveJunction* junction) : m_junction(junction), m_serial(nextSerial()) {}

krLinear::Point2 KCurveConnectorGrip::getPosition() const
{
    if (m_pin) {
        const krLinear::Point& at = m_pin->evalPoint();
        return krLinear::Point2(at[0], at[1]);
    }
    return m_junction ? m_junction->getCenter() : krLinear::Point2(0, 0);
}

void KCurveConnectorGrip::setPosition(const krLinear::Point2& p, ConnectorDraggingInfo& info)
{
    if (m_pin)
        m_pin->setPoint(krLinear::Point(p[0], p[1], 0.0));
    else if (m_junction)
        m_junction->setCenter(p, info);
}

bool ByOperatorId::operator()(const KCurveOperator* a, const KCurveOperator* b) const
{
    return a->getId() < b->getId();
}

// ---- collection and queries ----------------------------------------------------

ConnectorDraggingInfo::ConnectorDraggingInfo(epDC::DCGroup* group, CurveSegmentManager* manager, bool curveMode)
    : m_group(group), m_manager(manager), m_curveMode(curveMode)
{
    collectAllJunctions();
}

ConnectorDraggingInfo::~ConnectorDraggingInfo() = default;

ConnectorDraggingInfo::CurveKey ConnectorDraggingInfo::keyOf(const CurveOcc& curve)
{
    return CurveKey(curve.getEntity() ? curve.getEntity()->getId() : 0, curve.getOccurrence());
}

void ConnectorDraggingInfo::refresh()
{
    clear();
    collectAllJunctions();
}

void ConnectorDraggingInfo::clear()
{
    m_junctions.clear();
    m_usesByCurve.clear();
    m_grips.clear();
    m_segments.clear();
    m_levels.clear();
    m_levelBySegment.clear();
}

void ConnectorDraggingInfo::collectAllJunctions()
{
    if (!m_manager)
        return;
    for (CurveSegmentManager::Iterator it = m_manager->getIterator(); it.valid(); it.next()) {
        const CurveOcc curve = it.getCurve();
        if (!curve.getOccurrence() || !curve.getEntity())
            continue;
        // The entry is made before the record is looked up, so a curve without crossings has an
        // empty set instead of none.
        UsesByParam& uses = m_usesByCurve[keyOf(curve)];
        uses.clear();
        CurveIntersections* record = m_manager->getIntersections(curve);
        if (!record)
            continue;
        for (int i = 0; i < record->getNumPoints(); ++i) {
            const CrvCrvIntersection* x = record->getIntersection(i);
            double p0 = 0, p1 = 0;
            const CurveOcc& c0 = x->getCurve0(p0);
            x->getCurve1(p1);
            // A crossing carries one parameter for each of its two curves; the one for the curve
            // being walked is taken, whichever place that curve has in the crossing.
            const double param = sameCurve(c0, curve) ? p0 : p1;
            const krLinear::Point a = x->getPoint0(), b = x->getPoint1();
            KCurveJunction* junction = nullptr;
            // The first close junction in creation order wins, even if a later one is nearer.
            for (const kr::Reference<KCurveJunction>& j : m_junctions) {
                if (j->isClose(a, b)) {
                    junction = j.get();
                    break;
                }
            }
            if (!junction) {
                // The midpoint is equally far from both points: (2, 0) and (4, 0) give centre (3,
                // 0), 1 from each, so the same crossing still passes isClose when met from its
                // other curve.
                kr::Reference<KCurveJunction> made(
                    new KCurveJunction(krLinear::Point2((a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0)));
                m_junctions.insert(made);
                junction = made.get();
            }
            kr::Reference<KCurveJunctionUse> use(new KCurveJunctionUse(junction, curve, param));
            // The junction already holds the use, so the pointer outlives the local reference. A
            // further use at exactly the same parameter is left out of this set but stays in its
            // junction.
            uses.insert(use.get());
        }
    }
}

JunctionUses ConnectorDraggingInfo::getActiveJuses(const KCurveJunction& junction) const
{
    if (m_selected.empty())
        return junction.getUses();
    JunctionUses out;
    for (const kr::Reference<KCurveJunctionUse>& use : junction.getUses())
        if (m_selected.count(keyOf(use->getCurve())))
            out.insert(use);
    return out;
}

void ConnectorDraggingInfo::getCurveJuses(const NurbsCurve* curve, double lo, double hi, UsesByParam& out) const
{
    if (!m_manager)
        return;
    auto found = m_usesByCurve.find(keyOf(m_manager->getCurveOccForCurve(curve)));
    if (found == m_usesByCurve.end())
        return;
    for (KCurveJunctionUse* use : found->second)
        if (lo <= use->getParam() && use->getParam() <= hi)
            out.insert(use);
}

void ConnectorDraggingInfo::getCurveAllJuses(const CurveOcc& curve, UsesByParam& out) const
{
    out.clear();
    auto found = m_usesByCurve.find(keyOf(curve));
    if (found != m_usesByCurve.end())
        out = found->second;
}

// Finds, for each curve through the junction, the stretch between the neighbouring uses on either
// side. With uses at 0.2, 0.5 and 0.8 and the junction at 0.5, the entry is (0.2, 0.8).
bool ConnectorDraggingInfo::getCurveBreakInfo(const KCurveJunction& junction, epKernel::SelectionSet*,
                                              BreakInfo& out) const
{
    out.clear();
    for (const kr::Reference<KCurveJunctionUse>& u : junction.getUses()) {
        const double p = u->getParam();
        UsesByParam all;
        getCurveAllJuses(u->getCurve(), all);
        double lo = 0.0, hi = 1.0;
        for (const KCurveJunctionUse* other : all) {
            const double q = other->getParam();
            if (q < p && q > lo)
                lo = q;
            if (q > p && q < hi)
                hi = q;
        }
        // Needs more than 0.001 of room on at least one side of p, and a stretch that stops short
        // of the curve on at least one side. A curve whose single use is this one has (0, 1) and
        // is skipped.
        if (!((p > lo + 0.001 || p + 0.001 < hi) && (lo > 0.001 || hi + 0.001 < 1.0)))
            continue;
        KCurveOperator* op = u->getKOper();
        if (!op)
            continue;
        // A neighbour within 0.001 counts as the same place, so the stretch runs on to that end of
        // the curve. With uses at 0.4995 and 0.5, p = 0.5 ends up with (0, 1), and the last check
        // makes no entry.
        if (p <= lo + 0.001)
            lo = 0.0;
        if (hi <= p + 0.001)
            hi = 1.0;
        // If one operator has several uses in the junction, the one made last sets the entry.
        if (lo >= 0.001 || hi <= 0.999)
            out[op] = std::make_pair(lo, hi);
    }
    return !out.empty();
}

}  // namespace epCommonModel
