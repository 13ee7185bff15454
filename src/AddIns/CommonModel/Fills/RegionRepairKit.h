// Repairs the fill regions of a vector layer that no longer resolve after
// curve edits: the pieces of the arrangement their names still cover are
// closed into one loop again, which becomes the outer contour's repaired
// names; also tells which regions lie on changed curves and deletes names
// no contour uses.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <unordered_set>
#include <vector>

#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"
#include "AddIns/CommonModel/Fills/SegmentNames.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
}
namespace epDC {
class DCGroup;
}

namespace epCommonModel {

class Contour;
class ContourSegmentAccessor;
class CurveSegmentManager;
class KCurveOperator;
class NurbsCurve;
class UseUseCurveSegmentData;
class Region;
class RegionOperator;
class SegmentName;

// Ordered by entity identifier, so that repairs run in the same order on
// every run.
struct CURVEWRIGHT_API ByEntityId {
    // A std::set treats two entities as one element when neither sorts before the other, so equal
    // identifiers would make the second insertion a no-op. An entity's identifier also has to stay
    // unchanged while it sits in such a set, or later lookups go astray.
    bool operator()(const epKernel::Entity* a, const epKernel::Entity* b) const;
};

// Works on entities through bare pointers and owns none of them. A copied kit therefore has sets
// of its own but points at the same group, operators and curves as the original.
class CURVEWRIGHT_API RegionRepairKit {
public:
    using OperatorSet = std::set<RegionOperator*, ByEntityId>;
    using CurveSet = std::set<NurbsCurve*, ByEntityId>;

    // The names are kept in an unordered set: a name added twice counts once, and the order of
    // iteration can differ from run to run. Work whose result depends on order has to sort them
    // first, or it loses the repeatability that ByEntityId gives.
    struct RegionNamesHolder {
        RegionOperator* rop = nullptr;
        bool assigned = false;
        int score = 0;
        std::unordered_set<SegmentName*> names;
    };
    // The outer names form one flat list, while the inner names are a list of lists, so that the
    // names of one inner loop are not mixed with those of another.
    struct NUXContourNamesHolder {
        bool used = false;
        kr::vector<SegmentName*> outerNames;
        kr::vector<kr::vector<SegmentName*>> innerNames;
    };

    // The segment and the name data are held by value, so they stay readable when the contours
    // they came from change. They cannot serve as keys of UsedSegments, which tells segments apart
    // by address.
    struct SegmentNameMatchHolder {
        bool goodName = false;
        bool gotMatch = false;
        SegmentName* name = nullptr;
        SegmentNameData da;
        PlanerRegionFinder::VectorFillNUXSegment seg;
    };
    struct NUXContourGrowthFactor {
        SegmentName* name = nullptr;
    };
    using Contours = std::vector<PlanerRegionFinder::VectorFillNUXContour>;
    using UsedSegments = std::map<const PlanerRegionFinder::VectorFillNUXSegment*, int>;

    RegionRepairKit() = default;
    RegionRepairKit(const RegionRepairKit&) = default;
    RegionRepairKit& operator=(const RegionRepairKit&) = default;
    virtual ~RegionRepairKit();

    // Null in a fresh kit, until setGroup has supplied a group.
    epDC::DCGroup* getGroup() const { return m_group; }
    void setGroup(epDC::DCGroup* group);
    void clear();
    int findBadRegions();
    // Repairs what broke; always false: the caller need not evaluate again.
    bool repairAll(CurveSegmentManager& manager);
    void repairTheseRegionsMDF(CurveSegmentManager& manager, const OperatorSet& ops);
    int getStillBadRegions(OperatorSet& out) const;
    void getDomSubRegions(kr::vector<Region*>& touched, kr::vector<Region*>& others);
    // Has no effect and reports 0. It is not virtual, so a version in a derived class would not be
    // reached through a pointer to this class.
    int lastRights() { return 0; }
    // Hands out the kit's own set, not a copy: it follows every later change, and a caller that
    // iterates over it must not trigger one that erases the current element.
    const CurveSet& getChangedCurves() const { return m_changedCurves; }

    // Deletes the names no contour holds, with their resolved twins; the
    // number of entities deleted.
    static int cleanupSegmentNames(epDC::DCGroup* group, const kr::vector<SegmentName*>& names);
    // The group's regions, by identifier. Each evaluation asks: the group
    // keeps its list of them as members come and go, since walking every
    // member of a layer of many curves for its few regions cost more than
    // the edit.
    static int regionsOf(const epDC::DCGroup* group, kr::vector<epKernel::Entity*>& regions);

