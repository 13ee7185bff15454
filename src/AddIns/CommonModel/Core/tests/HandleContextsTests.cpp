// The small contexts behind drop-downs, arrows on curves and curve
// operations: their state, its limits and the signals that tell a handle
// to update.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Contexts/CurveOperationContext.h"
#include "AddIns/CommonModel/Contexts/ListSelectionContext.h"
#include "AddIns/CommonModel/Contexts/PointOnCurveContext.h"
#include "Base/Utility/Intern.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using namespace epCommonModel;

namespace handle_contexts_test {

// Counts how often a signal fires and keeps the last sender, so that a test can compare both with
// the setter calls it made. The tests build their input with small helpers, put a context into a
// known state, connect a counter and then drive the setters. The last part derives from
// CurveOperationContext to reach its held object and follows that object's lifetime through a flag
// its destructor sets. No state passes from one test to another.
template <class Context>
struct Fired {
    int count = 0;
    Context* last = nullptr;
    void on(Context* c)
    {
        ++count;
        last = c;
    }
};

// Values count up from 10, so a value tells its index: item 1 carries 11. With n = 0 the list is
// empty, which the selection cases need.
kr::vector<ListSelectionContext::Item> items(int n)
{
    kr::vector<ListSelectionContext::Item> out;
    for (int i = 0; i < n; ++i)
        out.push_back(ListSelectionContext::Item{10 + i, krString::CString("ui|test|item"), krString::CString("pick")});
    return out;
}

// A straight line on the domain [t0, t1].
krNUX::NUXSharedHandle<nux_spline> line(double t0, double t1)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    // Breakpoints 0 and 1, each doubled by the end knot beside it.
    s.knot(-1) = s.knot(0) = t0;
    s.knot(1) = s.knot(2) = t1;
    double* a = s.CV(0);
    double* b = s.CV(1);
    a[0] = a[1] = a[2] = 0.0;
    // The line runs along x from 0 to 4 whatever domain is asked for, so a parameter on it is not
    // a distance.
    b[0] = 4.0;
    b[1] = b[2] = 0.0;
    a[3] = b[3] = 1.0;
    return krNUX::NUXSharedHandle<nux_spline>(s.toNUX());
}

}  // namespace handle_contexts_test

namespace hct = handle_contexts_test;

TEST(ListSelectionContext, NewItemsKeepTheSelectionInsideTheList)
{
    // An empty list gives -1, an unset selection moves to the first item, and an index past the
    // end falls back to the last one: 5 with 2 items becomes 1, 3 with 3 items becomes 2. An index
    // that still fits is left alone.
    struct Case {
        int before;
        int count;
        int after;
    } cases[] = {{-1, 0, -1}, {2, 0, -1}, {-1, 3, 0}, {5, 2, 1}, {1, 3, 1}, {2, 3, 2}, {3, 3, 2}};
    for (const Case& c : cases) {
        kr::Reference<ListSelectionContext> list = ListSelectionContext::create(nullptr);
        // Set before the counter is connected, so that only setItems is counted below. The list is
        // still empty here, and the index is kept all the same.
        list->setSelectedItemIndex(c.before);
        hct::Fired<ListSelectionContext> fired;
        list->modifiedSignal.connect(&fired, &hct::Fired<ListSelectionContext>::on);
        list->setItems(hct::items(c.count));
        EXPECT_EQ(list->getSelectedItemIndex(), c.after) << c.before << " with " << c.count << " items";
        // One signal for each call, also when the selection moves along with the items and when it
        // stays as it was.
        EXPECT_EQ(fired.count, 1);
        EXPECT_EQ(fired.last, list.get());
        ASSERT_EQ(int(list->getItems().size()), c.count);
    }
}

TEST(ListSelectionContext, ItemsAreCopiesAndTheIndexIsStoredAsGiven)
{
    kr::Reference<ListSelectionContext> list = ListSelectionContext::create(nullptr);
    EXPECT_EQ(list->getSelectedItemIndex(), -1);
    {
        // The source vector is edited after the call and destroyed before the list is read, so a
        // list that shared its storage would show 99 or "changed".
        kr::vector<ListSelectionContext::Item> two = hct::items(2);
        list->setItems(two);
        two[1].value = 99;
        two[1].action = krString::CString("changed");
    }
    EXPECT_EQ(list->getItems()[1].value, 11);
    EXPECT_TRUE(list->getItems()[1].action == krString::CString("pick"));
    EXPECT_TRUE(list->getItems()[0].resourceName == krString::CString("ui|test|item"));

    hct::Fired<ListSelectionContext> fired;
    list->modifiedSignal.connect(&fired, &hct::Fired<ListSelectionContext>::on);
    // Only two items exist. The setter does not limit the index, setItems does, so a reader of the
    // index has to check it against the item count.
    list->setSelectedItemIndex(7);
    EXPECT_EQ(list->getSelectedItemIndex(), 7);
    EXPECT_EQ(fired.count, 1);
    EXPECT_TRUE(list->getOperationName() ==
                krString::intern_dynamic(krString::IString("ListSelectionOperation", krString::UTF8Encoding)));
}

