// Helpers of handle drawing: dashed guides, image quads, canvas points
// under the pointer, and the inference engine's own bookkeeping.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "GeometryDefinitions/Viewport.h"

using namespace epCommonModel;
using namespace epCommonModel::test;

TEST(ManipulatorSupport, DashlineStartsAndEndsWithADash)
{
    // n dashes with n - 1 gaps between them make 2n - 1 equal spans. Three dashes over length 5
    // give spans of 1, with dashes at 0-1, 2-3 and 4-5. One dash covers the whole segment, and
    // zero or a negative count gives an empty mesh.
    const struct {
        int n;
        std::vector<float> xs;  // vertex x along a segment of length 5
    } cases[] = {
        {3, {0, 1, 2, 3, 4, 5}},
        {1, {0, 5}},
        {0, {}},
        {-2, {}},
    };
    for (const auto& c : cases) {
        krGeom::CompactMesh mesh;
        constructDashline(krLinear::Point(0, 0, 0), krLinear::Point(5, 0, 0), c.n, mesh);
        // ASSERT, because the loops below index the mesh by the expected size.
        ASSERT_EQ(mesh.getNumVertices(), static_cast<int32_t>(c.xs.size())) << c.n;
        ASSERT_EQ(mesh.getNumLines(), static_cast<int32_t>(c.xs.size() / 2)) << c.n;
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_FLOAT_EQ(mesh.getVertices()[i].x, c.xs[i]) << c.n << " vertex " << i;
        for (int i = 0; i < mesh.getNumLines(); ++i) {
            EXPECT_EQ(mesh.getLines()[i][0], 2 * i);
            EXPECT_EQ(mesh.getLines()[i][1], 2 * i + 1);
        }
    }
}

TEST(ManipulatorSupport, FitMeshToImageSizesTheQuadInPixels)
{
    kr::Reference<krGeom::CompactMesh> quad = squareMesh(0, 0, 2);  // built over (0, 2)
    // One alpha byte per pixel, 8 * 4 = 32 of them.
    kr::Reference<krImage::Image> image = alphaImage(8, 4, std::vector<uint8_t>(32, 255));
    const float range[2] = {0, 2};
    fitMeshToImage(range, image.get(), *quad, 2.0);
    // 8 x 4 pixels at 2 per unit: 4 x 2 units.
    EXPECT_FLOAT_EQ(quad->getVertices()[2].x, 4.0f);
    EXPECT_FLOAT_EQ(quad->getVertices()[2].y, 2.0f);
    // A degenerate range leaves the mesh alone.
    const float flat[2] = {1, 1};
    // The scale is now 1, so a refit would make the quad 8 wide. Finding 4 still there shows that
    // nothing was written.
    fitMeshToImage(flat, image.get(), *quad, 1.0);
    EXPECT_FLOAT_EQ(quad->getVertices()[2].x, 4.0f);
}

TEST(ManipulatorSupport, WorldPositionLiesOnTheCanvas)
{
    krGeom::Camera camera;
    camera.setWorldToEye(krLinear::Point(3, 4, 0), krLinear::Point(3, 4, 10), krLinear::Normal(0, 1, 0));
    krGeom::Viewport viewport;
    viewport.setSize(200, 100);
    camera.setViewport(viewport);
    // A corner, the middle and an off-centre point of the 200 x 100 viewport. The canvas is the
    // plane z = 0, and the result has to be exactly 0, not merely close to it.
    for (const krLinear::Point2& p : {krLinear::Point2(0, 0), krLinear::Point2(100, 50), krLinear::Point2(13, 77)})
        EXPECT_EQ(getWorldPosition(&camera, p)[2], 0.0);
}

namespace {

class RecordingEngine : public InferenceEngine {
public:
    std::vector<std::string> calls;
    krLinear::Point at{0, 0, 0};
    // Writes the base class's state directly, so a test can set combinations without going through
    // a session.
    void set(bool forced, bool available, bool on)
    {
        m_forced = forced;
        m_available = available;
        m_switchedOn = on;
    }
    void clearState() override { calls.push_back("state"); }
    void clearCache() override { calls.push_back("cache"); }
    void beginSession() override {}
    void endSession() override {}
    void setIdle(bool) override {}
    void setAltShiftDown(bool) override {}
    void addCandidate(const epKernel::EntityOccurrence<epKernel::Entity>&, bool) override {}
    void clearCandidates() override {}
    void setExcludedEntities(const kr::set<NurbsCurve*>&) override {}
    void endInference() override {}
    void suspendInference() override {}
    void resumeInference() override {}
    void infer(CallInfo*, krUI::PositionEvent*) override {}
    const krLinear::Point& getInferredPosition() override { return at; }
};

}  // namespace

TEST(InferenceEngine, EnabledWhenForcedOrAvailableAndOn)
{
    RecordingEngine e;
    EXPECT_EQ(e.getInferenceMode(), -1);
    const struct {
        // The rule is forced || (available && on). Being available or switched on is not enough
        // alone, as rows three and four show, while forced needs neither.
        bool forced, available, on, enabled;
    } cases[] = {{false, false, false, false}, {true, false, false, true}, {false, true, false, false},
                 {false, false, true, false},  {false, true, true, true}};
    for (const auto& c : cases) {
        e.set(c.forced, c.available, c.on);
        EXPECT_EQ(e.isEnabled(), c.enabled) << c.forced << c.available << c.on;
    }
    e.reset();
    // The order is part of the check: the cache is cleared before the state.
    EXPECT_EQ(e.calls, (std::vector<std::string>{"cache", "state"}));
    InvRenderInfo info;
    EXPECT_EQ(info.getType(), RenderInfo::eInvRenderType);
}
