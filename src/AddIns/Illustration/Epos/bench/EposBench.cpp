// The pen library's readers: a million coordinate packets, and InkML files
// of 10^3 to 10^5 traces beside lxml (Debian's python3-lxml) parsing the
// same files and counting /ink/tracegroup/trace, timed by its own script so
// that the interpreter's start is not counted.
#include "AddIns/Illustration/Epos/InkML.h"
#include "AddIns/Illustration/Epos/WpiParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

namespace {

const std::filesystem::path& eposBenchFolder()
{
    static const std::filesystem::path dir = [] {
        char name[] = "/tmp/epos-bench-XXXXXX";
        return std::filesystem::path(mkdtemp(name) ? name : "/tmp");
    }();
    return dir;
}

// Removes the files when the program ends.
struct EposBenchCleanup {
    ~EposBenchCleanup() { std::filesystem::remove_all(eposBenchFolder()); }
} eposBenchCleanup;

// A descriptor, then `count` coordinate packets.
const std::string& wpiFile(int count)
{
    static std::map<int, std::string> files;
    auto it = files.find(count);
    if (it != files.end())
        return it->second;
    // Appended, not "c" + string: gcc 12 sees a bogus overlap in that copy.
    const std::string path = (eposBenchFolder() / std::string("c").append(std::to_string(count)).append(".wpi")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    const unsigned char descriptor[] = {1, 6, 0, 2, 0, 0};
    std::fwrite(descriptor, 1, sizeof descriptor, f);
    for (int i = 0; i < count; ++i) {
        const unsigned char packet[] = {97, 6, uint8_t(i >> 8), uint8_t(i), uint8_t(i >> 3), uint8_t(i >> 1)};
        std::fwrite(packet, 1, sizeof packet, f);
    }
    std::fclose(f);
    return files.emplace(count, path).first->second;
}

// An InkML file of `traces` traces of eight points in layers of 100.
const std::string& inkmlFile(int traces)
{
    static std::map<int, std::string> files;
    auto it = files.find(traces);
    if (it != files.end())
        return it->second;
    Epos::Document d;
    Epos::Layer layer;
    for (int t = 0; t < traces; ++t) {
        Epos::Stroke s;
        for (int i = 0; i < 8; ++i)
            s.append(Epos::Point(t * 0.25 + i, i * 1.5, 0, uint32_t(400 + i), -3, 7, uint32_t(t)));
        layer.append(s);
        if (layer.size() == 100) {
            d.append(layer);
            layer = Epos::Layer();
        }
    }
    if (layer.size())
        d.append(layer);
    Epos::DefaultInkMLDefinitions defs;
    const std::string path = (eposBenchFolder() / std::string("t").append(std::to_string(traces)).append(".inkml")).string();
    Epos::writeInkMLFile(path.c_str(), &d, &defs);
    return files.emplace(traces, path).first->second;
}

void BM_WpiParseCoordinates(benchmark::State& state)
{
    const std::string& path = wpiFile(int(state.range(0)));
    Epos::setLogLevel(-1);
    for (auto _ : state) {
        Epos::WpiParser parser(path.c_str());
        benchmark::DoNotOptimize(parser.parse());
    }
    Epos::setLogLevel(Epos::LogWarning);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WpiParseCoordinates)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InkMLRead(benchmark::State& state)
{
    const std::string& path = inkmlFile(int(state.range(0)));
    Epos::setLogLevel(-1); // the default definitions' brushless context is refused on reading
    for (auto _ : state) {
        Epos::InkMLDocument doc(path.c_str());
        if (!doc.load()) {
            state.SkipWithError("read failed");
            break;
        }
    }
    Epos::setLogLevel(Epos::LogWarning);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InkMLRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LxmlReadCount(benchmark::State& state)
{
    const std::string& path = inkmlFile(int(state.range(0)));
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "lxml_bench.py").string();
    for (auto _ : state) {
        FILE* p = popen(("/usr/bin/python3 '" + script + "' '" + path + "' 2>/dev/null").c_str(), "r");
        double seconds = -1;
        long count = 0;
        if (!p || std::fscanf(p, "%lf %ld", &seconds, &count) != 2 || count != state.range(0)) {
            if (p)
                pclose(p);
            state.SkipWithError("lxml is not installed or failed");
            return;
        }
        pclose(p);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LxmlReadCount)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
