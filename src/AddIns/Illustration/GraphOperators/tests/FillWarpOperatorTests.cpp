// The fill warp operator: a solid fill flooded from its anchor, a texture
// warped into its curves and faded, the disabled pass-through, damage of
// the old and new fill bound, grid counts by quality, undo of its settings
// and the operator found from its inputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFPackage.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpKernelSpline.h"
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
    void curves(float x0, float y0, float x1, float y1) { curves(::Rect8f(x0, y0, x1 - x0, y1 - y0)); }
    // ... or a quadrilateral with straight sides.
    void curves(const ::Rect8f& quad)
    {
        kr::Reference<epIllustration::WarpEngine> e(new epIllustration::WarpEngine);
        e->setSampleRect(quad);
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

// A gradient whose side curves are not solved yet cannot be drawn: the
// region, and the region image the tools bake, keep the input's pixels.
TEST(FillWarpPixels, AGradientThatCannotBeDrawnKeepsTheInput)
{
    FillChain c(64, 40, 0xFFFFFFFFu);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 32; ++x)
            smart(c.src)->SetPixelExp(x, y, 0xFF000000u);
    c.fill->setFloodFillType(FillInfo::eFillLinear);
    c.fill->setTolerance(10.0);
    c.anchor(50, 10);
    for (const char* r : kCurveRoles)
        c.op->pushBackInput(role(r), NurbsCurve::create(c.d.group.get(), 6).get());
    c.op->setEnable(true);
    c.run();
    const ilTile b = c.op->getFillBound();
    ASSERT_GT(b.nx, 0);
    kr::TempReference<ilImage> image = c.op->getFillRegionImage();
    ilSmartImage* region = image.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(image.get());
    ASSERT_TRUE(region);
    int wrong = 0, wrongRegion = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t want = x >= 30 && x < 32 ? 0xFF000000u : 0xFFFFFFFFu;
            wrong += pixel(c.out, x, y) != want;
            if (x >= b.x && x < b.x + b.nx && y >= b.y && y < b.y + b.ny)
                wrongRegion += region->GetPixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongRegion, 0);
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
    // the outer bound 404 x 304. A linear fill divides the outer bound's
    // longer side by the step (32 at quality 0, else 10); radial and texture
    // fills step over the box, one more line than steps.
    struct Case {
        FillInfo::EGradientMode mode;
        epIllustration::EResampleFilterType quality;
        int nu, nv;
    } cases[] = {{FillInfo::eFillLinear, epIllustration::eNearestFilter, 12, 12},
                 {FillInfo::eFillLinear, epIllustration::eBilinearFilter, 40, 40},
                 {FillInfo::eFillLinear, epIllustration::eBicubicFilter, 40, 40},
                 {FillInfo::eFillRadial, epIllustration::eNearestFilter, 13, 9},
                 {FillInfo::eFillRadial, epIllustration::eBilinearFilter, 39, 29},
                 {FillInfo::eFillTexture, epIllustration::eNearestFilter, 13, 9},
                 {FillInfo::eFillTexture, epIllustration::eBicubicFilter, 39, 29}};
    for (const Case& k : cases) {
        FillChain c(420, 320, 0xFF000000u);
        c.fill->setFloodFillType(k.mode);
        c.transient(10, 10, 390, 290);
        c.curves(12, 12, 392, 292);
        c.op->setResampleQuality(k.quality);
        c.op->setEnable(true);
        c.run();
        if (k.mode == FillInfo::eFillLinear) {
            EXPECT_EQ(c.op->getOuterBound().nx, 404) << k.quality;
            EXPECT_EQ(c.op->getOuterBound().ny, 304);
        }
        EXPECT_EQ(c.op->getNumU(), k.nu) << k.mode << " " << k.quality;
        EXPECT_EQ(c.op->getNumV(), k.nv) << k.mode << " " << k.quality;
    }
}

