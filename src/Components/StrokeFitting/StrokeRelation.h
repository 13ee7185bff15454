// How a new stroke relates to an old one: where each end of either falls on
// the other, whether the new one runs against the old one, whether it
// passes through the zone round an old end (to extend it), and whether it
// is a major stroke. The old stroke is read as its 2D points, the new one
// as its raw screen points.
#pragma once

#include "StrokeFitting/Stroke.h"

namespace TolvaneCM {

class TOLVANECM_API EndpointStrokeRelation {
public:
    EndpointStrokeRelation() { initialize(); }
    EndpointStrokeRelation(const EndpointStrokeRelation&) = default;
    EndpointStrokeRelation& operator=(const EndpointStrokeRelation&) = default;
    void swap(EndpointStrokeRelation& o);

    double nearestDistSq() const { return m_nearestDistSq; }
    int vertID() const { return m_vertID; }
    // The later vertex only past the middle of the segment.
    int nearestVertID() const { return m_vertID + (m_paramOnSegment > 0.5 ? 1 : 0); }
    bool onSegment() const { return m_onSegment; }
    double paramOnSegment() const { return m_paramOnSegment; }
    const krLinear::Point2& point() const { return m_point; }
    const krLinear::Vector2& pierceDir() const { return m_pierceDir; }
    int enterID() const { return m_enterID; }
    int exitID() const { return m_exitID; }
    bool pierceEnterBoundary() const { return m_enterID >= 0; }
    bool enteryPntInsideZone() const { return m_enterID == -1; }
    bool pierceExitBoundary(int n) const { return m_exitID >= 0 && m_exitID < n - 1; }
    bool exitPntInsideZone(int n) const { return m_exitID >= n - 1; }
    void clearEndZone() { m_enterID = m_exitID = -2; }
    void initialize();

    int m_vertID;
    bool m_onSegment;
    double m_paramOnSegment;
    krLinear::Point2 m_point;
    double m_nearestDistSq;
    int m_enterID;
    int m_exitID;
    krLinear::Vector2 m_pierceDir;
};

class TOLVANECM_API StrokeRelation : public kr::ReferenceCount {
public:
    StrokeRelation(const kr::Reference<Stroke>& oldStroke, kr::Reference<Stroke>& newStroke, double pickDistance);
    ~StrokeRelation() override;

    bool compute();
    bool reversed() const { return m_reversed; }
    double getPickDistance() const { return m_pickDistance; }
    bool passStartZone() const { return m_passStartZone; }
    bool passEndZone() const { return m_passEndZone; }
    bool startZoneVisited() const { return m_oldStartRel.nearestDistSq() <= m_pickDistSq; }
    bool endZoneVisited() const { return m_oldEndRel.nearestDistSq() <= m_pickDistSq; }
    void getNewEndpointRelations(const EndpointStrokeRelation*& start, const EndpointStrokeRelation*& end) const
    {
        start = &m_newStartRel;
        end = &m_newEndRel;
    }
    void getOldEndpointRelations(const EndpointStrokeRelation*& start, const EndpointStrokeRelation*& end) const
    {
        start = &m_oldStartRel;
        end = &m_oldEndRel;
    }
    bool extendStart() const;
    bool extendEnd() const;
    bool isMajorStroke(double ratio) const { return checkMajorStroke(ratio); }
    void mapToOldStart();
    void mapToOldEnd();
    void reverse();
    static bool isAfter(int i1, double t1, int i2, double t2) { return i2 < i1 || (i1 == i2 && t2 < t1); }
    static double cross(const krLinear::Vector2& a, const krLinear::Vector2& b) { return a[0] * b[1] - a[1] * b[0]; }
    static double cross(const krLinear::Point2& a, const krLinear::Point2& b) { return a[0] * b[1] - a[1] * b[0]; }
    // 1 near the first point, 2 near the last, 0 near the polyline, else -1.
    static int locationFlag(const krLinear::Point2& p, const kr::vector<krLinear::Point2>& polyline, double endTolSq,
                            double lineTolSq);

protected:
    bool computeEndRelation(const kr::vector<krLinear::Point2>& a, const kr::vector<krLinear::Point2>& b,
                            EndpointStrokeRelation& startRel, EndpointStrokeRelation& endRel) const;
    void computePierceInfo(const krLinear::Point2& centre, const kr::vector<krLinear::Point2>& n,
                           EndpointStrokeRelation& rel) const;
    bool isStartZonePassed() const;
    bool isEndingZonePassed() const;
    void checkReverse();
    bool headAreaSmallerThanTail() const;
    // Twice the signed area of N[s .. e], p1, p3 (when given), O from a to b, p2.
    double computeArea(int s, int e, const krLinear::Point2& p1, int a, int b, const krLinear::Point2& p2,
                       const krLinear::Point2* p3) const;
    void computeStartZoneSubStroke(kr::vector<krLinear::Point2>& out) const;
    void computeEndZoneSubStroke(kr::vector<krLinear::Point2>& out) const;
    krLinear::Vector2 computeStartMajorDirection(double d) const;
    krLinear::Vector2 computeEndMajorDirection(double d) const;
    bool checkMajorStroke(double ratio) const;

private:
    bool zonePassed(const EndpointStrokeRelation& rel, int endIndex) const;
    bool directionDisagrees(const krLinear::Vector2& d, const krLinear::Vector2& p) const;

    kr::Reference<Stroke> m_oldStroke;
    kr::Reference<Stroke> m_newStroke;
    double m_pickDistance;
    double m_pickDistSq;
    bool m_reversed = false;
    bool m_passStartZone = false;
    bool m_passEndZone = false;
    EndpointStrokeRelation m_newStartRel;
    EndpointStrokeRelation m_newEndRel;
    EndpointStrokeRelation m_oldStartRel;
    EndpointStrokeRelation m_oldEndRel;
};

} // namespace TolvaneCM
