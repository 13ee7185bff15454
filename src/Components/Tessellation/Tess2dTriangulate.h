// Ear-clipping triangulation of one simple 2D polygon.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krTess {

namespace implTriang {
enum tessTriang2dVertexType : int {
    vertexUnclassified = -1,
    vertexConvex = 0,
    vertexReflex = 1,
    vertexFlat = 2,
};
}

class FACETOR_API Tess2dTriangulate {
public:
    Tess2dTriangulate();

    void useImproved(bool b) { improved = b; }
    // Three indices per triangle; always true. With skipEarTest every
    // vertex counts as an ear, which gives the fan from the first vertex.
    bool triangulate(const kr::vector<krLinear::Point2>& points, bool counterClockwise, bool skipEarTest,
                     kr::vector<int>& triangles);

    // The vertex classification and the ears of the polygon 0 .. n-1.
    void classifyPoints(const kr::vector<krLinear::Point2>& points);
    void classifyEars(const kr::vector<krLinear::Point2>& points);
    const kr::vector<int>& getConvexVertices() const { return convexVertices; }
    const kr::vector<int>& getReflexVertices() const { return reflexVertices; }
    const kr::vector<int>& getFlatVertices() const { return flatVertices; }
    const kr::vector<int>& getEars() const { return ears; }
    void classifyVertex(const kr::vector<krLinear::Point2>& points, int previous, int current, int next,
                        implTriang::tessTriang2dVertexType& type) const;

protected:
    void init();

private:
    bool isEar(const kr::vector<krLinear::Point2>& points, int i, int j, int k) const;
    bool isConvexVertexEar(const kr::vector<krLinear::Point2>& points, int p, int c, int q) const;

    bool improved;
    bool counterClockwise;
    bool skipEarTest;
    kr::vector<int> polygon;
    kr::vector<int> convexVertices;
    kr::vector<int> reflexVertices;
    kr::vector<int> flatVertices;
    kr::vector<int> ears;
};

}  // namespace krTess
