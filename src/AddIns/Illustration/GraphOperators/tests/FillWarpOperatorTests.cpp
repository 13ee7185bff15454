// The fill warp operator: a solid fill flooded from its anchor, a texture
// warped into its curves and faded, the disabled pass-through, damage of
// the old and new fill bound, grid counts by quality, undo of its settings
// and the operator found from its inputs.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "Base/Utility/Intern.h"
#include "OperatorTestUtil.h"

namespace filltest {
epKernel::AddIn* fillAddIn();
}

using epCommonModel::NurbsCurve;
using epCommonModel::Point3d;
using epIllustration::FillInfo;
using epIllustration::FillWarpOperator;
using epIllustration::Image;
using epIllustration::MaskImage;
using namespace optest;

namespace fwtest {

epKernel::AddIn* fwAddIn()
{
    static epKernel::AddIn* a = [] {
        epKernel::AddIn* made = filltest::fillAddIn();
        FillWarpOperator::registerType(made);
        return made;
    }();
    return a;
}

krString::ConstantCString role(const char* name) { return krString::intern(name); }

const char* const kCurveRoles[8] = {
    "sRoleFillWarp_InputLeftCurve",          "sRoleFillWarp_InputLowerCurve",
    "sRoleFillWarp_InputRightCurve",         "sRoleFillWarp_InputUpperCurve",
    "sRoleFillWarp_InputOriginalLeftCurve",  "sRoleFillWarp_InputOriginalLowerCurve",
    "sRoleFillWarp_InputOriginalRightCurve", "sRoleFillWarp_InputOriginalUpperCurve"};

struct FillChain {
    TestCanvas canvas;
    ChainDoc d;
    Image* src;
    Image* out;
    FillInfo* fill;
    FillWarpOperator* op;
    FillChain(int w, int h, uint32_t background) : canvas(w, h)
    {
        fwAddIn();
        src = d.image(background);
        out = d.image(0);
        smart(src)->AddToBounds_(ilTile(0, 0, w, h));
        op = FillWarpOperator::create(d.group.get(), 6).get();
        d.wire(op, src, out);
        op->setOutputImageRectAndZoomFactor(epIllustration::IntRect(0, 0, w, h), 1.0);
        kr::Reference<FillInfo> f = FillInfo::create(nullptr, 2);
        fill = d.add(f);
        op->pushBackInput(role("sRoleFillWarp_InputFillInfo"), fill);
    }
    Point3d* point(double x, double y)
    {
        return Point3d::create(krLinear::Point(x, y, 0), d.group.get(), 6).get();
    }
    void anchor(double x, double y) { op->pushBackInput(role("sRoleFillWarp_AnchorPoint"), point(x, y)); }
    // A transient region over the rectangle, every pixel of it filled.
    void transient(double x0, double y0, double x1, double y1)
    {
        kr::Reference<MaskImage> m = MaskImage::create(nullptr, 2);
        m->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(NullMaskPixel)), false);
        op->pushBackInput(role("sRoleFillWarp_InputTranscientMask"), d.add(m));
        ll = point(x0, y0);
        ur = point(x1, y1);
        op->pushBackInput(role("sRoleFillWarp_InputTranscientMaskBoundLL"), ll);
        op->pushBackInput(role("sRoleFillWarp_InputTranscientMaskBoundUR"), ur);
    }
    // The four curves (and their unedited shapes) round a rectangle.
    void curves(float x0, float y0, float x1, float y1)
    {
        kr::Reference<epIllustration::WarpEngine> e(new epIllustration::WarpEngine);
        e->setSampleRect(::Rect8f(x0, y0, x1 - x0, y1 - y0));
        e->initSplinesWithSampleRect(0, 0);
        for (int i = 0; i < 8; ++i) {
            kr::Reference<NurbsCurve> c =
                NurbsCurve::create(e->getSpline(epIllustration::EWarpSplines(i & 3)), d.group.get(), 6);
            op->pushBackInput(role(kCurveRoles[i]), c.get());
        }
    }
    void run()
    {
        const ilTileManager damage(ilTile(0, 0, 0, canvasWidth(), canvasHeight(), 1));
        src->addDamageTile(damage, damage);
        op->evaluate(nullptr);
    }
    Point3d* ll = nullptr;
    Point3d* ur = nullptr;
};

