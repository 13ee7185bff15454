// Cut results: success by default, and where an error puts its problem point.
#include <gtest/gtest.h>

#include "GeometryAlgorithms/MeshCore/MeshCutResult.h"
#include "GeometryDefinitions/TopoMesh.h"

using namespace krGeom;

// Walks a cut result through its states and checks status, truth value and problem point after
// each. A fresh result is true and has no face. Any error makes it false, and a copy keeps its
// status. The two result types differ in how they hold the place: one by a face with weights, the
// other by a plain point.
TEST(MeshCutResult, DefaultIsSuccessAndErrorsKeepOrSetTheirPlace)
{
    TopoMeshCutResult topo;
    EXPECT_TRUE(bool(topo));
    EXPECT_EQ(topo.getStatus(), CutSucceeded);
    EXPECT_FALSE(topo.getProblemPoint().face);
    EXPECT_FALSE(topo.getProblemPoint().valid());

    TopoMesh mesh;
    const TopoMeshFace f = mesh.allocTriangle(mesh.allocVertex(krLinear::Point(0, 0, 0)),
                                              mesh.allocVertex(krLinear::Point(3, 0, 0)),
                                              mesh.allocVertex(krLinear::Point(0, 6, 3)));
    topo.setError(CutPieceInsideFace, f);
    EXPECT_FALSE(bool(topo));
    EXPECT_EQ(topo.getStatus(), 3);
    // A bare face stands for its centroid: (0+3+0)/3, (0+0+6)/3 and (0+0+3)/3 give (1, 2, 1).
    EXPECT_TRUE(krLinear::equivalent(topo.getProblemPoint().evaluate(), krLinear::Point(1, 2, 1), 1e-12));
    // Without a place, only the status changes and the earlier face stays.
    topo.setError(CutBadCurves);
    EXPECT_EQ(topo.getStatus(), CutBadCurves);
    EXPECT_EQ(topo.getProblemPoint().face, f);
    topo.setError(CutDanglingEnd, TopoMeshCoord(f, 1, 0, 0));
    EXPECT_TRUE(krLinear::equivalent(topo.getProblemPoint().evaluate(), krLinear::Point(0, 0, 0), 1e-12));

    CompactMeshCutResult compact;
    EXPECT_TRUE(bool(compact));
    compact.setError(CutIncomplete, krLinear::Point(1, 2, 3));
    EXPECT_EQ(compact.getStatus(), 5);
    compact.setError(CutNoIntersections);
    EXPECT_EQ(compact.getProblemPoint(), krLinear::Point(1, 2, 3));
    CompactMeshCutResult copy(compact);
    EXPECT_EQ(copy.getStatus(), CutNoIntersections);
    EXPECT_FALSE(bool(copy));
}
