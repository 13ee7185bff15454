// Constrained Delaunay triangulation of parameter-space points: every
// segment of the given loops becomes an edge, the triangles are Delaunay
// wherever the constraints allow, and only those inside the loops remain.
#pragma once

#include <set>
#include <unordered_map>
#include <utility>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "facetor_export.h"

namespace krTess {

enum pointToLineRelationship : int {
    pointOnLine = 0,
    pointLeftOfLine = 1,
    pointRightOfLine = 2,
};

class FACETOR_API Tess2dConstrainedTriangulate {
public:
    Tess2dConstrainedTriangulate();
    Tess2dConstrainedTriangulate(const Tess2dConstrainedTriangulate& other);
    Tess2dConstrainedTriangulate& operator=(const Tess2dConstrainedTriangulate& other);
    ~Tess2dConstrainedTriangulate();

    // Loops are runs of indices into points (lengths in loopSizes); a run of
    // at least 4 entries that repeats its first index is a closed loop
    // (outer loops in the run's orientation, holes the other way), a run of
    // 2 a single constrained segment. True when a triangle results.
    bool triangulate(const kr::vector<krLinear::Point2>& points, int numBoundaryPoints,
                     const kr::vector<int>& loopIndices, const kr::vector<int>& loopSizes, bool counterClockwise,
                     kr::vector<int>& triangles);
    // Whether edge a-b between triangles a b c and a b d is to be swapped.
    bool circumCircleTest(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& c,
                          const krLinear::Point2& d) const;

    // Queries of the last run's mesh.
    void faceVertices(krGeom::TopoMeshFace face, krLinear::Point2& a, krLinear::Point2& b,
                      krLinear::Point2& c) const;
    krGeom::TopoMeshVertex splitFaceAlongEdge(krGeom::TopoMeshFace face, krGeom::TopoMeshEdge edge,
                                              const krLinear::Point& p);
    bool isVertexInMesh(krGeom::TopoMeshVertex v) const;
    bool isMeshTriangular() const;
    int outgoingEdgesCount(krGeom::TopoMeshVertex v) const;
    void outEdges(krGeom::TopoMeshVertex v, kr::vector<krGeom::TopoMeshEdge>& edges) const;
    bool isEdgeAndTwinConvexQuad(krGeom::TopoMeshEdge edge) const;
    bool isEdgeAConstraint(krGeom::TopoMeshEdge edge, const kr::vector<int>& loopIndices,
                           const kr::vector<int>& loopSizes) const;

