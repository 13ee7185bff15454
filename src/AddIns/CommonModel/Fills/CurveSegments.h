// The curves of one group cut into segments: drawable segments between
// consecutive crossings (drawn and picked one by one) and topological
// segments between consecutive disk passages (walked by loop tracing). Kept
// up to date as curves are drawn, reshaped, hidden or deleted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "Base/Utility/Signal.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Support/ReferenceCount.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "curvewright_export.h"

namespace krNUX {
class nuxCompactSpline;
}
namespace epKernel {
class EntityModification;
class Group;
class Occurrence;
class OccurrenceRoot;
class TransactionManager;
}  // namespace epKernel

namespace epCommonModel {

// Which stretches are one track (Tracks.h).
class StretchTracks;

class CurveSegmentManager;
class DrawSceneView;
class World;

// One drawable segment. Curves, occurrence and crossings are followed, not
// counted: any of them may read as null once it is gone.
class CURVEWRIGHT_API CurveSegmentData : public epSupport::ReferenceCount {
public:
    krRTB::SignalArg<CurveSegmentData*> segmentActiveSignal;

    CurveSegmentData(epKernel::Occurrence* occurrence, NurbsCurve* base, NurbsCurve* curve0, double param0,
                     CrvCrvIntersection* isect0, NurbsCurve* curve1, double param1, CrvCrvIntersection* isect1);

    epKernel::Occurrence* getOccurrence() const { return m_occurrence.get(); }
    NurbsCurve* getBaseCurve() const { return m_base.get(); }
    NurbsCurve* getIntersectCurve0() const { return m_curve0.get(); }
    NurbsCurve* getIntersectCurve1() const { return m_curve1.get(); }
    CrvCrvIntersection* getIntersection0() const { return m_isect0.get(); }
    CrvCrvIntersection* getIntersection1() const { return m_isect1.get(); }
    double getParam0() const { return m_param0; }
    double getParam1() const { return m_param1; }
    bool isSegmentActive() const { return m_active; }
    CurveOcc getBaseCurveNCO() const;
    CurveOcc getIntersectCurve0NCO() const;
    CurveOcc getIntersectCurve1NCO() const;
    // The base curve's spline trimmed to [param0, param1].
    krNUX::nuxCompactSpline getSpline() const;
    // Takes the other's curves, parameters and crossings, and follows
    // those crossings from now on.
    void assign(const CurveSegmentData* other);
    void setSegmentActive(bool active);

protected:
    ~CurveSegmentData() override;

private:
    epSupport::WeakReference<epKernel::Occurrence> m_occurrence;
    epSupport::WeakReference<NurbsCurve> m_base;
    epSupport::WeakReference<NurbsCurve> m_curve0;
    epSupport::WeakReference<NurbsCurve> m_curve1;
    epSupport::WeakReference<CrvCrvIntersection> m_isect0;
    epSupport::WeakReference<CrvCrvIntersection> m_isect1;
    double m_param0;
    double m_param1;
    bool m_active = false;
};

// One topological segment, between two disk passages (null at a free end).
// What loop tracing and region look-ups measure of a topological segment,
// kept with it until its curve is cut again (a reshape forgets it at once).
// Ends are numbered by use: 0 at use0, 1 at use1; directions are those of
// walking forward.
struct UseUseSegmentGeometry {
    // The uses it was measured between; a use that went since voids it.
    const void* uses[2] = {nullptr, nullptr};
    bool boxKnown = false;
    bool boxFound = false;
    krGeom::BoundingBox box;
    // Points along the stretch from param0 to param1, both ends included,
    // and their parameters.
    bool samplesKnown = false;
    std::vector<std::pair<double, double>> samples;
    std::vector<double> sampleParams;
    // The curve's point halfway in parameter between each two samples (a
    // curved stretch's), and whether there is one: a point's side of the
    // stretch is read from them first.
    bool midsKnown = false;
    std::vector<std::pair<double, double>> mids;
    std::vector<char> midFound;
    // Direction of travel at each end, for the disk's number of uses then.
    int dirUses[2] = {-1, -1};
    krLinear::Normal dir[2];
    // Where the stretch leaves the circle about each end's disk: -1 not
    // yet asked, 0 it stays inside, 1 found.
    int leaving[2] = {-1, -1};
    double leave[2][2] = {{0, 0}, {0, 0}};
    // Where a stretch within the circle is one of a track's copies to the
    // same junction, the mean of their middles, which it is read bent by.
    bool trackMiddle[2] = {false, false};
    double middle[2][2] = {{0, 0}, {0, 0}};
    // The sorted connections at the end of each walk (0 forward, 1
    // backward), for the manager's topology stamp they were found at.
    uint64_t connectionsAt[2] = {0, 0};
    bool connectionsKnown[2] = {false, false};
    DirSegVec connections[2];
};

class CURVEWRIGHT_API UseUseCurveSegmentData : public epSupport::ReferenceCount {
public:
    krRTB::SignalArg<UseUseCurveSegmentData*> segmentActiveSignal;

