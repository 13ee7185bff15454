// The text tool and its transform child on a real vector layer: fonts of
// new and edited texts, the mode and its undo, and the child's turn, font
// scaling and corner points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"
#include "Kernel/DataModel/Occurrence.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/Transactions.h"

using epIllustration::FontInfo;
using epIllustration::TextTransformContext;
using epIllustration::VectorText;
using epIllustration::VectorTextContext;
using krLinear::Point2;
using krLinear::Vector2;

namespace {

// Exercises the text tool and its transform child on a page with one vector layer, comparing
// results with values worked out by hand. A started tool is bound to the page's view and ended
// with the scope. Most transform tests first make a text both edited and selected, then turn, move
// or scale it through the child and read the text back. Where undo matters, apply closes one step
// before the next begins, so that undo takes back a known part. Signal counters are connected
// late, after the set-up, so they count only what the test is about.
std::string utf8(const krString::IString& s) { return std::string(s.asUTF8()); }

// Holds the page by reference, so the page has to be declared first and outlive it. The child is a
// plain pointer obtained from the tool, which the reference beside it keeps. A failed start is
// reported with EXPECT because gtest's ASSERT macros return from the function and can't be used in
// a constructor.
struct Started {
    texttest::TextPage& page;
    kr::Reference<VectorTextContext> tool;
    TextTransformContext* xf;
    explicit Started(texttest::TextPage& p) : page(p), tool(VectorTextContext::create(p.layer, nullptr))
    {
        xf = tool->getTransformContext();
        EXPECT_TRUE(tool->start(p.view.get()));
    }
    ~Started()
    {
        // Ending is skipped for a tool that is no longer active, so a test may end it early.
        if (tool->isActive())
            tool->end(false, false, false);
    }
    // Makes the text the edited and only selected text.
    void edit(VectorText* text)
    {
        tool->setVectorText(text);
        tool->setSelectedVectorText({text});
    }
};

}  // namespace

TEST(TextTransform, TurnsStayInTheHalfOpenCircleAndHugeStoredTurnsEnd)
{
    texttest::TextPage p;
    Started s(p);
    // 190 lies past the upper end and becomes 190 - 360 = -170. The next turn adds up to -370,
    // which comes back as -10. 180 itself is outside the range, so setting it gives -180.
    s.xf->rotate(190);
    EXPECT_DOUBLE_EQ(s.xf->getRotation(), -170);
    s.xf->rotate(-200);
    EXPECT_DOUBLE_EQ(s.xf->getRotation(), -10);
    s.xf->setRotation(180);
    EXPECT_DOUBLE_EQ(s.xf->getRotation(), -180);
    // Stored turns come from the texts and may be anything.
    // Stored turns come from the texts and may be anything; a huge one
    // swallows the small turn.
    struct Case {
        // Near 1e18 neighbouring doubles are 128 apart, so adding 0.5 changes nothing, and at
        // 1e300 the same holds for 10. What remains is the stored angle without its whole turns.
        // An infinite stored turn counts as zero, which leaves just the 10.
        double stored, turn, expected;
    } cases[] = {{1e300, 10, std::fmod(1e300, 360.0)},
                 {std::numeric_limits<double>::infinity(), 10, 10},
                 {-1e18, 0.5, std::fmod(-1e18, 360.0)}};
    for (const Case& c : cases) {
        VectorText* t = p.text("a", 12, Point2(0, 0), 20, 20);
        t->setXformRotate(c.stored);
        // The stored turn has to be set before the text becomes the edited one, as the child's
        // rotation then continues from it.
        s.edit(t);
        s.xf->rotate(c.turn);
        const double r = s.xf->getRotation();
        EXPECT_TRUE(r >= -180 && r < 180) << c.stored;
        // fmod keeps the sign of its first operand and stays within one turn of zero, so a single
        // fold is enough to reach the range. For -1e18 it gives -280, which becomes 80.
        const double e = c.expected >= 180 ? c.expected - 360 : c.expected < -180 ? c.expected + 360 : c.expected;
        EXPECT_NEAR(r, e, 1e-6) << c.stored;
    }
}

