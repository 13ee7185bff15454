// Copy and paste of vector content between real vector layers: strokes
// whole and as segments, texts with their graphs, the order of fills and
// texts by the blend, identifiers of the copies, undo in one step and the
// pasted content after saving and reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/VectorCopyPasteHelper.h"
#include "AddIns/Illustration/VectorUtilities/tests/VectorPage.h"
#include "Kernel/DataModel/SelectionSet.h"

using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using epIllustration::ItemCopiedData;
using epIllustration::VectorCopyPasteHelper;
using epIllustration::VectorLayer;
using epIllustration::VectorStroke;
using epIllustration::VectorText;
using epIllustration::VectorTextUtil;
using krLinear::Point2;

namespace {

// Checks copying strokes and texts out of one vector layer and pasting them into another on a real
// page. Copying fills an ItemCopiedData with entity identifiers; pasting resolves them in the
// source layer, creates new entities in the destination and writes the new curves' identifiers
// back into the same data. TwoLayers supplies a source with three strokes and an empty
// destination, and the free functions here gather what a layer holds for comparison. Creating and
// pasting content happens between the start and end of a transaction. The last two tests also save
// the page to a temporary folder and read it back.
double pointGap(const Point2& a, const Point2& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

kr::vector<VectorStroke*> strokesOf(VectorLayer* layer)
{
    kr::vector<epKernel::Entity*> all;
    layer->getAllVectorStrokes(all);
    kr::vector<VectorStroke*> out;
    for (epKernel::Entity* e : all)
        out.push_back(VectorStroke::getAsVectorStroke(e));
    // Sorting by identifier makes the order independent of how the layer lists its strokes. The
    // comparison dereferences both pointers, so everything the layer lists must really be a
    // stroke.
    std::sort(out.begin(), out.end(), [](VectorStroke* a, VectorStroke* b) { return a->getId() < b->getId(); });
    return out;
}

// Keeps the order in which the utility lists the texts; the tests that index the result first
// check that it holds exactly one.
kr::vector<VectorText*> textsOf(VectorLayer* layer)
{
    kr::vector<epKernel::Entity*> all;
    VectorTextUtil::getAllVectorTexts(layer, all);
    kr::vector<VectorText*> out;
    for (epKernel::Entity* e : all)
        out.push_back(VectorText::getAsVectorText(e));
    return out;
}

// Eleven points along the curve's domain.
kr::vector<Point2> curvePoints(NurbsCurve* curve)
{
    kr::vector<Point2> out;
    epCommonModel::ParametricDomain domain;
    curve->getDomain(domain);
    for (int i = 0; i <= 10; ++i) {
        krLinear::Point q;
        // A parameter that fails to evaluate is dropped, not replaced, so a failure shows up as a
        // shorter list. Callers therefore compare sizes before they compare points. With i = 0 and
        // 10 the samples are the two ends of the domain.
        if (curve->evalPoint(domain.min() + 0.1 * i * domain.size(), q))
            out.push_back(Point2(q[0], q[1]));
    }
    return out;
}

// Returns an owned std::string, so the tests compare text content and not pointers.
std::string stringOf(VectorText* t)
{
    return std::string(t->getString().asUTF8());
}

// Two layers on one page: the source with strokes, the destination empty.
struct TwoLayers : vptest::VectorPage {
    VectorLayer* source = nullptr;
    VectorLayer* destination = nullptr;
    KCurveOperator* a = nullptr;
    KCurveOperator* b = nullptr;
    KCurveOperator* guide = nullptr;
    TwoLayers()
    {
        epKernel::Transaction* t = start("layers");
        source = layer();
        destination = layer();
        a = stroke(source, vptest::line(10, 10, 200, 20, 40));
        b = stroke(source, vptest::line(10, 60, 200, 140, 50));
        // The extra true marks this stroke as a guide curve; the whole-layer test counts on there
        // being exactly one.
        guide = stroke(source, vptest::line(0, 150, 250, 150, 20), true);
        end(t);
        // The curves are fitted to their points by the graph.
        source->evaluate(source->getEvaluationContext(nullptr, nullptr));
    }
    // Into the active view's selection, with a part of the entity or whole.
    void selectPart(epKernel::Entity* e, epKernel::SelectionSubItem* part)
    {
        // copyToData receives no view, so the view holding the selection has to be made the active
        // one first.
        epKernel::Application::instance().setActiveOccurrenceRoot(view.get());
        view->getSelectionSet()->insert(
            new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(view.get(), e),
                                        kr::Reference<epKernel::SelectionSubItem>(part)));
    }
    void select(epKernel::Entity* e) { selectPart(e, nullptr); }
    // Runs in a transaction of its own. Tests that need several texts in one step, or change the
    // blend along with them, open a transaction themselves and call text directly.
    VectorText* sourceText(const char* s, const Point2& at)
    {
        epKernel::Transaction* t = start("text");
        VectorText* made = text(source, s, at);
        end(t);
        return made;
    }
    // Wraps the paste in one transaction, which the undo test relies on. The helper is a
    // temporary, so a test that needs its identifier map builds a helper itself.
    void paste(ItemCopiedData& data)
    {
        epKernel::Transaction* t = start("paste");
        VectorCopyPasteHelper(source, destination).pasteFromData(data);
        end(t);
    }
};

TEST(CopyWholeLayer, EveryStrokeComesAcrossWithItsPointsAttributeAndGuideFlag)
{
    TwoLayers p;
    ItemCopiedData data;
    // Copying only reads the source, so the destination may be null here.
    VectorCopyPasteHelper copier(p.source, nullptr);
    copier.copySrcContentToData(data);
    ASSERT_EQ(data.getCurveSelection().size(), 3u);
    for (const ItemCopiedData::CurveSelection& c : data.getCurveSelection()) {
        EXPECT_EQ(c.isSegment, 0);
        // In copied data strokeId names the stroke entity, not the curve it draws, so looking it
        // up in the source must yield a VectorStroke.
        EXPECT_TRUE(VectorStroke::getAsVectorStroke(p.source->getEntity(epKernel::EntityKey(c.strokeId))));
    }
    EXPECT_TRUE(data.getVectorTexts().empty());

    epKernel::Transaction* t = p.start("paste");
    VectorCopyPasteHelper paster(p.source, p.destination);
    paster.pasteFromData(data);
    p.end(t);
    const kr::vector<VectorStroke*> made = strokesOf(p.destination);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(strokesOf(p.source).size(), 3u);
    ASSERT_EQ(data.getPastedCurveSelection().size(), 3u);
    // In the pasted list the same field holds the identifier of the new curve, not of its stroke,
    // which is why it is matched against the curve's own identifier below.
    std::set<uint64_t> pastedCurves;
    for (const ItemCopiedData::CurveSelection& c : data.getPastedCurveSelection())
        pastedCurves.insert(c.strokeId);
    int guides = 0;
    for (VectorStroke* s : made) {
        NurbsCurve* curve = s->getNurbsCurve();
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->getMembership(), p.destination);
        EXPECT_TRUE(pastedCurves.count(curve->getId()));
        // The flag adds 0 or 1. The guide is left out of the attribute checks; for the other
        // strokes the attribute must belong to the destination, which shows it was copied and not
        // shared with the source.
        guides += s->isGuideCurve();
        if (!s->isGuideCurve()) {
            ASSERT_FALSE(s->getStrokeAttribute().isNull());
            EXPECT_EQ(s->getStrokeAttribute()->getMembership(), p.destination);
        }
    }
    EXPECT_EQ(guides, 1);
    // Each source curve maps to a copy with the same tessellation.
    for (KCurveOperator* op : {p.a, p.b, p.guide}) {
        NurbsCurve* from = op->getFirstNurbs();
        // The map is keyed by the source curve's identifier and gives that of its copy, so each
        // pair can be compared without relying on the order of the strokes.
        auto it = paster.getIdMap().find(from->getId());
        ASSERT_NE(it, paster.getIdMap().end());
        auto* to = NurbsCurve::getAsNurbsCurve(p.destination->getEntity(epKernel::EntityKey(it->second)));
        ASSERT_NE(to, nullptr);
        const kr::vector<Point2> want = vptest::tess(op), got = vptest::tess(p.destination->getKCurveOper(to));
        // An assertion, not an expectation, because the loop indexes got by the length of want.
        ASSERT_EQ(got.size(), want.size());
        for (int i = 0; i < int(want.size()); ++i) {
            EXPECT_LT(pointGap(got[i], want[i]), 1e-9) << i;
        }
    }
}

