// Polylines of a drawing come onto the page as the drawing defines them: the
// stroke's curve, once the page has evaluated it, passes through every
// vertex where its pieces meet, runs straight along each straight span and
// on its circle through the middle of each bulge's arc, at any number of
// vertices, open and closed, light polylines and polylines of vertices.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "TranslatorFilter.h"
#include "AddIns/DrawingExchange/Filter/DWGOptions.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"
#include "BridgeRuntime.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "Kernel/Persistence/FileFilter.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace polylinecurves {

using namespace epIllustration;
using epDWG::DWGCurveImporter;
using Ctx = epKernel::FileFilterExecuteContext;

constexpr double kPi = 3.14159265358979323846;

krString::IString u16(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

struct Vertex {
    double x, y, bulge;
};

// A polyline as the drawing defines it: bulge i bends the span from vertex i.
struct Outline {
    std::vector<Vertex> v;
    bool closed = false;
    std::string what;
};

struct P2 {
    double x, y;
};
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator*(P2 a, double s) { return {a.x * s, a.y * s}; }
double len(P2 a) { return std::hypot(a.x, a.y); }

double toSegment(P2 p, P2 a, P2 b)
{
    const P2 d = b - a;
    const double l2 = d.x * d.x + d.y * d.y;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / l2, 0.0, 1.0) : 0.0;
    return len(p - (a + d * t));
}

P2 at(const krNUX::nuxCompactSpline& s, double u)
{
    double p[4] = {0, 0, 0, 0};
    s.eval(u, p);
    return {p[0], p[1]};
}

// The closest point of the curve on [lo, hi] to p: sampled, then narrowed
// about the best sample.
double distanceOn(const krNUX::nuxCompactSpline& s, P2 p, double lo, double hi, int samples)
{
    int best = 0;
    double bestD = len(at(s, lo) - p);
    for (int i = 1; i <= samples; ++i) {
        const double d = len(at(s, lo + (hi - lo) * i / samples) - p);
        if (d < bestD)
            bestD = d, best = i;
    }
    double a = lo + (hi - lo) * std::max(best - 1, 0) / samples, b = lo + (hi - lo) * std::min(best + 1, samples) / samples;
    for (int k = 0; k < 80; ++k) {
        const double m1 = a + (b - a) * 0.382, m2 = a + (b - a) * 0.618;
        if (len(at(s, m1) - p) < len(at(s, m2) - p))
            b = m2;
        else
            a = m1;
    }
    return std::min(bestD, len(at(s, (a + b) / 2) - p));
}

// What the curve gets wrong of the outline, placed on the page by `place`
// (a similarity). Vertices must be where the curve's pieces meet (at its
// knots, in order, the ends at the domain's ends); between them the curve
// keeps to the span's line or arc, and each arc's middle is on it.
struct Verdict {
    int vertices = 0, missed = 0, arcs = 0, arcsMissed = 0, spansOff = 0;
    double worstVertex = 0, worstArc = 0, worstSpan = 0;
    std::string first;
};

