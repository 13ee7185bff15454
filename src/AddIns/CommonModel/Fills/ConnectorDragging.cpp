// Dragging junctions and pins: the curves meeting a dragged grip are the
// seeds, curves whose ends hang on a moving curve's interior follow level
// by level, each re-solved with virtual pins where its junctions now are.
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/KCurveJunctions.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace epCommonModel {

namespace {

// Serials start at 1 and rise by one for each segment made, so segments can be told apart and
// ordered by creation rather than by address.
uint64_t nextSegmentSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

// Both bounds are strict: with a margin of 0.01, a parameter of exactly 0.01 counts as an end and
// 0.5 as interior. Snapping passes 0.01 and neighbour tracing the much tighter 0.0001.
bool interior(double t, double margin) { return t > margin && t < 1.0 - margin; }

}  // namespace

// Remembers the last vertex index of the tessellation as it is now, for instance 32 for 33
// vertices. evaluateSegment compares it with the tessellation it finds later and leaves the curve
// alone when the count has changed.
ConnectorDraggingInfo::Segment::Segment(KCurveOperator* op) : m_operator(op), m_serial(nextSegmentSerial())
{
    if (const Polyline2d* tess = op ? op->getTess() : nullptr)
        m_lastVertex = tess->getNumVertices() - 1;
}

// Run after a curve has been solved: it pulls the junctions on the curve's interior back onto the
// new shape. The handled set is shared by the whole pass, so a grip is settled by the first
// segment that reaches it and later segments take its position as given.
void ConnectorDraggingInfo::Segment::snapJunctions(const GripMap& grips, ConnectorDraggingInfo& info,
                                                   GripSet& handled)
{
    NurbsCurve* curve = m_operator ? m_operator->getFirstNurbs() : nullptr;
    const Polyline2d* tess = m_operator ? m_operator->getTess() : nullptr;
    // Copied: setCenter may not change the grips, but snapping must not
    // depend on that.
    const GripSet mine = m_grips;
    for (KCurveConnectorGrip* g : mine) {
        if (handled.count(g))
            continue;
        // A dragged grip keeps the position the drag gave it. It is not entered in handled either,
        // because evaluateSegment asks isDragged separately.
        auto found = grips.find(kr::Reference<KCurveConnectorGrip>(g));
        if (found != grips.end() && found->second)
            continue;
        // Marked before the checks below, so a junction that does not move here still counts as
        // settled, and segments solved later are pinned to it where it stands.
        handled.insert(g);
        KCurveJunction* junction = g->getJunction();
        if (!junction || !curve || !tess)
            continue;
        bool snapped = false;
        krLinear::Point at(0, 0, 0);
        for (const kr::Reference<KCurveJunctionUse>& v : junction->getUses()) {
            if (v->getCurve().getEntity() != curve || !interior(v->getParam(), 0.01))
                continue;
            // The vertex id comes from the use and the tessellation from the operator, so the id
            // is checked against the current vertex count before it is used as an index.
            const int vid = v->getVid();
            if (vid < 0 || vid >= tess->getNumVertices())
                continue;
            krLinear::Point2 vertex;
            tess->getVertex(vid, vertex);
            // A tessellation vertex need not lie exactly on the curve. Projecting it and
            // evaluating at the resulting parameter gives a point on the curve itself; if the
            // evaluation fails for every use, the junction stays where it is.
            const double t = curve->project(krLinear::Point(vertex[0], vertex[1], 0.0));
            if (curve->evalPoint(t, at))
                snapped = true;
        }
        if (snapped)
            junction->setCenter(krLinear::Point2(at[0], at[1]), info);
    }
}

// ---- selection -----------------------------------------------------------------

KCurveOperator* ConnectorDraggingInfo::getOper(const epKernel::SelectionItem* item)
{
    const auto* curve = item ? dynamic_cast<const NurbsCurve*>(item->getEntityOcc().getEntity()) : nullptr;
    return curve ? KCurveOperator::getCurveOperator(curve) : nullptr;
}

KCurveOperSet ConnectorDraggingInfo::extractSelectedKOps(epKernel::SelectionSet* selection)
{
    KCurveOperSet out;
    if (!selection)
        return out;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next())
        if (KCurveOperator* op = getOper(*it))
            out.insert(op);
    return out;
}

// Gives an empty occurrence when the manager, the operator or its curve is absent, so callers test
// getEntity() before using the result.
CurveOcc ConnectorDraggingInfo::curveOf(const KCurveOperator* op) const
{
    if (!m_manager || !op || !op->getFirstNurbs())
        return CurveOcc();
    return m_manager->getCurveOccForCurve(op->getFirstNurbs());
}

