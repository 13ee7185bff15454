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
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/Tools/VectorFillContext.h"
#include "AddIns/Illustration/Tools/tests/FillToolsTestUtil.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorUtilities/VectorCopyPasteHelper.h"
#include "AddIns/Illustration/VectorUtilities/tests/FillGraph.h"
#include "AddIns/Illustration/VectorUtilities/tests/VectorPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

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

namespace {

void registerFillGraphTypes()
{
    // The initializer of a function-local static runs on the first call alone, so the types are
    // registered once however many pages the tests construct.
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

// A page with a source and a destination layer. Each test constructs its own, so nothing pasted in
// one test shows up in another.
struct FillPage : vptest::VectorPage {
    VectorLayer* source = nullptr;
    VectorLayer* destination = nullptr;
    FillPage()
    {
        registerFillGraphTypes();
        // The layers get a transaction of their own, closed before the test draws. Undoing a later
        // paste therefore leaves both layers in place.
        epKernel::Transaction* t = start("layers");
        source = layer();
        destination = layer();
        end(t);
        on = source;
    }
    // The layer the curves and fills below are made on.
    VectorLayer* on = nullptr;
    // Draws a straight stroke and returns its first curve, not the stroke. The callers here have a
    // transaction open around it.
    NurbsCurve* curve(double x0, double y0, double x1, double y1)
    {
        return stroke(on, vptest::line(x0, y0, x1, y1, 20))->getFirstNurbs();
    }
    Contour* contour(const kr::vector<NurbsCurve*>& curves) { return fillgraph::contour(on, curves); }
    VectorFillRegion* fill(Contour* outer, const kr::vector<Contour*>& inner, bool inBlend = true)
    {
        return fillgraph::fill(on, outer, inner, inBlend);
    }
    // The whole paste is one transaction, hence one undo step. The helper comes from the caller
    // because its map from source to pasted identifiers is read afterwards.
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

// A selection names the stroke, not the curve, so the layer is asked for the stroke that holds the
// curve. The segment fields keep their defaults; a test that wants a segment sets them on the
// result.
ItemCopiedData::CurveSelection whole(VectorLayer* layer, NurbsCurve* c)
{
    ItemCopiedData::CurveSelection s;
    s.strokeId = layer->find(c)->getId();
    return s;
}

// Gathers the curves over all the operators found for the contour. The result is a set, so
// comparisons ignore the order of the inputs and do not notice a curve connected twice.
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
    // All three fills are bounded by this one curve, which is why the copy lists three contours'
    // worth of fills against a single selected curve.
    NurbsCurve* c = p.curve(10, 10, 100, 10);
    VectorFillRegion* first = p.fill(p.contour({c}), {});
    VectorFillRegion* second = p.fill(p.contour({c}), {});
    VectorFillRegion* hidden = p.fill(p.contour({c}), {}, false);
    // The second fill moves to the bottom.
    p.source->registerFilledImage(p.source->getFilledImage(second), 0);
    p.end(t);
    // Shows that the hidden fill was really made, so that its absence from the list comes from its
    // image not being in the blend.
    ASSERT_NE(hidden, nullptr);
    ItemCopiedData data;
    // Copying reads the source alone, so no destination is given.
    VectorCopyPasteHelper(p.source, nullptr).copySrcContentToData(data);
    // The images were registered as first, second; moving the second to position 0 makes the order
    // second, first. The list has to follow that order and not the order of creation.
    EXPECT_EQ(data.getFillRegions(), (kr::vector<uint64_t>{second->getId(), first->getId()}));
    EXPECT_EQ(data.getCurveSelection().size(), 1u);
}

TEST(PasteFills, AFillComesAcrossWithItsGraphOnThePastedCurves)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    NurbsCurve* top = p.curve(10, 10, 100, 10);
    NurbsCurve* right = p.curve(100, 10, 100, 90);
    // Runs from (100,90) straight back to (10,10), so the three outer strokes close a triangle.
    NurbsCurve* bottom = p.curve(100, 90, 10, 10);
    NurbsCurve* hole = p.curve(40, 30, 60, 30);
    Contour* outer = p.contour({top, right, bottom});
    Contour* inner = p.contour({hole});
    VectorFillRegion* region = p.fill(outer, {inner});
    // A name of the top curve's piece between its neighbours, resolved to
    // a second name; and one that names the hole's curve too.
    auto name = [&](NurbsCurve* base, NurbsCurve* a, NurbsCurve* b) {
        // Makes a name in the source layer: a base curve and the two curves that cut its piece at
        // either end.
        kr::Reference<epCommonModel::SegmentName> n = epCommonModel::SegmentName::create(p.source, 6);
        n->setBaseCurve(base);
        n->setISect0(a);
        n->setISect1(b);
        return n.get();
    };
    epCommonModel::SegmentName* named = name(top, right, bottom);
    epCommonModel::SegmentName* resolved = name(top, bottom, right);
    // A link from one name to another, which the paste has to redirect to the copy of the second
    // name.
    named->setResolvedName(resolved);
    // This name has the hole's curve as one end, so its curves are not all outer curves. It is not
    // added to the outer contour, whose list holds the two names below.
    epCommonModel::SegmentName* across = name(top, hole, right);
    // The outer contour lists its names by identifier.
    outer->addSegName(named);
    outer->addSegName(resolved);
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
    // The map leads from a source identifier to the identifier of its copy; the checks below find
    // every copied curve and name through it.
    EXPECT_EQ(helper.getIdMap().at(region->getId()), copy->getId());
    RegionOperator* op = RegionOperator::getOperatorForRegion(copy);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMembership(), p.destination);
    // Gives the destination's entity for a source curve. A curve missing from the map makes at()
    // throw, so a curve left behind fails the test here and is not passed on as null.
    auto mapped = [&](NurbsCurve* c) {
        return p.destination->getEntity(epKernel::EntityKey(helper.getIdMap().at(c->getId())));
    };
    ASSERT_NE(op->getOuterContour(), nullptr);
    EXPECT_NE(op->getOuterContour(), outer);
    // Equality with the mapped curves shows that the pasted contour reads the destination's
    // curves: a source curve left among the inputs would make the sets differ.
    EXPECT_EQ(contourInputs(op->getOuterContour()),
              (std::set<epKernel::Entity*>{mapped(top), mapped(right), mapped(bottom)}));
    ASSERT_EQ(op->getNumInnerContours(), 1);
    EXPECT_EQ(contourInputs(op->getInnerContour(0)), (std::set<epKernel::Entity*>{mapped(hole)}));
    // The names among the outer curves are copied onto the pasted curves;
    // the one that reaches the hole is not.
    ASSERT_TRUE(helper.getIdMap().count(named->getId()));
    // These two are assertions because the lookups with at() further down need both entries.
    ASSERT_TRUE(helper.getIdMap().count(resolved->getId()));
    EXPECT_FALSE(helper.getIdMap().count(across->getId()));
    auto* namedCopy = epCommonModel::SegmentName::getAsSegmentName(
        p.destination->getEntity(epKernel::EntityKey(helper.getIdMap().at(named->getId()))));
    ASSERT_NE(namedCopy, nullptr);
    EXPECT_EQ(namedCopy->getBaseCurve(), mapped(top));
    EXPECT_EQ(namedCopy->getISect0(), mapped(right));
    EXPECT_EQ(namedCopy->getISect1(), mapped(bottom));
    ASSERT_NE(namedCopy->getResolvedName(), nullptr);
    // The copied link must end at the copy of the second name; the source's identifier here would
    // tie the destination to the source layer.
    EXPECT_EQ(namedCopy->getResolvedName()->getId(), helper.getIdMap().at(resolved->getId()));
    EXPECT_EQ(named->getBaseCurve(), top);
    // The pasted contour's identifiers name the copies, the source's its own.
    const kr::vector<uint64_t> ids = op->getOuterContour()->getNameIds();
    EXPECT_EQ(ids,
              (kr::vector<uint64_t>{helper.getIdMap().at(named->getId()), helper.getIdMap().at(resolved->getId())}));
    // The identifiers were compared as numbers above; this checks that the first one also leads to
    // the copied name when the contour looks it up.
    EXPECT_EQ(op->getOuterContour()->getSegment(0), namedCopy);
    EXPECT_EQ(outer->getNameIds(), (kr::vector<uint64_t>{named->getId(), resolved->getId()}));
    // Its fill warp and image belong to the destination, the image in its
    // blend.
    epDC::DCOperator* warp = p.destination->getFillWarpOperator(copy);
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->getMembership(), p.destination);
    Image* image = p.destination->getFilledImage(copy);
    ASSERT_NE(image, nullptr);
    // An index of 0 or more is taken to mean that the fill's image has a place in the
    // destination's blend.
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
        // Numbers 0 to 2 select that curve whole, while 3 stands for curve 1 as a segment. So {0,
        // 3, 2} selects all three curves, yet one outer curve is not there as a whole.
        kr::vector<int> curves;
        size_t fills;
        // Compared only when a fill came across; in the rows with no fills the 0 is not read.
        int holes;
    } const cases[] = {
        {"one outer curve missing", {0, 2}, 0, 0},
        {"an outer curve only as a segment", {0, 3, 2}, 0, 0},
        {"the hole's curve missing", {0, 1}, 1, 0},
        {"everything", {0, 1, 2}, 1, 1},
    };
    for (const Case& c : cases) {
        // A new page for each row, so the fills counted in the destination come from that row's
        // paste alone.
        FillPage p;
        epKernel::Transaction* t = p.start("curves");
        NurbsCurve* curves[3] = {p.curve(10, 10, 100, 10), p.curve(100, 10, 10, 10), p.curve(40, 30, 60, 30)};
        p.end(t);
        // The strokes fitted; the hand-made contours carry no segment names,
        // which a region evaluation would take for broken ones.
        p.source->evaluate(p.source->getEvaluationContext(nullptr, nullptr));
        t = p.start("fill");
        p.fill(p.contour({curves[0], curves[1]}), {p.contour({curves[2]})});
        p.end(t);
        ItemCopiedData data;
        for (int k : c.curves) {
            // For k = 3 the index becomes 1, and the block below turns that selection into a
            // segment.
            ItemCopiedData::CurveSelection s = whole(p.source, curves[k == 3 ? 1 : k]);
            if (k == 3) {
                epCommonModel::ParametricDomain domain;
                curves[1]->getDomain(domain);
                // The segment spans the curve's full domain, from its minimum to its maximum. Even
                // so the row expects no fill: being marked as a segment is what counts, not how
                // much of the curve it covers.
                s.isSegment = 1;
                s.param0 = domain.min();
                s.param1 = domain.max();
            }
            data.addCurveSelection(s);
        }
        // The fill is added to the data by hand in every row, including those whose curves are
        // incomplete. That leaves the decision to the paste, which is the side under test.
        for (VectorFillRegion* f : fillsOf(p.source))
            data.addFillRegion(f->getId());
        VectorCopyPasteHelper helper(p.source, p.destination);
        p.paste(data, helper);
        const kr::vector<VectorFillRegion*> fills = fillsOf(p.destination);
        ASSERT_EQ(fills.size(), c.fills) << c.what;
        if (!fills.empty()) {
            EXPECT_EQ(RegionOperator::getOperatorForRegion(fills[0])->getNumInnerContours(), c.holes) << c.what;
        }
    }
}

