// The argument pane: one widget per argument in order, group boxes for
// groups, structural updates that touch only what changed, rebuilding for
// another argument, and collapsing one group for another.
#include <gtest/gtest.h>

#include <QLayout>
#include <QLineEdit>
#include <QPointer>

#include "UICommands/ArgumentKinds.h"
#include "UICommands/ArgumentPane.h"
#include "UICommands/Arguments.h"
#include "UICommands/Names.h"
#include "UICommands/OtherValues.h"
#include "UICommands/ScalarValues.h"
#include "Widgets/QtArgumentPane.h"
#include "Widgets/QtBindings.h"
#include "WidgetTestSupport.h"

namespace argumentPaneTest {

using namespace krUI;

kr::Reference<ValueArgument> boolArgument()
{
    kr::Reference<ValueArgument> a(new ValueArgument(new BoolValue(false)));
    a->setFormatBool();
    return a;
}

kr::Reference<ValueArgument> realArgument()
{
    kr::Reference<RealValue> v(new RealValue(1));
    v->setRange(0, 10);
    kr::Reference<ValueArgument> a(new ValueArgument(v.get()));
    a->setFormatReal(1);
    return a;
}

kr::Reference<ValueArgument> pushArgument()
{
    kr::Reference<ValueArgument> a(new ValueArgument(new IntValue(0)));
    a->setFormatInt();
    a->setArgumentControlHint(EArgumentControlHint::PushButton);
    return a;
}

// Builds a collapsible group of the given number of separate boolean arguments. The local list
// reference ends with the function; callers reach the list through the group's getArguments().
kr::Reference<GroupOfArguments> collapsible(int arguments)
{
    kr::Reference<Arguments> list(new Arguments);
    for (int i = 0; i < arguments; ++i)
        list->addArgument(boolArgument().get());
    kr::Reference<GroupOfArguments> g(new GroupOfArguments(list.get()));
    g->setGroupOfArgumentsKind(EGroupOfArgumentsKind::Collapsible);
    return g;
}

// A pane over a list that starts empty, so each test drives it through changes to the list. The
// widget is a raw pointer deleted in the destructor body, which runs before the members are
// released, so the model and the host outlive it.
struct Pane {
    Pane()
    {
        widgetTest::appObject();
        list = new Arguments;
        group = new GroupOfArguments(list.get());
        pane = new ArgumentPane(group.get());
        qt = new QtArgumentPane(pane.get());
    }
    ~Pane() { delete qt; }
    // Indexes layout items and not arguments: an argument without a widget takes no place, and the
    // spacer at the end gives null.
    QWidget* at(int i) const { return qt->layout()->itemAt(i)->widget(); }

