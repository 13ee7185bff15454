// Reading IGES files of 10^3 and 10^4 entities: the kernel's Nux_read_iges
// beside OpenCASCADE's IGESControl_Reader (ReadFile + TransferRoots, its
// usual road) on the same files, written once by OpenCASCADE's
// IGESControl_Writer: lines, cubic B-spline curves and circles in turn,
// each one independent entity. Both sides read the file from disk and free
// what they built within the iteration (the peer's reader owns its shapes
// until it goes). Counter: entities per second over the file's directory.
#include "NurbsKernel/C/iges/nux_iges.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#if defined(KR_HAVE_OCCT_IGES)
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Circ.hxx>

namespace {

// Owns a temporary folder and the test files in it, keyed by entity count. Each size is written
// when first asked for and found again afterwards; the destructor clears the folder.
struct IgesBenchFiles {
    std::string dir;
    std::map<int, std::string> paths;
    IgesBenchFiles()
    {
        // A writable array, because mkdtemp replaces the six X characters in place. If it fails,
        // dir stays empty and the destructor skips rmdir.
        char tmpl[] = "/tmp/nux_iges_benchXXXXXX";
        if (mkdtemp(tmpl))
            dir = tmpl;
    }
    ~IgesBenchFiles()
    {
        // The files go first, since rmdir removes only an empty folder.
        for (auto &p : paths)
            std::remove(p.second.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    // The returned reference points into the map. It stays valid when other sizes are added,
    // because std::map does not move its elements.
    const std::string &get(int n)
    {
        auto it = paths.find(n);
        if (it != paths.end())
            return it->second;
        // Sets up OpenCASCADE's IGES support, which has to be in place before a writer is created.
        IGESControl_Controller::Init();
        IGESControl_Writer w("MM", 0);
        for (int i = 0; i < n; ++i) {
            // Places the entities on a grid of 100 per row; the integer division gives the row.
            // Entity 250 lands at x = 50, y = 2 and, as 250 % 3 = 1, is a spline. Of 1000 entities
            // 334 are lines, 333 splines and 333 circles.
            const double x = i % 100, y = i / 100;
            switch (i % 3) {
            case 0:
                w.AddShape(BRepBuilderAPI_MakeEdge(gp_Pnt(x, y, 0), gp_Pnt(x + 0.5, y + 0.25, 1)).Edge());
                break;
            case 1: {
                TColgp_Array1OfPnt poles(1, 6);
                for (int k = 1; k <= 6; ++k)
                    poles(k) = gp_Pnt(x + 0.1 * k, y + 0.05 * (k % 2), 0.02 * k);
                TColStd_Array1OfReal knots(1, 4);
                TColStd_Array1OfInteger mults(1, 4);
                // Knots 0, 1, 2, 3 with multiplicities 4, 1, 1, 4 add up to 10, which is what six
                // poles of degree 3 require (6 + 3 + 1).
                for (int k = 1; k <= 4; ++k) {
                    knots(k) = k - 1;
                    mults(k) = (k == 1 || k == 4) ? 4 : 1;
                }
                w.AddShape(BRepBuilderAPI_MakeEdge(new Geom_BSplineCurve(poles, knots, mults, 3)).Edge());
                break;
            }
            default:
                w.AddShape(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(x, y, 0), gp_Dir(0, 0, 1)), 0.3)).Edge());
                break;
            }
        }
        w.ComputeModel();
        const std::string path = dir + "/entities" + std::to_string(n) + ".igs";
        w.Write(path.c_str());
        // Recording the path serves later calls and also tells the destructor which file to
        // remove.
        return paths[n] = path;
    }
};

IgesBenchFiles &igesbench_files()
{
    // Created on first use and destroyed at program exit, so both benchmarks read the same files.
    static IgesBenchFiles files;
    return files;
}

// Directory entries of the file (its D count over two).
int igesbench_entities(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    // Steps back over the last 80-column record and its one-byte line end. That record holds the
    // section totals in fields of a letter and seven digits: S at 0, G at 8, D at 16, so the D
    // digits start at 17.
    std::fseek(f, -81, SEEK_END);
    char buf[96] = {};
    const size_t got = std::fread(buf, 1, 80, f);
    std::fclose(f);
    if (got < 24)
        return 0;
    // An entity takes two directory lines, so a D total of 2000 means 1000 entities.
    return std::atoi(std::string(buf + 17, 7).c_str()) / 2;
}

void BM_IgesRead_nux(benchmark::State &state)
{
    nux_init();
    // Fetched before the loop, so that writing the file is not timed.
    const std::string &path = igesbench_files().get((int)state.range(0));
    int objects = 0;
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        void *obj = nullptr;
        objects = Nux_read_iges(f, &obj);
        std::fclose(f);
        if (obj)
            nux_delete(&obj);
        benchmark::DoNotOptimize(objects);
    }
    const int n = igesbench_entities(path);
    state.counters["objects"] = objects;
    // The library multiplies the value by the iterations and divides by the elapsed time: 1000
    // entities read 10 times in 0.5 s show as 20,000 per second.
    state.counters["entities/s"] = benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall-clock time is used because reading from disk may wait without using the processor.
BENCHMARK(BM_IgesRead_nux)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IgesRead_occt(benchmark::State &state)
{
    const std::string &path = igesbench_files().get((int)state.range(0));
    // Quiet: the reader reports its entity counts to the console.
    for (Message_SequenceOfPrinters::Iterator it(Message::DefaultMessenger()->Printers()); it.More(); it.Next())
        it.Value()->SetTraceLevel(Message_Fail);
    int shapes = 0;
    for (auto _ : state) {
        // Made anew in each iteration, so its destructor, which releases the model and the shapes,
        // runs within the timing.
        IGESControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
            state.SkipWithError("the peer cannot read the file");
            break;
        }
        reader.TransferRoots();
        shapes = reader.NbShapes();
        benchmark::DoNotOptimize(shapes);
    }
    const int n = igesbench_entities(path);
    // Counts the shapes the peer produced, while the kernel's counter of the same name holds the
    // return value of Nux_read_iges.
    state.counters["objects"] = shapes;
    state.counters["entities/s"] = benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IgesRead_occt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#endif
