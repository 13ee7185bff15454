/*
 * Repairs the outer boundaries of invalid fill regions and keeps segment names tied to current
 * curves after curves are split or merged. For a repair, a region's names are matched to directed
 * pieces of the manager's curve segments, a closed loop is sought through them, and the loop is
 * named afresh, stored as the outer contour's repair names and evaluated. The curve edits take
 * another path: operators are refreshed, the names using their curves are gathered and rewritten,
 * and the curve-to-contour operators rebuild their inputs from those names. Both paths read a name
 * through its resolved twin when it has one. Searches over the group need setGroup first, which
 * also records the changed curves that getDomSubRegions starts from.
 */
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"

#include <algorithm>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/GapRepair.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/CommonModel/Fills/SegmentNames.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"

namespace epCommonModel {

bool ByEntityId::operator()(const epKernel::Entity* a, const epKernel::Entity* b) const
{
    // A null entity counts as id 0 and so sorts ahead of nonzero ids.
    const uint64_t x = a ? a->getId() : 0, y = b ? b->getId() : 0;
    // Ordering by id keeps a set's iteration order independent of memory addresses: id 7 comes
    // before id 12 wherever the two are allocated. The address decides only between equal ids.
    return x != y ? x < y : a < b;
}

RegionRepairKit::~RegionRepairKit() = default;

void RegionRepairKit::setGroup(epDC::DCGroup* group)
{
    m_group = group;
    // Cleared before the early return below, so a null group or one without a context leaves no
    // curves from the group set before.
    m_changedCurves.clear();
    epDC::DCEvaluationContext* context = group ? group->getDCEvaluationContext(nullptr, nullptr) : nullptr;
    if (!context)
        return;
    epDC::DCEvaluationContext::EntitySet::const_iterator begin, end;
    context->getTotalChanges(begin, end);
    for (auto it = begin; it != end; ++it) {
        const epKernel::Entity* changed = *it;
        if (!dynamic_cast<const NurbsCurve*>(changed))
            continue;
        // The change set holds const entities, so each changed curve is looked up again by id in
        // the group to get one that can be modified. An id that no longer yields a curve there is
        // passed over.
        if (auto* curve = dynamic_cast<NurbsCurve*>(group->getEntity(epKernel::EntityKey(changed->getId()))))
            m_changedCurves.insert(curve);
    }
}

// Forgets the results of earlier searches only; the group and its changed curves stay as setGroup
// left them.
void RegionRepairKit::clear()
{
    m_badRegions.clear();
    m_stillBadRegions.clear();
}

// Adds to the bad regions already held and returns the size of the whole set, not the number just
// added. A caller that wants a fresh count clears the set first, as repairAll does. Without a
// group the present size is returned.
int RegionRepairKit::findBadRegions()
{
    if (!m_group)
        return m_badRegions.size();
    kr::vector<epKernel::Entity*> regions;
    regionsOf(m_group, regions);
    for (epKernel::Entity* e : regions) {
        // This cast relies on regionsOf, whose filter admits only entities that pass a
        // dynamic_cast to Region.
        auto* region = static_cast<Region*>(e);
        if (region->getValid() || region->getKillMe())
            continue;
        if (RegionOperator* op = region->getRegionOperator())
            m_badRegions.insert(op);
    }
    return m_badRegions.size();
}

namespace {

bool repairKitIsRegion(const epKernel::Entity* e)
{
    return dynamic_cast<const Region*>(e) != nullptr;
}

}  // namespace

int RegionRepairKit::regionsOf(const epDC::DCGroup* group, kr::vector<epKernel::Entity*>& regions)
{
    regions.clear();
    return group ? group->getMembersOfKind(&repairKitIsRegion, regions) : 0;
}

bool RegionRepairKit::repairAll(CurveSegmentManager& manager)
{
    // Afresh each time: an operator repaired before, or deleted since, is
    // no longer bad.
    m_badRegions.clear();
    if (findBadRegions() <= 0)
        return false;
    epDC::DCGroup* group = (*m_badRegions.begin())->getDCGroup();
    // The set is not empty here, so its first operator can supply the context for all.
    // updateWithoutRepair raises the flag tested below while the manager updates, so a repair
    // requested in that time ends here, with the bad regions collected but no name changed.
    epDC::DCEvaluationContext* context = group ? group->getDCEvaluationContext(nullptr, nullptr) : nullptr;
    if (context && context->isNoRegionRepair())
        return false;
    repairTheseRegionsMDF(manager, m_badRegions);
    return false;
}

// Handles each operator on its own: gather its segments, look for a closed loop, name the loop,
// then give the names to the outer contour. An operator for which no loop is found keeps the names
// it had.
void RegionRepairKit::repairTheseRegionsMDF(CurveSegmentManager& manager, const OperatorSet& ops)
{
    // The repair reads the manager's segments, so it is not attempted while they are being updated
    // or while the manager is disabled.
    if (manager.isUpdating() || !manager.isEnabled())
        return;
    for (RegionOperator* op : ops) {
        kr::vector<DirectedSegment> segs;
        getSegmentsForOperator(manager, op, segs);
        VectorFillRegionMDF repair(segs, manager);
        kr::vector<DirectedSegment> loop;
        if (!repair.findRepairedContour(loop))
            continue;
        // One contour is built, with an empty list of inner loops, so the repair renames only the
        // outer boundary and holders has a single entry to use.
        std::vector<PlanerRegionFinder::VectorFillNUXContour> contours(1);
        PlanerRegionFinder::csmRegionToNuxRegion(loop, kr::vector<DirSegVec>(), contours[0]);
        std::vector<NUXContourNamesHolder> holders;
        kr::vector<SegmentName*> names;
        _nameNUXContours(contours, holders, names);
        if (!holders.empty()) {
            _fixRegion(holders[0], op);
            // Must follow _fixRegion: a new name counts as in use once a contour lists it, and
            // before that step the fresh names would be deleted as unused.
            cleanupSegmentNames(m_group, names);
        }
    }
}

int RegionRepairKit::getStillBadRegions(OperatorSet& out) const
{
    out = m_stillBadRegions;
    return out.size();
}

// Gathers a region's names and their base curves, from the repair names or the ordinary ones. The
// outputs are added to, not cleared, and the result is the size of the curve set: with an empty
// set, four names lying on three curves return 3. A name whose base is not a NurbsCurve is still
// listed, though it adds no curve. The holder appended gets the outer names only.
int RegionRepairKit::curvesOf(RegionOperator* op, bool repaired, CurveSet& curves,
                              kr::vector<SegmentName*>& outerNames, kr::vector<SegmentName*>& innerNames,
                              std::vector<RegionNamesHolder>& holders)
{
    Contour* outer = op ? op->getOuterContour() : nullptr;
    if (!outer)
        return curves.size();
    // These two lambdas must read the same list, since the count of one bounds the index of the
    // other.
    auto count = [repaired](Contour* c) { return repaired ? c->getNumRepairNames() : c->getNumNames(); };
    auto at = [repaired](Contour* c, int i) { return repaired ? c->getRepairSegment(i) : c->getSegment(i); };
    RegionNamesHolder holder;
    holder.rop = op;
    for (int i = 0; i < count(outer); ++i) {
        SegmentName* name = at(outer, i);
        if (!name)
            continue;
        outerNames.push_back(name);
        if (auto* base = dynamic_cast<NurbsCurve*>(name->getBaseCurve()))
            curves.insert(base);
        holder.names.insert(name);
    }
    holders.push_back(holder);
    for (int k = 0; k < op->getNumInnerContours(); ++k) {
        Contour* inner = op->getInnerContour(k);
        if (!inner)
            continue;
        for (int i = 0; i < count(inner); ++i) {
            SegmentName* name = at(inner, i);
            if (!name)
                continue;
            innerNames.push_back(name);
            if (auto* base = dynamic_cast<NurbsCurve*>(name->getBaseCurve()))
                curves.insert(base);
        }
    }
    return curves.size();
}

int RegionRepairKit::getCurvesForRegion(RegionOperator* op, CurveSet& curves, kr::vector<SegmentName*>& outerNames,
                                        kr::vector<SegmentName*>& innerNames, std::vector<RegionNamesHolder>& holders)
{
    return curvesOf(op, false, curves, outerNames, innerNames, holders);
}

int RegionRepairKit::getRepairedCurvesForRegion(RegionOperator* op, CurveSet& curves,
                                                kr::vector<SegmentName*>& outerNames,
                                                kr::vector<SegmentName*>& innerNames,
                                                std::vector<RegionNamesHolder>& holders)
{
    return curvesOf(op, true, curves, outerNames, innerNames, holders);
}

// Turns the outer contour's names into directed segments, name by name in contour order. Repair
// names are preferred; the ordinary names are read only when the repair names contribute no curve
// at all.
bool RegionRepairKit::getSegmentsForOperator(CurveSegmentManager& manager, RegionOperator* op,
                                             kr::vector<DirectedSegment>& segs)
{
    CurveSet curves;
    kr::vector<SegmentName*> outerNames, innerNames;
    std::vector<RegionNamesHolder> holders;
    if (getRepairedCurvesForRegion(op, curves, outerNames, innerNames, holders) == 0)
        getCurvesForRegion(op, curves, outerNames, innerNames, holders);
    Contour* outer = op ? op->getOuterContour() : nullptr;
    if (!outer)
        return true;
    for (int k = 0; k < outerNames.size(); ++k) {
        SegmentName* name = outerNames[k];
        // The directions stored with a repair win over the ordinary ones. With neither, there is
        // no way to tell which side of the curve the region lies on, so the name yields no
        // segments.
        bool forward = true;
        if (outer->gotRepairedDirs())
            forward = outer->getRepairedDir(k);
        else if (outer->gotDirs())
            forward = outer->getDir(k);
        else
            continue;
        if (!name->getBaseCurve())
            continue;
        // The match fills data with a curve and a pair of fractions, and the steps below use these
        // rather than the name's own, so the segments are looked up on the matched curve.
        SegmentNameData data;
        robustMatch(name, data);
        const CurveOcc occ = manager.getCurveOccForCurve(data.base);
        CurveSegments* segments = occ.getEntity() ? manager.getSegments(occ) : nullptr;
        if (!segments)
            continue;
        const kr::vector<kr::Reference<UseUseCurveSegmentData>>& list = segments->getUseUseSegments();
        // A curve run backwards is walked from its last segment to its first, so that pieces come
        // in the order of travel: segments s0, s1, s2 are offered as s2, s1, s0, each directed
        // false.
        if (forward)
            for (int i = 0; i < list.size(); ++i)
                collectSegment(manager, data, DirectedSegment(list[i].get(), true), segs);
        else
            for (int i = list.size() - 1; i >= 0; --i)
                collectSegment(manager, data, DirectedSegment(list[i].get(), false), segs);
    }
    return true;
}

// Adds seg only if it is new to the list, has a loop on its left and lies wholly inside the
// stretch described by data.
void RegionRepairKit::collectSegment(CurveSegmentManager& manager, const SegmentNameData& data, DirectedSegment seg,
                                     kr::vector<DirectedSegment>& segs)
{
    const UseUseCurveSegmentData* piece = seg.getUseUseCurveSegmentData();
    if (!piece)
        return;
    // Two names may cover the same piece of a curve. Equality is that of DirectedSegment, and a
    // repeat would offer the same piece twice to the loop search.
    for (const DirectedSegment& s : segs)
        if (s == seg)
            return;
    // Only the existence of the loop matters; its contents are discarded.
    DirSegVec loop;
    if (!manager.findLoopOnLeftOfDirSeg(seg, loop))
        return;
    // The name's fractions meet the segment's parameters through the
    // curve's domain.
    const double a0 = piece->getParam0(), a1 = piece->getParam1();
    const double b0 = paramOf(data.base, data.pParam0), b1 = paramOf(data.base, data.pParam1);
    // Taking min and max makes the test independent of the direction of either range. A name
    // running from 0.8 to 0.2 keeps a segment from 0.3 to 0.5, but drops one from 0.1 to 0.3,
    // which sticks out below 0.2. There is no tolerance: equal ends pass and the slightest
    // overhang fails.
    if (std::min(b0, b1) <= std::min(a0, a1) && std::max(b0, b1) >= std::max(a0, a1))
        segs.push_back(seg);
}

// Creates a new name for each segment that has a base curve. Each contour gets one holder in the
// same order, and names collects every name made, so that cleanupSegmentNames can later delete
// those no contour took up.
int RegionRepairKit::_nameNUXContours(const std::vector<PlanerRegionFinder::VectorFillNUXContour>& contours,
                                      std::vector<NUXContourNamesHolder>& holders, kr::vector<SegmentName*>& names)
{
    auto nameOf = [&](const PlanerRegionFinder::VectorFillNUXSegment& s) -> SegmentName* {
        NurbsCurve* base = s.baseCurve.get();
        if (!base)
            return nullptr;
        // The halfway parameter gives a point inside the segment besides its two ends: ends at 0.2
        // and 0.6 pass 0.4.
        SegmentName* made = nameSegmentForceParam(base, s.v0.isect.get(), s.v0.param, s.v1.isect.get(), s.v1.param,
                                                  (s.v0.param + s.v1.param) / 2);
        if (!made)
            return nullptr;
        SegmentNameData data;
        name2Data(made, data);
        // The twin is filled at once with the name's own data, so code that prefers the twin reads
        // the same curves and fractions as the name holds.
        data2Name(made->findOrCreateResolvedName(), data);
        names.push_back(made);
        return made;
    };
    for (const PlanerRegionFinder::VectorFillNUXContour& contour : contours) {
        NUXContourNamesHolder holder;
        for (const PlanerRegionFinder::VectorFillNUXSegment& s : contour.outer.segments)
            if (SegmentName* n = nameOf(s))
                holder.outerNames.push_back(n);
        for (const PlanerRegionFinder::VectorFillNUXLoop& loop : contour.inner) {
            kr::vector<SegmentName*> list;
            for (const PlanerRegionFinder::VectorFillNUXSegment& s : loop.segments)
                if (SegmentName* n = nameOf(s))
                    list.push_back(n);
            // Pushed even when empty, which keeps innerNames in step with contour.inner by index.
            holder.innerNames.push_back(list);
        }
        holders.push_back(holder);
    }
    return names.size();
}

// Replaces the outer contour's whole repair list and leaves its ordinary names alone; the holder's
// inner names are not used. The names have to be in place before the evaluation, because that is
// when they are resolved into boundaries.
void RegionRepairKit::_fixRegion(const NUXContourNamesHolder& holder, RegionOperator* op)
{
    Contour* outer = op ? op->getOuterContour() : nullptr;
    if (!outer)
        return;
    outer->removeAllRepairNames();
    for (SegmentName* n : holder.outerNames)
        outer->addRepairSegName(n);
    epDC::DCGroup* group = op->getDCGroup();
    op->evaluate(group ? group->getDCEvaluationContext(nullptr, nullptr) : nullptr);
    op->forceModification();
}

// Deletes those of the given names that no contour lists, looking only at contours reachable from
// the names' base curves. The result counts deleted entities, twins included: two unused names
// with a twin each return 4.
int RegionRepairKit::cleanupSegmentNames(epDC::DCGroup*, const kr::vector<SegmentName*>& names)
{
    std::unordered_map<SegmentName*, bool> inUse;
    // Deletion in the order the names were given.
    std::vector<SegmentName*> order;
    CurveSet curves;
    for (SegmentName* n : names) {
        // Nulls and repeats are dropped here, so no given name enters the deletion order twice.
        if (!n || inUse.count(n))
            continue;
        inUse[n] = false;
        order.push_back(n);
        if (auto* base = dynamic_cast<NurbsCurve*>(n->getBaseCurve()))
            curves.insert(base);
    }
    // Sorted by id, so the contours are visited in an order that does not depend on addresses.
    std::set<Contour*, ByEntityId> contours;
    for (NurbsCurve* c : curves) {
        kr::vector<CurveToContourOperator*> ops;
        CurveToContourOperator::getOperatorsForEntity(c, ops);
        for (CurveToContourOperator* op : ops)
            if (Contour* contour = op->getContour())
                contours.insert(contour);
    }
    // Only names whose base curve is gone leave the names lists: a free end
    // has no bounding curve and is still a good name.
    for (Contour* contour : contours) {
        // Dead names are collected first and removed afterwards, since removing them inside the
        // indexed loop could shift the entries still to be visited.
        std::vector<SegmentName*> dead;
        for (int i = 0; i < contour->getNumNames(); ++i)
            if (SegmentName* n = contour->getSegment(i))
                if (!n->getBaseCurve())
                    dead.push_back(n);
        for (SegmentName* n : dead)
            contour->removeSegName(n);
    }
    // Runs after the removal, so a name just dropped counts as in use only if a repair list still
    // holds it. Names that were not given may gain an entry in inUse as well, without effect,
    // because deletion walks order alone.
    for (Contour* contour : contours) {
        for (int i = 0; i < contour->getNumNames(); ++i)
            if (SegmentName* n = contour->getSegment(i))
                inUse[n] = true;
        for (int i = 0; i < contour->getNumRepairNames(); ++i)
            if (SegmentName* n = contour->getRepairSegment(i))
                inUse[n] = true;
    }
    kr::vector<epKernel::Entity*> doomed;
    for (SegmentName* n : order) {
        if (inUse[n])
            continue;
        doomed.push_back(n);
        // The twin is deleted together with its owner.
        if (SegmentName* resolved = n->getResolvedName())
            doomed.push_back(resolved);
    }
    if (!doomed.empty())
        epDC::DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
    return doomed.size();
}

// Adds to ops the region operators reached through contours used as outer boundaries. The lookup
// does not go through inner contours, so a curve that bounds only a hole contributes nothing.
int RegionRepairKit::getRegionOpForCurve(NurbsCurve* curve, OperatorSet& ops)
{
    kr::vector<CurveToContourOperator*> c2c;
    CurveToContourOperator::getOperatorsForEntity(curve, c2c);
    for (CurveToContourOperator* op : c2c)
        if (RegionOperator* r = RegionOperator::getOperatorForOuterContour(op->getContour()))
            ops.insert(r);
    return ops.size();
}

// Adds every region operator of the group that is not in known, and returns the size of the whole
// output set.
int RegionRepairKit::findCandidateRegionOps(const OperatorSet& known, OperatorSet& out)
{
    if (!m_group)
        return out.size();
    kr::vector<epKernel::Entity*> members;
    m_group->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (RegionOperator* op = RegionOperator::getAsRegionOperator(e))
            if (!known.count(op))
                out.insert(op);
    return out.size();
}

// Divides the group's regions by whether a changed curve bounds them from outside. If the changed
// curves lead only to R1 out of R1, R2 and R3, touched gets R1 and others gets R2 and R3. When
// touched is empty, others is not filled, and the scan of the whole group is spared.
void RegionRepairKit::getDomSubRegions(kr::vector<Region*>& touched, kr::vector<Region*>& others)
{
    OperatorSet s;
    for (NurbsCurve* c : m_changedCurves)
        getRegionOpForCurve(c, s);
    for (RegionOperator* op : s)
        if (Region* r = op->getRegion())
            touched.push_back(r);
    if (touched.empty())
        return;
    OperatorSet c;
    findCandidateRegionOps(s, c);
    for (RegionOperator* op : c)
        if (Region* r = op->getRegion())
            others.push_back(r);
}

void RegionRepairKit::debugDumpRegionNamesHolder(const RegionNamesHolder& holder)
{
    std::printf("\n");
    // Ids are narrowed to 32 bits for printing, so a larger id does not show its full value. A
    // missing operator prints as 0.
    std::printf("RegionNamesHolder rop:%ld assgned:%d score:%d num names:%d\n",
                static_cast<long>(holder.rop ? static_cast<int32_t>(holder.rop->getId()) : 0), int(holder.assigned),
                holder.score, static_cast<int>(holder.names.size()));
    std::printf("   names: ");
    for (SegmentName* n : holder.names)
        std::printf("%ld ", static_cast<long>(static_cast<int32_t>(n->getId())));
    std::printf("\n");
}

void RegionRepairKit::debugDumpRegionNamesHolderList(const std::vector<RegionNamesHolder>& holders)
{
    std::printf("\n");
    std::printf("dumping RegionNamesHolder list - list size %d\n", static_cast<int>(holders.size()));
    for (size_t i = 0; i < holders.size(); ++i) {
        std::printf("RegionNamesHolder %d -------", static_cast<int>(i));
        debugDumpRegionNamesHolder(holders[i]);
    }
    std::printf("\n");
}

void RegionRepairKit::debugDumpNUXContourNamesHolder(NUXContourNamesHolder& holder)
{
    for (SegmentName* n : holder.outerNames)
        n->debugDump();
    for (const kr::vector<SegmentName*>& list : holder.innerNames)
        for (SegmentName* n : list)
            n->debugDump();
}

void RegionRepairKit::debugDumpContoursForName(const SegmentName* name)
{
    std::printf("-----------------dumping contours for name -------\n");
    kr::vector<CurveToContourOperator*> ops;
    CurveToContourOperator::getOperatorsForEntity(name ? name->getBaseCurve() : nullptr, ops);
    for (CurveToContourOperator* op : ops) {
        if (Contour* c = op->getContour())
            c->debugDump();
        std::printf("\n");
    }
    std::printf("-------------end dumping contours for name -------\n");
}

}  // namespace epCommonModel