    int getFailedConstraints() const { return failedConstraints; }
    krGeom::TopoMesh* getMesh() const { return mesh; }
    krGeom::TopoMeshVertex getVertex(int index) const { return vertices[index]; }
    int getVertexIndex(krGeom::TopoMeshVertex v) const;

protected:
    // Starts a run of n points in the given orientation.
    void beginRun(int n, bool ccw)
    {
        numPoints = n;
        counterClockwise = ccw;
    }
    void init();
    void initEnvelope(const kr::vector<krLinear::Point2>& points, bool counterClockwise, krLinear::Point2& p0,
                      krLinear::Point2& p1, krLinear::Point2& p2) const;
    krLinear::Range2d boundingBox(const kr::vector<krLinear::Point2>& points) const;
    void initPoints(const kr::vector<krLinear::Point2>& points);
    bool insertPoints(const kr::vector<krLinear::Point2>& points, int numBoundaryPoints);
    bool legalizeEdge(krGeom::TopoMeshEdge edge, krGeom::TopoMeshVertex v, int& tests, int& swaps);
    bool isEdgeSwapLegal(krGeom::TopoMeshEdge edge) const;
    bool insertConstrainedEdges(const kr::vector<int>& loopIndices, const kr::vector<int>& loopSizes);
    bool insertConstrainedEdge(krGeom::TopoMeshVertex s, krGeom::TopoMeshVertex t,
                               const kr::vector<int>& loopIndices, const kr::vector<int>& loopSizes);
    void outgoingEdges(krGeom::TopoMeshVertex v, kr::vector<krGeom::TopoMeshEdge>& edges) const;
    bool doEdgesIntersect(krGeom::TopoMeshEdge edge, krGeom::TopoMeshVertex s, krGeom::TopoMeshVertex t,
                          bool& single) const;
    bool triangulateMeshFace(krGeom::TopoMeshFace face, krGeom::TopoMeshEdge base);
    bool invalidateOutsideFaces(const kr::vector<int>& loopIndices, const kr::vector<int>& loopSizes);
    bool convertMesh(kr::vector<int>& triangles) const;

private:
    krGeom::TopoMeshFace walk(krGeom::TopoMeshFace start, const krLinear::Point2& p, bool& inside) const;
    krGeom::TopoMeshFace locate(krGeom::TopoMeshFace start, const krLinear::Point2& p) const;
    void initStartGrid(const kr::vector<krLinear::Point2>& points, int count);
    void noteStart(const krLinear::Point2& p, krGeom::TopoMeshVertex v);
    krGeom::TopoMeshFace startNear(const krLinear::Point2& p, krGeom::TopoMeshFace otherwise) const;
    bool faceContains(krGeom::TopoMeshFace face, const krLinear::Point2& p) const;
    krGeom::TopoMeshVertex addVertex(krGeom::TopoMeshVertex v, int index);
    krGeom::TopoMeshEdge edgeToward(krGeom::TopoMeshVertex v, krGeom::TopoMeshVertex target) const;
    bool retriangulateCrossed(krGeom::TopoMeshVertex s, krGeom::TopoMeshVertex t);
    // Points within the merge tolerance of each other become one vertex,
    // named by the lowest index among them.
    void findDuplicates(const kr::vector<krLinear::Point2>& points);
    void aliasDuplicates();
    void keepConstraint(krGeom::TopoMeshVertex a, krGeom::TopoMeshVertex b);
    bool isKeptConstraint(krGeom::TopoMeshEdge e) const;

    int numPoints;
    bool counterClockwise;
    int failedConstraints;
    // The merge and segment tolerance of the run, from the points' extent.
    double tolerance = 1e-6;
    krGeom::TopoMesh* mesh;
    std::unordered_map<const krGeom::TopoMeshVertexData*, int> vertexIndex;
    kr::vector<krGeom::TopoMeshVertex> vertices;
    kr::vector<krGeom::TopoMeshEdge> edgeWork;
    // The faces a constraint's walk went through.
    kr::vector<const krGeom::TopoMeshFaceData*> walkFaces;
    // The point each point was merged into (itself when it was not).
    kr::vector<int> sameAs;
    // Constrained edges inserted so far, as (lower, higher) point index.
    std::set<std::pair<int, int>> constraints;
    // Grids of 1, 4, 16 ... cells over the points' box, finest last: each
    // cell holds the latest vertex inserted in it, where walks nearby start.
    kr::vector<krGeom::TopoMeshVertexData*> startGrid;
    int startLevels = 0;
    double startX0 = 0.0, startY0 = 0.0, startScaleX = 0.0, startScaleY = 0.0;
};

// The relation of p to the directed line a->b, mirrored exactly for b->a.
FACETOR_API pointToLineRelationship pointInRelationToDirectedEdge(const krLinear::Point2& p,
                                                                  const krLinear::Point2& a,
                                                                  const krLinear::Point2& b);
// The fan (p0, p[i-1], p[i]); false for fewer than 3 indices.
FACETOR_API bool splitPolygonToTriangles(const kr::vector<int>& polygon, kr::vector<int>& triangles);
// Triangulation of a planar region given in 3D; false (output untouched)
// for fewer than 3 points, no loop or a degenerate first loop.
FACETOR_API bool triangulate(const kr::vector<krLinear::Point>& points, const kr::vector<int>& loopIndices,
                             const kr::vector<int>& loopSizes, kr::vector<int>& triangles);

}  // namespace krTess
