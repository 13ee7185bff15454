// Texts on real vector layers: the graph a text is drawn through, its
// lookups, taking it down again, hits on its box, corner transforms, what a
// layer or selection holds, and texts made into images.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "AddIns/CommonModel/Display/Camera2D.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/VectorUtilities/tests/VectorPage.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtInteractivePane.h"

using epIllustration::Image;
using epIllustration::VectorLayer;
using epIllustration::VectorText;
using epIllustration::VectorTextUtil;
using krLinear::Point2;

namespace {

// A null entity gives the text "<null>", so a failed lookup shows up as a readable name mismatch
// in the test output instead of a crash while building the string.
std::string nameOf(epKernel::Entity* e)
{
    return e ? std::string(e->getName().str().asUTF8()) : std::string("<null>");
}

// Reads one pixel as a 32-bit word with alpha in the top byte, then blue, green and red in the
// lowest. Opaque red is therefore 0xFF0000FF and opaque blue 0xFFFF0000, and the literals in the
// tests below rely on this order.
uint32_t pixel(Image* image, int x, int y)
{
    return ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get())->GetPixel(x, y);
}

// Walks the graph from the text outwards: operator, mask, warp, fill info, output image, and last
// the layer's blend. The wiring is checked first, and pixels are read after an evaluation.
TEST(TextGraph, ARegisteredTextIsDrawnThroughItsNamedGraphInItsColour)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("text");
    VectorLayer* layer = p.layer();
    VectorText* text = p.text(layer, "o", Point2(20, 10), 100, 80, PaintColor(1.f, 0.f, 0.f, 1.f));
    p.end(t);

    epDC::DCOperator* op = VectorTextUtil::getTextToImageOp(text);
    // An assert rather than an expect, because op is passed on to the bound-point lookups and a
    // null would make the later failures meaningless.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(nameOf(op), "TextToImageOp");
    epIllustration::MaskImage* mask = VectorTextUtil::getTextMask(text);
    EXPECT_EQ(nameOf(mask), "TextInputMask");
    ASSERT_NE(VectorTextUtil::getMaskBoundLLPt(layer, op), nullptr);
    EXPECT_FALSE(VectorTextUtil::getMaskBoundURPt(layer, op)->isVisible());
    epDC::DCOperator* warp = VectorTextUtil::getFillWarpOp(text);
    ASSERT_NE(warp, nullptr);
    // The warp can be found from the text or from the layer and mask. Both routes must end at the
    // same operator, or callers starting from different ends would edit different entities.
    EXPECT_EQ(VectorTextUtil::getFillWarpOp(layer, mask), warp);
    auto* info = epIllustration::TextFillInfo::getAsTextFillInfo(VectorTextUtil::getFillInfo(layer, warp));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(nameOf(info), "TextFillInfo");
    // The link back: from the warp's fill info one must reach the text that the walk started from.
    EXPECT_EQ(info->getVectorText(), text);
    EXPECT_FALSE(epIllustration::FillWarpOperator::getAsFillWarpOperator(warp)->getInvColorLum());
    Image* image = VectorTextUtil::getTextImage(text);
    EXPECT_EQ(nameOf(image), "TextOutputImage");
    EXPECT_EQ(image->getNumChannel(), 4);
    // The layer's own lookups reach the same entities through the services.
    EXPECT_EQ(layer->getTextImage(text), image);
    EXPECT_EQ(layer->getFillWarpOperator(text), warp);
    // Last in the blend.
    epDC::DCOperator* blend = layer->getCurveBlendOp();
    // Blend inputs are indexed from zero, so the text registered last sits at inputs - 1. With
    // three inputs that is index 2.
    const int inputs = blend->getNumInputs(epIllustration::names::roleBlendInput());
    EXPECT_EQ(blend->getInputEntity(epDC::Role(epIllustration::names::roleBlendInput(), inputs - 1, true)), image);

    layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
    // The "o" ring crosses the middle row of its box; its hole and the
    // margin stay clear. Find its left stroke along the row.
    const int row = 10 + 40;
    // Row 50 is the box's lower y of 10 plus half its height of 80, and x runs over the box's
    // width, 20 to 119. Opaque pure red counts as ink and zero alpha as clear. Partly covered edge
    // pixels fall in neither count, so the two need not add up to 100.
    int inked = 0, clear = 0;
    for (int x = 20; x < 120; ++x) {
        const uint32_t c = pixel(image, x, row);
        if (c == 0xFF0000FFu)
            ++inked;
        else if ((c >> 24) == 0)
            ++clear;
    }
    EXPECT_GT(inked, 6);
    EXPECT_GT(clear, 30);
    // The point (5, 5) lies outside the box, which starts at (20, 10), so nothing may be drawn
    // there.
    EXPECT_EQ(pixel(image, 5, 5), 0u);
}

