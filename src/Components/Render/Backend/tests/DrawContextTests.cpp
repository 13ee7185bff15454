// The backend machine, its draw context and the three draw outputs over a
// recording device: what each output hands the device, the frame around
// every call (world matrix and draw-manager switch restored), and the
// output's own state.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Render/Backend/Conversions.h"
#include "Render/Backend/DrawContext.h"
#include "Render/RenderState.h"
#include "Render/tests/NullTestMachine.h"

using namespace krRen;
using krQRV::DevMatrix;
using krQRV::RecordingDevice;

namespace {

// The members are built in the order written: the machine takes the device and the context takes
// the machine, so the order must stay. They go away in reverse, which keeps the device alive
// longest. The casts are unchecked and hold because the context builds its outputs as these types.
struct QrvDrawRig {
    RecordingDevice device;
    QRVMachine machine{device};
    DrawContext context{machine};
    LineDrawOutput& lines() { return static_cast<LineDrawOutput&>(context.lineOutput()); }
    MeshDrawOutput& meshes() { return static_cast<MeshDrawOutput&>(context.meshOutput()); }
    PointDrawOutput& points() { return static_cast<PointDrawOutput&>(context.pointOutput()); }
};

// Corner k of triangle t is vertex (t + k) modulo the vertex count, so the first triangle is 0, 1,
// 2. Asking for triangles needs at least one vertex for the modulo and three for distinct corners;
// with no triangles the count is never used as a divisor.
kr::Reference<krGeom::CompactMesh> qrvDrawTriangleMesh(int vertices, int triangles)
{
    kr::Reference<krGeom::CompactMesh> mesh(new krGeom::CompactMesh);
    mesh->resizeVertexArray(vertices);
    for (int i = 0; i < vertices; ++i)
        mesh->getVertices()[i] = krLinear::PointFlt(float(i), float(i % 2), 0.0f);
    mesh->resizeTriangleArray(triangles);
    for (int t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k)
            mesh->getTriangles()[t][k] = (t + k) % vertices;
    return mesh;
}

}  // namespace

// The machine accepts state, colour and matrix calls without passing them on. Code that wants to
// move geometry has to go through an output's transform or the device's world matrix, as
// loadMatrix has no effect on what is drawn.
TEST(QrvMachine, RenderStateCallsChangeNothingAndReachNoDevice)
{
    QrvDrawRig rig;
    StateMachine& m = rig.machine;
    const DevMatrix before = rig.device.worldMatrix();
    m.applyAll(RasterizerState());
    m.applyAll(DepthStencilState());
    m.applyAll(BlendState());
    m.setColor(Color8(1, 2, 3, 4));
    m.setColor(0.5f, 0.5f, 0.5f, 0.5f);
    m.setLineStyle(LineStyle());
    m.loadMatrix(krLinear::AffineMatrix(2.0));
    m.multMatrix(krLinear::AffineMatrix(3.0));
    EXPECT_TRUE(rig.device.calls.empty());
    EXPECT_EQ(rig.device.worldMatrixSets, 0);
    EXPECT_EQ(rig.device.worldMatrix(), before);
    EXPECT_EQ(m.createTexture2D(), nullptr);
}

// Only the number of open pushes is kept, separately for each matrix mode: two pushes and a pop
// leave 1 for projection and 0 for the others. A pop without a push is counted too and takes the
// depth to -1 instead of being held at zero.
TEST(QrvMachine, PushDepthsPerModeAndBelowZero)
{
    QrvDrawRig rig;
    StateMachine& m = rig.machine;
    m.matrixMode(eProjection);
    m.pushMatrix();
    m.pushMatrix();
    m.popMatrix();
    EXPECT_EQ(rig.machine.pushDepth(eProjection), 1);
    EXPECT_EQ(rig.machine.pushDepth(eModelView), 0);
    EXPECT_EQ(rig.machine.pushDepth(eTexture), 0);
    m.matrixMode(eTexture);
    m.popMatrix();
    EXPECT_EQ(rig.machine.pushDepth(eTexture), -1);
    EXPECT_EQ(rig.machine.currentMatrixMode(), eTexture);
}

