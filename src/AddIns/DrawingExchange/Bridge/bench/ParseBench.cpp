// Reading a drawing of lines, circles and arcs from DXF text: the CAD
// stand-in's reader, which the importer reads through, beside libdxflib
// reading the same text into plain records, and beside ezdxf (Debian's
// python3-ezdxf) reading the same text from a file with ezdxf.readfile in
// one long-lived python process that times each read itself.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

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

// The text of drawingText(n) as a file, one per size for the whole run;
// removed at exit.
const std::string& drawingFile(int n)
{
    static std::string dir;
    static std::map<int, std::string> files;
    static struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            if (!dir.empty())
                std::filesystem::remove_all(dir, ec);
        }
    } cleanup;
    auto it = files.find(n);
    if (it != files.end())
        return it->second;
    if (dir.empty()) {
        std::string t = std::filesystem::temp_directory_path().string() + "/dxfbench.XXXXXX";
        if (!mkdtemp(t.data()))
            return files[n];   // empty: the caller reports it
        dir = t;
    }
    const std::string path = dir + "/drawing" + std::to_string(n) + ".dxf";
    const std::string& text = drawingText(n);
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return files[n] = out ? path : std::string();
}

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