// The counterpart of the four-channel case: a layer made with 0 as its second argument gives its
// text an output image of one channel. The luminance flag is compared with what the layer says of
// itself, not with a fixed value.
TEST(TextGraph, AFrisketLayersTextInvertsItsLuminanceAndOneChannelLayersDrawMasks)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("text");
    VectorLayer* layer = VectorLayer::getVectorLayer(p.root->createVectorLayer(-1, 0));
    ASSERT_NE(layer, nullptr);
    VectorText* text = p.text(layer, "o", Point2(20, 10));
    p.end(t);
    EXPECT_EQ(VectorTextUtil::getTextImage(text)->getNumChannel(), 1);
    EXPECT_EQ(
        epIllustration::FillWarpOperator::getAsFillWarpOperator(VectorTextUtil::getFillWarpOp(text))->getInvColorLum(),
        layer->isFrisketLayer());
}

// Unregistering removes the graph but leaves the text itself in the layer. A second text serves as
// a control, as its own graph must survive.
TEST(TextGraph, UnregisteringTakesDownTheGraphAndUndoBringsItBack)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("text");
    VectorLayer* layer = p.layer();
    VectorText* text = p.text(layer, "o", Point2(20, 10));
    VectorText* other = p.text(layer, "x", Point2(120, 10));
    p.end(t);
    Image* image = VectorTextUtil::getTextImage(text);
    ASSERT_NE(image, nullptr);
    // Ids are noted while the entities exist, because after the removal the layer is asked for
    // them by key and the old pointers may no longer be valid.
    const uint64_t imageId = image->getId();
    const uint64_t maskId = VectorTextUtil::getTextMask(text)->getId();
    const uint64_t textId = text->getId();
    // Keeps the text alive across the removal and the undo, so its address can be compared with
    // what the layer returns.
    const kr::Reference<VectorText> held(text);
    epDC::DCOperator* blend = layer->getCurveBlendOp();
    const int before = blend->getNumInputs(epIllustration::names::roleBlendInput());

    t = p.start("untext");
    EXPECT_TRUE(VectorTextUtil::unregisterVectorText(layer, text));
    p.end(t);
    EXPECT_EQ(layer->getEntity(epKernel::EntityKey(imageId)), nullptr);
    EXPECT_EQ(layer->getEntity(epKernel::EntityKey(maskId)), nullptr);
    EXPECT_EQ(layer->getEntity(epKernel::EntityKey(textId)), held.get());
    EXPECT_EQ(VectorTextUtil::getTextImage(held.get()), nullptr);
    // Exactly one input goes, the text's own. A larger drop would mean that the other text had
    // been cut out of the blend too.
    EXPECT_EQ(blend->getNumInputs(epIllustration::names::roleBlendInput()), before - 1);
    EXPECT_NE(VectorTextUtil::getTextImage(other), nullptr);
    // Nothing to take down the second time.
    EXPECT_FALSE(VectorTextUtil::unregisterVectorText(layer, held.get()));
    EXPECT_FALSE(VectorTextUtil::unregisterVectorText(nullptr, other));
    // Undo brings the graph back.
    ASSERT_TRUE(p.undo());
    // Undo has to restore the graph around the same text object, and the image must return under
    // its old id so that keys stored elsewhere still resolve.
    ASSERT_EQ(layer->getEntity(epKernel::EntityKey(textId)), held.get());
    ASSERT_NE(VectorTextUtil::getTextImage(held.get()), nullptr);
    EXPECT_EQ(VectorTextUtil::getTextImage(held.get())->getId(), imageId);
}

