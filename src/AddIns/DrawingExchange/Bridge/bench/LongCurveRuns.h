// What the two programs that open long curves share: the CAD runtime the
// importer reads through, and the sizes they are opened at.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AddIns/DrawingExchange/Bridge/HostApplicationService.h"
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

// The quick mode (scripts/run.sh, scripts/bench.sh) leaves a million
// vertices to the full run.
inline void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000);
    if (std::getenv("KR_BENCH_QUICK") == nullptr)
        b->Arg(1000000);
}

}  // namespace longcurves
