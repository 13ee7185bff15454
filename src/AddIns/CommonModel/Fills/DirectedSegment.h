// A topological segment walked one way, and one step of a loop trace.
#pragma once

#include <utility>

#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace krNUX {
class nuxCompactSpline;
}

namespace epCommonModel {

class UseUseCurveSegmentData;

class CURVEWRIGHT_API DirectedSegment {
public:
    DirectedSegment() = default;
    DirectedSegment(UseUseCurveSegmentData* segment, bool forward) : m_segment(segment), m_forward(forward) {}

    UseUseCurveSegmentData* getUseUseCurveSegmentData() const { return m_segment; }
    bool isForward() const { return m_forward; }
    DirectedSegment reversed() const { return DirectedSegment(m_segment, !m_forward); }
    double startParam() const;
    double endParam() const;
    CurveIntersectionUse* getStartIntersectionUse() const;
    CurveIntersectionUse* getEndIntersectionUse() const;
    CurveIntersection* getStartIntersection() const;
    CurveIntersection* getEndIntersection() const;
    CurveOcc getBaseCurveNCO() const;
    // Runs from start to end whichever way the segment is walked.
    krNUX::nuxCompactSpline getSpline() const;
    krLinear::Point2Flt startPoint() const;
    krLinear::Point2Flt endPoint() const;
    krLinear::Vector tangentDirAtParam(double t) const;
    // Unit direction of travel: a chord across a disk of three or more
    // uses, else the tangent.
    krLinear::Normal startTangentDir() const;
    krLinear::Normal endTangentDir() const;
    void DumpSegInfo() const;

private:
    krLinear::Normal travelDir(bool atStart) const;

    UseUseCurveSegmentData* m_segment = nullptr;
    bool m_forward = true;
};

CURVEWRIGHT_API bool operator==(const DirectedSegment& a, const DirectedSegment& b);
CURVEWRIGHT_API bool operator!=(const DirectedSegment& a, const DirectedSegment& b);

using DirSegVec = kr::vector<DirectedSegment>;

class CURVEWRIGHT_API SegAndConnections {
public:
    SegAndConnections() = default;
    SegAndConnections(const DirectedSegment& s, const DirSegVec& c) : segment(s), connections(c) {}
    SegAndConnections(const DirectedSegment& s, DirSegVec&& c) : segment(s), connections(std::move(c)) {}
    SegAndConnections(const SegAndConnections&) = default;
    SegAndConnections(SegAndConnections&&) = default;
    SegAndConnections& operator=(const SegAndConnections&) = default;
    SegAndConnections& operator=(SegAndConnections&&) = default;
    virtual ~SegAndConnections() = default;

    DirectedSegment segment;
    // The last one is tried next.
    DirSegVec connections;
};

// Process-wide trace switches, all off.
CURVEWRIGHT_API extern bool debugConnectedSegs;
CURVEWRIGHT_API extern bool debugTraceLoop;
CURVEWRIGHT_API extern bool debugTraceOutput;
CURVEWRIGHT_API extern bool debugIntersectionDump;
CURVEWRIGHT_API extern bool debugSegManagerDump;

}  // namespace epCommonModel


KR_DECLARE_RELOCATABLE(epCommonModel::SegAndConnections);