// The pivot is put on corner 0, so a turn leaves that corner in place and each expected position
// can be worked out by hand.
TEST(TextTransform, TurnsAndMovesTheSelectedTextsAboutThePivot)
{
    texttest::TextPage p;
    Started s(p);
    VectorText* t = p.text("ab", 12, Point2(10, 0), 20, 10);
    s.edit(t);
    texttest::Counter changed;
    // Connected after edit, so signals sent while the text is taken up don't enter the count.
    s.xf->textTransformChanged.connect(&changed, &texttest::Counter::hit);
    s.xf->setPivot(Point2(10, 0));
    EXPECT_EQ(changed.count, 1);
    s.xf->setPivot(Point2(10, 0));
    EXPECT_EQ(changed.count, 1) << "the same pivot again is no change";
    s.xf->rotate(90);
    // Corner 1 starts at (30, 0), which is (20, 0) from the pivot. A quarter turn makes that (0,
    // 20), so the corner ends at (10, 20).
    EXPECT_NEAR(t->getCorner(VectorText::eCorner1)[0], 10, 1e-4);
    EXPECT_NEAR(t->getCorner(VectorText::eCorner1)[1], 20, 1e-4);
    EXPECT_DOUBLE_EQ(t->getXformRotate(), 90);
    s.xf->translate(Vector2(5, -3));
    EXPECT_NEAR(t->getCorner(VectorText::eCorner0)[0], 15, 1e-4);
    EXPECT_NEAR(t->getCorner(VectorText::eCorner0)[1], -3, 1e-4);
    // The move adds the same (5, -3) to the pivot as to the text. Without that, the next turn
    // would go about the place the text has left.
    EXPECT_EQ(t->getXformPivot(), Point2(15, -3)) << "the pivot travels with the text";
    s.xf->rotate(0);
    s.xf->translate(Vector2(0, 0));
    EXPECT_EQ(changed.count, 4) << "pivot, turn, move (pivot and move): zero steps say nothing";
}

// The size is kept within 10 to 512 points, and the result goes to the tool's font as well as to
// the font of the selected text.
TEST(TextTransform, FontScalingClampsToTheLimitsAndFitsTheBoxes)
{
    texttest::TextPage p;
    Started s(p);
    VectorText* t = p.text("Hello", 12, Point2(0, 0), 10, 10);
    s.edit(t);
    struct Case {
        double factor, expected;
    } cases[] = {{0.5, 10}, {100, 512}, {0.0, 10}, {-3, 10}, {std::nan(""), 10}, {1.5, 18}};
    for (const Case& c : cases) {
        // Set back to 12 for each case, since the factor applies to the current size and the cases
        // would otherwise build on each other.
        s.tool->getFontInfo()->setPointSize(12);
        s.xf->scaleFont(c.factor, VectorText::eResizeKeepCorner0);
        EXPECT_DOUBLE_EQ(s.tool->getFontInfo()->getPointSize(), c.expected) << c.factor;
        EXPECT_DOUBLE_EQ(t->getFontInfo()->getPointSize(), c.expected) << c.factor;
    }
    // The box fits the string at the new size, corner 0 kept.
    const double wide = t->getWidth();
    s.tool->getFontInfo()->setPointSize(12);
    s.xf->scaleFont(4, VectorText::eResizeKeepCorner0);
    // wide / 18 * 12 estimates the width at 12 points. The new size is 48, four times as large, so
    // the box should be about four times as wide. Asking for more than three leaves room for text
    // widths that don't grow exactly in proportion.
    EXPECT_GT(t->getWidth(), 3 * wide / 18 * 12);
    EXPECT_EQ(t->getCorner(VectorText::eCorner0), Point2(0, 0));
}

TEST(TextTransform, AFactorOfOneChangesNothingYetRecordsTheTool)
{
    texttest::TextPage p;
    Started s(p);
    VectorText* t = p.text("Hi", 12, Point2(0, 0), 10, 10);
    s.edit(t);
    s.tool->getFontInfo()->setPointSize(12);
    // Applied first, so the edits made so far form a step of their own and the bulletin looked at
    // below comes from the scaling.
    ASSERT_EQ(s.tool->apply(s.tool->getOperationName()), 1);
    texttest::Counter changed;
    s.xf->textTransformChanged.connect(&changed, &texttest::Counter::hit);
    const double w = t->getWidth();
    s.xf->scaleFont(1, VectorText::eResizeKeepCorner0);
    EXPECT_DOUBLE_EQ(s.tool->getFontInfo()->getPointSize(), 12);
    EXPECT_DOUBLE_EQ(t->getWidth(), w);
    // Neither size, width nor signal shows that the call took place.
    EXPECT_EQ(changed.count, 0);
    epKernel::Bulletin* b = s.xf->getLastBulletin();
    ASSERT_NE(b, nullptr);
    // The child's latest bulletin belongs to the transaction that is active now, so the call
    // recorded the child even though no value differs.
    EXPECT_EQ(b->getTransaction(), epKernel::TransactedObject::getActiveTxn());
}

