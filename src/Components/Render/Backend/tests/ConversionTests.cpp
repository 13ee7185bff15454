// Geometry into the backend's types: planes, matrices untransposed,
// cameras (orthographic shift, perspective eye-to-world), meshes with their
// formats, primitives and normalised UVs, and the debug dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/OS/AppOutput.h"
#include "Base/OS/DebugChannel.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "Render/Backend/Application.h"
#include "Render/Backend/Conversions.h"
#include "QrvCapture.h"

using namespace krQRV;

namespace {

// Builds an orthographic camera from two opposite frame corners and leaves its other settings at
// their defaults.
krGeom::Camera qrvConvOrthoCamera(double ax, double ay, double bx, double by)
{
    krGeom::Camera camera;
    krGeom::EyeSpaceFrustum f;
    f.setOrthographic(true);
    f.setFrame(krLinear::Tuple2(ax, ay), krLinear::Tuple2(bx, by));
    camera.setFrustum(f);
    return camera;
}

// Vertex i lies at (i, 2i, 0), so the largest y of an n-vertex mesh is 2(n - 1). The model box
// check relies on this.
kr::Reference<krGeom::CompactMesh> qrvConvMesh(int vertices)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh);
    mesh->resizeVertexArray(vertices);
    for (int i = 0; i < vertices; ++i)
        mesh->getVertices()[i] = krLinear::PointFlt(float(i), float(2 * i), 0.0f);
    return mesh;
}

// Reads u and v in turn, so uv must hold two floats for each vertex. The vertex array has to have
// its final size before the call, since the loop runs over its count.
void qrvConvSetUVs(krGeom::CompactMesh& mesh, const float* uv)
{
    mesh.allocUVArray();
    for (int i = 0; i < mesh.getNumVertices(); ++i) {
        mesh.getUVs()[i].u = uv[2 * i];
        mesh.getUVs()[i].v = uv[2 * i + 1];
    }
}

}  // namespace

