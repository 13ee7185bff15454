// The vector selection tool: the layer's old-curve flag held off while any
// such tool lives, the selection kept on a normal end and emptied on an
// abort or an undo, the undo/redo signal, segment queries on a selection
// of whole curves, subordinate entities and curve updates.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "Kernel/DataModel/SelectionSet.h"

using epIllustration::KCurveILStrokeContext;
using epIllustration::VectorSelectContext;
using cttest::Point2;

namespace {

struct SelectPage : cttest::VectorPage {
    epCommonModel::KCurveOperator* op = nullptr;
    int signals = 0;
    struct Listener : krRTB::SignalClient {
        SelectPage* page = nullptr;
        void undone() { ++page->signals; }
    } listener;
    SelectPage()
    {
        listener.page = this;
        kr::Reference<KCurveILStrokeContext> pen = KCurveILStrokeContext::create(nullptr, layer);
        EXPECT_TRUE(pen->start(view.get()));
        cttest::penStroke(*pen, 60, [](double t) { return cttest::line(t, 150); });
        op = pen->getOperator();
        pen->end(false, false, false);
    }
    bool oldCurveFlag() const
    {
        auto* c = dynamic_cast<epCommonModel::CMEvaluationContext*>(layer->getEvaluationContext(nullptr, nullptr));
        return c && c->getKCurveInfo()->getOldCurveCompatible();
    }
    void selectCurve()
    {
        kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(view.get(), op->getFirstNurbs()),
            kr::Reference<epKernel::SelectionSubItem>()));
        view->getSelectionSet()->insert(item.get());
    }
};

}  // namespace

// Tools of one layer may end in any order: the flag comes back only when
// the last one goes, as it was before the first.
TEST(VectorSelectTool, TheOldCurveFlagIsHeldOffWhileAnyToolLives)
{
    SelectPage p;
    ASSERT_TRUE(p.oldCurveFlag());
    kr::Reference<VectorSelectContext> first = VectorSelectContext::create(nullptr, p.layer);
    EXPECT_FALSE(p.oldCurveFlag());
    kr::Reference<VectorSelectContext> second = VectorSelectContext::create(nullptr, p.layer);
    first = kr::Reference<VectorSelectContext>();
    EXPECT_FALSE(p.oldCurveFlag());
    second = kr::Reference<VectorSelectContext>();
    EXPECT_TRUE(p.oldCurveFlag());
    // Without a layer nothing is held.
    kr::Reference<VectorSelectContext> none = VectorSelectContext::create(nullptr, nullptr);
    EXPECT_TRUE(p.oldCurveFlag());
    EXPECT_EQ(VectorSelectContext::getAsVectorSelectContext(none.get()), none.get());
    EXPECT_EQ(std::u16string(none->getOperationName().asWChar()), u"Vector Select Operation");
}

TEST(VectorSelectTool, ANormalEndKeepsTheSelectionAndAnAbortEmptiesIt)
{
    SelectPage p;
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    ASSERT_TRUE(tool->start(p.view.get()));
    p.selectCurve();
    tool->end(false, false, false);
    EXPECT_EQ(p.view->getSelectionSet()->getNumItems(), 1);
    ASSERT_TRUE(tool->start(p.view.get()));
    tool->end(true, false, false);
    EXPECT_TRUE(p.view->getSelectionSet()->isEmpty());
}

TEST(VectorSelectTool, UndoAndRedoSignalOnceEachAndEmptyTheSelection)
{
    SelectPage p;
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    tool->undoRedoSignal.connect(&p.listener, &SelectPage::Listener::undone);
    ASSERT_TRUE(tool->start(p.view.get()));
    tool->setOperator(p.op);
    ASSERT_EQ(tool->apply(krString::intern_dynamic(u"pick")), 1);
    p.selectCurve();
    ASSERT_TRUE(tool->undo());
    EXPECT_EQ(p.signals, 1);
    EXPECT_EQ(tool->getOperator(), nullptr);
    EXPECT_TRUE(p.view->getSelectionSet()->isEmpty());
    ASSERT_TRUE(tool->redo());
    EXPECT_EQ(p.signals, 2);
    EXPECT_EQ(tool->getOperator(), p.op);
    tool->end(false, false, false);
}

TEST(VectorSelectTool, SegmentsAndSubordinatesAndCurveUpdates)
{
    SelectPage p;
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    ASSERT_TRUE(tool->start(p.view.get()));
    p.selectCurve();
    EXPECT_TRUE(tool->getCurveSegments().empty());
    kr::vector<epCommonModel::CurveSegmentData*> segments;
    segments.append(nullptr);
    EXPECT_EQ(tool->getSegments(p.op, segments), 0);
    EXPECT_TRUE(segments.empty());

    // A pin of the curve is made by its operator; a loose point is not.
    kr::map<int, epCommonModel::Point3d*> pins;
    p.op->getPins(pins);
    ASSERT_FALSE(pins.empty());
    epKernel::Transaction* t = p.start("point");
    kr::Reference<epCommonModel::Point3d> loose =
        epCommonModel::Point3d::create(krLinear::Point(5, 5, 0), p.layer, 6);
    p.end(t);
    EXPECT_TRUE(tool->isSubordinateEntity(pins.begin()->second));
    EXPECT_FALSE(tool->isSubordinateEntity(loose.get()));
    EXPECT_FALSE(tool->isSubordinateEntity(p.op->getFirstNurbs()));
    EXPECT_FALSE(tool->isSubordinateEntity(nullptr));
    EXPECT_FALSE(tool->immediateSuccessorIsFillWarpOp(p.op->getFirstNurbs()));

    kr::vector<Point2> before;
    p.op->getTess()->getVertices(before);
    tool->updateCurve(nullptr, before);
    tool->updateCurve(p.op, kr::vector<Point2>());
    kr::vector<Point2> same;
    p.op->getTess()->getVertices(same);
    EXPECT_EQ(same, before);
    kr::vector<Point2> moved = before;
    for (Point2& q : moved)
        q = q + krLinear::Vector2(0, 12);
    tool->updateCurve(p.op, moved);
    kr::vector<Point2> after;
    p.op->getTess()->getVertices(after);
    EXPECT_EQ(after, moved);
    EXPECT_FALSE(tool->isDeleting());
    tool->end(false, false, false);
    p.view->getSelectionSet()->clear();
}
