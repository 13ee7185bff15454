// Fills in copy and paste: which fills a copy lists and in what order, a
// fill pasted only with all its outer curves, its inner contours left out
// when their curves stay behind, and the pasted graph the destination's own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorUtilities/VectorCopyPasteHelper.h"
#include "AddIns/Illustration/VectorUtilities/tests/VectorPage.h"

using epCommonModel::Contour;
using epCommonModel::CurveToContourOperator;
using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using epCommonModel::RegionOperator;
using epIllustration::Image;
using epIllustration::ItemCopiedData;
using epIllustration::VectorCopyPasteHelper;
using epIllustration::VectorFillRegion;
using epIllustration::VectorLayer;
namespace vnames = epIllustration::vectorNames;

namespace {

void registerFillGraphTypes()
{
    static const bool done = [] {
        vptest::registerPageTypes();
        epKernel::AddIn* a = dmtest::addIn();
        epCommonModel::SegmentName::registerType(a);
        Contour::registerType(a);
        RegionOperator::registerType(a);
        CurveToContourOperator::registerType(a);
        epIllustration::VectorFillToMaskOperator::registerType(a);
        return true;
    }();
    (void)done;
}

struct FillPage : vptest::VectorPage {
    VectorLayer* source = nullptr;
    VectorLayer* destination = nullptr;
    FillPage()
    {
        registerFillGraphTypes();
        epKernel::Transaction* t = start("layers");
        source = layer();
        destination = layer();
        end(t);
        on = source;
    }
    // The layer the curves and fills below are made on.
    VectorLayer* on = nullptr;
    NurbsCurve* curve(double x0, double y0, double x1, double y1)
    {
        return stroke(on, vptest::line(x0, y0, x1, y1, 20))->getFirstNurbs();
    }
    Contour* contour(const kr::vector<NurbsCurve*>& curves)
    {
        kr::Reference<Contour> c = Contour::create(on, 6);
        kr::Reference<CurveToContourOperator> op = CurveToContourOperator::create(on, 6);
        for (NurbsCurve* k : curves)
            op->pushBackInput(CurveToContourOperator::s_roleInputCurve, k);
        op->pushBackOutput(CurveToContourOperator::s_roleOutputContour, c.get());
        return c.get();
    }
    // The fill graph of a region: region operator over the contours,
    // region, fill-to-mask, mask, fill warp, filled image in the blend.
    VectorFillRegion* fill(Contour* outer, const kr::vector<Contour*>& inner, bool inBlend = true)
    {
        kr::Reference<RegionOperator> r = RegionOperator::create(on, 6);
        r->setOuterContour(outer);
        for (Contour* c : inner)
            r->setInnerContour(c);
        kr::Reference<VectorFillRegion> region = VectorFillRegion::create(on, 6);
        r->setRegion(region.get());
        kr::Reference<epIllustration::VectorFillToMaskOperator> toMask =
            epIllustration::VectorFillToMaskOperator::create(on, 6);
        toMask->pushBackInput(vnames::roleVectorInputFillRegion(), region.get());
        kr::Reference<epIllustration::MaskImage> mask = epIllustration::MaskImage::create(on, 6);
        toMask->pushBackOutput(vnames::roleVectorOutput(), mask.get());
        kr::Reference<epIllustration::FillWarpOperator> warp = epIllustration::FillWarpOperator::create(on, 6);
        warp->pushBackInput(vnames::roleFillWarpTransientMask(), mask.get());
        kr::Reference<epIllustration::FillInfo> info = epIllustration::FillInfo::create(on, 6);
        warp->pushBackInput(krString::intern("sRoleFillWarp_InputFillInfo"), info.get());
        kr::Reference<Image> image = Image::create(on, 6);
        warp->pushBackOutput(vnames::roleOutputImage(), image.get());
        if (inBlend)
            on->registerFilledImage(image.get(), -1);
        return region.get();
    }
    void paste(ItemCopiedData& data, VectorCopyPasteHelper& helper)
    {
        epKernel::Transaction* t = start("paste");
        helper.pasteFromData(data);
        end(t);
    }
};

kr::vector<VectorFillRegion*> fillsOf(VectorLayer* layer)
{
    kr::vector<epKernel::Entity*> all;
    layer->getAllVectorFillRegion(all);
    kr::vector<VectorFillRegion*> out;
    for (epKernel::Entity* e : all)
        out.push_back(VectorFillRegion::getAsVectorFillRegion(e));
    return out;
}

ItemCopiedData::CurveSelection whole(VectorLayer* layer, NurbsCurve* c)
{
    ItemCopiedData::CurveSelection s;
    s.strokeId = layer->find(c)->getId();
    return s;
}

std::set<epKernel::Entity*> contourInputs(Contour* contour)
{
    std::set<epKernel::Entity*> out;
    kr::vector<CurveToContourOperator*> ops;
    CurveToContourOperator::getOperatorsForEntity(contour, ops);
    for (CurveToContourOperator* op : ops)
        for (int i = 0; i < op->getNumInputs(CurveToContourOperator::s_roleInputCurve); ++i)
            out.insert(op->getInputEntity(epDC::Role(CurveToContourOperator::s_roleInputCurve, i, true)));
    return out;
}

TEST(CopyFills, FillsAreListedInBlendOrderAndOnlyWithAnImageInTheBlend)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fills");
    NurbsCurve* c = p.curve(10, 10, 100, 10);
    VectorFillRegion* first = p.fill(p.contour({c}), {});
    VectorFillRegion* second = p.fill(p.contour({c}), {});
    VectorFillRegion* hidden = p.fill(p.contour({c}), {}, false);
    // The second fill moves to the bottom.
    p.source->registerFilledImage(p.source->getFilledImage(second), 0);
    p.end(t);
    ASSERT_NE(hidden, nullptr);
    ItemCopiedData data;
    VectorCopyPasteHelper(p.source, nullptr).copySrcContentToData(data);
    EXPECT_EQ(data.getFillRegions(), (kr::vector<uint64_t>{second->getId(), first->getId()}));
    EXPECT_EQ(data.getCurveSelection().size(), 1u);
}