// Copies the picture out of the view, so a snapshot stays unchanged when the view is updated
// later. A view without pixels gives an empty vector. The sizes are widened before the
// multiplication so that the product is not formed in int.
std::vector<uint32_t> shownPixels(const epIllustration::PageView& view)
{
    const uint32_t* p = view.pixels();
    return p ? std::vector<uint32_t>(p, p + size_t(view.width()) * size_t(view.height())) : std::vector<uint32_t>();
}

// What a view drawing the page afresh shows.
std::vector<uint32_t> freshPixels(epIllustration::Illustration* doc)
{
    // A new view has no kept layer outputs, so its picture can serve as the reference for a view
    // that has been updated step by step.
    epIllustration::PageView fresh(doc);
    fresh.redrawAll();
    return shownPixels(fresh);
}

// As the desktop settles a page after a step: every group evaluated, then
// the page composited.
void settle(epIllustration::Illustration* doc)
{
    // The members are collected into a list of their own before any group is evaluated, so the
    // loop does not walk the document's member storage while evaluation runs.
    kr::vector<epKernel::Entity*> members;
    doc->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
            group->evaluate(group->getEvaluationContext(nullptr, nullptr));
    (void)epIllustration::illustrationCompositedVisibleLayers(doc);
}

// Tests the lowest byte, which is red. Black, 0xFF000000, counts as dark, and white, 0xFFFFFFFF,
// does not. Pure red would not count either, so this suits dark text on a light page. An empty
// picture gives 0.
int darkPixels(const std::vector<uint32_t>& picture)
{
    int n = 0;
    for (uint32_t c : picture)
        n += (c & 0xFFu) < 128;
    return n;
}

// A view keeps the layers' outputs between updates: a text made, undone,
// redone or taken down must damage what it covers, or the kept picture
// keeps its old glyphs.
TEST(TextGraph, AKeptPictureFollowsATextMadeUndoneRedoneAndTakenDown)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("layer");
    VectorLayer* layer = p.layer();
    p.end(t);
    epIllustration::PageView view(p.doc.get());
    // This first update has to come before the text exists: it gives the view a kept picture of
    // the empty page, which the later steps must then damage and repair.
    view.update();
    const std::vector<uint32_t> blank = shownPixels(view);
    ASSERT_EQ(darkPixels(blank), 0);

    t = p.start("text");
    VectorText* text = p.text(layer, "best", Point2(40, 30), 160, 80);
    p.end(t);
    settle(p.doc.get());
    view.update();
    const std::vector<uint32_t> written = shownPixels(view);
    // Guards the comparisons that follow. Without visible ink, the blank and written pictures
    // could be equal and each step would pass without showing anything.
    EXPECT_GT(darkPixels(written), 100);
    // Matching a full redraw shows that the damaged area was large enough, with no part of a glyph
    // cut off at its border.
    EXPECT_EQ(written, freshPixels(p.doc.get()));

    ASSERT_TRUE(p.undo());
    settle(p.doc.get());
    view.update();
    EXPECT_EQ(shownPixels(view), blank);
    EXPECT_EQ(shownPixels(view), freshPixels(p.doc.get()));

    ASSERT_TRUE(p.redo());
    settle(p.doc.get());
    view.update();
    EXPECT_EQ(shownPixels(view), written);
    EXPECT_EQ(shownPixels(view), freshPixels(p.doc.get()));

    t = p.start("untext");
    // The pointer was taken before the undo and redo above, so this step relies on redo bringing
    // back the same text object.
    ASSERT_TRUE(VectorTextUtil::unregisterVectorText(layer, text));
    p.end(t);
    settle(p.doc.get());
    view.update();
    EXPECT_EQ(shownPixels(view), blank);
    // Taking a text down is a step of its own in the history, so its undo must show the glyphs
    // again and its redo must clear them, as with making the text.
    ASSERT_TRUE(p.undo());
    settle(p.doc.get());
    view.update();
    EXPECT_EQ(shownPixels(view), written);
    ASSERT_TRUE(p.redo());
    settle(p.doc.get());
    view.update();
    EXPECT_EQ(shownPixels(view), blank);
}

