// Bindings between widgets and command values: one message per edit and
// none echoed back, angles wrapped into their interval, interactions around
// typed and dragged numbers, the key filter while typing, images shown the
// right way up, and the choice and button bindings' item events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include "UICommands/Application.h"
#include "UICommands/ArgumentKinds.h"
#include "UICommands/Arguments.h"
#include "UICommands/ColorValue.h"
#include "UICommands/Environment.h"
#include "UICommands/Names.h"
#include "UICommands/OtherValues.h"
#include "UICommands/ScalarValues.h"
#include "Widgets/QtBindings.h"
#include "Widgets/QtConvert.h"
#include "WidgetTestSupport.h"

namespace bindingTest {

using namespace krUI;

// Records what a value tells its observers.
struct Watch {
    // Without a reader each value message is logged as "v", which is enough for tests that only
    // count messages.
    explicit Watch(Entity* e, std::function<std::string()> read = {}) : read(std::move(read))
    {
        e->messageSignal.connect(this, &Watch::on, client);
    }
    void on(Message& m)
    {
        // The reader runs while the message is being delivered, so the log holds what an observer
        // sees at that moment. That is how a pulse that is back at 0 by the end still shows up as
        // "1", "0".
        if (m.getType() == Message::Value)
            seen.push_back(read ? read() : std::string("v"));
    }
    std::function<std::string()> read;
    std::vector<std::string> seen;
    krRTB::SignalClient client;
};

// Logs interactions as text in order of arrival: phase 0 becomes "start " and any other phase
// "stop ", followed by the name. Comparing the whole list checks order, pairing and name together.
struct Interactions {
    explicit Interactions(Application& app) { app.interactionSignal.connect(this, &Interactions::on, client); }
    void on(int phase, krString::CString name) { seen.push_back((phase == 0 ? "start " : "stop ") + std::string(name.asChar())); }
    std::vector<std::string> seen;
    krRTB::SignalClient client;
};

// The host member is built before the constructor body asks for the application object. Tests
// declare the fixture first, so it is destroyed last, after the widgets and values that follow it.
struct Fixture {
    Fixture() { widgetTest::appObject(); }
    krUITest::Host host;
};

// Callers keep the returned reference in a local declared before the widget, so the argument
// outlives the widget bound to it.
kr::Reference<ValueArgument> valueArgument(Value* value)
{
    return kr::Reference<ValueArgument>(new ValueArgument(value));
}

TEST(CheckBoxBinding, OneToggleSendsOneMessageAndNothingEchoes)
{
    Fixture f;
    kr::Reference<BoolValue> value(new BoolValue(false));
    auto arg = valueArgument(value.get());
    arg->setFormatBool();
    QtToolkitCheckBox box(arg.get());
    EXPECT_FALSE(box.isChecked());
    // The watch is attached after the box is built, so messages sent while binding are not
    // counted.
    Watch watch(value.get(), [&] { return std::string(value->evalBool() ? "1" : "0"); });
    box.toggle();
    // The single entry reads "1": the value was already stored when its message went out, and the
    // box did not write a second time in answer to it.
    EXPECT_EQ(watch.seen, std::vector<std::string>{"1"});
    EXPECT_TRUE(box.isChecked());
    // Now the change comes from the model. The box has to follow, and the log may gain only the
    // "0" of this call.
    value->setValue(false);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1", "0"}));
    EXPECT_TRUE(box.property("isCheckButtonStyle").toBool());
}

// Qt sliders start with a maximum of 99, so a position of 150 applied before the range would be
// cut to 99. Reading back 150 shows that the range went in first.
TEST(SliderBinding, RangeFirstThenThePosition)
{
    Fixture f;
    kr::Reference<IntValue> value(new IntValue(150));
    value->setRange(0, 255);
    auto arg = valueArgument(value.get());
    QtToolkitSlider slider(arg.get());
    EXPECT_EQ(slider.maximum(), 255);
    EXPECT_EQ(slider.value(), 150);
    slider.setValue(20);
    EXPECT_EQ(value->getValue(), 20);
    value->setValue(30);
    EXPECT_EQ(slider.value(), 30);
}

// The symmetric interval is -180 to 180, the other one 0 to 360. Whole turns are added or taken
// away only until the number is inside: 190 - 360 = -170, and 725.5 - 720 = 5.5. Because both ends
// count as inside, 720 stops at 360 while -360 stops at 0.
TEST(Angles, WrapIntoTheirIntervalWithBothEndsIncluded)
{
    struct Case {
        double in;
        bool symmetric;
        double out;
    } cases[] = {{190, true, -170}, {-190, true, 170}, {180, true, 180}, {-180, true, -180}, {-90, false, 270},
                 {360, false, 360}, {720, false, 360}, {-360, false, 0}, {725.5, false, 5.5}, {45, false, 45}};
    for (const Case& c : cases) {
        // normalizeAngle() changes its argument in place and reports success in its result, so it
        // works on a copy of the constant table entry.
        double x = c.in;
        ASSERT_TRUE(normalizeAngle(x, c.symmetric));
        EXPECT_DOUBLE_EQ(x, c.out) << c.in;
    }
    // Huge and endless numbers end at once.
    double huge = 1e18;
    // Taking off one turn at a time would need more than 10^15 steps here. Neighbouring doubles of
    // this size are 128 apart, so only the interval is checked and not an exact remainder.
    ASSERT_TRUE(normalizeAngle(huge, false));
    EXPECT_GE(huge, 0);
    EXPECT_LE(huge, 360);
    double inf = std::numeric_limits<double>::infinity();
    // Infinity and NaN have no place in either interval, so the result is false and callers have
    // to look at it before using the number.
    EXPECT_FALSE(normalizeAngle(inf, false));
    double nan = std::nan("");
    EXPECT_FALSE(normalizeAngle(nan, true));
}

TEST(RvecBinding, AnAngleWrittenOutsideItsIntervalIsStoredWrappedOnce)
{
    Fixture f;
    kr::Reference<AngleValue> angle(new AngleValue(10));
    angle->setRange(-180, 180);
    auto arg = valueArgument(angle.get());
    arg->setFormatReal(1);
    QtToolkitRVEC rvec(arg.get(), true);
    // The angle has a range, yet the widget does not limit itself to it. Otherwise 190 would be
    // cut to 180 and never reach the wrapping.
    EXPECT_FALSE(rvec.isLimitedInRange());
    Watch watch(angle.get());
    // Emitting the signal stands in for an edit by the user. The binding wraps 190 to -170, stores
    // it and moves the widget to the same number, all with a single value message.
    Q_EMIT rvec.valueChanged(190);
    EXPECT_DOUBLE_EQ(angle->evalDouble(), -170);
    EXPECT_DOUBLE_EQ(rvec.getValue(), -170);
    EXPECT_EQ(watch.seen.size(), 1u);

    // An angle without a range uses 0 to 360, so -90 is stored as 270 and 360 stays 360.
    kr::Reference<AngleValue> free(new AngleValue(0));
    auto freeArg = valueArgument(free.get());
    QtToolkitRVEC freeRvec(freeArg.get(), true);
    Q_EMIT freeRvec.valueChanged(-90);
    EXPECT_DOUBLE_EQ(free->evalDouble(), 270);
    Q_EMIT freeRvec.valueChanged(360);
    EXPECT_DOUBLE_EQ(free->evalDouble(), 360);
    // Model values are wrapped on the way in too.
    angle->setInternalValue(-190);
    EXPECT_DOUBLE_EQ(rvec.getValue(), -180);  // the model clamps first
}

// Without a range the widget shows 0 to 2048 and stands at 0, although the value holds 55.
// Precision and text still come from the argument, and unlike the angle widget this one is limited
// to its range.
TEST(RvecBinding, AnUnboundedRealShowsTheDefaultRangeAndZero)
{
    Fixture f;
    kr::Reference<RealValue> value(new RealValue(55));
    auto arg = valueArgument(value.get());
    arg->setFormatReal(2);
    arg->setLabel(new Label(widgetTest::ws("Size")));
    QtToolkitRVEC rvec(arg.get(), true);
    EXPECT_EQ(rvec.getMinimum(), 0);
    EXPECT_EQ(rvec.getMaximum(), 2048);
    EXPECT_EQ(rvec.getValue(), 0);
    EXPECT_EQ(rvec.getPrecision(), 2);
    EXPECT_EQ(rvec.getText(), QStringLiteral("Size"));
    EXPECT_TRUE(rvec.isLimitedInRange());

    kr::Reference<RealValue> bounded(new RealValue(25));
    bounded->setRange(0, 50);
    auto boundedArg = valueArgument(bounded.get());
    boundedArg->setStep(2);
    // The second constructor argument sets tracking, as the isTracking() check below shows. The
    // argument's step of 2 arrives as the upper step.
    QtToolkitRVEC boundedRvec(boundedArg.get(), false);
    EXPECT_EQ(boundedRvec.getValue(), 25);
    EXPECT_EQ(boundedRvec.getUpperStep(), 2);
    EXPECT_FALSE(boundedRvec.isTracking());
    // setInternalValue() has to reach the widget as well, not just setValue().
    bounded->setInternalValue(30);
    EXPECT_EQ(boundedRvec.getValue(), 30);
}

// A bound number widget that is really shown, with helpers to send it mouse and key events. At
// this width two pixels are one unit of the 0 to 100 range, so x = 100 stands for 50.
struct ShownRvec {
    ShownRvec(double start)
    {
        value = new RealValue(start);
        value->setRange(0, 100);
        // This name is what the interaction log shows, as in "start Opacity".
        value->setName(krString::CString("Opacity"));
        arg = valueArgument(value.get());
        rvec = new QtToolkitRVEC(arg.get(), true);
        rvec->resize(218, 24);
        rvec->show();
        // Delivers the pending show and resize events, so that the geometry is settled before
        // positions such as editZone() are used.
        QCoreApplication::processEvents();
    }
    // The widget is deleted in the destructor body, before the members go, so the argument and
    // value it is bound to are still there.
    ~ShownRvec() { delete rvec; }
    // Follows Qt's convention for the two button fields: a move is caused by no button but has the
    // left one held, and a release is caused by the left one with none held any more. sendEvent()
    // returns after delivery, so tests can check the outcome on the next line.
    void mouse(QEvent::Type type, int x)
    {
        QPointF p(x, 10);
        QMouseEvent e(type, p, rvec->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rvec, &e);
    }
    // Keys go to the inner line edit and not to the widget, so a press in the edit zone has to
    // open the editor first.
    void key(int k, const QString& text = QString())
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(rvec->lineEdit(), &e);
    }
    kr::Reference<RealValue> value;
    kr::Reference<ValueArgument> arg;
    QtToolkitRVEC* rvec;
};

