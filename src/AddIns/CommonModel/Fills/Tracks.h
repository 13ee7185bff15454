// Which curves are one track: the connected components of "within the
// tolerance of one another all along", found once per settle for the
// drawing as it stands, in order of place, so that the answer hangs on
// neither the order the strokes came in nor the order of the questions.
// Inside a track its copies are grouped about the first of them by place:
// a group's copies lie within twice the tolerance of one another, and a
// track of several groups is a bundle as wide as its copies lie apart.
// The crossings, the walk and the look-up ask here whether two curves are
// one track, how far apart its copies lie and which copy stands for them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "Base/Linear/Point.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CurveIntersection;
class CurveIntersections;
class CurveSegmentManager;
class UseUseCurveSegmentData;

// Copies each of whose points lies this near the first's at the same
// parameter are one track with it: each is crossed with that first
// one and not with the others. The two stay within the
// tolerance of each other all along: one stroke to a person, which
// crossed pair by pair would meet its copies at random places along them
// and close slivers between them. A copy of a copy that strays further
// from the first starts a track of its own, one bundle with the tracks of
// the copies it lies that near (see CurveTrack).
inline constexpr double kNearCopy = 0.1;
// How far about a junction's point the ways out of it are read: outside it
// no two of them cross.
extern const double kTurnRadius;

// A cell index kept in 32 bits; clamping keeps neighbours neighbours.
int64_t isectCell(double v, double size);
uint64_t isectCellKey(int64_t ix, int64_t iy);
// The bits of a coordinate, both zeros alike: equal values hash alike.
uint64_t isectBits(double v);
uint64_t isectMix(uint64_t h, uint64_t v);

// Whether b is a's spline, or with reversed a's drawn the other way round,
// each point within `apart` of a's at the same parameter (none: the same
// control points backwards over the knots mirrored in the domain).
bool isectNearSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, bool reversed, double apart);
bool isectSameSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, bool reversed);
// Whether b runs along a within `apart` all the way, as a copy of it.
bool isectNearTrack(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, double apart);

struct CurveTrack {
    uint64_t track = 0;
    // The spline of its first copy by place, head, which the others lie
    // near.
    krNUX::nuxCompactSpline spline;
    CurveIntersections* head = nullptr;
    uint32_t members = 0;
    // Of closed copies, each place one is drawn from and the first record
    // drawn from there (none once it has gone).
    struct Seam {
        krLinear::Point at;
        CurveIntersections* first;
    };
    std::vector<Seam> seams;
    // The cell it is kept by, and the records on it.
    uint64_t cell = 0;
    std::vector<CurveIntersections*> records;
    // Groups whose copies lie within the reach of some copy of another are
    // one bundle, chained: a bundle of strokes each drawn a little beside
    // the one before is one stroke to a person, however wide. The first
    // group of a bundle stands for it: its number is the bundle's, and it
    // keeps the bundle's groups, members, seams and the box its copies lie
    // in.
    CurveTrack* bundle = this;
    std::vector<CurveTrack*> bundled{this};
    uint32_t bundleMembers = 0;
    // The bundle's copy first by place, which crosses the others.
    CurveIntersections* first = nullptr;
    double lo[2] = {0, 0}, hi[2] = {-1, -1};
};

class CURVEWRIGHT_API CurveTracks {
public:
    CurveTracks() = default;
    CurveTracks(const CurveTracks&) = delete;
    CurveTracks& operator=(const CurveTracks&) = delete;

    // The number of the record's bundle, found once per shape; 0 for a
    // curve without a spline.
    uint64_t trackOf(CurveIntersections& record);
    // The tracks of the records not yet known, and of those whose track
    // lost the copy it was measured against, found again with every record
    // they may share a bundle with, in order of place: the partition is
    // the one the same curves drawn all at once settle to.
    void settle(std::vector<CurveIntersections*> records);
    // Whether a lies before b by place: the centre of its control points,
    // then its control points themselves, then its key.
    static bool placedBefore(const CurveIntersections& a, const CurveIntersections& b);
    // The number found last, while it is known (0 otherwise): a curve being
    // deleted has no spline to measure.
    uint64_t knownTrack(const CurveIntersections& record) const;
    // The same where the record's bundle holds more than one copy, else 0.
    uint64_t copiedTrack(const CurveIntersections& record) const;
    // The same where its bundle joins more than one track, else 0.
    uint64_t wideBundle(const CurveIntersections& record) const;
    // Whether a junction's curves, in the order of its uses (null for a
    // curve without a record), hold the first curve and the first that
    // lies on no track with it, and a copy of either lying farther from it
    // than copies of one track do.
    bool wideJunction(const std::vector<CurveIntersections*>& curves);
    // How far about its point a junction of these curves (in the order of
    // its uses) spreads, its uses lying at most `far` from it: that far
    // where it joins parts of a bundle wider than the tolerance with
    // another curve, 0 elsewhere.
    double spreadOf(const std::vector<CurveIntersections*>& curves, double far);
    // Whether copies on one track (null for a curve without a record)
    // hold one lying farther than `reach` from the first.
    bool holdsApart(const std::vector<CurveIntersections*>& copies, double reach);
    // The record's bundle while its track is known, else null.
    CurveTrack* bundleOf(const CurveIntersections& record) const;
    // Whether the other curve lies on this one's track: the two lie on one
    // track.
    bool oneTrack(CurveIntersections& a, CurveIntersections& b);
    // How far apart copies on one track may lie, these two at most: up to
    // the copies' reach of the first on its part of the track, and across
    // a bundle of parts each within that reach of the next, its width.
    double apart(CurveIntersections& a, CurveIntersections& b);
    // The track measured no longer counts; a bundle it held parts, its
    // copies finding their tracks again.
    void forget(CurveIntersections& record);
    // Records crossed while on a track they have left, or joined to a
    // bundle since, in no order; none are kept after.
    std::vector<CurveIntersections*> takeResets();
    bool hasResets() const { return !m_resets.empty(); }

private:
    // The groups and bundles of the records, which hold every record of
    // each bundle any of them was on, found again from nothing.
    void partition(std::vector<CurveIntersections*> records);
    void unlink(CurveTrack* t);

