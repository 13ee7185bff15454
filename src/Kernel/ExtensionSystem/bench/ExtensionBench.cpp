// Start-up to shut-down of the kernel with an add-in folder of 0, 100 and
// 10000 files, and localised look-ups in a string table beside a
// std::unordered_map of the same keys and texts (the peer: the standard
// library's hash map, used as its users would, with the map built once and
// each hit copied out as the project's look-up copies its text).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"
#include "Kernel/ExtensionSystem/Localization.h"
#include "Kernel/ExtensionSystem/Startup.h"

extern char** environ;

namespace {

// A program folder whose "Addins" folder holds `count` files in folders
// of a hundred.
class ExtBenchFolder {
public:
    explicit ExtBenchFolder(int count)
    {
        char pattern[] = "/tmp/kr-extbench-XXXXXX";
        m_path = mkdtemp(pattern) ? pattern : "";
        const std::string addins = m_path + "/Addins";
        mkdir(addins.c_str(), 0755);
        for (int i = 0; i < count; ++i) {
            const std::string sub = addins + "/d" + std::to_string(i / 100);
            if (i % 100 == 0)
                mkdir(sub.c_str(), 0755);
            if (FILE* f = std::fopen((sub + "/lib" + std::to_string(i) + ".so").c_str(), "w"))
                std::fclose(f);
        }
    }
    ~ExtBenchFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void extBenchNoop(epKernel::AddIn*) {}

void BM_StartupShutdown(benchmark::State& state)
{
    ExtBenchFolder folder(static_cast<int>(state.range(0)));
    const krString::IString program(folder.path().c_str(), krString::UTF8Encoding);
    const krString::IString addins((folder.path() + "/Addins").c_str(), krString::UTF8Encoding);
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    for (auto _ : state) {
        // A fresh index each time, as in a new process.
        epKernel::AddInFileLocation files;
        epKernel::AddIn a("QuendrixQXD:BenchA", extBenchNoop, nullptr);
        epKernel::AddIn b("QuendrixQXD:BenchB", extBenchNoop, nullptr);
        epKernel::Startup startup;
        startup.init(1, argv, environ, nullptr);
        files.scanDirectory(program, false);
        files.scanDirectory(addins, true);
        startup.startup(epKernel::StartupOptions());
        startup.shutdown(true);
        benchmark::DoNotOptimize(files.numIndexedFiles());
    }
    state.counters["files"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StartupShutdown)->Arg(0)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ExtBenchTexts {
    std::vector<std::string> keys;
    std::vector<std::u16string> texts;
    kr::Reference<epKernel::LclzHashTable> table;
    std::string file;

    explicit ExtBenchTexts(int count)
    {
        kr::vector<krString::IString> tags, labels;
        for (int i = 0; i < count; ++i) {
            keys.push_back("lclzBenchKey" + std::to_string(i));
            std::string text = "Localised text number " + std::to_string(i);
            texts.emplace_back(text.begin(), text.end());
            tags.append(krString::IString(keys.back().c_str(), krString::UTF8Encoding));
            labels.append(krString::IString(text.c_str(), krString::UTF8Encoding));
        }
        char pattern[] = "/tmp/kr-extbench-XXXXXX";
        file = std::string(mkdtemp(pattern) ? pattern : "/tmp") + "/bench.str";
        epKernel::LclzWriteStringTable(krString::IString(file.c_str(), krString::UTF8Encoding), tags, labels);
        table = new epKernel::LclzHashTable();
        table->load(krString::IString(file.c_str(), krString::UTF8Encoding));
    }
    ~ExtBenchTexts()
    {
        std::remove(file.c_str());
        std::remove(file.substr(0, file.rfind('/')).c_str());
    }
};

ExtBenchTexts& extBenchTexts()
{
    static ExtBenchTexts texts(2000);
    return texts;
}

void BM_LocalizedLookup_table(benchmark::State& state)
{
    ExtBenchTexts& t = extBenchTexts();
    size_t i = 0;
    for (auto _ : state) {
        krString::IString text = t.table->lookup(t.keys[i].c_str());
        benchmark::DoNotOptimize(text.asWChar());
        i = i + 1 == t.keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_LocalizedLookup_table);

void BM_LocalizedLookup_unordered_map(benchmark::State& state)
{
    ExtBenchTexts& t = extBenchTexts();
    std::unordered_map<std::string, std::u16string> map;
    map.reserve(t.keys.size());
    for (size_t k = 0; k < t.keys.size(); ++k)
        map.emplace(t.keys[k], t.texts[k]);
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(t.keys[i]);
        std::u16string text = it->second;
        benchmark::DoNotOptimize(text.data());
        i = i + 1 == t.keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_LocalizedLookup_unordered_map);

}  // namespace
