// Click-to-cursor on one line of 2,000 characters, beside Qt's own
// QTextLine::xToCursor on the same line and font; clicks swept along the line.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>

#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"

using namespace epIllustration;

namespace {

struct Line {
    QFont font;
    QString text;
    TextFrame frame;
    int width = 0;
    Line()
    {
        if (!QGuiApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "textcursorbench";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
        font = QFont(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        for (int i = 0; i < 2000; ++i)
            text.append(QChar(u'a' + i % 26));
        int h = 0;
        measureText(text, font, width, h);
        frame.corners[0] = krLinear::Point(0, 100, 0);
        frame.corners[1] = krLinear::Point(0, 100 - h, 0);
        frame.corners[2] = krLinear::Point(width, 100 - h, 0);
        frame.corners[3] = krLinear::Point(width, 100, 0);
    }
    static Line& get()
    {
        static Line l;
        return l;
    }
};

void BM_ClickToCursor(benchmark::State& state)
{
    Line& l = Line::get();
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(textCursorPosAtPoint(l.text, l.font, l.frame, krLinear::Point2(x, 95)));
        x = x + 997.0 > l.width ? x + 997.0 - l.width : x + 997.0;
    }
}
BENCHMARK(BM_ClickToCursor)->Unit(benchmark::kMillisecond);

void BM_QtXToCursor(benchmark::State& state)
{
    Line& l = Line::get();
    double x = 0;
    for (auto _ : state) {
        // Laid out per click, as a click on a changing text must.
        QTextLayout layout(l.text, l.font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e9);
        layout.endLayout();
        benchmark::DoNotOptimize(line.xToCursor(x));
        x = x + 997.0 > l.width ? x + 997.0 - l.width : x + 997.0;
    }
}
BENCHMARK(BM_QtXToCursor)->Unit(benchmark::kMillisecond);

} // namespace
