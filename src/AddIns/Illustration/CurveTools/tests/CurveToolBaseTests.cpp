// The curve tool base: which selection items name a KCurve operator or a
// curve segment, a tool on a group that is no vector layer, and undo and
// redo that re-read the tool's state unless the kernel says not to.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/CurveTools/KCurveILContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/SelectionSet.h"

using epIllustration::KCurveILStrokeContext;
using epIllustration::KCurveILContext;
using epIllustration::VectorStroke;
using cttest::Point2;

namespace {

// Checks the curve tool base through a small concrete tool that counts how often its state is
// re-read. Selection items are built by hand around an entity and an optional sub item, then
// passed to the lookups that turn them into operators or curve segments. The vector page supplies
// the document, the layer and the undo stack. A tool is made through its factory, which announces
// the context once construction is complete, and its operator is set inside a transaction so that
// undo and redo can restore it.
class EditTool : public KCurveILContext {
public:
    // Compared with a value taken just before the step under test, not with zero, so earlier calls
    // do not matter.
    int modified = 0;
    static kr::Reference<EditTool> make(epDC::DCGroup* group)
    {
        kr::Reference<EditTool> t(new EditTool(group));
        t->notifyContextCreated();
        return t;
    }
    krString::DynamicIString getOperationName() const override { return krString::intern_dynamic(u"Edit"); }

protected:
    explicit EditTool(epDC::DCGroup* group) : KCurveILContext(nullptr, group) {}
    void txnModify() override
    {
        // Counts first and then forwards, so the base class still does its own re-reading.
        ++modified;
        KCurveILContext::txnModify();
    }
};

// A sub item of a type unrelated to curve segments; it compares equal to everything because only
// its type matters here.
struct OtherSubItem : epKernel::SelectionSubItem {
    int compare(const epKernel::SelectionSubItem&) const override { return 0; }
};

// Both the entity and the sub item may be null, which lets the tests build items that name
// nothing.
kr::Reference<epKernel::SelectionItem> itemOf(epKernel::Entity* e, kr::Reference<epKernel::SelectionSubItem> sub = {})
{
    return kr::Reference<epKernel::SelectionItem>(
        new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(nullptr, e), sub));
}

}  // namespace

