// The real-value edit control: snapping presses, ranges and steps, typing
// with Return and Escape, drags with tracking off, and the fine-tuning
// slider's steps, limits and label.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Widgets/QtRVEC.h"
#include "WidgetTestSupport.h"

namespace rvecTest {

// A shown control whose bar is exactly 200 pixels wide.
struct Control {
    Control()
    {
        // Repeats the call made by the app member below, which has already run by the time this
        // body starts.
        widgetTest::appObject();
        // The outer width of 218 is what leaves a bar of 200 pixels. The pixel positions used in
        // the tests depend on it, so a change of margins or of the edit zone shifts their expected
        // values.
        rvec.resize(218, 24);
        rvec.show();
        // Lets the pending show and resize events run, so that the zones are laid out before the
        // first press.
        QCoreApplication::processEvents();
        QObject::connect(&rvec, &QtRVEC::valueChanged, [this](double v) { values.push_back(v); });
        QObject::connect(&rvec, &QtRVEC::endEdit, [this](QWidget*) { ++endEdits; });
    }
    // Coordinates are local to the control. The held argument is the set of buttons down after the
    // event, as Qt defines it: a release therefore passes NoButton, while a drag passes LeftButton
    // although the move itself names no button.
    void mouse(QEvent::Type type, int x, int y, Qt::MouseButtons held)
    {
        QPointF local(x, y);
        QMouseEvent e(type, local, rvec.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(&rvec, &e);
    }
    void click(int x)
    {
        mouse(QEvent::MouseButtonPress, x, 10, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, x, 10, Qt::NoButton);
    }
    // Keys go straight to the line edit, so no test depends on the window really having keyboard
    // focus.
    void key(int k, const QString& text = QString())
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(rvec.lineEdit(), &e);
    }
    // A press in the edit zone opens the editor, and what is typed then replaces the old number:
    // 42 typed over 100 reads as 42, not 10042.
    void type(const QString& text)
    {
        click(rvec.editZone().center().x());
        EXPECT_TRUE(rvec.isEditing());
        // The character code doubles as the key code, which holds for digits because Qt numbers
        // Key_0 to Key_9 by their ASCII values. Other characters need not match.
        for (QChar c : text)
            key(c.unicode(), QString(c));
    }

