// Saving and opening layered documents of 20 layers: the Photoshop writer
// and reader beside ImageMagick's (and the reader beside psd-tools'), the layered TIFF writer and reader
// beside tiffcp re-encoding the same layers (LZW and Deflate at level 2)
// as a multi-page file. Peers run as their users run them, from the
// command line on files already on disk.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "AddIns/Illustration/Exchange/LayeredTiffIO.h"
#include "AddIns/Illustration/Exchange/PhotoshopExporter.h"
#include "AddIns/Illustration/Exchange/PhotoshopImporter.h"
#include "AddIns/Illustration/Exchange/fuzz/FuzzSupport.h"
#include "AddIns/Illustration/Exchange/tests/ExchangeTestSupport.h"

// A namespace of its own: in a batch, the directive would reach the
// headers of the files after it.
namespace exchangebench {
using namespace epIllustration;

namespace {

const int kLayers = 20;

// The main command's quick mode (scripts/run.sh): only the 2048 page, whose
// fixture is made once; the 4096 pairs run in the full run.
const bool kQuick = std::getenv("KR_BENCH_QUICK") != nullptr;

void psdSides(benchmark::internal::Benchmark* b)
{
    if (!kQuick)
        b->Arg(1024);
    b->Arg(2048);
    if (!kQuick)
        b->Arg(4096);
}

void tiffSides(benchmark::internal::Benchmark* b)
{
    if (!kQuick)
        b->Arg(1024);
    b->Arg(2048);
    if (!kQuick)
        b->Arg(4096);
}

// Timed rounds of each file: the quick mode takes one.
const int kFileRounds = kQuick ? 1 : 2;

struct Fixture {
    int32_t side;
    xtest::TempDir dir;
    xtest::MemoryTree tree;
    LayerRaster composite;
    std::string psd, tif, pages;
    explicit Fixture(int32_t s) : side(s), tree(s, s)
    {
        for (int i = 0; i < kLayers; ++i) {
            // Layers of differing boxes, half of them with smooth content.
            const int32_t inset = (i * s) / (4 * kLayers);
            xtest::Node* n = tree.add(&tree.root, false, ("layer " + std::to_string(i)).c_str());
            xtest::fillPattern(n->pixels, inset, inset, s - 2 * inset, s - 2 * inset, unsigned(i));
        }
        tree.composite(composite);
        psd = dir.file("doc.psd");
        tif = dir.file("doc.tif");
        pages = dir.file("pages.tif");
        krPhotoshopFileExporter().savePSDImg(krOS::Filename(psd.c_str()), tree, nullptr, false);
        krLayeredTiffIO().saveTiffImg(composite, krOS::Filename(tif.c_str()), tree, nullptr);
        writePages();
    }
    // The same layers as the pages of a plain TIFF file, for tiffcp.
    void writePages()
    {
        TIFF* t = TIFFOpen(pages.c_str(), "w");
        if (!t)
            return;
        for (const auto& k : tree.root.kids) {
            const LayerRaster& r = k->pixels;
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(r.width));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(r.height));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
            const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(256));
            TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
            for (int32_t s = 0; s * 256 < r.height; ++s) {
                const int32_t rows = std::min(256, r.height - s * 256);
                TIFFWriteEncodedStrip(t, uint32_t(s), const_cast<uint8_t*>(r.row(s * 256)),
                                      tmsize_t(size_t(r.width) * size_t(rows) * 4));
            }
            TIFFWriteDirectory(t);
        }
        TIFFClose(t);
    }
};

// One fixture at a time: the 4096 one holds more than a gigabyte.
Fixture& fixture(int32_t side)
{
    static std::unique_ptr<Fixture> f;
    if (!f || f->side != side) {
        f.reset();
        f = std::make_unique<Fixture>(side);
    }
    return *f;
}

// The fixture's tree with its composite made once: a document has its
// composite rendered already, so a save is measured without making it.
class CachedComposite : public LayerTreeSource {
public:
    explicit CachedComposite(Fixture& f) : m_f(f) {}
    int32_t canvasWidth() const override { return m_f.tree.canvasWidth(); }
    int32_t canvasHeight() const override { return m_f.tree.canvasHeight(); }
    std::vector<Child> children(LayerNodeRef folder) const override { return m_f.tree.children(folder); }
    bool background(Child& out) const override { return m_f.tree.background(out); }
    bool render(LayerNodeRef node, LayerRaster& out) override { return m_f.tree.render(node, out); }
    bool composite(LayerRaster& out) override
    {
        out = m_f.composite;
        return true;
    }

private:
    Fixture& m_f;
};

double rawMegabytes(int32_t side) { return double(side) * side * 4.0 * kLayers / 1048576.0; }

void reportMemory(benchmark::State& state, int32_t side)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxrss_MB"] = double(u.ru_maxrss) / 1024.0;
    state.counters["raw_MB"] = rawMegabytes(side);
}

// Seconds of a command's run.
double timed(const std::string& cmd)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    return rc == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1.0;
}