TEST(PasteFills, AFillComesAcrossWithItsGraphOnThePastedCurves)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    NurbsCurve* top = p.curve(10, 10, 100, 10);
    NurbsCurve* right = p.curve(100, 10, 100, 90);
    NurbsCurve* bottom = p.curve(100, 90, 10, 10);
    NurbsCurve* hole = p.curve(40, 30, 60, 30);
    Contour* outer = p.contour({top, right, bottom});
    Contour* inner = p.contour({hole});
    VectorFillRegion* region = p.fill(outer, {inner});
    // A name of the top curve's piece between its neighbours, resolved to
    // a second name; and one that names the hole's curve too.
    auto name = [&](NurbsCurve* base, NurbsCurve* a, NurbsCurve* b) {
        kr::Reference<epCommonModel::SegmentName> n = epCommonModel::SegmentName::create(p.source, 6);
        n->setBaseCurve(base);
        n->setISect0(a);
        n->setISect1(b);
        return n.get();
    };
    epCommonModel::SegmentName* named = name(top, right, bottom);
    epCommonModel::SegmentName* resolved = name(top, bottom, right);
    named->setResolvedName(resolved);
    epCommonModel::SegmentName* across = name(top, hole, right);
    p.end(t);
    ItemCopiedData data;
    VectorCopyPasteHelper(p.source, nullptr).copySrcContentToData(data);
    ASSERT_EQ(data.getFillRegions().size(), 1u);
    VectorCopyPasteHelper helper(p.source, p.destination);
    p.paste(data, helper);

    const kr::vector<VectorFillRegion*> fills = fillsOf(p.destination);
    ASSERT_EQ(fills.size(), 1u);
    VectorFillRegion* copy = fills[0];
    EXPECT_NE(copy, region);
    EXPECT_EQ(helper.getIdMap().at(region->getId()), copy->getId());
    RegionOperator* op = RegionOperator::getOperatorForRegion(copy);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMembership(), p.destination);
    auto mapped = [&](NurbsCurve* c) {
        return p.destination->getEntity(epKernel::EntityKey(helper.getIdMap().at(c->getId())));
    };
    ASSERT_NE(op->getOuterContour(), nullptr);
    EXPECT_NE(op->getOuterContour(), outer);
    EXPECT_EQ(contourInputs(op->getOuterContour()),
              (std::set<epKernel::Entity*>{mapped(top), mapped(right), mapped(bottom)}));
    ASSERT_EQ(op->getNumInnerContours(), 1);
    EXPECT_EQ(contourInputs(op->getInnerContour(0)), (std::set<epKernel::Entity*>{mapped(hole)}));
    // The names among the outer curves are copied onto the pasted curves;
    // the one that reaches the hole is not.
    ASSERT_TRUE(helper.getIdMap().count(named->getId()));
    ASSERT_TRUE(helper.getIdMap().count(resolved->getId()));
    EXPECT_FALSE(helper.getIdMap().count(across->getId()));
    auto* namedCopy = epCommonModel::SegmentName::getAsSegmentName(
        p.destination->getEntity(epKernel::EntityKey(helper.getIdMap().at(named->getId()))));
    ASSERT_NE(namedCopy, nullptr);
    EXPECT_EQ(namedCopy->getBaseCurve(), mapped(top));
    EXPECT_EQ(namedCopy->getISect0(), mapped(right));
    EXPECT_EQ(namedCopy->getISect1(), mapped(bottom));
    ASSERT_NE(namedCopy->getResolvedName(), nullptr);
    EXPECT_EQ(namedCopy->getResolvedName()->getId(), helper.getIdMap().at(resolved->getId()));
    EXPECT_EQ(named->getBaseCurve(), top);
    // Its fill warp and image belong to the destination, the image in its
    // blend.
    epDC::DCOperator* warp = p.destination->getFillWarpOperator(copy);
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->getMembership(), p.destination);
    Image* image = p.destination->getFilledImage(copy);
    ASSERT_NE(image, nullptr);
    EXPECT_GE(p.destination->getVectorFillRegionDisplayIndex(copy), 0);
    // The source is untouched.
    EXPECT_EQ(fillsOf(p.source).size(), 1u);
    EXPECT_EQ(RegionOperator::getOperatorForRegion(region)->getOuterContour(), outer);
    // Undo takes the pasted fill away in the same step as the curves.
    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(fillsOf(p.destination).empty());
}

