// The backend's draw outputs on a 1920x1080 image: 10,000 line strips of 64
// points, 200,000 triangles in one mesh (50,000 in the main command's quick
// mode: the peer's antialiased fill alone takes seconds) and 20,000 point
// boxes, with antialiasing on (argument 1) and off (0). Beside them the same geometry
// through plain QPainter (the peer the pairs compare with) and through
// cairo, each used as its own users would: geometry prepared in advance,
// the painter or context kept open, one path per mesh.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "GeometryDefinitions/CompactMesh.h"
#include "Render/Backend/DrawContext.h"

namespace {

constexpr int kBackendBenchWidth = 1920;
constexpr int kBackendBenchHeight = 1080;
constexpr int kBackendBenchStrips = 10000;
constexpr int kBackendBenchStripPoints = 64;
// Only the variable's presence counts, so even KR_BENCH_QUICK=0 selects the small mesh. It is read
// at start-up, which is why this is const and not constexpr.
const int kBackendBenchTriangles = std::getenv("KR_BENCH_QUICK") != nullptr ? 50000 : 200000;
constexpr int kBackendBenchPoints = 20000;

// A fixed pseudo-random sequence in [0, 1).
struct BackendBenchRandom {
    uint32_t state = 12345u;
    float next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24 and
        // rounding cannot bring it up to 1.
        return float(state >> 8) / float(1u << 24);
    }
};

struct BackendBenchScene {
    BackendBenchScene()
    {
        // One generator serves strips, triangles and points in that order, so a change to one
        // part's count shifts the numbers of the parts after it. With the small mesh the strips
        // stay the same but the points differ.
        BackendBenchRandom r;
        strips.resize(size_t(kBackendBenchStrips) * kBackendBenchStripPoints * 3);
        for (int s = 0; s < kBackendBenchStrips; ++s) {
            float x = r.next() * kBackendBenchWidth, y = r.next() * kBackendBenchHeight;
            for (int i = 0; i < kBackendBenchStripPoints; ++i) {
                // Points lie one after another, three floats each: strip 2, point 5 starts at
                // float (2 * 64 + 5) * 3 = 399.
                float* p = &strips[(size_t(s) * kBackendBenchStripPoints + i) * 3];
                p[0] = x;
                p[1] = y;
                p[2] = 0.0f;
                // Each step moves up to 10 pixels either way on each axis. Nothing holds the walk
                // inside the image, so strips may run over its edge.
                x += (r.next() - 0.5f) * 20.0f;
                y += (r.next() - 0.5f) * 20.0f;
            }
        }
        // Small triangles scattered over the image, a vertex each corner.
        mesh = new krGeom::CompactMesh;
        mesh->resizeVertexArray(3 * kBackendBenchTriangles);
        mesh->resizeTriangleArray(kBackendBenchTriangles);
        for (int t = 0; t < kBackendBenchTriangles; ++t) {
            const float x = r.next() * kBackendBenchWidth, y = r.next() * kBackendBenchHeight;
            for (int k = 0; k < 3; ++k) {
                // Corners lie up to 6 pixels from the centre on each axis, in random order, so
                // triangles turn either way. Vertices are not shared: triangle 2 uses 6, 7 and 8.
                mesh->getVertices()[3 * t + k] =
                    krLinear::PointFlt(x + (r.next() - 0.5f) * 12.0f, y + (r.next() - 0.5f) * 12.0f, 0.0f);
                mesh->getTriangles()[t][k] = 3 * t + k;
            }
        }
        points.resize(size_t(kBackendBenchPoints) * 3);
        for (int i = 0; i < kBackendBenchPoints; ++i) {
            points[3 * i] = r.next() * kBackendBenchWidth;
            points[3 * i + 1] = r.next() * kBackendBenchHeight;
            points[3 * i + 2] = 0.0f;
        }
    }
    std::vector<float> strips;
    kr::Reference<krGeom::CompactMesh> mesh;
    std::vector<float> points;
};

const BackendBenchScene& backendBenchScene()
{
    // Built on the first call and then shared. The benchmarks fetch it before their timed loop, so
    // building it is not measured, and they all draw the same geometry.
    static const BackendBenchScene scene;
    return scene;
}