TEST(QrvConversions, PlanePointsAndMatricesRowByRow)
{
    // The fourth component is minus the dot product of normal and point: the point (0, 0, 5) with
    // normal (0, 0, 1) gives -5, so points on the plane evaluate to zero.
    const Vec4f plane = convert(krLinear::Plane(krLinear::Point(0, 0, 5), krLinear::Normal(0, 0, 1)));
    EXPECT_FLOAT_EQ(plane.x, 0.0f);
    EXPECT_FLOAT_EQ(plane.z, 1.0f);
    EXPECT_FLOAT_EQ(plane.w, -5.0f);

    double values[16];
    // Sixteen different values make a transposed or shifted copy show up, and halves this small
    // are exact in a float.
    for (int i = 0; i < 16; ++i)
        values[i] = i + 0.5;
    DevMatrix m;
    assign(krLinear::ProjMatrix(values), m);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], float(values[i]));

    krLinear::AffineMatrix a(1.0);
    // The translation has to end up in row 3 with column 3 left at 0, 0, 0, 1, which is the layout
    // for points multiplied from the left as rows.
    a.translate(7, 8, 9);
    assign(a, m);
    EXPECT_FLOAT_EQ(m.at(3, 0), 7.0f);
    EXPECT_FLOAT_EQ(m.at(3, 2), 9.0f);
    EXPECT_FLOAT_EQ(m.at(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(m.at(3, 3), 1.0f);
}

// The expected shift on an axis is -(a + b) / (b - a). A frame from 0 to 4 gives -4 / 4 = -1, and
// one from -3 to 3 gives 0. An axis without extent gets no shift, while the other axis keeps its
// own: with no width but y from 0 to 2 the shift is (0, -1).
TEST(QrvConversions, OrthographicCamerasShiftTheirFrameIntoTheUnitSquare)
{
    struct Case {
        const char* name;
        double ax, ay, bx, by;
        float shiftX, shiftY;
    };
    const Case cases[] = {
        {"off-centre", 0, 0, 4, 2, -1, -1},
        {"centred", -3, -1, 3, 1, 0, 0},
        {"no width", 2, 0, 2, 2, 0, -1},
        {"no extent", 1, 1, 1, 1, 0, 0},
    };
    for (const Case& k : cases) {
        RenderCamera out;
        // A matrix other than identity is put in beforehand, so the check at the end of the loop
        // can tell that an orthographic camera leaves eyeToWorld as it was.
        const DevMatrix eyeToWorld = DevMatrix::translation(5, 5, 5);
        out.eyeToWorld = eyeToWorld;
        assign(qrvConvOrthoCamera(k.ax, k.ay, k.bx, k.by), out);
        const float w = float(k.bx - k.ax), h = float(k.by - k.ay);
        // The clip distances are taken from the result itself, so this comparison covers the frame
        // size and the shift but not the choice of clips.
        const DevMatrix p = DevMatrix::orthoProjection(w, h, out.nearClip, out.farClip, true);
        const DevMatrix expected = DevMatrix::multiply(p, DevMatrix::translation(k.shiftX, k.shiftY, 0));
        for (int i = 0; i < 16; ++i) {
            // Two equal infinities would pass the float comparison below, so a division by a zero
            // width has to be caught here.
            EXPECT_TRUE(std::isfinite(out.projection.m[i])) << k.name;
            EXPECT_FLOAT_EQ(out.projection.m[i], expected.m[i]) << k.name << " " << i;
        }
        EXPECT_FALSE(out.perspective);
        EXPECT_EQ(out.eyeToWorld, eyeToWorld) << k.name;
    }
    // The frame's corners land on the unit square's.
    RenderCamera out;
    assign(qrvConvOrthoCamera(0, 0, 4, 2), out);
    const float corner[3] = {4, 2, -1};
    float h[4];
    // Scaling by 2 / 4 takes x = 4 to 2 and the shift of -1 brings it to 1; y = 2 goes the same
    // way through 2 / 2.
    out.projection.transform(corner, h);
    EXPECT_NEAR(h[0], 1.0f, 1e-6);
    EXPECT_NEAR(h[1], 1.0f, 1e-6);
}

TEST(QrvConversions, PerspectiveCamerasGetViewAndItsInverse)
{
    krGeom::Camera camera;
    // The first point is the one looked at and the second is the eye, as the transforms below
    // confirm. A failed set-up ends the test, since the matrices would then say nothing.
    ASSERT_TRUE(camera.setWorldToEye(krLinear::Point(0, 0, 0), krLinear::Point(0, 0, 10), krLinear::Normal(0, 1, 0)));
    RenderCamera out;
    assign(camera, out);
    EXPECT_TRUE(out.perspective);
    // The eye goes to the origin of eye space, the target in front of it.
    const float eye[3] = {0, 0, 10};
    float h[4];
    out.view.transform(eye, h);
    EXPECT_NEAR(h[0], 0.0f, 1e-5);
    EXPECT_NEAR(h[2], 0.0f, 1e-5);
    const float target[3] = {0, 0, 0};
    out.view.transform(target, h);
    EXPECT_NEAR(h[2], -10.0f, 1e-5);
    // Multiplying view by eyeToWorld must give the identity. That ties the two matrices together
    // without spelling out the entries of either.
    const DevMatrix product = DevMatrix::multiply(out.view, out.eyeToWorld);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.at(r, c), r == c ? 1.0f : 0.0f, 1e-5);
}

// A null mesh and a mesh with an empty vertex array both yield null, so callers have to test the
// result before using it.
TEST(QrvCreateMesh, NothingWithoutVertices)
{
    EXPECT_EQ(createMesh(nullptr, nullptr, nullptr), nullptr);
    kr::Reference<krGeom::CompactMesh> empty(new krGeom::CompactMesh);
    EXPECT_EQ(createMesh(empty.get(), nullptr, nullptr), nullptr);
}