TEST(TextTransform, CornerPointsLiveFromStartToEnd)
{
    texttest::TextPage p;
    // Counted before the start and compared as a difference, so the test doesn't depend on the
    // layer being free of points.
    const int before = p.pointsInLayer();
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    TextTransformContext* xf = tool->getTransformContext();
    // The child exists as soon as the tool is created, but its corners don't, so callers must
    // expect null before the start.
    EXPECT_EQ(xf->getCorner(VectorText::eCorner0), nullptr);
    ASSERT_TRUE(tool->start(p.view.get()));
    EXPECT_EQ(p.pointsInLayer(), before + 4);
    for (int i = 0; i < 4; ++i) {
        epCommonModel::Point3d* c = xf->getCorner(static_cast<VectorText::ETextCorner>(i));
        ASSERT_NE(c, nullptr);
        // The corner points are helpers and not content: transient and invisible, although they
        // sit in the layer while the tool runs.
        EXPECT_TRUE(c->isTransient());
        EXPECT_FALSE(c->isVisible());
    }
    // 4 is one past the last corner. The pointer getter answers null and the point getter the
    // origin, so (0, 0) from the latter doesn't prove that a corner is there.
    EXPECT_EQ(xf->getCorner(static_cast<VectorText::ETextCorner>(4)), nullptr);
    EXPECT_EQ(xf->getCornerPoint2(static_cast<VectorText::ETextCorner>(4)), Point2(0, 0));
    tool->end(false, false, false);
    // Ending takes all four out again, and the child also lets go of its selected texts.
    EXPECT_EQ(p.pointsInLayer(), before);
    EXPECT_EQ(xf->getCorner(VectorText::eCorner2), nullptr);
    EXPECT_TRUE(xf->getSelectedVectorText().empty());
    // Without a layer there is nowhere to keep them.
    kr::Reference<VectorTextContext> loose = VectorTextContext::create(nullptr, nullptr);
    // Starting succeeds without a layer. It is the later calls that have to cope: corners are null
    // and createText returns null instead of a text.
    ASSERT_TRUE(loose->start(p.view.get()));
    EXPECT_EQ(loose->getTransformContext()->getCorner(VectorText::eCorner1), nullptr);
    EXPECT_EQ(loose->createText(Point2(0, 0)), nullptr);
    loose->end(false, false, false);
}

TEST(TextTransform, UndoBringsBackTheTurnAndTellsTheHandles)
{
    texttest::TextPage p;
    Started s(p);
    VectorText* t = p.text("ab", 12, Point2(0, 0), 20, 10);
    s.edit(t);
    // Closes the making and selecting of the text as one step. The undo below then takes back only
    // the turn and the pivot, and the text stays edited.
    ASSERT_EQ(s.tool->apply(s.tool->getOperationName()), 1);
    s.xf->rotate(30);
    s.xf->setPivot(Point2(4, 4));
    ASSERT_EQ(s.tool->apply(s.tool->getOperationName()), 1);
    texttest::Counter changed;
    s.xf->textTransformChanged.connect(&changed, &texttest::Counter::hit);
    ASSERT_TRUE(s.tool->undo());
    EXPECT_DOUBLE_EQ(s.xf->getRotation(), 0);
    EXPECT_EQ(s.xf->getPivot(), Point2(0, 0));
    // At least one signal is asked for and not an exact number, as turn and pivot both come back
    // in the same undo.
    EXPECT_GE(changed.count, 1);
}

