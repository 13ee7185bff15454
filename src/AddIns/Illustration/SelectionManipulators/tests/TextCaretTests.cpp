// Caret placement and click-to-cursor on a canvas text, in the offscreen
// platform's fixed font.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>
#include <numbers>

#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"
#include "AddIns/Illustration/SelectionManipulators/TextDrawData.h"
#include "AddIns/Illustration/SelectionManipulators/tests/TextSessionBench.h"
#include "AddIns/Illustration/DocumentModel/tests/DocumentModelTestUtil.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "GeometryDefinitions/CompactMesh.h"

namespace epIllustration {
using krLinear::Point;
using krLinear::Point2;

namespace {

// The application object must exist before a font is used, so each test that gets its font here
// has it set up first.
QFont testFont()
{
    texttest::ensureApp();
    return texttest::benchFont();
}

// An upright box seeded at (left, top), wide and high enough for the text.
TextFrame boxAt(const QString& text, const QFont& font, double left, double top)
{
    // Corners run top left, bottom left, bottom right, top right, with y pointing up, so the
    // bottom edge is top - h. The pivot is the middle of the box.
    int w = 0, h = 0;
    measureText(text, font, w, h);
    TextFrame f;
    f.corners[0] = Point(left, top, 0);
    f.corners[1] = Point(left, top - h, 0);
    f.corners[2] = Point(left + w, top - h, 0);
    f.corners[3] = Point(left + w, top, 0);
    f.pivot = Point(left + w / 2.0, top - h / 2.0, 0);
    return f;
}

// Measures with Qt directly, as a check independent of the caret code: the x of the boundary
// before character m, rounded up to a whole unit. The line must hold no line feed.
int prefixWidth(const QString& line, const QFont& font, int m)
{
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    // Wide enough that the line never wraps, so every boundary lies on this one line.
    l.setLineWidth(1e9);
    layout.endLayout();
    return static_cast<int>(std::ceil(l.cursorToX(m)));
}

// The height of a single line, as measureText reports it.
int heightOfA(const QFont& font)
{
    int w = 0, h = 0;
    measureText(QStringLiteral("A"), font, w, h);
    return h;
}

} // namespace

TEST(TextCaret, AnEmptyTextShowsTheCaretOneAHighTwoRightOfTheSeed)
{
    const QFont font = testFont();
    const Point seed(40.3, 200.0, 0);
    const Point c = caretPosition(QString(), font, 0, seed);
    // The caret stands 2 to the right of the seed and x is cut to a whole unit: 40.3 + 2 = 42.3
    // becomes 42. With no text the height of an A stands in for the line height.
    EXPECT_EQ(c[0], 42.0);
    EXPECT_EQ(c[1], 200.0 - heightOfA(font));
    // With a height of zero the check on y would pass without proving anything.
    ASSERT_GT(heightOfA(font), 0);
}

TEST(TextCaret, StandsRightOfTheTextBeforeTheCursorAtTheBottomOfItsLine)
{
    const QFont font = testFont();
    const Point seed(10, 300, 0);
    const QString s = QStringLiteral("ab\ncde");
    int w = 0, h2 = 0;
    measureText(s, font, w, h2);
    const Point afterB = caretPosition(s, font, 2, seed);
    // Cursor 2 is after the b and still before the line feed, so it belongs to the first line.
    EXPECT_EQ(afterB[0], 10 + prefixWidth(QStringLiteral("ab"), font, 2) + 2);
    EXPECT_LT(afterB[1], 300.0);
    // The a, the b and the line feed are characters 0 to 2, so cursor 4 has one letter of the
    // second line, the c, to its left. Its x therefore uses a prefix of 1, and its y is the bottom
    // of the whole two-line text.
    const Point afterD = caretPosition(s, font, 4, seed);
    EXPECT_EQ(afterD[0], 10 + prefixWidth(QStringLiteral("cde"), font, 1) + 2);
    EXPECT_EQ(afterD[1], 300.0 - h2);
    // At the very start the caret is one line high, right of the seed.
    EXPECT_EQ(caretPosition(s, font, 0, seed)[0], 12.0);
}

TEST(ClickToCursor, EitherSideOfALettersMiddleGivesTheNearerBoundary)
{
    const QFont font = testFont();
    const QString s = QStringLiteral("ab");
    const TextFrame f = boxAt(s, font, 100, 400);
    // Five units below the top edge, which is inside the single line.
    const double y = 400 - 5;
    const int w1 = prefixWidth(s, font, 1), w2 = prefixWidth(s, font, 2);
    // The boundaries lie at 0, w1 and w2 from the left edge, and the cursor changes over halfway
    // between two of them. A click exactly on midA goes to the left boundary, 0. Clicks outside
    // the box clamp to the first or last position.
    const double midA = 100 + w1 / 2.0, midB = 100 + (w1 + w2) / 2.0;
    struct Case {
        double x;
        unsigned pos;
    };
    const Case cases[] = {{midB + 0.5, 2}, {midB - 0.5, 1}, {midA + 0.5, 1}, {midA - 0.5, 0},
                          {midA, 0},       {50, 0},         {100.0 + w2 + 40, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(c.x, y)), c.pos) << c.x;
}

TEST(ClickToCursor, LinesAreFoundDownwardsAndAClickBelowClampsToTheLastOne)
{
    const QFont font = testFont();
    const QString s = QStringLiteral("ab\n");
    const TextFrame f = boxAt(s, font, 0, 500);
    int w = 0, h = 0;
    measureText(s, font, w, h);
    // The text has two lines, the second one empty, so half the measured height is one line.
    const int t = h / 2;
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(2000, 500 - t / 2.0)), 2u);
    // A click above the text counts as one on the first line.
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(2000, 500 + 50)), 2u);
    // Below line 1: the start of the empty last line, never past the end.
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(5, 500 - 1.5 * t)), 3u);
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(5, -1000)), 3u);
    // Two feeds in a row leave an empty middle line.
    const QString three = QStringLiteral("ab\n\ncd");
    const TextFrame g = boxAt(three, font, 0, 500);
    measureText(three, font, w, h);
    // Clicks 1.5 and 2.5 line heights below the top hit the middle of the second and third line.
    // The two feeds are characters 2 and 3, so the empty line holds just position 3, and the end
    // of cd is 6.
    EXPECT_EQ(textCursorPosAtPoint(three, font, g, Point2(300, 500 - 1.5 * (h / 3))), 3u);
    EXPECT_EQ(textCursorPosAtPoint(three, font, g, Point2(300, 500 - 2.5 * (h / 3))), 6u);
    // An empty string has only position 0, whatever the frame and the click.
    EXPECT_EQ(textCursorPosAtPoint(QString(), font, g, Point2(300, 450)), 0u);
}