    // After a curve was broken: the first operator kept its curve, the
    // others carry the new pieces. Names follow the pieces; callers repair
    // the regions afterwards.
    static void replaceCurves(CurveSegmentManager& manager, const kr::vector<KCurveOperator*>& ops);
    static void replaceGroupCurves(CurveSegmentManager& manager, const kr::vector<kr::vector<KCurveOperator*>>& groups);
    // After `absorbed` was joined into `kept`.
    static void mergeCurves(KCurveOperator* kept, KCurveOperator* absorbed);

    static void debugDumpSegmentNameMatchHolder(const SegmentNameMatchHolder& holder);
    static void debugDumpSegmentNameMatchList(const std::vector<SegmentNameMatchHolder>& holders);
    static void debugDumpRegionNamesHolder(const RegionNamesHolder& holder);
    static void debugDumpRegionNamesHolderList(const std::vector<RegionNamesHolder>& holders);
    // Unlike the other dumps this one takes a non-const reference, so a const holder or a
    // temporary cannot be passed.
    static void debugDumpNUXContourNamesHolder(NUXContourNamesHolder& holder);
    static void debugDumpContoursForName(const SegmentName* name);

    // This hook and the next are empty here, so a caller working with the plain class cannot count
    // on the bound having been changed; a derived class supplies the effect.
    virtual void reclaimRegionOuterBound(RegionOperator*, const kr::vector<SegmentName*>&) {}
    virtual void reclaimRegionInnerBound(RegionOperator*, int, const kr::vector<SegmentName*>&) {}
    // Null is the regular answer of this class for both duplicating and merging, so callers must
    // test the result before using it.
    virtual RegionOperator* duplicateRegion(RegionOperator*) { return nullptr; }
    virtual RegionOperator* mergeRegions(RegionOperator*, RegionOperator*) { return nullptr; }

protected:
    bool getSegmentsForOperator(CurveSegmentManager& manager, RegionOperator* op, kr::vector<DirectedSegment>& segs);
    // A curve that occurs more than once in the region ends up once in `curves`, since that is a
    // set, while the name vectors can keep order and repeats. The inner names are one flat list
    // here, which by itself does not tell which inner contour a name belongs to.
    int getCurvesForRegion(RegionOperator* op, CurveSet& curves, kr::vector<SegmentName*>& outerNames,
                           kr::vector<SegmentName*>& innerNames, std::vector<RegionNamesHolder>& holders);
    int getRepairedCurvesForRegion(RegionOperator* op, CurveSet& curves, kr::vector<SegmentName*>& outerNames,
                                   kr::vector<SegmentName*>& innerNames, std::vector<RegionNamesHolder>& holders);
    // `seg` is passed by value, so it can be adjusted on the way into `segs` without touching the
    // caller's segment.
    void collectSegment(CurveSegmentManager& manager, const SegmentNameData& data, DirectedSegment seg,
                        kr::vector<DirectedSegment>& segs);
    int _nameNUXContours(const std::vector<PlanerRegionFinder::VectorFillNUXContour>& contours,
                         std::vector<NUXContourNamesHolder>& holders, kr::vector<SegmentName*>& names);
    void _fixRegion(const NUXContourNamesHolder& holder, RegionOperator* op);
    // Collecting into a set means an operator reached through several curves is entered once.
    int getRegionOpForCurve(NurbsCurve* curve, OperatorSet& ops);
    int findCandidateRegionOps(const OperatorSet& known, OperatorSet& out);

