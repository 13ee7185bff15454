/*
 * Converts between character positions and canvas points for text laid out in lines of equal
 * height. A click is turned back into the text's unrotated frame, matched to a line by height,
 * then to a character by bisecting prefix widths; the caret goes the other way, from the prefix
 * before the cursor to a point. Both directions use the same rounded-up widths and heights, so a
 * change to the measuring helpers shifts them together.
 */
#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <cmath>

namespace epIllustration {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Counter-clockwise for positive degrees with y upwards; z is kept. For example, (1, 0) turned by
// 90 about the origin becomes (0, 1).
krLinear::Point rotateAbout(const krLinear::Point& p, const krLinear::Point& pivot, double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double dx = p[0] - pivot[0], dy = p[1] - pivot[1];
    return krLinear::Point(pivot[0] + c * dx - s * dy, pivot[1] + s * dx + c * dy, p[2]);
}

// The widths of the prefixes of one line, from a single layout, read only
// where asked: a click bisects them instead of measuring every prefix.
class LineWidths {
public:
    LineWidths(const QString& line, const QFont& font) : m_layout(line, font), m_size(int(line.size()))
    {
        // An empty line gets no layout, and m_line must then not be read; the call operator
        // ensures this by returning 0 for m <= 0.
        if (m_size == 0)
            return;
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        // Wide enough that the line does not wrap, so a single QTextLine covers the whole string.
        m_line.setLineWidth(1e9);
        m_layout.endLayout();
    }
    int size() const { return m_size; }
    // Whole pixels of the first m characters.
    int operator()(int m) const { return m <= 0 ? 0 : static_cast<int>(std::ceil(m_line.cursorToX(m))); }

private:
    QTextLayout m_layout;
    // A handle into m_layout's data, valid only as long as that layout lives.
    QTextLine m_line;
    int m_size;
};

int lineWidth(const QString& line, const QFont& font)
{
    const LineWidths w(line, font);
    return w(w.size());
}

// Lines of the font's spacing, whole pixels.
int textHeight(const QString& text, const QFont& font)
{
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    // Rounded once, after multiplying: three lines at a spacing of 14.4 give 43.2 and so 44, not
    // 45. A trailing line feed counts as one more line.
    return text.isEmpty() ? 0 : static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing() * double(lines)));
}

} // namespace

void measureText(const QString& text, const QFont& font, int& width, int& height)
{
    width = 0;
    for (const QString& l : text.split(QLatin1Char('\n')))
        width = std::max(width, lineWidth(l, font));
    height = textHeight(text, font);
}

unsigned textCursorPosAtPoint(const QString& text, const QFont& font, const TextFrame& frame,
                              const krLinear::Point2& canvasPoint)
{
    if (text.isEmpty())
        return 0;
    // Work in the text's unrotated frame.
    krLinear::Point c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = rotateAbout(frame.corners[i], frame.pivot, -frame.rotation);
    const double left = std::min(c[0][0], c[1][0]);
    const double top = std::max(c[0][1], c[3][1]);
    const krLinear::Point m =
        rotateAbout(krLinear::Point(canvasPoint[0], canvasPoint[1], 0.0), frame.pivot, -frame.rotation);

    const QStringList lines = text.split(QLatin1Char('\n'));
    const int n = static_cast<int>(lines.size());
    // Dividing by n is fine because splitting a non-empty string yields at least one line. The
    // division drops the remainder, so 44 over 3 lines gives 14.
    const int t = textHeight(text, font) / n;
    int i = n - 1;
    for (int k = 0; k < n; ++k)
        if (m[1] > top - double(k + 1) * t) {
            i = k;
            break;
        }
    const QString& line = lines[i];
    unsigned j = 0;
    if (!line.isEmpty()) {
        const LineWidths w(line, font);
        const double x = m[0] - left;
        // The first m whose prefix ends right of the point; the widths rise
        // with m.
        int lo = 1, hi = w.size() + 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (double(w(mid)) > x)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (lo > w.size()) {
            j = static_cast<unsigned>(w.size());
        } else {
            // With left 0 and prefix widths 8 and 18, a click at 13 is a tie and stays before the
            // character, while one at 14 goes after it.
            const double before = double(w(lo - 1)) + left, after = double(w(lo)) + left;
            j = static_cast<unsigned>(m[0] - before > after - m[0] ? lo : lo - 1);
        }
    }
    // Adds the earlier lines, each with its line feed: in "ab\ncde", column 2 of the second line
    // becomes 2 + 2 + 1 = 5.
    for (int k = 0; k < i; ++k)
        j += static_cast<unsigned>(lines[k].size()) + 1;
    return j;
}

krLinear::Point caretPosition(const QString& text, const QFont& font, unsigned cursor, const krLinear::Point& seed)
{
    int x0 = 0, h = 0;
    if (!text.isEmpty()) {
        const QString prefix = text.left(static_cast<qsizetype>(cursor));
        const qsizetype feed = prefix.lastIndexOf(QLatin1Char('\n'));
        x0 = lineWidth(feed < 0 ? prefix : prefix.mid(feed + 1), font);
        h = textHeight(prefix, font);
    }
    // Reached for an empty text and also for cursor 0, where the prefix is empty; the caret still
    // needs the height of one line.
    if (h == 0)
        h = textHeight(QStringLiteral("A"), font);
    // The x is moved 2 to the right and cut to a whole number: a width of 10 with a seed at 5.7
    // gives 17. Subtracting h leads down from the seed to the bottom of the cursor's line.
    return krLinear::Point(double(static_cast<int>(x0 + seed[0] + 2.0)), seed[1] - h, 0.0);
}

} // namespace epIllustration