TEST(ClickToCursor, ARotatedTextMapsClicksLikeTheUnrotatedOne)
{
    const QFont font = testFont();
    const QString s = QStringLiteral("Hello\nworld");
    const TextFrame upright = boxAt(s, font, 20, 300);
    TextFrame turned = upright;
    const double a = 30.0 * 3.14159265358979323846 / 180.0;
    // Turns a point counter-clockwise by a about the upright box's pivot. The same function moves
    // the corners and the clicks, so both keep their relation to the text.
    const auto turn = [&](const Point& p) {
        const double dx = p[0] - upright.pivot[0], dy = p[1] - upright.pivot[1];
        return Point(upright.pivot[0] + std::cos(a) * dx - std::sin(a) * dy,
                     upright.pivot[1] + std::sin(a) * dx + std::cos(a) * dy, 0);
    };
    for (int i = 0; i < 4; ++i)
        turned.corners[i] = turn(upright.corners[i]);
    // The frame carries its angle as well as its corners, and the two must agree.
    turned.rotation = 30.0;
    int checked = 0;
    // The grid also covers clicks left of the box, at x = 10 against 20, and above it, at y =
    // 302.8 against 300, so clamping is compared too.
    for (double x = 10; x < 200; x += 7.3)
        for (double y = 230; y < 310; y += 9.1) {
            const Point p = turn(Point(x, y, 0));
            EXPECT_EQ(textCursorPosAtPoint(s, font, turned, Point2(p[0], p[1])),
                      textCursorPosAtPoint(s, font, upright, Point2(x, y)))
                << x << " " << y;
            ++checked;
        }
    // The clicks reach both lines and several positions.
    EXPECT_NE(textCursorPosAtPoint(s, font, upright, Point2(190, 235)),
              textCursorPosAtPoint(s, font, upright, Point2(10, 299)));
}