    // Members are initialised in the order of declaration, so this must stay above rvec: a QWidget
    // cannot be constructed before the QApplication exists.
    bool app = (widgetTest::appObject(), true);
    QtRVEC rvec;
    std::vector<double> values;
    int endEdits = 0;
};

TEST(Rvec, PressesSnapToTheUpperStepCountedFromZero)
{
    struct Case {
        int x;
        // Over the default 0 to 100 one pixel is worth half a unit, so the change from 40 to 50
        // comes at about 90 pixels, with 88 and 92 on either side. Near the ends, 6 falls back to
        // 0 and 194 goes up to 100.
        double value;
    } cases[] = {{88, 40}, {92, 50}, {6, 0}, {194, 100}};
    for (const Case& c : cases) {
        // A fresh control for each case keeps the recorded values down to those of a single click.
        Control t;
        ASSERT_EQ(t.rvec.barZone().width(), 200);
        t.click(c.x);
        EXPECT_EQ(t.rvec.getValue(), c.value) << c.x;
        // A click sets the value in one step.
        EXPECT_EQ(t.values, std::vector<double>{c.value}) << c.x;
    }
}

TEST(Rvec, RangesAndStepsRefuseWhatMakesNoSense)
{
    Control t;
    t.rvec.setValue(150);
    EXPECT_EQ(t.rvec.getValue(), 100);  // clamped, limited or not
    // An empty range is refused as a whole, and the old limits of 0 and 100 stay.
    t.rvec.setRange(5, 5);
    EXPECT_EQ(t.rvec.getMinimum(), 0);
    EXPECT_EQ(t.rvec.getMaximum(), 100);
    // A step of 0 or one wider than the range is ignored rather than clamped, so the default of 10
    // survives both calls.
    t.rvec.setUpperStep(0);
    EXPECT_EQ(t.rvec.getUpperStep(), 10);
    t.rvec.setUpperStep(500);
    EXPECT_EQ(t.rvec.getUpperStep(), 10);
    t.rvec.setUpperStep(4);
    EXPECT_EQ(t.rvec.getUpperStep(), 4);
    // The new range is 40 wide, which gives a step of 4, and the value of 100 is pulled down to
    // the new maximum of 20.
    t.rvec.setRange(-20, 20);
    EXPECT_EQ(t.rvec.getUpperStep(), 4);  // a tenth of the new range
    EXPECT_EQ(t.rvec.getValue(), 20);
    // Setting the value or the range from code is silent, even where the value gets clamped. In
    // these tests valueChanged comes from input by the user.
    EXPECT_TRUE(t.values.empty());
}

TEST(Rvec, TypedNumbersAreHeldToTheRangeAndEscapeWritesNothing)
{
    Control t;
    t.type(QStringLiteral("150"));
    t.key(Qt::Key_Return);
    EXPECT_FALSE(t.rvec.isEditing());
    // The typed 150 is held to the maximum before it is emitted, and listeners hear only the final
    // 100, not the digits on the way.
    EXPECT_EQ(t.values, std::vector<double>{100});
    EXPECT_EQ(t.endEdits, 1);
    // The editor watches the whole application while it is open, so the filter has to go when the
    // editing ends. The cast relies on lineEdit() returning a QtRVECLineEdit.
    EXPECT_FALSE(static_cast<QtRVECLineEdit*>(t.rvec.lineEdit())->isFilteringApplication());

    t.values.clear();
    t.type(QStringLiteral("42"));
    EXPECT_EQ(t.rvec.getDisplayValue(), 42);  // the bar follows the typing
    // Escape drops the typed 42 and the bar returns to the stored 100. No value is emitted, yet
    // endEdit still is, which makes the second count below.
    t.key(Qt::Key_Escape);
    EXPECT_FALSE(t.rvec.isEditing());
    EXPECT_TRUE(t.values.empty());
    EXPECT_EQ(t.rvec.getValue(), 100);
    EXPECT_EQ(t.rvec.getDisplayValue(), 100);
    EXPECT_EQ(t.endEdits, 2);
}

TEST(Rvec, LosingTheFocusFinishesTheEditingAndItsFilter)
{
    Control t;
    t.type(QStringLiteral("150"));
    auto* edit = static_cast<QtRVECLineEdit*>(t.rvec.lineEdit());
    EXPECT_TRUE(edit->isFilteringApplication());
    // The event is sent by hand, so the test works without an active window. Losing the focus
    // commits like Return: 150 becomes 100, with one value and one endEdit.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_FALSE(t.rvec.isEditing());
    EXPECT_FALSE(edit->isFilteringApplication());
    EXPECT_EQ(t.values, std::vector<double>{100});
    EXPECT_EQ(t.endEdits, 1);
}

TEST(Rvec, WithoutTrackingADragEmitsOnceAtTheRelease)
{
    Control t;
    t.rvec.setTracking(false);
    int presses = 0, releases = 0;
    QObject::connect(&t.rvec, &QtRVEC::sliderPressed, [&] { ++presses; });
    QObject::connect(&t.rvec, &QtRVEC::sliderReleased, [&] { ++releases; });
    // This press would snap to 10 by itself. With tracking off neither it nor the two moves may
    // emit, and only the last position, 120, counts at the release and gives 60.
    t.mouse(QEvent::MouseButtonPress, 20, 10, Qt::LeftButton);
    t.mouse(QEvent::MouseMove, 100, 10, Qt::LeftButton);
    t.mouse(QEvent::MouseMove, 120, 12, Qt::LeftButton);
    EXPECT_TRUE(t.values.empty());
    t.mouse(QEvent::MouseButtonRelease, 120, 12, Qt::NoButton);
    EXPECT_EQ(t.values, std::vector<double>{60});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);

