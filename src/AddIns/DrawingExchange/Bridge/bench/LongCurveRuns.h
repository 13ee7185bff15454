// What the two programs that open long curves share: the CAD runtime the
// importer reads through, and the sizes they are opened at.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
#include "AddIns/DrawingExchange/Bridge/tests/WavyOutline.h"
#include "Kernel/ExtensionSystem/AddInFiles.h"

namespace longcurves {

// The importer reads through the CAD runtime, which the translator's own
// library (found beside this program's copy of it) starts; once a process.
inline bool startCadRuntime()
{
    static const bool started = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&epDWG::startHostRuntime), &info) || !info.dli_fname)
            return false;
        const std::string dir = std::filesystem::path(info.dli_fname).parent_path().string();
        epKernel::AddInFileLocation::getInstance().scanDirectory(
            krString::IString(dir.c_str(), krString::UTF8Encoding), false);
        return epDWG::startHostRuntime();
    }();
    return started;
}

// A folder of the program's own for the drawings it writes, made on first
// use and removed with what it holds when the program ends; empty when it
// could not be made.
inline const std::string& drawingFolder()
{
    static struct Folder {
        std::string path;
        Folder()
        {
            char tmpl[] = "/tmp/krdrawingsXXXXXX";
            if (mkdtemp(tmpl))
                path = tmpl;
        }
        ~Folder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
    } folder;
    return folder.path;
}

// The wavy outline (WavyOutline.h) of n vertices, light or bulged, written
// once a program; empty when it could not be.
inline const std::string& wavyOutlineFile(bool bulged, int n)
{
    static std::map<std::pair<bool, int>, std::string> made;
    auto it = made.find({bulged, n});
    if (it != made.end())
        return it->second;
    std::string& path = made[{bulged, n}];
    const std::string name =
        drawingFolder() + "/" + (bulged ? "bulged" : "lwpolyline") + std::to_string(n) + ".dxf";
    if (!drawingFolder().empty() && writeWavyOutline(name, n, bulged))
        path = name;
    return path;
}

// The quick mode (scripts/run.sh, scripts/bench.sh) leaves a million
// vertices to the full run.
inline void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000);
    if (std::getenv("KR_BENCH_QUICK") == nullptr)
        b->Arg(1000000);
}

}  // namespace longcurves