    UseUseCurveSegmentData(epKernel::Occurrence* occurrence, NurbsCurve* base, CurveIntersectionUse* use0,
                           CurveIntersectionUse* use1);

    epKernel::Occurrence* getOccurrence() const { return m_occurrence.get(); }
    NurbsCurve* getBaseCurve() const { return m_base.get(); }
    CurveOcc getBaseCurveNCO() const;
    CurveIntersectionUse* getIntersectionUse0() const { return m_use0.get(); }
    CurveIntersectionUse* getIntersectionUse1() const { return m_use1.get(); }
    CurveIntersection* getIntersection0() const;
    CurveIntersection* getIntersection1() const;
    // A free end takes the domain's end.
    double getParam0() const;
    double getParam1() const;
    krNUX::nuxCompactSpline getSpline() const;
    void assign(const UseUseCurveSegmentData* other);
    bool isSegmentActive() const { return m_active; }
    void setSegmentActive(bool active);
    // The cache of loop tracing; see UseUseSegmentGeometry.
    UseUseSegmentGeometry& geometry() const { return m_geometry; }
    void forgetGeometry() const { m_geometry = UseUseSegmentGeometry(); }

protected:
    ~UseUseCurveSegmentData() override;

private:
    mutable UseUseSegmentGeometry m_geometry;
    epSupport::WeakReference<epKernel::Occurrence> m_occurrence;
    epSupport::WeakReference<NurbsCurve> m_base;
    epSupport::WeakReference<CurveIntersectionUse> m_use0;
    epSupport::WeakReference<CurveIntersectionUse> m_use1;
    bool m_active = false;
};

// Names one segment of a selected curve; compares by identity, so a curve
// can be selected whole and through any number of its segments.
class CURVEWRIGHT_API CurveSegmentSelectionSubItem : public epKernel::SelectionSubItem {
public:
    CurveSegmentSelectionSubItem(CurveSegmentData* data, CurveSegmentManager* manager);
    explicit CurveSegmentSelectionSubItem(CurveSegmentData* data);
    CurveSegmentSelectionSubItem(const CurveSegmentSelectionSubItem& other);
    CurveSegmentSelectionSubItem& operator=(const CurveSegmentSelectionSubItem& other);

    CurveSegmentData* getData() const { return m_data.get(); }
    void setData(kr::Reference<CurveSegmentData>& data);
    CurveSegmentManager* getCurveSegmentManager() const { return m_manager; }
    int compare(const epKernel::SelectionSubItem& other) const override;

protected:
    ~CurveSegmentSelectionSubItem() override;

private:
    kr::Reference<CurveSegmentData> m_data;
    CurveSegmentManager* m_manager;
};

class CURVEWRIGHT_API CurveSegmentDrawItem : public DrawItem {
public:
    CurveSegmentDrawItem(World& world, CurveSegmentData* data, CurveSegmentManager* manager);

    CurveSegmentData* getCurveSegmentData() const { return m_subItem ? m_subItem->getData() : nullptr; }
    CurveSegmentSelectionSubItem* getSelectionSubItem() const { return m_subItem.get(); }
    // A reshape cut the curve into as many segments: the old item's data
    // takes this item's values and this item takes the old sub-item.
    void assignSelectionStructures(CurveSegmentDrawItem* old);
    // Adopts the sub-item of a selection of this segment.
    void assignSelectionStructures(epKernel::SelectionItem* item);

protected:
    ~CurveSegmentDrawItem() override;

private:
    void createTessellation();