// Two texts have graphs and one has none. The image list must leave the third out, while the list
// of related entities must still name it.
TEST(TextGraph, ImagesAndRelatedEntitiesOfEveryText)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("texts");
    VectorLayer* layer = p.layer();
    VectorText* a = p.text(layer, "a", Point2(10, 10));
    VectorText* b = p.text(layer, "b", Point2(120, 10));
    // A text without a graph still counts as a text.
    kr::Reference<VectorText> bare = VectorText::create(layer, 6);
    p.end(t);
    kr::vector<epKernel::Entity*> images;
    EXPECT_EQ(layer->getAllTextImages(images), 2);
    // Compared as sets, since the order in which the layer lists its images is not part of what is
    // checked.
    std::set<epKernel::Entity*> got(images.begin(), images.end());
    EXPECT_EQ(got, (std::set<epKernel::Entity*>{VectorTextUtil::getTextImage(a), VectorTextUtil::getTextImage(b)}));

    kr::vector<epKernel::Entity*> related;
    layer->getVectorTextRelatedEntities(related);
    std::set<epKernel::Entity*> all(related.begin(), related.end());
    for (VectorText* x : {a, b}) {
        epDC::DCOperator* warp = VectorTextUtil::getFillWarpOp(x);
        // The casts give every element of the braced list the same type, which the range loop
        // needs in order to deduce the list. An entity kind added to a text's graph should be
        // added here as well.
        for (epKernel::Entity* e :
             {static_cast<epKernel::Entity*>(x), static_cast<epKernel::Entity*>(VectorTextUtil::getTextToImageOp(x)),
              static_cast<epKernel::Entity*>(warp), static_cast<epKernel::Entity*>(VectorTextUtil::getTextMask(x)),
              static_cast<epKernel::Entity*>(VectorTextUtil::getFillInfo(layer, warp)),
              static_cast<epKernel::Entity*>(VectorTextUtil::getTextImage(x))})
            EXPECT_TRUE(all.count(e)) << nameOf(e);
    }
    EXPECT_TRUE(all.count(bare.get()));
    // Lookups of what is not there.
    EXPECT_EQ(VectorTextUtil::getTextToImageOp(bare.get()), nullptr);
    // Null arguments are answered with null, so callers can chain these lookups and test the final
    // result.
    EXPECT_EQ(VectorTextUtil::getTextImage(nullptr), nullptr);
    EXPECT_EQ(VectorTextUtil::getFillMaskImage(layer, nullptr), nullptr);
    EXPECT_EQ(VectorTextUtil::registerVectorText(nullptr, bare.get()), nullptr);
}