TEST(QrvDrawContext, BuildsThreeIdentityOutputsOverItsMachine)
{
    QrvDrawRig rig;
    EXPECT_EQ(rig.context.mode(), eDrawMode);
    EXPECT_EQ(rig.context.getStateMachine(), &rig.machine);
    EXPECT_EQ(rig.context.device(), &rig.device);
    EXPECT_EQ(rig.lines().getTransform(), krLinear::AffineMatrix::Identity);
    EXPECT_EQ(rig.meshes().getTransform(), krLinear::AffineMatrix::Identity);
    EXPECT_EQ(rig.points().getTransform(), krLinear::AffineMatrix::Identity);
    // No camera is set up by the constructor, so users of a new context must expect null here.
    EXPECT_EQ(rig.context.getCamera(), nullptr);
}

TEST(QrvDrawContext, AnotherMachineIsRefused)
{
    // Another machine is refused.
    NullTestMachine other;
    EXPECT_THROW(DrawContext{other}, std::invalid_argument);
    // The outputs make the same test in their own constructors, so building one without a context
    // does not get round it.
    EXPECT_THROW(LineDrawOutput{other}, std::invalid_argument);
    EXPECT_THROW(MeshDrawOutput{other}, std::invalid_argument);
    EXPECT_THROW(PointDrawOutput{other}, std::invalid_argument);
}

