// Opening and decoding, and writing, a document of ten RLE layers beside
// psd-tools (Debian's python3-psd-tools, with its compiled RLE codec) doing
// the same in a subprocess that times itself; PackBits encoding beside
// libtiff's PackBits encoder on the same rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "AddIns/Illustration/LibPSD/LibPSD.h"
#include "AddIns/Illustration/LibPSD/tests/TiffPackBits.h"

namespace lp = qdrx::libPSD;

namespace {

// Times the library against its peers on the same generated data. benchPlane makes the pixels,
// benchWrite turns four planes into a ten-layer file, and benchDoc keeps one such file per size
// for the library and psd-tools benchmarks to share. The library is timed by wall clock, while
// psd-tools runs through benchPeer and reports the seconds its script prints. The PackBits pair
// works without files and encodes identical rows with each encoder.
constexpr int kBenchLayers = 10;

// Document sides; the main command's quick mode (scripts/run.sh) leaves the
// largest, whose peer save alone takes about a minute, to the full run.
void documentSides(benchmark::internal::Benchmark* b)
{
    b->Arg(1024);
    // Only a null result is tested, so a variable that is set but empty still drops the large
    // size. Apply calls this while the benchmarks register during static initialisation, so the
    // variable must be in the environment before the process starts.
    if (std::getenv("KR_BENCH_QUICK") == nullptr)
        b->Arg(4096);
}

// Picture-like planes: runs of equal bytes between noisy stretches.
std::vector<uint8_t> benchPlane(uint32_t size, uint32_t seed)
{
    // The seed alone decides the plane, so two benchmarks that pass the same size and seed work on
    // the same bytes.
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(size_t(size) * size);
    uint8_t v = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // A new run value is drawn for about one byte in twelve, and about one byte in four has 0
        // to 2 added to it. The cast wraps the sum: 255 + 2 is stored as 1.
        if (rng() % 12 == 0)
            v = uint8_t(rng());
        p[i] = (rng() % 4 == 0) ? uint8_t(v + rng() % 3) : v;
    }
    return p;
}

struct BenchDoc {
    std::string dir;
    std::string path;
    // Plane 0 goes only into the layers; planes 1 to 3 also supply the merged image.
    std::vector<std::vector<uint8_t>> planes;   // four, shared by every layer
};

bool benchWrite(const std::string& path, uint32_t size, const std::vector<std::vector<uint8_t>>& planes)
{
    lp::PSDFile* f = lp::openPSDFile(path.c_str(), true);
    lp::PSDDocumentMeta meta;
    meta.setHeader(size, int32_t(size), 8, 3);
    meta.layerCount = kBenchLayers;
    lp::beginDocument(f, meta);
    // All layer records are added before any channel data, as a PSD file stores the records of all
    // its layers ahead of their pixels.
    for (int i = 0; i < kBenchLayers; ++i) {
        lp::PSDLayerMeta l;
        l.setRect(0, 0, int32_t(size), int32_t(size));
        l.channelCount = 4;
        l.createChannels(1, 4);
        l.setName("layer " + std::to_string(i));
        lp::addLayer(f, uint32_t(i), l);
    }
    for (int i = 0; i < kBenchLayers; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            lp::writeLayerChannel(f, uint32_t(i), c, planes[c].data());
    // The merged image is planar, not interleaved: plane k starts at k * size * size, so at size
    // 1024 the second colour begins at byte 1048576.
    std::vector<uint8_t> merged(size_t(size) * size * 3);
    for (int k = 0; k < 3; ++k)
        std::copy(planes[size_t(k) + 1].begin(), planes[size_t(k) + 1].end(), merged.begin() + long(k) * long(planes[0].size()));
    lp::writeMergedImage(f, size, size, 1, merged.data());
    return lp::closePSDFile(f);
}

// One document per size for the whole run; removed at exit.
BenchDoc& benchDoc(uint32_t size)
{
    // The map must be declared before the cleanup object. Statics are destroyed in reverse order,
    // so the cleanup still finds a live map to walk. References handed out earlier stay valid when
    // another size is added, as std::map does not move its elements.
    static std::map<uint32_t, BenchDoc> docs;
    static struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            for (auto& [s, d] : docs)
                std::filesystem::remove_all(d.dir, ec);
        }
    } cleanup;
    auto it = docs.find(size);
    if (it != docs.end())
        return it->second;
    BenchDoc d;
    std::string t = std::filesystem::temp_directory_path().string() + "/psdbench.XXXXXX";
    d.dir = mkdtemp(t.data()) ? t : std::string("/tmp");
    d.path = d.dir + "/doc.psd";
    // Seeds 17 to 20 make the four planes differ from each other yet repeat from run to run.
    for (uint32_t c = 0; c < 4; ++c)
        d.planes.push_back(benchPlane(size, 17 + c));
    benchWrite(d.path, size, d.planes);
    return docs.emplace(size, std::move(d)).first->second;
}

std::string benchScript()
{
    // The script is found beside this source file by the path given to the compiler, so the source
    // tree must still be there when the benchmark runs.
    const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
    return (here / "psd_tools_bench.py").string();
}

bool benchPeerAvailable()
{
    // Python exits with a nonzero status when the import fails, so a missing interpreter and a
    // missing module both give false here.
    return std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") == 0;
}