// The first box spans x 20 to 120 and y 10 to 90. Points exactly on x = 20 or y = 10 miss, while
// (119.5, 89.5), half a unit inside the far corner, hits.
TEST(TextHits, APointInsideARealTextsBoxHitsItAndItsEdgeDoesNot)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("texts");
    VectorLayer* layer = p.layer();
    VectorText* first = p.text(layer, "a", Point2(20, 10), 100, 80);
    VectorText* second = p.text(layer, "b", Point2(60, 30), 100, 80);
    p.end(t);
    struct Case {
        Point2 at;
        bool onFirst;
    } cases[] = {{Point2(50, 50), true},      {Point2(20, 50), false},  {Point2(50, 10), false},
                 {Point2(119.5, 89.5), true}, {Point2(121, 50), false}, {Point2(50, 91), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(VectorTextUtil::isPointOnText(first, c.at), c.onFirst) << c.at[0] << "," << c.at[1];
    }
    // Overlap: the later member wins; outside both, none.
    EXPECT_EQ(VectorTextUtil::findTextAtPoint(layer, Point2(80, 50)), second);
    EXPECT_EQ(VectorTextUtil::findTextAtPoint(layer, Point2(30, 20)), first);
    EXPECT_EQ(VectorTextUtil::findTextAtPoint(layer, Point2(250, 150)), nullptr);
    EXPECT_EQ(VectorTextUtil::findTextAtPoint(nullptr, Point2(30, 20)), nullptr);

    // A box turned a quarter: width along y.
    t = p.start("turn");
    // The corners now enclose x 20 to 100 and y 10 to 110. The point (110, 60) was inside the old
    // box and must miss now, which shows that the hit test follows the corners and not the
    // original width and height.
    first->setBoundingBox(Point2(100, 10), Point2(100, 110), Point2(20, 110), Point2(20, 10));
    p.end(t);
    EXPECT_TRUE(VectorTextUtil::isPointOnText(first, Point2(60, 60)));
    EXPECT_FALSE(VectorTextUtil::isPointOnText(first, Point2(110, 60)));
}

TEST(TextTransforms, TheFourCornersGoThroughTheMatrix)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("text");
    VectorLayer* layer = p.layer();
    VectorText* text = p.text(layer, "a", Point2(10, 20), 100, 50);
    // Corner 0 starts at (10, 20). Shifted by (5, -3) it is (15, 17), and doubled in x it is (30,
    // 17). Scaling first would give (25, 17), so the expected values pin down the order in which
    // the matrix applies its steps.
    krLinear::AffineMatrix2 m(1.0);
    m.scale(2, 1);
    m.translate(5, -3);
    ASSERT_TRUE(VectorTextUtil::transform(text, m));
    // The translation first, then the scale.
    EXPECT_EQ(text->getCorner(VectorText::eCorner0), Point2(30, 17));
    EXPECT_EQ(text->getCorner(VectorText::eCorner1), Point2(230, 17));
    EXPECT_EQ(text->getCorner(VectorText::eCorner2), Point2(230, 67));
    EXPECT_EQ(text->getCorner(VectorText::eCorner3), Point2(30, 67));
    // Moving the corners must also mark the text's content as changed.
    EXPECT_EQ(text->getDirty(), VectorText::eDirtyContent);
    // The three-dimensional matrix goes through the same function. Its z shift of 9 has no effect
    // on the flat corners: (230, 67) becomes (200, 50).
    krLinear::AffineMatrix shift(1.0);
    shift.translate(krLinear::Vector(-30, -17, 9));
    ASSERT_TRUE(VectorTextUtil::transform(text, shift));
    EXPECT_EQ(text->getCorner(VectorText::eCorner0), Point2(0, 0));
    EXPECT_EQ(text->getCorner(VectorText::eCorner2), Point2(200, 50));
    // The layer's transform moves its texts through the service.
    layer->transform(m);
    // From (0, 0) the same matrix gives (5, -3) after the shift and (10, -3) after the scale.
    EXPECT_EQ(text->getCorner(VectorText::eCorner0), Point2(10, -3));
    p.end(t);
    EXPECT_FALSE(VectorTextUtil::transform(static_cast<VectorText*>(nullptr), m));
}