// ---- the drawn caret and its blink ------------------------------------------

namespace {

// Focus and pane are plain switches that a test sets before a blink expires.
struct CaretOwner : TextCaretOwner {
    bool focus = true;
    bool pane = true;
    int redraws = 0;
    epCommonModel::IntersectionHandler* caretHandler() override { return nullptr; }
    bool editorHasFocus() const override { return focus; }
    QFont caretFont() const override { return testFont(); }
    bool hasPane() const override { return pane; }
    // Adds the flag itself, so a request without a pane is not counted.
    void requestRedraw() override { redraws += pane; }
};

// A caret owner over a view that logs its draw items.
struct CaretBench {
    // The order of members matters: the context is built from the view, so the view has to come
    // first.
    CaretOwner owner;
    handletest::View view;
    epCommonModel::UpdateContext context{view};
};

// The segment's two ends, where the item draws them.
void drawnEnds(const epCommonModel::DrawItem* item, Point& a, Point& b)
{
    const krGeom::MeshVertex* v = item->mesh()->getVertices();
    // A failed assertion returns from this helper alone, leaving a and b as the caller had them.
    // The vertices are read only after the count is known to be 2.
    ASSERT_EQ(item->mesh()->getNumVertices(), 2);
    // Mesh vertices are in the item's own space; its transform brings them to where they are
    // drawn, rotation included.
    a = Point(v[0].x, v[0].y, v[0].z) * item->transform();
    b = Point(v[1].x, v[1].y, v[1].z) * item->transform();
}

// The expected rotation, counter-clockwise for positive degrees, worked out apart from the code
// under test. z comes back as 0.
Point turned(const Point& p, const Point& pivot, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double dx = p[0] - pivot[0], dy = p[1] - pivot[1];
    return Point(pivot[0] + dx * std::cos(a) - dy * std::sin(a), pivot[1] + dx * std::sin(a) + dy * std::cos(a), 0.0);
}

void expectNear(const Point& got, const Point& want)
{
    // The values compared have been through trigonometry, a mesh and a transform, so they are near
    // and not equal.
    EXPECT_NEAR(got[0], want[0], 1e-4);
    EXPECT_NEAR(got[1], want[1], 1e-4);
    EXPECT_NEAR(got[2], want[2], 1e-4);
}

} // namespace

TEST(CaretDrawing, TheCaretIsOneAHighAndTurnsWithTheTextAboutItsPivot)
{
    CaretOwner owner;
    TextDrawData data(&owner);
    handletest::View view;
    // The caret's height is the font's line spacing rounded up to a whole unit.
    const int h = static_cast<int>(std::ceil(QFontMetricsF(testFont()).lineSpacing()));
    const Point pivot(5.0, 5.0, 0.0);
    const Point low(10.0, 20.0, 0.0);
    // One data object goes through all three angles, so each rotation must replace the one before.
    // If they added up, -90 after 30 would be drawn at -60.
    for (double degrees : {0.0, 30.0, -90.0}) {
        SCOPED_TRACE(degrees);
        data.setCaretPosition(low);
        // The underline is given by its left end and a width: 4 + 17 puts its right end at 21, at
        // the same height.
        data.setUnderline(Point(4.0, 20.0, 0.0), 17);
        data.setPivotAndRotation(pivot, degrees);
        epCommonModel::UpdateContext context(view);
        data.update(context);
        EXPECT_FALSE(data.isDirty());
        Point a, b;
        drawnEnds(data.caretItem(), a, b);
        expectNear(a, turned(low, pivot, degrees));
        expectNear(b, turned(Point(low[0], low[1] + h, 0.0), pivot, degrees));
        drawnEnds(data.underlineItem(), a, b);
        expectNear(a, turned(Point(4.0, 20.0, 0.0), pivot, degrees));
        expectNear(b, turned(Point(21.0, 20.0, 0.0), pivot, degrees));
    }
}