TEST(FillWarpPixels, ASolidFillFloodsOnlyTheRegionOfItsAnchor)
{
    // White canvas split by an opaque black wall at x 30..31.
    FillChain c(64, 40, 0xFFFFFFFFu);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 32; ++x)
            smart(c.src)->SetPixelExp(x, y, 0xFF000000u);
    c.fill->setFloodFillType(FillInfo::eFillSolid);
    c.fill->setTolerance(10.0);
    c.fill->resetColorSequence();
    c.fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    c.anchor(10, 10);
    c.op->setEnable(true);
    c.run();
    const uint32_t red = 0xFF0000FFu;
    int wrong = 0;
    for (int y = 2; y < 38; ++y) {
        for (int x = 2; x < 27; ++x)
            wrong += pixel(c.out, x, y) != red;
        for (int x = 35; x < 62; ++x)
            wrong += pixel(c.out, x, y) != 0xFFFFFFFFu;
    }
    EXPECT_EQ(wrong, 0);
    const ilTile b = c.op->getFillBound();
    EXPECT_LE(b.x, 0);
    EXPECT_GE(b.x + b.nx, 29);
    EXPECT_LE(b.x + b.nx, 31);
    // The region mask keeps the layer (255) beyond the wall.
    ASSERT_FALSE(c.op->getFillRegionMask().isNull());
    EXPECT_EQ(c.op->getFillRegionMask()->GetPixel(10, 10), 0u);
    EXPECT_EQ(c.op->getFillRegionMask()->GetPixel(50, 10), 255u);
}

TEST(FillWarpPixels, ADisabledFillPassesItsInputThrough)
{
    FillChain c(32, 32, 0xFF203040u);
    c.fill->setFloodFillType(FillInfo::eFillSolid);
    c.anchor(5, 5);
    c.run();
    EXPECT_FALSE(c.op->isEnabled());
    EXPECT_EQ(c.out->getExpandedDamageTile().getUnionTile().nx, 32);
    // The output is the input, the fill left out.
    EXPECT_EQ(pixel(c.out, 5, 5), 0xFF203040u);
    EXPECT_EQ(pixel(c.out, 31, 31), 0xFF203040u);
    EXPECT_TRUE(c.op->getFillRegionMask().isNull());
}

TEST(FillWarpPixels, AHalfOpaqueTextureIsScaledBy128)
{
    // Opacity 50 fades through a pixel of 128: the painter scales 200 by
    // 128 / 256 to 100 (a fade pixel of 127 would give 99).
    FillChain c(60, 60, 0xFF000000u);
    Image* texture = c.d.image(0xC8C8C8C8u);
    smart(texture)->AddToBounds_(ilTile(0, 0, 16, 16));
    c.op->pushBackInput(role("sRoleFillWarp_InputTextureImage"), texture);
    c.fill->setFloodFillType(FillInfo::eFillTexture);
    c.fill->setOpacity(50.0);
    c.transient(10, 10, 50, 50);
    c.curves(10, 10, 50, 50);
    c.op->setEnable(true);
    c.run();
    int wrong = 0;
    for (int y = 14; y < 46; ++y)
        for (int x = 14; x < 46; ++x)
            wrong += pixel(c.out, x, y) != 0x64646464u;
    EXPECT_EQ(wrong, 0) << std::hex << pixel(c.out, 30, 30);
    EXPECT_EQ(pixel(c.out, 5, 5), 0xFF000000u);  // outside the bound: the layer
}

TEST(FillWarpDamage, MovingTheBoundDamagesTheOldAndTheNew)
{
    FillChain c(100, 100, 0xFF000000u);
    c.fill->setFloodFillType(FillInfo::eFillSolid);
    c.transient(10, 10, 30, 30);
    c.op->setEnable(true);
    c.run();
    EXPECT_TRUE(sameTile(c.op->getFillBound(), ilTile(10, 10, 0, 20, 20, 1)));
    c.ll->setPoint(krLinear::Point(60, 60, 0));
    c.ur->setPoint(krLinear::Point(80, 80, 0));
    // A damage step from an undamaged input: only the two bounds count.
    c.src->resetDamageTile();
    c.out->resetDamageTile();
    c.op->evaluate(nullptr);
    const ilTile u = c.out->getExpandedDamageTile().getUnionTile();
    EXPECT_TRUE(sameTile(u, ilTile(10, 10, 0, 70, 70, 1)));
    EXPECT_TRUE(sameTile(c.op->getFillBound(), ilTile(60, 60, 0, 20, 20, 1)));
}