void BM_PsdSaveLayered(benchmark::State& state)
{
    Fixture& f = fixture(int32_t(state.range(0)));
    const std::string out = f.dir.file("save.psd");
    CachedComposite tree(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(krPhotoshopFileExporter().savePSDImg(krOS::Filename(out.c_str()), tree, nullptr, false));
    reportMemory(state, f.side);
}
BENCHMARK(BM_PsdSaveLayered)->Apply(psdSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFileRounds);

void BM_PsdOpenLayered(benchmark::State& state)
{
    Fixture& f = fixture(int32_t(state.range(0)));
    for (auto _ : state) {
        xfuzz::CountingTarget target;
        bool imported = false;
        krPhotoshopFileImporter().openPSDImage(krOS::Filename(f.psd.c_str()), target, nullptr, 0, imported, nullptr);
        benchmark::DoNotOptimize(target.pixels);
    }
    reportMemory(state, f.side);
}
BENCHMARK(BM_PsdOpenLayered)->Apply(psdSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFileRounds);

// ImageMagick: reading every layer, and reading then writing them (less
// the read, which is the save's share). Its Debian policy caps the pixel
// cache at 1 GiB of disk, which 20 layers of 4096 exceed at 16 bits.
void BM_MagickPsdOpen(benchmark::State& state)
{
    Fixture& f = fixture(int32_t(state.range(0)));
    for (auto _ : state) {
        const double s = timed("convert '" + f.psd + "' null: 2>/dev/null");
        if (s < 0) {
            state.SkipWithError("ImageMagick failed");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_MagickPsdOpen)->Apply(psdSides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFileRounds);

// psd-tools (Debian's python3-psd-tools) opening the same file and decoding
// every layer channel, timing itself so that the interpreter's start is
// not counted; the script is the library benchmark's.
void BM_PsdToolsPsdOpen(benchmark::State& state)
{
    if (std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") != 0) {
        state.SkipWithError("psd-tools is not installed");
        return;
    }
    Fixture& f = fixture(int32_t(state.range(0)));
    const std::filesystem::path script =
        std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "LibPSD" / "bench" / "psd_tools_bench.py";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' read '" + f.psd + "'";
    for (auto _ : state) {
        double s = -1;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &s) != 1)
                s = -1;
            if (pclose(p) != 0)
                s = -1;
        }
        if (s < 0) {
            state.SkipWithError("psd-tools failed");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_PsdToolsPsdOpen)->Apply(psdSides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFileRounds);

void BM_MagickPsdSave(benchmark::State& state)
{
    Fixture& f = fixture(int32_t(state.range(0)));
    const std::string out = f.dir.file("magick.psd");
    for (auto _ : state) {
        const double both = timed("convert '" + f.psd + "' '" + out + "' 2>/dev/null");
        const double read = timed("convert '" + f.psd + "' null: 2>/dev/null");
        if (both < 0 || read < 0) {
            state.SkipWithError("ImageMagick failed");
            return;
        }
        state.SetIterationTime(std::max(both - read, 1e-6));
    }
}
BENCHMARK(BM_MagickPsdSave)->Apply(psdSides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFileRounds);

void BM_TiffSaveLayered(benchmark::State& state)
{
    Fixture& f = fixture(int32_t(state.range(0)));
    const std::string out = f.dir.file("save.tif");
    CachedComposite tree(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            krLayeredTiffIO().saveTiffImg(f.composite, krOS::Filename(out.c_str()), tree, nullptr));
    reportMemory(state, f.side);
}
BENCHMARK(BM_TiffSaveLayered)->Apply(tiffSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFileRounds);

void BM_TiffOpenLayered(benchmark::State& state)
{
    Fixture& f = fixture(int32_t(state.range(0)));
    for (auto _ : state) {
        xfuzz::CountingTarget target;
        bool imported = false;
        krLayeredTiffIO().openTiffImg(krOS::Filename(f.tif.c_str()), &target, nullptr, 0, imported, nullptr);
        benchmark::DoNotOptimize(target.pixels);
    }
    reportMemory(state, f.side);
}
BENCHMARK(BM_TiffOpenLayered)->Apply(tiffSides)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFileRounds);

// tiffcp re-encoding the raw pages: Deflate (level 2) as the layers are
// written, LZW as the composite is.
void BM_TiffcpCompress(benchmark::State& state, const char* method)
{
    Fixture& f = fixture(int32_t(state.range(0)));
    const std::string out = f.dir.file("tiffcp.tif");
    for (auto _ : state) {
        const double s = timed(std::string("tiffcp -c ") + method + " '" + f.pages + "' '" + out + "'");
        if (s < 0) {
            state.SkipWithError("tiffcp failed");
            return;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK_CAPTURE(BM_TiffcpCompress, zip2, "zip:2")
    ->Apply(tiffSides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFileRounds);
BENCHMARK_CAPTURE(BM_TiffcpCompress, lzw, "lzw")
    ->Apply(tiffSides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kFileRounds);

}  // namespace

}  // namespace exchangebench
