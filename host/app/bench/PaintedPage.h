// The page as people have it, for the desktop benchmarks: a 4096x4096
// picture (400 strokes of many colours and widths, 8 to 160 pixels, over a
// wash) and 19 paint layers above it, each of six strokes 260 pixels wide
// of its own colour from the page's left edge to its right, and a vector
// layer of curves of which many cross; saved by the page itself and opened
// again from that file, so that its pages come in stored form. Both
// desktop benchmark programs make it the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabletEvent>
#include <QWidget>

#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "DesktopBench.h"
#include "HostApp.h"
#include "HostPage.h"
#include "RasterEngine/BrushEngine/PaintColor.h"

namespace deskbench {

constexpr int kPaintedSide = 4096;
// The picture's strokes, and the paint layers above it with their strokes.
constexpr int kPictureStrokes = 400;
constexpr int kPaintedLayers = 19;
constexpr int kPaintedStrokes = 6;
constexpr double kPaintedStrokeWidth = 260;

// The page windows fill the screen's room, as a person paints in them.
inline QSize benchWindowSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1280, 800);
}

// Curves the pages' vector layers are given: 1,000 by the measure; fewer
// in a quick run.
inline int benchCurveCount()
{
    const char* n = std::getenv("QUILLCRAFT_BENCH_CURVES");
    return n ? std::max(100, std::atoi(n)) : 1000;
}

// A tablet event with its own pressure.
inline void sendPenAt(QWidget* w, QEvent::Type type, double x, double y, double pressure, quint64 stampMs)
{
    const QPointF local(x, y);
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent e(type, benchPen(), local, w->mapToGlobal(local), pressure, 0.0f, 0.0f, 0.0f, 0.0, 0.0f,
                   Qt::NoModifier, button, buttons);
    e.setTimestamp(stampMs);
    QApplication::sendEvent(w, &e);
}

// Where the k-th curve's i-th of 8 samples lies on the canvas: 40 rows of
// 25 cells, each curve a slanted wave over one and a half cells, rising and
// falling by turns, so that it crosses its neighbours in its row and the
// row below.
inline void crossingCurvePoint(int k, int i, double& x, double& y)
{
    const int row = (k / 25) % 40, col = k % 25;
    const double t = i / 7.0;
    x = 20 + col * 28 + 42 * t;
    y = 20 + row * 16 + (k % 2 ? 28 * t : 28 * (1 - t)) + 3 * std::sin(i * 0.8);
}

// Curves from..to drawn on the active vector layer with the paint tool.
inline void drawCrossingCurves(QWidget* canvas, int from, int to, quint64& stamp)
{
    for (int k = from; k < to; ++k)
        for (int i = 0; i < 8; ++i) {
            double x, y;
            crossingCurvePoint(k, i, x, y);
            sendPenAt(canvas, i == 0 ? QEvent::TabletPress : i == 7 ? QEvent::TabletRelease : QEvent::TabletMove, x,
                      y, 0.6, stamp += 4);
        }
}

inline bool clickIn(QWidget* window, const char* name)
{
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(name));
    if (b)
        b->click();
    return b != nullptr;
}

// Until the page's first frame is painted (or a guard runs out).
inline void untilPagePainted(krHost::HostPage* page)
{
    for (int i = 0; i < 200 && !page->isPainted(); ++i)
        QCoreApplication::processEvents();
}

// The window of the page the app opened last; null when none did.
inline krHost::HostWindow* lastPageWindow(krHost::HostApp& app)
{
    krHost::HostWindow* found = nullptr;
    for (krHost::HostWindow* w : app.windows())
        if (w->page())
            found = w;
    return found;
}

// Where the page's square lies on the fitted canvas: its left, top and side
// in canvas pixels, as the view fits it (the page centred, its longer side
// filling the canvas less the view's margin is not assumed: it is read from
// the page's own zoom box).
struct FittedPage {
    double x0 = 0, y0 = 0, side = 0;
    double toCanvasX(double pageX) const { return x0 + side * pageX / kPaintedSide; }
    double toCanvasY(double pageY) const { return y0 + side * pageY / kPaintedSide; }
};

inline FittedPage fittedPage(QWidget* canvas, double zoomPercent)
{
    FittedPage f;
    f.side = kPaintedSide * zoomPercent / 100.0;
    f.x0 = 0.5 * (canvas->width() - f.side);
    f.y0 = 0.5 * (canvas->height() - f.side);
    return f;
}