// What the mesh holds decides the primitive: triangles and lines are drawn through indices, while
// strips and bare points go without an index buffer. With neither effect nor UVs the format falls
// back to positions alone.
TEST(QrvCreateMesh, PrimitiveAndIndicesByWhatTheMeshHolds)
{
    kr::Reference<krGeom::CompactMesh> tri = qrvConvMesh(3);
    tri->resizeTriangleArray(1);
    tri->getTriangles()[0] = krGeom::MeshTriangle{{0, 1, 2}};
    kr::Reference<krGeom::CompactMesh> strip = qrvConvMesh(3);
    strip->resizeLineStripArrays(3, 1);
    kr::Reference<krGeom::CompactMesh> lines = qrvConvMesh(4);
    lines->resizeLineArray(2);
    lines->getLines()[0] = krGeom::MeshLine{{0, 1}};
    lines->getLines()[1] = krGeom::MeshLine{{2, 3}};
    kr::Reference<krGeom::CompactMesh> cloud = qrvConvMesh(2);
    // The table keeps raw mesh pointers, so the references above must stay alive until the loop
    // has finished.
    struct Case {
        const char* name;
        krGeom::CompactMesh* mesh;
        PrimitiveType primitive;
        bool indexed;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"triangles", tri.get(), eTriangleList, true, {0, 1, 2}},
        {"line strips", strip.get(), eLineStrip, false, {}},
        {"lines", lines.get(), eLineList, true, {0, 1, 2, 3}},
        {"points", cloud.get(), ePointList, false, {}},
    };
    for (const Case& k : cases) {
        kr::Reference<SimpleMesh> m(createMesh(k.mesh, nullptr, nullptr));
        ASSERT_TRUE(m) << k.name;
        EXPECT_EQ(m->refs(), 2) << k.name;  // ours and the caller's
        // createMesh hands over a reference that is already counted, and the holder has added a
        // second. Dropping one here leaves the holder as sole owner, so the mesh is freed at the
        // end of the pass.
        m->unref();
        EXPECT_EQ(m->primitive(), k.primitive) << k.name;
        EXPECT_EQ(m->hasIndexBuffer(), k.indexed) << k.name;
        EXPECT_EQ(std::vector<uint32_t>(m->indices().begin(), m->indices().end()), k.indices) << k.name;
        EXPECT_EQ(m->format(), eFormatPositions) << k.name;
        EXPECT_EQ(m->vertexCount(), k.mesh->getNumVertices());
        // For three vertices the largest y is 2 * (3 - 1) = 4, which shows that the box was
        // computed from the positions.
        EXPECT_FLOAT_EQ(m->modelBox().max[1], float(2 * (k.mesh->getNumVertices() - 1))) << k.name;
    }
}

// Each UV axis is moved to start at zero and divided by its extent: u values 2, 3, 4 become (3 -
// 2) / (4 - 2) = 0.5 in the middle. An axis with no extent is only moved, so three values of 5 all
// become 0 and nothing is divided by zero.
TEST(QrvCreateMesh, TriangleMeshUVsGoOntoTheUnitSquare)
{
    struct Case {
        const char* name;
        float uv[6];
        float expected[6];
    };
    const Case cases[] = {
        {"u 2..4", {2, 0, 3, 0.5f, 4, 1}, {0, 0, 0.5f, 0.5f, 1, 1}},
        {"already unit", {0, 0, 0.25f, 0.5f, 1, 1}, {0, 0, 0.25f, 0.5f, 1, 1}},
        {"flat u keeps its scale", {5, 0, 5, 0.5f, 5, 1}, {0, 0, 0, 0.5f, 0, 1}},
    };
    for (const Case& k : cases) {
        kr::Reference<krGeom::CompactMesh> mesh = qrvConvMesh(3);
        mesh->resizeTriangleArray(1);
        mesh->getTriangles()[0] = krGeom::MeshTriangle{{0, 1, 2}};
        qrvConvSetUVs(*mesh, k.uv);
        kr::Reference<SimpleMesh> m(createMesh(mesh.get(), nullptr, nullptr));
        m->unref();
        ASSERT_EQ(m->format(), eFormatPositions | eFormatUVs) << k.name;
        // Three position floats and two UV floats make five, which is why u is read at offset 3
        // and v at offset 4 of a vertex.
        ASSERT_EQ(m->stride(), 5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m->vertices()[5 * i + 3], k.expected[2 * i], 1e-6) << k.name << " u" << i;
            EXPECT_NEAR(m->vertices()[5 * i + 4], k.expected[2 * i + 1], 1e-6) << k.name << " v" << i;
        }
        // The mesh keeps its own UVs.
        EXPECT_FLOAT_EQ(mesh->getUVs()[0].u, k.uv[0]) << k.name;
    }
}

