// Curves drawn on a half-edge mesh as a network a cut can follow: every
// place where curves end, meet or cross becomes one intersection point that
// all curves passing there hold as the very same point object.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Utility/List.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "GeometryDefinitions/TopoMeshPoint.h"
#include "meshsmith_export.h"

namespace krGeom {

using TopoCurvePoint = kr::Reference<TopoMeshPoint>;
// Consecutive points share a face; closed when the first and last entries
// are the same object.
using TopoCurve = kr::list<TopoCurvePoint>;
using TopoCurveList = kr::list<TopoCurve>;

// Edits the caller's curve list in place (it erases curves, replaces point
// objects and inserts crossings); the mesh and the list must outlive it.
class MESHSMITH_API MeshCurveTopology {
public:
    struct Incidence {
        TopoCurve* curve;
        TopoCurve::iterator position;
    };

    class MESHSMITH_API IPoint {
    public:
        IPoint() = default;
        explicit IPoint(const TopoCurvePoint& p) : point(p) {}
        int getDegree() const { return curves.size(); }
        void addCurve(TopoCurve* curve, TopoCurve::iterator position) { curves.push_back(Incidence{curve, position}); }
        void addCurve(TopoCurve* curve, bool atFront);

        TopoCurvePoint point;
        kr::list<Incidence> curves;
    };

    // From the entry at position to the next entry of the same curve.
    struct Segment {
        TopoCurve* curve;
        TopoCurve::iterator position;
    };

    // Keyed by the number each point object gets when the topology first
    // meets it, so walks over the points never depend on addresses.
    using IPointMap = kr::map<int64_t, IPoint>;

    // Drops empty curves and curves that repeat another's end segment,
    // closes and joins curves at equivalent ends, then finds crossings.
    MeshCurveTopology(TopoMesh& mesh, TopoCurveList& curves, double tolerance);
    MeshCurveTopology(const MeshCurveTopology& other) = default;
    MeshCurveTopology& operator=(const MeshCurveTopology&) = delete;
    ~MeshCurveTopology();

    TopoCurveList& getCurves() { return m_curves; }
    double getTolerance() const { return m_tolerance; }
    IPointMap& getIPoints() { return m_ipoints; }
    IPoint* getIPoint(const TopoCurvePoint& point);

    // Cuts every curve end that no other curve meets and that lies off the
    // mesh boundary back to the nearest intersection point along its curve,
    // again and again until no such end is left; emptied curves go.
    void trimInteriorEndPoints();

    // Appends the curves of one run of face coordinates: a new curve where
    // consecutive places share no face, repeated places dropped. A
    // coordinate without face has no place: it is left out, the run breaks
    // there and the result is false.
    static bool convert(TopoCurveList& curves, const std::deque<TopoMeshCoord>& coordinates, double t);
    // Moves every curve end inside a face that no other curve end meets
    // along the curve's last segment to the edge it leaves the face by;
    // the point object keeps its identity.
    static void extend(TopoCurveList& curves, double t);

    // A shared face or the same mesh place, and positions within t in
    // every coordinate.
    static bool equivalent(const TopoMeshPoint& a, const TopoMeshPoint& b, double t);

private:
    static void extendSegment(const TopoCurvePoint& a, const TopoCurvePoint& b, double t);
    static bool hasEquivalentEndPoint(const TopoCurvePoint& p, const TopoCurveList& curves, double t);

    int64_t serialOf(const TopoCurvePoint& p);
    IPoint& ipointOf(const TopoCurvePoint& p);
    void deleteIPoint(const TopoCurvePoint& p);
    bool agree(const TopoCurvePoint& a, const TopoCurvePoint& b) const;

    void validateCurves();
    TopoCurveList::iterator findOverlappingCurve();
    bool curvesOverlap(const TopoCurve& a, const TopoCurve& b) const;
    void createIPoints();
    void linkCurves();
    void mergeIPoints(const TopoCurvePoint& keep, const TopoCurvePoint& drop);
    void mergeIPoints(TopoCurvePoint* slots, int i, int j);

    bool isDanglingEnd(const TopoCurvePoint& p);
    void trimCurveForward(TopoCurveList::iterator curve);
    void trimCurveBackward(TopoCurveList::iterator curve);
    void deleteICurve(TopoCurve* curve, TopoCurve::iterator position);
    void deleteCurveIfDegenerate(TopoCurveList::iterator curve);

    void intersect();
    bool intersect(kr::list<Segment>& segments);
    TopoCurvePoint intersect(const Segment& a, const Segment& b);
    TopoMeshEdge isBoundarySegment(const Segment& s) const;
    TopoCurve::iterator splitSegment(const Segment& s, bool& inserted, const TopoCurvePoint& x);
    bool splitSegment(const Segment& s, kr::list<Segment>* list, const TopoCurvePoint& x);
    void makeIntersectionIPoint(TopoCurve* curve, TopoCurve::iterator position, const TopoCurvePoint& x);
    void findEdgeIntersections(std::unordered_map<TopoMeshFaceData*, kr::list<Segment>>& faceMap);
    void findEdgeIsectsOnFace(const Segment& s, TopoMeshFace face,
                              std::unordered_map<TopoMeshFaceData*, kr::list<Segment>>& faceMap);
    void findVertexIntersections();

    TopoMesh& m_mesh;
    TopoCurveList& m_curves;
    IPointMap m_ipoints;
    double m_tolerance;
    // Every point object met, with its number; held so that no number is
    // handed on with a reused address.
    std::unordered_map<const TopoMeshPoint*, int64_t> m_serials;
    std::vector<TopoCurvePoint> m_known;
};

// Crossing of the segments p1-p2 and p3-p4 in space, both lengthened by
// epsilonTol (in units of the four points' extent) at each end; false for
// parallel segments or when the crossing is outside either.
MESHSMITH_API bool meshCurveSegmentsCross(const krLinear::Point& p1, const krLinear::Point& p2,
                                          const krLinear::Point& p3, const krLinear::Point& p4,
                                          krLinear::Point& out);

// Walks every entry of every curve in order, skipping empty curves.
class MESHSMITH_API MeshCurveTopologyIterator {
public:
    explicit MeshCurveTopologyIterator(TopoCurveList& curves);
    bool valid() const;
    void next();
    TopoCurve& getCurve() { return *m_curve; }
    TopoCurve::iterator getIterator() const { return m_point; }

private:
    void nextIfInvalid();

    TopoCurveList& m_curves;
    TopoCurveList::iterator m_curve;
    TopoCurve::iterator m_point;
};

}  // namespace krGeom