TEST(PasteFills, AFillWaitsForAllItsOuterCurvesAndDropsHolesWithoutTheirs)
{
    // Curves 0 and 1 bound the fill, curve 2 its hole; 3 pastes curve 1
    // only as a segment.
    struct Case {
        const char* what;
        kr::vector<int> curves;
        size_t fills;
        int holes;
    } const cases[] = {
        {"one outer curve missing", {0, 2}, 0, 0},
        {"an outer curve only as a segment", {0, 3, 2}, 0, 0},
        {"the hole's curve missing", {0, 1}, 1, 0},
        {"everything", {0, 1, 2}, 1, 1},
    };
    for (const Case& c : cases) {
        FillPage p;
        epKernel::Transaction* t = p.start("fill");
        NurbsCurve* curves[3] = {p.curve(10, 10, 100, 10), p.curve(100, 10, 10, 10), p.curve(40, 30, 60, 30)};
        p.fill(p.contour({curves[0], curves[1]}), {p.contour({curves[2]})});
        p.end(t);
        p.source->evaluate(p.source->getEvaluationContext(nullptr, nullptr));
        ItemCopiedData data;
        for (int k : c.curves) {
            ItemCopiedData::CurveSelection s = whole(p.source, curves[k == 3 ? 1 : k]);
            if (k == 3) {
                epCommonModel::ParametricDomain domain;
                curves[1]->getDomain(domain);
                s.isSegment = 1;
                s.param0 = domain.min();
                s.param1 = domain.max();
            }
            data.addCurveSelection(s);
        }
        for (VectorFillRegion* f : fillsOf(p.source))
            data.addFillRegion(f->getId());
        VectorCopyPasteHelper helper(p.source, p.destination);
        p.paste(data, helper);
        const kr::vector<VectorFillRegion*> fills = fillsOf(p.destination);
        ASSERT_EQ(fills.size(), c.fills) << c.what;
        if (!fills.empty())
            EXPECT_EQ(RegionOperator::getOperatorForRegion(fills[0])->getNumInnerContours(), c.holes) << c.what;
    }
}

