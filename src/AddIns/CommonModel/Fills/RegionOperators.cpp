/*
 * Keeps fill regions up to date through two graph operators: one ties curves to the contour whose
 * segment names refer to them, the other turns contours into the splines bounding a region. The
 * first computes no geometry; evaluating it marks the contour dirty. The second resolves segment
 * names against their neighbours, chains the pieces end to end within a fixed gap and writes them
 * to the region. Stored names are tried first and the repaired list is the fallback. Failure shows
 * in the region's valid flag, since evaluate returns true either way.
 */
#include "AddIns/CommonModel/Fills/RegionOperators.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/CommonModel/Fills/SegmentNames.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Tessellation/TessCurve.h"

namespace epCommonModel {

namespace {

// The widest gap a contour's chained pieces may leave.
const double kContourGap = 25.0;

double pointGap(const krLinear::Point& a, const krLinear::Point& b)
{
    return (a - b).length();
}

// Evaluates the end of the domain instead of reading a control point, so the result lies on the
// curve whatever its knots. Two-dimensional splines get z = 0.
krLinear::Point splinePoint(const krNUX::nuxCompactSpline& s, bool atStart)
{
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    double p[3] = {0, 0, 0};
    s.eval(atStart ? lo : hi, p);
    return krLinear::Point(p[0], p[1], s.dim >= 3 ? p[2] : 0.0);
}

}  // namespace

// ---- curve to contour ----------------------------------------------------------

const krString::ConstantCString& CurveToContourOperator::s_roleInputCurve = names::roleInputCurve;
const krString::ConstantCString& CurveToContourOperator::s_roleOutputContour = names::roleOutputContour;

// Not simultaneous: no solver takes it, and its evaluation only marks its
// contour dirty, so the group runs it directly.
CurveToContourOperator::CurveToContourOperator() : GeometricOperator(false) {}

CurveToContourOperator::CurveToContourOperator(epKernel::IPFContext& context)
    : GeometricOperator(false, context)
{
}

CurveToContourOperator::~CurveToContourOperator() = default;

bool CurveToContourOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<CurveToContourOperator, true>(addIn, CMType::CurveToContourOperator))
        return false;
    cmSchema<CurveToContourOperator>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(CurveToContourOperator, GeometricOperator::type())
CM_DEFINE_CREATE_ENTITY(CurveToContourOperator)
CM_DEFINE_CLONE(CurveToContourOperator)

