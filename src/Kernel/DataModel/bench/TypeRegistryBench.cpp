// Looking types up by interned name in the type registry, over 10^4
// registered names, beside a std::unordered_map from std::string to the
// same type pointers, with the keys made once in advance on both sides.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Kernel/DataModel/Type.h"
#include "Kernel/DataModel/ValueTypes.h"

namespace {

constexpr int kNames = 10000;

struct Names {
    std::vector<krString::ConstantCString> interned;
    std::vector<std::string> texts;
    std::unordered_map<std::string, epKernel::Type*> table;

    Names()
    {
        epKernel::TypeRegistry* r = epKernel::TypeRegistry::get();
        for (int i = 0; i < kNames; ++i) {
            std::string text = "bench.Type" + std::to_string(i);
            krString::ConstantCString name = krString::intern(text.c_str());
            kr::Reference<epKernel::Type> t(new epKernel::ValueType(name, nullptr));
            r->registerType(t);
            interned.push_back(name);
            texts.push_back(text);
            table.emplace(text, t.get());
        }
    }
};

Names& names()
{
    static Names n;
    return n;
}

void BM_GetType_registry(benchmark::State& state)
{
    Names& n = names();
    epKernel::TypeRegistry* r = epKernel::TypeRegistry::get();
    for (auto _ : state) {
        for (const krString::ConstantCString& name : n.interned)
            benchmark::DoNotOptimize(r->getType(name));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GetType_registry);

void BM_GetType_unordered_map(benchmark::State& state)
{
    Names& n = names();
    for (auto _ : state) {
        for (const std::string& text : n.texts)
            benchmark::DoNotOptimize(n.table.find(text)->second);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GetType_unordered_map);

}  // namespace