TEST(CopySelection, SelectedCurvesSegmentsAndTextsAreCopied)
{
    TwoLayers p;
    epKernel::Transaction* t = p.start("text");
    VectorText* text = p.text(p.source, "ab", Point2(20, 20));
    // This text is in the layer but not in the selection; the single text expected below shows
    // that only selected content is taken.
    p.text(p.source, "unselected", Point2(120, 20));
    p.end(t);
    p.select(p.a->getFirstNurbs());
    p.select(text);
    ItemCopiedData data;
    // Set to another kind beforehand, so the check after the copy proves that copyToData itself
    // sets the type.
    data.m_type = epKernel::GroupCopiedData::eGroup;
    VectorCopyPasteHelper(p.source, nullptr).copyToData(data);
    EXPECT_EQ(data.m_type, epKernel::GroupCopiedData::eContent);
    ASSERT_EQ(data.getCurveSelection().size(), 1u);
    // The selection holds the curve, whereas the data must name the stroke that owns it; find
    // leads from one to the other.
    EXPECT_EQ(data.getCurveSelection()[0].strokeId, p.source->find(p.a->getFirstNurbs())->getId());
    EXPECT_EQ(data.getCurveSelection()[0].isSegment, 0);
    ASSERT_EQ(data.getVectorTexts().size(), 1u);
    EXPECT_EQ(data.getVectorTexts()[0], text->getId());

    // Content of another layer and an empty selection copy nothing.
    ItemCopiedData none;
    // The selection still holds the source's curve and text at this point, so the empty result
    // comes from the helper being bound to the other layer.
    VectorCopyPasteHelper(p.destination, nullptr).copyToData(none);
    EXPECT_TRUE(none.getCurveSelection().empty());
    EXPECT_TRUE(none.getVectorTexts().empty());
    p.view->getSelectionSet()->clear();
    VectorCopyPasteHelper(p.source, nullptr).copyToData(none);
    EXPECT_TRUE(none.getCurveSelection().empty());
}