QImage backendBenchImage()
{
    QImage image(kBackendBenchWidth, kBackendBenchHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it needs a fill before anything is blended onto it.
    image.fill(Qt::white);
    return image;
}

QPen backendBenchPen()
{
    QPen pen(QColor(200, 30, 30));
    // A cosmetic pen keeps its width in pixels whatever the transform. Width, flat caps and miter
    // joins match the settings of the cairo strips.
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The backend on an image, model units as pixels.
struct BackendBenchRig {
    explicit BackendBenchRig(bool antialiasing)
        : image(backendBenchImage()), device(image), machine(device), context(machine)
    {
        device.setAntialiasing(antialiasing);
        context.lineOutput().setColour(krRen::Color8(200, 30, 30, 255));
        // Alpha 128 is about half, so it matters whether overlapping triangles blend once or
        // several times; the other mesh benchmarks use the same colour.
        context.meshOutput().setColour(krRen::Color8(30, 30, 200, 128));
        context.pointOutput().setColour(30 / 255.0f, 200 / 255.0f, 30 / 255.0f, 1.0f);
        context.pointOutput().setPointSize(6);
    }
    // The order of these members matters: they are initialised as declared, and the device needs
    // the image, the machine the device and the context the machine.
    QImage image;
    krQRV::QPainterDevice device;
    krRen::QRVMachine machine;
    krRen::DrawContext context;
};

// ---- backend

void BM_BackendLineStrips(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    BackendBenchRig rig(state.range(0) != 0);
    for (auto _ : state)
        for (int s = 0; s < kBackendBenchStrips; ++s)
            rig.context.lineOutput().lineStrip(kBackendBenchStripPoints,
                                               &scene.strips[size_t(s) * kBackendBenchStripPoints * 3]);
    // Ended once, after the loop, so closing the device stays out of the measured time.
    rig.device.end();
}
// Runs twice, with antialiasing and then without; state.range(0) reads the argument.
BENCHMARK(BM_BackendLineStrips)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BackendTriangles(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    BackendBenchRig rig(state.range(0) != 0);
    // The mesh is set before the loop, so the timing covers outputAll() alone.
    rig.context.meshOutput().setMesh(scene.mesh.get());
    for (auto _ : state)
        rig.context.meshOutput().outputAll();
    rig.device.end();
}
BENCHMARK(BM_BackendTriangles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BackendPointBoxes(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    BackendBenchRig rig(state.range(0) != 0);
    for (auto _ : state)
        rig.context.pointOutput().points(kBackendBenchPoints, scene.points.data());
    rig.device.end();
}
BENCHMARK(BM_BackendPointBoxes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// ---- plain QPainter (the peer)

void BM_QPainterLineStrips(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    std::vector<QPointF> q(size_t(kBackendBenchStrips) * kBackendBenchStripPoints);
    // Drops z and converts to the points drawPolyline takes, before the timing starts.
    for (size_t i = 0; i < q.size(); ++i)
        q[i] = QPointF(scene.strips[3 * i], scene.strips[3 * i + 1]);
    QImage image = backendBenchImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
    p.setPen(backendBenchPen());
    // The image is not cleared between iterations; each one paints over the last.
    for (auto _ : state)
        for (int s = 0; s < kBackendBenchStrips; ++s)
            p.drawPolyline(&q[size_t(s) * kBackendBenchStripPoints], kBackendBenchStripPoints);
}
BENCHMARK(BM_QPainterLineStrips)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_QPainterTriangles(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    const krGeom::MeshVertex* v = scene.mesh->getVertices();
    const int32_t* idx = scene.mesh->getTrianglesRaw();
    QImage image = backendBenchImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
    const QColor fill(30, 30, 200, 128);
    for (auto _ : state) {
        // One path per mesh, as the backend does, so overlaps blend once.
        QPainterPath path;
        // The default odd-even rule would leave holes where two triangles overlap.
        path.setFillRule(Qt::WindingFill);
        for (int t = 0; t < kBackendBenchTriangles; ++t) {
            const krGeom::MeshVertex& a = v[idx[3 * t]];
            const krGeom::MeshVertex& b = v[idx[3 * t + 1]];
            const krGeom::MeshVertex& c = v[idx[3 * t + 2]];
            path.moveTo(a.x, a.y);
            // Wound one way, so the winding rule unites overlaps.
            if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) >= 0) {
                // For a (0,0), b (4,0), c (0,4) the test gives 16 and the order stays a, b, c.
                // With b and c exchanged it gives -16, and the other branch restores the same
                // turn.
                path.lineTo(b.x, b.y);
                path.lineTo(c.x, c.y);
            } else {
                path.lineTo(c.x, c.y);
                path.lineTo(b.x, b.y);
            }
            path.closeSubpath();
        }
        p.fillPath(path, fill);
    }
}
BENCHMARK(BM_QPainterTriangles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_QPainterPointBoxes(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    QImage image = backendBenchImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
    const QColor fill(30, 200, 30);
    // Each box is centred on its point with side 6, the point size set in the rig: a point at
    // (100, 50) covers 97 to 103 by 47 to 53.
    for (auto _ : state)
        for (int i = 0; i < kBackendBenchPoints; ++i)
            p.fillRect(QRectF(scene.points[3 * i] - 3.0, scene.points[3 * i + 1] - 3.0, 6.0, 6.0), fill);
}
BENCHMARK(BM_QPainterPointBoxes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// ---- cairo

struct BackendBenchCairo {
    explicit BackendBenchCairo(bool antialiasing)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBackendBenchWidth, kBackendBenchHeight);
        cr = cairo_create(surface);
        // White is the current source only for this paint; it stays set on the context, so each
        // benchmark sets its own colour afterwards.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_antialias(cr, antialiasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
    ~BackendBenchCairo()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Both handles are released by the destructor, so a copy of this struct would release them
    // twice; keep it a local object.
    cairo_surface_t* surface;
    cairo_t* cr;
};

void BM_CairoLineStrips(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    BackendBenchCairo c(state.range(0) != 0);
    cairo_set_source_rgb(c.cr, 200 / 255.0, 30 / 255.0, 30 / 255.0);
    cairo_set_line_width(c.cr, 1.0);
    cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_MITER);
    for (auto _ : state)
        for (int s = 0; s < kBackendBenchStrips; ++s) {
            const float* p = &scene.strips[size_t(s) * kBackendBenchStripPoints * 3];
            cairo_move_to(c.cr, p[0], p[1]);
            for (int i = 1; i < kBackendBenchStripPoints; ++i)
                cairo_line_to(c.cr, p[3 * i], p[3 * i + 1]);
            // Stroking also clears the current path, so the next strip starts empty and each strip
            // is one stroke, like one drawPolyline call.
            cairo_stroke(c.cr);
        }
}
BENCHMARK(BM_CairoLineStrips)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CairoTriangles(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    const krGeom::MeshVertex* v = scene.mesh->getVertices();
    const int32_t* idx = scene.mesh->getTrianglesRaw();
    BackendBenchCairo c(state.range(0) != 0);
    cairo_set_source_rgba(c.cr, 30 / 255.0, 30 / 255.0, 200 / 255.0, 128 / 255.0);
    cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_WINDING);
    for (auto _ : state) {
        for (int t = 0; t < kBackendBenchTriangles; ++t) {
            const krGeom::MeshVertex& a = v[idx[3 * t]];
            const krGeom::MeshVertex& b = v[idx[3 * t + 1]];
            const krGeom::MeshVertex& d = v[idx[3 * t + 2]];
            cairo_move_to(c.cr, a.x, a.y);
            // The same turn test as for QPainter. Without it, two overlapping triangles of
            // opposite turn would add up to winding 0 and leave the overlap unfilled.
            if ((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y) >= 0) {
                cairo_line_to(c.cr, b.x, b.y);
                cairo_line_to(c.cr, d.x, d.y);
            } else {
                cairo_line_to(c.cr, d.x, d.y);
                cairo_line_to(c.cr, b.x, b.y);
            }
            cairo_close_path(c.cr);
        }
        // Filling clears the path, so it is built again in each iteration, and building it is part
        // of the measured time, as it is for QPainter.
        cairo_fill(c.cr);
    }
}
BENCHMARK(BM_CairoTriangles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CairoPointBoxes(benchmark::State& state)
{
    const BackendBenchScene& scene = backendBenchScene();
    BackendBenchCairo c(state.range(0) != 0);
    cairo_set_source_rgb(c.cr, 30 / 255.0, 200 / 255.0, 30 / 255.0);
    for (auto _ : state)
        for (int i = 0; i < kBackendBenchPoints; ++i) {
            cairo_rectangle(c.cr, scene.points[3 * i] - 3.0, scene.points[3 * i + 1] - 3.0, 6.0, 6.0);
            // One fill for each box, to match the separate fillRect calls; a single fill after the
            // loop would measure one large path instead.
            cairo_fill(c.cr);
        }
}
BENCHMARK(BM_CairoPointBoxes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