kr::Reference<CurveToContourOperator> CurveToContourOperator::create(epKernel::Group* group, int flags)
{
    kr::Reference<CurveToContourOperator> made(new CurveToContourOperator());
    // Joining the group comes before the creation notice, so that whoever is notified finds the
    // operator already in place.
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

void CurveToContourOperator::deepCopy(epKernel::CloneContext& context)
{
    GeometricOperator::deepCopy(context);
}

bool CurveToContourOperator::evaluate(epKernel::EvaluationContext*)
{
    epKernel::Entity* out = getOutputEntity(epDC::Role(s_roleOutputContour, 0, true));
    epDC::DCGroup* group = getDCGroup();
    if (out && group)
        if (epDC::DCNodeInfo* node = group->getInfo(out))
            node->setDirty();
    return true;
}

Contour* CurveToContourOperator::getContour() const
{
    return Contour::getAsContour(getOutputEntity(epDC::Role(s_roleOutputContour, 0, true)));
}

int CurveToContourOperator::getOperatorsForEntity(epKernel::Entity* entity, kr::vector<CurveToContourOperator*>& ops)
{
    ops.clear();
    epDC::DCGroup* group = fillGroupOf(entity);
    if (!group)
        return 0;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    if (Contour::getAsContour(entity)) {
        // A contour is this operator's output, so the operator is sought among its predecessors; a
        // curve is an input, so below it is sought among the successors. An edge holds the role in
        // first and the other entity's id in second, and the role check keeps out other uses of
        // the same entity.
        group->getPredecessorIterators(entity, begin, end);
        for (const epDC::DCEdge* e = begin; e != end; ++e)
            if (e->first.getName() == s_roleOutputContour)
                if (auto* op = dynamic_cast<CurveToContourOperator*>(group->getEntity(epKernel::EntityKey(e->second))))
                    ops.push_back(op);
    }
    if (dynamic_cast<Curve*>(entity)) {
        group->getSuccessorIterators(entity, begin, end);
        for (const epDC::DCEdge* e = begin; e != end; ++e)
            if (e->first.getName() == s_roleInputCurve)
                if (auto* op = dynamic_cast<CurveToContourOperator*>(group->getEntity(epKernel::EntityKey(e->second))))
                    ops.push_back(op);
    }
    return ops.size();
}

// Makes the curve inputs equal to the set of curves that the contour's names refer to, touching
// the graph only when the two differ. Returns whether any curve is wanted; without a contour the
// inputs are cleared and the result is false.
bool CurveToContourOperator::fixupInputs()
{
    kr::set<uint64_t> have, want;
    for (auto it = getBeginInputs(s_roleInputCurve); it != getEndInputs(s_roleInputCurve); ++it)
        have.insert(it->second);
    if (Contour* contour = getContour()) {
        auto collect = [&](SegmentName* name) {
            if (!name)
                return;
            for (epKernel::Entity* c : {name->getBaseCurve(), name->getISect0(), name->getISect1()})
                if (dynamic_cast<NurbsCurve*>(c))
                    want.insert(c->getId());
        };
        for (int i = 0; i < contour->getNumNames(); ++i)
            collect(contour->getSegment(i));
        // Repaired names count too, because RegionOperator::evaluate may fall back on them and
        // then needs their curves.
        for (int i = 0; i < contour->getNumRepairNames(); ++i)
            collect(contour->getRepairSegment(i));
    }
    // Equal sizes are checked first, which keeps b inside want during the walk. The walk relies on
    // both sets iterating in the same order: {3, 7} against {3, 9} differs at the second step and
    // rewires the inputs.
    bool same = have.size() == want.size();
    for (auto a = have.begin(), b = want.begin(); same && a != have.end(); ++a, ++b)
        same = *a == *b;
    if (!same) {
        clearAllInputs(s_roleInputCurve);
        epDC::DCGroup* group = getDCGroup();
        // An id the group does not find is skipped, though it still counts in the return value.
        for (uint64_t id : want)
            if (epKernel::Entity* c = group ? group->getEntity(epKernel::EntityKey(id)) : nullptr)
                pushBackInput(s_roleInputCurve, c);
    }
    return !want.empty();
}

// ---- region --------------------------------------------------------------------

const krString::ConstantCString& RegionOperator::s_outerContour = names::outerContour;
const krString::ConstantCString& RegionOperator::s_roleInnerContour = names::roleInnerContour;
const krString::ConstantCString& RegionOperator::s_roleRegion = names::roleRegion;
const krString::ConstantCString& RegionOperator::s_roleBaseCurve = names::roleRegionBaseCurve;

class RegionOperator::RegionOperatorTxnState
    : public CMTxnState<RegionOperator::RegionOperatorTxnState, RegionOperator,
                        GeometricOperator::GeometricOperatorTxnState> {
public:
    void take(const RegionOperator&) {}
    void swapWith(RegionOperator&) {}
};

RegionOperator::RegionOperator() : GeometricOperator(true)
{
    defineTxnStateCreator(&RegionOperatorTxnState::create);
}

RegionOperator::RegionOperator(epKernel::IPFContext& context) : GeometricOperator(true, context)
{
    defineTxnStateCreator(&RegionOperatorTxnState::create);
}

RegionOperator::~RegionOperator() = default;

bool RegionOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<RegionOperator, true>(addIn, CMType::RegionOperator))
        return false;
    cmSchema<RegionOperator>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(RegionOperator, GeometricOperator::type())
CM_DEFINE_CREATE_ENTITY(RegionOperator)
CM_DEFINE_CLONE(RegionOperator)

kr::Reference<RegionOperator> RegionOperator::create(epKernel::Group* group, int flags)
{
    return cmCreate<RegionOperator>(group, flags);
}

RegionOperator* RegionOperator::getAsRegionOperator(epKernel::Entity* entity)
{
    return dynamic_cast<RegionOperator*>(entity);
}