TEST(CopySelection, ASelectedSegmentIsCopiedWithItsBoundingCurvesAndParameters)
{
    TwoLayers p;
    NurbsCurve* base = p.b->getFirstNurbs();
    // The segment lies on the second stroke's curve, bounded by the first stroke at 0.2 and by the
    // guide at 0.7.
    kr::Reference<epCommonModel::CurveSegmentData> segment(new epCommonModel::CurveSegmentData(
        p.view.get(), base, p.a->getFirstNurbs(), 0.2, nullptr, p.guide->getFirstNurbs(), 0.7, nullptr));
    p.selectPart(base, new epCommonModel::CurveSegmentSelectionSubItem(segment.get()));
    ItemCopiedData data;
    VectorCopyPasteHelper(p.source, nullptr).copyToData(data);
    ASSERT_EQ(data.getCurveSelection().size(), 1u);
    const ItemCopiedData::CurveSelection& c = data.getCurveSelection()[0];
    EXPECT_EQ(c.isSegment, 1);
    EXPECT_EQ(c.strokeId, p.source->find(base)->getId());
    // The bounding curves are recorded by their own identifiers, unlike strokeId, which names the
    // stroke. The parameters are compared exactly because they should be carried over without any
    // arithmetic.
    EXPECT_EQ(c.intersectCurve0Id, p.a->getFirstNurbs()->getId());
    EXPECT_EQ(c.intersectCurve1Id, p.guide->getFirstNurbs()->getId());
    EXPECT_EQ(c.param0, 0.2);
    EXPECT_EQ(c.param1, 0.7);
}