// ---- names after curve edits ---------------------------------------------------

namespace epCommonModel {

namespace {

epDC::DCEvaluationContext* contextOf(KCurveOperator* op)
{
    epDC::DCGroup* group = op ? op->getDCGroup() : nullptr;
    return group ? group->getDCEvaluationContext(nullptr, nullptr) : nullptr;
}

// Evaluates the operator on the spot, because the callers read its curves straight afterwards and
// cannot wait for a later pass over the graph.
void refresh(KCurveOperator* op)
{
    if (!op)
        return;
    op->evaluate(contextOf(op));
    op->forceModification();
}

// The manager brought up to date without starting a region repair.
void updateWithoutRepair(CurveSegmentManager& manager, epDC::DCEvaluationContext* context)
{
    // The former setting is restored at the end, so a hold already placed by a caller outlives
    // this update.
    const bool saved = context ? context->isNoRegionRepair() : false;
    if (context)
        context->setNoRegionRepair(true);
    // New curves are cut over more than one pass; the names below read the
    // finished segments.
    manager.update();
    // At most four further updates, five in all, so a manager that stays dirty cannot hold the
    // loop forever.
    for (int i = 0; i < 4 && manager.isDirty(); ++i)
        manager.update();
    if (context)
        context->setNoRegionRepair(saved);
}

// Projects the point to a curve parameter and converts that to the fraction form in which names
// store their ends. A null curve gives 0.
double fractionOnCurve(const NurbsCurve* curve, const krLinear::Point& q)
{
    return curve ? fractionOf(curve, curve->project(q)) : 0.0;
}

// The curve crossing at one end of a topological segment; null at a free end.
NurbsCurve* crossingCurveAt(CurveIntersectionUse* use)
{
    CurveIntersectionUse* partner = nullptr;
    // A use reported as its own partner also counts as having no crossing.
    if (!use || !use->getCrossingUse(partner) || !partner || partner == use)
        return nullptr;
    return partner->getCurveOcc().getEntity();
}

// The topological segments of the first kept curve, then of each added one.
template <class Test>
bool firstSegment(CurveSegmentManager& manager, const kr::vector<NurbsCurve*>& kept,
                  const kr::vector<NurbsCurve*>& added, Test test, UseUseCurveSegmentData*& out)
{
    // Reset first, so a failed search leaves null rather than the result of an earlier one.
    out = nullptr;
    if (kept.empty())
        return false;
    kr::vector<NurbsCurve*> order;
    order.push_back(kept[0]);
    for (NurbsCurve* c : added)
        order.push_back(c);
    for (int k = 0; k < order.size(); ++k) {
        const CurveOcc occ = manager.getCurveOccForCurve(order[k]);
        CurveSegments* segments = occ.getEntity() ? manager.getSegments(occ) : nullptr;
        // The first kept curve must have segments or the search fails outright, while an added
        // curve without them is merely passed over.
        if (!segments) {
            if (k == 0)
                return false;
            continue;
        }
        for (const kr::Reference<UseUseCurveSegmentData>& s : segments->getUseUseSegments()) {
            // The first match ends the search, so a segment on the kept curve wins over an equally
            // fitting one on an added curve.
            if (test(crossingCurveAt(s->getIntersectionUse0()), crossingCurveAt(s->getIntersectionUse1()))) {
                out = s.get();
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Treats all the operators as one group: the first supplies the kept curves and the others the
// added ones.
void RegionRepairKit::replaceCurves(CurveSegmentManager& manager, const kr::vector<KCurveOperator*>& ops)
{
    if (ops.empty())
        return;
    kr::vector<kr::vector<KCurveOperator*>> groups;
    groups.push_back(ops);
    replaceGroupCurves(manager, groups);
}

// Works in three stages: refresh every operator of every group, update the manager once, then
// rewrite names group by group. All curves must be current before the update, since a name in one
// group may be bounded by a curve from another. If a curve is split into operators K, A and B, the
// group is {K, A, B}: kept holds the curves of K, added those of A and B.
void RegionRepairKit::replaceGroupCurves(CurveSegmentManager& manager,
                                         const kr::vector<kr::vector<KCurveOperator*>>& groups)
{
    KCurveOperator* last = nullptr;
    for (const kr::vector<KCurveOperator*>& ops : groups)
        for (KCurveOperator* op : ops) {
            refresh(op);
            if (op)
                last = op;
        }
    if (!last)
        return;
    updateWithoutRepair(manager, contextOf(last));
    for (const kr::vector<KCurveOperator*>& ops : groups) {
        if (ops.empty() || !ops[0])
            continue;
        Curves kept, added;
        ops[0]->getNurbsCurves(kept);
        for (int i = 1; i < ops.size(); ++i) {
            if (!ops[i])
                continue;
            Curves more;
            ops[i]->getNurbsCurves(more);
            for (NurbsCurve* c : more)
                added.push_back(c);
        }
        // Names come first, because fixupInputs derives an operator's curve inputs from them.
        _updateNames(manager, kept, added);
        _updateCurve2ContpourOps(kept);
    }
}

void RegionRepairKit::_updateNames(CurveSegmentManager& manager, const Curves& kept, const Curves& added)
{
    kr::vector<SegmentName*> names;
    _getNamesForCurves(kept, names);
    // Names read their resolved twins: a twin in the list is updated after
    // its owner, or the owner would read the twin's new curves and keep its
    // old ones.
    for (int pass = 0; pass < 2; ++pass)
        for (SegmentName* n : names)
            if ((n->getResolvedName() != nullptr) == (pass == 0))
                _upDateName(manager, n, kept, added);
}

// Reads curves and fractions from the twin if there is one but writes to the name itself. The base
// curve is chosen anew only if it was a kept curve, and each bounding curve only if it was one;
// whatever finds no replacement stays as it is.
void RegionRepairKit::_upDateName(CurveSegmentManager& manager, SegmentName* name, const Curves& kept,
                                  const Curves& added)
{
    if (!name)
        return;
    SegmentName* better = getBetterName(name);
    auto* base = dynamic_cast<NurbsCurve*>(better->getBaseCurve());
    if (!base)
        return;
    auto* start = dynamic_cast<NurbsCurve*>(better->getISect0());
    auto* end = dynamic_cast<NurbsCurve*>(better->getISect1());
    if (_CurveIsInList(base, kept)) {
        UseUseCurveSegmentData* seg = nullptr;
        // A segment bounded by both of the name's curves is the surest match. One shared bounding
        // curve is accepted next, for instance when the new cut has changed the other end.
        if (!_getSegmentWithTheseIsectors(manager, start, end, kept, added, seg) || !seg || !seg->getBaseCurve())
            _getSegmentWithOneOfTheseIsectors(manager, start, end, kept, added, seg);
        if (seg && seg->getBaseCurve())
            name->setBaseCurve(seg->getBaseCurve());
    }
    const double f0 = better->get0Param(), f1 = better->get1Param();
    NurbsCurve* found = nullptr;
    // The replacement crossing must lie on the same side of the opposite end as before. With f0 =
    // 0.2 and f1 = 0.7, f0 > f1 is false, so the new start is sought below 0.7 as near as possible
    // to 0.2, and the new end above 0.2 as near as possible to 0.7.
    if (_CurveIsInList(start, kept) && _getSegmentWithThisIsectParam(manager, base, f1, f0, f0 > f1, kept, added, found))
        name->setISect0(found);
    found = nullptr;
    if (_CurveIsInList(end, kept) && _getSegmentWithThisIsectParam(manager, base, f0, f1, f1 > f0, kept, added, found))
        name->setISect1(found);
}

// Either orientation matches, but both ends must be crossed: a segment with a free end is refused,
// and a null c0 or c1 matches nothing.
bool RegionRepairKit::_getSegmentWithTheseIsectors(CurveSegmentManager& manager, NurbsCurve* c0, NurbsCurve* c1,
                                                   Curves kept, Curves added, UseUseCurveSegmentData*& out)
{
    // Bounded by the start curve at one end and the end curve at the other.
    return firstSegment(
        manager, kept, added,
        [&](NurbsCurve* a, NurbsCurve* b) { return a && b && ((a == c0 && b == c1) || (a == c1 && b == c0)); }, out);
}

bool RegionRepairKit::_getSegmentWithOneOfTheseIsectors(CurveSegmentManager& manager, NurbsCurve* c0, NurbsCurve* c1,
                                                        Curves kept, Curves added, UseUseCurveSegmentData*& out)
{
    return firstSegment(
        manager, kept, added,
        [&](NurbsCurve* a, NurbsCurve* b) {
            // The null checks keep a free end of the segment from matching a name's own missing
            // bounding curve.
            return (a && (a == c0 || a == c1)) || (b && (b == c0 || b == c1));
        },
        out);
}

// Among the crossings on curve made by the first kept curve or an added one, finds the nearest to
// here on the required side of other. With other at 0.7, here at 0.2 and upward false, crossings
// at 0.1, 0.25 and 0.8 leave the first two, and 0.25 wins by a distance of 0.05 to 0.1. When
// nothing qualifies, out is left untouched.
bool RegionRepairKit::_getSegmentWithThisIsectParam(CurveSegmentManager& manager, NurbsCurve* curve, double other,
                                                    double here, bool upward, Curves kept, Curves added,
                                                    NurbsCurve*& out)
{
    const CurveOcc occ = manager.getCurveOccForCurve(curve);
    CurveSegments* segments = occ.getEntity() ? manager.getSegments(occ) : nullptr;
    if (!segments)
        return false;
    // The name's fractions meet the segments' parameters through the domain.
    const double otherT = paramOf(curve, other), hereT = paramOf(curve, here);
    // The largest finite double, so any ordinary first distance beats it.
    double best = 1.7976931348623157e308;
    bool found = false;
    auto candidate = [&](NurbsCurve* c) {
        return c && ((!kept.empty() && c == kept[0]) || _CurveIsInList(c, added));
    };
    for (int i = 0; i < segments->getNumSegments(); ++i) {
        CurveSegmentData* data = segments->getCurveSegment(i)->getCurveSegmentData();
        if (!data)
            continue;
        const std::pair<NurbsCurve*, double> ends[2] = {{data->getIntersectCurve0(), data->getParam0()},
                                                         {data->getIntersectCurve1(), data->getParam1()}};
        for (const auto& e : ends) {
            if (!candidate(e.first) || !(upward ? e.second > otherT : e.second < otherT))
                continue;
            // The strict comparison keeps the first crossing met on a tie.
            if (std::fabs(e.second - hereT) < best) {
                best = std::fabs(e.second - hereT);
                found = true;
                out = e.first;
            }
        }
    }
    return found;
}

// Only the surviving operator is evaluated again. The absorbed one's curves are read as they
// stand, because they serve to find the names that must move.
void RegionRepairKit::mergeCurves(KCurveOperator* kept, KCurveOperator* absorbed)
{
    if (!kept || !absorbed)
        return;
    refresh(kept);
    Curves k, a;
    kept->getNurbsCurves(k);
    absorbed->getNurbsCurves(a);
    _updateMergeNames(k, a);
    // The contours that used the absorbed curves are still found through them here, and their
    // inputs are then rebuilt from the names just moved.
    _updateCurve2ContpourOps(a);
}

// Three passes in a fixed order. Names not bounded by an absorbed curve are placed again on their
// refreshed base. Next, a kept name that ended at an absorbed curve is joined with the name on
// that curve. Last, whatever still uses an absorbed curve moves to the nearest kept one.
void RegionRepairKit::_updateMergeNames(const Curves& kept, const Curves& absorbed)
{
    kr::vector<SegmentName*> names;
    _getNamesForCurves(kept, names);
    for (SegmentName* n : names) {
        SegmentName* b = getBetterName(n);
        // Names ending at an absorbed curve are left to the two later passes, which change those
        // ends.
        if (_entIsInCurveList(b->getISect0(), absorbed) || _entIsInCurveList(b->getISect1(), absorbed))
            continue;
        auto* c = dynamic_cast<NurbsCurve*>(b->getBaseCurve());
        // A name without base curve has nothing to be dropped onto; the
        // other names still follow the merge.
        if (!c)
            continue;
        krLinear::Point q0, q1;
        // The curve may have a new shape, so the stored points are projected onto it and the
        // fractions measured again; the old fractions could mean other places.
        _dropPoints(c, b->get0Point(), b->get1Point(), q0, q1);
        n->set0Point(q0);
        n->set1Point(q1);
        n->set0Param(fractionOnCurve(c, q0));
        n->set1Param(fractionOnCurve(c, q1));
    }
    std::vector<std::pair<SegmentName*, SegmentName*>> pairs;
    // The pairs are collected in full before any is joined, because joining changes the bounding
    // curves by which they are recognised.
    _getMergedPairs(kept, absorbed, pairs);
    for (const auto& pq : pairs) {
        SegmentName* p = pq.first;
        SegmentName* bp = getBetterName(p);
        SegmentName* bq = getBetterName(pq.second);
        auto* c = dynamic_cast<NurbsCurve*>(p->getBaseCurve());
        auto* x = dynamic_cast<NurbsCurve*>(bq->getBaseCurve());
        // The end of the absorbed name that touches the kept curve vanishes and its far end takes
        // over. Say p runs on K from A to X and q on X from K to B. Then q starts at K, so its far
        // end is its end, at B. As p starts at A and not at X, its end is moved to B, and p now
        // runs from A to B.
        const bool farIsEnd = bq->getISect0() == bp->getBaseCurve();
        const krLinear::Point farPoint = farIsEnd ? bq->get1Point() : bq->get0Point();
        epKernel::Entity* farCurve = farIsEnd ? bq->getISect1() : bq->getISect0();
        if (bp->getISect0() == x) {
            p->set0Point(farPoint);
            p->set0Param(fractionOnCurve(c, farPoint));
            if (farCurve)
                p->setISect0(farCurve);
            // The end that stays also gets a new fraction, since it is measured on the refreshed
            // curve.
            p->set1Param(fractionOnCurve(c, bp->get1Point()));
        } else {
            p->set1Point(farPoint);
            p->set1Param(fractionOnCurve(c, farPoint));
            if (farCurve)
                p->setISect1(farCurve);
            p->set0Param(fractionOnCurve(c, bp->get0Point()));
        }
        // The joined name now covers this stretch, so the absorbed one leaves the contour lists.
        _removeMergedCurve(x, pq.second);
    }
    names.clear();
    // Gathered again because the joins above may have replaced bounding curves, so some names no
    // longer involve an absorbed curve.
    _getNamesForCurves(absorbed, names);
    for (SegmentName* n : names) {
        SegmentName* b = getBetterName(n);
        auto* y = dynamic_cast<NurbsCurve*>(b->getBaseCurve());
        if (!y)
            continue;
        const krLinear::Point p0 = b->get0Point(), p1 = b->get1Point();
        // The nearest surviving curve; the later one on ties.
        auto nearest = [&](auto distance) {
            // Null is returned only when kept is empty. A curve that cannot be evaluated measures
            // as the largest double, so it loses to one that can, yet it is still picked when
            // there is no other.
            NurbsCurve* best = nullptr;
            double d = 0.0;
            for (NurbsCurve* s : kept) {
                const double here = distance(s);
                if (!best || here <= d) {
                    best = s;
                    d = here;
                }
            }
            return best;
        };
        NurbsCurve* moved = nullptr;
        krLinear::Point q0 = p0, q1 = p1;
        if (_CurveIsInList(y, absorbed)) {
            // Both ends count together: distances of 1 and 3 add up to 4 and lose to distances of
            // 2 and 1, which add up to 3.
            moved = nearest([&](NurbsCurve* s) {
                krLinear::Point a, b2;
                return _dropPoint(s, p1, b2) + _dropPoint(s, p0, a);
            });
            if (moved) {
                _dropPoint(moved, p0, q0);
                _dropPoint(moved, p1, q1);
                n->setBaseCurve(moved);
                n->set0Point(q0);
                n->set1Point(q1);
                n->set0Param(fractionOnCurve(moved, q0));
                n->set1Param(fractionOnCurve(moved, q1));
            }
        }
        // Fractions belong to the base curve, so they are measured on the new base if the name
        // moved and on the old one if only a bounding curve was absorbed.
        NurbsCurve* on = moved ? moved : y;
        if (_entIsInCurveList(b->getISect0(), absorbed)) {
            if (NurbsCurve* s = nearest([&](NurbsCurve* c) {
                    krLinear::Point q;
                    return _dropPoint(c, p0, q);
                })) {
                n->setISect0(s);
                // Only the bounding curve is exchanged here. The point is the one already dropped
                // onto the new base, or the stored one if the base did not change.
                n->set0Point(q0);
                n->set0Param(fractionOnCurve(on, q0));
            }
        }
        if (_entIsInCurveList(b->getISect1(), absorbed)) {
            if (NurbsCurve* s = nearest([&](NurbsCurve* c) {
                    krLinear::Point q;
                    return _dropPoint(c, p1, q);
                })) {
                n->setISect1(s);
                n->set1Point(q1);
                n->set1Param(fractionOnCurve(on, q1));
            }
        }
    }
}

// Pairs a name on a kept curve with a name on the absorbed curve that bounds it. The tests look at
// the resolved twins, but the pair holds the names themselves, so later writes reach those.
void RegionRepairKit::_getMergedPairs(const Curves& kept, const Curves& absorbed,
                                      std::vector<std::pair<SegmentName*, SegmentName*>>& pairs)
{
    kr::vector<SegmentName*> ps, qs;
    _getNamesForBaseCurves(kept, ps);
    _getNamesForBaseCurves(absorbed, qs);
    for (SegmentName* p : ps) {
        SegmentName* bp = getBetterName(p);
        epKernel::Entity* s0 = bp->getISect0();
        epKernel::Entity* s1 = bp->getISect1();
        const bool s0In = _entIsInCurveList(s0, absorbed), s1In = _entIsInCurveList(s1, absorbed);
        if (!s0In && !s1In)
            continue;
        for (SegmentName* q : qs) {
            epKernel::Entity* qb = getBetterName(q)->getBaseCurve();
            if ((s0In && qb == s0) || (s1In && qb == s1)) {
                pairs.emplace_back(p, q);
                // A kept name is paired with the first match only, though one absorbed name may
                // appear in several pairs.
                break;
            }
        }
    }
}

// Takes the name out of the contours' lists but does not delete the name itself.
void RegionRepairKit::_removeMergedCurve(NurbsCurve* curve, SegmentName* name)
{
    kr::vector<CurveToContourOperator*> ops;
    CurveToContourOperator::getOperatorsForEntity(curve, ops);
    for (CurveToContourOperator* op : ops)
        if (Contour* c = op->getContour())
            c->removeSegName(name);
}

void RegionRepairKit::_updateCurve2ContpourOps(const Curves& curves)
{
    for (NurbsCurve* c : curves) {
        kr::vector<CurveToContourOperator*> ops;
        // The operators are copied to a list before the loop, since fixupInputs changes the very
        // links this lookup follows.
        CurveToContourOperator::getOperatorsForEntity(c, ops);
        for (CurveToContourOperator* op : ops)
            op->fixupInputs();
    }
}

// Repeats are kept: a name tied to two of the curves can appear twice, so callers must tolerate
// handling it again.
int RegionRepairKit::_getNamesForCurves(const Curves& curves, kr::vector<SegmentName*>& out)
{
    out.clear();
    for (NurbsCurve* c : curves) {
        kr::vector<SegmentName*> some;
        SegmentName::getAllNamesForCurve(c, some);
        for (SegmentName* n : some)
            out.push_back(n);
    }
    return out.size();
}

int RegionRepairKit::_getNamesForBaseCurves(const Curves& curves, kr::vector<SegmentName*>& out)
{
    out.clear();
    for (NurbsCurve* c : curves) {
        kr::vector<SegmentName*> some;
        SegmentName::getBaseNamesForCurve(c, some);
        for (SegmentName* n : some)
            out.push_back(n);
    }
    return out.size();
}

bool RegionRepairKit::_CurveIsInList(const NurbsCurve* curve, const Curves& list)
{
    for (NurbsCurve* c : list)
        if (c == curve)
            return true;
    return false;
}

// A null entity or one that is not a NurbsCurve fails the cast and is reported as not in the list,
// so free ends need no check by the caller.
bool RegionRepairKit::_entIsInCurveList(const epKernel::Entity* e, const Curves& list)
{
    const auto* c = dynamic_cast<const NurbsCurve*>(e);
    return c && _CurveIsInList(c, list);
}

// The twin, where present, holds the resolved curves and fractions and is preferred. A null name
// gives null.
SegmentName* RegionRepairKit::getBetterName(SegmentName* name)
{
    SegmentName* resolved = name ? name->getResolvedName() : nullptr;
    return resolved ? resolved : name;
}

// Projects p onto the curve, stores the point found in q and returns how far it moved, which
// serves as the measure of nearness.
double RegionRepairKit::_dropPoint(const NurbsCurve* curve, const krLinear::Point& p, krLinear::Point& q)
{
    // Set first, so on a null or invalid curve the caller gets its own point back along with the
    // largest double as the distance.
    q = p;
    if (!curve || !curve->isValid())
        return 1.7976931348623157e308;
    curve->evalPoint(curve->project(p), q);
    return (q - p).length();
}

double RegionRepairKit::_dropPoints(const NurbsCurve* curve, const krLinear::Point& p0, const krLinear::Point& p1,
                                    krLinear::Point& q0, krLinear::Point& q1)
{
    return _dropPoint(curve, p0, q0) + _dropPoint(curve, p1, q1);
}

}  // namespace epCommonModel
