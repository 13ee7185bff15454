// Step-by-step repair: what one step fixes, in which order, and that the
// loop ends on meshes a step cannot change.
#include <gtest/gtest.h>

#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshRepair.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// The result is a copy, so it still holds the old triangles after a repair has changed the mesh.
std::vector<int32_t> repairStepTriangles(const CompactMesh& mesh)
{
    return std::vector<int32_t>(mesh.getTrianglesRaw(), mesh.getTrianglesRaw() + 3 * mesh.getNumTriangles());
}

// Builds a new mesh from the closed 3 by 3 grid with one defect put in. A flip of 0 or more names
// a triangle whose second and third corners are swapped, which reverses its winding: flip 7 swaps
// entries 22 and 23. A negative flip leaves the windings alone. Extra triangles go at the end, so
// the grid's own triangles keep their numbers.
std::unique_ptr<CompactMesh> repairStepMesh(const std::vector<int32_t>& extraOrChanged, int flip)
{
    auto base = krGeomTest::makeGrid(3, 3, true);
    std::vector<float> pos(base->getVerticesRaw(), base->getVerticesRaw() + 3 * base->getNumVertices());
    std::vector<int32_t> tris = repairStepTriangles(*base);
    if (flip >= 0)
        std::swap(tris[3 * flip + 1], tris[3 * flip + 2]);
    tris.insert(tris.end(), extraOrChanged.begin(), extraOrChanged.end());
    return krGeomTest::makeMesh(pos, tris);
}

}  // namespace

TEST(MeshRepair, CleanClosedMeshNeedsNothing)
{
    auto mesh = krGeomTest::makeGrid(3, 3, true);
    const auto before = repairStepTriangles(*mesh);
    MeshRepair repair(*mesh);
    EXPECT_FALSE(repair.needsRepair());
    EXPECT_FALSE(repair.canRepair());
    EXPECT_FALSE(repair.repairOnce());
    bool full = false;
    // The return value tells whether something was changed, while the flag tells whether the mesh
    // ended fully repaired. A clean mesh therefore gives false and true.
    EXPECT_FALSE(repair.repairAll(&full));
    EXPECT_TRUE(full);
    EXPECT_EQ(repairStepTriangles(*mesh), before);
}

TEST(MeshRepair, OneStepFixesADuplicateOrAnInconsistentTriangle)
{
    // The grid is a temporary that dies at the end of this statement; only the copied indices
    // stay.
    const auto clean = repairStepTriangles(*krGeomTest::makeGrid(3, 3, true));
    struct Case {
        const char* name;
        std::vector<int32_t> extra;
        int flip;
    };
    // The first case appends triangle 0 with its corners in reverse order, so one triangle has to
    // go. The second only turns triangle 7, so none may go. Both must end with the grid's own
    // triangle count.
    const Case cases[] = {
        {"duplicate in the other winding", {clean[2], clean[1], clean[0]}, -1},
        {"one triangle wound the other way", {}, 7},
    };
    for (const Case& c : cases) {
        auto mesh = repairStepMesh(c.extra, c.flip);
        MeshRepair repair(*mesh);
        EXPECT_TRUE(repair.needsRepair()) << c.name;
        EXPECT_TRUE(repair.canRepair()) << c.name;
        EXPECT_TRUE(repair.repairOnce()) << c.name;
        EXPECT_FALSE(repair.needsRepair()) << c.name;
        EXPECT_EQ(mesh->getNumTriangles(), int32_t(clean.size() / 3)) << c.name;
        EXPECT_FALSE(repair.hasMobiusStrip()) << c.name;
    }
}

TEST(MeshRepair, NonManifoldEdgeThenOrientationThroughRepairAll)
{
    // A fin on an edge of the closed grid makes the edge carry three
    // triangles; the fin goes and the mesh ends clean.
    auto base = krGeomTest::makeGrid(3, 3, true);
    std::vector<float> pos(base->getVerticesRaw(), base->getVerticesRaw() + 3 * base->getNumVertices());
    std::vector<int32_t> tris = repairStepTriangles(*base);
    // The appended vertex gets the index that equals the old vertex count, so this is taken before
    // the position is added.
    const int32_t fin = int32_t(pos.size() / 3);
    pos.insert(pos.end(), {1.5f, 0.5f, 2.0f});
    tris.insert(tris.end(), {tris[0], tris[1], fin});
    auto mesh = krGeomTest::makeMesh(pos, tris);
    MeshRepair repair(*mesh);
    EXPECT_TRUE(repair.needsRepair());
    bool full = false;
    EXPECT_TRUE(repair.repairAll(&full));
    EXPECT_TRUE(full);
    // The grid's own count shows that one triangle went. No grid triangle uses the new vertex,
    // which belongs to the fin alone.
    EXPECT_EQ(mesh->getNumTriangles(), base->getNumTriangles());
}