    t.values.clear();
    t.rvec.setTracking(true);
    t.mouse(QEvent::MouseButtonPress, 20, 10, Qt::LeftButton);
    t.mouse(QEvent::MouseMove, 100, 10, Qt::LeftButton);
    t.mouse(QEvent::MouseButtonRelease, 100, 10, Qt::NoButton);
    // With tracking on, the 10 under the press is not reported, and the release at the place of
    // the last move does not add a second 50.
    EXPECT_EQ(t.values, std::vector<double>{50});
}

TEST(Rvec, GuidesOnlyWhenThereIsSomethingToFineTune)
{
    Control t;
    // At the starting precision there is no value between steps of 1, so the press shows no guide.
    // One decimal place puts tenths between them, and the same press then does.
    t.rvec.setUpperStep(1);
    t.mouse(QEvent::MouseButtonPress, 20, 10, Qt::LeftButton);
    EXPECT_FALSE(t.rvec.fineTuneArea()->isVisible());
    t.mouse(QEvent::MouseButtonRelease, 20, 10, Qt::NoButton);
    t.rvec.setPrecision(1);
    t.mouse(QEvent::MouseButtonPress, 20, 10, Qt::LeftButton);
    EXPECT_TRUE(t.rvec.fineTuneArea()->isVisible());
    t.mouse(QEvent::MouseButtonRelease, 20, 10, Qt::NoButton);
    // The guide lasts only as long as the press.
    EXPECT_FALSE(t.rvec.fineTuneArea()->isVisible());
}

TEST(Rvec, RoundingHoldsBeyondThirtyTwoBits)
{
    struct Case {
        double x;
        int precision;
        double rounded;
    } cases[] = {{2.5, 0, 3}, {-2.5, 0, -3}, {3e9 + 0.4, 0, 3e9}, {-5e12 - 0.6, 0, -5e12 - 1}, {1.25, 1, 1.3}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(QtRVEC::roundToPrecision(c.x, c.precision), c.rounded) << c.x;
    Control t;
    // The range has to be widened first, since setValue clamps to the limits in force and would
    // otherwise store 100.
    t.rvec.setRange(0, 1e10);
    t.rvec.setValue(4e9);
    EXPECT_EQ(t.rvec.getDisplayValue(), 4e9);
}

// A slider on its own, with the pointer moved by whole pixels from where
// it was shown.
struct Slider {
    Slider(double minimum, double maximum, double value, int precision, float sensitivity, bool tracking)
    {
        widgetTest::appObject();
        control.setTracking(tracking);
        slider = new FineTuneSlider(&control, minimum, maximum, value, precision);
        slider->setSensitivity(sensitivity);
        QObject::connect(slider, &FineTuneSlider::valueChanged, [this](double v) { emitted.push_back(v); });
        slider->show();
    }
    // The slider may already have deleted itself after a release. The QPointer is null then, and
    // deleting null does nothing. Otherwise the slider goes here, before the control member is
    // destroyed.
    ~Slider() { delete slider.data(); }
    void moveUp(int pixels)
    {
        // Distances count from where the slider was shown, not from the last move, so successive
        // calls do not add up. Screen y grows downwards, hence the subtraction. The local point
        // stays fixed and only the global one matters.
        QPointF global(10, slider->getStartY() - pixels);
        QMouseEvent e(QEvent::MouseMove, QPointF(1, 1), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&control, &e);
    }
    void release()
    {
        // The release lies far from the last move on purpose of the setup: the slider keeps the
        // value of the last move and ignores this position.
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&control, &e);
    }

    bool app = (widgetTest::appObject(), true);
    QtRVEC control;
    QPointer<FineTuneSlider> slider;
    std::vector<double> emitted;
};

