// Merging a new 3D stroke into an old one that it partly retraces: the
// covered part of the old stroke is replaced by a blend of both, the parts
// where only one stroke exists are carried on, all in one smooth polyline.
// Each merge minimises closeness to blended target points, closeness of the
// second differences to blended targets and snapping of the two ends, as one
// banded linear system.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/SketchInterfaces.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

// The merger's overlap types (OverlapInfo::type).
enum MergeOverlapType : int32_t {
    kMergeNoOverlap = 0,
    kMergeOldHead = 1,
    kMergeOldTail = 2,
    kMergeOldMiddle = 3,
    kMergeOldWhole = 4
};

TOLVANECM_API void removeDuplicatePoints(kr::vector<krLinear::Point>& points);
TOLVANECM_API double polylineLength(const kr::vector<krLinear::Point>& points);
TOLVANECM_API bool isWithinTolerance(double a, double b, double tol);

class TOLVANECM_API StrokeMerger {
public:
    static constexpr int m_dimension = 3;

    StrokeMerger(const kr::vector<krLinear::Point>& oldStroke, const kr::vector<krLinear::Point>& newStroke);
    StrokeMerger(const StrokeMerger&) = default;
    StrokeMerger& operator=(const StrokeMerger&) = default;
    virtual ~StrokeMerger();

    void setNewStrokeLeastSqWeight(double v) { m_newStrokeLeastSqWeight = v; }
    double getNewStrokeLeastSqWeight() const { return m_newStrokeLeastSqWeight; }
    void setNewStrokeStiffnessWeight(double v) { m_newStrokeStiffnessWeight = v; }
    double getNewStrokeStiffnessWeight() const { return m_newStrokeStiffnessWeight; }
    void setStiffnessWeight(double v) { m_stiffnessWeight = v; }
    double getStiffnessWeight() const { return m_stiffnessWeight; }
    void setEndPntSnapWeight(double v) { m_endPntSnapWeight = v; }
    double getEndPntSnapWeight() const { return m_endPntSnapWeight; }
    // Stored and reported; the merge itself does not read them.
    void setMergableDistance(double v) { m_mergableDistance = v; }
    double getMergableDistance() const { return m_mergableDistance; }
    void setMinPntDistanceHint(double v) { m_minPntDistanceHint = v; }
    double getMinPntDistanceHInt() const { return m_minPntDistanceHint; }

    // The part [start, end) of the old stroke that the merge may change.
    void setInfluenceRegion(int start, int end)
    {
        m_influenceStart = start;
        m_influenceEnd = end;
    }
    void getInfluenceRegion(int& start, int& end) const
    {
        start = m_influenceStart;
        end = m_influenceEnd;
    }
    // Old indices on the whole old stroke, new indices on the new stroke;
    // type 1 covers the old head, 2 its tail, 3 a middle part, 4 all of it.
    void setOverlapInfo(const OverlapInfo& info)
    {
        m_overlapInfo = info;
        m_hasOverlapInfo = true;
    }

    // The old stroke with its influence region replaced by the merge, which
    // occupies [mergedStart, mergedEnd) of `out`. False for an unusable
    // overlap; `out` is then the old stroke unchanged.
    bool merge(kr::vector<krLinear::Point>& out, int& mergedStart, int& mergedEnd);

    // Old vertices nearest the new stroke's ends, new vertices nearest
    // those, each pair ascending; `flipped` when the new stroke runs against
    // the old one.
    static OverlapInfo computeOverlapInfo(const kr::vector<krLinear::Point>& oldStroke,
                                          const kr::vector<krLinear::Point>& newStroke, double unused, bool& flipped);

protected:
    bool mergeSmoothedStrokes(kr::vector<krLinear::Point>& oldStroke, kr::vector<krLinear::Point>& newStroke,
                              kr::vector<krLinear::Point>& out);
    // B[i] over A[start + i] in start..end.
    kr::vector<krLinear::Point> middleMerge(const kr::vector<krLinear::Point>& A, int start, int end,
                                            const kr::vector<krLinear::Point>& B) const;
    // B over the last |B| points of A.
    kr::vector<krLinear::Point> middleEndMerge(const kr::vector<krLinear::Point>& A,
                                               const kr::vector<krLinear::Point>& B) const;
    // A's last `overlapCount` points over B's first ones; A before, B after.
    kr::vector<krLinear::Point> endHalfMerge(const kr::vector<krLinear::Point>& A,
                                             const kr::vector<krLinear::Point>& B, int overlapCount) const;
    // Widens single-point overlaps and resamples covered parts shorter than
    // 8 points to 8.
    void regularizeOverlapInfo(kr::vector<krLinear::Point>& oldStroke, kr::vector<krLinear::Point>& newStroke,
                               OverlapInfo& info) const;
    // Resamples both sides at about `step` and drops the points they share
    // with the covered part.
    void quasiSideSegment(kr::vector<krLinear::Point>& head, kr::vector<krLinear::Point>& tail, double step) const;
    double matchTwoStrokes(const kr::vector<krLinear::Point>& a, const kr::vector<krLinear::Point>& b) const;
    void computeQuasiDistStroke(kr::vector<krLinear::Point>& points, int count) const;
    void smoothStroke(kr::vector<krLinear::Point>& points) const;

    kr::vector<krLinear::Point> m_oldStroke;
    kr::vector<krLinear::Point> m_newStroke;
    double m_newStrokeLeastSqWeight = 0.75;
    double m_newStrokeStiffnessWeight = 0.75;
    double m_stiffnessWeight = 1000.0;
    double m_endPntSnapWeight = 10000.0;
    double m_mergableDistance = 50.0;
    double m_minPntDistanceHint = 1e-6;
    bool m_hasOverlapInfo = false;
    OverlapInfo m_overlapInfo;
    int m_influenceStart = 0;
    int m_influenceEnd = 0;
};

} // namespace TolvaneCM