void ConnectorDraggingInfo::extractSelectedCurves(epKernel::SelectionSet* selection)
{
    m_selected.clear();
    for (KCurveOperator* op : extractSelectedKOps(selection)) {
        const CurveOcc c = curveOf(op);
        if (c.getEntity())
            m_selected.insert(keyOf(c));
    }
}

// Grips made here start as not dragged; setDraggingPinPoints turns on the ones that are. Outside
// curve mode no pin grips exist, and a drag is then planned from junctions alone.
void ConnectorDraggingInfo::createPinGrips(epKernel::SelectionSet* selection)
{
    if (!m_curveMode)
        return;
    for (KCurveOperator* op : extractSelectedKOps(selection)) {
        kr::map<int, Point3d*> pins;
        op->getPins(pins);
        for (const auto& pin : pins)
            m_grips[kr::Reference<KCurveConnectorGrip>(new KCurveConnectorGrip(pin.second))] = false;
    }
}

bool ConnectorDraggingInfo::hasPinGrip() const
{
    for (const auto& g : m_grips)
        if (g.first->isPin())
            return true;
    return false;
}

// The value stored in m_grips is the dragged flag. A grip that is not in the map counts as not
// dragged.
bool ConnectorDraggingInfo::isDragged(KCurveConnectorGrip* grip) const
{
    auto found = m_grips.find(kr::Reference<KCurveConnectorGrip>(grip));
    return found != m_grips.end() && found->second;
}

KCurveConnectorGrip* ConnectorDraggingInfo::getJunctionGrip(const KCurveJunction* junction) const
{
    for (const auto& g : m_grips)
        if (g.first->getJunction() == junction)
            return g.first.get();
    return nullptr;
}

// ---- planning ------------------------------------------------------------------

bool ConnectorDraggingInfo::setDraggingJunctions(const std::set<KCurveJunction*>& junctions,
                                                 epKernel::SelectionSet* selection)
{
    // The plan is rebuilt from nothing. Pin grips and dragged junction grips have to be in m_grips
    // before the segments are traced, and prioritize comes last because it sorts the finished
    // m_segments.
    m_grips.clear();
    m_segments.clear();
    extractSelectedCurves(selection);
    createPinGrips(selection);
    // Made in the order of the junctions, not of their addresses.
    std::set<KCurveJunction*, BySerialPtr> ordered(junctions.begin(), junctions.end());
    GripSet dragged;
    for (KCurveJunction* j : ordered) {
        if (!j)
            continue;
        kr::Reference<KCurveConnectorGrip> grip(new KCurveConnectorGrip(j));
        m_grips[grip] = true;
        dragged.insert(grip.get());
    }
    setDraggingGrips(dragged, selection);
    prioritize();
    return true;
}

// Points are matched against the pin grips of the selected curves. A point that belongs to none of
// them is passed over, so it neither moves anything nor stops the other points from being dragged.
bool ConnectorDraggingInfo::setDraggingPinPoints(const PinSet& pins, epKernel::SelectionSet* selection)
{
    m_grips.clear();
    m_segments.clear();
    createPinGrips(selection);
    GripSet dragged;
    for (Point3d* p : pins) {
        for (auto& g : m_grips) {
            if (g.first->getPinPoint() == p) {
                g.second = true;
                dragged.insert(g.first.get());
                break;
            }
        }
    }
    setDraggingGrips(dragged, selection);
    prioritize();
    return true;
}

// Starts from the seeds and works outwards, taking one segment at a time and queueing the
// neighbours that hang on it, until no new ones turn up.
bool ConnectorDraggingInfo::setDraggingGrips(const GripSet& grips, epKernel::SelectionSet* selection)
{
    if (!getSeeds(grips, selection))
        return false;
    SegmentSet work = m_segments;
    // Holds whatever has been queued so far, including segments already taken from work. Without
    // it two curves that end on each other would be found again and again: A finds B, B would find
    // A, and the loop would not end.
    SegmentSet known = m_segments;
    const KCurveOperSet selectedOps = extractSelectedKOps(selection);
    while (!work.empty()) {
        kr::Reference<Segment> s = *work.begin();
        work.erase(work.begin());
        m_segments.insert(s);
        SegmentSet found;
        traceNeighborSegments(s.get(), selectedOps, known, found);
        for (const kr::Reference<Segment>& n : found) {
            work.insert(n);
            known.insert(n);
        }
    }
    return true;
}