    krUITest::Host host;
    kr::Reference<Arguments> list;
    kr::Reference<GroupOfArguments> group;
    kr::Reference<ArgumentPane> pane;
    QtArgumentPane* qt = nullptr;
};

TEST(ArgumentPane, EachArgumentGetsItsWidgetInOrderAboveTheSpace)
{
    Pane p;
    kr::Reference<ValueArgument> real = realArgument();
    real->setArgumentControlHint(EArgumentControlHint::RVEC);
    p.list->addArgument(boolArgument().get());
    p.list->addArgument(real.get());
    p.list->addArgument(pushArgument().get());
    // Adding an argument already updates the pane, as the tests that send no such message show.
    // This further structure message must change nothing: three widgets and the spacer make four
    // items, not seven.
    Message structure(p.list.get(), Message::Structure);
    p.list->messageSignal.emit(structure);
    ASSERT_EQ(p.qt->layout()->count(), 4);
    EXPECT_NE(qobject_cast<QtToolkitCheckBox*>(p.at(0)), nullptr);
    auto* rvec = qobject_cast<QtToolkitRVEC*>(p.at(1));
    ASSERT_NE(rvec, nullptr);
    EXPECT_TRUE(rvec->isTracking());
    EXPECT_NE(qobject_cast<QtToolkitPushButton*>(p.at(2)), nullptr);
    EXPECT_NE(p.qt->layout()->itemAt(3)->spacerItem(), nullptr);
    EXPECT_EQ(p.qt->layout()->spacing(), 6);
}

// Here the list is filled before the pane exists, so the widgets come from the pane's construction
// and not from an update. Each argument is looked up with widgetOf() because one of them has no
// widget, which would shift positions in the layout.
TEST(ArgumentPane, KindsOfArgumentsAndTheirWidgets)
{
    widgetTest::appObject();
    krUITest::Host host;
    kr::Reference<Arguments> list(new Arguments);
    kr::Reference<ValueArgument> noTracking = realArgument();
    noTracking->setArgumentControlHint(EArgumentControlHint::RVECNoTracking);
    kr::Reference<ValueArgument> plainInt(new ValueArgument(new IntValue(3)));
    plainInt->setFormatInt();
    kr::Reference<ValueArgument> text(new ValueArgument(new TextValue));
    text->setFormatString();
    kr::Reference<EnumArgument> popup(new EnumArgument);
    popup->setEnumArgumentKind(EEnumArgumentKind::Popup);
    kr::Reference<EnumArgument> listBox(new EnumArgument);
    listBox->setEnumArgumentKind(EEnumArgumentKind::ListBox);
    kr::Reference<EnumArgument> radio(new EnumArgument);
    radio->setEnumArgumentKind(EEnumArgumentKind::Radio2);
    kr::Reference<LabelArgument> label(new LabelArgument);
    label->setLabel(new Label(widgetTest::ws("Note")));
    kr::Reference<ButtonArgument> button(new ButtonArgument);
    kr::Reference<Arguments> colorList(new Arguments);
    // An empty group that differs from a plain one only by its hint. The hint decides the widget:
    // a label with the control's name and not a group box.
    kr::Reference<GroupOfArguments> colorControl(new GroupOfArguments(colorList.get()));
    colorControl->setArgumentsControlHint(EGroupOfArgumentsControlHint::ColorControl);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (Argument* a : {static_cast<Argument*>(noTracking.get()), static_cast<Argument*>(plainInt.get()),
                        static_cast<Argument*>(text.get()), static_cast<Argument*>(popup.get()),
                        static_cast<Argument*>(listBox.get()), static_cast<Argument*>(radio.get()),
                        static_cast<Argument*>(label.get()), static_cast<Argument*>(button.get()),
                        static_cast<Argument*>(colorControl.get())})
        list->addArgument(a);
    kr::Reference<GroupOfArguments> group(new GroupOfArguments(list.get()));
    kr::Reference<ArgumentPane> pane(new ArgumentPane(group.get()));
    QtArgumentPane qt(pane.get());
    // RVECNoTracking gives the same widget class as the RVEC hint; only the tracking flag differs.
    EXPECT_FALSE(qobject_cast<QtToolkitRVEC*>(qt.widgetOf(noTracking.get()))->isTracking());
    auto* edit = qobject_cast<QLineEdit*>(qt.widgetOf(plainInt.get()));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("IntValue"));
    EXPECT_EQ(qt.widgetOf(text.get()), nullptr);  // a string without the font hint
    EXPECT_NE(qobject_cast<QtToolkitComboBox*>(qt.widgetOf(popup.get())), nullptr);
    EXPECT_NE(qobject_cast<QtToolkitListBox*>(qt.widgetOf(listBox.get())), nullptr);
    EXPECT_NE(qobject_cast<QtToolkitSegmentedControl*>(qt.widgetOf(radio.get())), nullptr);
    auto* note = qobject_cast<QLabel*>(qt.widgetOf(label.get()));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Note"));
    // A QLabel starts with indent -1, so 1 means that two were added to the default.
    EXPECT_EQ(note->indent(), 1);
    EXPECT_NE(qobject_cast<QtToolkitPushButton*>(qt.widgetOf(button.get())), nullptr);
    auto* control = qobject_cast<QLabel*>(qt.widgetOf(colorControl.get()));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(), QStringLiteral("ColorControl"));
    EXPECT_EQ(control->maximumWidth(), 170);
}