TEST(FillWarpGrid, TheGridStepFollowsTheQuality)
{
    // Curves round (12,12)-(392,292): their box grown by 2 is (10,10) 384 x 284,
    // the outer bound 404 x 304.
    struct Case {
        epIllustration::EResampleFilterType quality;
        int n;
    } cases[] = {{epIllustration::eNearestFilter, 12}, {epIllustration::eBilinearFilter, 40},
                 {epIllustration::eBicubicFilter, 40}};
    for (const Case& k : cases) {
        FillChain c(420, 320, 0xFF000000u);
        c.fill->setFloodFillType(FillInfo::eFillLinear);
        c.transient(10, 10, 390, 290);
        c.curves(12, 12, 392, 292);
        c.op->setResampleQuality(k.quality);
        c.op->setEnable(true);
        c.run();
        EXPECT_EQ(c.op->getOuterBound().nx, 404) << k.quality;
        EXPECT_EQ(c.op->getOuterBound().ny, 304);
        EXPECT_EQ(c.op->getNumU(), k.n) << k.quality;
        EXPECT_EQ(c.op->getNumV(), k.n);
    }
}

TEST(FillWarpState, UndoRestoresEnableAndInversion)
{
    FillChain c(20, 20, 0xFF000000u);
    epKernel::Transaction* t = c.d.start("fill");
    c.op->setEnable(true);
    c.op->setInvColorLum(true);
    c.d.end(t);
    EXPECT_TRUE(c.op->isEnabled());
    ASSERT_TRUE(c.d.undo());
    EXPECT_FALSE(c.op->isEnabled());
    EXPECT_FALSE(c.op->getInvColorLum());
    ASSERT_TRUE(c.d.redo());
    EXPECT_TRUE(c.op->isEnabled());
    EXPECT_TRUE(c.op->getInvColorLum());
}

TEST(FillWarpState, TheOperatorIsFoundFromItsInputsAndNamed)
{
    FillChain c(20, 20, 0xFF000000u);
    EXPECT_EQ(FillWarpOperator::getOperatorForEntity(c.fill), c.op);
    EXPECT_EQ(FillWarpOperator::getOperatorForEntity(c.out), c.op);
    Point3d* lone = c.point(1, 1);
    EXPECT_EQ(FillWarpOperator::getOperatorForEntity(lone), nullptr);
    EXPECT_EQ(FillWarpOperator::getOperatorForEntity(nullptr), nullptr);
    EXPECT_STREQ(krString::IString(c.op->getName()).asUTF8(), "FillWarpOp");
}

TEST(FillWarpColours, InvertedLightnessKeepsHueAndAlpha)
{
    struct Case {
        PaintColor in, want;
    } cases[] = {
        {PaintColor(1.0f, 1.0f, 1.0f, 1.0f), PaintColor(0.0f, 0.0f, 0.0f, 1.0f)},
        {PaintColor(0.0f, 0.0f, 0.0f, 0.5f), PaintColor(1.0f, 1.0f, 1.0f, 0.5f)},
        {PaintColor(1.0f, 0.0f, 0.0f, 1.0f), PaintColor(1.0f, 0.0f, 0.0f, 1.0f)},  // lightness 0.5
        {PaintColor(0.8f, 0.8f, 0.8f, 1.0f), PaintColor(0.2f, 0.2f, 0.2f, 1.0f)},
    };
    for (const Case& k : cases) {
        const PaintColor got = FillWarpOperator::invertedLuminance(k.in);
        EXPECT_NEAR(got.r, k.want.r, 1e-5);
        EXPECT_NEAR(got.g, k.want.g, 1e-5);
        EXPECT_NEAR(got.b, k.want.b, 1e-5);
        EXPECT_EQ(got.a, k.want.a);
    }
    const PaintColor p = FillWarpOperator::premultiplied(PaintColor(1.0f, 0.5f, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(p.r, 0.5f);
    EXPECT_FLOAT_EQ(p.g, 0.25f);
    EXPECT_FLOAT_EQ(p.a, 0.5f);
}

}  // namespace fwtest