// Several grips are accepted only when they lie on a single operator, while one junction grip may
// seed all the curves that meet there. With two grips, the first being a junction of curves A and
// B, A is recorded, B is then not among the seen operators, and the result is false.
bool ConnectorDraggingInfo::getSeeds(const GripSet& grips, epKernel::SelectionSet*)
{
    const bool several = grips.size() > 1;
    KCurveOperSet seen, pinOperators;
    for (KCurveConnectorGrip* g : grips) {
        if (g->isPin()) {
            KCurveOperator* op = KCurveOperator::getPointOperator(g->getPinPoint());
            if (!op)
                continue;
            if (!seen.empty() && !seen.count(op))
                return false;
            seen.insert(op);
            pinOperators.insert(op);
        } else {
            SegmentSet made;
            createJunctionSegments(g, made);
            for (const kr::Reference<Segment>& s : made) {
                if (several && !seen.empty() && !seen.count(s->getOperator()))
                    return false;
                m_segments.insert(s);
                seen.insert(s->getOperator());
            }
        }
        // A grip that came in from outside the map is added as dragged; one already there only has
        // its flag set.
        auto found = m_grips.find(kr::Reference<KCurveConnectorGrip>(g));
        if (found != m_grips.end())
            found->second = true;
        else
            m_grips[kr::Reference<KCurveConnectorGrip>(g)] = true;
    }
    // Made after the loop from a set of operators, so dragging three pins of one curve yields one
    // segment and not three.
    for (KCurveOperator* op : pinOperators)
        m_segments.insert(kr::Reference<Segment>(new Segment(op)));
    return true;
}

void ConnectorDraggingInfo::createJunctionSegments(KCurveConnectorGrip* grip, SegmentSet& out)
{
    out.clear();
    KCurveJunction* junction = grip ? grip->getJunction() : nullptr;
    if (!junction)
        return;
    // Gathered as a set first: a curve that starts and ends at this junction has two uses of it
    // but must give one segment.
    KCurveOperSet ops;
    for (const kr::Reference<KCurveJunctionUse>& u : getActiveJuses(*junction))
        if (KCurveOperator* op = u->getKOper())
            ops.insert(op);
    for (KCurveOperator* op : ops) {
        kr::Reference<Segment> s(new Segment(op));
        // This is only a first entry. prioritize later replaces the set with the full list of
        // grips found on the curve.
        s->grips().insert(grip);
        out.insert(s);
    }
}

void ConnectorDraggingInfo::getSegmentJuses(const Segment* s, UsesByParam& out) const
{
    out.clear();
    const CurveOcc c = curveOf(s ? s->getOperator() : nullptr);
    if (c.getEntity())
        getCurveAllJuses(c, out);
}

// Puts into out the operators that end on the interior of this curve and are in neither out nor
// known. It also adds grips to m_grips on the way, so that the joining junctions can be snapped
// and pinned during the drag.
void ConnectorDraggingInfo::traceNeighborSegments(Segment* s, const KCurveOperSet& selectedOps,
                                                  const SegmentSet& known, SegmentSet& out)
{
    out.clear();
    const CurveOcc curve = curveOf(s->getOperator());
    if (!curve.getEntity())
        return;
    // When the moving curve is itself selected, only selected neighbours follow it. When it is
    // not, the selection places no limit on them.
    const bool inSelection = selectedOps.count(s->getOperator()) > 0;
    auto has = [](const SegmentSet& set, const KCurveOperator* op) {
        for (const kr::Reference<Segment>& x : set)
            if (x->getOperator() == op)
                return true;
        return false;
    };
    UsesByParam uses;
    getCurveAllJuses(curve, uses);
    for (KCurveJunctionUse* u : uses) {
        // Junctions at the ends of this curve are skipped here: what meets it end to end does not
        // hang on its interior.
        if (u->getParam() < 0.0001 || u->getParam() > 0.9999)
            continue;
        KCurveJunction* junction = u->getJunction();
        if (!junction)
            continue;
        for (const kr::Reference<KCurveJunctionUse>& v : getActiveJuses(*junction)) {
            // Only a curve ending at the junction hangs on this one.
            if (sameCurve(v->getCurve(), curve) || interior(v->getParam(), 0.0001))
                continue;
            KCurveOperator* n = v->getKOper();
            if (!n || (inSelection && !selectedOps.count(n)))
                continue;
            if (!has(out, n) && !has(known, n))
                out.insert(kr::Reference<Segment>(new Segment(n)));
            // Done even when the neighbour is already known, since the same two curves may be
            // joined at a second junction that needs a grip of its own. The lookup keeps a
            // junction from getting two grips.
            if (!getJunctionGrip(junction))
                m_grips[kr::Reference<KCurveConnectorGrip>(new KCurveConnectorGrip(junction))] = false;
        }
    }
}

