// Repairs the fill regions of a vector layer that no longer resolve after
// curve edits: the pieces of the arrangement their names still cover are
// closed into one loop again, which becomes the outer contour's repaired
// names; also tells which regions lie on changed curves and deletes names
// no contour uses.
#pragma once

#include <set>
#include <unordered_set>
#include <vector>

#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
}
namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class CurveSegmentManager;
class NurbsCurve;
class Region;
class RegionOperator;
class SegmentName;
struct SegmentNameData;

// Ordered by entity identifier, so that repairs run in the same order on
// every run.
struct CURVEWRIGHT_API ByEntityId {
    bool operator()(const epKernel::Entity* a, const epKernel::Entity* b) const;
};

class CURVEWRIGHT_API RegionRepairKit {
public:
    using OperatorSet = std::set<RegionOperator*, ByEntityId>;
    using CurveSet = std::set<NurbsCurve*, ByEntityId>;

    struct RegionNamesHolder {
        RegionOperator* rop = nullptr;
        bool assigned = false;
        int score = 0;
        std::unordered_set<SegmentName*> names;
    };
    struct NUXContourNamesHolder {
        bool used = false;
        kr::vector<SegmentName*> outerNames;
        kr::vector<kr::vector<SegmentName*>> innerNames;
    };

    RegionRepairKit() = default;
    RegionRepairKit(const RegionRepairKit&) = default;
    RegionRepairKit& operator=(const RegionRepairKit&) = default;
    virtual ~RegionRepairKit();

    epDC::DCGroup* getGroup() const { return m_group; }
    void setGroup(epDC::DCGroup* group);
    void clear();
    int findBadRegions();
    // Repairs what broke; always false: the caller need not evaluate again.
    bool repairAll(CurveSegmentManager& manager);
    void repairTheseRegionsMDF(CurveSegmentManager& manager, const OperatorSet& ops);
    int getStillBadRegions(OperatorSet& out) const;
    void getDomSubRegions(kr::vector<Region*>& touched, kr::vector<Region*>& others);
    int lastRights() { return 0; }
    const CurveSet& getChangedCurves() const { return m_changedCurves; }

    // Deletes the names no contour holds, with their resolved twins; the
    // number of entities deleted.
    static int cleanupSegmentNames(epDC::DCGroup* group, const kr::vector<SegmentName*>& names);

    static void debugDumpRegionNamesHolder(const RegionNamesHolder& holder);
    static void debugDumpRegionNamesHolderList(const std::vector<RegionNamesHolder>& holders);
    static void debugDumpNUXContourNamesHolder(NUXContourNamesHolder& holder);
    static void debugDumpContoursForName(const SegmentName* name);

    virtual void reclaimRegionOuterBound(RegionOperator*, const kr::vector<SegmentName*>&) {}
    virtual void reclaimRegionInnerBound(RegionOperator*, int, const kr::vector<SegmentName*>&) {}
    virtual RegionOperator* duplicateRegion(RegionOperator*) { return nullptr; }
    virtual RegionOperator* mergeRegions(RegionOperator*, RegionOperator*) { return nullptr; }

protected:
    bool getSegmentsForOperator(CurveSegmentManager& manager, RegionOperator* op, kr::vector<DirectedSegment>& segs);
    int getCurvesForRegion(RegionOperator* op, CurveSet& curves, kr::vector<SegmentName*>& outerNames,
                           kr::vector<SegmentName*>& innerNames, std::vector<RegionNamesHolder>& holders);
    int getRepairedCurvesForRegion(RegionOperator* op, CurveSet& curves, kr::vector<SegmentName*>& outerNames,
                                   kr::vector<SegmentName*>& innerNames, std::vector<RegionNamesHolder>& holders);
    void collectSegment(CurveSegmentManager& manager, const SegmentNameData& data, DirectedSegment seg,
                        kr::vector<DirectedSegment>& segs);
    int _nameNUXContours(const std::vector<PlanerRegionFinder::VectorFillNUXContour>& contours,
                         std::vector<NUXContourNamesHolder>& holders, kr::vector<SegmentName*>& names);
    void _fixRegion(const NUXContourNamesHolder& holder, RegionOperator* op);
    int getRegionOpForCurve(NurbsCurve* curve, OperatorSet& ops);
    int findCandidateRegionOps(const OperatorSet& known, OperatorSet& out);

    epDC::DCGroup* m_group = nullptr;
    OperatorSet m_badRegions;
    OperatorSet m_stillBadRegions;
    CurveSet m_changedCurves;
    std::vector<PlanerRegionFinder::VectorFillNUXContour> m_nuxContours;

private:
    int curvesOf(RegionOperator* op, bool repaired, CurveSet& curves, kr::vector<SegmentName*>& outerNames,
                 kr::vector<SegmentName*>& innerNames, std::vector<RegionNamesHolder>& holders);
};

}  // namespace epCommonModel
