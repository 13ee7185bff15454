// Greedy triangulation of a simple polygon known in 3D and in parameter
// space: diagonals are taken shortest first in 3D, so that triangles are
// well shaped on the surface where the parameter space is distorted.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krTess {

namespace impl {

class FACETOR_API tessTriangleCandidateEdge : public kr::ReferenceCount {
public:
    tessTriangleCandidateEdge() : startId(-1), endId(-1), length(0.0) {}
    tessTriangleCandidateEdge(int s, int e, double l) : startId(s), endId(e), length(l) {}
    tessTriangleCandidateEdge(const tessTriangleCandidateEdge& o)
        : kr::ReferenceCount(o), startId(o.startId), endId(o.endId), length(o.length)
    {
    }
    void print() const;

    int startId;
    int endId;
    double length;  // squared 3D distance
};

class FACETOR_API tessVertexChain {
public:
    bool isTriangle() const { return vertices.size() == 3; }
    bool find(int vertex, int& position) const;
    void print() const;

    kr::vector<int> vertices;
};

}  // namespace impl
}  // namespace krTess
KR_DECLARE_RELOCATABLE(krTess::impl::tessVertexChain);


namespace krTess {

class FACETOR_API TessGreedyTriangulate {
public:
    TessGreedyTriangulate() = default;

    bool triangulate(const kr::vector<krLinear::Point>& points3d, const kr::vector<krLinear::Point2>& points2d,
                     kr::vector<int>& triangles);

protected:
    void init();
    bool isEdgeInChain(const kr::vector<impl::tessVertexChain>& chains,
                       const impl::tessTriangleCandidateEdge& candidate, int& chain, int& startPos,
                       int& endPos) const;
    bool isEdgeLegal(const kr::vector<krLinear::Point2>& points2d, const kr::vector<impl::tessVertexChain>& chains,
                     int chain, const impl::tessTriangleCandidateEdge& candidate) const;
    bool splitChain(kr::vector<impl::tessVertexChain>& chains, int chain, int p, int q,
                    const impl::tessTriangleCandidateEdge& candidate);
    void initWS(int firstSize, int secondSize);
    bool convertToTriangleIndexArray(const kr::vector<impl::tessVertexChain>& chains,
                                     kr::vector<int>& triangles) const;
    // Writes the triangles as closed line strips to greedyTriangulation.tt
    // in the folder named by KR_TESS_DEBUG_DIR; nothing when it is unset or
    // there is no triangle.
    void drawTriangles(const kr::vector<krLinear::Point>& points3d, const kr::vector<int>& triangles) const;

    kr::vector<int> vertexIds;
    kr::vector<impl::tessVertexChain> chains;
    kr::vector<kr::Reference<impl::tessTriangleCandidateEdge>> candidates;
    kr::vector<int> firstPart;
    kr::vector<int> secondPart;
};

}  // namespace krTess