// The lookup has to follow a curve back to the operator that makes it, and give null for the other
// things a user could select.
TEST(CurveToolBase, OnlyCurvesAKCurveOperatorMakesNameAnOperator)
{
    cttest::VectorPage p;
    kr::Reference<KCurveILStrokeContext> pen = KCurveILStrokeContext::create(nullptr, p.layer);
    ASSERT_TRUE(pen->start(p.view.get()));
    cttest::penStroke(*pen, 40, [](double t) { return cttest::line(t); });
    epCommonModel::KCurveOperator* op = pen->getOperator();
    ASSERT_NE(op, nullptr);
    // Fetched while the pen is active; the operator and its curve are still used after the tool
    // has ended.
    epCommonModel::NurbsCurve* drawn = op->getFirstNurbs();
    pen->end(false, false, false);

    // The loose curve goes into the same layer as the drawn one, so belonging to the layer is not
    // enough to have an operator.
    epKernel::Transaction* t = p.start("loose");
    epCommonModel::NurbsCurve* loose =
        epCommonModel::NurbsCurve::create(vctest::segment(0, 0, 10, 10), p.layer, 6).get();
    p.end(t);
    struct Case {
        const char* what;
        epKernel::Entity* entity;
        epCommonModel::KCurveOperator* expected;
    } cases[] = {
        {"drawn curve", drawn, op},
        {"curve no operator makes", loose, nullptr},
        {"the operator's polyline", op->getTess(), nullptr},
        {"the vector stroke", p.layer->getVectorStroke(drawn), nullptr},
        {"the layer", p.layer, nullptr},
        {"nothing", nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KCurveILContext::getOper(itemOf(c.entity).get()), c.expected) << c.what;
    // A null item is a separate case from the item with a null entity in the table.
    EXPECT_EQ(KCurveILContext::getOper(nullptr), nullptr);
}

// Covers an item with no sub item, one with a sub item of another type, and one with a real curve
// segment.
TEST(CurveToolBase, SegmentsComeOnlyFromCurveSegmentSubItems)
{
    cttest::VectorPage p;
    kr::Reference<EditTool> tool = EditTool::make(p.layer);
    kr::Reference<epKernel::SelectionItem> bare = itemOf(p.layer);
    EXPECT_EQ(tool->getCurveSegment(bare.get()), nullptr);
    EXPECT_EQ(tool->getCurveSegmentData(bare.get()), nullptr);
    kr::Reference<epKernel::SelectionItem> other = itemOf(p.layer, kr::Reference<epKernel::SelectionSubItem>(new OtherSubItem()));
    EXPECT_EQ(tool->getCurveSegment(other.get()), nullptr);
    EXPECT_EQ(tool->getCurveSegmentData(other.get()), nullptr);
    kr::Reference<epCommonModel::CurveSegmentSelectionSubItem> segment(
        new epCommonModel::CurveSegmentSelectionSubItem(nullptr));
    kr::Reference<epKernel::SelectionItem> named = itemOf(p.layer, kr::Reference<epKernel::SelectionSubItem>(segment.get()));
    EXPECT_EQ(tool->getCurveSegment(named.get()), segment.get());
    // Null for a different reason than above: the sub item is recognised, but it was built around
    // a null pointer and has no data to give.
    EXPECT_EQ(tool->getCurveSegmentData(named.get()), nullptr);
}

// A group that is not a vector layer leaves the tool without a layer, yet start, apply and end
// must still succeed.
TEST(CurveToolBase, AToolOnAnotherGroupHasNoLayerAndStillRuns)
{
    cttest::VectorPage p;
    kr::Reference<epDC::DCGroup> plain = epDC::DCGroup::create(p.doc.get(), false, 0);
    kr::Reference<EditTool> off = EditTool::make(plain.get());
    EXPECT_EQ(off->getVectorLayer(), nullptr);
    ASSERT_TRUE(off->start(p.view.get()));
    // Apply still returns 1 here, so a caller cannot tell from the result that there is no layer.
    EXPECT_EQ(off->apply(krString::intern_dynamic(u"step")), 1);
    EXPECT_TRUE(off->end(false, false, false));

    kr::Reference<EditTool> on = EditTool::make(p.layer);
    EXPECT_EQ(on->getVectorLayer(), p.layer);
    EXPECT_EQ(KCurveILContext::getAsKCurveContext(on.get()), on.get());
}

TEST(CurveToolBase, UndoAndRedoRestoreTheOperatorAndReReadButCreationIsLeftAlone)
{
    cttest::VectorPage p;
    epKernel::Transaction* t = p.start("ops");
    kr::vector<Point2> pts;
    for (int i = 0; i < 10; ++i)
        pts.append(Point2(i, 0));
    // Made in a transaction of its own, so undoing the later "set" step takes back only the tool's
    // choice of operator and the operator itself stays available for redo.
    epCommonModel::KCurveOperator* a = epCommonModel::KCurveOperator::create(pts, p.layer, 6).get();
    p.end(t);
    kr::Reference<EditTool> tool = EditTool::make(p.layer);
    t = p.start("set");
    tool->setOperator(a);
    p.end(t);
    // Taken after the transaction has ended, so the increase seen below comes from the undo.
    const int before = tool->modified;
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(tool->getOperator(), nullptr);
    // Only an increase is required; how many times an undo re-reads the state is not fixed.
    EXPECT_GT(tool->modified, before);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(tool->getOperator(), a);

    // What the kernel says must not be restored stays as it is.
    kr::Reference<epKernel::ITxnState> state = KCurveILContext::KCurveILContextTxnState::create();
    const int kept = tool->modified;
    // An undone creation and a done deletion both return true while leaving the operator and the
    // counter alone; true therefore does not mean that anything was restored.
    EXPECT_TRUE(state->restore(static_cast<epKernel::TransactedObject*>(tool.get()), epKernel::ITxnState::eUndone,
                               epKernel::ITxnState::eCreation));
    EXPECT_TRUE(state->restore(static_cast<epKernel::TransactedObject*>(tool.get()), epKernel::ITxnState::eDone,
                               epKernel::ITxnState::eDeletion));
    EXPECT_EQ(tool->getOperator(), a);
    EXPECT_EQ(tool->modified, kept);
    // The same state and direction as in the first call, but for a modification: now the empty
    // operator is put in place and the state is re-read exactly once.
    EXPECT_TRUE(state->restore(static_cast<epKernel::TransactedObject*>(tool.get()), epKernel::ITxnState::eUndone,
                               epKernel::ITxnState::eModification));
    EXPECT_EQ(tool->getOperator(), nullptr);
    EXPECT_EQ(tool->modified, kept + 1);
}