template <class Place>
Verdict check(const Outline& o, const krNUX::nuxCompactSpline& s, Place place, double tol)
{
    Verdict r;
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    std::vector<double> knots;
    for (int i = -s.degree; i <= s.numSpans + s.degree; ++i) {
        const double k = s.knot(i);
        if (k >= lo && k <= hi && (knots.empty() || k > knots.back()))
            knots.push_back(k);
    }
    std::vector<P2> knotPoints;
    for (double k : knots)
        knotPoints.push_back(at(s, k));

    // The vertices in order along the curve, the first again when closed;
    // a repeated vertex makes no span.
    struct Stop {
        P2 p;
        int from;  // the vertex whose span ends here
    };
    std::vector<Stop> stops;
    const int n = static_cast<int>(o.v.size());
    for (int i = 0; i <= n; ++i) {
        if (i == n && !o.closed)
            break;
        const Vertex& v = o.v[i % n];
        const P2 p = place(P2{v.x, v.y});
        if (!stops.empty() && len(p - stops.back().p) <= tol)
            continue;
        stops.push_back({p, i - 1});
    }
    std::vector<int> knotOf(stops.size(), -1);
    size_t j = 0;
    int detailed = 0;
    for (size_t k = 0; k < stops.size(); ++k) {
        ++r.vertices;
        size_t f = j;
        while (f < knotPoints.size() && len(knotPoints[f] - stops[k].p) > tol)
            ++f;
        const bool end = k == 0 || k + 1 == stops.size();
        const size_t want = k == 0 ? 0 : knotPoints.size() - 1;
        if (f < knotPoints.size() && (!end || f == want)) {
            knotOf[k] = static_cast<int>(f);
            j = f;
            continue;
        }
        ++r.missed;
        // How far it is, for the message: the whole curve searched for the
        // first few.
        const double d = detailed++ < 40 ? distanceOn(s, stops[k].p, lo, hi, 8 * s.numSpans + 64) : 0.0;
        r.worstVertex = std::max(r.worstVertex, d);
        if (r.first.empty()) {
            std::ostringstream m;
            m << "vertex " << k % n << " (" << stops[k].p.x << ", " << stops[k].p.y << ") is " << d
              << " off the curve";
            r.first = m.str();
        }
    }
    for (size_t k = 1; k < stops.size(); ++k) {
        if (knotOf[k - 1] < 0 || knotOf[k] < 0)
            continue;
        const double ta = knots[static_cast<size_t>(knotOf[k - 1])], tb = knots[static_cast<size_t>(knotOf[k])];
        const P2 a = stops[k - 1].p, b = stops[k].p;
        const Vertex& from = o.v[static_cast<size_t>(stops[k].from)];
        const bool arc = from.bulge != 0;
        if (!(tb > ta)) {
            ++r.spansOff;
            continue;
        }
        P2 centre{0, 0}, middle{0, 0};
        double radius = 0;
        if (arc) {
            // The arc turns counter-clockwise for a positive bulge: its middle
            // lies right of the chord by the sagitta.
            const Vertex& to = o.v[static_cast<size_t>(stops[k].from + 1) % o.v.size()];
            const P2 c{to.x - from.x, to.y - from.y};
            const double l = len(c), b0 = from.bulge;
            const P2 mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
            const P2 right{c.y / l, -c.x / l};
            const P2 m = mid + right * (b0 * l / 2);
            const double r0 = l * (1 + b0 * b0) / (4 * std::fabs(b0));
            middle = place(m);
            centre = place(m - right * (b0 > 0 ? r0 : -r0));
            radius = len(place(P2{from.x, from.y}) - centre);
            ++r.arcs;
            const double d = distanceOn(s, middle, ta, tb, 32);
            r.worstArc = std::max(r.worstArc, d);
            if (d > tol) {
                ++r.arcsMissed;
                if (r.first.empty()) {
                    std::ostringstream msg;
                    msg << "the arc from vertex " << stops[k].from << " misses its middle by " << d;
                    r.first = msg.str();
                }
            }
        }
        double worst = 0;
        for (int i = 1; i < 8; ++i) {
            const P2 p = at(s, ta + (tb - ta) * i / 8);
            worst = std::max(worst, arc ? std::fabs(len(p - centre) - radius) : toSegment(p, a, b));
        }
        r.worstSpan = std::max(r.worstSpan, worst);
        if (worst > tol) {
            ++r.spansOff;
            if (r.first.empty()) {
                std::ostringstream msg;
                msg << "the span from vertex " << stops[k].from << " leaves its " << (arc ? "arc" : "line") << " by "
                    << worst;
                r.first = msg.str();
            }
        }
    }
    return r;
}

double scaleOf(const Outline& o)
{
    double x0 = o.v[0].x, x1 = x0, y0 = o.v[0].y, y1 = y0;
    for (const Vertex& v : o.v) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    return std::max({x1 - x0, y1 - y0, 1.0});
}

void expectExact(const Outline& o, const krNUX::nuxCompactSpline& s, double tol)
{
    const Verdict r = check(o, s, [](P2 p) { return p; }, tol);
    EXPECT_EQ(r.missed, 0) << o.what << ": " << r.missed << " of " << r.vertices << " vertices off, up to "
                           << r.worstVertex << "; " << r.first;
    EXPECT_EQ(r.arcsMissed, 0) << o.what << ": " << r.arcsMissed << " of " << r.arcs << " arcs miss their middles, up to "
                               << r.worstArc << "; " << r.first;
    EXPECT_EQ(r.spansOff, 0) << o.what << ": " << r.spansOff << " spans off their line or arc, up to " << r.worstSpan
                             << "; " << r.first;
}

