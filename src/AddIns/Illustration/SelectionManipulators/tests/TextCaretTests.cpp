// Caret placement and click-to-cursor on a canvas text, in the offscreen
// platform's fixed font.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>
#include <cmath>

#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"

namespace epIllustration {
using krLinear::Point;
using krLinear::Point2;

namespace {

void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "textcaret";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

QFont testFont()
{
    ensureGuiApp();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    return f;
}

// An upright box seeded at (left, top), wide and high enough for the text.
TextFrame boxAt(const QString& text, const QFont& font, double left, double top)
{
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

int prefixWidth(const QString& line, const QFont& font, int m)
{
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(1e9);
    layout.endLayout();
    return static_cast<int>(std::ceil(l.cursorToX(m)));
}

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
    EXPECT_EQ(c[0], 42.0);
    EXPECT_EQ(c[1], 200.0 - heightOfA(font));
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
    EXPECT_EQ(afterB[0], 10 + prefixWidth(QStringLiteral("ab"), font, 2) + 2);
    EXPECT_LT(afterB[1], 300.0);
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
    const double y = 400 - 5;
    const int w1 = prefixWidth(s, font, 1), w2 = prefixWidth(s, font, 2);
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
    const int t = h / 2;
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(2000, 500 - t / 2.0)), 2u);
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(2000, 500 + 50)), 2u);
    // Below line 1: the start of the empty last line, never past the end.
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(5, 500 - 1.5 * t)), 3u);
    EXPECT_EQ(textCursorPosAtPoint(s, font, f, Point2(5, -1000)), 3u);
    // Two feeds in a row leave an empty middle line.
    const QString three = QStringLiteral("ab\n\ncd");
    const TextFrame g = boxAt(three, font, 0, 500);
    measureText(three, font, w, h);
    EXPECT_EQ(textCursorPosAtPoint(three, font, g, Point2(300, 500 - 1.5 * (h / 3))), 3u);
    EXPECT_EQ(textCursorPosAtPoint(three, font, g, Point2(300, 500 - 2.5 * (h / 3))), 6u);
    EXPECT_EQ(textCursorPosAtPoint(QString(), font, g, Point2(300, 450)), 0u);
}

TEST(ClickToCursor, ARotatedTextMapsClicksLikeTheUnrotatedOne)
{
    const QFont font = testFont();
    const QString s = QStringLiteral("Hello\nworld");
    const TextFrame upright = boxAt(s, font, 20, 300);
    TextFrame turned = upright;
    const double a = 30.0 * 3.14159265358979323846 / 180.0;
    const auto turn = [&](const Point& p) {
        const double dx = p[0] - upright.pivot[0], dy = p[1] - upright.pivot[1];
        return Point(upright.pivot[0] + std::cos(a) * dx - std::sin(a) * dy,
                     upright.pivot[1] + std::sin(a) * dx + std::cos(a) * dy, 0);
    };
    for (int i = 0; i < 4; ++i)
        turned.corners[i] = turn(upright.corners[i]);
    turned.rotation = 30.0;
    int checked = 0;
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

} // namespace epIllustration