TEST(QrvLineDrawOutput, AnnouncedStripDrawsWithTheSolidInstance)
{
    QrvDrawRig rig;
    LineDrawOutput& out = rig.lines();
    // The announced count sets how many vertices the strip will take. They are only collected
    // until endLineStrip, which sends them as one call and then clears both the count and the open
    // flag.
    out.beginLineStrip(3);
    const float p[3][3] = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
    for (const auto& v : p)
        out.vertex3fv(v);
    out.endLineStrip();
    // This has to stop the test on failure, because the next line takes the first recorded call by
    // index.
    ASSERT_EQ(rig.device.calls.size(), 1u);
    const RecordingDevice::Call& c = rig.device.calls[0];
    EXPECT_EQ(c.kind, RecordingDevice::eLineStrip);
    EXPECT_EQ(c.effect, out.solidInstance());
    EXPECT_EQ(c.points, std::vector<float>({0, 0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(out.announcedCount(), 0);
    EXPECT_FALSE(out.stripOpen());
}

// The announcement is an upper limit and not a promise. Of five vertices after an announcement of
// 2, the last three are dropped and 2 * 3 = 6 floats reach the device; a single vertex after an
// announcement of 4 is drawn alone.
TEST(QrvLineDrawOutput, StripBuffersTakeOnlyWhatWasAnnouncedAndReceived)
{
    const float v[3] = {1, 1, 1};
    struct Case {
        const char* name;
        int announced;
        int added;
        bool resetBeforeEnd;
        size_t drawnPoints;  // 0: nothing drawn
    };
    const Case cases[] = {
        {"excess dropped", 2, 5, false, 2},
        {"short strip draws what came", 4, 1, false, 1},
        {"reset drops the open strip", 3, 3, true, 0},
    };
    for (const Case& k : cases) {
        QrvDrawRig rig;
        LineDrawOutput& out = rig.lines();
        out.beginLineStrip(k.announced);
        for (int i = 0; i < k.added; ++i)
            out.vertex3fv(v);
        if (k.resetBeforeEnd) {
            out.reset();
            EXPECT_FALSE(out.stripOpen()) << k.name;
        }
        // Ending a strip that reset has already closed must draw nothing, so this call is made in
        // the reset case as well.
        out.endLineStrip();
        if (k.drawnPoints == 0) {
            EXPECT_TRUE(rig.device.calls.empty()) << k.name;
        } else {
            ASSERT_EQ(rig.device.calls.size(), 1u) << k.name;
            EXPECT_EQ(rig.device.calls[0].points.size(), 3 * k.drawnPoints) << k.name;
        }
    }
    // A vertex outside any strip goes nowhere.
    QrvDrawRig rig;
    rig.lines().vertex3fv(v);
    rig.lines().endLineStrip();
    EXPECT_TRUE(rig.device.calls.empty());
}

TEST(QrvLineDrawOutput, GivenEffectDrawsAndSolidColourStays)
{
    QrvDrawRig rig;
    LineDrawOutput& out = rig.lines();
    // Bytes are divided by 255, so 128 becomes about 0.502. The solid effect keeps alpha apart
    // from the colour, in its Opacity parameter.
    out.setColour(Color8(255, 128, 0, 64));
    float r, g, b, a;
    out.getColour(r, g, b, a);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_FLOAT_EQ(a, 64 / 255.0f);
    krQRV::DevEffectInstance* solid = out.solidInstance();
    const float* colour = solid->values(solid->find("Color"));
    EXPECT_FLOAT_EQ(colour[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(solid->values(solid->find("Opacity"))[0], 64 / 255.0f);

    kr::Reference<krQRV::DevEffectInstance> other = krQRV::DevEffectInstance::createSolid();
    // The count is read after the colour was set and before the draw, so a difference afterwards
    // would mean that drawing with another effect had touched the solid one.
    const uint64_t changes = solid->changeCount();
    const float pts[6] = {0, 0, 0, 1, 1, 1};
    out.lineStrip(2, pts, other.get());
    ASSERT_EQ(rig.device.calls.size(), 1u);
    EXPECT_EQ(rig.device.calls[0].effect, other.get());
    EXPECT_EQ(solid->changeCount(), changes);
    // Copies share the solid instance.
    LineDrawOutput copy(out);
    EXPECT_EQ(copy.solidInstance(), solid);
    // One reference belongs to each of the two outputs; the raw pointer held here is not counted.
    // A colour set through either output therefore shows in both.
    EXPECT_EQ(solid->refs(), 2);
}

// Every output shares the same frame: combine the world matrix with its own transform, switch
// transparency sorting off, draw, then put both back. A draw path that skips a step would disturb
// whatever is rendered after it.
TEST(QrvDrawFrame, EveryDrawSeesWorldThenTransformAndRestoresBoth)
{
    QrvDrawRig rig;
    const DevMatrix world = DevMatrix::translation(10, 0, 0);
    rig.device.setWorldMatrix(world);
    // The draw manager is shared by the whole process. The switch starts on here, as otherwise
    // neither turning it off nor restoring it could be seen.
    krQRV::DrawManager::instance().setSortTransparency(true);
    krLinear::AffineMatrix scale(1.0);
    scale.scale(2.0);
    rig.lines().setTransform(scale);
    rig.meshes().setTransform(scale);
    rig.points().setTransform(scale);
    DevMatrix converted;
    krQRV::assign(scale, converted);
    // The same product is expected for all outputs, since each one was given the same transform.
    const DevMatrix expected = DevMatrix::multiply(world, converted);

    const float pts[6] = {0, 0, 0, 1, 0, 0};
    rig.lines().lineStrip(2, pts);
    rig.lines().infiniteLine(krLinear::Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    kr::Reference<krGeom::CompactMesh> mesh = qrvDrawTriangleMesh(3, 1);
    rig.meshes().setMesh(mesh.get());
    rig.meshes().outputAll();
    rig.points().points(2, pts);
    // The strip, the infinite line and the mesh make one call each and the two points a box each,
    // which adds up to five.
    ASSERT_EQ(rig.device.calls.size(), 5u);
    // The matrix and the switch are noted by the device at the moment of the call, so they show
    // the state during the draw and not the restored one.
    for (const RecordingDevice::Call& c : rig.device.calls) {
        EXPECT_EQ(c.world, expected) << c.kind;
        EXPECT_FALSE(c.sortTransparency) << c.kind;
    }
    EXPECT_EQ(rig.device.worldMatrix(), world);
    EXPECT_TRUE(krQRV::DrawManager::instance().sortTransparency());
    // A point at 1 goes to (1 + 10) * 2 = 22: the world matrix acts first.
    float h[4];
    const float one[3] = {1, 0, 0};
    expected.transform(one, h);
    EXPECT_FLOAT_EQ(h[0], 22.0f);
}

TEST(QrvDrawFrame, AnOffSwitchStaysOff)
{
    QrvDrawRig rig;
    krQRV::DrawManager& manager = krQRV::DrawManager::instance();
    manager.setSortTransparency(false);
    // Cleared after the switch was set, so that a raised flag later on can come only from the
    // draw. Restoring a switch that was already off must not mark the manager as changed.
    manager.setChanged(false);
    const float pts[6] = {0, 0, 0, 1, 0, 0};
    rig.lines().lineStrip(2, pts);
    EXPECT_FALSE(manager.sortTransparency());
    EXPECT_FALSE(manager.changed());
    // Turned on again because the manager outlives this test.
    manager.setSortTransparency(true);
}

TEST(QrvMeshDrawOutput, TrianglesOnlyFromThreeVertices)
{
    QrvDrawRig rig;
    kr::Reference<krGeom::CompactMesh> two = qrvDrawTriangleMesh(2, 0);
    rig.meshes().setMesh(two.get());
    rig.meshes().outputAll();
    EXPECT_TRUE(rig.device.calls.empty());
    // A mesh with too few vertices is turned away before the frame begins, so the world matrix is
    // not even set and restored.
    EXPECT_EQ(rig.device.worldMatrixSets, 0);
    rig.meshes().setMesh(nullptr);
    rig.meshes().outputAll();
    EXPECT_TRUE(rig.device.calls.empty());

    kr::Reference<krGeom::CompactMesh> three = qrvDrawTriangleMesh(3, 1);
    rig.meshes().setColour(Color8(0, 255, 0, 255));
    // The colour was given before the mesh and must survive setMesh, which resets the priority
    // only.
    rig.meshes().setMesh(three.get());
    rig.meshes().outputAll();
    ASSERT_EQ(rig.device.calls.size(), 1u);
    const RecordingDevice::Call& c = rig.device.calls[0];
    EXPECT_EQ(c.kind, RecordingDevice::eTriangles);
    EXPECT_EQ(c.indices, std::vector<int32_t>({0, 1, 2}));
    EXPECT_EQ(c.points.size(), 9u);
    EXPECT_EQ(c.effect, rig.meshes().solidInstance());
    EXPECT_EQ(rig.meshes().solidInstance()->fillColor(), QColor(0, 255, 0, 255));
}

// Priority 0 always means background lines, whatever the alpha. For the other priority tried,
// alpha decides: 255 is opaque and 128 is transparent.
TEST(QrvMeshDrawOutput, DrawTypeFromPriorityAndAlpha)
{
    struct Case {
        WireframePriority priority;
        unsigned char alpha;
        LineDrawType type;
    };
    const Case cases[] = {{0, 255, eBackgroundLines}, {0, 128, eBackgroundLines}, {3, 128, eTransparentLines},
                          {3, 255, eOpaqueLines}};
    for (const Case& k : cases) {
        QrvDrawRig rig;
        rig.meshes().setColour(Color8(0, 0, 0, k.alpha));
        rig.meshes().setPriority(k.priority);
        EXPECT_EQ(rig.meshes().drawType(), k.type) << k.priority << " " << int(k.alpha);
    }
    QrvDrawRig rig;
    rig.meshes().setPriority(0);
    // Setting a mesh brings the priority back to 3, even when the mesh is null, so a priority has
    // to be set after the mesh it is meant for.
    rig.meshes().setMesh(nullptr);
    EXPECT_EQ(rig.meshes().getPriority(), 3);
    // Moved away from 3 again, so that the check after reset does not pass on the value left by
    // setMesh.
    rig.meshes().setPriority(1);
    rig.meshes().reset();
    EXPECT_EQ(rig.meshes().getPriority(), 3);
}

// A point size of 6 gives a half size of 3, so the point (1, 2, 3) becomes the box from (-2, -1,
// 0) to (4, 5, 6). The size is measured in the units of the point's own coordinates.
TEST(QrvPointDrawOutput, EachPointIsABoxOfHalfTheSizeOnEverySide)
{
    QrvDrawRig rig;
    PointDrawOutput& out = rig.points();
    out.setPointSize(6);
    out.setColour(0.25f, 0.5f, 0.75f, 1.0f);
    const double p[3] = {1, 2, 3};
    out.point(p);
    ASSERT_EQ(rig.device.calls.size(), 1u);
    const RecordingDevice::Call& c = rig.device.calls[0];
    EXPECT_EQ(c.kind, RecordingDevice::eBox);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(c.box.min[i], float(p[i]) - 3.0f);
        EXPECT_FLOAT_EQ(c.box.max[i], float(p[i]) + 3.0f);
    }
    EXPECT_FLOAT_EQ(c.colour[2], 0.75f);
    // Colour and size outlive a reset; the world matrix was set and restored once.
    out.reset();
    EXPECT_FLOAT_EQ(out.halfSize(), 3.0f);
    EXPECT_EQ(rig.device.worldMatrixSets, 2);
    // Between batches a point is not drawn.
    const float loose[3] = {0, 0, 0};
    out.vertex3fv(loose);
    EXPECT_EQ(rig.device.calls.size(), 1u);
}
