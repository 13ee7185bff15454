// Crossings between the curves of a drawing: one record per pair of
// parameters where two curves (or one curve with itself) cross, disks where
// any number of curves meet, and per curve the crossings and disk uses sorted
// along it. Computed lazily per curve; records follow reshapes and deletion.
// Copies of one stroke are crossed with the first of them only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/Support/ReferenceCount.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "curvewright_export.h"

namespace epCommonModel {

class NurbsCurve;
class CurveIntersection;
class CurveIntersectionManager;
// Copies of one stroke, near enough to be crossed as one, and the room
// that decides which curves they are (Tracks.h).
struct CurveTrack;
class CurveTracks;

using CurveOcc = epKernel::EntityOccurrence<NurbsCurve>;

// Same entity through the same occurrence.
CURVEWRIGHT_API bool sameCurve(const CurveOcc& a, const CurveOcc& b);

class CURVEWRIGHT_API CrvCrvIntersection : public epSupport::ReferenceCount {
public:
    CrvCrvIntersection(const CurveOcc& curve0, double param0, const CurveOcc& curve1, double param1);

    const CurveOcc& getCurve0(double& param) const;
    const CurveOcc& getCurve1(double& param) const;
    krLinear::Point getPoint0() const;
    krLinear::Point getPoint1() const;
    // Only curve0 is compared: any other curve counts as curve1.
    const CurveOcc& getOtherCurve(const CurveOcc& curve) const;
    double getParamOn(const CurveOcc& curve) const;
    double getOtherParamOn(const CurveOcc& curve) const;

protected:
    ~CrvCrvIntersection() override;

private:
    CurveOcc m_curve0;
    CurveOcc m_curve1;
    double m_param0;
    double m_param1;
};

class CURVEWRIGHT_API CurveIntersectionUse : public epSupport::ReferenceCount {
public:
    CurveIntersectionUse(CurveIntersection* disk, const CurveOcc& curve, double param);

    double getParam() const { return m_param; }
    const CurveOcc& getCurveOcc() const { return m_curve; }
    CurveIntersection* getIntersection() const { return m_disk; }
    const krLinear::Point& getNominalPoint() const;
    // param -/+ 0.01 kept inside the curve's domain.
    double getEntryParam() const;
    double getExitParam() const;
    krLinear::Point getEntryPoint() const;
    krLinear::Point getExitPoint() const;
    bool covers(const CurveOcc& curve, double param) const;
    // The use that crosses this one at its disk: a transversal one first,
    // else the last tangent one; the use itself when it is alone.
    bool getCrossingUse(CurveIntersectionUse*& result) const;

protected:
    ~CurveIntersectionUse() override;

private:
    friend class CurveIntersectionManager;

    CurveIntersection* m_disk;  // the disk counts the use, not back
    CurveOcc m_curve;
    double m_param;
};

class CURVEWRIGHT_API CurveIntersection : public epSupport::ReferenceCount {
public:
    CurveIntersection(CurveIntersectionManager* manager, const krLinear::Point& point);

    const krLinear::Point& getPoint() const { return m_point; }
    kr::vector<kr::Reference<CurveIntersectionUse>>& getUses() { return m_uses; }
    const kr::vector<kr::Reference<CurveIntersectionUse>>& getUses() const { return m_uses; }
    uint64_t serial() const { return m_serial; }