    kr::Reference<CurveSegmentSelectionSubItem> m_subItem;
};

// Selecting a segment drops the selection of its whole curve; selecting the
// whole curve drops the selections of its segments.
CURVEWRIGHT_API void enforceCurveSegmentSelectionSet(epKernel::SelectionSet* set,
                                                     const epKernel::SelectionItems& added,
                                                     const epKernel::SelectionItems& removed);

class CURVEWRIGHT_API CurveSegments : public epSupport::ReferenceCount, public krRTB::SignalClient {
public:
    CurveSegments(CurveSegmentManager* manager, const CurveOcc& curve);

    const CurveOcc& getCurve() const { return m_curve; }
    kr::vector<kr::Reference<UseUseCurveSegmentData>>& getUseUseSegments() { return m_useUse; }
    int getNumSegments() const { return m_segments.size(); }
    CurveSegmentDrawItem* getCurveSegment(int index) const { return m_segments[index].get(); }
    int findMatching(const CurveSegmentSelectionSubItem* subItem) const;
    bool isDirty() const { return m_dirty; }
    // The box of the curve's control points, measured once per shape;
    // false for a curve without a usable spline.
    bool hullBox(double lo[3], double hi[3]) const;

protected:
    ~CurveSegments() override;

private:
    friend class CurveSegmentManager;
    using Items = kr::vector<kr::Reference<CurveSegmentDrawItem>>;

    void setDirty() { m_dirty = true; }
    void curveShapeModified();
    void update(World* world);
    void createCrvCrvSegments(World* world, CurveIntersections* record, Items& out);
    void createSegment(Items& out, World* world, NurbsCurve* curve0, double param0, CrvCrvIntersection* isect0,
                       NurbsCurve* curve1, double param1, CrvCrvIntersection* isect1);
    void matchNewSegments(Items& fresh);
    void createUseUseSegments(CurveIntersections* record);

    CurveSegmentManager* m_manager;
    CurveOcc m_curve;
    bool m_dirty = true;
    Items m_segments;
    // Per disk use of the curve, the topological segments that start and
    // end at it (-1: none), so a junction finds its segments at once.
    std::unordered_map<const CurveIntersectionUse*, std::pair<int, int>> m_atUse;
    // The curve as a kernel curve for the search line, until it changes.
    mutable kr::Reference<krNUX::NUXShared> m_kernelCurve;
    mutable bool m_hullKnown = false;
    mutable double m_hull[6] = {0, 0, 0, 0, 0, 0};
    kr::vector<kr::Reference<UseUseCurveSegmentData>> m_useUse;
};

class CURVEWRIGHT_API CurveSegmentManager : public krRTB::SignalClient {
public:
    CurveSegmentManager();
    CurveSegmentManager(const CurveSegmentManager&) = delete;
    CurveSegmentManager& operator=(const CurveSegmentManager&) = delete;
    virtual ~CurveSegmentManager();

    void setGroup(epKernel::Group* group);
    epKernel::Group* getGroup() const { return m_group; }
    DrawSceneView* getView() const { return m_view; }
    void enable(epKernel::OccurrenceRoot* root, World* world);
    void disable();
    bool isEnabled() const { return m_enabled; }
    bool isUpdating() const { return m_updating; }
    bool isDirty() const { return m_dirty; }
    void setSize(int width, int height) { m_intersections.setSize(width, height); }
    void update();
    CurveSegments* getSegments(const CurveOcc& curve) const;
    CurveIntersections* getIntersections(const CurveOcc& curve);
    void addCurve(const CurveOcc& curve) { m_intersections.addCurve(curve); }
    bool removeCurve(const CurveOcc& curve) { return m_intersections.removeCurve(curve); }
    CurveOcc getCurveOccForCurve(const NurbsCurve* curve) const;
    void findSegmentContainingParamValue(const CurveOcc& curve, double t, UseUseCurveSegmentData*& result) const;
    CurveIntersectionManager& intersectionManager() { return m_intersections; }
    // Changes whenever a segment list, a disk or a use changes.
    uint64_t topologyStamp() const { return m_segmentsChanged + m_intersections.topologyStamp(); }
    void DebugDump() const;
    void UseUseDebugDump() const;
    // Whether two stretches are one track (and run opposite ways): the
    // stretches between two junctions partitioned once for the topology
    // stamp, whatever is asked first.
    bool sameTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b, bool& reversed) const;

