/*
 * Checks the state and call forwarding of OutputContext and the line, mesh and point output base
 * classes. The line and point test outputs write the calls they receive into an OutputCallLog that
 * the test owns, so a call on the base class can be followed to the virtual functions it ends in.
 * OutputTestContext joins the three kinds of output, and OutputTestId serves as a counted object.
 * A log has to be declared before the outputs or context that refer to it, so that it outlives
 * them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "GeometryDefinitions/Camera.h"
#include "Render/Output.h"

using namespace krRen;

namespace {

// Records every call it receives as a short text.
struct OutputCallLog {
    std::vector<std::string> calls;
    std::vector<float> coords;
};

class OutputTestLine : public LineOutput {
public:
    explicit OutputTestLine(OutputCallLog& log) : m_log(log) {}
    // Logs the count and leaves coords alone, so coords shows just what came through vertex3fv.
    void lineStrip(int count, const float*) override { m_log.calls.push_back("lineStrip " + std::to_string(count)); }
    void beginLineStrip(int count) override { m_log.calls.push_back("begin " + std::to_string(count)); }
    void endLineStrip() override { m_log.calls.push_back("end"); }
    void vertex3fv(const float* p) override
    {
        m_log.calls.push_back("vertex");
        m_log.coords.insert(m_log.coords.end(), p, p + 3);
    }

private:
    OutputCallLog& m_log;
};

// Empty overrides make the class concrete; the tests use it for the state kept in MeshOutput.
class OutputTestMesh : public MeshOutput {
public:
    void outputAll() override {}
    void outputActive() override {}
    void outputInactive() override {}
};

class OutputTestPoint : public PointOutput {
public:
    explicit OutputTestPoint(OutputCallLog& log) : m_log(log) {}
    void points(int count, const float*) override { m_log.calls.push_back("points " + std::to_string(count)); }
    void beginPoints(int count) override { m_log.calls.push_back("begin " + std::to_string(count)); }
    void endPoints() override { m_log.calls.push_back("end"); }
    void vertex3fv(const float* p) override
    {
        m_log.calls.push_back("vertex");
        m_log.coords.insert(m_log.coords.end(), p, p + 3);
    }

private:
    OutputCallLog& m_log;
};

class OutputTestContext : public OutputContext {
public:
    explicit OutputTestContext(OutputCallLog& log)
        : OutputContext(ePickMode, new OutputTestLine(log), new OutputTestMesh, new OutputTestPoint(log))
    {
    }
};

class OutputTestId : public OutputId {
public:
    OutputTestId() = default;
    // The base is named explicitly, since a written copy constructor that omits it would
    // default-construct OutputId instead of copying from o.
    OutputTestId(const OutputTestId& o) : OutputId(o) {}
    ~OutputTestId() override = default;
};

}  // namespace

TEST(OutputContext, CameraStackHoldsClonesOfPushedCameras)
{
    OutputCallLog log;
    OutputTestContext ctx(log);
    EXPECT_EQ(ctx.getCamera(), nullptr);

    krGeom::Camera first;
    krGeom::Viewport vp;
    vp.setSize(100, 50);
    first.setViewport(vp);
    ctx.pushCamera(&first);
    krGeom::Camera* top = ctx.getCamera();
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top, &first);
    // Changing the caller's camera after the push must not reach the stack: the top still reports
    // 100 by 50, not 7 by 9.
    vp.setSize(7, 9);
    first.setViewport(vp);
    krGeom::Viewport seen;
    ctx.getCamera()->getViewport(seen);
    double w = 0, h = 0;
    seen.getSize(w, h);
    EXPECT_EQ(w, 100.0);
    EXPECT_EQ(h, 50.0);

    krGeom::Camera second;
    ctx.pushCamera(&second);
    EXPECT_NE(ctx.getCamera(), top);
    ctx.popCamera();
    // Same pointer as before the second push, so the lower entry stayed in place rather than being
    // cloned again.
    EXPECT_EQ(ctx.getCamera(), top);
    ctx.popCamera();
    EXPECT_EQ(ctx.getCamera(), nullptr);
    EXPECT_THROW(ctx.popCamera(), std::logic_error);
    EXPECT_THROW(ctx.pushCamera(nullptr), std::invalid_argument);
}

TEST(OutputContext, ModeFlagsAndTransformReachAllOutputs)
{
    OutputCallLog log;
    OutputTestContext ctx(log);
    EXPECT_EQ(ctx.mode(), ePickMode);
    EXPECT_FALSE(ctx.highlighting());
    EXPECT_FALSE(ctx.rollover());
    ctx.setHighlighting(true);
    ctx.setRollover(true);
    EXPECT_TRUE(ctx.highlighting());
    EXPECT_TRUE(ctx.rollover());
    EXPECT_EQ(ctx.getStateMachine(), nullptr);

    krLinear::AffineMatrix shift(1.0);
    // Moves the matrix away from the identity that reset() gives; with an identity here, a lost
    // setTransform could go unnoticed.
    static_cast<double*>(shift)[9] = 10.0;
    ctx.setTransform(shift);
    EXPECT_EQ(ctx.lineOutput().getTransform(), shift);
    EXPECT_EQ(ctx.meshOutput().getTransform(), shift);
    EXPECT_EQ(ctx.pointOutput().getTransform(), shift);
    ctx.lineOutput().reset();
    ctx.pointOutput().reset();
    EXPECT_EQ(ctx.lineOutput().getTransform(), krLinear::AffineMatrix(1.0));
    EXPECT_EQ(ctx.pointOutput().getTransform(), krLinear::AffineMatrix(1.0));
}

TEST(Outputs, DoubleFormsRoundToFloatAndPointForms)
{
    OutputCallLog log;
    OutputTestLine line(log);
    line.vertex3d(0.1, 0.2, 0.3);
    const double p[3] = {1.1, 2.2, 3.3};
    line.vertex3dv(p);
    line.vertex3f(4.0f, 5.0f, 6.0f);
    // Compared exactly: narrowing the double 0.1 gives the same float as the literal 0.1f, and all
    // three vertex forms end in vertex3fv.
    const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 1.1f, 2.2f, 3.3f, 4.0f, 5.0f, 6.0f};
    EXPECT_EQ(log.coords, expected);

    OutputCallLog plog;
    OutputTestPoint points(plog);
    points.point(p);
    // A double point has to be converted, so it goes through beginPoints, vertex3fv and endPoints;
    // the float point below is passed on as a single points(1) call.
    EXPECT_EQ(plog.calls, (std::vector<std::string>{"begin 1", "vertex", "end"}));
    EXPECT_EQ(plog.coords, (std::vector<float>{1.1f, 2.2f, 3.3f}));
    plog.calls.clear();
    const float f[3] = {1.0f, 2.0f, 3.0f};
    points.point(f);
    EXPECT_EQ(plog.calls, (std::vector<std::string>{"points 1"}));
}

TEST(Outputs, BaseColourIsOpaqueBlackWhateverWasSet)
{
    OutputCallLog log;
    OutputTestLine line(log);
    line.setColour(0.5f, 0.25f, 1.0f, 0.5f);
    line.setColour(Color8(255, 128, 0, 64));
    float r = -1, g = -1, b = -1, a = -1;
    line.getColour(r, g, b, a);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(a, 1.0f);
}

TEST(Outputs, MeshStrideResetsOnSetMeshAndSuppressSurvivesReset)
{
    OutputTestMesh mesh;
    EXPECT_EQ(mesh.getStride(), 1.0f);
    mesh.setStride(2.0f);
    mesh.setFilled(true);
    // Even a null mesh resets the stride to 1, while the filled flag is kept. reset() further down
    // clears both, and leaves the suppress flag set.
    mesh.setMesh(nullptr);
    EXPECT_EQ(mesh.getStride(), 1.0f);
    EXPECT_TRUE(mesh.isFilled());

    krLinear::AffineMatrix scale(2.0);
    mesh.setTransform(scale);
    mesh.setStride(3.0f);
    mesh.supressFilledMeshes(true);
    mesh.reset();
    EXPECT_EQ(mesh.getStride(), 1.0f);
    EXPECT_FALSE(mesh.isFilled());
    EXPECT_EQ(mesh.getTransform(), krLinear::AffineMatrix(1.0));
    EXPECT_EQ(mesh.getMesh(), nullptr);
    EXPECT_TRUE(mesh.isSuppressingFilledMeshes());
}

TEST(RenderReferenceCount, CopiesCountAndTypeNameIsReadable)
{
    // Other objects may be alive already, so the checks are relative to this count.
    const int before = ReferenceCount::numberOfActiveObjects();
    {
        kr::Reference<OutputTestId> a(new OutputTestId);
        EXPECT_EQ(ReferenceCount::numberOfActiveObjects(), before + 1);
        kr::Reference<OutputTestId> b(new OutputTestId(*a));
        EXPECT_EQ(ReferenceCount::numberOfActiveObjects(), before + 2);
        // The copy starts its own count: taking over the 1 held by a would give 2 here.
        EXPECT_EQ(b->refs(), 1);
        const std::string name = a->getTypeName().asChar();
        EXPECT_NE(name.find("OutputTestId"), std::string::npos) << name;
    }
    EXPECT_EQ(ReferenceCount::numberOfActiveObjects(), before);
}