// Pin grips are matched by the operator that owns the point, junction grips by whether the curve
// has a use of the junction, be it at an end or in the interior.
void ConnectorDraggingInfo::getGrips(const Segment* s, GripSet& out) const
{
    out.clear();
    UsesByParam uses;
    getSegmentJuses(s, uses);
    std::set<const KCurveJunction*> junctions;
    for (const KCurveJunctionUse* u : uses)
        junctions.insert(u->getJunction());
    for (const auto& g : m_grips) {
        KCurveConnectorGrip* grip = g.first.get();
        if (grip->isPin() ? KCurveOperator::getPointOperator(grip->getPinPoint()) == s->getOperator()
                          : junctions.count(grip->getJunction()) > 0)
            out.insert(grip);
    }
}

void ConnectorDraggingInfo::getJunctionSegments(const KCurveConnectorGrip* grip, SegmentSet& out) const
{
    out.clear();
    for (const kr::Reference<Segment>& s : m_segments)
        if (s->grips().count(const_cast<KCurveConnectorGrip*>(grip)))
            out.insert(s);
}

// The result is what s waits for, not what waits for s: the other segments sharing a grip at one
// of the ends of s. A junction used at 0.0 or 0.995 qualifies, one used at 0.5 does not.
void ConnectorDraggingInfo::findDependingKOpers(const Segment* s, SegmentSet& out) const
{
    out.clear();
    UsesByParam uses;
    getSegmentJuses(s, uses);
    std::set<const KCurveJunction*> ends;
    for (const KCurveJunctionUse* u : uses)
        if (u->getParam() <= 0.01 || u->getParam() >= 0.99)
            ends.insert(u->getJunction());
    for (KCurveConnectorGrip* g : s->grips()) {
        if (g->isPin() || !ends.count(g->getJunction()))
            continue;
        for (const kr::Reference<Segment>& other : m_segments)
            if (other.get() != s && other->grips().count(g))
                out.insert(other);
    }
}

// Sorts the segments into levels in the order they must be solved. Those touching a dragged grip
// get level 1. If B ends on A and C ends on B, dragging A puts B on level 2 and C on level 3,
// because C has no placed segment to lean on until B is done.
bool ConnectorDraggingInfo::prioritize()
{
    m_levels.clear();
    m_levelBySegment.clear();
    int level = 1;
    SegmentSet remaining;
    auto place = [this](const kr::Reference<Segment>& s, int at) {
        m_levels[at].insert(s);
        m_levelBySegment[s.get()] = at;
    };
    // This loop must finish before the next one starts, as findDependingKOpers compares the grips
    // of different segments and would miss links to any not yet filled in.
    for (const kr::Reference<Segment>& s : m_segments) {
        GripSet grips;
        getGrips(s.get(), grips);
        s->grips() = grips;
        bool dragged = false;
        for (KCurveConnectorGrip* g : grips)
            dragged = dragged || isDragged(g);
        if (dragged)
            place(s, 1);
        else
            remaining.insert(s);
    }
    while (!remaining.empty()) {
        ++level;
        // Ready segments have all their supports placed, partial ones only some. Those with none
        // placed wait for a later round.
        SegmentSet ready, partial;
        for (const kr::Reference<Segment>& r : remaining) {
            SegmentSet deps;
            findDependingKOpers(r.get(), deps);
            bool anyPlaced = false, anyRemaining = false;
            for (const kr::Reference<Segment>& d : deps)
                (remaining.count(d) ? anyRemaining : anyPlaced) = true;
            if (!anyPlaced)
                continue;
            (anyRemaining ? partial : ready).insert(r);
        }
        // Placed only after the whole round has been judged, so segments of one level do not count
        // as supports for each other.
        if (!ready.empty()) {
            for (const kr::Reference<Segment>& r : ready) {
                place(r, level);
                remaining.erase(r);
            }
        } else if (!partial.empty()) {
            // Reached when segments wait on one another. One is placed to break the tie and the
            // rest are judged again: if B and C both hang on A and on each other, one goes to
            // level 2 and the other is then ready for level 3.
            place(*partial.begin(), level);
            remaining.erase(*partial.begin());
        } else {
            // Nothing hangs on a placed segment: the rest follow last
            // rather than the plan never ending.
            for (const kr::Reference<Segment>& r : remaining)
                place(r, level);
            remaining.clear();
        }
    }
    return true;
}