// The same question is put to a single layer, to a list of layers and to a selection, and the
// answers must agree in kind.
TEST(TextContent, WhatLayersFoldersAndSelectionsHold)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("layers");
    epKernel::Instance* empty = p.root->createVectorLayer(-1, 1);
    epKernel::Instance* texts = p.root->createVectorLayer(-1, 1);
    epKernel::Instance* strokes = p.root->createVectorLayer(-1, 1);
    epKernel::Instance* both = p.root->createVectorLayer(-1, 1);
    VectorText* text = p.text(VectorLayer::getVectorLayer(texts), "a", Point2(10, 10));
    p.stroke(VectorLayer::getVectorLayer(strokes), vptest::line(10, 10, 90, 40, 20));
    p.text(VectorLayer::getVectorLayer(both), "b", Point2(10, 10));
    epCommonModel::KCurveOperator* op = p.stroke(VectorLayer::getVectorLayer(both), vptest::line(10, 10, 90, 40, 20));
    p.end(t);
    using C = VectorTextUtil::ETextCheckType;
    EXPECT_EQ(VectorTextUtil::checkVectorText(empty), C::eNothing);
    EXPECT_EQ(VectorTextUtil::checkVectorText(texts), C::eOnlyText);
    EXPECT_EQ(VectorTextUtil::checkVectorText(strokes), C::eOnlyOther);
    EXPECT_EQ(VectorTextUtil::checkVectorText(both), C::eTextAndOther);
    // A list is judged as a whole: a text layer and a stroke layer together count as text and
    // other, although neither holds both. Empty layers add nothing, and naming a layer twice does
    // not change the answer.
    struct ListCase {
        kr::vector<epKernel::Instance*> list;
        C want;
    } lists[] = {{{}, C::eNothing},
                 {{empty}, C::eNothing},
                 {{texts, strokes}, C::eTextAndOther},
                 {{strokes, empty}, C::eOnlyOther},
                 {{texts, texts}, C::eOnlyText},
                 {{strokes, both}, C::eTextAndOther}};
    for (const ListCase& c : lists) {
        EXPECT_EQ(VectorTextUtil::checkVectorText(c.list), c.want) << c.list.size();
    }
    EXPECT_TRUE(VectorTextUtil::hasVectorText(texts));
    EXPECT_FALSE(VectorTextUtil::hasVectorText(strokes));

    epKernel::SelectionSet* selection = p.view->getSelectionSet();
    EXPECT_EQ(VectorTextUtil::checkVectorText(selection), C::eNothing);
    EXPECT_FALSE(VectorTextUtil::hasVectorText(selection));
    // The selection is filled step by step, so the curve inserted later joins the text already
    // there and the answer moves from text alone to text and other.
    selection->insert(
        new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(p.view.get(), text), nullptr));
    EXPECT_EQ(VectorTextUtil::checkVectorText(selection), C::eOnlyText);
    selection->insert(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(p.view.get(), op->getFirstNurbs()), nullptr));
    EXPECT_EQ(VectorTextUtil::checkVectorText(selection), C::eTextAndOther);
    // The curve is still selected at this point, so the result also shows that items other than
    // texts are left out.
    kr::vector<VectorText*> got;
    VectorTextUtil::getVectorTexts(selection, got);
    EXPECT_EQ(got, kr::vector<VectorText*>{text});
    // The function is overloaded for layers, lists and selections, so the null needs a cast to
    // choose the selection version.
    EXPECT_EQ(VectorTextUtil::checkVectorText(static_cast<epKernel::SelectionSet*>(nullptr)), C::eNothing);
}

TEST(TextContent, ATextIsSelectedThroughTheViewOfItsLayer)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("text");
    epKernel::Instance* shown = p.root->createVectorLayer(-1, 1);
    VectorText* text = p.text(VectorLayer::getVectorLayer(shown), "a", Point2(10, 10));
    p.end(t);
    // A view of the layer itself selects it; a view of nothing does not.
    kr::Reference<epKernel::OccurrenceRoot> view = epKernel::OccurrenceRoot::create(shown);
    ASSERT_TRUE(VectorTextUtil::addToSelectionSet(view.get(), text));
    ASSERT_EQ(view->getSelectionSet()->getNumItems(), 1);
    kr::vector<VectorText*> got;
    VectorTextUtil::getVectorTexts(view->getSelectionSet(), got);
    EXPECT_EQ(got, kr::vector<VectorText*>{text});
    // The layer is the root of this view, so the selected item must carry the view itself as its
    // occurrence, not one nested below it.
    EXPECT_EQ((*view->getSelectionSet()->getIterator())->getEntityOcc().getOccurrence(), view.get());
    kr::Reference<epKernel::OccurrenceRoot> empty = epKernel::OccurrenceRoot::create(nullptr);
    // A refusal must also leave the selection untouched, which the count on the next line checks.
    EXPECT_FALSE(VectorTextUtil::addToSelectionSet(empty.get(), text));
    EXPECT_EQ(empty->getSelectionSet()->getNumItems(), 0);
    EXPECT_FALSE(VectorTextUtil::addToSelectionSet(view.get(), nullptr));
    // The active root is kept outside this test's own objects, so it is cleared here while the
    // views still exist.
    epKernel::resetActiveOccurrenceRoot(nullptr);
}