TEST(FineTune, StepsPerPixelStopAtAHundredPixels)
{
    Slider s(0, 10, 5, 2, 0.01f, true);
    // 30 pixels at 0.01 each add 0.3 to the starting 5.
    s.moveUp(30);
    EXPECT_EQ(s.slider->getPosition(), 30);
    EXPECT_DOUBLE_EQ(s.slider->getCurrentValue(), 5.3);
    // The position stops at 100, which adds 1.0, though the range would allow more. The tolerance
    // allows for 0.01f not being exactly 0.01.
    s.moveUp(150);
    EXPECT_EQ(s.slider->getPosition(), 100);
    EXPECT_NEAR(s.slider->getCurrentValue(), 6.0, 1e-6);
    s.moveUp(-20);
    EXPECT_NEAR(s.slider->getCurrentValue(), 4.8, 1e-6);
    EXPECT_EQ(s.emitted.size(), 3u);
}

TEST(FineTune, TheEndOfTheRangeStopsThePosition)
{
    Slider s(0, 10, 8, 1, 0.1f, true);
    s.moveUp(50);
    // From 8 the maximum is 2 away, or 20 pixels at 0.1, so the position stops there and not at
    // 50. Downwards the minimum is 80 pixels away, still inside the limit of 100.
    EXPECT_EQ(s.slider->getPosition(), 20);
    EXPECT_EQ(s.slider->getCurrentValue(), 10);
    s.moveUp(-200);
    EXPECT_EQ(s.slider->getPosition(), -80);
    EXPECT_EQ(s.slider->getCurrentValue(), 0);
}

TEST(FineTune, WithoutTrackingOnlyTheReleaseEmitsAndTheSliderGoes)
{
    Slider s(0, 10, 3.5, 2, 0.01f, false);
    EXPECT_EQ(s.slider->getLabelText(), QStringLiteral("3.50"));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);  // the pointer is hidden
    // 10 pixels at 0.01 lift 3.5 to 3.6. The label follows at once even though the emission waits
    // for the release.
    s.moveUp(10);
    EXPECT_TRUE(s.emitted.empty());
    EXPECT_EQ(s.slider->getLabelText(), QStringLiteral("3.60"));
    s.release();
    ASSERT_EQ(s.emitted.size(), 1u);
    EXPECT_NEAR(s.emitted[0], 3.6, 1e-9);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    s.moveUp(40);  // the filter is gone with the release
    EXPECT_EQ(s.emitted.size(), 1u);
    // The slider is removed by a deferred delete, which needs this explicit push because no event
    // loop is running. Until then the QPointer is still set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(s.slider.isNull());
}

TEST(FineTune, HidingTheSliderGivesThePointerBack)
{
    Slider s(0, 10, 5, 1, 0.1f, true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    s.slider->hide();
    // The override cursor belongs to the whole application, so a slider hidden without a release
    // must also restore it. It stops following the pointer as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    s.moveUp(10);
    EXPECT_TRUE(s.emitted.empty());
}

TEST(FineTune, TheControlFollowsTheSlider)
{
    widgetTest::appObject();
    Control t;
    // Two decimals leave something to fine-tune below the upper step; without that the guide would
    // not appear.
    t.rvec.setPrecision(2);
    t.mouse(QEvent::MouseButtonPress, 100, 10, Qt::LeftButton);
    ASSERT_TRUE(t.rvec.fineTuneArea()->isVisible());
    // Above the bar, inside the band: fine-tuning starts.
    t.mouse(QEvent::MouseMove, 100, -20, Qt::LeftButton);
    ASSERT_TRUE(t.rvec.fineTuneArea()->isFineTuning());
    FineTuneSlider* slider = t.rvec.fineTuneArea()->getSlider();
    ASSERT_NE(slider, nullptr);
    // The move goes to the control, where the slider picks it up and passes the new value back.
    QPointF global(10, slider->getStartY() - 30);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&t.rvec, &move);
    EXPECT_NEAR(t.rvec.getValue(), slider->getCurrentValue(), 1e-6);
    t.mouse(QEvent::MouseButtonRelease, 100, -20, Qt::NoButton);
    EXPECT_FALSE(t.rvec.fineTuneArea()->isVisible());
    EXPECT_FALSE(t.values.empty());
    // Runs the slider's deferred delete while the control is still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace rvecTest