    // Loops over the topological segments.
    using SegmentRefs = kr::vector<kr::Reference<UseUseCurveSegmentData>>;
    bool nextSegment(DirectedSegment& seg, DirectedSegment& result) const;
    bool isConnectedEndToStart(const DirectedSegment& a, const DirectedSegment& b) const;
    bool isPointInLoop(const krLinear::Point2Flt& p, const DirSegVec& loop) const;
    bool isPointInRegion(const krLinear::Point2Flt& p, const DirSegVec& loop, const kr::vector<DirSegVec>& inner) const;
    // The face under p: its boundary walked with the face on the left, and
    // the loops inside it.
    bool findRegionContainingPoint(const krLinear::Point2Flt& p, DirSegVec& loop, kr::vector<DirSegVec>& inner,
                                   SegmentRefs& visited, SegmentRefs& firstVisited);
    bool findRegionOfDirSeg(DirectedSegment& seg, DirSegVec& loop, kr::vector<DirSegVec>& inner, SegmentRefs& visited,
                            SegmentRefs& deadEnds);
    bool findLoopOnLeftOfDirSeg(DirectedSegment& seg, DirSegVec& loop);
    bool findLoopOnRightOfDirSeg(DirectedSegment& seg, DirSegVec& loop);
    static void DebugDumpDirSegVec(const DirSegVec& loop);
    // Work of the look-ups so far: segments listed at junctions (on the
    // walks and for the line north of a probe), and walks set out on.
    // Both grow with the number of copies of a stroke.
    uint64_t connectionsListed() const { return m_connectionsListed; }
    uint64_t walksStarted() const { return m_walksStarted; }
    // A trace gives up after this many steps.
    static constexpr int kMaxTraceSteps = 200000;

    class CURVEWRIGHT_API Iterator {
    public:
        explicit Iterator(CurveSegmentManager& manager);
        bool valid() const { return m_pos != m_end; }
        void next() { ++m_pos; }
        CurveSegments* operator*() const { return m_pos->second.get(); }
        const CurveOcc& getCurve() const { return m_pos->second->getCurve(); }

    private:
        using Map = std::map<std::pair<uint64_t, uint64_t>, kr::Reference<CurveSegments>>;
        Map::const_iterator m_pos;
        Map::const_iterator m_end;
    };
    Iterator getIterator() { return Iterator(*this); }

private:
    friend class CurveSegments;
    friend class StretchTracks;
    using Key = std::pair<uint64_t, uint64_t>;
    struct Lookup {
        size_t operator()(const std::pair<const void*, const void*>& p) const
        {
            return std::hash<const void*>()(p.first) * 31u + std::hash<const void*>()(p.second);
        }
    };