// Joins the output images of several texts into one picture. A text without a graph has no image
// to give, so an empty list and a list of such texts both yield null, and no paint layer is made.
TEST(TextImages, TextsBecomeOneImageOnlyWhenTheyHavePixels)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("texts");
    VectorLayer* layer = p.layer();
    VectorText* a = p.text(layer, "o", Point2(10, 10), 100, 80, PaintColor(0.f, 0.f, 1.f, 1.f));
    VectorText* b = p.text(layer, "x", Point2(130, 10), 100, 80, PaintColor(0.f, 1.f, 0.f, 1.f));
    kr::Reference<VectorText> bare = VectorText::create(layer, 6);
    p.end(t);
    EXPECT_TRUE(VectorTextUtil::convertTextToImage({}).isNull());
    EXPECT_TRUE(VectorTextUtil::convertTextToImage({bare.get()}).isNull());
    EXPECT_EQ(VectorTextUtil::convertTextToPaintLayer(p.root, 0, {bare.get()}), nullptr);
    // The output images are drawn by this evaluation, and the conversion below is then compared
    // with their pixels.
    layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
    kr::TempReference<ilSmartImage> both = VectorTextUtil::convertTextToImage({a, b});
    ASSERT_FALSE(both.isNull());
    Image* ia = VectorTextUtil::getTextImage(a);
    Image* ib = VectorTextUtil::getTextImage(b);
    int blue = 0, green = 0, differ = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t c = both->GetPixel(x, y);
            // One box ends at x = 110 and the other starts at x = 130, so 120 splits the gap
            // between them. Left of it the joined image must match the first text's image, right
            // of it the second's.
            const uint32_t want = x < 120 ? pixel(ia, x, y) : pixel(ib, x, y);
            differ += c != want;
            blue += c == 0xFFFF0000u;
            green += c == 0xFF00FF00u;
        }
    EXPECT_EQ(differ, 0);
    // Two blank images would also give no differences. The counts of opaque blue and opaque green
    // prove that both texts are really in the picture.
    EXPECT_GT(blue, 20);
    EXPECT_GT(green, 20);

    // The same pixels as a new paint layer at the top of the page.
    t = p.start("paint");
    // Unlike the refused call above, this one adds a layer to the document, so it runs inside a
    // transaction.
    epKernel::Instance* made = VectorTextUtil::convertTextToPaintLayer(p.root, 0, {a, b});
    p.end(t);
    ASSERT_NE(made, nullptr);
    epIllustration::PaintLayer* paint = epIllustration::PaintLayer::getPaintLayer(made);
    ASSERT_NE(paint, nullptr);
    Image* pixels = paint->getPaintImg();
    int same = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 256; ++x)
            same += pixel(pixels, x, y) == both->GetPixel(x, y);
    // Every one of the 40960 pixels must match, the clear ones included, so the conversion may
    // neither shift the picture nor fill its background.
    EXPECT_EQ(same, 256 * 160);
}

