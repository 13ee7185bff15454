// The fill tool: its fresh values, the description it makes and mirrors
// into, colour keys and their signals, undo of its values (the bias stays),
// keep-alpha given back to the description on undo, and editing a copy.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "FillToolsTestUtil.h"
#include "ToolsTestUtil.h"

using epIllustration::FillInfo;
using epIllustration::FillToolContext;
using krLinear::Point2;

namespace filltest {

// A base of its own so that its constructor can run early. Bases are built in the order they are
// listed, so fillTypes() is called before the page and before the tool member exist.
struct Types {
    Types() { fillTypes(); }
};

// A page with one paint layer, a fill tool bound to it, and a record of the tool's signals. Tests
// either set values straight away, which reach only the tool, or call begin() first, after which
// edits also reach the description.
struct Fill : Types, tooltest::Page {
    epKernel::Instance* layer = nullptr;
    kr::Reference<FillToolContext> tool = FillToolContext::create(nullptr);
    std::vector<double> added, removed;
    // Each pair is the old position followed by the new one.
    std::vector<std::pair<double, double>> moved;
    int anchors = 0, modified = 0;
    Fill()
    {
        layer = paint(root);
        // The layer is set before the signals are connected, so nothing raised by the binding
        // could end up in the records.
        tool->initialize(item(layer));
        tool->keyAddedSignal.connect(this, &Fill::onAdded);
        tool->keyRemovedSignal.connect(this, &Fill::onRemoved);
        tool->keyMovedSignal.connect(this, &Fill::onMoved);
        tool->anchorModifiedSignal.connect(this, &Fill::onAnchor);
        tool->modifiedSignal.connect(this, &Fill::onModified);
    }
    ~Fill()
    {
        // Disconnecting comes first, so that ending the tool below can no longer call the handlers
        // of a fixture being torn down.
        tool->keyAddedSignal.disconnect(this);
        tool->keyRemovedSignal.disconnect(this);
        tool->keyMovedSignal.disconnect(this);
        tool->anchorModifiedSignal.disconnect(this);
        tool->modifiedSignal.disconnect(this);
        // Covers the tests that call begin() and never end the tool themselves.
        if (tool->isActive())
            tool->end(true, true, false);
    }
    // Started inside a step of its own, so that its description exists.
    void begin()
    {
        epKernel::Transaction* t = start("begin");
        tool->setTransacting(false);
        ASSERT_TRUE(tool->start(view.get()));
        end(t);
        // The tests that follow begin() use the description without checking it again, so its
        // absence is caught here.
        ASSERT_NE(tool->getFillInfo(), nullptr);
    }
    // Runs the edits in one transaction, so everything done in f is what a single undo() takes
    // back.
    template <class F>
    void step(const char* name, F f)
    {
        epKernel::Transaction* t = start(name);
        f();
        end(t);
    }
    void onAdded(double x) { added.push_back(x); }
    void onRemoved(double x) { removed.push_back(x); }
    void onMoved(double a, double b) { moved.emplace_back(a, b); }
    void onAnchor() { ++anchors; }
    void onModified() { ++modified; }
};

// Lists the tool's key positions in index order, so a whole sequence can be compared at once: a
// key that is missing, extra or out of order fails the check.
std::vector<double> positions(const FillToolContext& tool)
{
    std::vector<double> out;
    for (int i = 0; i < tool.getColorSequenceSize(); ++i)
        out.push_back(tool.getColorSequenceIndex(i).position);
    return out;
}

// The same list read from the description. Comparing both with one expected sequence shows whether
// an edit reached the two sides.
std::vector<double> positions(const FillInfo& info)
{
    std::vector<double> out;
    for (int i = 0; i < info.getColorSequenceSize(); ++i)
        out.push_back(info.getColorSequenceIndex(i).position);
    return out;
}

}  // namespace filltest

using filltest::Fill;