// The page's curves, each as the page's evaluation leaves it: each curve's
// fitting runs as the layer's evaluation runs it.
std::vector<krNUX::nuxCompactSpline> evaluatedCurves(RootLayerGroup* page)
{
    std::vector<krNUX::nuxCompactSpline> out;
    for (Layer* l : xtest::layersBottomFirst(page)) {
        kr::vector<epKernel::Entity*> strokes;
        if (!l->isVectorLayer() || !vectorLayerAllStrokes(l, strokes))
            continue;
        for (epKernel::Entity* e : strokes) {
            VectorStrokeFacts facts;
            if (!vectorStrokeFacts(l, e, facts) || !facts.curve)
                continue;
            if (epCommonModel::KCurveOperator* op = epCommonModel::KCurveOperator::getCurveOperator(facts.curve))
                op->evaluate(nullptr);
            out.push_back(facts.curve->getSpline());
        }
    }
    return out;
}

// ---- the outlines ------------------------------------------------------------------------------

// A 64-bit generator of our own: the same outlines with every library.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double in(double a, double b) { return a + (b - a) * unit(); }
    int whole(int a, int b) { return a + static_cast<int>(next() % static_cast<uint64_t>(b - a + 1)); }
};

// The case files' family: a wave across 1,000 units.
Outline wave(int n)
{
    Outline o;
    for (int i = 0; i < n; ++i)
        o.v.push_back({i * 1000.0 / (n - 1), 200 + 120 * std::sin(2 * kPi * 7 * i / 20) + 3 * std::sin(0.7 * i), 0});
    return o;
}

// Teeth of a random sharpness, from a few degrees to nearly flat.
Outline zigzag(int n, Rng& rng)
{
    Outline o;
    const double step = 1000.0 / n;
    for (int i = 0; i < n; ++i)
        o.v.push_back({i * step, (i % 2 ? 1 : -1) * step * rng.in(0.05, 12.0), 0});
    return o;
}

// Points anywhere in a box, the spans crossing each other.
Outline scatter(int n, Rng& rng)
{
    Outline o;
    for (int i = 0; i < n; ++i)
        o.v.push_back({rng.in(-500, 500), rng.in(-300, 300), 0});
    return o;
}

void bulge(Outline& o, Rng& rng, double share)
{
    for (Vertex& v : o.v)
        if (rng.unit() < share)
            v.bulge = (rng.unit() < 0.5 ? -1 : 1) * rng.in(0.05, 1.6);
}

enum Kind { kLight, kOfVertices, kSpace };

KtDbEntity* entityOf(const Outline& o, Kind kind)
{
    if (kind == kLight) {
        auto* p = new KtDbPolyline;
        for (const Vertex& v : o.v)
            p->addVertexAt(p->numVerts(), {v.x, v.y}, v.bulge);
        p->closed = o.closed;
        return p;
    }
    if (kind == kOfVertices) {
        auto* p = new KtDb2dPolyline;
        for (const Vertex& v : o.v)
            p->vertices.push_back({{v.x, v.y, 0}, v.bulge, 0});
        p->closed = o.closed;
        return p;
    }
    auto* p = new KtDb3dPolyline;
    for (const Vertex& v : o.v)
        p->vertices.push_back({{v.x, v.y, 0}, 0, 0});
    p->closed = o.closed;
    return p;
}

const char* nameOf(Kind k) { return k == kLight ? "LWPOLYLINE" : k == kOfVertices ? "POLYLINE" : "3D POLYLINE"; }

// ---- fixture ------------------------------------------------------------------------------------

using bridgetest::ImportFilter;