TEST(MeshRepair, MoebiusBandWholeStaysAndRepairAllEnds)
{
    auto band = krGeomTest::makeMoebius(12);
    const int32_t count = band->getNumTriangles();
    MeshRepair repair(*band);
    EXPECT_TRUE(repair.needsRepair());
    EXPECT_TRUE(repair.canRepair());
    // The band is not known as such before a step has run, so the mesh first counts as repairable.
    // The flag turns true during repairAll below.
    EXPECT_FALSE(repair.hasMobiusStrip());
    // Starts as true, so that the false below proves that repairAll wrote it.
    bool full = true;
    repair.repairAll(&full);
    EXPECT_FALSE(full);
    EXPECT_TRUE(repair.hasMobiusStrip());
    // The band is the whole mesh here, so it is not offered for removal. With nothing left to try,
    // canRepair and repairOnce both give false, and the triangle count stays as it was.
    EXPECT_FALSE(repair.isMobiusStripRemovable());
    EXPECT_FALSE(repair.canRepair());
    EXPECT_FALSE(repair.repairOnce());
    EXPECT_EQ(band->getNumTriangles(), count);
}

TEST(MeshRepair, SharpFoldsOnlyWhenAskedFor)
{
    // A triangle folded back almost onto its neighbour, on a flat grid.
    auto base = krGeomTest::makeGrid(2, 2);
    std::vector<float> pos(base->getVerticesRaw(), base->getVerticesRaw() + 3 * base->getNumVertices());
    std::vector<int32_t> tris = repairStepTriangles(*base);
    const int32_t tip = int32_t(pos.size() / 3);
    // With the border edge on y = 0 and the grid in the plane z = 0, the tip rises 0.1 over a
    // distance of 0.3, an angle of about 18 degrees between the two triangles.
    pos.insert(pos.end(), {0.7f, 0.3f, 0.1f});
    // Joins the lower border edge (0, 1) running the other way.
    tris.insert(tris.end(), {1, 0, tip});
    auto mesh = krGeomTest::makeMesh(pos, tris);
    MeshRepair repair(*mesh);
    EXPECT_FALSE(repair.needsRepair());
    EXPECT_FALSE(repair.canRepair());
    // Switched on after the checks above have already answered false, so the next query has to
    // take the new setting into account.
    repair.checkGoodAngles(true);
    EXPECT_TRUE(repair.needsRepair());
    // The expected count starts from the list that already holds the appended triangle, so two
    // fewer means that its grid neighbour is deleted with it.
    EXPECT_TRUE(repair.repairOnce());
    // The fold's two triangles are gone.
    EXPECT_EQ(mesh->getNumTriangles(), int32_t(tris.size() / 3) - 2);
    EXPECT_FALSE(repair.needsRepair());
    // A limit of a few degrees lets a right-angled fold through.
    auto box = krGeomTest::makeGrid(3, 3, true);
    MeshRepair lenient(*box);
    lenient.checkGoodAngles(true);
    // Read as radians, 0.05 is about 2.9 degrees.
    lenient.setMinGoodAngle(0.05);
    EXPECT_FALSE(lenient.needsRepair());
    lenient.checkGoodAngles(false);
    EXPECT_FALSE(lenient.needsRepair());
}

TEST(MeshRepair, CopiesShareTheChecker)
{
    auto mesh = krGeomTest::makeGrid(3, 3, true);
    MeshRepair repair(*mesh);
    MeshRepair copy(repair);
    // Compares addresses: the copy must hold the very same checker, not an equal one.
    EXPECT_EQ(copy.getCharacteristics().get(), repair.getCharacteristics().get());
    kr::Reference<MeshCharacteristics> other(new MeshCharacteristics(*mesh));
    copy.setCharacteristics(other);
    EXPECT_EQ(copy.getCharacteristics().get(), other.get());
}

TEST(MeshRepair, BandBesideAnOrientablePieceIsDeletedInTheSecondStep)
{
    auto band = krGeomTest::makeMoebius(12);
    auto box = krGeomTest::makeGrid(3, 3, true);
    std::vector<float> pos(band->getVerticesRaw(), band->getVerticesRaw() + 3 * band->getNumVertices());
    std::vector<int32_t> tris = repairStepTriangles(*band);
    // The box's positions follow the band's, so each box index is raised by the band's vertex
    // count. Without this the box triangles would join the band's vertices.
    const int32_t offset = band->getNumVertices();
    pos.insert(pos.end(), box->getVerticesRaw(), box->getVerticesRaw() + 3 * box->getNumVertices());
    for (int32_t c : repairStepTriangles(*box))
        tris.push_back(c + offset);
    auto mesh = krGeomTest::makeMesh(pos, tris);
    MeshRepair repair(*mesh);
    EXPECT_TRUE(repair.repairOnce());
    EXPECT_TRUE(repair.hasMobiusStrip());
    // Unlike the mesh that is nothing but a band, this one keeps a piece after the band is
    // deleted, so removal is allowed.
    EXPECT_TRUE(repair.isMobiusStripRemovable());
    // Has to come before repairAll, which deletes the band. The counts match the whole band, not
    // just the triangles where the windings disagree.
    repair.selectMobiusStrip();
    EXPECT_EQ(mesh->getSelectedTriangles().numSet(), band->getNumTriangles());
    EXPECT_EQ(mesh->getSelectedVertices().numSet(), band->getNumVertices());
    bool full = false;
    EXPECT_TRUE(repair.repairAll(&full));
    EXPECT_TRUE(full);
    EXPECT_FALSE(repair.hasMobiusStrip());
    EXPECT_EQ(mesh->getNumTriangles(), box->getNumTriangles());
    // The vertices that only the band used go with its triangles.
    EXPECT_EQ(mesh->getNumVertices(), box->getNumVertices());
}