RegionOperator* RegionOperator::getOperatorForOuterContour(const Contour* contour)
{
    epDC::DCGroup* group = fillGroupOf(contour);
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getSuccessorIterators(contour, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (RegionOperator* op = getAsRegionOperator(group->getEntity(epKernel::EntityKey(e->second))))
            return op;
    return nullptr;
}

RegionOperator* RegionOperator::getOperatorForRegion(const Region* region)
{
    epDC::DCGroup* group = fillGroupOf(region);
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(region, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (RegionOperator* op = getAsRegionOperator(group->getEntity(epKernel::EntityKey(e->second))))
            return op;
    return nullptr;
}

void RegionOperator::deepCopy(epKernel::CloneContext& context)
{
    GeometricOperator::deepCopy(context);
}

void RegionOperator::setOuterContour(Contour* contour)
{
    const epDC::Role role(s_outerContour, 0, true);
    if (contour)
        setInput(role, contour);
    else
        removeInput(role);
}

Contour* RegionOperator::getOuterContour() const
{
    return Contour::getAsContour(getInputEntity(epDC::Role(s_outerContour, 0, true)));
}

// Unlike setOuterContour this appends: each call adds another hole, and null is ignored rather
// than clearing anything.
void RegionOperator::setInnerContour(Contour* contour)
{
    if (contour)
        pushBackInput(s_roleInnerContour, contour);
}

int RegionOperator::getNumInnerContours() const
{
    return getNumInputs(s_roleInnerContour);
}

Contour* RegionOperator::getInnerContour(int i) const
{
    if (i < 0)
        return nullptr;
    // Counts positions along the inputs rather than reading the role's own index, so i follows the
    // input order. An i past the end yields null.
    int k = 0;
    for (auto it = getBeginInputs(s_roleInnerContour); it != getEndInputs(s_roleInnerContour); ++it, ++k)
        if (k == i)
            return Contour::getAsContour(getInputEntity(it->first));
    return nullptr;
}

void RegionOperator::setRegion(Region* region)
{
    if (region)
        setOutput(epDC::Role(s_roleRegion, 0, true), region);
}

Region* RegionOperator::getRegion() const
{
    return Region::getAsRegion(getOutputEntity(epDC::Role(s_roleRegion, 0, true)));
}

// The operator goes with its region: it lists itself only when the entity is its output region,
// not for a contour it reads.
void RegionOperator::getKillListForEntity(epKernel::Entity* entity, kr::set<uint64_t>& ids)
{
    epKernel::Entity* region = getOutputEntity(epDC::Role(s_roleRegion, 0, true));
    if (entity && region && entity->getId() == region->getId())
        ids.insert(getId());
}

bool RegionOperator::evaluate(epKernel::EvaluationContext*)
{
    Region* region = getRegion();
    // A damaged file may leave the operator without its region: nothing to
    // write into.
    if (!region)
        return true;
    // Validity is presumed here and withdrawn on failure below. The old bounds go first because
    // doContour2 adds to what the region holds.
    region->setValid(true);
    region->clearOuterBounds();
    region->clearInnerBounds();
    Contour* outer = getOuterContour();
    if (!outer)
        return true;
    ContourSegmentAccessor names(outer, ContourSegmentAccessor::eNames);
    if (doContour2(region, names, true, 0)) {
        outer->removeAllRepairNames();
    } else {
        ContourSegmentAccessor repaired(outer, ContourSegmentAccessor::eRepairedNames);
        if (outer->getNumRepairNames() == 0 || !doContour2(region, repaired, true, 0)) {
            // Without an outline the holes mean nothing, so evaluation stops before them.
            region->clearOuterBounds();
            region->setValid(false);
            return true;
        }
    }
    // A hole that fails makes the region invalid, but the loop goes on and the other holes still
    // get their bounds. The index i also names the hole in the region, so a null contour leaves
    // its index unused.
    for (int i = 0; i < getNumInnerContours(); ++i) {
        Contour* inner = getInnerContour(i);
        if (!inner)
            continue;
        ContourSegmentAccessor a(inner, ContourSegmentAccessor::eNames);
        ContourSegmentAccessor b(inner, ContourSegmentAccessor::eRepairedNames);
        // As for the outer contour, an empty repaired list is no fall-back:
        // it would resolve to nothing and lose the hole.
        if (!doContour2(region, a, false, i) && (inner->getNumRepairNames() == 0 || !doContour2(region, b, false, i)))
            region->setValid(false);
    }
    // Only success lowers the kill flag; a failed region keeps whichever value it had.
    if (region->getValid())
        region->setKillMe(false);
    return true;
}

// Resolves, chains, then commits: past the special case, bounds, directions and match data are
// written only after every check has passed, which lets evaluate retry with the repaired names. An
// unresolved name or a gap above kContourGap gives false.
bool RegionOperator::doContour2(Region* region, ContourSegmentAccessor& accessor, bool outer, int inner)
{
    struct Piece {
        krNUX::nuxCompactSpline spline;
        krLinear::Point start, end;
        SegmentName* name;
        bool reversed;
    };
    bool result = true;
    std::vector<Piece> pieces;
    std::map<int, SegmentNameData> resolved;
    if (accessor.getNumSegs() <= 1) {
        bool handled = false;
        // The return value tells whether the special case took the contour over, and handled then
        // carries its verdict.
        if (_doSpecial3Case(region, accessor, outer, inner, handled))
            return handled;
    }
    for (accessor.first(); !accessor.isPastEnd(); accessor.advance()) {
        SegmentName* prior = accessor.priorName();
        SegmentName* next = accessor.nextName();
        // A missing neighbour fails the whole contour, while a missing current name is merely
        // skipped.
        if (!prior || !next)
            return false;
        SegmentName* current = accessor.thisName();
        if (!current)
            continue;
        kr::vector<krNUX::nuxCompactSpline> found;
        SegmentNameData data;
        // The second try swaps the neighbours, for a name whose stored ends run against the order
        // of the contour.
        const bool ok = matchNames(current, prior, next, found, data) || matchNames(current, next, prior, found, data);
        if (!ok)
            result = false;
        else if (result)
            resolved[accessor.getLocation()] = data;
        for (const krNUX::nuxCompactSpline& s : found)
            pieces.push_back({s, splinePoint(s, true), splinePoint(s, false), current, false});
    }
    const int n = pieces.size();
    // Only the spline is turned; start and end keep their original meaning. After a flip the piece
    // therefore leaves from end and arrives at start, which the chaining below relies on.
    auto flip = [](Piece& p) {
        krNUX::reverse(p.spline);
        p.reversed = true;
    };
    if (n == 0) {
        if (!result)
            return false;
    } else if (n == 1) {
        if (pointGap(pieces[0].start, pieces[0].end) > kContourGap)
            result = false;
    } else {
        Piece &a = pieces[0], &b = pieces[1];
        const double ss = pointGap(a.start, b.start), se = pointGap(a.start, b.end), es = pointGap(a.end, b.start),
                     ee = pointGap(a.end, b.end);
        // The nearest pair of ends joins the first two pieces. With a from (0, 0) to (10, 0) and b
        // from (10, 1) to (0, 9), es is 1 and smallest, so neither is turned, first is (0, 0) and
        // open is (0, 9). The closing gap of 9 passes.
        const double m = std::fmin(std::fmin(ss, se), std::fmin(es, ee));
        krLinear::Point first, open;
        if (ss <= m) {
            flip(a);
            first = a.end;
            open = b.end;
        } else if (se <= m) {
            // Two pieces that close exactly tie here: A to B and B to A give se = es = 0, and both
            // are turned. The loop then runs the other way but stays closed, and the orientation
            // step allows for it.
            flip(a);
            flip(b);
            first = a.end;
            open = b.start;
        } else if (es <= m) {
            first = a.start;
            open = b.end;
        } else {
            flip(b);
            first = a.start;
            open = b.start;
        }
        // The first junction is held to the same gap as every other.
        if (m > kContourGap)
            result = false;
        // Pieces are taken in contour order, so only their direction is chosen, and a tie leaves a
        // piece as it is. open then moves to the piece's far end.
        for (int k = 2; k < n; ++k) {
            Piece& p = pieces[k];
            const double ds = pointGap(open, p.start), de = pointGap(open, p.end);
            if (ds <= de) {
                open = p.end;
                if (ds > kContourGap)
                    result = false;
            } else {
                flip(p);
                open = p.start;
                if (de > kContourGap)
                    result = false;
            }
        }
        if (pointGap(open, first) > kContourGap)
            result = false;
    }
    if (!result)
        return false;
    for (const Piece& p : pieces) {
        if (outer)
            region->addToOuterBounds(p.spline);
        else
            region->addToInnerBounds(inner, p.spline);
    }
    // Orientation from the signed area of the pieces as they now run.
    TolvaneCM::Stroke2D polygon;
    for (const Piece& p : pieces) {
        kr::vector<krLinear::Point> points;
        kr::vector<double> params;
        // The sampling follows the knots: 10 knots ask for 30. Only the sign of the area is used,
        // so the outline need not be fine.
        krTess::sample_spline_fixed_domain(p.spline, 3 * p.spline.getNumKnots(), points, params);
        for (const krLinear::Point& q : points)
            polygon.push_back(krLinear::Point2(q[0], q[1]));
    }
    const bool ccw = TolvaneCM::strokeArea(polygon) >= 0;
    // The flag tells how a piece runs when the loop is walked counterclockwise. In a clockwise
    // chain an unturned piece gets false and a turned one true; zero area counts as
    // counterclockwise.
    for (int i = 0; i < n; ++i)
        accessor.setDir(i, ccw ? !pieces[i].reversed : pieces[i].reversed);
    for (auto& entry : resolved) {
        SegmentName* name = accessor.getSeg(entry.first);
        if (!name)
            continue;
        // A name that was resolved before has its bias reset to the middle of the new range: 0.2
        // and 0.6 give 0.4. Otherwise the value from the match stays.
        if (name->getResolvedName())
            entry.second.biasPercentParam = (entry.second.pParam0 + entry.second.pParam1) / 2;
        data2Name(name, entry.second);
    }
    return true;
}

// An end is accepted when the neighbour there lies on the same base curve and its facing end meets
// this one. Accepted ends are passed as flags to naiveSegmentMatch, and only an exact match counts
// as success.
bool RegionOperator::matchNames(SegmentName* name, SegmentName* before, SegmentName* after,
                                kr::vector<krNUX::nuxCompactSpline>& pieces, SegmentNameData& data)
{
    if (!name)
        return false;
    epKernel::Entity* base = name->getBaseCurve();
    const bool sameCurve = before && after && before->getBaseCurve() == base && after->getBaseCurve() == base;
    auto* curve = dynamic_cast<NurbsCurve*>(base);
    // Stored fractions meet on the curve through its domain.
    auto close = [&](double f, double g) {
        // Fractions are compared first, so 0.5 and 0.50005 meet without evaluating the curve.
        // Otherwise the points must lie within kContourGap, which joins 0 and 1 at the seam of a
        // closed curve. That second test needs both neighbours on the base curve.
        if (std::fabs(f - g) < 0.0001)
            return true;
        if (!sameCurve || !curve || !curve->isValid())
            return false;
        krLinear::Point a(0, 0, 0), b(0, 0, 0);
        curve->evalPoint(paramOf(curve, f), a);
        curve->evalPoint(paramOf(curve, g), b);
        return pointGap(a, b) < kContourGap;
    };
    const bool acceptStart = before && before->getBaseCurve() == base && close(before->get1Param(), name->get0Param());
    const bool acceptEnd = after && after->getBaseCurve() == base && close(after->get0Param(), name->get1Param());
    const int code = (acceptStart ? eAcceptStart : 0) | (acceptEnd ? eAcceptEnd : 0);
    return naiveSegmentMatch(name, pieces, data, static_cast<ENameMatchAccept>(code)) == eExactMatch;
}

void RegionOperator::dumpContourSplineInfo(const krNUX::nuxCompactSpline& s) const
{
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    // Start, middle and end are enough to see where a spline lies and which way it runs.
    const double at[3] = {lo, (lo + hi) / 2, hi};
    for (int i = 0; i < 3; ++i) {
        double p[3] = {0, 0, 0};
        s.eval(at[i], p);
        std::printf(i == 0 ? "spline points %f %f %f\n" : "              %f %f %f\n", p[0], p[1],
                    s.dim >= 3 ? p[2] : 0.0);
    }
    std::printf("\n");
}

}  // namespace epCommonModel
