// The compact mesh cut on grids of 10^4 and 10^5 triangles by 1, 10 and 100
// straight curves (shape 0: across the grid) or closed curves (shape 1:
// rectangles inside it). No peer performs this cut; the figures tell
// whether a cut stays interactive. Reported: time per cut, per curve place
// as a counter, and the share of the cut spent conditioning the new
// boundary, read from the cut's timing lines on the geometry debug channel.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/Utility/String.h"

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshCut.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace {

// n x n unit squares in z = 0, each split by its rising diagonal.
std::unique_ptr<krGeom::CompactMesh> cutBenchGrid(int n)
{
    auto mesh = std::make_unique<krGeom::CompactMesh>((n + 1) * (n + 1), nullptr);
    float* v = mesh->getVerticesRaw();
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            float* p = v + 3 * (y * (n + 1) + x);
            p[0] = float(x);
            p[1] = float(y);
            p[2] = 0.0f;
        }
    std::vector<int32_t> tris;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    mesh->copyTriangles(int32_t(tris.size() / 3), tris.data());
    return mesh;
}

// The place at (x, y): the square's lower or upper triangle.
krGeom::MeshCoord cutBenchPlace(int n, double x, double y)
{
    const int sx = std::min(int(std::floor(x)), n - 1), sy = std::min(int(std::floor(y)), n - 1);
    const double u = x - sx, w = y - sy;
    const int32_t square = sy * n + sx;
    // Lower triangle (corners (0,0), (1,0), (1,1)) when u >= w.
    if (u >= w)
        return krGeom::MeshCoord(2 * square, 1.0 - u, u - w, w);
    return krGeom::MeshCoord(2 * square + 1, 1.0 - w, u, w - u);
}

// The places of an axis-parallel segment: its ends and every edge it
// crosses, so consecutive places share a triangle.
void cutBenchSegment(int n, double x0, double y0, double x1, double y1, std::deque<krGeom::MeshCoord>& out)
{
    std::vector<double> ts{0.0};
    const bool vertical = x0 == x1;
    const double from = vertical ? y0 : x0, to = vertical ? y1 : x1, fixed = vertical ? x0 : y0;
    const double frac = fixed - std::floor(fixed);
    const double lo = std::min(from, to), hi = std::max(from, to);
    for (int k = int(std::floor(lo)); k <= int(std::ceil(hi)); ++k)
        for (double s : {double(k), k + frac})
            if (s > lo && s < hi)
                ts.push_back((s - from) / (to - from));
    ts.push_back(1.0);
    std::sort(ts.begin(), ts.end());
    for (double t : ts) {
        const double s = from + t * (to - from);
        out.push_back(vertical ? cutBenchPlace(n, fixed, s) : cutBenchPlace(n, s, fixed));
        if (out.size() > 1 && t == 0.0)
            out.pop_back();
    }
}

std::deque<std::deque<krGeom::MeshCoord>> cutBenchCurves(int n, int shape, int count, int& places)
{
    std::deque<std::deque<krGeom::MeshCoord>> curves;
    if (shape == 0) {
        for (int i = 0; i < count; ++i) {
            const double x = (i + 0.5) * n / count + 0.137;
            curves.emplace_back();
            cutBenchSegment(n, x, 0.0, x, double(n), curves.back());
        }
    } else {
        const int side = int(std::ceil(std::sqrt(double(count))));
        const double cell = double(n) / side;
        for (int i = 0; i < count; ++i) {
            const double x0 = (i % side) * cell + 0.25 * cell + 0.137, y0 = (i / side) * cell + 0.25 * cell + 0.311;
            const double x1 = x0 + 0.5 * cell, y1 = y0 + 0.5 * cell;
            std::deque<krGeom::MeshCoord> c;
            cutBenchSegment(n, x0, y0, x1, y0, c);
            cutBenchSegment(n, x1, y0, x1, y1, c);
            cutBenchSegment(n, x1, y1, x0, y1, c);
            cutBenchSegment(n, x0, y1, x0, y0, c);
            curves.push_back(c);
        }
    }
    places = 0;
    for (const auto& c : curves)
        places += int(c.size());
    return curves;
}

// Sends the geometry debug channel to a temporary file while it lives and
// sums the seconds of the conditioning lines written meanwhile.
class CutBenchConditionLog {
public:
    CutBenchConditionLog()
    {
        const char* dir = std::getenv("TMPDIR");
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/meshcut-bench-XXXXXX";
        const int fd = mkstemp(m_path.data());
        if (fd < 0)
            return;
        close(fd);
        m_open = krOS::AppOutput::getInstance().out.open(krString::IString(m_path.c_str(), krString::UTF8Encoding),
                                                         false);
        krGeom::debugChannel().enable(m_open);
    }

    ~CutBenchConditionLog()
    {
        if (m_open)
            stop();
        std::remove(m_path.c_str());
    }

    // Seconds spent conditioning, or a negative value when nothing could
    // be logged.
    double stop()
    {
        krGeom::debugChannel().enable(false);
        krOS::AppOutput::getInstance().out.close();
        if (!m_open)
            return -1.0;
        m_open = false;
        double seconds = 0.0;
        FILE* f = std::fopen(m_path.c_str(), "r");
        if (!f)
            return -1.0;
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const char* at = std::strstr(line, "meshCut: condition ");
            const char* end = at ? std::strchr(at, ')') : nullptr;
            end = end ? std::strchr(end + 1, ')') : nullptr;
            if (end)
                seconds += std::strtod(end + 1, nullptr);
        }
        std::fclose(f);
        return seconds;
    }

private:
    std::string m_path;
    bool m_open = false;
};

void BM_MeshCut_kr(benchmark::State& state)
{
    const int n = int(std::lround(std::sqrt(double(state.range(0)) / 2.0)));
    const int shape = int(state.range(1)), count = int(state.range(2));
    const auto input = cutBenchGrid(n);
    int places = 0;
    const auto curves = cutBenchCurves(n, shape, count, places);
    int failures = 0;
    double cutSeconds = 0.0;
    CutBenchConditionLog log;
    for (auto _ : state) {
        krGeom::CompactMesh mesh;
        mesh = *input;
        mesh.getSelectedTriangles().resize(mesh.getNumTriangles());
        mesh.getSelectedTriangles().setAllBits();
        mesh.getSelectedVertices().resize(mesh.getNumVertices());
        mesh.getSelectedVertices().setAllBits();
        krGeom::MeshAdjTris adj;
        krGeom::meshAdjTris(mesh, adj);
        const auto started = std::chrono::steady_clock::now();
        const krGeom::CompactMeshCutResult r = krGeom::meshCut(mesh, adj, curves, 1e-6);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        cutSeconds += seconds;
        failures += r ? 0 : 1;
    }
    const double conditioning = log.stop();
    if (conditioning >= 0.0 && cutSeconds > 0.0)
        state.counters["condition_share"] = conditioning / cutSeconds;
    state.counters["places"] = places;
    state.counters["failed"] = failures;
    state.counters["per_place"] = benchmark::Counter(double(places), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

// No pair of the ratio table: the main command's quick mode (scripts/run.sh)
// cuts the smaller mesh only.
const bool kCutQuick = std::getenv("KR_BENCH_QUICK") != nullptr;

}  // namespace

BENCHMARK(BM_MeshCut_kr)
    ->ArgsProduct({kCutQuick ? std::vector<int64_t>{10000} : std::vector<int64_t>{10000, 100000}, {0, 1}, {1, 10, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
