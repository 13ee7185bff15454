// Float-to-half and half-to-float conversion over 10^7 values, beside
// Imath's half (the reference half type of the OpenEXR family) on the same
// inputs and the same output buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "RasterImage/Half.h"

#ifdef KR_HAVE_IMATH
#include <Imath/half.h>
#endif

namespace {

constexpr int kCount = 10000000;

const std::vector<float>& inputs()
{
    static const std::vector<float> v = [] {
        std::vector<float> out(kCount);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-70000.0f, 70000.0f);
        for (float& f : out)
            f = d(rng) * (rng() % 8 == 0 ? 1e-6f : 1.0f);
        return out;
    }();
    return v;
}

const std::vector<uint16_t>& halfBits()
{
    static const std::vector<uint16_t> v = [] {
        std::vector<uint16_t> out(kCount);
        std::mt19937 rng(9);
        for (uint16_t& h : out)
            h = static_cast<uint16_t>(rng());
        return out;
    }();
    return v;
}

void BM_FloatToHalf_kr(benchmark::State& state)
{
    const std::vector<float>& in = inputs();
    std::vector<krImage::half> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloatToHalf_kr)->Unit(benchmark::kMillisecond);

void BM_HalfToFloat_kr(benchmark::State& state)
{
    const std::vector<uint16_t>& bits = halfBits();
    std::vector<krImage::half> in(kCount);
    for (int i = 0; i < kCount; ++i)
        in[i].setBits(bits[i]);
    std::vector<float> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HalfToFloat_kr)->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_IMATH
void BM_FloatToHalf_imath(benchmark::State& state)
{
    const std::vector<float>& in = inputs();
    std::vector<Imath::half> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FloatToHalf_imath)->Unit(benchmark::kMillisecond);

void BM_HalfToFloat_imath(benchmark::State& state)
{
    const std::vector<uint16_t>& bits = halfBits();
    std::vector<Imath::half> in(kCount);
    for (int i = 0; i < kCount; ++i)
        in[i].setBits(bits[i]);
    std::vector<float> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HalfToFloat_imath)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