    void findOrAddUse(kr::Reference<CurveIntersectionUse>& result, const CurveOcc& curve, double param);
    // The use by which the curve passes the disk at param, if any.
    CurveIntersectionUse* passage(const CurveOcc& curve, double param) const;
    // A disk left with fewer than two uses is dissolved.
    void removeUse(const kr::Reference<CurveIntersectionUse>& use);
    void dump() const;
    // Whether every use lies on the disk's point; curves that only come
    // within the tolerance of each other meet in a disk that is not.
    bool isExact() const;
    // Whether two curves' uses here run within about a degree of each
    // other: at an exact disk a stroke's bend inside the circle can then
    // outweigh its angle to the other. Kept until the uses change.
    bool grazed() const;
    // How far from its point its curves may still cross one another:
    // copies on one track that cross another curve shallowly, each far
    // along it from the others, meet it in one junction that spans them.
    double crossReach() const { return m_crossReach; }
    // How far from its point its uses lie where it joins copies of a
    // bundle wider than the tolerance with another curve, 0 elsewhere: the
    // bundle's crossing spreads as wide as the bundle, or wider where the
    // curve crosses it shallowly.
    double spread() const;
    // How far from its point, where spread() is not 0, the bundle's copies
    // cross the other curves in it.
    double crossings() const;

protected:
    ~CurveIntersection() override;

private:
    friend class CurveIntersectionManager;

    kr::vector<kr::Reference<CurveIntersectionUse>> m_uses;
    krLinear::Point m_point;
    // -1 until asked, after every change of the uses.
    mutable int m_exact = -1;
    // -1 until asked, after every change of the uses as the above.
    mutable double m_spread = -1;
    mutable int m_grazed = -1;
    mutable double m_crossings = 0;
    // Whether a curve passes the disk once between two of its crossings:
    // its turn there is not its tangent at the use.
    bool m_stretched = false;
    double m_crossReach = 0;
    CurveIntersectionManager* m_manager;
    uint64_t m_serial;
    // Slot in the manager's list of disks.
    int m_slot = -1;
    // The manager's clock when its uses, its point or its stretch last
    // changed, and when the resolution last looked for a curve's further
    // passes and for curves passing it: unchanged since, and with none of
    // its curves changed, it would find what it found then.
    uint64_t m_changed = 0;
    uint64_t m_passesSought = 0;
    uint64_t m_joinSought = 0;
    // Where its curves pass it, as of the change it was measured at.
    std::vector<krLinear::Point> m_usePoints;
    uint64_t m_usePointsFor = 0;
    // Its uses but those of the copies on one bundle, kept while the uses
    // are the ones they were taken from.
    mutable kr::vector<kr::Reference<CurveIntersectionUse>> m_besideBundle;
    mutable uint64_t m_besideBundleOf = 0;
    mutable const CurveIntersectionUse* m_besideBundleLast = nullptr;
    mutable int m_besideBundleFrom = -1;
};

class CURVEWRIGHT_API CurveIntersections : public epSupport::ReferenceCount, public krRTB::SignalClient {
public:
    CurveIntersections(CurveIntersectionManager* manager, const CurveOcc& curve);

    const CurveOcc& getBaseCurve() const { return m_curve; }
    bool isDirty() const;
    bool isEmpty() const { return m_intersections.empty(); }
    int getNumPoints() const { return m_intersections.size(); }
    const CrvCrvIntersection* getIntersection(int index) const { return m_intersections[index].get(); }
    CrvCrvIntersection* getIntersection(int index) { return m_intersections[index].get(); }
    int findIntersection(const CrvCrvIntersection* crossing) const;
    kr::vector<kr::Reference<CurveIntersectionUse>>& getIntersectionUses() { return m_uses; }

    const CurveOcc& getIntersectingCurve(int index) const;
    double getBaseParam(int index) const;
    double getOtherParam(int index) const;
    const krLinear::Range3d& getBoundingBox();
    bool hasExistingCurveIntersections(const CurveOcc& curve) const;

protected:
    ~CurveIntersections() override;

private:
    friend class CurveIntersectionManager;
    friend class CurveIntersection;
    friend class CurveTracks;

