// Concatenating placed meshes: offsets, moved positions and normals,
// carried attributes, strips and fans, reversed windings for mirrors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshConcatenate.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// Two triangles of a unit square with normals, UVs, a named channel, one
// strip and one fan.
std::unique_ptr<CompactMesh> concatTestSquare(bool stripsAndFans = true)
{
    auto m = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
    m->allocNormalArray();
    m->allocUVArray();
    MeshAttributes* w = m->allocAttributes("weight", 1);
    w->setStoreable(true);
    for (int32_t i = 0; i < 4; ++i) {
        // Unit length and tilted in x, so that scaling along x visibly changes the normal.
        const float n[3] = {0.6f, 0.0f, 0.8f};
        std::copy(n, n + 3, m->getNormalsRaw() + 3 * i);
        // UVs and weights differ from vertex to vertex, so a value copied to the wrong place is
        // noticed.
        m->getUVsRaw()[2 * i] = float(i);
        m->getUVsRaw()[2 * i + 1] = float(10 + i);
        w->asFloat()[i] = 0.5f * float(i);
    }
    if (stripsAndFans) {
        m->resizeTriStripArrays(4, 1);
        // The strip gives (1 2 0) and, with the swap for every second triangle, (0 2 3): the same
        // two triangles as the list, wound the same way.
        const int32_t strip[4] = {1, 2, 0, 3};
        std::copy(strip, strip + 4, m->getTriStripPoints());
        m->getTriStripLengths()[0] = 4;
        m->resizeTriFanArrays(4, 1);
        const int32_t fan[4] = {0, 1, 2, 3};
        std::copy(fan, fan + 4, m->getTriFanPoints());
        m->getTriFanLengths()[0] = 4;
    }
    return m;
}

// A null array becomes an empty vector, so a missing array shows as a failed comparison instead of
// a read through null.
template <class T>
std::vector<T> concatTestRange(const T* p, int32_t n)
{
    return p ? std::vector<T>(p, p + n) : std::vector<T>{};
}

}  // namespace