TEST(ArgumentPane, CollapsibleGroupsAreFixedWidthBoxesHoldingTheirWidgets)
{
    Pane p;
    kr::Reference<GroupOfArguments> inner = collapsible(2);
    p.list->addArgument(inner.get());
    Message structure(p.list.get(), Message::Structure);
    p.list->messageSignal.emit(structure);
    auto* box = qobject_cast<QtToolkitGroupBox*>(p.qt->widgetOf(inner.get()));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isCollapsible());
    EXPECT_EQ(box->maximumWidth(), 170);
    EXPECT_EQ(box->minimumWidth(), 170);
    EXPECT_EQ(box->innerLayout()->spacing(), 6);
    // Two arguments give exactly two items: unlike the pane's own layout, the box's inner layout
    // has no spacer at its end.
    EXPECT_EQ(box->innerLayout()->count(), 2);
    Argument* first = inner->getArguments()->getArgument(0);
    // The group's arguments are found through the outer pane, though their widgets sit inside the
    // box.
    EXPECT_TRUE(box->isAncestorOf(p.qt->widgetOf(first)));
}

TEST(ArgumentPane, AnAddedArgumentInsertsOneWidgetAndLeavesTheOthers)
{
    Pane p;
    p.list->addArgument(boolArgument().get());
    p.list->addArgument(realArgument().get());
    p.list->addArgument(pushArgument().get());
    Message structure(p.list.get(), Message::Structure);
    p.list->messageSignal.emit(structure);
    // Guarded pointers tell a kept widget from one rebuilt in the same place: a deleted widget
    // turns its pointer null, which then no longer equals the widget at that position.
    QPointer<QWidget> before[3] = {p.at(0), p.at(1), p.at(2)};
    int forwards = 0;
    // Connected only after the first three arguments are in, so the count covers the fourth alone.
    // The signal is overloaded, and qOverload<>() picks the form without arguments.
    QObject::connect(p.qt, qOverload<>(&QtArgumentPane::contentModified), [&] { ++forwards; });
    kr::Reference<ValueArgument> fourth = boolArgument();
    p.list->addArgument(fourth.get());
    EXPECT_EQ(p.qt->numRealized(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.at(i), before[i].data());
    EXPECT_EQ(p.at(3), p.qt->widgetOf(fourth.get()));
    EXPECT_EQ(forwards, 1);  // the group forwards the list's message once
}

TEST(ArgumentPane, RemovingAGroupDeletesItsBoxOnce)
{
    Pane p;
    kr::Reference<GroupOfArguments> inner = collapsible(2);
    p.list->addArgument(boolArgument().get());
    p.list->addArgument(inner.get());
    Message structure(p.list.get(), Message::Structure);
    p.list->messageSignal.emit(structure);
    // Nested widgets count too: the check box, the group box and the two widgets inside it make
    // four.
    ASSERT_EQ(p.qt->numRealized(), 4);
    QPointer<QWidget> box = p.qt->widgetOf(inner.get());
    QPointer<QWidget> child = p.qt->widgetOf(inner->getArguments()->getArgument(1));
    // Deleting the box also deletes its child widgets through Qt's parent ownership. The pane must
    // therefore forget the children as well and not delete them a second time, which the remaining
    // count of 1 confirms.
    p.list->removeArgument(inner.get());
    EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(p.qt->numRealized(), 1);
}

TEST(ArgumentPane, AnotherArgumentRebuildsThePanel)
{
    Pane p;
    p.list->addArgument(boolArgument().get());
    Message structure(p.list.get(), Message::Structure);
    p.list->messageSignal.emit(structure);
    // Watches the first group's widget, which must be gone as soon as setArgument() returns, since
    // no events are processed in between.
    QPointer<QWidget> old = p.at(0);
    kr::Reference<Arguments> otherList(new Arguments);
    otherList->addArgument(realArgument().get());
    otherList->addArgument(realArgument().get());
    kr::Reference<GroupOfArguments> other(new GroupOfArguments(otherList.get()));
    kr::Reference<GroupOfArguments> previous = p.group;
    p.pane->setArgument(other.get());
    EXPECT_TRUE(old.isNull());
    // Two, not three: nothing of the first group is carried over into the rebuilt panel.
    EXPECT_EQ(p.qt->numRealized(), 2);
    EXPECT_NE(qobject_cast<QtToolkitRVEC*>(p.at(1)), nullptr);
    // The old group's changes reach the pane no more.
    p.list->addArgument(boolArgument().get());
    EXPECT_EQ(p.qt->numRealized(), 2);
}

// The argument of collapseAPane() is the box to keep open, not the one to collapse. A second call
// with the same box changes nothing, so it does not act as a toggle.
TEST(ArgumentPane, CollapsingAPaneLeavesTheOneKept)
{
    Pane p;
    kr::Reference<GroupOfArguments> a = collapsible(1);
    kr::Reference<GroupOfArguments> b = collapsible(1);
    p.list->addArgument(a.get());
    p.list->addArgument(b.get());
    Message structure(p.list.get(), Message::Structure);
    p.list->messageSignal.emit(structure);
    auto* boxA = qobject_cast<QtGroupBox*>(p.qt->widgetOf(a.get()));
    auto* boxB = qobject_cast<QtGroupBox*>(p.qt->widgetOf(b.get()));
    ASSERT_TRUE(boxA && boxB);
    QtGroupBox* expandedBox = nullptr;
    QObject::connect(p.qt, &QtArgumentPane::expanded, [&](QtGroupBox* g) { expandedBox = g; });
    p.qt->collapseAPane(boxA);
    EXPECT_FALSE(boxA->isCollapsed());
    EXPECT_TRUE(boxB->isCollapsed());
    p.qt->collapseAPane(boxA);
    EXPECT_FALSE(boxA->isCollapsed());
    // The second box was collapsed by the calls above, so this is a real change of state, and the
    // pane reports it with the box that opened.
    boxB->setCollapse(false);
    EXPECT_EQ(expandedBox, boxB);
}

// The order values 1, 3 and 4 leave a gap at 2 for the later insertion. After it the order is a,
// mid, b, c, and removing b leaves a, mid and c, each still with the widget it had.
TEST(ArgumentPane, UpdatesInTheMiddleTouchOnlyThatPlace)
{
    Pane p;
    kr::Reference<ValueArgument> a = boolArgument(), b = realArgument(), c = pushArgument();
    a->setOrderValue(1);
    b->setOrderValue(3);
    c->setOrderValue(4);
    p.list->addArgument(a.get());
    p.list->addArgument(b.get());
    p.list->addArgument(c.get());
    QPointer<QWidget> before[3] = {p.at(0), p.at(1), p.at(2)};
    // In the middle: the new widget goes to its place between the two.
    kr::Reference<ValueArgument> mid = boolArgument();
    mid->setOrderValue(2);
    p.list->addArgumentSorted(mid.get());
    ASSERT_EQ(p.qt->numRealized(), 4);
    EXPECT_EQ(p.at(0), before[0].data());
    EXPECT_EQ(p.at(1), p.qt->widgetOf(mid.get()));
    EXPECT_EQ(p.at(2), before[1].data());
    EXPECT_EQ(p.at(3), before[2].data());
    // Taking the middle one out again deletes just its widget.
    QPointer<QWidget> midWidget = p.at(1);
    p.list->removeArgument(b.get());
    EXPECT_TRUE(before[1].isNull());
    EXPECT_FALSE(midWidget.isNull());
    EXPECT_FALSE(before[0].isNull());
    EXPECT_FALSE(before[2].isNull());
    EXPECT_EQ(p.qt->widgetOf(b.get()), nullptr);
    EXPECT_EQ(p.qt->numRealized(), 3);
}

// Updating only what changed in the top list must not cut off a group in the unchanged part: its
// own list still has to reach the pane.
TEST(ArgumentPane, AGroupInTheUnchangedPartStillFollowsItsOwnList)
{
    Pane p;
    kr::Reference<GroupOfArguments> inner = collapsible(1);
    p.list->addArgument(inner.get());
    p.list->addArgument(boolArgument().get());
    auto* box = qobject_cast<QtToolkitGroupBox*>(p.qt->widgetOf(inner.get()));
    ASSERT_NE(box, nullptr);
    // The top list is unchanged; the change is inside the group.
    kr::Reference<ValueArgument> added = pushArgument();
    inner->getArguments()->addArgument(added.get());
    ASSERT_NE(p.qt->widgetOf(added.get()), nullptr);
    EXPECT_TRUE(box->isAncestorOf(p.qt->widgetOf(added.get())));
    EXPECT_EQ(box->innerLayout()->count(), 2);
    Argument* first = inner->getArguments()->getArgument(0);
    // Taken before the removal, because the pane can no longer look the widget up afterwards.
    QPointer<QWidget> firstWidget = p.qt->widgetOf(first);
    inner->getArguments()->removeArgument(first);
    EXPECT_TRUE(firstWidget.isNull());
    // The group box, the check box of the top list and the added push button remain.
    EXPECT_EQ(p.qt->numRealized(), 3);
}

// The same argument sits in the top list and in the group's list, and widgetOf() gives one widget
// for it. Leaving one list must not delete that widget while the other list still holds the
// argument; only the last removal does.
TEST(ArgumentPane, AWidgetStaysWhileAnotherListStillHoldsItsArgument)
{
    Pane p;
    kr::Reference<GroupOfArguments> inner = collapsible(1);
    kr::Reference<ValueArgument> shared = boolArgument();
    p.list->addArgument(shared.get());
    p.list->addArgument(inner.get());
    inner->getArguments()->addArgument(shared.get());
    // Read after the argument has joined both lists, so it is the widget in use while the two
    // share it.
    QPointer<QWidget> widget = p.qt->widgetOf(shared.get());
    ASSERT_FALSE(widget.isNull());
    inner->getArguments()->removeArgument(shared.get());
    EXPECT_FALSE(widget.isNull());
    EXPECT_EQ(p.qt->widgetOf(shared.get()), widget.data());
    p.list->removeArgument(shared.get());
    EXPECT_TRUE(widget.isNull());
}

// An argument that got no widget must not be remembered as settled, since a later change to its
// hint may give it one.
TEST(ArgumentPane, AnArgumentWithoutAWidgetIsTriedAgainAtEveryUpdate)
{
    Pane p;
    kr::Reference<ValueArgument> text(new ValueArgument(new TextValue));
    text->setFormatString();
    p.list->addArgument(text.get());
    p.list->addArgument(boolArgument().get());
    EXPECT_EQ(p.qt->widgetOf(text.get()), nullptr);
    // The hint turns the string argument into one with a widget. The next addition to the list
    // brings the update that looks at it again.
    text->setArgumentControlHint(EArgumentControlHint::FontComboBox);
    p.list->addArgument(boolArgument().get());
    EXPECT_NE(qobject_cast<QtToolkitFontComboBox*>(p.qt->widgetOf(text.get())), nullptr);
    // The font combo box now counts along with the two check boxes.
    EXPECT_EQ(p.qt->numRealized(), 3);
}

}  // namespace argumentPaneTest