TEST(CopySelection, TextsAreListedInTheOrderOfTheirImagesInTheBlend)
{
    TwoLayers p;
    epKernel::Transaction* t = p.start("texts");
    VectorText* first = p.text(p.source, "one", Point2(20, 20));
    VectorText* second = p.text(p.source, "two", Point2(120, 20));
    // The second text's image goes to the bottom of the blend.
    VectorTextUtil::registerTextImage(p.source, VectorTextUtil::getTextImage(second), 0);
    kr::Reference<VectorText> bare = VectorText::create(p.source, 6);
    p.end(t);
    p.select(first);
    p.select(second);
    p.select(bare.get());
    ItemCopiedData data;
    VectorCopyPasteHelper(p.source, nullptr).copyToData(data);
    // A text without an image in the blend is left out.
    EXPECT_EQ(data.getVectorTexts(), (kr::vector<uint64_t>{second->getId(), first->getId()}));
}

TEST(PasteSegments, ASegmentBecomesARegularisedCurveOfItsOwnAndIsNotMapped)
{
    TwoLayers p;
    ItemCopiedData data;
    // No bounding curves are named, so the two parameters alone say where the segment starts and
    // ends.
    ItemCopiedData::CurveSelection segment;
    segment.isSegment = 1;
    segment.strokeId = p.source->find(p.b->getFirstNurbs())->getId();
    epCommonModel::ParametricDomain domain;
    p.b->getFirstNurbs()->getDomain(domain);
    // Parameters are taken relative to the domain, since it need not be [0, 1]. A quarter and
    // three quarters leave the middle half of the curve.
    segment.param0 = domain.min() + 0.25 * domain.size();
    segment.param1 = domain.min() + 0.75 * domain.size();
    data.addCurveSelection(segment);
    VectorCopyPasteHelper paster(p.source, p.destination);
    epKernel::Transaction* t = p.start("paste");
    paster.pasteFromData(data);
    p.end(t);
    const kr::vector<VectorStroke*> made = strokesOf(p.destination);
    ASSERT_EQ(made.size(), 1u);
    const kr::vector<Point2> points = vptest::tess(p.destination->getKCurveOper(made[0]->getNurbsCurve()));
    EXPECT_GE(points.size(), 32u);
    EXPECT_LE(points.size(), 1024u);
    // The middle half of the line from (10,60) to (200,140).
    EXPECT_NEAR(points.front()[0], 10 + 0.25 * 190, 6);
    // The ends are expected near x = 57.5 and 152.5. The slack of 6 allows for the parameter not
    // running evenly along the length.
    EXPECT_NEAR(points.back()[0], 10 + 0.75 * 190, 6);
    for (const Point2& q : points) {
        // Across the line the tolerance is tight: at x = 57.5, y must be 60 + 47.5 * 80 / 190 =
        // 80. Points may shift along the source line but not leave it.
        EXPECT_NEAR(q[1], 60 + (q[0] - 10) * 80.0 / 190.0, 1e-6);
    }
    // The identifier map leaves the source curve out, since the new curve is only a part of it,
    // but the paste is still reported in the pasted selection.
    EXPECT_EQ(paster.getIdMap().count(p.b->getFirstNurbs()->getId()), 0u);
    EXPECT_EQ(data.getPastedCurveSelection().size(), 1u);
}

TEST(PasteSkips, SelectionsThatDoNotNameAStrokeAreLeftOut)
{
    TwoLayers p;
    VectorText* text = p.sourceText("a", Point2(20, 20));
    ItemCopiedData data;
    ItemCopiedData::CurveSelection c;
    c.strokeId = p.source->find(p.a->getFirstNurbs())->getId();
    // The stroke is valid here, so the kind is the only reason to reject this entry. The kind is
    // then put back to 0, so the next two entries fail on their identifiers alone.
    c.isSegment = 2;  // no such kind
    data.addCurveSelection(c);
    c.isSegment = 0;
    c.strokeId = text->getId();  // not a stroke
    data.addCurveSelection(c);
    c.strokeId = 999999;  // gone
    data.addCurveSelection(c);
    data.addVectorText(p.a->getFirstNurbs()->getId());  // not a text
    p.paste(data);
    EXPECT_TRUE(strokesOf(p.destination).empty());
    EXPECT_TRUE(textsOf(p.destination).empty());
    EXPECT_TRUE(data.getPastedCurveSelection().empty());
}

