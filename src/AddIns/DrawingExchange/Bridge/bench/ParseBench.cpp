// Reading a drawing of lines, circles and arcs from DXF text: the CAD
// stand-in's reader, which the importer reads through, beside libdxflib
// reading the same text into plain records, and beside ezdxf (Debian's
// python3-ezdxf) reading the same text from a file with ezdxf.readfile in
// one long-lived python process that times each read itself.
//
// Opening a drawing of one long curve (a light polyline, a 2D polyline of
// vertices or a cubic spline of that many points, as a contour or a traced
// outline): the file read, its page records made and each record's curve
// made the kernel spline a stroke is made from, beside ezdxf reading the
// same file.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/DrawingExchange/Bridge/DWGCurveImporter.h"
#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/bench/LongCurveRuns.h"
#include "AddIns/Illustration/Exchange/CurveImport.h"
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"
#include "Components/NurbsKernel/Classes/nuxCompactSpline.h"
#include "ktdb/KtDbDrawing.h"
#include "ktdb/KtDbImport.h"

namespace {

// The DXF text of n entities, a third each lines, circles and arcs.
const std::string& drawingText(int n)
{
    static std::map<int, std::string> made;
    auto it = made.find(n);
    if (it != made.end())
        return it->second;
    KtDbDatabase db;
    for (int i = 0; i < n; ++i) {
        const double x = i % 1000, y = i / 1000;
        KtDbEntity* e = nullptr;
        switch (i % 3) {
        case 0: e = new KtDbLine({x, y, 0}, {x + 0.5, y + 0.25, 0}); break;
        case 1: e = new KtDbCircle({x, y, 0}, {0, 0, 1}, 0.3); break;
        default: e = new KtDbArc({x, y, 0}, {0, 0, 1}, 0.4, 0.1, 2.0); break;
        }
        e->setLayer(db.layerZeroId());
        KtDbObjectId id;
        db.appendToModelSpace(e, id);
    }
    std::string text;
    db.writeDxfText(text, KtDb::kDHL_1015);
    return made[n] = std::move(text);
}

struct Collect : DL_CreationAdapter {
    struct Shape {
        int kind;
        double a, b, c, d, e;
    };
    std::vector<Shape> shapes;
    void addLine(const DL_LineData& l) override { shapes.push_back({0, l.x1, l.y1, l.x2, l.y2, 0}); }
    void addCircle(const DL_CircleData& c) override { shapes.push_back({1, c.cx, c.cy, c.radius, 0, 0}); }
    void addArc(const DL_ArcData& a) override { shapes.push_back({2, a.cx, a.cy, a.radius, a.angle1, a.angle2}); }
};

void StandInReader(benchmark::State& state)
{
    const std::string& text = drawingText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        KtDbDatabase db(false);
        if (db.readDxfText(text.data(), text.size()) != Ostd::eOk)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(db.modelSpaceEntities().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void Libdxflib(benchmark::State& state)
{
    const std::string& text = drawingText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::istringstream in(text);
        Collect collect;
        DL_Dxf dxf;
        if (!dxf.in(in, &collect))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(collect.shapes.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// A file of the text under the name, one per name for the whole run;
// removed at exit.
const std::string& textFile(const std::string& name, const std::string& text)
{
    static std::string dir;
    static struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            if (!dir.empty())
                std::filesystem::remove_all(dir, ec);
        }
    } cleanup;
    static std::map<std::string, std::string> files;
    auto it = files.find(name);
    if (it != files.end())
        return it->second;
    if (dir.empty()) {
        std::string t = std::filesystem::temp_directory_path().string() + "/dxfbench.XXXXXX";
        if (!mkdtemp(t.data()))
            return files[name];   // empty: the caller reports it
        dir = t;
    }
    const std::string path = dir + "/" + name + ".dxf";
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return files[name] = out ? path : std::string();
}

// The text of drawingText(n) as a file.
const std::string& drawingFile(int n) { return textFile("drawing" + std::to_string(n), drawingText(n)); }

// The ezdxf process (ezdxf_bench.py beside this file): started once, untimed,
// for the whole run; asked for one read per line.
class EzdxfPeer {
public:
    static EzdxfPeer& instance()
    {
        static EzdxfPeer peer;
        return peer;
    }

    bool ready() const { return ready_; }

    // Reads the file in the peer; false when the peer failed.
    bool read(const std::string& path, double& seconds, long& entities)
    {
        if (!ready_)
            return false;
        if (std::fprintf(to_, "%s\n", path.c_str()) < 0 || std::fflush(to_) != 0
            || std::fscanf(from_, "%lf %ld", &seconds, &entities) != 2) {
            ready_ = false;
            return false;
        }
        return seconds >= 0;
    }

private:
    EzdxfPeer()
    {
        // A peer that dies must fail the run, not end the program.
        signal(SIGPIPE, SIG_IGN);
        const std::string script =
            (std::filesystem::path(__FILE__).parent_path() / "ezdxf_bench.py").string();
        int down[2], up[2];
        if (pipe(down) != 0)
            return;
        if (pipe(up) != 0) {
            close(down[0]);
            close(down[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(down[0], 0);
            dup2(up[1], 1);
            close(down[0]);
            close(down[1]);
            close(up[0]);
            close(up[1]);
            execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(down[0]);
        close(up[1]);
        if (pid_ < 0) {
            close(down[1]);
            close(up[0]);
            return;
        }
        to_ = fdopen(down[1], "w");
        from_ = fdopen(up[0], "r");
        char word[16] = {};
        ready_ = to_ && from_ && std::fscanf(from_, "%15s", word) == 1 && std::string(word) == "ready";
    }

    ~EzdxfPeer()
    {
        if (to_)
            std::fclose(to_);   // the end of its input ends the peer
        if (from_)
            std::fclose(from_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    bool ready_ = false;
};

void Ezdxf(benchmark::State& state)
{
    const long n = static_cast<long>(state.range(0));
    const std::string& path = drawingFile(static_cast<int>(n));
    if (path.empty()) {
        state.SkipWithError("could not write the drawing file");
        return;
    }
    EzdxfPeer& peer = EzdxfPeer::instance();
    if (!peer.ready()) {
        state.SkipWithError("ezdxf is not installed");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        long entities = 0;
        if (!peer.read(path, seconds, entities)) {
            state.SkipWithError("ezdxf failed");
            return;
        }
        if (entities != n) {
            state.SkipWithError(("ezdxf found " + std::to_string(entities) + " entities").c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(drawingText(static_cast<int>(n)).size()));
}

// ---- one long curve ----

enum LongKind { kLight, kBulged, kVertices, kSpline };

// A wavy closed outline of n points (no two alike), as the kind's entity.
KtDbEntity* longCurve(LongKind kind, int n)
{
    auto at = [n](int i) {
        const double a = 6.283185307179586 * i / n;
        const double r = 100 + 3 * std::sin(40 * a) + std::sin(997 * a);
        return KtGePoint3d{r * std::cos(a), r * std::sin(a), 0};
    };
    switch (kind) {
    case kLight:
    case kBulged: {
        // Bulged: every other segment a shallow arc.
        auto* p = new KtDbPolyline;
        p->vertices.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const KtGePoint3d q = at(i);
            p->vertices.push_back({{q.x, q.y}, kind == kBulged && i % 2 ? 0.2 : 0.0});
        }
        p->closed = true;
        return p;
    }
    case kVertices: {
        auto* p = new KtDb2dPolyline;
        p->vertices.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            KtDbPolylineVertex v;
            v.position = at(i);
            p->vertices.push_back(v);
        }
        p->closed = true;
        return p;
    }
    case kSpline: {
        std::vector<KtGePoint3d> points;
        std::vector<double> knots;
        for (int i = 0; i < n; ++i)
            points.push_back(at(i));
        for (int i = 0; i < n + 4; ++i)
            knots.push_back(static_cast<double>(std::min(std::max(i - 3, 0), n - 3)));
        return new KtDbSpline(3, false, false, false, points, knots, {});
    }
    }
    return nullptr;
}

const std::string& longCurveFile(LongKind kind, int n)
{
    static const char* names[] = {"lwpolyline", "bulged", "polyline", "spline"};
    const std::string name = std::string(names[kind]) + std::to_string(n);
    KtDbDatabase db;
    KtDbEntity* e = longCurve(kind, n);
    e->setLayer(db.layerZeroId());
    KtDbObjectId id;
    db.appendToModelSpace(e, id);
    std::string text;
    db.writeDxfText(text, KtDb::kDHL_1015);
    return textFile(name, text);
}

// The file read as the importer reads it, the model page's records made and
// every record's curve made the spline its stroke is made from.
void openLongCurve(benchmark::State& state, LongKind kind)
{
    const int n = static_cast<int>(state.range(0));
    const std::string& path = longCurveFile(kind, n);
    if (path.empty()) {
        state.SkipWithError("could not write the drawing file");
        return;
    }
    if (!longcurves::startCadRuntime()) {
        state.SkipWithError("the CAD runtime did not start");
        return;
    }
    const krString::IString file(path.c_str(), krString::UTF8Encoding);
    const krString::IString model("Model", krString::UTF8Encoding);
    epIllustration::ImportCurvesVisitor visitor;
    int spans = 0;
    for (auto _ : state) {
        epDWG::DWGCurveImporter importer(file, true, {});
        kr::Reference<epIllustration::PageInfo> page;
        if (importer.getPageInfo(model, page) != Ostd::eOk || !page) {
            state.SkipWithError("no model page");
            return;
        }
        spans = 0;
        for (int l = 0; l < page->getLayerInfoNum(); ++l) {
            epIllustration::LayerInfo* layer = page->getLayerInfo(l);
            for (int c = 0; c < layer->getCurveInfoNum(); ++c) {
                krNUX::nuxCompactSpline spline;
                if (visitor.getSpline(layer->getCurveInfo(c), spline))
                    spans += spline.numSpans;
            }
        }
    }
    // A polyline's spline has a span per segment, the spline one per point
    // past its degree: fewer means a curve was dropped.
    if (spans < n - 3)
        state.SkipWithError(("the curve came in with " + std::to_string(spans) + " spans").c_str());
    state.counters["spans"] = spans;
    state.SetItemsProcessed(state.iterations() * n);
}

void OpenLightPolyline(benchmark::State& state) { openLongCurve(state, kLight); }
void OpenBulgedPolyline(benchmark::State& state) { openLongCurve(state, kBulged); }
void OpenVertexPolyline(benchmark::State& state) { openLongCurve(state, kVertices); }
void OpenSpline(benchmark::State& state) { openLongCurve(state, kSpline); }

// ezdxf reading the file of OpenLightPolyline.
void EzdxfLightPolyline(benchmark::State& state)
{
    const std::string& path = longCurveFile(kLight, static_cast<int>(state.range(0)));
    EzdxfPeer& peer = EzdxfPeer::instance();
    if (path.empty() || !peer.ready()) {
        state.SkipWithError(path.empty() ? "could not write the drawing file" : "ezdxf is not installed");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        long entities = 0;
        if (!peer.read(path, seconds, entities) || entities != 1) {
            state.SkipWithError("ezdxf failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(OpenLightPolyline)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenBulgedPolyline)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenVertexPolyline)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenSpline)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EzdxfLightPolyline)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseManualTime();

// Drawing sizes; the main command's quick mode (scripts/run.sh) leaves the
// largest, a read of about half a minute in ezdxf, to the full run.
void readerSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100000);
    if (std::getenv("KR_BENCH_QUICK") == nullptr)
        b->Arg(1000000);
}

BENCHMARK(StandInReader)->Apply(readerSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Libdxflib)->Apply(readerSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Ezdxf)->Apply(readerSizes)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