TEST(PasteFills, ASecondPasteOfAFillGoesRightAfterTheFirst)
{
    FillPage p;
    epKernel::Transaction* t = p.start("fill");
    NurbsCurve* k = p.curve(10, 10, 100, 10);
    // A stroke drawn above the fill in the source.
    p.curve(10, 50, 100, 50);
    p.fill(p.contour({k}), {});
    p.end(t);
    ItemCopiedData data;
    VectorCopyPasteHelper(p.source, nullptr).copySrcContentToData(data);
    // One helper per paste, because each has its own identifier map: the same source region leads
    // to the first copy in one and to the second copy in the other.
    VectorCopyPasteHelper first(p.source, p.destination), second(p.source, p.destination);
    p.paste(data, first);
    ItemCopiedData again;
    VectorCopyPasteHelper(p.source, nullptr).copySrcContentToData(again);
    p.paste(again, second);
    // The source holds one fill, so front() is the region both pastes copied.
    const uint64_t region = fillsOf(p.source).front()->getId();
    auto* a = VectorFillRegion::getAsVectorFillRegion(
        p.destination->getEntity(epKernel::EntityKey(first.getIdMap().at(region))));
    auto* b = VectorFillRegion::getAsVectorFillRegion(
        p.destination->getEntity(epKernel::EntityKey(second.getIdMap().at(region))));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int ia = p.destination->getVectorFillRegionDisplayIndex(a);
    const int ib = p.destination->getVectorFillRegionDisplayIndex(b);
    ASSERT_GE(ia, 0);
    // The copies must be neighbours in display order: with the first at index 0, the second has to
    // be at 1.
    EXPECT_EQ(ib, ia + 1);
    // Both images are inputs of the blend, each once.
    epDC::DCOperator* blend = p.destination->getCurveBlendOp();
    std::set<epKernel::Entity*> inputs;
    const int n = blend->getNumInputs(epIllustration::names::roleBlendInput());
    for (int i = 0; i < n; ++i)
        inputs.insert(blend->getInputEntity(epDC::Role(epIllustration::names::roleBlendInput(), i, true)));
    // The set drops repeats, so an image connected twice would make it one smaller than the number
    // of inputs.
    EXPECT_EQ(int(inputs.size()), n);
    EXPECT_TRUE(inputs.count(p.destination->getFilledImage(a)));
    EXPECT_TRUE(inputs.count(p.destination->getFilledImage(b)));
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
    // The conversion under test depends on the kind of layer at each end, so the rows mean nothing
    // unless this really is a frisket layer.
    ASSERT_TRUE(mask->isFrisketLayer());
    VectorLayer* colour = p.source;
    // Makes a one-curve fill of a given colour on a layer. It leaves the page's current layer
    // switched to that one, and returns the curve because the later paste must select it.
    auto fillOn = [&](VectorLayer* layer, const PaintColor& c) {
        p.on = layer;
        NurbsCurve* k = p.curve(10, 10, 100, 10);
        VectorFillRegion* region = p.fill(p.contour({k}), {});
        auto* warp = epIllustration::FillWarpOperator::getAsFillWarpOperator(layer->getFillWarpOperator(region));
        // The colour sequence is reset first, then its entry 0 is set; entry 0 is also what the
        // pasted copy is read by.
        warp->getInputFillInfo()->resetColorSequence();
        warp->getInputFillInfo()->changeColor(0, c);
        return k;
    };
    NurbsCurve* onColour = fillOn(colour, PaintColor(1.f, 0.f, 0.f, 1.f));
    NurbsCurve* onMask = fillOn(mask, PaintColor(0.f, 0.f, 0.f, 0.25f));
    // A second colour layer, so that a paste between two layers of the same kind and one from the
    // frisket both have a destination of their own kind.
    VectorLayer* second = p.layer();
    p.end(t);
    // Copies one fill with its curve, pastes it and returns the colour of the copy. Pastes pile up
    // in the destinations from row to row, but the map of this call's helper picks out this call's
    // copy.
    auto pasted = [&](VectorLayer* from, VectorLayer* to, NurbsCurve* k, int option) {
        ItemCopiedData data;
        data.addCurveSelection(whole(from, k));
        // The first two rows paste into the frisket layer before the third copies from it, so this
        // relies on the layer's own fill still being the first one listed.
        data.addFillRegion(fillsOf(from).front()->getId());
        VectorCopyPasteHelper helper(from, to);
        // A negative option means the setter is not called and the helper keeps its default
        // conversion.
        if (option >= 0)
            helper.setConvertColorOption(option);
        p.paste(data, helper);
        VectorFillRegion* copy = VectorFillRegion::getAsVectorFillRegion(
            to->getEntity(epKernel::EntityKey(helper.getIdMap().at(fillsOf(from).front()->getId()))));
        return epIllustration::FillWarpOperator::getAsFillWarpOperator(to->getFillWarpOperator(copy))
            ->getInputFillInfo()
            ->getColor(0);
    };
    // Red has 255 as its largest and 0 as its smallest channel: 255 - 127.5 is 127.5, rounded up
    // to 128. The same value is expected in the three colour channels and in alpha.
    const float half = 128.f / 255.f;
    struct Case {
        const char* what;
        VectorLayer* from;
        VectorLayer* to;
        NurbsCurve* curve;
        int option;
        // By alpha, opaque red becomes full white. For the frisket row 0.25 * 255 is 63.75, cut to
        // 63, and 255 - 63 gives 192. Between two colour layers the colour must come through
        // unchanged.
        PaintColor want;
    } const cases[] = {
        // Red by the mask measure: 255 - 255 * 255 / 510, rounded.
        {"colour to frisket", colour, mask, onColour, -1, PaintColor(half, half, half, half)},
        {"colour to frisket by alpha", colour, mask, onColour, 0, PaintColor(1.f, 1.f, 1.f, 1.f)},
        // Alpha 0.25 is 63 of 255: grey 192, opaque.
        {"frisket to colour", mask, second, onMask, -1, PaintColor(192.f / 255.f, 192.f / 255.f, 192.f / 255.f, 1.f)},
        {"colour to colour", colour, second, onColour, -1, PaintColor(1.f, 0.f, 0.f, 1.f)},
    };
    for (const Case& c : cases) {
        const PaintColor got = pasted(c.from, c.to, c.curve, c.option);
        // One step of an 8-bit channel is about 0.0039, far above this tolerance, so a value
        // rounded the wrong way by one step fails.
        EXPECT_NEAR(got.r, c.want.r, 1e-6) << c.what;
        EXPECT_NEAR(got.g, c.want.g, 1e-6) << c.what;
        EXPECT_NEAR(got.b, c.want.b, 1e-6) << c.what;
        EXPECT_NEAR(got.a, c.want.a, 1e-6) << c.what;
    }
}