// Levels begin at 1, so 0 means the segment is not in the plan.
int ConnectorDraggingInfo::levelOf(const Segment* s) const
{
    auto found = m_levelBySegment.find(s);
    return found == m_levelBySegment.end() ? 0 : found->second;
}

// Takes the lowest level that holds anything. That is level 1 when some segment is dragged;
// otherwise prioritize has put the segments on level 2 and those are returned.
void ConnectorDraggingInfo::getDirectDraggingSegments(SegmentSet& out) const
{
    out.clear();
    for (const auto& level : m_levels) {
        if (!level.second.empty()) {
            out = level.second;
            return;
        }
    }
}

// ---- dragging ------------------------------------------------------------------

void ConnectorDraggingInfo::evaluateSegment(Segment* s, const GripSet& handled)
{
    KCurveOperator* op = s->getOperator();
    const Polyline2d* tess = op ? op->getTess() : nullptr;
    // Virtual pins are given by vertex id, so the curve is solved only while its tessellation has
    // the vertex count recorded when the segment was made.
    if (!tess || s->getFirstVertex() != 0 || tess->getNumVertices() != s->getLastVertex() + 1)
        return;
    epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(op->getMembership());
    auto* context = group ? dynamic_cast<CMEvaluationContext*>(group->getEvaluationContext(nullptr, nullptr)) : nullptr;
    KCurveCmCtxtInfo* info = context ? context->getKCurveInfo() : nullptr;
    if (!info)
        return;
    // Cleared before and after the solve, because the info belongs to the context and pins left in
    // it could reach the next curve evaluated there.
    info->clear();
    info->setUseMiddlePins(hasPinGrip());
    const CurveOcc curve = curveOf(op);
    for (KCurveConnectorGrip* g : s->grips()) {
        KCurveJunction* junction = g->getJunction();
        if (!junction)
            continue;
        const krLinear::Point2 at = g->getPosition();
        const krLinear::Point p(at[0], at[1], 0.0);
        for (const kr::Reference<KCurveJunctionUse>& v : getActiveJuses(*junction)) {
            if (!sameCurve(v->getCurve(), curve))
                continue;
            // A use with a real pin point has that pin moved in any case. Without one, a virtual
            // pin is added only when the junction's position is settled, by the drag or by a
            // segment solved earlier; other junctions leave the curve free and are snapped to it
            // afterwards.
            if (Point3d* pin = v->getJusePinPoint())
                pin->setPoint(p);
            else if (isDragged(g) || handled.count(g))
                info->addVirtualPin(op, v->getVid(), p);
        }
    }
    op->evaluate(context);
    info->clear();
}

// One step of a junction drag. The grip moves first, then the levels are solved in rising order.
// If B ends at the middle of A, A is solved and the junction snapped onto it, and that new
// position then becomes a virtual pin for B on the next level.
void ConnectorDraggingInfo::moveJunction(KCurveJunction* junction, const krLinear::Point2& p, KCurveOperSet& out)
{
    out.clear();
    if (KCurveConnectorGrip* grip = getJunctionGrip(junction))
        grip->setPosition(p, *this);
    GripSet handled;
    for (const auto& level : m_levels) {
        // Held: snapping moves junctions, never the plan, but a level's set
        // must outlive the step.
        const SegmentSet segments = level.second;
        for (const kr::Reference<Segment>& s : segments) {
            evaluateSegment(s.get(), handled);
            // Must follow the solve directly: it reads the new curve, and the next segments rely
            // on the grips it marks as handled.
            s->snapJunctions(m_grips, *this, handled);
            out.insert(s->getOperator());
        }
    }
}

bool ConnectorDraggingInfo::updateByDraggingPins(KCurveOperator* op, epKernel::SelectionSet* selection,
                                                 KCurveOperSet& out)
{
    // Having nothing to do counts as success, and out is then left as the caller passed it.
    if (!m_curveMode || !op)
        return true;
    out.clear();
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    PinSet points;
    for (const auto& pin : pins)
        points.insert(pin.second);
    // All pins of the operator are treated as dragged and the plan is made afresh on each call.
    // The operator has to be in the selection, since pin grips are made for selected curves only.
    setDraggingPinPoints(points, selection);
    GripSet handled;
    for (const auto& level : m_levels) {
        const SegmentSet segments = level.second;
        for (const kr::Reference<Segment>& s : segments) {
            // Its own curve follows its pins through the operator itself.
            if (s->getOperator() != op)
                evaluateSegment(s.get(), handled);
            s->snapJunctions(m_grips, *this, handled);
            out.insert(s->getOperator());
        }
    }
    return true;
}

}  // namespace epCommonModel
