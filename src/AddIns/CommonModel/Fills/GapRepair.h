// Closing a broken fill boundary again: the directed segments a region's
// names resolve to may leave gaps after an edit; each gap is bridged by the
// shortest path, by arc length, over the segments around the boundary, and
// the closed contour is read off the repaired graph.
#pragma once

#include <memory>

#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CurveIntersection;
class CurveSegmentManager;

class CURVEWRIGHT_API VectorFillRegionMDF {
public:
    // A gap: where the segment before it ends, where the one after it starts
    // (null at a free curve end), with those segments.
    struct Gap {
        DirectedSegment before, after;
    };

    VectorFillRegionMDF(const kr::vector<DirectedSegment>& contour, CurveSegmentManager& manager);
    VectorFillRegionMDF(const VectorFillRegionMDF& other);
    VectorFillRegionMDF& operator=(const VectorFillRegionMDF&) = delete;
    ~VectorFillRegionMDF();

    struct WeightedEdge {
        int source, target;
        double weight;
    };

    // Appends the closed contour; false when none was found.
    bool findRepairedContour(kr::vector<DirectedSegment>& out);

    // The graphs' adjacency, as the graph library prints it.
    void printCollectedSegments() const;
    void printVertexKey() const;

protected:
    struct Impl;
    void createInitialRepair();
    void cleanUpRepair();
    kr::vector<Gap> findGaps() const;
    void collectWallSegments();
    void collectInnerSegments();
    static const DirectedSegment* findSegment(const kr::vector<DirectedSegment>& list, const DirectedSegment& s);
    bool repairGaps(const kr::vector<Gap>& gaps, kr::vector<DirectedSegment>& out);
    bool validGap(const Gap& gap) const;
    bool buildContour(kr::vector<DirectedSegment>& out) const;
    int numRepairEdges() const;
    int numCollectedEdges() const;
    // The collected graph's edges as (source, target, weight), in edge-list
    // order, and the collected vertex of a segment's start or end (-1 for
    // none); for checks beside the dumps.
    kr::vector<WeightedEdge> collectedEdges() const;
    int collectedVertexOf(const DirectedSegment& s, bool atStart) const;

    kr::vector<DirectedSegment> m_contour;
    CurveSegmentManager* m_manager;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace epCommonModel
