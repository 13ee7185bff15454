// Click-to-cursor on one line of 2,000 characters, beside Qt's own
// QTextLine::xToCursor on the same line and font; clicks swept along the line.
// The manipulator's form takes the click as a pointer event over the text of
// an input session.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QTextLayout>

#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"
#include "AddIns/Illustration/SelectionManipulators/tests/TextSessionBench.h"

using namespace epIllustration;

namespace {

struct Line {
    QFont font;
    QString text;
    TextFrame frame;
    int width = 0;
    Line()
    {
        texttest::ensureApp();
        font = texttest::benchFont();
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

void BM_ManipulatorClickToCursor(benchmark::State& state)
{
    Line& l = Line::get();
    texttest::TextBench bench;
    bench.tool.made->setBoundingBox(krLinear::Point2(0, 100), krLinear::Point2(0, 140), krLinear::Point2(l.width, 140),
                                    krLinear::Point2(l.width, 100));
    bench.tool.string = l.text;
    bench.startInput();
    // Pane y 480 is canvas y 120, on the line; the first click is past the
    // line's start.
    double x = 497.0;
    unsigned sum = 0;
    for (auto _ : state) {
        krUI::MouseEvent click = bench.pane.mouse(krLinear::Point2(x, 480), krUI::MouseEvent::LeftButton,
                                                  krUI::MouseEvent::LeftButton);
        sum += bench.manip->getTextCursorPosAtPoint(click);
        x = x + 997.0 > l.width ? x + 997.0 - l.width : x + 997.0;
    }
    benchmark::DoNotOptimize(sum);
    if (sum == 0)
        state.SkipWithError("every click answered position 0");
}
BENCHMARK(BM_ManipulatorClickToCursor)->Unit(benchmark::kMillisecond);

} // namespace