TEST(RvecBinding, TypingIsOneInteractionAndKeysAreFilteredOnlyMeanwhile)
{
    Fixture f;
    ShownRvec s(10);
    Interactions interactions(*f.host.app);
    EventFilterManager& filters = EventFilterManager::getInstance();
    KeyEvent key;
    // A press inside the edit zone opens the editor, where a press elsewhere starts a drag. From
    // here until Return, key events are filtered.
    s.mouse(QEvent::MouseButtonPress, s.rvec->editZone().center().x());
    ASSERT_TRUE(s.rvec->isEditing());
    EXPECT_TRUE(filters.isEventFiltered(&key, nullptr));
    s.key('4', QStringLiteral("4"));
    s.key('2', QStringLiteral("2"));
    s.key(Qt::Key_Return);
    // The digits replace the old text. Added to the 10 already shown, they could not give 42.
    EXPECT_EQ(s.value->evalDouble(), 42);
    // Opening the editor starts the interaction and Return stops it; the two digits add nothing of
    // their own.
    EXPECT_EQ(interactions.seen, (std::vector<std::string>{"start Opacity", "stop Opacity"}));
    EXPECT_FALSE(filters.isEventFiltered(&key, nullptr));
    MouseEvent mouse;
    EXPECT_FALSE(filters.isEventFiltered(&mouse, nullptr));
}