// A red-to-blue linear gradient warped into the rectangle (30,20)-(90,60)
// of a 120 x 80 fill: red left of the left curve, blue right of the right
// one, and between them, above and below as well, the colour of the
// gradient at (x - 30) / 60, its two keys blended along a half cosine.
struct LinearFill : FillChain {
    NurbsCurve* centre = nullptr;
    // u of a pixel centre; the rectangle's unless an oracle gives another.
    double ua = 1.0 / 60.0, ub = 0.0, uc = -30.0 / 60.0;
    explicit LinearFill(epIllustration::EResampleFilterType quality, const ::Rect8f* quad = nullptr)
        : FillChain(120, 80, 0xFF00FF00u)
    {
        fill->setFloodFillType(FillInfo::eFillLinear);
        fill->resetColorSequence();
        fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        fill->changeColor(fill->getColorSequence().getColorSequenceSize() - 1, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
        transient(0, 0, 120, 80);
        if (quad)
            curves(*quad);
        else
            curves(30, 20, 90, 60);
        kr::Reference<NurbsCurve> line = NurbsCurve::create(d.group.get(), 6);
        centre = line.get();
        op->pushBackOutput(role("sRoleFillWarp_OutputCenterLine"), centre);
        op->setResampleQuality(quality);
        op->setEnable(true);
        run();
    }
    // Pixels whose red or blue differs from the gradient by more than tol,
    // or that are not opaque or have green.
    int wrongPixels(int tol) const
    {
        int wrong = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) {
                // The keys blend along a half cosine.
                const double u = std::clamp(ua * (x + 0.5) + ub * (y + 0.5) + uc, 0.0, 1.0);
                const double t = (1.0 - std::cos(u * 3.141592653589793)) / 2.0;
                const uint32_t p = pixel(out, x, y);
                const int r = int(p & 0xFF), g = int(p >> 8 & 0xFF), b = int(p >> 16 & 0xFF);
                const bool bad = std::abs(r - 255.0 * (1 - t)) > tol || std::abs(b - 255.0 * t) > tol || g != 0 ||
                         p >> 24 != 255;
                wrong += bad;
            }
        return wrong;
    }
};

TEST(FillWarpLinear, TheGradientRunsFromTheLeftCurveToTheRightAndCoversTheWholeRegion)
{
    LinearFill c(epIllustration::eBilinearFilter);
    EXPECT_EQ(c.wrongPixels(6), 0) << std::hex << pixel(c.out, 60, 5) << " " << pixel(c.out, 10, 40) << " "
                                   << pixel(c.out, 60, 40) << " " << pixel(c.out, 110, 75);
    // Beyond the lower and upper curves the regions are closed along the
    // outer bound, straight above and below the rectangle.
    const ilTile outer = c.op->getOuterBound();
    EXPECT_TRUE(sameTile(outer, ilTile(-10, -10, 0, 140, 100, 1)));
    for (const krNUX::nuxCompactSpline* path : {&c.op->getTopOuterPath(), &c.op->getBottomOuterPath()})
        EXPECT_GT(path->numSpans, 0);
    double p[4] = {0, 0, 0, 0}, lo = 0, hi = 0;
    c.op->getBottomLeftSegment().getDomain(lo, hi);
    c.op->getBottomLeftSegment().eval(hi, p);
    EXPECT_NEAR(p[0], 30.0, 1e-6);
    EXPECT_NEAR(p[1], -10.0, 1e-6);
    c.op->getTopRightSegment().getDomain(lo, hi);
    c.op->getTopRightSegment().eval(hi, p);
    EXPECT_NEAR(p[0], 90.0, 1e-6);
    EXPECT_NEAR(p[1], 90.0, 1e-6);
}