TEST(CaretDrawing, OnlyAMovedCaretOrAChangedUnderlineAsksForARebuild)
{
    CaretOwner owner;
    TextDrawData data(&owner);
    handletest::View view;
    epCommonModel::UpdateContext context(view);
    // New data starts out needing a build, so this first update brings it to a settled state to
    // compare against.
    data.update(context);
    ASSERT_FALSE(data.isDirty());
    // A shift of 1e-14 counts as no move, so round-off does not cause a rebuild.
    data.setCaretPosition(Point(0.0, 0.0, 1e-14));
    EXPECT_FALSE(data.isDirty());
    data.setCaretPosition(Point(0.5, 0.0, 0.0));
    EXPECT_TRUE(data.isDirty());
    data.update(context);

    // The underline starts hidden and shows only once its item exists.
    EXPECT_FALSE(data.underlineItem()->visible());
    data.setUnderlineVisible(true);
    EXPECT_TRUE(data.underlineItem()->visible());
    EXPECT_TRUE(data.isDirty());
    TextDrawData fresh(&owner);
    // Without an item yet the request is lost and not remembered: after the update the underline
    // is still hidden. A caller must therefore update once before showing it.
    fresh.setUnderlineVisible(true);
    fresh.update(context);
    EXPECT_FALSE(fresh.underlineItem()->visible());
}