TEST(RvecBinding, ADragIsOneInteractionFromPressToRelease)
{
    Fixture f;
    ShownRvec s(10);
    Interactions interactions(*f.host.app);
    Watch watch(s.value.get());
    // x = 20 stands for 10, the value already held, so the press alone sends no value message.
    s.mouse(QEvent::MouseButtonPress, 20);
    s.mouse(QEvent::MouseMove, 100);
    EXPECT_EQ(interactions.seen, std::vector<std::string>{"start Opacity"});
    s.mouse(QEvent::MouseMove, 120);
    // The release is at the same x as the last move, so it ends the interaction without a third
    // value message.
    s.mouse(QEvent::MouseButtonRelease, 120);
    EXPECT_EQ(interactions.seen, (std::vector<std::string>{"start Opacity", "stop Opacity"}));
    EXPECT_EQ(s.value->evalDouble(), 60);
    EXPECT_EQ(watch.seen.size(), 2u);  // 50, then 60
}

TEST(FontComboBinding, AnEmptyValueTakesTheCurrentFontAndMessagesSelect)
{
    Fixture f;
    kr::Reference<TextValue> text(new TextValue);
    auto arg = valueArgument(text.get());
    arg->setFormatString();
    arg->setArgumentControlHint(EArgumentControlHint::FontComboBox);
    // The text value is empty at this point, so the binding fills it from the widget. What it
    // stores is the full QFont description and not just the family name.
    QtToolkitFontComboBox combo(arg.get());
    QString stored = LabelToQString(text->getValue());
    EXPECT_EQ(stored, combo.currentFont().toString());
    EXPECT_FALSE(combo.isEditable());
    // Text that does not parse leaves the widget alone.
    QFont before = combo.currentFont();
    text->getValue()->set(widgetTest::ws(""));
    // The text was changed through the label the value hands out, so markChanged() is called to
    // announce it.
    text->markChanged();
    EXPECT_EQ(combo.currentFont().family(), before.family());
}