    // Matching names to found contours, by stages.
    void _getGoodNames(const kr::vector<SegmentName*>& names, std::vector<SegmentNameMatchHolder>& holders);
    // All three mapping stages take the same `used` map, so a later stage can see what an earlier
    // one has claimed. Its keys are addresses: the storage of the segments must not be reallocated
    // between the stages, or the entries no longer point at anything.
    void _mapGoodNames(std::vector<SegmentNameMatchHolder>& holders, Contours& contours, UsedSegments& used);
    void _mapNotSoGoodNames(std::vector<SegmentNameMatchHolder>& holders, Contours& contours, UsedSegments& used);
    void _mapBadNames(std::vector<SegmentNameMatchHolder>& holders, Contours& contours, UsedSegments& used);
    // The result is a pointer to a segment, not a copy, and is good only as long as that segment
    // stays where it is.
    const PlanerRegionFinder::VectorFillNUXSegment* _matchNameToNUXSeg(int index, SegmentName* name,
                                                                       Contours& contours, UsedSegments& used);
    const PlanerRegionFinder::VectorFillNUXSegment* _matchNameToNUXSegDesprate(int index, SegmentName* name,
                                                                               Contours& contours, UsedSegments& used);
    static bool _paramInNUXBounds(double t, const PlanerRegionFinder::VectorFillNUXSegment* seg);
    // SegmentName::initFromData stores ends as fractions of the base curve's domain. On a domain
    // from 2 to 6, parameter 3 is stored as 0.25, and the way back is 2 + 0.25 * 4 = 3. Both
    // directions have to use the same domain.
    static double _percent2param(SegmentName* name, double fraction);
    static double _param2percent(SegmentName* name, double t);
    int _scoreRegion(const RegionOperator* op, const std::vector<NUXContourNamesHolder>& holders);
    int _scoreHolder(const NUXContourNamesHolder& holder, ContourSegmentAccessor& accessor);
    // The survivors go into vectors of their own, so an index into `contours` need not fit
    // `keptContours`.
    int _removeUsedNUXContours(const std::vector<NUXContourNamesHolder>& holders, const Contours& contours,
                               std::vector<NUXContourNamesHolder>& keptHolders, Contours& keptContours);
    int _getGoodOuterContours(kr::vector<Contour*>& out);
    // A plain std::set of pointers sorts by address. That is enough to compare two sets within a
    // run, but the order differs between runs and must not decide the order of repairs.
    int _getContourToOrdered(Contour* contour, std::set<SegmentName*>& out);
    bool _hldrCompares(NUXContourNamesHolder& holder, std::list<std::set<SegmentName*>>& sets);
    bool _segSetCompare(std::set<SegmentName*>& a, std::set<SegmentName*>& b);
    bool _continuingEdgeIsTooBig(int contourIndex, int segmentIndex, NUXContourGrowthFactor& factor, bool atUpperEnd);
    PlanerRegionFinder::VectorFillNUXLoop* _getIndexedLoop(int index);
    void _getRelatedCurves(const CurveSet& in, CurveSet& out);

    using Curves = kr::vector<NurbsCurve*>;
    static void _updateNames(CurveSegmentManager& manager, const Curves& kept, const Curves& added);
    static void _upDateName(CurveSegmentManager& manager, SegmentName* name, const Curves& kept, const Curves& added);
    // Both curve lists are taken by value, so they can be cut down during the search while the
    // caller's lists stay whole.
    static bool _getSegmentWithTheseIsectors(CurveSegmentManager& manager, NurbsCurve* c0, NurbsCurve* c1, Curves kept,
                                             Curves added, UseUseCurveSegmentData*& out);
    static bool _getSegmentWithOneOfTheseIsectors(CurveSegmentManager& manager, NurbsCurve* c0, NurbsCurve* c1,
                                                  Curves kept, Curves added, UseUseCurveSegmentData*& out);
    static bool _getSegmentWithThisIsectParam(CurveSegmentManager& manager, NurbsCurve* curve, double other,
                                              double here, bool upward, Curves kept, Curves added, NurbsCurve*& out);
    static void _updateMergeNames(const Curves& kept, const Curves& absorbed);
    static void _getMergedPairs(const Curves& kept, const Curves& absorbed,
                                std::vector<std::pair<SegmentName*, SegmentName*>>& pairs);
    static void _removeMergedCurve(NurbsCurve* curve, SegmentName* name);
    static void _updateCurve2ContpourOps(const Curves& curves);
    static int _getNamesForCurves(const Curves& curves, kr::vector<SegmentName*>& out);
    static int _getNamesForBaseCurves(const Curves& curves, kr::vector<SegmentName*>& out);
    static bool _CurveIsInList(const NurbsCurve* curve, const Curves& list);
    static bool _entIsInCurveList(const epKernel::Entity* e, const Curves& list);
    static SegmentName* getBetterName(SegmentName* name);
    static double _dropPoint(const NurbsCurve* curve, const krLinear::Point& p, krLinear::Point& q);
    static double _dropPoints(const NurbsCurve* curve, const krLinear::Point& p0, const krLinear::Point& p1,
                              krLinear::Point& q0, krLinear::Point& q1);

    // Neither this pointer nor the sets below keep an entity alive. One that is freed while still
    // in a set leaves a dangling pointer, which the next lookup would read through ByEntityId.
    epDC::DCGroup* m_group = nullptr;
    OperatorSet m_badRegions;
    OperatorSet m_stillBadRegions;
    CurveSet m_changedCurves;
    // Holds the contours by value, so growing this vector moves them and invalidates pointers to
    // its elements.
    std::vector<PlanerRegionFinder::VectorFillNUXContour> m_nuxContours;

private:
    // Takes the arguments of getCurvesForRegion and getRepairedCurvesForRegion plus the flag
    // `repaired`. It is private, so a derived class has to go through those two.
    int curvesOf(RegionOperator* op, bool repaired, CurveSet& curves, kr::vector<SegmentName*>& outerNames,
                 kr::vector<SegmentName*>& innerNames, std::vector<RegionNamesHolder>& holders);
};

}  // namespace epCommonModel