TEST(CaretBlink, EachExpiryBlinksOnceARedrawHasHappened)
{
    struct Case {
        bool focus, pane, pending;
        bool visibleAfter;
        int redraws;
        const char* what;
    } cases[] = {
        {true, true, false, false, 1, "focused: the caret flips and a redraw is asked"},
        {false, true, false, false, 1, "no focus: the caret is hidden"},
        {true, false, false, true, 0, "no pane: nothing"},
        {true, true, true, true, 0, "a redraw still pending: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaretOwner owner;
        owner.focus = c.focus;
        owner.pane = c.pane;
        TextDrawData data(&owner);
        handletest::View view;
        epCommonModel::UpdateContext context(view);
        // The caret item exists from this update on, and the checks below read its visibility.
        data.update(context);
        double now = 0.0;
        // The clock is a lambda that reads now, so the test moves time by assigning to it. Nothing
        // blinks until poll is called, and now must outlive blink.
        TextCaretBlink blink(data, owner, [&now] { return now; });
        if (c.pending) {
            // An expiry by hand asks for a redraw that is never reported as done, which leaves it
            // pending. Its effects are then undone, so the caret is visible and the count zero
            // when the real run starts.
            blink.timerTriggered();
            data.setCaretVisible(true);
            owner.redraws = 0;
        }
        blink.start();
        // The interval is half a second and its end is included: nothing happens at 0.49, and the
        // blink comes at exactly 0.5.
        now = 0.49;
        blink.poll();
        EXPECT_TRUE(data.caretItem()->visible());
        now = 0.5;
        blink.poll();
        EXPECT_EQ(data.caretItem()->visible(), c.visibleAfter);
        EXPECT_EQ(owner.redraws, c.redraws);
        EXPECT_TRUE(blink.isRunning()) << "the timer always starts again";
    }
}

TEST(CaretBlink, ACursorMoveKeepsTheCaretSolidForHalfASecond)
{
    CaretOwner owner;
    TextDrawData data(&owner);
    handletest::View view;
    epCommonModel::UpdateContext context(view);
    data.update(context);
    double now = 0.0;
    TextCaretBlink blink(data, owner, [&now] { return now; });
    blink.start();
    now = 0.5;
    blink.poll();
    ASSERT_FALSE(data.caretItem()->visible());
    // Reports the redraw asked for by the blink at 0.5. Until that is done, later expiries change
    // nothing.
    blink.redrawDone();

    now = 0.7;
    // The move shows the caret again, asks for a redraw and restarts the half second, so the next
    // blink is due at 1.2 and no longer at 1.0. The count of 2 is the blink at 0.5 plus this move.
    blink.onTextCursorChanged(3);
    EXPECT_TRUE(data.caretItem()->visible());
    EXPECT_EQ(owner.redraws, 2);
    now = 1.0; // the blink that was due now is gone
    blink.poll();
    now = 1.19;
    blink.poll();
    EXPECT_TRUE(data.caretItem()->visible());
    // The redraw asked for by the cursor move has not been reported as done, and still the blink
    // goes through: that request does not hold it back.
    now = 1.2;
    blink.poll();
    EXPECT_FALSE(data.caretItem()->visible());

    // Without focus it stays hidden, blink after blink.
    owner.focus = false;
    for (int i = 0; i < 3; ++i) {
        // Clears the pending redraw each time, so each expiry really acts and the caret stays
        // hidden for lack of focus, not because the blink was skipped.
        blink.redrawDone();
        now += 0.5;
        blink.poll();
        EXPECT_FALSE(data.caretItem()->visible());
    }
}

namespace {

// Rotation and pivot take effect only with transformed set, so a default session is an upright
// text seeded at (30, 80).
struct Session : TextSessionView {
    QString text;
    Point seed{30.0, 80.0, 0.0};
    bool transformed = false;
    double rotation = 0.0;
    Point pivot{0.0, 0.0, 0.0};
    QString getString() const override { return text; }
    QFont getFont() const override { return testFont(); }
    Point getSeedPoint() const override { return seed; }
    bool hasTransform() const override { return transformed; }
    double getRotation() const override { return rotation; }
    Point getPivot() const override { return pivot; }
};

// The measured width of a text in whole units, used for the underline's start and length.
int widthOf(const QString& s)
{
    int w = 0, h = 0;
    measureText(s, testFont(), w, h);
    return w;
}

} // namespace

TEST(CaretPlacement, TheCaretOfARotatedTextStandsWhereTheUprightOnesDoesTurnedAboutThePivot)
{
    CaretBench bench;
    CaretOwner& owner = bench.owner;
    epCommonModel::UpdateContext& context = bench.context;
    Session upright;
    upright.text = QStringLiteral("ab\ncd");
    // The transform is on with an angle of 0, so this reference text takes the same path as the
    // turned one and still lands exactly on caretPosition's result.
    upright.transformed = true;
    upright.pivot = Point(50.0, 60.0, 0.0);
    // Clear of a whole number, so the caret's whole-unit x does not hang on
    // the round-off of turning the seed back.
    upright.seed = Point(30.4, 80.3, 0.0);
    TextDrawData flat(&owner);
    // Cursor 4 of ab, feed, cd is after the c, on the second line. The other three values say that
    // no composition is going on.
    placeCaret(flat, upright, TextEditorState{4, false, QString(), 0});
    flat.update(context);
    Point flatLow, flatHigh;
    drawnEnds(flat.caretItem(), flatLow, flatHigh);
    EXPECT_EQ(flatLow, caretPosition(upright.text, testFont(), 4, upright.seed));

    // The same text turned by 30 degrees: its seed turned with it.
    Session turnedText = upright;
    turnedText.rotation = 30.0;
    // The session's seed is where the turned text really starts. Placing the caret therefore means
    // turning the seed back, finding the upright caret and turning the result by 30 degrees about
    // the pivot.
    turnedText.seed = turned(upright.seed, upright.pivot, 30.0);
    TextDrawData data(&owner);
    placeCaret(data, turnedText, TextEditorState{4, false, QString(), 0});
    data.update(context);
    Point low, high;
    drawnEnds(data.caretItem(), low, high);
    expectNear(low, turned(flatLow, upright.pivot, 30.0));
    expectNear(high, turned(flatHigh, upright.pivot, 30.0));

    // Without a transform context nothing turns, whatever the session says.
    turnedText.transformed = false;
    TextDrawData plain(&owner);
    placeCaret(plain, turnedText, TextEditorState{4, false, QString(), 0});
    plain.update(context);
    drawnEnds(plain.caretItem(), low, high);
    EXPECT_EQ(low, caretPosition(upright.text, testFont(), 4, turnedText.seed));
}

TEST(CaretPlacement, TheUnderlineRunsUnderTheCompositionFromWhereItBegan)
{
    CaretBench bench;
    CaretOwner& owner = bench.owner;
    epCommonModel::UpdateContext& context = bench.context;
    Session session;
    session.text = QStringLiteral("abxy");
    TextDrawData data(&owner);
    data.update(context); // the items exist from the first update on

    // The text already contains the composition: xy starts at position 2 and the cursor is behind
    // it, at 4.
    const TextEditorState composing{4, true, QStringLiteral("xy"), 2};
    placeCaret(data, session, composing);
    data.update(context);
    ASSERT_TRUE(data.underlineItem()->visible());
    Point a, b;
    drawnEnds(data.underlineItem(), a, b);
    const Point caret = caretPosition(session.text, testFont(), 4, session.seed);
    // The underline starts where a caret at position 2 would stand: the width of ab plus the
    // seed's x plus 2, cut to a whole unit. It lies at the height of the caret's lower end and is
    // as wide as xy.
    EXPECT_EQ(a, Point(double(static_cast<int>(widthOf(QStringLiteral("ab")) + session.seed[0] + 2.0)), caret[1], 0.0));
    EXPECT_EQ(b[0] - a[0], widthOf(QStringLiteral("xy")));
    EXPECT_EQ(b[1], a[1]);

    struct Case {
        TextEditorState editor;
        const char* what;
    } hidden[] = {
        {{2, true, QString(), 2}, "an empty composition"},
        {{4, false, QString(), 0}, "the composition ended"},
    };
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.what);
        // Shows the underline first, so that finding it hidden afterwards is the work of the
        // second placement and not a leftover from the start or the row before.
        placeCaret(data, session, composing);
        data.update(context);
        placeCaret(data, session, c.editor);
        data.update(context);
        EXPECT_FALSE(data.underlineItem()->visible());
    }
}