TEST(ImageBinding, RowsRunFromTheBottomAndColoursKeepTheirPlace)
{
    Fixture f;
    // Two pixels of four bytes each, red then green. If red and blue were swapped on the way, the
    // first pixel would come out blue.
    const unsigned char redGreen[] = {255, 0, 0, 255, 0, 255, 0, 255};
    kr::Reference<ImageValue> image(new ImageValue);
    image->setImageData(2, 1, 4, redGreen);
    kr::Reference<ImageArgument> arg(new ImageArgument(image.get()));
    QtToolkitImage label(arg.get());
    QImage shown = label.pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(0, 255, 0));

    // Two rows of two pixels, red stored first and blue second. The label is already bound, so
    // setting new data has to refresh its pixmap too.
    const unsigned char rows[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    image->setImageData(2, 2, 4, rows);
    shown = label.pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(0, 1), QColor(255, 0, 0));  // first stored row at the bottom
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 255));

    // A size with a null buffer, then a cleared image with a message sent by hand. No expectation
    // follows; the binding only has to get through both.
    image->setImageData(3, 2, 4, nullptr);
    image->clear();
    Message m(image.get(), Message::Value);
    image->messageSignal.emit(m);
}

TEST(ColorWellBinding, ShowsTheColourAndPulsesTheClickValue)
{
    Fixture f;
    kr::Reference<ColorValue> color = ColorValue::create(ColorValue::Max1);
    color->setInternalValue(0.5, 0.25, 1.0, 1.0);
    kr::Reference<BoolValue> click(new BoolValue(false));
    kr::Reference<Arguments> list(new Arguments);
    list->addArgument(valueArgument(color.get()).get());
    kr::Reference<GroupOfArguments> group(new GroupOfArguments(list.get()));
    // This group holds only the colour. The click value is not part of it yet, so clicking has
    // nothing to pulse and the watch stays empty.
    QtToolkitColorWell lonely(group.get());
    Watch none(click.get());
    lonely.click();
    EXPECT_TRUE(none.seen.empty());

    list->addArgument(valueArgument(click.get()).get());
    QtToolkitColorWell well(group.get());
    // Components are scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and
    // so 64. Cutting off the fraction would give 127 and 63.
    EXPECT_EQ(well.getColor(), QColor(128, 64, 255));
    Watch watch(click.get(), [&] { return std::string(click->evalBool() ? "1" : "0"); });
    // One click writes true and then false. The value rests at false again, so the next click is a
    // change too.
    well.click();
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1", "0"}));
    color->setInternalValue(0, 0, 0, 1.0);
    EXPECT_EQ(well.getColor(), QColor(0, 0, 0));
}

// An enumerated argument with `n` choices labelled c0.., each item holding
// an integer value for its events.
struct Choices {
    explicit Choices(int n, EEnumArgumentKind kind)
    {
        arg = new EnumArgument;
        arg->setEnumArgumentKind(kind);
        for (int i = 0; i < n; ++i) {
            kr::Reference<IntValue> v(new IntValue(0));
            kr::Reference<ArgumentItem> item(new ArgumentItem);
            item->setValue(v.get());
            std::string label = "c" + std::to_string(i);
            item->setLabel(new Label(widgetTest::ws(label.c_str())));
            arg->addChoice(item.get());
            // Kept in the order of the choices, so values[i] receives the events of choice i.
            values.push_back(v);
        }
    }
    kr::Reference<EnumArgument> arg;
    std::vector<kr::Reference<IntValue>> values;
};