TEST(FillTool, AFreshToolHasTwoClearStopsAndTheDefaultValues)
{
    Fill f;
    const FillToolContext& t = *f.tool;
    ASSERT_EQ(t.getColorSequenceSize(), 2);
    for (int i = 0; i < 2; ++i) {
        const epIllustration::ColorSequenceIndex& k = t.getColorSequenceIndex(i);
        // The two keys sit at 0 and 1, the ends of the range. Later sequences such as 0, 0.4, 1
        // are these two with a key added between them.
        EXPECT_EQ(k.position, double(i));
        EXPECT_EQ(k.color.r, 0.0f);
        EXPECT_EQ(k.color.g, 0.0f);
        EXPECT_EQ(k.color.b, 0.0f);
        EXPECT_EQ(k.color.a, 0.0f);
    }
    // Both points start at (-1, -1), which is also what the undo test expects back.
    EXPECT_EQ(t.getStartPoint(), Point2(-1, -1));
    EXPECT_EQ(t.getEndPoint(), Point2(-1, -1));
    EXPECT_EQ(t.getBiasPoint(), Point2(0.5, 0.5));
    EXPECT_EQ(t.getTolerance(), 10.0);
    EXPECT_EQ(t.getFloodFillType(), FillInfo::eFillLinear);
    EXPECT_EQ(t.getURange(), 1.0);
    EXPECT_EQ(t.getVRange(), 1.0);
    EXPECT_EQ(t.getOpacity(), 100.0);
    // The five flags are checked as one expression, so a failure tells that one of them is set but
    // not which.
    EXPECT_FALSE(t.isKeepAlpha() || t.getSampleAllLayers() || t.getUseExpand() || t.getUFlip() || t.getVFlip());
    EXPECT_EQ(t.getFillInfo(), nullptr);
    EXPECT_EQ(krString::IString(t.getOperationName()), krString::IString(u"Fill Operation"));
    EXPECT_EQ(FillToolContext::getAsFillContext(f.tool.get()), f.tool.get());
    kr::Reference<epIllustration::TransformContext> other = epIllustration::TransformContext::create(nullptr);
    // A context of another kind gives null, and so does a null argument, so callers can test the
    // result instead of the type.
    EXPECT_EQ(FillToolContext::getAsFillContext(other.get()), nullptr);
    EXPECT_EQ(FillToolContext::getAsFillContext(nullptr), nullptr);
}

TEST(FillTool, OnlyAPaintOrVectorLayerBecomesTheFillsLayer)
{
    Fill f;
    EXPECT_EQ(f.tool->getLayer(), tooltest::Page::item(f.layer));
    epKernel::Instance* folder = f.folder(f.root);
    // The tool already had a valid layer. A folder must clear it, as keeping the old one would
    // send the fill to a layer the caller has left.
    f.tool->initialize(tooltest::Page::item(folder));
    EXPECT_EQ(f.tool->getLayer(), nullptr);
}