TEST(GreyMeasures, InverseLightnessAndMaskAlphaOfPackedColours)
{
    struct Case {
        // Packed with alpha in the top byte. The opaque grey 0xFF808080 has channels of 128 and
        // gives 255 - 128 = 127; 0x0012FF34 has alpha 0 and gives 0 by both measures, whatever its
        // other channels hold.
        uint32_t argb;
        int inverseLightness;
        int maskAlpha;
    } const cases[] = {
        {0xFF808080u, 127, 127}, {0xFF000000u, 255, 255}, {0xFFFFFFFFu, 0, 0}, {0x00000000u, 0, 0}, {0x0012FF34u, 0, 0},
    };
    for (const Case& c : cases) {
        // The colour is printed in hexadecimal on a failure, so the row can be recognised from the
        // message.
        EXPECT_EQ(epMaskUtil::colorToInverseLightness(c.argb), c.inverseLightness) << std::hex << c.argb;
        EXPECT_EQ(epMaskUtil::colorToMaskAlpha(c.argb), c.maskAlpha) << std::hex << c.argb;
    }
}

// A ring filled by the vector fill tool, its region found among the
// layer's curve segments: the square (20,20)-(100,100) round the hole
// (50,50)-(70,70), each side a stroke running past the corners.
struct ToolFilledRing : FillPage {
    filltest::LayerSegments segments;
    VectorFillRegion* region = nullptr;
    // Draws the strokes, brings the curve segments up to date, then runs the fill tool on them. If
    // the tool does not start, the constructor returns early with the region null and applied
    // false, which the test asserts on first.
    ToolFilledRing()
    {
        filltest::fillTypes();
        epKernel::Transaction* t = start("ring");
        for (const double* q : {kOuter, kHole}) {
            // Each pair holds the low and high coordinate for both axes. With a = 20, b = 100 and
            // m = 4 the first side runs from (16,20) to (104,20), so the sides cross at the
            // corners and do not merely touch. Two squares of four sides make eight strokes.
            const double a = q[0], b = q[1], m = 4;
            curve(a - m, a, b + m, a);
            curve(b, a - m, b, b + m);
            curve(b + m, b, a - m, b);
            curve(a, b + m, a, a - m);
        }
        end(t);
        segments.enable(source, 256);
        // One update may leave the manager dirty, so it is repeated, but at most five times: a
        // manager that never settles cannot hang the test.
        for (int i = 0; i < 5 && source->getCurveSegmentManager()->isDirty(); ++i)
            source->getCurveSegmentManager()->update();
        kr::Reference<epIllustration::VectorFillContext> tool = epIllustration::VectorFillContext::create();
        tool->initialize(source);
        tool->getFillContext()->setFloodFillType(epIllustration::FillInfo::eFillSolid);
        tool->getFillContext()->resetColorSequence();
        tool->getFillContext()->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        if (!tool->start(view.get()))
            return;
        // The point (30,30) lies inside the outer square and outside the hole, which starts at 50,
        // so the region found there is the ring.
        tool->setAnchorPoint(krLinear::Point2(30, 30), true);
        // The hole count and the region are taken from the tool's current region while the tool is
        // still running, before end is called.
        holes = int(tool->getCurrentRegion().inner.size());
        region = tool->getRegionFromNUXRegion(tool->getCurrentRegion());
        applied = tool->apply(krString::intern_dynamic(u"fill")) == 1;
        tool->end(false, false, false);
    }
    // The body of a destructor runs before members and base classes are destroyed, so the source
    // layer is still there when its manager is disabled.
    ~ToolFilledRing() { source->getCurveSegmentManager()->disable(); }
    // Pixels of the layer's fill that are red where the ring is and clear
    // elsewhere, after the layer's evaluation; edge pixels left out.
    int wrongPixels(VectorLayer* layer, int& red)
    {
        // Set before the first return, so a failed call reports no red pixels. The result is -2
        // when the evaluation fails or leaves the layer dirty, -1 when there is not exactly one
        // fill or no pixels to read, and otherwise the count of wrong pixels. Comparing with 0
        // therefore catches all of these.
        red = 0;
        // The page's evaluation: the graph's whole run, as after an event.
        if (layer->evaluate(layer->getDCEvaluationContext(nullptr, nullptr)) < 0 || layer->isDirty())
            return -2;
        kr::vector<epKernel::Entity*> fills;
        layer->getAllVectorFillRegion(fills);
        if (fills.size() != 1)
            return -1;
        Image* image = layer->getFilledImage(VectorFillRegion::getAsVectorFillRegion(fills[0]));
        kr::TempReference<ilWQMImage> raster =
            image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* pixels = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
        if (!pixels)
            return -1;
        // A positive d shrinks the square and a negative one grows it: for the outer square 1.5
        // gives 21.5 to 98.5, and -1.5 gives 18.5 to 101.5.
        auto inSquare = [](const double* q, double x, double y, double d) {
            return x > q[0] + d && x < q[1] - d && y > q[0] + d && y < q[1] - d;
        };
        int wrong = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 256; ++x) {
                // Pixels are judged at their centres.
                const double cx = x + 0.5, cy = y + 0.5;
                // The ring is the shrunk outer square without the grown hole; the clear area is
                // defined the other way round. Between them a band three pixels wide along each
                // edge is in neither. On a row through the ring, pixel 19 has its centre at 19.5,
                // past 18.5 but short of 21.5, so it is not judged.
                const bool ring = inSquare(kOuter, cx, cy, 1.5) && !inSquare(kHole, cx, cy, -1.5);
                const bool clear = !inSquare(kOuter, cx, cy, -1.5) || inSquare(kHole, cx, cy, 1.5);
                const uint32_t p = pixels->GetPixel(x, y);
                // Opaque red reads as 0xFF0000FF here, with alpha in the top byte and red in the
                // lowest. This count takes in the edge band too, unlike the count of wrong pixels.
                red += p == 0xFF0000FFu;
                wrong += (ring && p != 0xFF0000FFu) || (clear && p >> 24 != 0);
            }
        return wrong;
    }
    static constexpr double kOuter[2] = {20, 100}, kHole[2] = {50, 70};
    // Values for a tool run that never got as far as finding a region or applying the fill.
    int holes = -1;
    bool applied = false;
};