    void groupModified(epKernel::EntityModification& modification);
    void transactionState(int phase, int state);
    void setDirty()
    {
        m_dirty = true;
        ++m_segmentsChanged;
    }
    void clear();
    void updateFromSelectionSet(epKernel::SelectionSet* set);
    void curveChanged(const CurveOcc& curve);
    void curveDeleted(const CurveOcc& curve);
    void eraseEntry(const CurveOcc& curve);
    void findSegsNorthOfPoint(const krLinear::Point& p, DirSegVec& out) const;
    // The disk of one of the curve's segment ends within the disk
    // tolerance of p, if any.
    const CurveIntersection* junctionAt(CurveSegments& segments, const krLinear::Point& p) const;
    // Every topological segment with an end at the disk, walked both ways;
    // and the same segments once or twice each, unwalked.
    DirSegVec segmentsAtDisk(const CurveIntersection& disk) const;
    std::vector<UseUseCurveSegmentData*> segmentDataAtDisk(const CurveIntersection& disk) const;
    void findConnectedSegs(const DirectedSegment& seg, DirSegVec& out) const;
    void connectionsAt(const DirectedSegment& seg, DirSegVec& out) const;
    // The segments with an end at the disk, walked away from it, but own;
    // a segment with both ends there also walked on forward; and whether
    // there is such a segment.
    bool segmentsLeaving(const CurveIntersection* disk, const UseUseCurveSegmentData* own, bool forward,
                         DirSegVec& out) const;
    // Notes at each way's end at the junction the mean middle of its
    // track's ways.
    void noteTrackMiddles(const DirSegVec& ways) const;
    // The ways out of a junction, one per track, for the stamp.
    struct JunctionWays {
        // A segment starts and ends there: its ways are listed afresh.
        bool loops = false;
        DirSegVec ways;
        // The ways as segment and direction.
        std::unordered_set<uintptr_t> keys;
    };
    const JunctionWays& waysFrom(const CurveIntersection* disk) const;
    static uintptr_t wayKey(const DirectedSegment& s);
    // How far apart the two stretches' curves may lie as copies on one
    // track of the crossings; 0 when they are none.
    double copiesOnOneTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b) const;
    // The crossings' record of the stretch's curve, with no occurrence
    // built: asked for every way at junctions of hundreds.
    CurveIntersections* recordOf(const UseUseCurveSegmentData* g) const;
    bool samePath(const DirectedSegment& g, const DirectedSegment& h) const;
    // closeOnCopy: a copy of the first segment on its track closes the walk
    // too (a walk round an island that set out on one of a ring's copies).
    bool traceLoop(kr::vector<SegAndConnections>& stack, kr::vector<DirSegVec>& inner, SegmentRefs& visited,
                   SegmentRefs& deadEnds, bool closeOnCopy = false) const;
    void findFullyInteriorLoops(const DirSegVec& loop, kr::vector<DirSegVec>& inner) const;
    // The walk of findRegionOfDirSeg, and the holes it then finds of the
    // loop walked (from the loops hanging off the walk and those inside).
    bool traceRegionOfDirSeg(DirectedSegment& seg, DirSegVec& outer, kr::vector<DirSegVec>& hanging,
                             SegmentRefs& visited, SegmentRefs& deadEnds) const;
    void holesOfRegion(const DirSegVec& outer, kr::vector<DirSegVec>& hanging, kr::vector<DirSegVec>& inner) const;
    // traceRegionOfDirSeg, its outcome kept for the topology stamp.
    bool traceRegionRemembered(const DirectedSegment& seg, DirSegVec& outer, kr::vector<DirSegVec>& hanging,
                               SegmentRefs& visited, SegmentRefs& deadEnds) const;
    // Where the walk round the outside of an island of the candidates sets
    // out, and the candidates joined to one taken out.
    DirectedSegment islandStart(const std::vector<UseUseCurveSegmentData*>& candidates) const;
    void dropConnected(UseUseCurveSegmentData* from, std::vector<UseUseCurveSegmentData*>& candidates) const;

    epKernel::Group* m_group = nullptr;
    epKernel::OccurrenceRoot* m_root = nullptr;
    DrawSceneView* m_view = nullptr;
    World* m_world = nullptr;
    // The history of the enabled view, listened to for undo and redo.
    kr::Reference<epKernel::TransactionManager> m_txns;
    bool m_enabled = false;
    bool m_dirty = true;
    bool m_updating = false;
    std::map<Key, kr::Reference<CurveSegments>> m_segments;
    std::unordered_map<std::pair<const void*, const void*>, Key, Lookup> m_keys;
    uint64_t m_serial = 0;
    uint64_t m_segmentsChanged = 1;
    CurveIntersectionManager m_intersections;
    // Which stretches are one track.
    std::unique_ptr<StretchTracks> m_stretchTracks;
    // For the stamp: the walks of region look-ups by where they set out.
    struct TraceMemo {
        bool found = false;
        DirSegVec outer;
        kr::vector<DirSegVec> hanging;
        SegmentRefs visited;
        SegmentRefs deadEnds;
    };
    mutable std::map<std::pair<const void*, bool>, TraceMemo> m_traces;
    mutable uint64_t m_tracesAt = 0;
    // For the stamp: every junction's ways once, however many copies of a
    // stroke arrive there.
    mutable std::unordered_map<const CurveIntersection*, JunctionWays> m_junctionWays;
    mutable uint64_t m_junctionWaysAt = 0;
    mutable uint64_t m_connectionsListed = 0;
    mutable uint64_t m_walksStarted = 0;
};

}  // namespace epCommonModel