// A gradient fill saved and read back: the operator read from the file
// keeps nothing of its inputs yet, and its first run in its group, where
// none of them changed since the file was read, draws the whole gradient
// again as it was drawn before the save.
TEST(FillWarpLinear, AFillReadFromAFileDrawsTheGradientItWasSavedWith)
{
    char folder[] = "/tmp/fillwarpXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/fill.ils";
    uint64_t groupId = 0, opId = 0, srcId = 0, outId = 0;
    std::vector<uint32_t> want;
    {
        LinearFill c(epIllustration::eBilinearFilter);
        ASSERT_EQ(c.wrongPixels(6), 0);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                want.push_back(pixel(c.out, x, y));
        // The images keep their pixels in the file: only the operator's own
        // state is left to come back.
        for (Image* image : {c.src, c.out})
            image->setNeedPersistWQMImage(true);
        if (MaskImage* m = c.op->getInputTranscientMask())
            m->setNeedPersistWQMImage(true);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(c.d.doc.get(), 0);
        c.d.doc->setDefaultGroup(main->getId());
        groupId = c.d.group->getId(), opId = c.op->getId(), srcId = c.src->getId(), outId = c.out->getId();
        c.d.doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
        c.d.doc->setNeedSave(true);
        c.d.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(c.d.doc->save(false, false));
    }
    TestCanvas canvas(120, 80);
    kr::Reference<epKernel::IPFReader> reader =
        epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
    ASSERT_FALSE(reader.isNull());
    epKernel::IPFReaderContext readContext(reader.get());
    readContext.setNormallyLoadingFile(true);
    kr::Reference<epKernel::Document> doc = reader->read(true);
    ASSERT_FALSE(doc.isNull());
    auto* group = dynamic_cast<epDC::DCGroup*>(doc->getGroup(epKernel::EntityKey(groupId)));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(doc->load(group));
    auto* op = dynamic_cast<FillWarpOperator*>(group->getEntity(epKernel::EntityKey(opId)));
    Image* src = Image::getAsImage(group->getEntity(epKernel::EntityKey(srcId)));
    Image* out = Image::getAsImage(group->getEntity(epKernel::EntityKey(outId)));
    ASSERT_TRUE(op && src && out);
    op->setOutputImageRectAndZoomFactor(epIllustration::IntRect(0, 0, 120, 80), 1.0);
    out->clearImage();
    const ilTileManager damage(ilTile(0, 0, 0, 120, 80, 1));
    src->addDamageTile(damage, damage);
    epDC::DCEvaluationContext* context = group->getDCEvaluationContext(nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    context->trackingOn();
    op->evaluate(context);
    context->trackingOff();
    int differ = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            differ += pixel(out, x, y) != want[size_t(y) * 120 + size_t(x)];
    EXPECT_EQ(differ, 0) << std::hex << pixel(out, 60, 40) << " where " << want[40 * 120 + 60];
    std::filesystem::remove_all(folder);
}

// A parallelogram leaning right: u is the affine map numpy solved from its
// corners (data/linear_fill_oracle.py), inside the curves and, along the
// prolonged sides, above, below and beside them.
TEST(FillWarpLinear, ASlantedFillFollowsTheAffineOracle)
{
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "/data/linear_fill_oracle.txt");
    ::Rect8f quad;
    double u[3] = {0, 0, 0};
    bool haveQuad = false, haveU = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::string key;
        row >> key;
        if (key == "quad")
            haveQuad = bool(row >> quad.p[0] >> quad.p[1] >> quad.p[2] >> quad.p[3] >> quad.p[4] >> quad.p[5] >>
                            quad.p[6] >> quad.p[7]);
        else if (key == "u")
            haveU = bool(row >> u[0] >> u[1] >> u[2]);
    }
    ASSERT_TRUE(haveQuad && haveU) << "oracle file missing";
    LinearFill c(epIllustration::eBilinearFilter, &quad);
    c.ua = u[0];
    c.ub = u[1];
    c.uc = u[2];
    EXPECT_EQ(c.wrongPixels(6), 0) << std::hex << pixel(c.out, 60, 5) << " " << pixel(c.out, 20, 40) << " "
                                   << pixel(c.out, 75, 40) << " " << pixel(c.out, 110, 75);
}

TEST(FillWarpLinear, AtQualityZeroTheStripIsAnEighthAndStillCoversTheRegion)
{
    LinearFill c(epIllustration::eNearestFilter);
    // 120 / 8 = 15 strip pixels sampled at the nearest: steps of up to
    // pi / 2 * 255 / 15 = 27 in red and blue.
    EXPECT_EQ(c.wrongPixels(28), 0);
}