// A click on a real canvas text: its box is the document's, the string the
// session's.
TEST(ClickOnText, ACursorComesOnlyFromAVisibleWindowOverATextWithCharacters)
{
    // Called for its effect alone: it sets up the application before any text is measured.
    testFont();
    vctest::registerContentTypes();
    dmtest::PageDoc page;
    // The layer, the text and its box are made inside one transaction, which is closed before the
    // clicks so that they read a finished document.
    epKernel::Transaction* t = page.start("text");
    kr::Reference<VectorLayer> layer = VectorLayer::create(page.doc.get(), 1, 2);
    kr::Reference<VectorText> text = VectorText::create(layer.get(), 6);
    text->setBoundingBox(krLinear::Point2(3, 4), 200, 60);
    page.end(t);

    Session session;
    session.text = QStringLiteral("ab");
    // Both clicks are at the same height, one past the right end of ab and one left of the box, so
    // they clamp to positions 2 and 0.
    const krLinear::Point2 farRight(190.0, 30.0), farLeft(-50.0, 30.0);
    EXPECT_EQ(textCursorPosForClick(text.get(), &session, true, farRight), 2u);
    EXPECT_EQ(textCursorPosForClick(text.get(), &session, true, farLeft), 0u);

    Session empty;
    struct Case {
        const VectorText* text;
        const TextSessionView* session;
        bool visible;
        const char* what;
    } zero[] = {
        {nullptr, &session, true, "no text"},
        {text.get(), nullptr, true, "no session"},
        {text.get(), &session, false, "the window hidden"},
        {text.get(), &empty, true, "an empty string"},
    };
    // Each row clicks at farRight, which gives 2 when everything is in place. A 0 can therefore
    // come only from the one thing that row takes away.
    for (const Case& c : zero)
        EXPECT_EQ(textCursorPosForClick(c.text, c.session, c.visible, farRight), 0u) << c.what;
}

} // namespace epIllustration