TEST(ComboBinding, ChoosingSelectsAndTheModelMovesTheBoxWithoutWritingBack)
{
    Fixture f;
    Choices c(5, EEnumArgumentKind::Popup);
    QtToolkitComboBox combo(c.arg.get());
    EXPECT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(3), QStringLiteral("c3"));
    Watch watch(c.arg->getSelectedValue());
    // Qt emits activated() for choices made by the user and not for setCurrentIndex(). A box moved
    // by the model therefore does not select again.
    Q_EMIT combo.activated(2);
    EXPECT_EQ(c.arg->getSelectedItem(), 2);
    c.arg->select(4);
    EXPECT_EQ(combo.currentIndex(), 4);
    // One message for the choice and one for select(4). An echo from the moving box would make a
    // third.
    EXPECT_EQ(watch.seen.size(), 2u);
}

TEST(ListBinding, MovingTheRowPulsesBothItemsAroundTheSelection)
{
    Fixture f;
    Choices c(3, EEnumArgumentKind::ListBox);
    QtToolkitListBox list(c.arg.get());
    std::vector<std::string> log;
    // The index is copied into the inner lambda because the parameter is gone by the time a watch
    // calls the reader.
    auto reader = [&](int i) { return [&, i] { return "i" + std::to_string(i) + ":" + std::to_string(c.values[i]->getValue()); }; };
    Watch w0(c.values[0].get(), reader(0));
    Watch w1(c.values[1].get(), reader(1));
    Watch sel(c.arg->getSelectedValue(), [&] { return "sel:" + std::to_string(c.arg->getSelectedItem()); });
    // The row moves from 0 to 1. The item being left is pulsed with 2, the one being entered with
    // 1, and the selection changes once.
    list.setCurrentIndex(1);
    // The values start at 0, so the leading 0s send nothing.
    EXPECT_EQ(w0.seen, (std::vector<std::string>{"i0:2", "i0:0"}));
    EXPECT_EQ(w1.seen, (std::vector<std::string>{"i1:1", "i1:0"}));
    EXPECT_EQ(sel.seen, std::vector<std::string>{"sel:1"});

    // A command selects and checks rows by writing item events.
    c.values[2]->setValue(static_cast<int>(EArgumentItemEvent::ItemSelected));
    EXPECT_EQ(list.view()->currentIndex().row(), 2);
    c.values[0]->setValue(static_cast<int>(EArgumentItemEvent::ItemChecked));
    EXPECT_TRUE(list.getItem(0)->isChecked());
    // Writing ItemChecked over itself would send nothing, so the value is reset in between. The
    // second event leaves the row checked: it sets the mark and does not toggle it.
    c.values[0]->setValue(static_cast<int>(EArgumentItemEvent::ItemNoEvent));
    c.values[0]->setValue(static_cast<int>(EArgumentItemEvent::ItemChecked));
    EXPECT_TRUE(list.getItem(0)->isChecked());

    // Attached only now, so the log holds just the two pulses below: 5 for the double click and 3
    // for the check.
    Watch w2(c.values[2].get(), [&] { return std::to_string(c.values[2]->getValue()); });
    Q_EMIT list.itemDoubleClicked(list.model()->index(2, 0));
    Q_EMIT list.itemChecked(list.model()->index(2, 0), true);
    // Each pulse starts from 0; writing the 0 it holds sends nothing.
    EXPECT_EQ(w2.seen, (std::vector<std::string>{"5", "0", "3", "0"}));
}