// The UV range is left alone when the mesh has no triangles, so u = 4 arrives as 4. In this case
// the vertex format comes from the effect, even where it asks for colours the mesh does not have.
TEST(QrvCreateMesh, WithoutTrianglesUVsStayAndTheEffectChoosesTheFormat)
{
    kr::Reference<krGeom::CompactMesh> mesh = qrvConvMesh(2);
    mesh->resizeLineArray(1);
    mesh->getLines()[0] = krGeom::MeshLine{{0, 1}};
    const float uv[4] = {2, 0, 4, 1};
    qrvConvSetUVs(*mesh, uv);
    kr::Reference<DevEffectInstance> effect = DevEffectInstance::createSolid();
    effect->setVertexFormat(eFormatPositions | eFormatUVs | eFormatColours);
    kr::Reference<SimpleMesh> m(createMesh(mesh.get(), effect.get(), nullptr));
    m->unref();
    EXPECT_EQ(m->format(), eFormatPositions | eFormatUVs | eFormatColours);
    // The stride is 3 position, 4 colour and 2 UV floats. The second vertex therefore starts at 9,
    // its colours at 9 + 3 and its UVs at 9 + 7.
    ASSERT_EQ(m->stride(), 9);
    // Positions, colours (absent: zeros), then the UVs unchanged.
    EXPECT_FLOAT_EQ(m->vertices()[9 + 1], 2.0f);
    EXPECT_FLOAT_EQ(m->vertices()[9 + 3], 0.0f);
    EXPECT_FLOAT_EQ(m->vertices()[9 + 7], 4.0f);
    EXPECT_FLOAT_EQ(m->vertices()[9 + 8], 1.0f);
    // With triangles the effect is ignored.
    mesh->resizeTriangleArray(1);
    // The triangle below refers to index 2, which exists only once the two vertices have grown to
    // three.
    mesh->resizeVertexArray(3);
    mesh->getTriangles()[0] = krGeom::MeshTriangle{{0, 1, 2}};
    kr::Reference<SimpleMesh> t(createMesh(mesh.get(), effect.get(), nullptr));
    t->unref();
    EXPECT_EQ(t->format() & eFormatColours, 0);
}

TEST(QrvDebugDumps, MatrixAndCameraLines)
{
    DevMatrix m = DevMatrix::translation(1, 2, 3);
    // The dump is written to the usage channel, so that channel is the one captured. A null name
    // prints as Unnamed and a null matrix as NULL, which lets callers pass either without a check.
    const std::string matrix = qrvCapture(debugUsage(), [&] {
        printMatrix(&m, "world");
        printMatrix(nullptr, nullptr);
    });
    EXPECT_EQ(matrix, "world matrix is: \n"
                      "    1.00000 0.00000 0.00000 0.00000\n"
                      "    0.00000 1.00000 0.00000 0.00000\n"
                      "    0.00000 0.00000 1.00000 0.00000\n"
                      "    1.00000 2.00000 3.00000 1.00000\n"
                      "Unnamed matrix is: NULL\n");
    RenderCamera camera;
    assign(qrvConvOrthoCamera(0, 0, 4, 2), camera);
    const std::string text = qrvCapture(debugUsage(), [&] { printCamera(&camera); });
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The later lines may stand anywhere in the text.
    EXPECT_EQ(text.rfind("Unnamed camera is: \ntype: orthographic\n", 0), 0u) << text;
    EXPECT_NE(text.find("width: 4.000000, height: 2.000000 aspect: 2.000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("left handed: false\n"), std::string::npos) << text;
}