TEST(PasteFills, FillsTakeGreyColoursBetweenColourAndFrisketLayers)
{
    FillPage p;
    epKernel::Transaction* t = p.start("frisket");
    p.root->createDefaultLayers(true, false);
    epIllustration::LayerGroup* frisket = epIllustration::LayerGroup::getLayerGroup(p.root->getFrisketInstance());
    ASSERT_NE(frisket, nullptr);
    VectorLayer* mask = VectorLayer::getVectorLayer(frisket->createVectorLayer(-1, 0));
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(mask->isFrisketLayer());
    VectorLayer* colour = p.source;
    auto fillOn = [&](VectorLayer* layer, const PaintColor& c) {
        p.on = layer;
        NurbsCurve* k = p.curve(10, 10, 100, 10);
        VectorFillRegion* region = p.fill(p.contour({k}), {});
        auto* warp = epIllustration::FillWarpOperator::getAsFillWarpOperator(layer->getFillWarpOperator(region));
        warp->getInputFillInfo()->resetColorSequence();
        warp->getInputFillInfo()->changeColor(0, c);
        return k;
    };
    NurbsCurve* onColour = fillOn(colour, PaintColor(1.f, 0.f, 0.f, 1.f));
    NurbsCurve* onMask = fillOn(mask, PaintColor(0.f, 0.f, 0.f, 0.25f));
    VectorLayer* second = p.layer();
    p.end(t);
    auto pasted = [&](VectorLayer* from, VectorLayer* to, NurbsCurve* k, int option) {
        ItemCopiedData data;
        data.addCurveSelection(whole(from, k));
        data.addFillRegion(fillsOf(from).front()->getId());
        VectorCopyPasteHelper helper(from, to);
        if (option >= 0)
            helper.setConvertColorOption(option);
        p.paste(data, helper);
        VectorFillRegion* copy = VectorFillRegion::getAsVectorFillRegion(
            to->getEntity(epKernel::EntityKey(helper.getIdMap().at(fillsOf(from).front()->getId()))));
        return epIllustration::FillWarpOperator::getAsFillWarpOperator(to->getFillWarpOperator(copy))
            ->getInputFillInfo()
            ->getColor(0);
    };
    const float half = 128.f / 255.f;
    struct Case {
        const char* what;
        VectorLayer* from;
        VectorLayer* to;
        NurbsCurve* curve;
        int option;
        PaintColor want;
    } const cases[] = {
        // Red by the mask measure: 255 - 255 * 255 / 510, rounded.
        {"colour to frisket", colour, mask, onColour, -1, PaintColor(half, half, half, half)},
        {"colour to frisket by alpha", colour, mask, onColour, 0, PaintColor(1.f, 1.f, 1.f, 1.f)},
        // Alpha 0.25 is 63 of 255: grey 192, opaque.
        {"frisket to colour", mask, second, onMask, -1,
         PaintColor(192.f / 255.f, 192.f / 255.f, 192.f / 255.f, 1.f)},
        {"colour to colour", colour, second, onColour, -1, PaintColor(1.f, 0.f, 0.f, 1.f)},
    };
    for (const Case& c : cases) {
        const PaintColor got = pasted(c.from, c.to, c.curve, c.option);
        EXPECT_NEAR(got.r, c.want.r, 1e-6) << c.what;
        EXPECT_NEAR(got.g, c.want.g, 1e-6) << c.what;
        EXPECT_NEAR(got.b, c.want.b, 1e-6) << c.what;
        EXPECT_NEAR(got.a, c.want.a, 1e-6) << c.what;
    }
}

TEST(GreyMeasures, InverseLightnessAndMaskAlphaOfPackedColours)
{
    struct Case {
        uint32_t argb;
        int inverseLightness;
        int maskAlpha;
    } const cases[] = {
        {0xFF808080u, 127, 127}, {0xFF000000u, 255, 255}, {0xFFFFFFFFu, 0, 0}, {0x00000000u, 0, 0}, {0x0012FF34u, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(epMaskUtil::colorToInverseLightness(c.argb), c.inverseLightness) << std::hex << c.argb;
        EXPECT_EQ(epMaskUtil::colorToMaskAlpha(c.argb), c.maskAlpha) << std::hex << c.argb;
    }
}

}  // namespace