    void setDirtyCurve()
    {
        m_dirtyCurve = true;
        m_selfDone = false;
    }
    void setDirtyIntersections() { m_dirtyIntersections = true; }
    void setClean();
    void addIntersection(const kr::Reference<CrvCrvIntersection>& crossing);
    void removeIntersection(const CrvCrvIntersection* crossing);
    void addCurveIntersectionUse(const kr::Reference<CurveIntersectionUse>& use);
    void removeCurveIntersectionUse(const CurveIntersectionUse* use);
    void clear(bool markPartners);
    void curveShapeModified();
    void curveDeleted(const epSupport::ReferenceCount* object);
    void intersect(CurveIntersections& other);
    // The curve as a kernel curve for crossing others, until it changes:
    // an open one drawn from its lesser end, so that the kernel sees a
    // stroke drawn the other way round as the same curve.
    const kr::Reference<krNUX::NUXShared>& kernelCurveOf();
    // The curve's parameter at a parameter of its kernel curve.
    double fromKernel(double t) const { return m_kernelReversed ? m_kernelLo + m_kernelHi - t : t; }
    void selfIntersect();
    // The same for copies of one spline in either direction; 0 for a curve
    // without one. Measured once per shape.
    uint64_t shapeHash();
    // The hash measured and the track found no longer count.
    void forgetTrack();

    CurveIntersectionManager* m_manager;
    CurveOcc m_curve;
    bool m_dirtyCurve = true;
    bool m_dirtyIntersections = true;
    // Whether the curve's crossings with itself are recorded since it
    // changed.
    bool m_selfDone = false;
    // The manager's count of added curves when this record was completed:
    // a curve added since makes it dirty without visiting every record.
    uint64_t m_seenAdds = 0;
    kr::vector<kr::Reference<CrvCrvIntersection>> m_intersections;
    kr::vector<kr::Reference<CurveIntersectionUse>> m_uses;
    krLinear::Range3d m_box;
    kr::Reference<krNUX::NUXShared> m_kernel;
    bool m_kernelReversed = false;
    double m_kernelLo = 0.0;
    double m_kernelHi = 0.0;
    // Place in the manager's map and in its index of boxes.
    std::pair<uint64_t, uint64_t> m_key{0, 0};
    bool m_indexed = false;
    bool m_wide = false;
    bool m_pending = false;
    int64_t m_cells[4] = {0, 0, -1, -1};
    uint64_t m_stamp = 0;
    bool m_shapeKnown = false;
    uint64_t m_shape = 0;
    // The record's track as the manager's tracks found it, while known.
    bool m_trackKnown = false;
    uint64_t m_track = 0;
    CurveTrack* m_nearTrack = nullptr;
    // Where its control points lie on average, while its track is known:
    // the copies of a track are ordered by it.
    double m_place[2] = {0, 0};
    // The manager's clock when its crossings or uses last changed, and when
    // its crossings were last sought a pass each.
    uint64_t m_changed = 0;
    uint64_t m_crossingsPassed = 0;
};

class CURVEWRIGHT_API CurveIntersectionManager {
public:
    // Disk radius per axis, kernel tolerance and largest accepted gap.
    static const double m_diskTol;

    CurveIntersectionManager();
    CurveIntersectionManager(const CurveIntersectionManager&) = delete;
    CurveIntersectionManager& operator=(const CurveIntersectionManager&) = delete;
    virtual ~CurveIntersectionManager();

    krRTB::SignalArg<const CurveOcc&> curveModifiedSignal;
    krRTB::SignalArg<const CurveOcc&> curveDeletedSignal;