TEST(PasteTexts, ATextComesAcrossWithAGraphOfItsOwnInTheDestinationsBlend)
{
    TwoLayers p;
    epKernel::Transaction* t = p.start("text");
    VectorText* text = p.text(p.source, "ob", Point2(30, 20), 120, 80, PaintColor(0.f, 0.f, 1.f, 1.f));
    p.end(t);
    p.source->evaluate(p.source->getEvaluationContext(nullptr, nullptr));
    ItemCopiedData data;
    data.addVectorText(text->getId());
    VectorCopyPasteHelper paster(p.source, p.destination);
    t = p.start("paste");
    paster.pasteFromData(data);
    // The helper is called directly and not through the layer's onPasting, so the test resolves
    // the text itself, inside the same transaction as the paste.
    p.destination->resolveText();
    p.end(t);

    const kr::vector<VectorText*> texts = textsOf(p.destination);
    ASSERT_EQ(texts.size(), 1u);
    VectorText* copy = texts[0];
    EXPECT_NE(copy, text);
    EXPECT_EQ(stringOf(copy), "ob");
    EXPECT_EQ(copy->getCorner(VectorText::eCorner2), text->getCorner(VectorText::eCorner2));
    // Texts are mapped from source to copy just as whole curves are.
    EXPECT_EQ(paster.getIdMap().at(text->getId()), copy->getId());
    // Every entity of the copied graph is the destination's own.
    epDC::DCOperator* op = VectorTextUtil::getTextToImageOp(copy);
    ASSERT_NE(op, nullptr);
    // The copy must have an operator of its own; sharing the source's would tie the two texts
    // together.
    EXPECT_NE(op, VectorTextUtil::getTextToImageOp(text));
    // The copies keep the graph's member names.
    EXPECT_EQ(std::string(op->getName().str().asUTF8()), "TextToImageOp");
    EXPECT_EQ(std::string(VectorTextUtil::getTextMask(copy)->getName().str().asUTF8()), "TextInputMask");
    epDC::DCOperator* warp = VectorTextUtil::getFillWarpOp(copy);
    ASSERT_NE(warp, nullptr);
    EXPECT_EQ(warp->getMembership(), p.destination);
    auto* info = epIllustration::TextFillInfo::getAsTextFillInfo(VectorTextUtil::getFillInfo(p.destination, warp));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getMembership(), p.destination);
    // The fill information is found through the copy's warp operator and must point back at the
    // copy. A link still leading to the original text would mean the graph was cloned without
    // rebinding it.
    EXPECT_EQ(info->getVectorText(), copy);
    epIllustration::Image* image = VectorTextUtil::getTextImage(copy);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getMembership(), p.destination);
    EXPECT_EQ(std::string(image->getName().str().asUTF8()), "TextOutputImage");
    epDC::DCOperator* blend = p.destination->getCurveBlendOp();
    bool inBlend = false;
    // Every blend input is tried, because the test asks only that the copy's image takes part, not
    // at which position.
    for (int i = 0; i < blend->getNumInputs(epIllustration::names::roleBlendInput()); ++i)
        inBlend |= blend->getInputEntity(epDC::Role(epIllustration::names::roleBlendInput(), i, true)) == image;
    EXPECT_TRUE(inBlend);
    // The source keeps its own.
    EXPECT_EQ(textsOf(p.source).size(), 1u);
    EXPECT_EQ(VectorTextUtil::getTextImage(text)->getMembership(), p.source);

    // The copy draws the same pixels.
    p.destination->evaluate(p.destination->getEvaluationContext(nullptr, nullptr));
    p.source->evaluate(p.source->getEvaluationContext(nullptr, nullptr));
    epIllustration::Image* original = VectorTextUtil::getTextImage(text);
    int ink = 0, differ = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t c = ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get())->GetPixel(x, y);
            // The text was made opaque blue and is counted as 0xFFFF0000, so blue sits in the byte
            // below alpha. Requiring more than 50 such pixels keeps two blank images from passing
            // as equal.
            ink += c == 0xFFFF0000u;
            const uint32_t o = ilSmartImage::As_ilSmartImage(original->getWQMImage(false).get())->GetPixel(x, y);
            differ += c != o;
        }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(differ, 0);
}