struct PolylineCurves : bridgetest::BridgeRuntime {
    void SetUp() override
    {
        BridgeRuntime::SetUp();
        if (!started())
            return;
        char t[] = "/tmp/kr-polyline-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override
    {
        epDWG::DWGFileTranslator().reset(nullptr);
        BridgeRuntime::TearDown();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }

    // The outlines saved as one drawing, imported onto a new page of an
    // illustration; the curves of its strokes in drawing order.
    std::vector<krNUX::nuxCompactSpline> import(const std::vector<Outline>& outlines, Kind kind)
    {
        const std::string path = dir + "/outlines.dxf";
        {
            KtDbDatabase db;
            for (const Outline& o : outlines) {
                KtDbEntity* e = entityOf(o, kind);
                e->setLayer(db.layerZeroId());
                KtDbObjectId id;
                EXPECT_EQ(db.appendToModelSpace(e, id), Ostd::eOk);
            }
            EXPECT_EQ(db.saveAs(path.c_str()), Ostd::eOk);
        }
        DWGCurveImporter importer(u16(path), true, {});
        kr::Reference<PageInfo> records;
        EXPECT_EQ(importer.getPageInfo(u16("Model"), records), Ostd::eOk);
        if (!records)
            return {};
        xtest::VectorPage p;
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
        c->setIgnorePixelResolution(true);
        epKernel::Transaction* t = p.start("import");
        testing::internal::CaptureStdout();
        RootLayerGroup* page = importCurves(p.doc.get(), p.view.get(), records.get(), c.get(), false, nullptr);
        testing::internal::GetCapturedStdout();
        p.end(t);
        EXPECT_NE(page, nullptr);
        return page ? evaluatedCurves(page) : std::vector<krNUX::nuxCompactSpline>();
    }

    void expectAllExact(const std::vector<Outline>& outlines)
    {
        for (Kind kind : {kLight, kOfVertices, kSpace}) {
            SCOPED_TRACE(nameOf(kind));
            // A 3D polyline has no bulges: it takes the straight outlines.
            std::vector<Outline> shown;
            for (const Outline& o : outlines)
                if (kind != kSpace || std::none_of(o.v.begin(), o.v.end(), [](const Vertex& v) { return v.bulge != 0; }))
                    shown.push_back(o);
            const std::vector<krNUX::nuxCompactSpline> made = import(shown, kind);
            ASSERT_EQ(made.size(), shown.size());
            for (size_t i = 0; i < shown.size(); ++i)
                expectExact(shown[i], made[i], 1e-6 * scaleOf(shown[i]));
        }
    }

    std::string dir;
};

// The vertices of a file's first LWPOLYLINE, read from its groups here.
Outline lightPolylineOf(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) {
        while (!l.empty() && (l.back() == '\r' || l.back() == ' '))
            l.pop_back();
        lines.push_back(l.substr(l.find_first_not_of(' ') == std::string::npos ? 0 : l.find_first_not_of(' ')));
    }
    Outline o;
    bool in = false;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        const int code = std::atoi(lines[i].c_str());
        const std::string& value = lines[i + 1];
        if (code == 0) {
            if (in)
                break;
            in = value == "LWPOLYLINE";
            continue;
        }
        if (!in)
            continue;
        if (code == 10)
            o.v.push_back({std::strtod(value.c_str(), nullptr), 0, 0});
        else if (code == 20 && !o.v.empty())
            o.v.back().y = std::strtod(value.c_str(), nullptr);
        else if (code == 42 && !o.v.empty())
            o.v.back().bulge = std::strtod(value.c_str(), nullptr);
        else if (code == 70)
            o.closed = (std::atoi(value.c_str()) & 1) != 0;
    }
    return o;
}

// The waves found cut at their sharp turns, opened as the program opens a
// drawing (the translator's import onto a page placed by its extents and
// scale): every vertex is on the page's curve.
TEST_F(PolylineCurves, TheWaveCasesPassThroughEveryVertex)
{
    if (!started())
        return;
    const char* data = std::getenv("KR_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    for (const char* name : {"polyline_wave_6_vertices_corners_cut.dxf", "polyline_wave_20_vertices_corners_cut.dxf"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(data) + "/" + name;
        const Outline drawn = lightPolylineOf(path);
        ASSERT_GE(drawn.v.size(), 6u);

        kr::Reference<ImportFilter> filter(new ImportFilter);
        filter->getFileOptions(3, u16(path));
        ASSERT_TRUE(filter->options->isInited());
        // Where the page puts the drawing: its own records, placed as the
        // import places them.
        krLinear::AffineMatrix place(1.0);
        {
            DWGCurveImporter importer(u16(path), true, {});
            kr::Reference<PageInfo> records;
            ASSERT_EQ(importer.getPageInfo(u16("Model"), records), Ostd::eOk);
            ASSERT_TRUE(importer.updatePageInfo(records, filter->options.get(), -1.0));
            std::vector<CurveInfo*> curves;
            for (int l = 0; l < records->getLayerInfoNum(); ++l)
                for (int k = 0; k < records->getLayerInfo(l)->getCurveInfoNum(); ++k)
                    curves.push_back(records->getLayerInfo(l)->getCurveInfo(k));
            ASSERT_EQ(curves.size(), 1u);
            krLinear::AffineMatrix view;
            records->getViewPort()->generateCompositedMatrix(view);
            place = curves[0]->getMatrix() * view;
        }

        xtest::VectorPage p;
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(u16(path)), p.doc.get());
        c->setOccRoot(p.view.get());
        epKernel::Transaction* t = p.start("import");
        testing::internal::CaptureStdout();
        const bool done = epDWG::DWGFileTranslator().importFile(filter.get(), c);
        const std::string said = testing::internal::GetCapturedStdout();
        p.end(t);
        ASSERT_TRUE(done) << said;
        const std::vector<krNUX::nuxCompactSpline> made = evaluatedCurves(p.root);
        ASSERT_EQ(made.size(), 1u);
        const auto onPage = [&](P2 q) {
            const krLinear::Point r = krLinear::Point(q.x, q.y, 0) * place;
            return P2{r[0], r[1]};
        };
        const Verdict r = check(drawn, made[0], onPage, 1e-6 * scaleOf(drawn));
        EXPECT_EQ(r.vertices, static_cast<int>(drawn.v.size()));
        EXPECT_EQ(r.missed, 0) << r.missed << " of " << r.vertices << " vertices off, up to " << r.worstVertex << "; "
                               << r.first;
        EXPECT_EQ(r.spansOff, 0) << r.worstSpan << "; " << r.first;
    }
}