    void addCurve(const CurveOcc& curve);
    bool removeCurve(const CurveOcc& curve);
    bool containsCurve(const CurveOcc& curve) const;
    CurveIntersections* getIntersections(const CurveOcc& curve);
    void clearCurveIntersections(const CurveOcc& curve);
    void setSize(int width, int height);
    const krLinear::Range3d& getSpaceBoundingBox() const { return m_space; }
    void addCurveIntersection(const krLinear::Point& point, const CurveOcc& curve0, double param0,
                              const CurveOcc& curve1, double param1);
    // The disks in order of creation.
    const kr::vector<kr::Reference<CurveIntersection>>& getDisks() const;
    // The registered curves in map order: by entity identifier, then by
    // registration.
    std::vector<CurveOcc> getCurves() const;
    void DebugDump() const;
    // Changes whenever a curve, a disk or a use comes or goes.
    uint64_t topologyStamp() const { return m_topology; }
    // Until the next resolution, the places the crossings find wait and
    // then go into junctions in the order of where they lie, not in the
    // order the pairs were crossed in: which junction a near place joins
    // depends on the places alone.
    // The tracks of the curves are known before: a copy that joins two
    // bundles into one does so before either is crossed.
    void holdPlaces()
    {
        settleTracks();
        m_holdPlaces = true;
    }
    // Once every crossing is known, before any walk: disks whose uses all
    // fit in one tolerance disk become one junction, and each junction
    // lies at the mean of its uses, whatever order the curves came in.
    void resolveJunctions();
    // Copies of one stroke lie on one track: each crosses the first of
    // them only, which stands for the others, so their crossings grow with
    // their number rather than its square. Off, every pair is crossed.
    void setGroupCopies(bool on) { m_groupCopies = on; }
    bool groupsCopies() const { return m_groupCopies; }
    // Candidates handed to the crossing of curves so far: a measure of the
    // work, which grows with the number of copies, not its square.
    uint64_t candidatesExamined() const { return m_candidatesExamined; }
    // Crossings, junction passes and curves passing a junction examined by
    // resolveJunctions so far: its work follows what changed since the last.
    uint64_t resolutionWork() const { return m_resolutionWork; }
    // The chains of crossings a bundle makes along another curve so far,
    // and the copies they listed, each copy once a chain: what they hold.
    uint64_t chainCopiesListed() const { return m_chainCopiesListed; }
    uint64_t chainsListed() const { return m_chainsListed; }
    // Passes of a curve measured against the other strokes at a junction
    // it passes so far, and the strokes measured: its copies are none.
    uint64_t passesMeasured() const { return m_passesMeasured; }
    uint64_t passStrokesMeasured() const { return m_passStrokesMeasured; }
    // Which curves are one track.
    CurveTracks& tracks() const;
    // On, every resolution looks at every disk and curve again, as if all
    // had changed: what it finds is what looking at the changes finds.
    void setResolveAll(bool on) { m_resolveAll = on; }

private:
    friend class CurveIntersections;
    friend class CurveIntersection;
    friend class CurveSegmentManager;
    friend class StretchTracks;

    // A place of two curves (or of one with itself) found by crossing
    // them, with the places beside it along the pair that are the same
    // crossing: recorded now, or held until the resolution.
    enum class PlaceKind { self, near, exact };
    void placeCrossing(PlaceKind kind, const krLinear::Point& point, CurveIntersections& record0, double param0,
                       CurveIntersections& record1, double param1, std::vector<std::pair<double, double>> beside = {});
    // The places held, recorded in order of kind and then of where they lie.
    void recordHeldPlaces();
    // The places held of a curve whose crossings are gone are forgotten.
    void forgetHeldPlaces(const CurveOcc& curve);
    // As addCurveIntersection; the disk the point went to.
    CurveIntersection* recordCrossingPoint(const krLinear::Point& point, const CurveOcc& curve0, double param0,
                                           const CurveOcc& curve1, double param1);
    // The disk holding a use of the curve within the tolerance of param.
    CurveIntersection* placeDisk(const CurveOcc& curve, double param) const;
    // The record's uses on either side of param, as indices (-1 where there
    // is none): sorted along the curve, a place can only lie with these.
    static std::pair<int, int> usesBeside(const CurveIntersections& record, double param);
    // The disk of a use of the curve a neighbour's reach from its end at
    // param whose point the partner passes within the tolerance of.
    CurveIntersection* junctionPassedBy(const CurveOcc& curve, double param, const CurveOcc& partner) const;
    // Moves b's uses into a, or a's into b, and returns the one kept. With
    // toward, a curve passing both keeps the use of the two where it meets
    // a curve that is no copy of it, else the one nearer toward.
    CurveIntersection* mergeDisks(CurveIntersection* a, CurveIntersection* b, const krLinear::Point* toward = nullptr);