TEST(PasteFills, AToolMadeFillWithAHoleDrawsTheSamePixelsWhereItIsPasted)
{
    ToolFilledRing p;
    ASSERT_TRUE(p.applied);
    ASSERT_NE(p.region, nullptr);
    ASSERT_EQ(p.holes, 1);
    int red = 0;
    // With no wrong pixels, the judged ring alone is 76 * 76 - 22 * 22 = 5292 red pixels. The
    // bound that follows works out at 6400 - 400 - 1200 = 4800, so it holds with room to spare and
    // rules out an empty picture.
    ASSERT_EQ(p.wrongPixels(p.source, red), 0);
    // The ring's area less its edges.
    EXPECT_GT(red, 80 * 80 - 20 * 20 - 4 * 100 * 3);

    ItemCopiedData data;
    VectorCopyPasteHelper(p.source, nullptr).copySrcContentToData(data);
    ASSERT_EQ(data.getFillRegions(), (kr::vector<uint64_t>{p.region->getId()}));
    // Four strokes for the outer square and four for the hole.
    ASSERT_EQ(data.getCurveSelection().size(), 8u);
    VectorCopyPasteHelper helper(p.source, p.destination);
    p.paste(data, helper);
    const kr::vector<VectorFillRegion*> pasted = fillsOf(p.destination);
    ASSERT_EQ(pasted.size(), 1u);
    RegionOperator* op = RegionOperator::getOperatorForRegion(pasted[0]);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getNumInnerContours(), 1);
    // The destination's evaluation finds the region again from the pasted
    // curves: the same ring, the hole clear.
    int pastedRed = 0;
    EXPECT_EQ(p.wrongPixels(p.destination, pastedRed), 0);
    // Stricter than the check above: the totals include fully red pixels in the edge band, so a
    // shifted or differently drawn edge can show up here.
    EXPECT_EQ(pastedRed, red);
    // Evaluates the source again after the paste, to show that its picture still holds, and
    // refreshes the red count that the last comparison uses.
    EXPECT_EQ(p.wrongPixels(p.source, red), 0);

    // Undone, the destination has no fill and draws nothing of it; redone,
    // the ring again.
    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(fillsOf(p.destination).empty());
    kr::vector<epKernel::Entity*> strokes;
    p.destination->getAllVectorStrokes(strokes);
    // The strokes came in the same transaction as the fill, so the one undo has to remove them as
    // well.
    EXPECT_TRUE(strokes.empty());
    ASSERT_TRUE(p.redo());
    // The redone graph is evaluated anew before its pixels are read, so this tests that the
    // restored curves and fill can still produce the ring, not just that they are listed again.
    EXPECT_EQ(p.wrongPixels(p.destination, pastedRed), 0);
    EXPECT_EQ(pastedRed, red);
}

}  // namespace