TEST(FillTool, StartingMakesADescriptionWithTheToolsValuesAndEndingRemovesIt)
{
    // The same values are used with a texture and with a radial fill, because only some of them
    // are passed on in both cases.
    for (const bool texture : {false, true}) {
        SCOPED_TRACE(texture);
        // A new fixture for each pass, so the signal counts start from 0 again.
        Fill f;
        f.tool->setFloodFillType(texture ? FillInfo::eFillTexture : FillInfo::eFillRadial);
        f.tool->setStartPoint(Point2(3, 4));
        f.tool->setEndPoint(Point2(30, 40));
        f.tool->setTolerance(22);
        f.tool->setURange(3);
        f.tool->setOpacity(40);
        f.tool->setUFlip(true);
        f.tool->setKeepAlpha(true);
        // The new key takes its place by position between 0 and 1, giving 0, 0.4, 1.
        f.tool->addColor(0.4, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        f.tool->setBiasPoint(Point2(0.2, 0.7));
        // Without a description nothing is announced.
        EXPECT_TRUE(f.added.empty());
        EXPECT_EQ(f.modified, 0);
        // From here on there is a description. It must take over what was set on the tool before
        // it existed.
        f.begin();
        FillInfo* info = f.tool->getFillInfo();
        EXPECT_EQ(info->getContext(), static_cast<epIllustration::FillContext*>(f.tool.get()));
        EXPECT_EQ(info->getFloodFillType(), f.tool->getFloodFillType());
        EXPECT_EQ(info->getStartPoint(), Point2(3, 4));
        EXPECT_EQ(info->getEndPoint(), Point2(30, 40));
        EXPECT_EQ(info->getTolerance(), 22.0);
        EXPECT_TRUE(info->isKeepAlpha());
        EXPECT_EQ(filltest::positions(*info), (std::vector<double>{0, 0.4, 1}));
        // The texture mapping goes over only for a texture; the bias never.
        EXPECT_EQ(info->getURange(), texture ? 3.0 : 1.0);
        EXPECT_EQ(info->getOpacity(), texture ? 40.0 : 100.0);
        EXPECT_EQ(info->getUFlip(), texture);
        EXPECT_NE(info->getBiasPoint(), Point2(0.2, 0.7));
        // Later edits reach the description.
        f.step("edit", [&] {
            f.tool->setTolerance(5);
            f.tool->setSampleAllLayers(true);
        });
        EXPECT_EQ(info->getTolerance(), 5.0);
        EXPECT_TRUE(info->getSampleAllLayers());
        // Two values were changed in one step but the signal came once, and begin() itself added
        // nothing to the count.
        EXPECT_EQ(f.modified, 1);
        epKernel::Group* group = tooltest::Page::item(f.layer);
        // While the tool runs, the description is a member of the layer. This is checked first so
        // that the later inequality shows a real removal.
        ASSERT_EQ(info->getMembership(), group);
        // Ending takes the description out of the layer, so the call is wrapped in a transaction
        // like the edits.
        epKernel::Transaction* t = f.start("end");
        f.tool->end(false, true, false);
        f.end(t);
        EXPECT_EQ(f.tool->getFillInfo(), nullptr);
        EXPECT_NE(info->getMembership(), group);
    }
}

TEST(FillToolKeys, AddingAtATakenPositionRecoloursAndStillAnnounces)
{
    Fill f;
    f.begin();
    f.step("add", [&] { f.tool->addColor(0.4, PaintColor(1.0f, 0.0f, 0.0f, 1.0f)); });
    // The position is taken, so no fourth key appears: the sequence stays at three while the
    // signal has been raised twice.
    f.step("again", [&] { f.tool->addColor(0.4, PaintColor(0.0f, 0.0f, 1.0f, 1.0f)); });
    EXPECT_EQ(f.added, (std::vector<double>{0.4, 0.4}));
    EXPECT_EQ(filltest::positions(*f.tool), (std::vector<double>{0, 0.4, 1}));
    EXPECT_EQ(f.tool->getColor(1).b, 1.0f);
    EXPECT_EQ(f.tool->getFillInfo()->getColor(1).b, 1.0f);
    // Index 1 is the key at 0.4. Its red must be gone altogether, since the new colour replaces
    // the old one and is not mixed with it.
    EXPECT_EQ(f.tool->getFillInfo()->getColor(1).r, 0.0f);
}

TEST(FillToolKeys, MovingByPositionRaisesTheAnchorSignalAndByIndexNothing)
{
    Fill f;
    f.begin();
    f.step("add", [&] { f.tool->addColor(0.4, PaintColor(1.0f, 0.0f, 0.0f, 1.0f)); });
    // The type of the first argument picks the overload: the integer 1 is an index, while 0.3 in
    // the next move is a position. Writing 1.0 here would address the key at the end instead.
    f.step("by index", [&] { EXPECT_TRUE(f.tool->moveColor(1, 0.3)); });
    EXPECT_EQ(f.anchors, 0);
    // Finds the key at 0.3, where the move by index has just put it, and takes it to 0.7.
    f.step("by position", [&] { EXPECT_TRUE(f.tool->moveColor(0.3, 0.7)); });
    EXPECT_EQ(f.anchors, 1);
    EXPECT_EQ(filltest::positions(*f.tool), (std::vector<double>{0, 0.7, 1}));
    EXPECT_EQ(filltest::positions(*f.tool->getFillInfo()), (std::vector<double>{0, 0.7, 1}));
    // Missing keys and the first key are refused by both sequences.
    f.step("refused", [&] {
        // 0 is the first key, which has to stay, and there is no key at 0.55. The removal at 0.7
        // succeeds, so the refusals concern those keys and not the whole step.
        EXPECT_FALSE(f.tool->removeColor(0));
        EXPECT_FALSE(f.tool->removeColor(0.55));
        EXPECT_FALSE(f.tool->changeColor(0.55, PaintColor(1.0f, 1.0f, 1.0f, 1.0f)));
        EXPECT_TRUE(f.tool->removeColor(0.7));
    });
    EXPECT_EQ(filltest::positions(*f.tool), (std::vector<double>{0, 1}));
    EXPECT_EQ(filltest::positions(*f.tool->getFillInfo()), (std::vector<double>{0, 1}));
}

TEST(FillToolUndo, UndoRestoresPointsAndStopsButNotTheBias)
{
    Fill f;
    f.begin();
    f.step("edit", [&] {
        f.tool->setStartPoint(Point2(10, 10));
        f.tool->setEndPoint(Point2(90, 10));
        f.tool->addColor(0.25, PaintColor(0.0f, 1.0f, 0.0f, 1.0f));
        // Set in the same step as the other values, so that its survival after the undo cannot be
        // put down to a separate step.
        f.tool->setBiasPoint(Point2(0.1, 0.9));
        f.tool->setFloodFillType(FillInfo::eFillRadial);
    });
    // One undo reverts the points, the added key and the fill type together; the bias keeps its
    // 0.1, 0.9.
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(f.tool->getStartPoint(), Point2(-1, -1));
    EXPECT_EQ(f.tool->getEndPoint(), Point2(-1, -1));
    EXPECT_EQ(filltest::positions(*f.tool), (std::vector<double>{0, 1}));
    EXPECT_EQ(f.tool->getFloodFillType(), FillInfo::eFillLinear);
    EXPECT_EQ(f.tool->getBiasPoint(), Point2(0.1, 0.9));
    ASSERT_TRUE(f.redo());
    EXPECT_EQ(f.tool->getStartPoint(), Point2(10, 10));
    EXPECT_EQ(filltest::positions(*f.tool), (std::vector<double>{0, 0.25, 1}));
}

TEST(FillToolUndo, AnUnchangedStartPointRecordsNothingAndAnUnchangedEndPointDoes)
{
    Fill f;
    epKernel::Transaction* t = f.start("same");
    // The start point has to come first. Once the end point has made a record, hasTxnBulletins()
    // is true whatever the start point did.
    f.tool->setStartPoint(Point2(-1, -1));
    EXPECT_FALSE(f.tool->hasTxnBulletins());
    f.tool->setEndPoint(Point2(-1, -1));
    EXPECT_TRUE(f.tool->hasTxnBulletins());
    f.end(t);
    // An unchanged mode is recorded and changes nothing.
    t = f.start("mode");
    // Linear is what a fresh tool already has, so this sets the mode to its present value.
    f.tool->setFloodFillType(FillInfo::eFillLinear);
    EXPECT_TRUE(f.tool->hasTxnBulletins());
    f.end(t);
}

// The description keeps no undo record of keep-alpha; the tool gives its
// restored value back.
TEST(FillToolUndo, UndoGivesTheDescriptionItsKeepAlphaBack)
{
    Fill f;
    f.begin();
    f.step("keep", [&] { f.tool->setKeepAlpha(true); });
    // Without this check the test could pass on a description that never received the value and
    // was false all along.
    ASSERT_TRUE(f.tool->getFillInfo()->isKeepAlpha());
    ASSERT_TRUE(f.undo());
    EXPECT_FALSE(f.tool->isKeepAlpha());
    EXPECT_FALSE(f.tool->getFillInfo()->isKeepAlpha());
    ASSERT_TRUE(f.redo());
    EXPECT_TRUE(f.tool->getFillInfo()->isKeepAlpha());
}

// The stop-modified signal a colour bar listens to is the one the
// description's undo raises for a moved key.
TEST(FillToolUndo, UndoOfAMovedKeyRaisesTheStopModifiedSignal)
{
    Fill f;
    f.begin();
    f.step("add", [&] { f.tool->addColor(0.4, PaintColor(1.0f, 0.0f, 0.0f, 1.0f)); });
    // Moves the key at index 1 from 0.4 to 0.6.
    f.step("move", [&] { f.tool->moveColor(1, 0.6); });
    // Drops what the edits recorded, so the single entry expected below can only come from the
    // undo.
    f.moved.clear();
    ASSERT_TRUE(f.undo());
    ASSERT_EQ(f.moved.size(), 1u);
    // The undo reports the way back: from 0.6, where the key was, to 0.4.
    EXPECT_EQ(f.moved[0].first, 0.6);
    EXPECT_EQ(f.moved[0].second, 0.4);
}

TEST(FillToolDescription, AdoptingTakesTheValuesAndKeepingDataEditsACopy)
{
    Fill f;
    f.begin();
    // Kept because the tool changes to another description later on, and both are compared then.
    FillInfo* first = f.tool->getFillInfo();
    f.step("first", [&] {
        f.tool->setStartPoint(Point2(5, 6));
        f.tool->addColor(0.5, PaintColor(1.0f, 1.0f, 0.0f, 1.0f));
    });
    // A second tool adopts the first description.
    kr::Reference<FillToolContext> other = FillToolContext::create(nullptr);
    other->initialize(tooltest::Page::item(f.layer));
    // Adopting works the other way round from starting: the values go from the description into
    // the tool.
    f.step("adopt", [&] { other->setFillInfo(first); });
    EXPECT_TRUE(other->hasFillInfo());
    EXPECT_EQ(other->getStartPoint(), Point2(5, 6));
    EXPECT_EQ(filltest::positions(*other), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(other->getBiasPoint(), Point2(0.5, 0.5));
    // Keeping the data: the copy takes the edits, the first keeps its own.
    f.step("copy", [&] {
        // The order matters. The flag comes first, then setupFillEntities() makes the copy, and
        // only then is the start point set, so that (50, 60) lands in the copy while the first
        // description keeps (5, 6).
        f.tool->setKeepFillData(true);
        f.tool->setupFillEntities();
        f.tool->setStartPoint(Point2(50, 60));
    });
    FillInfo* copy = f.tool->getFillInfo();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first);
    EXPECT_EQ(copy->getStartPoint(), Point2(50, 60));
    EXPECT_EQ(first->getStartPoint(), Point2(5, 6));
    // The key at 0.5 was added before the copy was made, so it must have been carried over.
    EXPECT_EQ(filltest::positions(*copy), (std::vector<double>{0, 0.5, 1}));
    // Ending with keep-fill-data leaves the copy in the layer.
    epKernel::Transaction* t = f.start("end");
    // The same call removed the description in the earlier test. What differs here is the
    // keep-fill-data flag, which leaves it in the layer.
    f.tool->end(false, true, false);
    f.end(t);
    EXPECT_EQ(copy->getMembership(), tooltest::Page::item(f.layer));
    // Null is a valid argument and lets go of the adopted description.
    f.step("none", [&] { other->setFillInfo(nullptr); });
    EXPECT_FALSE(other->hasFillInfo());
}