TEST(PointOnCurveContext, TheParameterStartsAtTheDomainAndReportsItsFraction)
{
    kr::Reference<PointOnCurveContext> point = PointOnCurveContext::create(nullptr);
    EXPECT_EQ(point->getParam(), -1.0);
    EXPECT_TRUE(point->getCurve().isNull());

    hct::Fired<PointOnCurveContext> changed;
    point->paramChangedSignal.connect(&changed, &hct::Fired<PointOnCurveContext>::on);
    krNUX::NUXSharedHandle<nux_spline> curve = hct::line(2.0, 6.0);
    // Confirms the domain first, because every fraction below is computed from these two ends.
    double d[2];
    ASSERT_EQ(nux_domain(curve.get(), d), 0);
    ASSERT_EQ(d[0], 2.0);
    ASSERT_EQ(d[1], 6.0);

    // Setting a curve moves the parameter from -1 to the start of the domain, here 2, and sends a
    // single change signal.
    point->setCurve(curve);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(point->getCurve().get(), curve.get());
    EXPECT_EQ(point->getParam(), 2.0);
    EXPECT_EQ(point->getParamFraction(), 0.0);

    // The fraction is measured over the domain: (5 - 2) / (6 - 2) = 0.75. For 8 below it is 6 / 4
    // = 1.5.
    point->setParam(5.0);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(point->getParamFraction(), 0.75);
    // Outside the domain is kept, and so is its fraction.
    point->setParam(8.0);
    EXPECT_EQ(point->getParam(), 8.0);
    EXPECT_EQ(point->getParamFraction(), 1.5);
    EXPECT_TRUE(point->getOperationName() ==
                krString::intern_dynamic(krString::IString("PointOnCurveOperation", krString::UTF8Encoding)));
}

TEST(PointOnCurveContext, ADragIsBracketedByItsOwnSignals)
{
    kr::Reference<PointOnCurveContext> point = PointOnCurveContext::create(nullptr);
    // The curve is set before the counters are connected, since setting it sends a change signal
    // of its own that would spoil the count of two.
    point->setCurve(hct::line(0.0, 1.0));
    hct::Fired<PointOnCurveContext> started, changed, ended;
    point->startInteractionSignal.connect(&started, &hct::Fired<PointOnCurveContext>::on);
    point->paramChangedSignal.connect(&changed, &hct::Fired<PointOnCurveContext>::on);
    point->endInteractionSignal.connect(&ended, &hct::Fired<PointOnCurveContext>::on);
    point->startInteraction();
    EXPECT_EQ(started.count, 1);
    // Counts cannot be negative, so a sum of zero means that neither of the two signals fired.
    EXPECT_EQ(changed.count + ended.count, 0);
    point->setParam(0.25);
    point->setParam(0.5);
    point->endInteraction();
    EXPECT_EQ(started.count, 1);
    // One change for each setParam; starting and ending the drag add none.
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.last, point.get());
}

namespace handle_contexts_test {

// Reports its own destruction through the flag, which therefore has to outlive the object.
struct Watched : kr::ReferenceCount {
    bool* gone;
    explicit Watched(bool* g) : gone(g) {}
    ~Watched() override { *gone = true; }
};

struct SomeCurveOperation : CurveOperationContext {
    SomeCurveOperation() : CurveOperationContext(nullptr) {}
    void hold(kr::ReferenceCount* object) { m_heldObject = kr::Reference<kr::ReferenceCount>(object); }
    bool holds() const { return !m_heldObject.isNull(); }
};

}  // namespace handle_contexts_test

TEST(CurveOperationContext, ASubclassHoldsItsObjectUntilTheContextGoes)
{
    // Declared outside the block, so it is still there when the destructor writes to it at the
    // closing brace.
    bool gone = false;
    {
        kr::Reference<hct::SomeCurveOperation> op(new hct::SomeCurveOperation());
        EXPECT_FALSE(op->holds());
        // The context is given the only reference to the new object, so the flag can turn true
        // only when the context lets go of it.
        op->hold(new hct::Watched(&gone));
        EXPECT_TRUE(op->holds());
        EXPECT_FALSE(gone);
        EXPECT_TRUE(op->getOperationName() ==
                    krString::intern_dynamic(krString::IString("CurveOperation", krString::UTF8Encoding)));
    }
    EXPECT_TRUE(gone);
}