TEST(PasteUndo, APasteIsOneStepThatUndoesAndRedoes)
{
    TwoLayers p;
    VectorText* text = p.sourceText("a", Point2(30, 20));
    ItemCopiedData data;
    VectorCopyPasteHelper(p.source, nullptr).copySrcContentToData(data);
    // The text is added by hand to the copied strokes, so a single paste carries both kinds of
    // content.
    data.addVectorText(text->getId());
    p.paste(data);
    ASSERT_EQ(strokesOf(p.destination).size(), 3u);
    ASSERT_EQ(textsOf(p.destination).size(), 1u);
    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(strokesOf(p.destination).empty());
    EXPECT_TRUE(textsOf(p.destination).empty());
    // One undo removes the strokes and the text together, and the source keeping its three strokes
    // shows that it did not reach back into the fixture's own transactions.
    EXPECT_EQ(strokesOf(p.source).size(), 3u);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(strokesOf(p.destination).size(), 3u);
    EXPECT_EQ(textsOf(p.destination).size(), 1u);
}

TEST(PasteThroughTheLayer, PastingIntoALayerCountsAndUsesTheInstalledHelper)
{
    TwoLayers p;
    ItemCopiedData data;
    p.select(p.a->getFirstNurbs());
    epKernel::Transaction* t = p.start("copy");
    p.source->onCopying(data, true);
    p.end(t);
    ASSERT_EQ(data.getCurveSelection().size(), 1u);
    t = p.start("paste");
    // Goes through the layer instead of building a helper, so it also covers the helper that the
    // page's services installed.
    p.destination->onPasting(data, p.source, {}, nullptr);
    p.destination->onPasting(data, p.source, {}, nullptr);
    p.end(t);
    EXPECT_EQ(p.destination->getPasteCount(), 2u);
    EXPECT_EQ(strokesOf(p.destination).size(), 2u);
    // Both pastes used the same data, and its pasted list grows with each call instead of being
    // replaced.
    EXPECT_EQ(data.getPastedCurveSelection().size(), 2u);
}

TEST(PasteStore, PastedStrokesAndTextsSurviveSavingAndReopening)
{
    // Declared first, so the folder outlives both the page that writes the file and the one that
    // reads it.
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/pasted.ils";
    kr::vector<Point2> wantPoints;
    uint64_t destinationId = 0;
    {
        // This page lives only in the inner scope. Once it is gone, the points and the layer's
        // identifier are all that is carried over, so the later checks depend on what the file
        // holds.
        TwoLayers p;
        VectorText* text = p.sourceText("pasted", Point2(30, 20));
        ItemCopiedData data;
        ItemCopiedData::CurveSelection c;
        c.strokeId = p.source->find(p.b->getFirstNurbs())->getId();
        data.addCurveSelection(c);
        data.addVectorText(text->getId());
        p.paste(data);
        // As the layer's own paste does after the helper.
        p.destination->resolveText();
        const kr::vector<VectorStroke*> pasted = strokesOf(p.destination);
        ASSERT_EQ(pasted.size(), 1u);
        // The graph fits curves to their points, so the destination is evaluated before its curve
        // is sampled as the reference.
        p.destination->evaluate(p.destination->getEvaluationContext(nullptr, nullptr));
        wantPoints = curvePoints(pasted[0]->getNurbsCurve());
        // The pasted curve is the source's shape.
        const kr::vector<Point2> source = curvePoints(p.b->getFirstNurbs());
        ASSERT_EQ(source.size(), wantPoints.size());
        for (int i = 0; i < int(source.size()); ++i) {
            EXPECT_LT(pointGap(source[i], wantPoints[i]), 1e-6) << i;
        }
        destinationId = p.destination->getId();
        // save takes no path, so the file name is set on the document beforehand.
        p.doc->setFilename(dmtest::wide(path));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
    }
    vptest::VectorPage again;  // types and services while reading
    dmtest::Opened opened = dmtest::open(path, destinationId);
    VectorLayer* layer = VectorLayer::getAsVectorLayer(opened.group);
    ASSERT_NE(layer, nullptr);
    const kr::vector<VectorStroke*> strokes = strokesOf(layer);
    ASSERT_EQ(strokes.size(), 1u);
    const kr::vector<Point2> got = curvePoints(strokes[0]->getNurbsCurve());
    ASSERT_EQ(got.size(), wantPoints.size());
    for (int i = 0; i < int(got.size()); ++i) {
        // The limit is tighter than the 1e-6 allowed between source and copy: storing and reading
        // should hardly move the curve at all.
        EXPECT_LT(pointGap(got[i], wantPoints[i]), 1e-9) << i;
    }
    const kr::vector<VectorText*> texts = textsOf(layer);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(stringOf(texts[0]), "pasted");
    // Nothing resolves the text's graph after a read: the file binds it.
    ASSERT_NE(VectorTextUtil::getTextImage(texts[0]), nullptr);
    EXPECT_EQ(VectorTextUtil::getTextImage(texts[0])->getMembership(), layer);
    auto* info = epIllustration::TextFillInfo::getAsTextFillInfo(
        VectorTextUtil::getFillInfo(layer, VectorTextUtil::getFillWarpOp(texts[0])));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getVectorText(), texts[0]);
}