    // The groups by the cell of their first spline's centre: that spline,
    // against which copies are measured, and how many records lie on it.
    std::unordered_map<uint64_t, std::vector<std::unique_ptr<CurveTrack>>> m_tracks;
    uint64_t m_serial = 0;
    std::vector<CurveIntersections*> m_resets;
    // Records whose group lost its first copy: grouped again at the next
    // settle.
    std::vector<CurveIntersections*> m_regroup;
};

// Points along a stretch, read once for its geometry.
const std::vector<std::pair<double, double>>& loopSegmentSamples(const UseUseCurveSegmentData* data);

// The same for the stretches the segments cut: which stretches between
// two junctions are one track (and run opposite ways), for the topology
// stamp of the segments it was asked for.
class StretchTracks {
public:
    explicit StretchTracks(const CurveSegmentManager& segments);
    StretchTracks(const StretchTracks&) = delete;
    StretchTracks& operator=(const StretchTracks&) = delete;

    // The track of a stretch among the stretches joining its two
    // junctions, found for all of them at once for the topology stamp
    // (see noteBetween): its first stretch in the junction's order stands
    // for it; reversed where the stretch runs against that one.
    struct StretchTrack {
        const UseUseCurveSegmentData* first = nullptr;
        bool reversed = false;
    };
    StretchTrack trackOf(const UseUseCurveSegmentData* a);
    // Whether two stretches are one track (and run opposite ways): on one
    // track between their junctions, the connected components of the pair
    // measure over all the stretches joining them. Every copy of a stroke
    // drawn many times over meets every other at both its junctions.
    bool sameTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b, bool& reversed);
    // How far apart the two stretches' curves may lie as copies on one
    // track of the crossings; 0 when they are none.
    double apart(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b);
    // Whether two copies' loops back to one junction are one loop (and
    // run opposite ways).
    bool loopsOneTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b, bool& reversed);
    // Whether g loops back to a junction that holds a curve of g's bundle
    // lying further from g's than the copies of one group do (see
    // widerPartAt).
    bool wideLoop(const UseUseCurveSegmentData* g);
    // A copy's stretch from a wide bundle's junction back to it that stays
    // within the junction's places: no way on. box: the places' box, kept
    // by the caller for the junction, taken when first needed.
    bool insideJunction(const UseUseCurveSegmentData* g, std::array<double, 4>& box);
    // Whether two ways run along one track the same way.
    bool samePath(const DirectedSegment& g, const DirectedSegment& h);
    // Of ways leaving one junction, one per track: the first of each, or
    // of two strokes side by side the left one, which bounds the face, or
    // of copies' loops the one of back's own curve; none on the track of
    // back.
    void oneWayPerTrack(DirSegVec& ways, const DirectedSegment* back);
    // For each way, the mean middle of the marked ways on its track where
    // it holds more than one of them. Only copies within the tolerance of
    // one another, one track of the crossings, share a mean: a wide
    // bundle's parts run their own ways round a corner or across a curve
    // between two junctions, their mean lies where none of them runs, and
    // the junction at the stretch's other end, grouping the parts as they
    // come there, reads it elsewhere.
    struct TrackMiddle {
        bool track = false;
        double x = 0, y = 0;
    };
    std::vector<TrackMiddle> trackMiddles(const DirSegVec& ways, const std::vector<char>& marked);
    // Ways sorted round a junction, read on the circle of `radius`: two
    // neighbours along copies of a stroke, side by side out of the circle,
    // that part at two junctions further on are put in the order they lie
    // in where they part, the left one later, tried first, bounding the
    // face on the left. Copies shifted across a bundle lie in the other
    // order where the stroke turns past the way they are shifted; read by
    // their offsets on the circle, the walk goes on between the copies.
    void orderWhereTheyPart(DirSegVec& ways, double radius);

private:
    // Whether the junction holds a curve of g's bundle lying further from
    // g's than the copies of one group do; for g of a stroke drawn once,
    // whether it holds two parts of a bundle lying so far apart.
    bool widerPartAt(const UseUseCurveSegmentData* g, const CurveIntersection& disk);
    // The marked ways grouped by track of copies within the tolerance of
    // one another, running the same way: for each way the first of its
    // group (itself where unmarked or alone).
    std::vector<int> closeCopiesOf(const DirSegVec& ways, const std::vector<char>& marked);
    // The pair measured alone: 0 apart, 1 along, 2 against.
    signed char measured(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b);
    // Notes the track of every stretch between a's two junctions.
    void noteBetween(const UseUseCurveSegmentData* a);

    struct PairHash {
        size_t operator()(const std::pair<const void*, const void*>& p) const
        {
            return std::hash<const void*>()(p.first) * 31u + std::hash<const void*>()(p.second);
        }
    };
    const CurveSegmentManager& m_segments;
    // For the stamp: the pairs' answers, 0 apart, 1 along, 2 against; and
    // the first stretch of the track each lies on, and whether it runs
    // against that one.
    std::unordered_map<std::pair<const void*, const void*>, signed char, PairHash> m_measured;
    std::unordered_map<const UseUseCurveSegmentData*, StretchTrack> m_trackOf;
    uint64_t m_measuredAt = 0;
};

}  // namespace epCommonModel
