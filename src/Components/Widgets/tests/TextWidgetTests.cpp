// The on-canvas text input (compositions, captured hover moves, reported
// clicks), text rendered into images, and the scroll area's bar position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTabletEvent>

#include "RasterImage/Image.h"
#include "UICommands/ColorValue.h"
#include "UICommands/OtherValues.h"
#include "UICommands/Rectangle.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtMultilineTextEdit.h"
#include "Widgets/QtScrollArea.h"
#include "Widgets/QtTextRender.h"
#include "WidgetTestSupport.h"

namespace textWidgetTest {

using namespace krUI;

struct Editor {
    Editor()
    {
        // The client is declared last and so is destroyed first, ahead of the editor and of the
        // vectors that the handlers write to.
        edit.textChangedSignal.connect(this, &Editor::onText, client);
        edit.cursorPositionChangedSignal.connect(this, &Editor::onCursor, client);
        edit.mouseEventSignal.connect(this, &Editor::onMouse, client);
    }
    void onText(krString::IString& t) { texts.push_back(IStringToQString(t)); }
    void onCursor(unsigned int p) { cursors.push_back(p); }
    // Stores a copy, so the tests can look at the event after the signal has returned.
    void onMouse(MouseEvent& e) { mice.push_back(e); }
    // Sends one step of an input method. Each preedit replaces the one before it, a commit string
    // puts in the final text, and a call with both empty cancels the composition.
    void compose(const QString& preedit, const QString& commit = QString())
    {
        QInputMethodEvent e(preedit, {});
        if (!commit.isEmpty())
            e.setCommitString(commit);
        QApplication::sendEvent(&edit, &e);
    }

