// Reading a drawing of lines, circles and arcs from DXF text: the CAD
// stand-in's reader, which the importer reads through, beside libdxflib
// reading the same text into plain records.
#include <benchmark/benchmark.h>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ktdb/KtDbDrawing.h"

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

BENCHMARK(StandInReader)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Libdxflib)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