TEST(TextImages, ThePreviewShowsTheSampleInTheFont)
{
    vptest::VectorPage p;
    epKernel::Transaction* t = p.start("font");
    kr::Reference<epIllustration::FontInfo> font = epIllustration::FontInfo::create(p.layer(), 6);
    font->setFamily(krString::IString("DejaVu Sans", krString::UTF8Encoding));
    font->setPointSize(12);
    p.end(t);
    // Filled in by the preview call with the area that the sample covers. That area need not start
    // at zero, so the loops below count from tile.x and tile.y.
    ilTile tile;
    kr::TempReference<ilSmartImage> preview = VectorTextUtil::getTextPreview(font.get(), tile);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview->getNumChans(), 4);
    // 200-pixel glyphs: far taller than the 12-point record.
    EXPECT_GT(tile.ny, 150);
    EXPECT_GT(tile.nx, 300);
    // Counts pixels that are more than half opaque. The limits here are loose lower bounds, so
    // small differences in glyph shapes do not matter.
    int ink = 0;
    for (int y = tile.y; y < tile.y + tile.ny; ++y)
        for (int x = tile.x; x < tile.x + tile.nx; ++x)
            ink += (preview->GetPixel(x, y) >> 24) > 128;
    EXPECT_GT(ink, 2000);
}

// A canvas pane as a host would derive it; nothing is drawn.
class QuietCanvas : public krUI::InteractivePane {
public:
    void initializeGL(uintptr_t) override {}
    void resizeGL(int, int) override {}
    void redrawGL() override {}
    void handleOutOfMemory(const char*) override {}
};

TEST(TextScreenPoints, CanvasPointsMapToTheScreenWithRowsFlippedAndBack)
{
    vptest::VectorPage p;
    kr::Reference<QuietCanvas> canvas(new QuietCanvas);
    krUI::QtInteractivePane qt(canvas.get(), nullptr);
    // The link has to be set in both directions: the Qt pane was built with the canvas, and the
    // canvas must know its Qt pane before a point can be mapped to the screen.
    canvas->setQtInteractivePane(&qt, &qt);
    qt.resize(200, 100);
    qt.move(30, 40);
    epCommonModel::Camera2D camera;
    // Must equal the pane's size, since the row flip expected below uses the height of 100.
    camera.setScreenSize(Point2(200, 100));
    camera.setScale(2.0);
    camera.update();
    // Asked of Qt rather than taken as (30, 40), so the expected values hold wherever the pane
    // really ends up.
    const QPoint origin = qt.mapToGlobal(QPoint(0, 0));
    for (const Point2& at : {Point2(5, 7), Point2(20.6, 3.2), Point2(0, 0)}) {
        const Point2 s = camera.toScreen(at);
        const Point2 global = VectorTextUtil::convertFromImagePointToQtScreenPoint(at, canvas.get(), &camera);
        // x and y truncated, rows counted down from the pane's top.
        EXPECT_EQ(global, Point2(origin.x() + int(s[0]), origin.y() + int(100 - 1 - s[1]))) << at[0] << "," << at[1];
        const Point2 back = VectorTextUtil::convertFromQtScreenPointToImagePoint(global, canvas.get(), &camera);
        // Truncation loses less than one screen pixel, which at a scale of 2 is less than half an
        // image unit. A smaller scale would need a wider tolerance.
        EXPECT_NEAR(back[0], at[0], 0.5) << at[0];
        EXPECT_NEAR(back[1], at[1], 0.5) << at[1];
    }
    // Without a camera or a realised pane the point stays.
    EXPECT_EQ(VectorTextUtil::convertFromImagePointToQtScreenPoint(Point2(5, 7), canvas.get(), nullptr), Point2(5, 7));
    kr::Reference<QuietCanvas> bare(new QuietCanvas);
    EXPECT_EQ(VectorTextUtil::convertFromQtScreenPointToImagePoint(Point2(5, 7), bare.get(), &camera), Point2(5, 7));
    // Locals are destroyed in reverse order, so the Qt pane goes before the canvas. Clearing the
    // link first keeps the canvas from holding a pointer to a destroyed pane.
    canvas->setQtInteractivePane(nullptr, nullptr);
}

}  // namespace