// The page row (in page pixels) of the centre line of a layer's stroke s at
// column x: six bands down the page, each layer's a little lower than the
// one under it, with a slow wave of its own, so that the layers cross one
// another and every one shows somewhere.
inline double layerStrokeRow(int layer, int s, double x)
{
    const double band = kPaintedSide / double(kPaintedStrokes);
    const double shift = band * (0.1 + 0.8 * layer / double(kPaintedLayers));
    return band * s + shift + 60 * std::sin(6.283 * x / kPaintedSide * 1.5 + layer + s);
}

// Paints the active paint layer: kPaintedStrokes strokes of the brush's
// size at full pressure, each from beyond the page's left edge to beyond
// its right, so that its paint crosses the whole page.
inline void paintLayerAcross(QWidget* canvas, const FittedPage& f, int layer, quint64& stamp)
{
    constexpr int kEvents = 240;
    for (int s = 0; s < kPaintedStrokes; ++s)
        for (int i = 0; i <= kEvents; ++i) {
            const double px = -0.02 * kPaintedSide + 1.04 * kPaintedSide * i / kEvents;
            const double py = layerStrokeRow(layer, s, px);
            sendPenAt(canvas, i == 0 ? QEvent::TabletPress : i == kEvents ? QEvent::TabletRelease : QEvent::TabletMove,
                      f.toCanvasX(px), f.toCanvasY(py), 1.0, stamp += 4);
        }
}