    // Must come before edit, which is a widget and needs the application to exist when it is
    // constructed.
    bool app = (widgetTest::appObject(), true);
    QtMultilineTextEdit edit;
    std::vector<QString> texts;
    std::vector<unsigned int> cursors;
    std::vector<MouseEvent> mice;
    krRTB::SignalClient client;
};

TEST(TextEdit, CompositionsShowInTheTextAndTheCursorRunsBehindThem)
{
    Editor e;
    e.edit.setText(widgetTest::ws("ab"));
    e.edit.setTextCursorPos(2);
    // Setting up the text and the cursor may itself be reported, so the records are emptied before
    // the composition starts.
    e.texts.clear();
    e.cursors.clear();
    e.compose(QStringLiteral("x"));
    EXPECT_TRUE(e.edit.inIntermediateInputState());
    e.compose(QStringLiteral("xy"));
    // The composition starts at 2 and is two characters long, so the text cursor stands at 4,
    // while the position within the composition is 2.
    EXPECT_EQ(e.edit.getTextCursorPos(), 4u);
    EXPECT_EQ(e.edit.getIntermediateInputCursorPos(), 2u);
    EXPECT_EQ(e.texts, (std::vector<QString>{QStringLiteral("abx"), QStringLiteral("abxy")}));
    // The cursor's moves during a composition are not announced, unlike the changed text.
    EXPECT_TRUE(e.cursors.empty());
    e.edit.setTextCursorPos(0);  // ignored while composing
    e.compose(QString(), QStringLiteral("XY"));
    EXPECT_FALSE(e.edit.inIntermediateInputState());
    // The commit lands at 2, where the composition began. Had the call with 0 taken effect, the
    // result would be XYab.
    EXPECT_EQ(e.texts.back(), QStringLiteral("abXY"));
    EXPECT_EQ(e.edit.getTextCursorPos(), 4u);
    e.edit.setTextCursorPos(1);
    EXPECT_EQ(e.cursors.back(), 1u);
}

TEST(TextEdit, ACancelledCompositionEndsComposing)
{
    Editor e;
    e.edit.setText(widgetTest::ws("ab"));
    e.edit.setTextCursorPos(0);
    e.compose(QStringLiteral("zz"));
    EXPECT_EQ(e.texts.back(), QStringLiteral("zzab"));
    e.compose(QString());
    // An empty preedit without a commit takes the composed characters out again and leaves the
    // text as it was.
    EXPECT_FALSE(e.edit.inIntermediateInputState());
    EXPECT_EQ(e.texts.back(), QStringLiteral("ab"));
    EXPECT_TRUE(e.edit.getIntermediateInputString().isEmpty());
}

// A widget that counts the moves reaching it.
class Counting : public QLabel {
public:
    // Mouse and tablet moves share one counter, so the tests see what got through whatever the
    // device.
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void tabletEvent(QTabletEvent* e) override
    {
        ++moves;
        // Marks the event as handled, since Qt would offer an ignored tablet event to a parent
        // widget.
        e->accept();
    }
    int moves = 0;
};

TEST(TextEdit, CapturedHoverMovesReachTheOwnerInstead)
{
    Editor e;
    Counting other;
    other.setMouseTracking(true);  // else Qt drops buttonless moves itself
    other.resize(50, 50);
    // The region is in global coordinates: the moves below keep the local point at (5, 5) and
    // differ only in the global one.
    e.edit.setInvalidEventFilterRegion(QRect(100, 100, 50, 50));
    e.edit.setTextEditFocused(true, true);
    ASSERT_TRUE(e.edit.isCapturingMoves());
    auto move = [&](QPointF global, Qt::MouseButtons held) {
        QMouseEvent m(QEvent::MouseMove, QPointF(5, 5), global, Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(&other, &m);
    };
    move(QPointF(10, 10), Qt::NoButton);
    // The move was addressed to the other widget, but the editor took it first and reported it
    // through its own mouse signal, so the widget saw nothing.
    EXPECT_EQ(e.mice.size(), 1u);
    EXPECT_EQ(other.moves, 0);
    move(QPointF(120, 120), Qt::NoButton);  // inside the excluded region
    move(QPointF(10, 10), Qt::LeftButton);  // a drag
    EXPECT_EQ(e.mice.size(), 1u);
    // Both moves passed through untouched: a move in the excluded region and one with a button
    // held still belong to the widget under them.
    EXPECT_EQ(other.moves, 2);

    QPointingDevice* pen = widgetTest::penDevice();
    // Pressure 0 and no buttons make this a hover, which is captured like a mouse move without
    // buttons. The pen below touches with pressure 0.4 and goes to the widget as a drag does.
    QTabletEvent hover(QEvent::TabletMove, pen, QPointF(5, 5), QPointF(10, 10), 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::NoButton, Qt::NoButton);
    QApplication::sendEvent(&other, &hover);
    EXPECT_EQ(e.mice.size(), 2u);
    QTabletEvent touching(QEvent::TabletMove, pen, QPointF(5, 5), QPointF(10, 10), 0.4, 0, 0, 0, 0, 0,
                          Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(&other, &touching);
    EXPECT_EQ(e.mice.size(), 2u);
    EXPECT_EQ(other.moves, 3);

    // Focus out ends the capture.
    e.edit.setTextEditFocused(false, false);
    EXPECT_FALSE(e.edit.isCapturingMoves());
    move(QPointF(10, 10), Qt::NoButton);
    // Two passed mouse moves and the touching pen made three, and this hover is the fourth now
    // that nothing is captured.
    EXPECT_EQ(other.moves, 4);
}

TEST(TextEdit, ReadOnlyEditorsAndHidingCaptureNothing)
{
    Editor e;
    // A read-only editor still accepts the focus, but does not take moves away from other widgets.
    e.edit.setReadOnly(true);
    e.edit.setTextEditFocused(true, true);
    EXPECT_FALSE(e.edit.isCapturingMoves());
    EXPECT_TRUE(e.edit.isTextEditFocused());
    e.edit.setReadOnly(false);
    e.edit.show();
    e.edit.setTextEditFocused(true, true);
    EXPECT_TRUE(e.edit.isCapturingMoves());
    // Capturing acts on other widgets too, so it must not outlast the editor's time on screen.
    e.edit.hide();
    EXPECT_FALSE(e.edit.isCapturingMoves());
}

TEST(TextEdit, WithTheMouseFlagClicksAreReportedWithTheirCounts)
{
    Editor e;
    e.edit.setWantsHandleMouseEvent(true);
    e.edit.resize(100, 50);
    // A scroll area gets its mouse events through the viewport, so that is where they have to be
    // sent.
    QWidget* target = e.edit.viewport();
    auto send = [&](QEvent::Type type) {
        QMouseEvent m(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &m);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    // Qt sends a double click in place of the second press, so the sequence is press, release,
    // double click, release.
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    std::vector<int> counts;
    for (const MouseEvent& m : e.mice)
        counts.push_back(m.getClickCount());
    // A first press counts 1 and its release 0, whereas the double click and the release after it
    // both count 2.
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 2, 2}));
}

TEST(TextEdit, TheTransparentStyleHidesEverythingButKeepsInput)
{
    Editor e;
    e.edit.useTransparentStyle();
    EXPECT_TRUE(e.edit.styleSheet().startsWith(QStringLiteral("background: rgba(255, 255, 255, 0);")));
    EXPECT_EQ(e.edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The typed letter still arrives and is reported, so the style affects only how the editor
    // looks.
    QApplication::sendEvent(&e.edit, &key);
    EXPECT_EQ(e.texts.back(), QStringLiteral("a"));
}

TEST(TextRender, TheCanvasGrowsInStepsOfFourAndNeverShrinks)
{
    widgetTest::appObject();
    QtTextRender r;
    r.resizeImage(37, 10);
    // Only the width is rounded up, from 37 to the next multiple of four. The height stays at 10.
    EXPECT_EQ(r.getWidth(), 40);
    EXPECT_EQ(r.getHeight(), 10);
    r.resizeImage(40, 20);
    // Width and height grow independently: 16 leaves the width at 40, while 30 raises the height
    // from 20.
    r.resizeImage(16, 30);
    EXPECT_EQ(r.getWidth(), 40);
    EXPECT_EQ(r.getHeight(), 30);

    QtTextRender minimum;
    // The minimum applies to the finished image too, so a short text drawn without a font still
    // fills 64 by 64.
    minimum.setMinimumSize(64, 64);
    kr::Reference<ColorValue> red = ColorValue::FromRgba(255, 0, 0, 255);
    kr::Reference<krImage::Image> image(minimum.drawFlippedText(widgetTest::ws("ab"), red, nullptr));
    EXPECT_EQ(image->xSize(), 64);
    EXPECT_EQ(image->ySize(), 64);
}

TEST(TextRender, ImagesRunFromTheBottomRowInRedGreenBlueOrder)
{
    widgetTest::appObject();
    QtTextRender r;
    kr::Reference<ColorValue> red = ColorValue::FromRgba(255, 0, 0, 255);
    kr::Reference<FontValue> font = FontValue::create(widgetTest::ws("DejaVu Sans"), 28.0f);
    krLinear::Tuple2 size = r.getTextSize(widgetTest::ws("HH"), font);
    kr::Reference<krImage::Image> image(r.drawFlippedText(widgetTest::ws("HH"), red, font));
    // The cast is unchecked and relies on the rendered image having Byte4 pixels.
    auto& typed = static_cast<krImage::TypedImage<krImage::Byte4>&>(*image);
    EXPECT_EQ(typed.xSize() % 4, 0);
    EXPECT_GE(typed.xSize(), static_cast<int>(size[0]));
    const QImage& canvas = r.canvas();
    int h = typed.ySize();
    bool opaque = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < typed.xSize(); ++x) {
            // Row 0 of the image is the bottom row of the canvas. With a height of 40, y = 0 is
            // compared with canvas row 39.
            QColor c = canvas.pixelColor(x, h - 1 - y);
            const krImage::Byte4& p = typed.at(x, y);
            ASSERT_EQ(p.a, c.alpha());
            // Colour is compared only where the text covers the pixel fully. The smoothed edges
            // are checked by their alpha alone.
            if (p.a == 255) {
                opaque = true;
                EXPECT_EQ(p.r, 255);
                EXPECT_EQ(p.g, 0);
                EXPECT_EQ(p.b, 0);
            }
        }
    // Guards against a blank image, for which the loop above would pass without checking a single
    // colour.
    EXPECT_TRUE(opaque);
    // A second label on the same object keeps its red.
    kr::Reference<krImage::Image> again(r.drawFlippedText(widgetTest::ws("HH"), red, font));
    // The buffer holds four bytes per pixel, with red at 0, blue at 2 and alpha at 3. If drawing
    // again swapped the channels a second time, the 255 would turn up in the blue byte.
    const unsigned char* data = r.getData();
    bool stillRed = false;
    for (int i = 0; i < r.getWidth() * r.getHeight(); ++i)
        if (data[4 * i + 3] == 255)
            stillRed = data[4 * i] == 255 && data[4 * i + 2] == 0;
    EXPECT_TRUE(stillRed);
    EXPECT_EQ(r.getTextSize(krString::IString(), font)[0], 0);
}

TEST(TextRender, CornersRoundFromARadiusOfThree)
{
    widgetTest::appObject();
    // The two radii lie just below and exactly on the limit, so the pair fixes where the rounding
    // begins.
    for (double radius : {2.9, 3.0}) {
        QtTextRender r;
        r.drawRectangle(Rectangle(krLinear::Point2(0, 0), krLinear::Tuple2(24, 24)), radius);
        // Pixel (0, 0) is covered by a square corner but lies outside the arc of a rounded one.
        // The middle is filled in both cases.
        int cornerAlpha = r.canvas().pixelColor(0, 0).alpha();
        int middleAlpha = r.canvas().pixelColor(12, 12).alpha();
        EXPECT_GT(middleAlpha, 0);
        // The gradient's alpha is 100; a rounded corner leaves at most a
        // smoothed edge there.
        if (radius < 3)
            EXPECT_GT(cornerAlpha, 80);
        else
            EXPECT_LT(cornerAlpha, 20);
    }
}

TEST(ScrollArea, ThePositionSwitchesTheShownBarAndAnnouncesChanges)
{
    widgetTest::appObject();
    QtScrollArea area;
    int changes = 0;
    QObject::connect(&area, &QtScrollArea::scrollBarPosChanged, [&] { ++changes; });
    // Taken before the change, since the test only asks that choosing a side does not by itself
    // show or hide the bar.
    bool mirrorHidden = area.getMirrorScrollBar()->isHidden();
    area.setScrollBarPosition(QtScrollArea::Left);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(area.getMirrorScrollBar()->isHidden(), mirrorHidden);  // nothing shown yet
    // Setting the side already in use is not announced.
    area.setScrollBarPosition(QtScrollArea::Left);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(area.getCurrentScrollBar(), area.getMirrorScrollBar());

    area.showScrollBar(true);
    EXPECT_FALSE(area.getMirrorScrollBar()->isHidden());
    // With the mirror bar shown on the left, the inner area's own bar is switched off, so the two
    // are not visible together. Moving to the right reverses both.
    EXPECT_EQ(area.get()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    area.setScrollBarPosition(QtScrollArea::Right);
    EXPECT_TRUE(area.getMirrorScrollBar()->isHidden());
    EXPECT_EQ(area.get()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(area.getCurrentScrollBar(), area.getMainScrollBar());
}

TEST(ScrollArea, TheBarsMoveInStep)
{
    widgetTest::appObject();
    QtScrollArea area;
    auto* content = new QLabel;
    content->setFixedSize(100, 1000);
    // The scroll area takes ownership of the content, so the test does not delete it.
    area.get()->setWidget(content);
    area.resize(120, 200);
    area.show();
    // The scroll ranges come from the layout, which needs the shown sizes. Content 1000 high in an
    // area of 200 leaves enough range for both 300 and 120.
    QCoreApplication::processEvents();
    EXPECT_EQ(area.getMirrorScrollBar()->maximum(), area.getMainScrollBar()->maximum());
    area.getMirrorScrollBar()->setValue(300);
    EXPECT_EQ(area.getMainScrollBar()->value(), 300);
    // The link works both ways, and the bars share the same maximum, so values carry over
    // unchanged.
    area.getMainScrollBar()->setValue(120);
    EXPECT_EQ(area.getMirrorScrollBar()->value(), 120);
}

}  // namespace textWidgetTest
