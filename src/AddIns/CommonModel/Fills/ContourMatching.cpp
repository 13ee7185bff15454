// Relating freshly found contours to the names of existing regions: whole
// contours scored against a region's names, found contours an existing
// valid region already describes, and single names matched to found
// segments in stages of decreasing strictness.
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"

namespace epCommonModel {

namespace {

using Segment = PlanerRegionFinder::VectorFillNUXSegment;

// The resolved name where there is one, otherwise the name itself; null comes back only for null.
SegmentName* better(SegmentName* n)
{
    SegmentName* r = n ? n->getResolvedName() : nullptr;
    return r ? r : n;
}

// Every segment of the contours, outer loops first, then inner ones.
template <class Visit>
const Segment* firstSegmentOf(RegionRepairKit::Contours& contours, Visit visit)
{
    // The order runs contour by contour: the first contour's outer loop, then its holes, then the
    // second contour's outer loop. The result points into the contours, and the matchers use that
    // address as the key in `used`, so the contours must not be copied or resized between matching
    // stages.
    for (PlanerRegionFinder::VectorFillNUXContour& c : contours) {
        for (const Segment& s : c.outer.segments)
            if (visit(s))
                return &s;
        for (const PlanerRegionFinder::VectorFillNUXLoop& loop : c.inner)
            for (const Segment& s : loop.segments)
                if (visit(s))
                    return &s;
    }
    return nullptr;
}

}  // namespace

// A null name, or a base curve that is not a NurbsCurve, reaches paramOf as a null curve.
double RegionRepairKit::_percent2param(SegmentName* name, double fraction)
{
    return paramOf(name ? dynamic_cast<NurbsCurve*>(name->getBaseCurve()) : nullptr, fraction);
}

double RegionRepairKit::_param2percent(SegmentName* name, double t)
{
    return fractionOf(name ? dynamic_cast<NurbsCurve*>(name->getBaseCurve()) : nullptr, t);
}

// A segment may run against its curve, so the ends are sorted first: with v0 at 0.8 and v1 at 0.2,
// 0.5 is inside. Both ends are excluded, so a parameter where two segments meet belongs to
// neither, and a segment of no length holds nothing.
bool RegionRepairKit::_paramInNUXBounds(double t, const Segment* seg)
{
    if (!seg)
        return false;
    const double a = std::fmin(seg->v0.param, seg->v1.param), b = std::fmax(seg->v0.param, seg->v1.param);
    return t > a && t < b;
}

// Appends one holder per name, in the order given. A name is good only when the naive match is
// exact; of that match the holder keeps the name data and drops the pieces.
void RegionRepairKit::_getGoodNames(const kr::vector<SegmentName*>& names, std::vector<SegmentNameMatchHolder>& holders)
{
    for (SegmentName* n : names) {
        kr::vector<krNUX::nuxCompactSpline> pieces;
        SegmentNameMatchHolder h;
        h.goodName = naiveSegmentMatch(n, pieces, h.da, eAcceptNone) == eExactMatch;
        h.name = n;
        holders.push_back(h);
    }
}

// One base curve can be cut into several segments; the name's bias parameter decides which of them
// is meant. A segment already in `used` is passed over, so two names never take the same one.
const Segment* RegionRepairKit::_matchNameToNUXSeg(int index, SegmentName* name, Contours& contours,
                                                  UsedSegments& used)
{
    if (!name)
        return nullptr;
    epKernel::Entity* base = name->getBaseCurve();
    // The bias comes from the resolved name where there is one, while the base curve compared
    // above is that of the name passed in.
    SegmentName* b = better(name);
    const double t = _percent2param(b, b->getBiasParam());
    const Segment* s = firstSegmentOf(contours, [&](const Segment& x) {
        return !used.count(&x) && x.baseCurve.get() == base && _paramInNUXBounds(t, &x);
    });
    // Claims the segment for this holder; later calls with the same map skip it.
    if (s)
        used[s] = index;
    return s;
}

// Drops the bias test and takes the first free segment on the base curve, so on a curve cut into
// several segments the contour order decides. Run before the stricter stages, it could claim a
// segment that another name fits exactly.
const Segment* RegionRepairKit::_matchNameToNUXSegDesprate(int index, SegmentName* name, Contours& contours,
                                                          UsedSegments& used)
{
    if (!name)
        return nullptr;
    epKernel::Entity* base = name->getBaseCurve();
    const Segment* s =
        firstSegmentOf(contours, [&](const Segment& x) { return !used.count(&x) && x.baseCurve.get() == base; });
    if (s)
        used[s] = index;
    return s;
}

namespace {

// Tries the holders chosen by `which` in list order, so an earlier name has first claim on a
// segment. The index passed to `match` is the holder's position and ends up as the value in
// `used`.
template <class Which, class Match>
void stage(std::vector<RegionRepairKit::SegmentNameMatchHolder>& holders, Which which, Match match)
{
    for (size_t i = 0; i < holders.size(); ++i) {
        RegionRepairKit::SegmentNameMatchHolder& h = holders[i];
        if (!which(h))
            continue;
        if (const Segment* s = match(int(i), h.name)) {
            h.gotMatch = true;
            // Copied, so the holder's segment stays readable after the contours change.
            h.seg = *s;
        }
    }
}

}  // namespace

// Meant to run first: the names known to be exact claim their segments before a doubtful one can.
void RegionRepairKit::_mapGoodNames(std::vector<SegmentNameMatchHolder>& holders, Contours& contours,
                                    UsedSegments& used)
{
    stage(holders, [](const SegmentNameMatchHolder& h) { return h.goodName; },
          [&](int i, SegmentName* n) { return _matchNameToNUXSeg(i, n, contours, used); });
}

// Uses the same bias test as _mapGoodNames, on the remaining holders. Between them the two try
// each holder once.
void RegionRepairKit::_mapNotSoGoodNames(std::vector<SegmentNameMatchHolder>& holders, Contours& contours,
                                         UsedSegments& used)
{
    stage(holders, [](const SegmentNameMatchHolder& h) { return !h.goodName; },
          [&](int i, SegmentName* n) { return _matchNameToNUXSeg(i, n, contours, used); });
}

// Chooses by gotMatch, not by goodName, so a good name whose bias fell in no free segment gets a
// second try here. It relies on both earlier stages having run with the same `used` map.
void RegionRepairKit::_mapBadNames(std::vector<SegmentNameMatchHolder>& holders, Contours& contours,
                                   UsedSegments& used)
{
    stage(holders, [](const SegmentNameMatchHolder& h) { return !h.gotMatch; },
          [&](int i, SegmentName* n) { return _matchNameToNUXSegDesprate(i, n, contours, used); });
}

// Compares every name of the region's contour with every outer name of the found one and adds up
// the points. A pair on different base curves gives nothing. A pair alike in everything, with two
// distinct ends, gives 8: 1 for the curve, 2 for the intersecting curves, 2 for their directions,
// 2 for the end points and 1 for the bias. The sum is not divided by the number of names, so a
// longer contour can score higher.
int RegionRepairKit::_scoreHolder(const NUXContourNamesHolder& holder, ContourSegmentAccessor& accessor)
{
    if (holder.used)
        return 0;
    auto near = [](const krLinear::Point& a, const krLinear::Point& b) { return (a - b).length() < 0.01; };
    int score = 0;
    // Starts from first() each time, so _scoreRegion can pass one accessor for all holders.
    for (accessor.first(); !accessor.isPastEnd(); accessor.advance()) {
        SegmentName* n = accessor.thisName();
        if (!n)
            continue;
        for (SegmentName* m : holder.outerNames) {
            if (!m || m->getBaseCurve() != n->getBaseCurve())
                continue;
            epKernel::Entity *n0 = n->getISect0(), *n1 = n->getISect1(), *m0 = m->getISect0(), *m1 = m->getISect1();
            score += 1;
            // Either end may match either end, since the two names may run opposite ways along the
            // curve. Two missing intersections compare equal and count as well.
            score += n0 == m0 || n0 == m1;
            score += n1 == m0 || n1 == m1;
            score += m0 == n0 && m->get0Along() == n->get0Along();
            score += m0 == n1 && m->get0Along() == n->get1Along();
            score += m1 == n0 && m->get1Along() == n->get0Along();
            score += m1 == n1 && m->get1Along() == n->get1Along();
            score += near(n->get0Point(), m->get0Point());
            score += near(n->get0Point(), m->get1Point());
            score += near(n->get1Point(), m->get0Point());
            score += near(n->get1Point(), m->get1Point());
            score += std::fabs(m->getBiasParam() - n->getBiasParam()) < 0.01;
        }
    }
    return score;
}

// Returns the position of the best holder, not its score. It is -1 for a null operator, for one
// without an outer contour, and when no holder scores above 0.
int RegionRepairKit::_scoreRegion(const RegionOperator* op, const std::vector<NUXContourNamesHolder>& holders)
{
    Contour* outer = op ? op->getOuterContour() : nullptr;
    if (!outer)
        return -1;
    ContourSegmentAccessor accessor(outer, outer->getNumRepairNames() > 0 ? ContourSegmentAccessor::eRepairedNames
                                                                          : ContourSegmentAccessor::eNames);
    int best = -1, bestScore = 0;
    for (size_t i = 0; i < holders.size(); ++i) {
        const int score = _scoreHolder(holders[i], accessor);
        // The strict comparison keeps the earlier holder on a tie: scores 0, 8, 8 give 1. Starting
        // from 0, it also rejects used holders, which score 0.
        if (score > bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

// Appends the outer contours of the group's valid regions and returns the whole size of `out`,
// entries already there included. Pass an empty list to read the result as the number found.
int RegionRepairKit::_getGoodOuterContours(kr::vector<Contour*>& out)
{
    if (!m_group)
        return out.size();
    kr::vector<epKernel::Entity*> members;
    m_group->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (Region* r = Region::getAsRegion(e))
            if (r->getValid())
                if (RegionOperator* op = r->getRegionOperator())
                    if (Contour* c = op->getOuterContour())
                        out.push_back(c);
    return out.size();
}

// Puts the names in a set of pointers, which drops their order and any repeats. Two loops listed
// from different starting segments or in opposite directions therefore compare equal.
int RegionRepairKit::_getContourToOrdered(Contour* contour, std::set<SegmentName*>& out)
{
    if (!contour)
        return out.size();
    // One list or the other, never a mix: a single repaired name hides the original ones.
    const bool repaired = contour->getNumRepairNames() > 0;
    const int n = repaired ? contour->getNumRepairNames() : contour->getNumNames();
    for (int i = 0; i < n; ++i)
        if (SegmentName* s = repaired ? contour->getRepairSegment(i) : contour->getSegment(i))
            out.insert(s);
    return out.size();
}

bool RegionRepairKit::_segSetCompare(std::set<SegmentName*>& a, std::set<SegmentName*>& b)
{
    return a == b;
}

// The outer names become a set as well, so that order and repeats don't count here either. A null
// among them stays in the set, while the region sets have none, so such a holder matches no
// region.
bool RegionRepairKit::_hldrCompares(NUXContourNamesHolder& holder, std::list<std::set<SegmentName*>>& sets)
{
    std::set<SegmentName*> mine(holder.outerNames.begin(), holder.outerNames.end());
    for (std::set<SegmentName*>& s : sets)
        if (_segSetCompare(mine, s))
            return true;
    return false;
}

// holders[k] and contours[k] describe the same found contour. Both are kept or dropped together,
// so the kept lists stay in step if they were in step on entry. Entries are appended to whatever
// the kept lists already hold.
int RegionRepairKit::_removeUsedNUXContours(const std::vector<NUXContourNamesHolder>& holders,
                                            const Contours& contours, std::vector<NUXContourNamesHolder>& keptHolders,
                                            Contours& keptContours)
{
    kr::vector<Contour*> good;
    // No valid region has an outer contour, so nothing found can be in use yet and everything is
    // kept.
    if (_getGoodOuterContours(good) == 0) {
        keptHolders.insert(keptHolders.end(), holders.begin(), holders.end());
        keptContours.insert(keptContours.end(), contours.begin(), contours.end());
        return keptContours.size();
    }
    std::list<std::set<SegmentName*>> sets;
    for (Contour* c : good) {
        sets.emplace_back();
        _getContourToOrdered(c, sets.back());
    }
    // Stops at the shorter list: an entry without its partner is not carried over.
    for (size_t k = 0; k < holders.size() && k < contours.size(); ++k) {
        NUXContourNamesHolder h = holders[k];
        if (_hldrCompares(h, sets))
            continue;
        keptHolders.push_back(holders[k]);
        keptContours.push_back(contours[k]);
    }
    return keptHolders.size();
}

// Gives the outer loop only, as a pointer into m_nuxContours that lasts until that list changes;
// null for an index outside it.
PlanerRegionFinder::VectorFillNUXLoop* RegionRepairKit::_getIndexedLoop(int index)
{
    if (index < 0 || size_t(index) >= m_nuxContours.size())
        return nullptr;
    return &m_nuxContours[index].outer;
}

// Tells whether the segment runs on beyond the name at one end, where another curve bounds it. At
// the upper end, a segment reaching 0.9 where the name stops at 0.7 is too big if the bounding
// curves differ; bounded by the same curve, it is accepted at any length. A bad index or a missing
// name gives false, the same answer as a segment that fits.
bool RegionRepairKit::_continuingEdgeIsTooBig(int contourIndex, int segmentIndex, NUXContourGrowthFactor& factor,
                                              bool atUpperEnd)
{
    PlanerRegionFinder::VectorFillNUXLoop* loop = _getIndexedLoop(contourIndex);
    SegmentName* name = factor.name;
    if (!loop || !name || segmentIndex < 0 || size_t(segmentIndex) >= loop->segments.size())
        return false;
    const Segment& s = loop->segments[segmentIndex];
    // Segment and name may each run either way along the curve, so each is first put in order of
    // rising parameter; only then can lower be compared with lower and upper with upper.
    const bool segForward = s.v0.param <= s.v1.param;
    const PlanerRegionFinder::VectorFillNUXEnd& lo = segForward ? s.v0 : s.v1;
    const PlanerRegionFinder::VectorFillNUXEnd& hi = segForward ? s.v1 : s.v0;
    const bool nameForward = name->get0Param() <= name->get1Param();
    // The name's fractions meet the segment's parameters through the domain.
    const double nameLo = _percent2param(name, nameForward ? name->get0Param() : name->get1Param());
    const double nameHi = _percent2param(name, nameForward ? name->get1Param() : name->get0Param());
    // Swapped by the same flag as the parameters above, so each intersecting curve stays with its
    // own end.
    epKernel::Entity* nameLoCurve = nameForward ? name->getISect0() : name->getISect1();
    epKernel::Entity* nameHiCurve = nameForward ? name->getISect1() : name->getISect0();
    if (!atUpperEnd)
        return lo.isect.get() != nameLoCurve && nameLo > lo.param;
    return hi.isect.get() != nameHiCurve && hi.param > nameHi;
}

void RegionRepairKit::_getRelatedCurves(const CurveSet& in, CurveSet& out)
{
    out.insert(in.begin(), in.end());
}

void RegionRepairKit::debugDumpSegmentNameMatchHolder(const SegmentNameMatchHolder& h)
{
    // Prints the low 32 bits of an id as a signed number, so a large id can show as negative; a
    // null entity prints 0.
    auto id = [](const epKernel::Entity* e) { return static_cast<long>(e ? static_cast<int32_t>(e->getId()) : 0); };
    std::printf("SegmentMatchHolder\n");
    std::printf("goodName %d gotMatch %d SegmentName %ld \n", int(h.goodName), int(h.gotMatch), id(h.name));
    // The holder's segment is filled in by a matching stage on success, so without a match there
    // is none to print.
    if (!h.gotMatch) {
        std::printf("da is not meaningful ------  \n");
        std::printf("seg is not meaningful ------  \n");
        return;
    }
    const SegmentNameData& d = h.da;
    std::printf("da is: \n");
    std::printf("    base:%ld isec0:%ld  isec1:%ld\n", id(d.base), id(d.isec0), id(d.isec1));
    std::printf("    gotisec0:%d param:%f pt:%f %f %f along:%d tan0:%d\n", int(d.gotIsec0), d.pParam0, d.p0[0], d.p0[1],
                d.p0[2], int(d.along0), d.curveTan0);
    std::printf("    gotisec1:%d param:%f pt:%f %f %f along:%d tan1:%d\n", int(d.gotIsec1), d.pParam1, d.p1[0], d.p1[1],
                d.p1[2], int(d.along1), d.curveTan1);
    std::printf("    posSide %d biasParam:%f biasPt:%f %f %f \n", int(d.side), d.biasPercentParam, d.biasPoint[0],
                d.biasPoint[1], d.biasPoint[2]);
    std::printf("seg is: \n");
    std::printf("    baseCurve %ld \n", id(h.seg.baseCurve.get()));
    std::printf("    v0  isect:%ld valid:%d dir:%d param:%f\n", id(h.seg.v0.isect.get()), int(h.seg.v0.valid),
                int(h.seg.v0.dir), h.seg.v0.param);
    std::printf("    v1  isect:%ld valid:%d dir:%d param:%f\n", id(h.seg.v1.isect.get()), int(h.seg.v1.valid),
                int(h.seg.v1.dir), h.seg.v1.param);
}

void RegionRepairKit::debugDumpSegmentNameMatchList(const std::vector<SegmentNameMatchHolder>& holders)
{
    std::printf("\n");
    std::printf("dumping SegmentNameMatchHolder list - list size %d\n", static_cast<int>(holders.size()));
    for (size_t i = 0; i < holders.size(); ++i) {
        std::printf("SegmentNameMatchHolder %d -------", static_cast<int>(i));
        debugDumpSegmentNameMatchHolder(holders[i]);
        std::printf("\n");
    }
}

}  // namespace epCommonModel