// A layer holding a text registered on it, saved and reopened: the layer
// reads back, the text with its string, its fill information bound to it
// by the file itself (nothing resolves it afterwards), and the first
// evaluation draws the same pixels as before saving and leaves it clean.
TEST(TextStore, AReopenedTextIsBoundAndDrawsTheSamePixels)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/text.ils";
    // Reads the same 256 by 160 area each time, 40960 values. A missing image or raster gives an
    // empty list instead of a crash, which the ink and size checks then report.
    auto pixelsOf = [](epIllustration::Image* image) {
        std::vector<uint32_t> out;
        kr::TempReference<ilWQMImage> raster =
            image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* smart = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
        for (int y = 0; smart && y < 160; ++y)
            for (int x = 0; x < 256; ++x)
                out.push_back(smart->GetPixel(x, y));
        return out;
    };
    uint64_t layerId = 0;
    std::vector<uint32_t> want;
    {
        TwoLayers p;
        epKernel::Transaction* t = p.start("text");
        // Placed on the destination, which has no strokes, so the text is this layer's only
        // content.
        VectorText* text = p.text(p.destination, "kept", Point2(30, 20));
        p.end(t);
        // The image is drawn by evaluating the graph, so this comes before the reference pixels
        // are taken.
        p.destination->evaluate(p.destination->getEvaluationContext(nullptr, nullptr));
        want = pixelsOf(VectorTextUtil::getTextImage(text));
        layerId = p.destination->getId();
        p.doc->setFilename(dmtest::wide(path));
        p.doc->setNeedSave(true);
        p.doc->setDirtyPersistence(true, true);
        ASSERT_TRUE(p.doc->save(false, false));
    }
    // Alpha is the top byte, so this counts pixels that are not fully transparent. It also rejects
    // an empty list, so the comparison after reopening cannot pass on nothing.
    ASSERT_GT(std::count_if(want.begin(), want.end(), [](uint32_t v) { return v >> 24 != 0; }), 50);
    vptest::VectorPage again;
    dmtest::Opened opened = dmtest::open(path, layerId);
    VectorLayer* layer = VectorLayer::getAsVectorLayer(opened.group);
    ASSERT_NE(layer, nullptr);
    const kr::vector<VectorText*> texts = textsOf(layer);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(stringOf(texts[0]), "kept");
    auto* info = epIllustration::TextFillInfo::getAsTextFillInfo(
        VectorTextUtil::getFillInfo(layer, VectorTextUtil::getFillWarpOp(texts[0])));
    ASSERT_NE(info, nullptr);
    // Checked before the evaluation below, so the link can only have come from reading the file.
    EXPECT_EQ(info->getVectorText(), texts[0]);
    layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
    const std::vector<uint32_t> got = pixelsOf(VectorTextUtil::getTextImage(texts[0]));
    ASSERT_EQ(got.size(), want.size());
    int differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differ += got[i] != want[i];
    EXPECT_EQ(differ, 0);
    // A text still dirty here would mean that evaluating the reopened layer left work pending on
    // it.
    EXPECT_EQ(texts[0]->getDirty(), VectorText::eDirtyNone);
}

}  // namespace
