#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <vector>

namespace epIllustration {

namespace {

constexpr double kPi = 3.14159265358979323846;

krLinear::Point rotateAbout(const krLinear::Point& p, const krLinear::Point& pivot, double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double dx = p[0] - pivot[0], dy = p[1] - pivot[1];
    return krLinear::Point(pivot[0] + c * dx - s * dy, pivot[1] + s * dx + c * dy, p[2]);
}

// The width of every prefix of one line, 0 first, from a single layout so
// that a line of L characters costs O(L), not O(L^2).
std::vector<int> prefixWidths(const QString& line, const QFont& font)
{
    std::vector<int> widths(static_cast<size_t>(line.size()) + 1, 0);
    if (line.isEmpty())
        return widths;
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(1e9);
    layout.endLayout();
    for (qsizetype m = 1; m <= line.size(); ++m)
        widths[static_cast<size_t>(m)] = static_cast<int>(std::ceil(l.cursorToX(static_cast<int>(m))));
    return widths;
}

int lineWidth(const QString& line, const QFont& font)
{
    return line.isEmpty() ? 0 : prefixWidths(line, font).back();
}

} // namespace

void measureText(const QString& text, const QFont& font, int& width, int& height)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    width = 0;
    for (const QString& l : lines)
        width = std::max(width, lineWidth(l, font));
    const QFontMetricsF metrics(font);
    height = text.isEmpty() ? 0 : static_cast<int>(std::ceil(metrics.lineSpacing() * lines.size()));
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
    int width = 0, height = 0;
    measureText(text, font, width, height);
    const int t = height / n;
    int i = n - 1;
    for (int k = 0; k < n; ++k)
        if (m[1] > top - double(k + 1) * t) {
            i = k;
            break;
        }
    const QString& line = lines[i];
    unsigned j = 0;
    if (!line.isEmpty()) {
        const std::vector<int> w = prefixWidths(line, font);
        // The widths rise with m: the first prefix that ends right of the
        // point is found by bisection.
        const auto past = std::upper_bound(w.begin() + 1, w.end(), m[0] - left,
                                           [](double x, int wm) { return double(wm) > x; });
        if (past == w.end()) {
            j = static_cast<unsigned>(line.size());
        } else {
            const auto k = static_cast<unsigned>(past - w.begin());
            const double before = double(w[k - 1]) + left, after = double(w[k]) + left;
            j = m[0] - before > after - m[0] ? k : k - 1;
        }
    }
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
        int w = 0;
        measureText(prefix, font, w, h);
    }
    if (h == 0) {
        int w = 0;
        measureText(QStringLiteral("A"), font, w, h);
    }
    return krLinear::Point(double(static_cast<int>(x0 + seed[0] + 2.0)), seed[1] - h, 0.0);
}

} // namespace epIllustration
