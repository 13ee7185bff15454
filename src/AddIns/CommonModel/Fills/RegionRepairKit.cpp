#include "AddIns/CommonModel/Fills/RegionRepairKit.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>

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
    const uint64_t x = a ? a->getId() : 0, y = b ? b->getId() : 0;
    return x != y ? x < y : a < b;
}

RegionRepairKit::~RegionRepairKit() = default;

void RegionRepairKit::setGroup(epDC::DCGroup* group)
{
    m_group = group;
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
        if (auto* curve = dynamic_cast<NurbsCurve*>(group->getEntity(epKernel::EntityKey(changed->getId()))))
            m_changedCurves.insert(curve);
    }
}

void RegionRepairKit::clear()
{
    m_badRegions.clear();
    m_stillBadRegions.clear();
}

int RegionRepairKit::findBadRegions()
{
    if (!m_group)
        return m_badRegions.size();
    kr::vector<epKernel::Entity*> members;
    m_group->getAllMembers(members);
    for (epKernel::Entity* e : members) {
        Region* region = Region::getAsRegion(e);
        if (!region || region->getValid() || region->getKillMe())
            continue;
        if (RegionOperator* op = region->getRegionOperator())
            m_badRegions.insert(op);
    }
    return m_badRegions.size();
}

bool RegionRepairKit::repairAll(CurveSegmentManager& manager)
{
    // Afresh each time: an operator repaired before, or deleted since, is
    // no longer bad.
    m_badRegions.clear();
    if (findBadRegions() <= 0)
        return false;
    epDC::DCGroup* group = (*m_badRegions.begin())->getDCGroup();
    epDC::DCEvaluationContext* context = group ? group->getDCEvaluationContext(nullptr, nullptr) : nullptr;
    if (context && context->isNoRegionRepair())
        return false;
    repairTheseRegionsMDF(manager, m_badRegions);
    return false;
}

void RegionRepairKit::repairTheseRegionsMDF(CurveSegmentManager& manager, const OperatorSet& ops)
{
    if (manager.isUpdating() || !manager.isEnabled())
        return;
    for (RegionOperator* op : ops) {
        kr::vector<DirectedSegment> segs;
        getSegmentsForOperator(manager, op, segs);
        VectorFillRegionMDF repair(segs, manager);
        kr::vector<DirectedSegment> loop;
        if (!repair.findRepairedContour(loop))
            continue;
        std::vector<PlanerRegionFinder::VectorFillNUXContour> contours(1);
        PlanerRegionFinder::csmRegionToNuxRegion(loop, kr::vector<DirSegVec>(), contours[0]);
        std::vector<NUXContourNamesHolder> holders;
        kr::vector<SegmentName*> names;
        _nameNUXContours(contours, holders, names);
        if (!holders.empty()) {
            _fixRegion(holders[0], op);
            cleanupSegmentNames(m_group, names);
        }
    }
}

int RegionRepairKit::getStillBadRegions(OperatorSet& out) const
{
    out = m_stillBadRegions;
    return out.size();
}

int RegionRepairKit::curvesOf(RegionOperator* op, bool repaired, CurveSet& curves,
                              kr::vector<SegmentName*>& outerNames, kr::vector<SegmentName*>& innerNames,
                              std::vector<RegionNamesHolder>& holders)
{
    Contour* outer = op ? op->getOuterContour() : nullptr;
    if (!outer)
        return curves.size();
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
        bool forward = true;
        if (outer->gotRepairedDirs())
            forward = outer->getRepairedDir(k);
        else if (outer->gotDirs())
            forward = outer->getDir(k);
        else
            continue;
        if (!name->getBaseCurve())
            continue;
        SegmentNameData data;
        robustMatch(name, data);
        const CurveOcc occ = manager.getCurveOccForCurve(data.base);
        CurveSegments* segments = occ.getEntity() ? manager.getSegments(occ) : nullptr;
        if (!segments)
            continue;
        const kr::vector<kr::Reference<UseUseCurveSegmentData>>& list = segments->getUseUseSegments();
        if (forward)
            for (int i = 0; i < list.size(); ++i)
                collectSegment(manager, data, DirectedSegment(list[i].get(), true), segs);
        else
            for (int i = list.size() - 1; i >= 0; --i)
                collectSegment(manager, data, DirectedSegment(list[i].get(), false), segs);
    }
    return true;
}

void RegionRepairKit::collectSegment(CurveSegmentManager& manager, const SegmentNameData& data, DirectedSegment seg,
                                     kr::vector<DirectedSegment>& segs)
{
    const UseUseCurveSegmentData* piece = seg.getUseUseCurveSegmentData();
    if (!piece)
        return;
    for (const DirectedSegment& s : segs)
        if (s == seg)
            return;
    DirSegVec loop;
    if (!manager.findLoopOnLeftOfDirSeg(seg, loop))
        return;
    // The name's fractions meet the segment's parameters through the
    // curve's domain.
    const double a0 = piece->getParam0(), a1 = piece->getParam1();
    const double b0 = paramOf(data.base, data.pParam0), b1 = paramOf(data.base, data.pParam1);
    if (std::min(b0, b1) <= std::min(a0, a1) && std::max(b0, b1) >= std::max(a0, a1))
        segs.push_back(seg);
}

int RegionRepairKit::_nameNUXContours(const std::vector<PlanerRegionFinder::VectorFillNUXContour>& contours,
                                      std::vector<NUXContourNamesHolder>& holders, kr::vector<SegmentName*>& names)
{
    auto nameOf = [&](const PlanerRegionFinder::VectorFillNUXSegment& s) -> SegmentName* {
        NurbsCurve* base = s.baseCurve.get();
        if (!base)
            return nullptr;
        SegmentName* made = nameSegmentForceParam(base, s.v0.isect.get(), s.v0.param, s.v1.isect.get(), s.v1.param,
                                                  (s.v0.param + s.v1.param) / 2);
        if (!made)
            return nullptr;
        SegmentNameData data;
        name2Data(made, data);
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
            holder.innerNames.push_back(list);
        }
        holders.push_back(holder);
    }
    return names.size();
}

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

int RegionRepairKit::cleanupSegmentNames(epDC::DCGroup*, const kr::vector<SegmentName*>& names)
{
    std::unordered_map<SegmentName*, bool> inUse;
    // Deletion in the order the names were given.
    std::vector<SegmentName*> order;
    CurveSet curves;
    for (SegmentName* n : names) {
        if (!n || inUse.count(n))
            continue;
        inUse[n] = false;
        order.push_back(n);
        if (auto* base = dynamic_cast<NurbsCurve*>(n->getBaseCurve()))
            curves.insert(base);
    }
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
        std::vector<SegmentName*> dead;
        for (int i = 0; i < contour->getNumNames(); ++i)
            if (SegmentName* n = contour->getSegment(i))
                if (!n->getBaseCurve())
                    dead.push_back(n);
        for (SegmentName* n : dead)
            contour->removeSegName(n);
    }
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
        if (SegmentName* resolved = n->getResolvedName())
            doomed.push_back(resolved);
    }
    if (!doomed.empty())
        epDC::DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
    return doomed.size();
}

int RegionRepairKit::getRegionOpForCurve(NurbsCurve* curve, OperatorSet& ops)
{
    kr::vector<CurveToContourOperator*> c2c;
    CurveToContourOperator::getOperatorsForEntity(curve, c2c);
    for (CurveToContourOperator* op : c2c)
        if (RegionOperator* r = RegionOperator::getOperatorForOuterContour(op->getContour()))
            ops.insert(r);
    return ops.size();
}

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