// Waves, zigzags of every sharpness and scattered points, of 3 to 1,000
// vertices, open and closed, straight and bulged, each as a light
// polyline, a polyline of vertices and (straight) a 3D polyline.
// KR_POLYLINE_SEEDS=N adds N outlines of random sizes of each family.
TEST_F(PolylineCurves, EveryVertexAndArcMiddleIsOnTheCurve)
{
    if (!started())
        return;
    std::vector<Outline> outlines;
    Rng rng(20270103);
    auto add = [&](Outline o, const char* family, bool closed, double bulged) {
        o.closed = closed;
        if (bulged > 0)
            bulge(o, rng, bulged);
        std::ostringstream what;
        what << family << " of " << o.v.size() << (closed ? ", closed" : ", open")
             << (bulged > 0 ? ", bulged" : "");
        o.what = what.str();
        outlines.push_back(o);
    };
    for (int n : {3, 4, 6, 20, 57})
        for (bool closed : {false, true})
            for (double bulged : {0.0, 0.4}) {
                add(wave(n), "wave", closed, bulged);
                add(zigzag(n, rng), "zigzag", closed, bulged);
                add(scatter(n, rng), "scatter", closed, bulged);
            }
    // A thousand vertices, each family once straight and once bulged.
    add(wave(1000), "wave", false, 0.0);
    add(wave(1000), "wave", true, 0.4);
    add(zigzag(1000, rng), "zigzag", true, 0.0);
    add(zigzag(1000, rng), "zigzag", false, 0.4);
    add(scatter(1000, rng), "scatter", false, 0.0);
    add(scatter(1000, rng), "scatter", true, 0.4);
    // Every span an arc.
    add(wave(200), "wave", false, 1.0);
    add(scatter(50, rng), "scatter", true, 1.0);
    // Bulges barely bent, from 1e-8 to 1e-3: arcs of huge radius, some
    // with middles off the chord by more than the tolerance.
    auto slight = [&](int n, bool closed) {
        Outline o = scatter(n, rng);
        for (Vertex& v : o.v)
            v.bulge = (rng.unit() < 0.5 ? -1 : 1) * std::pow(10.0, rng.in(-8, -3));
        add(o, "scatter of slight bulges", closed, 0.0);
    };
    slight(40, false);
    slight(40, true);
    if (const char* deep = std::getenv("KR_POLYLINE_SEEDS"))
        for (int k = 0, seeds = std::atoi(deep); k < seeds; ++k) {
            const int n = rng.whole(3, 1000);
            const bool closed = rng.unit() < 0.5;
            const double bulged = rng.unit() < 0.5 ? 0.0 : rng.in(0.05, 1.0);
            add(wave(n), "wave", closed, bulged);
            add(zigzag(n, rng), "zigzag", closed, bulged);
            add(scatter(n, rng), "scatter", closed, bulged);
            slight(n, closed);
        }
    expectAllExact(outlines);
}

}  // namespace polylinecurves
