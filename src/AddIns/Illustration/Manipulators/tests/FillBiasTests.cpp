// The bias handle of a texture fill: made by the fill manipulator for
// texture fills only, shown with its buttons wherever their targets lie in
// the warp, glued to the crossing through reshapes, and committing nothing
// itself (the fill tool is committed by whoever ends it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/Manipulators/BiasPointManip.h"
#include "AddIns/Illustration/Manipulators/FillManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "HandleLookFixture.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "ManipTestUtil.h"
#include "../../Tools/tests/FillToolsTestUtil.h"
#include "../../Tools/tests/VectorWarpFixture.h"

using epIllustration::BiasPointManip;
using epIllustration::FillInfo;
using epIllustration::FillManip;
using epIllustration::FillWarpToolContext;
using krLinear::Point2;

namespace fillbiastest {

// The types, and the curve solvers that solve the warp's side curves when
// the layer is evaluated.
struct Types {
    Types()
    {
        filltest::fillTypes();
        tooltest::registerSolvers();
    }
};

// A fill tool on a 64 by 40 paint layer with its manipulator started; the
// texture fill's quad runs from (20, -15) round to (-20, 15).
struct BiasFill : Types, tooltest::Page {
    kr::Reference<FillWarpToolContext> tool = FillWarpToolContext::create(nullptr);
    kr::Reference<FillManip> manip{new FillManip()};
    maniptest::Call call;
    explicit BiasFill(int mode = FillInfo::eFillTexture)
    {
        call.root = view.get();
        epKernel::Transaction* t = start("size");
        doc->setSize(64, 40);
        end(t);
        epKernel::Instance* layer = paint(root);
        fill(layer, 64, 40, nullptr, 0xFFFFFFFFu);
        tool->initialize(item(layer));
        tool->getFillContext()->setFloodFillType(FillInfo::EGradientMode(mode));
        EXPECT_TRUE(tool->start(view.get()));
        tool->getFillContext()->setStartPoint(Point2(0, 0));
        tool->getFillContext()->setEndPoint(Point2(30, 40));
        tool->resetCornersBasedOnStartEndPoints();
        kr::TempReference<ilSmartImage> texture(new ilSmartImage(NullPixel));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                texture->SetPixelExp(x, y, 0xFF000000u | uint32_t(30 * x) << 8 | uint32_t(30 * y));
        tool->setTextureImage(kr::TempReference<ilWQMImage>(texture.get()));
        tool->setAnchorPoint(Point2(10, 10), false);
        tool->setEnable(true);
        render();
        manip->setContext(tool.get());
        manip->start(view.get());
    }
    ~BiasFill()
    {
        manip->end(view.get());
        if (tool->isActive())
            tool->end(true, true, false);
    }
    // An evaluation after an edit: the engine follows the quad.
    void render()
    {
        tool->getLayer()->evaluate(tool->getLayer()->getEvaluationContext(nullptr, nullptr));
        const ilTileManager page(ilTile(0, 0, 0, 64, 40, 1));
        tool->getFilledImage()->addDamageTile(page, page);
        tool->getOperator()->evaluate(nullptr);
    }
    // The viewport position over a world point (the rig's camera at zoom 1).
    static krUI::MouseEvent at(int newButton, int buttons, const Point2& w)
    {
        const Point2 v(w[0] + 100, w[1] + 50);
        return krUI::MouseEvent(v, v, v, newButton, buttons, 1, 0);
    }
    void drag(BiasPointManip* h, const Point2& from, const Point2& to)
    {
        krUI::MouseEvent e = at(1, 1, from);
        h->manipEvent(call, e, krLinear::AffineMatrix(1.0));
        e = at(0, 1, to);
        h->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    }
    void release(BiasPointManip* h, const Point2& where)
    {
        krUI::MouseEvent e = at(1, 0, where);
        h->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    }
};

}  // namespace fillbiastest

using fillbiastest::BiasFill;

TEST(FillBias, OnlyATextureFillGetsTheBiasHandleAfterItsOtherNine)
{
    const struct {
        int mode;
        int children;
    } rows[] = {{FillInfo::eFillLinear, 9}, {FillInfo::eFillRadial, 9}, {FillInfo::eFillTexture, 10}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        BiasFill f(r.mode);
        ASSERT_EQ(f.manip->getNumChildren(), r.children);
        if (r.children == 10) {
            ASSERT_NE(f.manip->getBiasPoint(), nullptr);
            EXPECT_EQ(f.manip->getChild(9), f.manip->getBiasPoint());
            EXPECT_EQ(f.manip->getBiasPoint()->getOwner(), static_cast<epIllustration::BiasOwner*>(f.manip.get()));
        } else {
            EXPECT_EQ(f.manip->getBiasPoint(), nullptr);
        }
        f.manip->end(f.view.get());
        EXPECT_EQ(f.manip->getNumChildren(), 0);
        EXPECT_EQ(f.manip->getBiasPoint(), nullptr);
        f.manip->start(f.view.get());
        EXPECT_EQ(f.manip->getNumChildren(), r.children);
    }
}