// Runs the peer script; returns the seconds it reports, or -1.
double benchPeer(const std::string& args)
{
    // The arguments go into the shell command as they are; callers put the quotes around their
    // paths.
    const std::string cmd = "/usr/bin/python3 '" + benchScript() + "' " + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    double s = -1;
    // A script that ends without printing a number leaves -1, which callers recognise as a failure
    // by s < 0.
    if (std::fscanf(p, "%lf", &s) != 1)
        s = -1;
    pclose(p);
    return s;
}

void BM_PsdOpenDecodeAll(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    BenchDoc& d = benchDoc(size);
    std::vector<uint8_t> px(size_t(size) * size);
    for (auto _ : state) {
        // The file is opened anew in each iteration, so parsing the records is part of the
        // measured time, as the name says.
        lp::PSDFile* f = lp::openPSDFile(d.path.c_str(), false);
        for (uint32_t i = 0; i < kBenchLayers; ++i)
            for (uint32_t c = 0; c < 4; ++c)
                lp::readLayerChannel(f, i, c, px.data(), px.size());
        lp::closePSDFile(f);
        benchmark::DoNotOptimize(px.data());
    }
    // Throughput counts decoded bytes, not file bytes: at size 1024 that is 10 * 4 * 1048576 =
    // 41943040 per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBenchLayers * 4 * int64_t(px.size()));
}
BENCHMARK(BM_PsdOpenDecodeAll)->Apply(documentSides)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsdToolsOpenDecodeAll(benchmark::State& state)
{
    if (!benchPeerAvailable()) {
        state.SkipWithError("psd-tools is not installed");
        return;
    }
    BenchDoc& d = benchDoc(uint32_t(state.range(0)));
    for (auto _ : state) {
        const double s = benchPeer("read '" + d.path + "'");
        if (s < 0) {
            state.SkipWithError("psd-tools failed");
            // SkipWithError does not leave the loop by itself, so the return is needed.
            return;
        }
        // The script's own figure becomes the iteration time, which UseManualTime below selects;
        // launching the shell and the interpreter is not charged to the peer.
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_PsdToolsOpenDecodeAll)->Apply(documentSides)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PsdWriteDocument(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    BenchDoc& d = benchDoc(size);
    const std::string out = d.dir + "/written.psd";
    // Each iteration writes to the same path, and the time includes gathering the merged planes
    // inside benchWrite.
    for (auto _ : state)
        benchmark::DoNotOptimize(benchWrite(out, size, d.planes));
    std::filesystem::remove(out);
}
BENCHMARK(BM_PsdWriteDocument)->Apply(documentSides)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsdToolsSaveDocument(benchmark::State& state)
{
    if (!benchPeerAvailable()) {
        state.SkipWithError("psd-tools is not installed");
        return;
    }
    BenchDoc& d = benchDoc(uint32_t(state.range(0)));
    // The output has its own name so that the shared document stays the input of every iteration.
    const std::string out = d.dir + "/peer.psd";
    for (auto _ : state) {
        const double s = benchPeer("save '" + d.path + "' '" + out + "'");
        if (s < 0) {
            state.SkipWithError("psd-tools failed");
            return;
        }
        state.SetIterationTime(s);
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_PsdToolsSaveDocument)->Apply(documentSides)->Unit(benchmark::kMillisecond)->UseManualTime();

// benchPlane returns as many rows as the width, so a registered width must be at least this
// number; the smallest here is 512.
constexpr uint32_t kBenchRows = 256;

void BM_PsdPackBits(benchmark::State& state)
{
    const uint32_t width = uint32_t(state.range(0));
    const std::vector<uint8_t> rows = benchPlane(width, 5);   // width x width; the first rows are used
    // PackBits adds at most one byte per 128 input bytes, so 512 bytes need no more than 516 and
    // the 1026 given here are ample.
    std::vector<uint8_t> out(size_t(2 * width + 2));
    for (auto _ : state) {
        for (uint32_t r = 0; r < kBenchRows; ++r) {
            const int32_t n = lp::packBits(rows.data() + size_t(r) * width, int32_t(width), out.data(),
                                           int32_t(out.size()));
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBenchRows * width);
}
BENCHMARK(BM_PsdPackBits)->Arg(512)->Arg(4096);

// libtiff: one strip per row written to a memory-backed TIFF, the encoder's
// own buffers reused across the rows of an iteration.
void BM_LibtiffPackBits(benchmark::State& state)
{
    const uint32_t width = uint32_t(state.range(0));
    const std::vector<uint8_t> rows = benchPlane(width, 5);
    psdtiff::MemoryTiff m;
    // Space is reserved once, ahead of the loop, and clear() keeps it, which avoids growing the
    // buffer while the encoder is timed.
    m.bytes.reserve(size_t(kBenchRows) * (2 * width + 2) + 65536);
    for (auto _ : state) {
        // Opening and closing the TIFF stay outside the timing, leaving the strip writes as the
        // measured work.
        state.PauseTiming();
        m.bytes.clear();
        m.pos = 0;
        TIFF* t = psdtiff::openPackBitsWriter(m, width, kBenchRows);
        state.ResumeTiming();
        for (uint32_t r = 0; r < kBenchRows; ++r)
            TIFFWriteEncodedStrip(t, r, const_cast<uint8_t*>(rows.data() + size_t(r) * width), width);
        state.PauseTiming();
        TIFFClose(t);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBenchRows * width);
}
BENCHMARK(BM_LibtiffPackBits)->Arg(512)->Arg(4096);

}   // namespace
