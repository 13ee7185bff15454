// Message formatting beside glibc's snprintf with POSIX positional
// arguments on the same values (the template is parsed on every call, as
// snprintf parses its format), and a resource colour lookup through a
// six-level path that climbs two levels beside a std::unordered_map lookup of
// the flattened key.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>

#include "Kernel/Support/FormatMessage.h"
#include "Kernel/Support/Resources.h"

namespace {

void BM_FormatMessage_support(benchmark::State& state)
{
    for (auto _ : state) {
        krString::CString s = epSupport::epFormatMessage("Saved %2s to %1s in %3(.2)f seconds", "/home/u/a.qxd",
                                                         "drawing", 1.2345);
        benchmark::DoNotOptimize(s.asChar());
    }
}
BENCHMARK(BM_FormatMessage_support);

void BM_FormatMessage_snprintf(benchmark::State& state)
{
    char buffer[256];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "Saved %2$s to %1$s in %3$.2f seconds", "/home/u/a.qxd", "drawing",
                      1.2345);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_FormatMessage_snprintf);

void BM_FindColor_support(benchmark::State& state)
{
    epSupport::ResourceManager& m = epSupport::ResourceManager::getInstance();
    m.createNode("bench|epIllustration")->addType("handle", new epSupport::ResourceColor(1.0f, 0.5f, 0.25f, 1.0f));
    m.createNode("bench|epIllustration|Manips|Transform|Pivot|Hover");
    const krString::CString path("bench|epIllustration|Manips|Transform|Pivot|Hover");
    const krString::CString name("handle");
    for (auto _ : state) {
        krUtil::Color8 c = m.findColor(path, name);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_FindColor_support);

// The peer: every colour stored under its full flattened key, with the key
// text built once, as a caller of such a table would keep it.
void BM_FindColor_unordered_map(benchmark::State& state)
{
    std::unordered_map<std::string, uint32_t> table;
    for (int i = 0; i < 64; ++i)
        table["bench|epIllustration|Other" + std::to_string(i) + "|handle"] = uint32_t(i);
    table["bench|epIllustration|Manips|Transform|Pivot|Hover|handle"] = 0xFF4080FFu;
    const std::string key("bench|epIllustration|Manips|Transform|Pivot|Hover|handle");
    for (auto _ : state) {
        auto it = table.find(key);
        benchmark::DoNotOptimize(it->second);
    }
}
BENCHMARK(BM_FindColor_unordered_map);

}  // namespace