// The picture at the page's bottom: a wash of two colours, then
// kPictureStrokes curved strokes of many colours, 8 to 160 pixels wide,
// drawn the same from one run to the next.
inline QImage paintedPicture()
{
    QImage picture(kPaintedSide, kPaintedSide, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient wash(0, 0, kPaintedSide, kPaintedSide);
    wash.setColorAt(0, QColor(246, 238, 214));
    wash.setColorAt(1, QColor(198, 214, 226));
    painter.fillRect(picture.rect(), wash);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 draw(2027);
    // Each value from the generator's own words, so that every standard
    // library draws the same picture.
    const auto unit = [&draw] { return (draw() >> 8) / double(1u << 24); };
    for (int k = 0; k < kPictureStrokes; ++k) {
        const double x = unit() * kPaintedSide, y = unit() * kPaintedSide;
        const double reach = 300 + unit() * 1500, turn = unit() * 6.283;
        QPainterPath path(QPointF(x, y));
        path.cubicTo(QPointF(x + reach * std::cos(turn + 0.8), y + reach * std::sin(turn + 0.8)),
                     QPointF(x + reach * std::cos(turn - 0.6), y + reach * std::sin(turn - 0.6)),
                     QPointF(x + reach * std::cos(turn), y + reach * std::sin(turn)));
        QColor colour = QColor::fromHsvF(static_cast<float>(unit()), static_cast<float>(0.3 + 0.6 * unit()),
                                         static_cast<float>(0.3 + 0.6 * unit()), static_cast<float>(0.6 + 0.4 * unit()));
        painter.setPen(QPen(colour, 8 + unit() * 152, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.end();
    return picture;
}

// The paint layers' names, top first, as the page's dump lists them.
inline std::vector<std::string> paintLayerNames(krHost::HostPage* page)
{
    std::ostringstream out;
    page->dump(out);
    const std::string d = out.str();
    std::vector<std::string> names;
    const std::string key = "{\"name\":\"";
    for (size_t at = d.find(key); at != std::string::npos; at = d.find(key, at + 1)) {
        const size_t end = d.find('"', at + key.size());
        if (end == std::string::npos)
            break;
        static const std::string paint = "\",\"kind\":\"paint\"";
        if (d.compare(end, paint.size(), paint) == 0)
            names.push_back(d.substr(at + key.size(), end - at - key.size()));
    }
    return names;
}

// Makes the painted page (and its vector layer of curves when curves > 0)
// in a window of the app, saves it at path through the page's own file
// filter and closes the window. False with why.
inline bool makePaintedPage(krHost::HostApp& app, const std::string& folder, const std::string& path, int curves,
                            std::string& why)
{
    const std::string png = folder + "/bench-painted-picture.png";
    if (!paintedPicture().save(QString::fromStdString(png), "PNG")) {
        why = "cannot write " + png;
        return false;
    }
    if (!app.openFile(png, why))
        return false;
    std::remove(png.c_str());
    krHost::HostWindow* window = lastPageWindow(app);
    if (!window) {
        why = "the picture did not open as a page";
        return false;
    }
    window->widget()->resize(benchWindowSize());
    window->widget()->show();
    untilPagePainted(window->page());
    window->page()->fit();
    QWidget* canvas = window->page()->canvasWidget();
    QWidget* top = window->widget();
    if (!clickIn(top, "toolPaint")) {
        why = "the page has no paint tool";
        return false;
    }
    auto* zoomBox = top->findChild<QLabel*>(QStringLiteral("zoom"));
    const double zoom = zoomBox ? zoomBox->text().split(QLatin1Char(' ')).value(0).toDouble() : 0;
    if (zoom <= 0) {
        why = "the fitted page shows no zoom";
        return false;
    }
    const FittedPage fitted = fittedPage(canvas, zoom);
    auto* sizeBox = top->findChild<QDoubleSpinBox*>(QStringLiteral("brushSize"));
    const double brushSize = sizeBox ? sizeBox->value() : 0;
    if (!sizeBox) {
        why = "the page has no brush size";
        return false;
    }
    sizeBox->setValue(kPaintedStrokeWidth);
    epIllustration::Brushes* brushes = epIllustration::Brushes::get();
    const PaintColor colour = brushes ? brushes->getColor() : PaintColor(0.0f, 0.0f, 0.0f, 1.0f);
    quint64 stamp = 0;
    for (int layer = 0; layer < kPaintedLayers; ++layer) {
        if (!clickIn(top, "addLayer")) {
            why = "the page has no layer button";
            return false;
        }
        // A colour of the layer's own.
        const float hue = static_cast<float>(layer) / kPaintedLayers;
        if (brushes)
            brushes->setColor(PaintColor(0.25f + 0.6f * hue, 0.8f - 0.5f * hue,
                                         0.3f + 0.5f * std::fabs(std::sin(6.283f * hue)), 1.0f));
        paintLayerAcross(canvas, fitted, layer, stamp);
        QCoreApplication::processEvents();
    }
    if (curves > 0) {
        if (!clickIn(top, "addVectorLayer")) {
            why = "the page has no vector layer button";
            return false;
        }
        if (brushes)
            brushes->setColor(PaintColor(0.1f, 0.1f, 0.15f, 1.0f));
        sizeBox->setValue(8);
        drawCrossingCurves(canvas, 0, curves, stamp);
    }
    // The brush as the benchmarks found it.
    if (brushes)
        brushes->setColor(colour);
    sizeBox->setValue(brushSize);
    canvas->repaint();
    if (!window->page()->saveAs(path, why))
        return false;
    app.closeDrawing(window);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    return true;
}

// Opens the page file in a window filling the screen and waits for its first
// frame; the window, null with why.
inline krHost::HostWindow* openPaintedPage(krHost::HostApp& app, const std::string& path, std::string& why)
{
    if (!app.openFile(path, why))
        return nullptr;
    krHost::HostWindow* window = lastPageWindow(app);
    if (!window) {
        why = path + " did not open as a page";
        return nullptr;
    }
    window->widget()->resize(benchWindowSize());
    window->widget()->show();
    untilPagePainted(window->page());
    return window;
}

// Makes the named layer the active one, as a click on its row in the
// layers panel does; false when the panel has no such row.
inline bool selectLayer(QWidget* window, const QString& name)
{
    auto* list = window->findChild<QListWidget*>(QStringLiteral("layers"));
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->text() == name) {
            Q_EMIT list->itemClicked(list->item(i));
            return true;
        }
    return false;
}

// Whether the named layer is the page's active one, as its dump says.
inline bool isActiveLayer(krHost::HostPage* page, const std::string& name)
{
    std::ostringstream out;
    page->dump(out);
    const std::string d = out.str();
    const size_t at = d.find("{\"name\":\"" + name + "\"");
    const size_t flag = at == std::string::npos ? at : d.find("\"active\":", at);
    return flag != std::string::npos && d.compare(flag + 9, 4, "true") == 0;
}

// How a benchmark's layer is composed: as it is, at 50 % opacity, within a
// new folder, blended by multiply, under a mask, or with a drop shadow (the
// effect's own settings); its name in the run's counters.
enum LayerComposed { kAsIs = 0, kHalfOpacity = 1, kInFolder = 2, kMultiply = 3, kMasked = 4, kDropShadow = 5 };

// The entry of the named chooser picked, as a person picks it; false when
// it has none such.
inline bool chooseIn(QWidget* window, const char* chooser, const char* entry)
{
    auto* box = window->findChild<QComboBox*>(QString::fromLatin1(chooser));
    const int at = box ? box->findText(QString::fromLatin1(entry)) : -1;
    if (at < 0)
        return false;
    box->setCurrentIndex(at);
    Q_EMIT box->activated(at);
    return true;
}

// The named (active) layer made one the page composes otherwise, through
// the layers panel, as a person would; the change is a step of the page's
// history, which the caller takes back. False when the panel could not.
inline bool composeLayer(QWidget* window, const QString& layer, int how)
{
    if (how == kAsIs)
        return true;
    if (how == kHalfOpacity) {
        auto* opacity = window->findChild<QDoubleSpinBox*>(QStringLiteral("layerOpacity"));
        if (opacity)
            opacity->setValue(50);
        return opacity != nullptr;
    }
    if (how == kInFolder) {
        auto* folders = window->findChild<QComboBox*>(QStringLiteral("intoFolderChoice"));
        if (!folders || !clickIn(window, "newFolder") || !selectLayer(window, layer) || folders->count() <= 0)
            return false;
        // The new folder is the last the chooser lists.
        folders->setCurrentIndex(folders->count() - 1);
        return clickIn(window, "intoFolder") && selectLayer(window, layer);
    }
    if (how == kMasked)
        return clickIn(window, "addMask") && selectLayer(window, layer);
    if (how == kDropShadow)
        return chooseIn(window, "effectFilter", "shadow") && clickIn(window, "applyEffect");
    return chooseIn(window, "blendMode", "Multiply");
}

// Whether the layers panel shows the named layer as the active one (its
// current row): no dump, which would read every layer's pixels.
inline bool isShownActive(QWidget* window, const QString& name)
{
    auto* list = window->findChild<QListWidget*>(QStringLiteral("layers"));
    return list && list->currentItem() && list->currentItem()->text() == name;
}

// How often the text occurs in the page's dump.
inline int dumpCount(const std::string& dump, const std::string& text)
{
    int n = 0;
    for (size_t at = dump.find(text); at != std::string::npos; at = dump.find(text, at + 1))
        ++n;
    return n;
}

// What the page held when it was measured: its side, its paint and vector
// layers and the vector layers' strokes, as counters of the run.
inline void reportPage(benchmark::State& state, krHost::HostPage* page)
{
    std::ostringstream out;
    page->dump(out);
    const std::string d = out.str();
    const size_t canvas = d.find("\"canvas\":[");
    state.counters["page_side"] = canvas == std::string::npos ? 0 : std::atof(d.c_str() + canvas + 10);
    // The view's zoom as the page shows it (its zoom box, in per cent),
    // the canvas's size and the screen's.
    const size_t zoom = d.find("\"zoom\":\"");
    state.counters["zoom_pct"] = zoom == std::string::npos ? 0 : std::atof(d.c_str() + zoom + 8);
    if (const QWidget* shown = page->canvasWidget()) {
        state.counters["canvas_width"] = shown->width();
        state.counters["canvas_height"] = shown->height();
    }
    reportScreen(state);
    state.counters["paint_layers"] = dumpCount(d, "\"kind\":\"paint\"");
    state.counters["vector_layers"] = dumpCount(d, "\"kind\":\"vector\"");
    double strokes = 0;
    for (size_t at = d.find("\"strokes\":"); at != std::string::npos; at = d.find("\"strokes\":", at + 1))
        strokes += std::atof(d.c_str() + at + 10);
    state.counters["vector_strokes"] = strokes;
}

// The steps in the page's history, as its dump lists them.
inline size_t historyLength(krHost::HostPage* page)
{
    std::ostringstream out;
    page->dump(out);
    const std::string d = out.str();
    size_t at = d.find("\"history\":[");
    if (at == std::string::npos)
        return 0;
    size_t n = 0;
    bool inText = false;
    for (at += 11; at < d.size(); ++at) {
        const char c = d[at];
        if (inText) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
            ++n;
        } else if (c == ']') {
            break;
        }
    }
    return n;
}

// How many pixels of the widget's picture differ between two grabs.
inline double changedPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return static_cast<double>(std::max(a.width() * a.height(), b.width() * b.height()));
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double n = 0;
    for (int j = 0; j < x.height(); ++j) {
        const auto* p = reinterpret_cast<const uint32_t*>(x.constScanLine(j));
        const auto* q = reinterpret_cast<const uint32_t*>(y.constScanLine(j));
        for (int i = 0; i < x.width(); ++i)
            n += p[i] != q[i];
    }
    return n;
}

// The widget as it shows now.
inline QImage shownPicture(QWidget* w)
{
    w->repaint();
    return w->grab().toImage();
}

} // namespace deskbench