TEST(FillBias, ADragMovesTheFillsBiasFastAndCommitsNothing)
{
    BiasFill f;
    BiasPointManip* h = f.manip->getBiasPoint();
    ASSERT_NE(h, nullptr);
    const Point2 middle = f.tool->getBiasXYFromUV(Point2(0.5, 0.5));
    const Point2 target = f.tool->getBiasXYFromUV(Point2(0.25, 0.75));
    const epKernel::Transaction* before = f.tool->getLastTransaction();
    f.drag(h, middle, target);
    EXPECT_EQ(f.tool->getResampleQuality(), 0);
    EXPECT_NEAR(f.tool->getBias()[0], 0.25, 1e-3);
    EXPECT_NEAR(f.tool->getBias()[1], 0.75, 1e-3);
    f.release(h, target);
    EXPECT_EQ(f.tool->getResampleQuality(), 1);
    EXPECT_EQ(f.tool->getLastTransaction(), before);
}

TEST(FillBias, SnappedToTheCrossingTheBiasFollowsAReshapeUntilAFreeStep)
{
    BiasFill f;
    BiasPointManip* h = f.manip->getBiasPoint();
    ASSERT_NE(h, nullptr);
    // A kite: the diagonals cross away from the texture's middle.
    f.tool->setCorner(2, Point2(20, 140));
    f.render();
    const Point2 crossing = h->getSetters()[1]->getTargetXY();
    const Point2 middle = h->getSetters()[0]->getTargetXY();
    ASSERT_GT(std::hypot(crossing[0] - middle[0], crossing[1] - middle[1]), 16.0);
    f.drag(h, middle, Point2(crossing[0] + 3, crossing[1] - 2));
    EXPECT_EQ(h->getGluedSetter(), h->getSetters()[1].get());
    EXPECT_TRUE(f.tool->isBiasGlued());
    f.release(h, crossing);
    // Reshaped: the bias follows the new crossing, mapped through the
    // warp as it stands when the reshaped sides report their change (the
    // fill's next render updates the warp).
    auto uvOf = [&](const Point2& xy) {
        float u = -1, v = -1;
        EXPECT_TRUE(f.tool->getOperator()->getBiasUVFromXY(xy, u, v));
        return Point2(u, v);
    };
    Point2 corners[4];
    ASSERT_TRUE(f.manip->getBiasCorners(corners));
    corners[0] = Point2(26, -20);
    Point2 next(0, 0);
    ASSERT_TRUE(epIllustration::BiasDiagonalSetter::crossing(corners, next));
    const Point2 want = uvOf(next);
    const Point2 was = f.tool->getBias();
    f.tool->setCorner(0, corners[0]);
    f.render();
    EXPECT_NE(f.tool->getBias(), was);
    EXPECT_NEAR(f.tool->getBias()[0], want[0], 1e-6);
    EXPECT_NEAR(f.tool->getBias()[1], want[1], 1e-6);
    // A free step lets go: the next reshape leaves the bias.
    const Point2 free = f.tool->getBiasXYFromUV(Point2(0.3, 0.6));
    f.drag(h, crossing, free);
    EXPECT_EQ(h->getGluedSetter(), nullptr);
    EXPECT_FALSE(f.tool->isBiasGlued());
    f.release(h, free);
    const Point2 kept = f.tool->getBias();
    f.tool->setCorner(0, Point2(20, -15));
    f.render();
    EXPECT_EQ(f.tool->getBias(), kept);
}

TEST(FillBias, TheHandleAndItsButtonsShowWhereverTheirTargetsLieInTheWarp)
{
    maniptest::Look::ensure();
    BiasFill f;
    BiasPointManip* h = f.manip->getBiasPoint();
    ASSERT_NE(h, nullptr);
    epCommonModel::UpdateContext u(f.call);
    h->handleUpdate(u);
    ASSERT_NE(h->quad().item(), nullptr);
    ASSERT_NE(h->quad().item()->mesh(), nullptr);
    EXPECT_GT(h->quad().item()->mesh()->getNumVertices(), 0);
    const krLinear::Point on = krLinear::Point(0, 0, 0) * h->quad().item()->transform();
    EXPECT_NEAR(on[0], f.tool->getBiasXY()[0], 1e-9);
    EXPECT_NEAR(on[1], f.tool->getBiasXY()[1], 1e-9);
    // Not dragged, the two buttons show: both targets lie in the warp.
    ASSERT_EQ(h->buttons().size(), 2u);
    EXPECT_TRUE(h->buttons()[0].item()->visible());
    EXPECT_TRUE(h->buttons()[1].item()->visible());
    // A crossing outside the warp hides its button only.
    f.tool->setCorner(2, Point2(12, 18));  // concave: the diagonals cross outside
    f.render();
    h->handleUpdate(u);
    EXPECT_TRUE(h->buttons()[0].item()->visible());
    krLinear::Point2 uv;
    EXPECT_EQ(h->buttons()[1].item()->visible(), f.manip->getBiasUVOfXY(h->getSetters()[1]->getTargetXY(), uv));
}