// The tool is never started here: its font, mode, names and links to the child can all be read
// straight after creation.
TEST(VectorTextTool, ANewToolHasItsOwnFontAndNoText)
{
    texttest::TextPage p;
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    EXPECT_EQ(utf8(tool->getFont()), "Tahoma");
    EXPECT_DOUBLE_EQ(tool->getFontPointSize(), 30);
    EXPECT_EQ(tool->getTextOperationMode(), VectorTextContext::eModeNone);
    EXPECT_EQ(utf8(tool->getString()), "");
    EXPECT_EQ(tool->getSeedPoint(), Point2(0, 0));
    EXPECT_EQ(utf8(krString::IString(tool->getOperationName())), "VectorText Operation");
    EXPECT_EQ(utf8(krString::IString(tool->getTransformContext()->getOperationName())), "Text Transform Operation");
    EXPECT_EQ(tool->getTransformContext()->getVectorTextContext(), tool.get());
    // The cast looks at the operation it is given. It answers null for the child and doesn't step
    // up to the text tool that the child belongs to.
    EXPECT_EQ(VectorTextContext::getAsVectorTextContext(tool->getTransformContext()), nullptr);
    EXPECT_EQ(tool->getTransformContext()->getVectorLayer(), p.layer);
}

TEST(VectorTextTool, NewTextsTakeACopyOfTheToolsFont)
{
    texttest::TextPage p;
    Started s(p);
    // Set before the text is created, since the font is copied at creation. That is how the text
    // gets its 24 points.
    s.tool->setFontPointSize(24);
    VectorText* t = s.tool->createText(Point2(100, 50));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getMembership(), p.layer);
    EXPECT_EQ(t->getCorner(VectorText::eCorner0), Point2(100, 50));
    EXPECT_DOUBLE_EQ(t->getWidth(), 10);
    EXPECT_DOUBLE_EQ(t->getHeight(), 10);
    FontInfo* own = t->getFontInfo().get();
    ASSERT_NE(own, nullptr);
    // A separate object in the layer, so later changes to the tool's font can't reach texts that
    // are already there.
    EXPECT_NE(own, s.tool->getFontInfo());
    EXPECT_EQ(own->getMembership(), p.layer);
    EXPECT_EQ(utf8(own->getFamily()), "Tahoma");
    EXPECT_DOUBLE_EQ(own->getPointSize(), 24);
    // Creating a text doesn't make it the edited one. Until setVectorText is called, the setters
    // reach the tool's own font alone.
    s.tool->setBold(true);
    EXPECT_FALSE(own->getBold()) << "not the edited text";
    s.tool->setVectorText(t);
    // The seed is corner 3 of the edited text. The new box is 10 high with corner 0 at (100, 50),
    // which puts corner 3 at (100, 60).
    EXPECT_EQ(s.tool->getSeedPoint(), Point2(100, 60));
    s.tool->setItalic(true);
    EXPECT_TRUE(own->getItalic());
}

TEST(VectorTextTool, FontSettersTellOnceAndFitTheEditedText)
{
    texttest::TextPage p;
    Started s(p);
    texttest::Counter font;
    s.tool->fontChanged.connect(&font, &texttest::Counter::hit);
    s.tool->setBold(true);
    EXPECT_EQ(font.count, 1);
    EXPECT_TRUE(s.tool->getFontInfo()->getBold());

    VectorText* t = s.tool->createText(Point2(0, 0));
    s.tool->setVectorText(t);
    // Changing the string refits the box, which starts out 10 wide. Neither this nor taking up the
    // text sends fontChanged, or the count of 2 further down would be higher.
    s.tool->setString(krString::IString("Hello there", krString::UTF8Encoding));
    EXPECT_EQ(utf8(s.tool->getString()), "Hello there");
    const double w = t->getWidth();
    EXPECT_GT(w, 10) << "the box fits the string";
    EXPECT_EQ(t->getCorner(VectorText::eCorner3), Point2(0, 10)) << "fitted about corner 3, the seed";
    // Cleared so that the flag read below can only come from the size change. The same is done
    // before the colour change.
    t->setDirty(VectorText::eDirtyNone);
    s.tool->setFontPointSize(60);
    EXPECT_EQ(font.count, 2);
    EXPECT_EQ(t->getDirty(), VectorText::eDirtyContent);
    EXPECT_GT(t->getWidth(), w);
    EXPECT_DOUBLE_EQ(s.tool->getFontPointSize(), 60);

    t->setDirty(VectorText::eDirtyNone);
    const double wide = t->getWidth();
    s.tool->setFontColor(PaintColor(1.f, 0.f, 0.f, 1.f));
    EXPECT_EQ(font.count, 2) << "colour says nothing";
    // Colour doesn't affect the measured size, so the text is marked for visibility and not for
    // content, and the box keeps its width.
    EXPECT_EQ(t->getDirty(), VectorText::eDirtyVisibility);
    EXPECT_DOUBLE_EQ(t->getWidth(), wide);
    EXPECT_FLOAT_EQ(s.tool->getFontColor().r, 1.f);
    EXPECT_FLOAT_EQ(s.tool->getFontInfo()->getColor().r, 1.f);
}