// Under 8 pixels at quality 0 an eighth of the fill is no pixel: the
// gradient still draws, from a strip (or square) of one.
TEST(FillWarpPixels, ATinyGradientAtQualityZeroStillDraws)
{
    for (FillInfo::EGradientMode mode : {FillInfo::eFillLinear, FillInfo::eFillRadial}) {
        FillChain c(20, 20, 0xFF00FF00u);
        c.fill->setFloodFillType(mode);
        c.fill->resetColorSequence();
        c.fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        c.fill->changeColor(c.fill->getColorSequence().getColorSequenceSize() - 1, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
        c.transient(4, 4, 10, 10);
        c.curves(4, 4, 10, 10);
        c.op->setResampleQuality(epIllustration::eNearestFilter);
        c.op->setEnable(true);
        c.run();
        ASSERT_TRUE(sameTile(c.op->getFillBound(), ilTile(4, 4, 0, 6, 6, 1))) << mode;
        int green = 0;
        for (int y = 4; y < 10; ++y)
            for (int x = 4; x < 10; ++x)
                green += (pixel(c.out, x, y) >> 8 & 0xFF) != 0 || pixel(c.out, x, y) >> 24 != 255;
        EXPECT_EQ(green, 0) << mode << " " << std::hex << pixel(c.out, 6, 6);
        EXPECT_EQ(pixel(c.out, 15, 15), 0xFF00FF00u) << mode;
    }
}

TEST(FillWarpLinear, TheCentreLineRunsThroughTheMiddleOfTheWarp)
{
    LinearFill c(epIllustration::eBilinearFilter);
    const krLinear::Point2 start = c.op->getCenterLineStartPoint();
    const krLinear::Point2 end = c.op->getCenterLineEndPoint();
    EXPECT_NEAR(start[0], 30.0, 0.5);
    EXPECT_NEAR(start[1], 40.0, 0.5);
    EXPECT_NEAR(end[0], 90.0, 0.5);
    EXPECT_NEAR(end[1], 40.0, 0.5);
    // Without a centre line the ends are the origin.
    FillChain bare(20, 20, 0xFF000000u);
    EXPECT_EQ(bare.op->getCenterLineStartPoint(), krLinear::Point2(0, 0));
}

// The border path between two points: straight on one side ahead, round
// the corners met going forward otherwise, and a straight segment when a
// point is off the border.
TEST(FillWarpGeometry, OuterPathsFollowTheBorderInTheirDirection)
{
    struct Case {
        krLinear::Point2 a, b;
        bool first;
        std::vector<krLinear::Point2> corners;  // the path's vertices
    };
    const ilTile r(0, 0, 0, 10, 20, 1);
    using P = krLinear::Point2;
    const Case cases[] = {
        {P(0, 5), P(0, 15), true, {P(0, 5), P(0, 15)}},
        {P(0, 15), P(10, 5), true, {P(0, 15), P(0, 20), P(10, 20), P(10, 5)}},
        {P(0, 15), P(10, 5), false, {P(0, 15), P(0, 0), P(10, 0), P(10, 5)}},
        {P(3, 20), P(7, 0), true, {P(3, 20), P(10, 20), P(10, 0), P(7, 0)}},
        {P(0, 5), P(5, 5), true, {P(0, 5), P(5, 5)}},  // (5,5) is inside: a straight segment
    };
    for (const Case& k : cases) {
        const krNUX::nuxCompactSpline path = FillWarpOperator::outerPath(k.a, k.b, r, k.first);
        ASSERT_GT(path.numSpans, 0);
        // A degree-1 path passes through its vertices at its knots.
        double lo = 0, hi = 0;
        path.getDomain(lo, hi);
        ASSERT_EQ(path.numSpans + 1, int(k.corners.size())) << k.a[0] << "," << k.a[1];
        for (int i = 0; i < int(k.corners.size()); ++i) {
            double p[4] = {0, 0, 0, 0};
            const double t = i == int(k.corners.size()) - 1 ? hi : *path.knots(i);
            path.eval(t, p);
            EXPECT_NEAR(p[0], k.corners[i][0], 1e-9) << i;
            EXPECT_NEAR(p[1], k.corners[i][1], 1e-9) << i;
        }
    }
}

// A curved end goes on along its own tangent: the prolonged point sits on
// the rectangle's border, straight ahead of the end.
TEST(FillWarpGeometry, ACurvedEndIsProlongedAlongItsTangent)
{
    kr::vector<krLinear::Point> arc;
    for (int i = 0; i <= 8; ++i) {
        const double a = M_PI * (1.0 + 0.5 * i / 8.0);
        arc.push_back(krLinear::Point(60 + 25 * std::cos(a), 40 + 25 * std::sin(a), 0));
    }
    const krNUX::nuxCompactSpline s = epIllustration::fitCubicThrough(arc);
    const ilTile bound(0, 0, 0, 120, 80, 1);
    for (bool atStart : {true, false}) {
        double lo = 0, hi = 0, p[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
        s.getDomain(lo, hi);
        s.eval(atStart ? lo : hi, p, d);
        const double dx = atStart ? -d[0] : d[0], dy = atStart ? -d[1] : d[1], n = std::hypot(dx, dy);
        krLinear::Point2 q;
        ASSERT_TRUE(FillWarpOperator::prolongToBound(s, atStart, bound, q)) << atStart;
        const double ux = q[0] - p[0], uy = q[1] - p[1];
        EXPECT_NEAR((ux * dy - uy * dx) / n, 0.0, 1e-3) << atStart;  // on the tangent line
        EXPECT_GT(ux * dx + uy * dy, 0.0) << atStart;               // ahead of the end
        const double border = std::min({q[0], 120 - q[0], q[1], 80 - q[1]});
        EXPECT_NEAR(border, 0.0, 1e-3) << atStart;
    }
}

TEST(FillWarpGeometry, ProlongationsAndOrientation)
{
    kr::Reference<epIllustration::WarpEngine> e(new epIllustration::WarpEngine);
    e->setSampleRect(::Rect8f(30.f, 20.f, 60.f, 40.f));
    e->initSplinesWithSampleRect(0, 0);
    const ilTile bound(0, 0, 0, 120, 80, 1);
    krLinear::Point2 p;
    // The left curve runs from (30, 60) down to (30, 20).
    ASSERT_TRUE(FillWarpOperator::prolongToBound(e->getSpline(epIllustration::eWarpSpline0), true, bound, p));
    EXPECT_NEAR(p[0], 30.0, 1e-6);
    EXPECT_NEAR(p[1], 80.0, 1e-6);
    ASSERT_TRUE(FillWarpOperator::prolongToBound(e->getSpline(epIllustration::eWarpSpline0), false, bound, p));
    EXPECT_NEAR(p[1], 0.0, 1e-6);
    const krNUX::nuxCompactSpline* loop[4] = {&e->getSpline(epIllustration::eWarpSpline0),
                                              &e->getSpline(epIllustration::eWarpSpline1),
                                              &e->getSpline(epIllustration::eWarpSpline2),
                                              &e->getSpline(epIllustration::eWarpSpline3)};
    EXPECT_FALSE(FillWarpOperator::testRegionOrientation(loop, loop));
    kr::Reference<epIllustration::WarpEngine> mirrored(new epIllustration::WarpEngine);
    mirrored->setXformValues(krLinear::Point2(60, 40), krLinear::Point2(0, 0), krLinear::Vector2(-1, 1), 0.0, false);
    ASSERT_TRUE(mirrored->updateSampleRect(::Rect8f(30.f, 20.f, 60.f, 40.f)));
    const krNUX::nuxCompactSpline* other[4] = {&mirrored->getSpline(epIllustration::eWarpSpline0),
                                               &mirrored->getSpline(epIllustration::eWarpSpline1),
                                               &mirrored->getSpline(epIllustration::eWarpSpline2),
                                               &mirrored->getSpline(epIllustration::eWarpSpline3)};
    EXPECT_TRUE(FillWarpOperator::testRegionOrientation(loop, other));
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