    // Entity identifier, then the order in which an occurrence of it came.
    using Key = std::pair<uint64_t, uint64_t>;
    struct Lookup {
        size_t operator()(const std::pair<const void*, const void*>& p) const
        {
            return std::hash<const void*>()(p.first) * 31u + std::hash<const void*>()(p.second);
        }
    };

    CurveIntersections* findIntersections(const CurveOcc& curve) const;
    // The same by the curve and its occurrence, with no occurrence built.
    CurveIntersections* findIntersections(const void* curve, const void* occurrence) const;
    CurveIntersection* findIntersectionDisk(const krLinear::Point& point) const;
    void addIntersectionDisk(const kr::Reference<CurveIntersection>& disk);
    void removeIntersectionDisk(const CurveIntersection* disk);
    void allModified();
    void curveModified(const CurveOcc& curve);
    void curveDeleted(CurveOcc curve);
    uint64_t nextDiskSerial() { return ++m_diskSerial; }
    // The records whose boxes may come within the disk tolerance of the
    // record's box, the record itself among them, in map order.
    void candidatesFor(CurveIntersections& record, kr::vector<kr::Reference<CurveIntersections>>& out);
    // The candidates of a copy that is not the first of its copies: the
    // others' copies left out, its first kept. From the group's list while
    // no box has moved since, else searched and kept for the group.
    void candidatesOfCopy(CurveIntersections& record, uint64_t track, kr::vector<kr::Reference<CurveIntersections>>& out);
    // Of a closed copy drawn from a seam of its own, the first copies on
    // its track drawn from each other seam: crossed with each, every copy
    // has a junction at every seam.
    void seamFirstsFor(CurveIntersections& record, std::vector<CurveIntersections*>& out);
    // Files the records waiting for it, or builds the index anew.
    void refreshIndex();
    void buildIndex();
    void indexRecord(CurveIntersections& record);
    void unindexRecord(CurveIntersections& record);
    void boxMoved(CurveIntersections& record);
    void compactDisks() const;
    // Where the disk's curves pass it, sorted; kept until it changes.
    const std::vector<krLinear::Point>& usePointsOf(CurveIntersection& disk);
    void changed(CurveIntersection& disk) { disk.m_changed = ++m_clock; }
    void changed(CurveIntersections& record) { record.m_changed = ++m_clock; }
    // The records whose boxes may hold the point within the tolerance,
    // in map order.
    void recordsNear(const krLinear::Point& p, std::vector<CurveIntersections*>& out);
    // The records whose cells a box, grown by a little over the tolerance,
    // reaches, with `also` (every record where `everything` or the box
    // reaches too many cells), each once, in key order.
    void recordsAbout(double x0, double y0, double x1, double y1, bool everything, CurveIntersections* also,
                      std::vector<CurveIntersections*>& out);
    void moveDisk(CurveIntersection* disk, const krLinear::Point& point);
    // Each curve passing within the tolerance of the point of a junction
    // that is not exact, without a use in it, joins it.
    void joinPassingCurves(const std::vector<kr::Reference<CurveIntersection>>& disks);
    // A curve crossing another and turning back across it within a
    // junction passes it at each crossing, however near it keeps between.
    void passEachCrossing();
    // Copies on one track that cross another curve at a shallow angle do
    // so far apart along it: they cross it at one junction, as one stroke.
    void crossTracksOnce();
    // The clock when crossTracksOnce last looked.
    uint64_t m_tracksCrossed = 0;

    struct HeldPlace {
        PlaceKind kind;
        krLinear::Point point;
        // The middle of the two places.
        double middle[2];
        kr::Reference<CurveIntersections> record0;
        double param0;
        kr::Reference<CurveIntersections> record1;
        double param1;
        std::vector<std::pair<double, double>> beside;
    };
    bool m_holdPlaces = false;
    std::vector<HeldPlace> m_heldPlaces;