TEST(VectorTextTool, UndoingAModeChangeTellsTheOldModeAndClearsTheSelection)
{
    texttest::TextPage p;
    Started s(p);
    VectorText* t = s.tool->createText(Point2(0, 0));
    s.tool->setVectorText(t);
    s.tool->setTextOperationMode(VectorTextContext::eModeInput);
    // Each mode is applied as a step of its own, so one undo goes from transform back to input and
    // not past both.
    ASSERT_EQ(s.tool->apply(s.tool->getOperationName()), 1);
    s.tool->setTextOperationMode(VectorTextContext::eModeTransform);
    ASSERT_EQ(s.tool->apply(s.tool->getOperationName()), 1);
    epKernel::SelectionSet* selection = p.view->getSelectionSet();
    // The text is put into the view's selection by hand, so that there is something for the undo
    // to clear.
    kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(nullptr, t), kr::Reference<epKernel::SelectionSubItem>()));
    selection->insert(item.get());
    texttest::Counter mode;
    s.tool->modeChanged.connect(&mode, &texttest::Counter::hitWith);
    ASSERT_TRUE(s.tool->undo());
    EXPECT_EQ(s.tool->getTextOperationMode(), VectorTextContext::eModeInput);
    EXPECT_EQ(mode.count, 1);
    // The signal carries the mode as a number: 1 is input and 2 is transform. The receiver is told
    // the mode that is now in force, not the one left.
    EXPECT_EQ(mode.last, 1);
    EXPECT_TRUE(selection->isEmpty());
    // Redo returns to the transform mode with the text selected alone.
    ASSERT_TRUE(s.tool->redo());
    EXPECT_EQ(mode.last, 2);
    EXPECT_EQ(selection->getNumItems(), 1);
    // Setting the same mode still records and tells.
    s.tool->setTextOperationMode(VectorTextContext::eModeTransform);
    // Three signals in all: one each from the undo, the redo and this call.
    EXPECT_EQ(mode.count, 3);
}

TEST(VectorTextTool, ATextDestroyedElsewhereIsForgotten)
{
    texttest::TextPage p;
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    // Made without a layer, so this reference is what keeps the text alive.
    kr::Reference<VectorText> t = VectorText::create(nullptr, 0);
    tool->setVectorText(t.get());
    EXPECT_EQ(tool->getVectorText(), t.get());
    // Dropping the reference destroys the text, which shows that the tool doesn't own the text it
    // edits. It must notice the loss itself, or getVectorText would return a dangling pointer.
    t = kr::Reference<VectorText>();
    EXPECT_EQ(tool->getVectorText(), nullptr);
    EXPECT_EQ(utf8(tool->getFont()), "Tahoma") << "back on the tool's font";
}

TEST(VectorTextTool, ThePreviewIsAThumbnailOfTheRequestedSize)
{
    texttest::TextPage p;
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    // Works on a tool that was not started and has no edited text.
    kr::TempReference<ilImage> preview = tool->getTextPreview(64, 32);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview->getWidth(), 64);
    EXPECT_EQ(preview->getHeight(), 32);
}

TEST(VectorTextTool, TheOutlineIsOneListOfFreeCurvesPerLoop)
{
    texttest::TextPage p;
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    // The number of loops depends on the font, which the page's helper sets to DejaVu Sans.
    VectorText* t = p.text("Hi", 40, Point2(0, 0), 200, 80);
    auto loops = tool->getTextOutline(t);
    // H has one contour, i two (stem and dot).
    ASSERT_EQ(loops.size(), 3u);
    for (const auto& loop : loops) {
        ASSERT_FALSE(loop.empty());
        for (const auto& curve : loop) {
            ASSERT_FALSE(curve.isNull());
            // The curves belong to no layer, so asking for an outline adds nothing to the
            // document. A null text gives an empty list.
            EXPECT_EQ(curve->getMembership(), nullptr);
        }
    }
    EXPECT_TRUE(tool->getTextOutline(nullptr).empty());
}