TEST(SegmentedBinding, ColumnsFromTheKindAndClicksSelect)
{
    Fixture f;
    Choices c(5, EEnumArgumentKind::Segmented2);
    QtToolkitSegmentedControl control(c.arg.get());
    auto* grid = qobject_cast<QGridLayout*>(control.layout());
    ASSERT_NE(grid, nullptr);
    // Five choices in two columns need three rows. Choice 4 sits at row 2, column 0, and the cell
    // beside it stays empty.
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_NE(grid->itemAtPosition(2, 0), nullptr);
    EXPECT_EQ(grid->itemAtPosition(2, 1), nullptr);
    EXPECT_TRUE(control.buttonGroup()->button(0)->isChecked());
    // Button ids are the choice indexes, so clicking button 3 selects item 3, and select(1) below
    // checks button 1.
    control.buttonGroup()->button(3)->click();
    EXPECT_EQ(c.arg->getSelectedItem(), 3);
    c.arg->select(1);
    EXPECT_TRUE(control.buttonGroup()->button(1)->isChecked());
    EXPECT_EQ(control.buttonGroup()->button(4)->text(), QStringLiteral("c4"));

    Choices row(3, EEnumArgumentKind::Radio1);
    QtToolkitSegmentedControl flat(row.arg.get());
    EXPECT_NE(qobject_cast<QHBoxLayout*>(flat.layout()), nullptr);
}

TEST(ButtonBindings, PushClicksCountAndIconButtonsPulse)
{
    Fixture f;
    kr::Reference<IntValue> count(new IntValue(0));
    kr::Reference<ArgumentItem> item(new ArgumentItem);
    item->setValue(count.get());
    QtToolkitPushButton push(item.get());
    Watch watch(count.get(), [&] { return std::to_string(count->getValue()); });
    for (int i = 0; i < 3; ++i)
        push.click();
    // A push button counts instead of pulsing: each click stores one more than before and nothing
    // resets it.
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(push.height(), 26);

    kr::Reference<IntValue> event(new IntValue(0));
    kr::Reference<ButtonArgument> button(new ButtonArgument);
    button->setValue(event.get());
    QtToolkitIconButton icon(button.get());
    icon.resize(32, 32);
    Watch events(event.get(), [&] { return std::to_string(event->getValue()); });
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&icon, &dbl);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"5", "0"}));
    // A click pulses the value with 1 and back to 0, just as the double click above did with 5.
    Q_EMIT icon.clicked(1);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"5", "0", "1", "0"}));
}

TEST(GroupBinding, TheMutableLabelRetitles)
{
    Fixture f;
    kr::Reference<Arguments> list(new Arguments);
    kr::Reference<GroupOfArguments> group(new GroupOfArguments(list.get()));
    kr::Reference<MutableLabel> title(new MutableLabel(widgetTest::ws("Brush")));
    group->setLabel(title.get());
    QtToolkitGroupBox box(group.get(), false);
    EXPECT_EQ(box.getTitle(), QStringLiteral("Brush"));
    // Only the text inside the label changes and setLabel() is not called again, so the box must
    // be listening to the label itself.
    title->set(widgetTest::ws("Pen"));
    EXPECT_EQ(box.getTitle(), QStringLiteral("Pen"));
}

TEST(Bindings, TheEnabledStateFollowsTheArgument)
{
    Fixture f;
    kr::Reference<BoolValue> gate(new BoolValue(false));
    kr::Reference<BoolValue> value(new BoolValue(false));
    auto arg = valueArgument(value.get());
    arg->setEnabledExpression(gate.get());
    QtToolkitCheckBox box(arg.get());
    EXPECT_FALSE(box.isEnabled());
    // The box reads the gate once when it is built and then follows its messages. Its own value
    // plays no part.
    gate->setValue(true);
    EXPECT_TRUE(box.isEnabled());
}

}  // namespace bindingTest

namespace bindingTest {

// No fixture here, so no host is created; only the Qt application object exists, which widgets
// cannot do without.
TEST(RvecBinding, WithoutAModelApplicationEditingStillWorks)
{
    widgetTest::appObject();
    kr::Reference<RealValue> value(new RealValue(10));
    value->setRange(0, 100);
    auto arg = valueArgument(value.get());
    QtToolkitRVEC rvec(arg.get(), true);
    rvec.resize(218, 24);
    rvec.show();
    QCoreApplication::processEvents();
    QPointF p(rvec.editZone().center().x(), 10);
    QMouseEvent press(QEvent::MouseButtonPress, p, rvec.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&rvec, &press);
    ASSERT_TRUE(rvec.isEditing());
    // The editor opens all the same, but the key filter stays off.
    EXPECT_FALSE(rvec.isKeyFilterActive());
    QKeyEvent five(QEvent::KeyPress, '5', Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(rvec.lineEdit(), &five);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(rvec.lineEdit(), &enter);
    // As with an application present, the typed 5 replaces the 10 and Return stores it.
    EXPECT_EQ(value->evalDouble(), 5);
}

}  // namespace bindingTest
