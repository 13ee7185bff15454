// The text tools as the text manipulator sees them: the views forward to
// the tools and pass the tools' change signals on.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/Tools/TextToolViews.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"

using namespace epIllustration;
using krLinear::Point;
using krLinear::Point2;

namespace {

// Checks that the views handed to the text manipulator forward each call to the tool behind them
// and repeat its signals. Calls go in through the view and are read back from the tool or the
// text, while this receiver notes the modes and counts the modifications. Both tests start the
// tool first and end it last.
struct Seen : krRTB::SignalClient {
    std::vector<int> modes;
    int modified = 0;
    void mode(int m) { modes.push_back(m); }
    void hit() { ++modified; }
};

}  // namespace

TEST(TextToolView, ModesStringsAndTheTextPassThrough)
{
    texttest::TextPage p;
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    ASSERT_TRUE(tool->start(p.view.get()));
    TextTool* view = tool->getTextTool();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getOperation(), tool.get());
    Seen seen;
    view->operationModeSignal.connect(&seen, &Seen::mode);
    view->modifiedSignal.connect(&seen, &Seen::hit);
    view->setOperationMode(TextTool::eInput);
    EXPECT_EQ(view->getOperationMode(), 1);
    // The view's mode signal carries the same number that the getter returns, and one change sends
    // it once.
    EXPECT_EQ(seen.modes, std::vector<int>{1});
    VectorText* t = tool->createText(Point2(5, 5));
    view->setVectorText(t);
    EXPECT_EQ(tool->getVectorText(), t);
    // Setting the text through the view also makes it the only selected one, which the tool's own
    // setter leaves to a separate call.
    EXPECT_EQ(tool->getSelectedVectorText(), kr::vector<VectorText*>{t});
    view->setString(QStringLiteral("Hi"));
    EXPECT_EQ(view->getString(), QStringLiteral("Hi"));
    // Only the new string counts as a modification; taking up the text before it sent none.
    EXPECT_EQ(seen.modified, 1);
    EXPECT_EQ(view->getFont().family(), QStringLiteral("Tahoma"));
    // Corner 3 of the 10 by 10 box at (5, 5) is (5, 15). The view gives it as a point in space
    // with z = 0.
    EXPECT_EQ(view->getSeedPoint(), Point(5, 15, 0));
    EXPECT_EQ(view->apply("Input text session commit"), 1);
    EXPECT_FALSE(view->isUndoing());
    view->removeText();
    EXPECT_EQ(tool->getVectorText(), nullptr);
    EXPECT_EQ(t->getMembership(), nullptr) << "out of its layer";
    tool->end(false, false, false);
}

TEST(TextToolView, TheTransformViewMovesCornersPivotAndTexts)
{
    texttest::TextPage p;
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    ASSERT_TRUE(tool->start(p.view.get()));
    VectorText* t = p.text("ab", 12, Point2(0, 0), 20, 10);
    TextTool* view = tool->getTextTool();
    view->setVectorText(t);
    TextTransformTool* xf = view->getTransformContext();
    ASSERT_NE(xf, nullptr);
    EXPECT_EQ(xf->getVectorTextContext(), view);
    EXPECT_EQ(xf->getActiveVectorText(), t);
    xf->setCornerPoint(2, Point(20, 10, 0));
    EXPECT_EQ(xf->getCornerPoint(2), Point(20, 10, 0));
    Seen seen;
    // Connected after the corner was set, so the count below covers the two pivot calls alone.
    xf->modifiedSignal.connect(&seen, &Seen::hit);
    xf->setPivot(Point(10, 5, 0));
    xf->setPivot(Point(10, 5, 0));
    EXPECT_EQ(seen.modified, 1) << "only a moved pivot tells";
    EXPECT_EQ(xf->getPivot(), Point(10, 5, 0));
    xf->translate(3, 4);
    // No turn came before, so corner 0 moves from the origin by exactly the step, and the rotation
    // stays 0.
    EXPECT_EQ(t->getCorner(VectorText::eCorner0), Point2(3, 4));
    EXPECT_DOUBLE_EQ(xf->getRotation(), 0);
    tool->end(false, false, false);
}