TEST(MeshConcatenate, TranslatedCopiesAppendWithOffsets)
{
    auto a = concatTestSquare();
    kr::list<MeshPlacement> arr;
    addMeshToArrangement(arr, *a);
    krLinear::AffineMatrix shift;
    shift.identity().translate(1.0, 0.0, 0.0);
    addMeshToArrangement(arr, *a, krLinear::AffineMatrixFlt(shift));

    // The target starts with vertices, a channel and a line strip of its own; the checks below
    // expect all of it to be replaced by the arrangement's content.
    CompactMesh target(7, nullptr);
    target.allocAttributes("stale", 2);
    target.resizeLineStripArrays(2, 1);
    meshConcatenate(target, arr, nullptr, nullptr);

    ASSERT_EQ(target.getNumVertices(), 8);
    const float* v = target.getVerticesRaw();
    for (int32_t i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Vertex 4 + i is vertex i of the second copy. The shift adds 1 to x only and must
            // leave normals alone.
            EXPECT_FLOAT_EQ(v[3 * (4 + i) + k], a->getVerticesRaw()[3 * i + k] + (k == 0 ? 1.0f : 0.0f));
            EXPECT_FLOAT_EQ(target.getNormalsRaw()[3 * (4 + i) + k], a->getNormalsRaw()[3 * i + k]);
        }
        EXPECT_EQ(target.getUVsRaw()[2 * (4 + i) + 1], float(10 + i));
        EXPECT_EQ(target.getAttributes("weight")->asFloat()[4 + i], 0.5f * float(i));
    }
    EXPECT_TRUE(target.getAttributes("weight")->isStoreable());
    EXPECT_EQ(target.getAttributes("stale"), nullptr);
    EXPECT_EQ(target.getNumLineStrips(), 0);
    EXPECT_EQ(concatTestRange(target.getTrianglesRaw(), 12),
              (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The second copy's strip is the first plus 4. The strips are appended, not joined, so there
    // are still two lengths of 4.
    EXPECT_EQ(concatTestRange(target.getTriStripPoints(), target.getNumTriStripPoints()),
              (std::vector<int32_t>{1, 2, 0, 3, 5, 6, 4, 7}));
    EXPECT_EQ(concatTestRange(target.getTriStripLengths(), target.getNumTriStrips()), (std::vector<int32_t>{4, 4}));
    EXPECT_EQ(concatTestRange(target.getTriFanPoints(), target.getNumTriFanPoints()),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(MeshConcatenate, MirrorsAreFoundAndTheirWindingsReversed)
{
    auto a = concatTestSquare();
    kr::list<MeshPlacement> arr;
    krLinear::AffineMatrix mirror;
    mirror.identity().scale(-1.0, 1.0, 1.0);
    krLinear::AffineMatrix stretch;
    // The determinant is 2 here and -1 for the mirror: stretching alone must not count as
    // mirroring.
    stretch.identity().scale(2.0, 1.0, 1.0);
    addMeshToArrangement(arr, *a, krLinear::AffineMatrixFlt(stretch));
    addMeshToArrangement(arr, *a, krLinear::AffineMatrixFlt(mirror));
    kr::vector<bool> flip;
    testDeterminants(arr, flip);
    ASSERT_EQ(flip.size(), 2);
    EXPECT_FALSE(flip[0]);
    EXPECT_TRUE(flip[1]);

    // Without flags the mirrored copy keeps its windings, so callers who want them reversed have
    // to run testDeterminants first and pass its result.
    for (bool useFlags : {true, false}) {
        SCOPED_TRACE(useFlags);
        CompactMesh target;
        meshConcatenate(target, arr, nullptr, useFlags ? &flip : nullptr);
        // Skips the six indices of the stretched copy. With flags (4 5 6) turns into (6 5 4) and
        // (4 6 7) into (7 6 4).
        const std::vector<int32_t> second = concatTestRange(target.getTrianglesRaw() + 6, 6);
        EXPECT_EQ(second, useFlags ? (std::vector<int32_t>{6, 5, 4, 7, 6, 4}) : (std::vector<int32_t>{4, 5, 6, 4, 6, 7}));
        EXPECT_EQ(concatTestRange(target.getTriStripPoints() + 4, 4),
                  useFlags ? (std::vector<int32_t>{7, 4, 6, 5}) : (std::vector<int32_t>{5, 6, 4, 7}));
        // A fan keeps its hub 4 in front and only the rim is reversed, since every triangle shares
        // the first point.
        EXPECT_EQ(concatTestRange(target.getTriFanPoints() + 4, 4),
                  useFlags ? (std::vector<int32_t>{4, 7, 6, 5}) : (std::vector<int32_t>{4, 5, 6, 7}));
        // Stretched normals go through the inverse transpose, unnormalised.
        EXPECT_NEAR(target.getNormalsRaw()[0], 0.3f, 1e-6);
        // The stretch by 2 halves x from 0.6 to 0.3 and leaves z at 0.8; normalising would have
        // raised both.
        EXPECT_NEAR(target.getNormalsRaw()[2], 0.8f, 1e-6);
        // The mirrored vertex normals face the way the triangles wind.
        const float* v = target.getVerticesRaw();
        const int32_t* t = target.getTrianglesRaw() + 6;
        float e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = v[3 * t[1] + k] - v[3 * t[0] + k];
            e2[k] = v[3 * t[2] + k] - v[3 * t[0] + k];
        }
        // The z component of the triangle's cross product: 1 with flags and -1 without, because
        // the mirrored positions turn the unreversed triangle over.
        const float nz = e1[0] * e2[1] - e1[1] * e2[0];
        const float* n = target.getNormalsRaw() + 3 * 4;
        // Only the size of x is checked, as the whole normal may be negated to follow the winding.
        // The product below then demands that its z agrees in sign with the triangle.
        EXPECT_NEAR(std::fabs(n[0]), 0.6f, 1e-6);
        EXPECT_GT(nz * n[2], 0.0f);
    }
}

TEST(MeshConcatenate, CarriesOnlyWhatEveryMeshHas)
{
    auto a = concatTestSquare();
    auto plain = krGeomTest::makeMesh({0, 0, 5, 1, 0, 5, 0, 1, 5}, {0, 1, 2});
    // Normals are the one optional array both meshes have, so they alone are carried over; their
    // values in this mesh are not checked.
    plain->allocNormalArray();
    kr::list<MeshPlacement> arr;
    addMeshToArrangement(arr, *a);
    addMeshToArrangement(arr, *plain);
    CompactMesh target;
    meshConcatenate(target, arr, nullptr, nullptr);
    EXPECT_EQ(target.getNumVertices(), 7);
    EXPECT_EQ(target.getNumTriangles(), 3);
    EXPECT_NE(target.getNormalsRaw(), nullptr);
    EXPECT_EQ(target.getUVsRaw(), nullptr);
    EXPECT_EQ(target.getAttributes("weight"), nullptr);
    EXPECT_EQ(target.getNumTriStrips(), 0);  // the plain mesh has none
    EXPECT_EQ(target.getNumTriFans(), 0);
    // Vertex 4 is the first one of the plain mesh, which lies at z = 5.
    EXPECT_EQ(target.getVerticesRaw()[3 * 4 + 2], 5.0f);

    // A name set without "vertices" leaves the positions as they were.
    CompactMesh named(7, nullptr);
    // Seven vertices match the 4 + 3 of the arrangement, and -1 is a coordinate neither mesh has,
    // so any write to the positions would show.
    for (int32_t i = 0; i < 21; ++i)
        named.getVerticesRaw()[i] = -1.0f;
    kr::set<krString::CString> names;
    names.insert("normals");
    meshConcatenate(named, arr, &names, nullptr);
    EXPECT_EQ(named.getVerticesRaw()[3 * 4 + 2], -1.0f);
    EXPECT_FLOAT_EQ(named.getNormalsRaw()[2], 0.8f);
}

TEST(MeshConcatenate, EmptyArrangementChangesNothing)
{
    auto a = concatTestSquare();
    kr::list<MeshPlacement> arr;
    // With no placements the target is left untouched, not emptied, unlike the stale content in
    // the first test.
    meshConcatenate(*a, arr, nullptr, nullptr);
    EXPECT_EQ(a->getNumVertices(), 4);
    EXPECT_EQ(a->getNumTriStrips(), 1);
    EXPECT_NE(a->getUVsRaw(), nullptr);
    kr::vector<bool> flip;
    // A leftover flag must go, because the result has one flag for each placement and here there
    // are none.
    flip.push_back(true);
    testDeterminants(arr, flip);
    EXPECT_TRUE(flip.empty());
}
