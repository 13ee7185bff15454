// A document's bytes saved into a drawing and opened from it through the
// portfolio handlers, beside the peer: the same bytes written and read as a
// plain file with stdio at its best (one fwrite or fread of the whole count
// from a buffer made once), which is what a native save and open move.
#include <benchmark/benchmark.h>

#include "AddIns/DrawingExchange/Bridge/OrvelPortfolio.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times a document's bytes going into a drawing file and out again against the same bytes through
// stdio. Each benchmark builds a scratch folder holding a patterned document of the asked size and
// removes it at its end. The drawing side installs an export handler on the document while the
// database saves, then imports the drawing through a second handler aimed at another file. The
// plain side writes and reads one buffer. Both take their size in MiB and count it once an
// iteration, so the two rates compare directly.
struct Files {
    std::string dir, doc, drawing, back, plain;
    explicit Files(size_t bytes)
    {
        char tmpl[] = "/tmp/portfoliobenchXXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        doc = dir + "/doc.ils";
        drawing = dir + "/doc.dxf";
        back = dir + "/back.ils";
        plain = dir + "/plain.ils";
        std::vector<char> data(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<char>(i * 131);
        FILE* f = std::fopen(doc.c_str(), "wb");
        std::fwrite(data.data(), 1, bytes, f);
        std::fclose(f);
    }
    ~Files() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

krString::IString w(const std::string& s) { return krString::IString(s.c_str(), krString::UTF8Encoding); }

struct Runtime {
    KtDbHostApplicationServices services;
    Runtime()
    {
        ktrxEntryPoint(1, nullptr);
        ktdbSetHostApplicationServices(&services);
    }
};

void BM_DrawingSaveOpen(benchmark::State& state)
{
    // The benchmark library may call this function several times while it settles the iteration
    // count, so the runtime is a static, set up on the first call.
    static Runtime runtime;
    Files files(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        {
            KtDbDatabase db;
            epDWG::OrvelPortfolio* p = epDWG::OrvelPortfolio::openOrvelPortfolio(KtDb::kForWrite, &db, true);
            p->close();
            epDWG::ExporterPortfolioHandler out(w(files.doc));
            epDWG::OrvelPortfolio::setPortfolioHandler(&out);
            db.saveAs(files.drawing.c_str());
            // The handler was given as the address of a local, so it is cleared before that local
            // goes out of scope.
            epDWG::OrvelPortfolio::setPortfolioHandler(nullptr);
        }
        epDWG::ImporterPortfolioHandler in(w(files.back));
        epDWG::DWGImporter importer;
        benchmark::DoNotOptimize(importer.import(w(files.drawing), &in));
    }
    // Arg(50) counts 52,428,800 bytes an iteration, though they travel out and back.
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_PlainFileSaveOpen(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    Files files(bytes);
    std::vector<char> buffer(bytes);
    // Filled before the loop, so that making and loading the buffer stays out of the timing.
    FILE* f = std::fopen(files.doc.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, bytes, f));
    std::fclose(f);
    for (auto _ : state) {
        f = std::fopen(files.plain.c_str(), "wb");
        std::fwrite(buffer.data(), 1, bytes, f);
        std::fclose(f);
        f = std::fopen(files.plain.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, bytes, f));
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

}  // namespace

// Wall-clock time, since waiting on the disk is not CPU time.
BENCHMARK(BM_DrawingSaveOpen)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFileSaveOpen)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