    // Before the records: each leaves its track as it goes.
    std::unique_ptr<CurveTracks> m_tracks;
    std::map<Key, kr::Reference<CurveIntersections>> m_curves;
    std::unordered_map<std::pair<const void*, const void*>, Key, Lookup> m_keys;
    uint64_t m_serial = 0;
    uint64_t m_diskSerial = 0;
    int m_width = -1;
    int m_height = -1;
    krLinear::Range3d m_space;
    // Null slots are disks removed since the last compaction.
    mutable kr::vector<kr::Reference<CurveIntersection>> m_disks;
    mutable int m_diskHoles = 0;
    // Disks by the cell of their point, cells a little over the tolerance.
    std::unordered_map<uint64_t, std::vector<CurveIntersection*>> m_diskCells;
    std::vector<CurveIntersection*> m_oddDisks;
    uint64_t m_adds = 0;
    uint64_t m_topology = 0;
    // Boxes of the usable curves on a grid; boxes over many cells are
    // listed apart.
    bool m_indexBuilt = false;
    size_t m_indexBuiltFor = 0;
    double m_cellSize = 1.0;
    std::unordered_map<uint64_t, std::vector<CurveIntersections*>> m_grid;
    std::vector<CurveIntersections*> m_wideRecords;
    std::vector<CurveIntersections*> m_pendingRecords;
    uint64_t m_stamp = 0;
    bool m_groupCopies = true;
    // Changes whenever a record is filed in or taken out of the index.
    uint64_t m_indexEpoch = 0;
    // Per track hash, for the index epoch: the copies of a first one and
    // the candidates they share (every copy of a stroke has its box).
    // A closed curve drawn again the other way round is a copy too: the
    // same points, its seam where it was.
    struct CopyGroup {
        CurveIntersections* first = nullptr;
        krLinear::Range3d box;
        bool wide = false;
        // In map order: the first, and those that are not its copies.
        std::vector<CurveIntersections*> shared;
    };
    std::unordered_map<uint64_t, std::vector<CopyGroup>> m_copyGroups;
    uint64_t m_copyGroupsEpoch = 0;
    uint64_t m_candidatesExamined = 0;
    uint64_t m_resolutionWork = 0;
    uint64_t m_chainCopiesListed = 0;
    uint64_t m_chainsListed = 0;
    uint64_t m_passesMeasured = 0;
    uint64_t m_passStrokesMeasured = 0;
    bool m_resolveAll = false;
    // Counts changes of disks and records.
    uint64_t m_clock = 0;
    // The curves reshaped or added since the last join of passing curves,
    // and the clock when that one started: a disk unchanged since it was
    // last sought passing curves meets only these anew.
    std::vector<Key> m_reshaped;
    uint64_t m_reshapedSince = 0;
    // What crossing two splines found, for the pairs of curves that have
    // the same two splines: copies of a stroke crossing the same curve.
    // Kept until the junctions are resolved.
    struct PairFindings;
    // What the kernel finds for the two curves, as crossing them reads it:
    // a function of their two splines alone.
    static bool findPair(const CurveOcc& curveOfA, const CurveOcc& curveOfB, const kr::Reference<krNUX::NUXShared>& curveA,
                         const kr::Reference<krNUX::NUXShared>& curveB, const CurveIntersections& mapA,
                         const CurveIntersections& mapB, PairFindings& out);
    std::unordered_map<uint64_t, std::vector<std::unique_ptr<PairFindings>>> m_pairFindings;
    // How many records have each shape hash measured: only a spline drawn
    // more than once gives pairs alike.
    std::unordered_map<uint64_t, uint32_t> m_shapeCounts;
    // Every curve's track found, and the records crossed while on a track
    // they have left, or joined to a bundle since, crossed again from
    // nothing before the next crossings.
    void settleTracks();
};

}  // namespace epCommonModel
