// Float-to-half and half-to-float conversion over 10^7 values, beside
// Imath's half (the reference half type of the OpenEXR family) on the same
// inputs and the same output buffers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "RasterImage/Half.h"

#ifdef KR_HAVE_IMATH
#include <Imath/half.h>
#endif

namespace {

constexpr int kCount = 10000000;

// Range 0: pixel values in [0, 1), as 8-bit and normalised images hold.
// Range 1: spread evenly over the binary exponents of the whole normal half
// range, both signs (one value in 30 lands in the top exponent, which takes
// the slow path).
const std::vector<float>& inputs(int range)
{
    static const std::vector<float> v[2] = {[] {
                                                std::vector<float> out(kCount);
                                                std::mt19937 rng(5);
                                                std::uniform_real_distribution<float> d(0.0f, 1.0f);
                                                for (float& f : out)
                                                    f = d(rng);
                                                return out;
                                            }(),
                                            [] {
                                                std::vector<float> out(kCount);
                                                std::mt19937 rng(7);
                                                std::uniform_real_distribution<float> e(-14.0f, 16.0f);
                                                for (float& f : out)
                                                    f = std::exp2(e(rng)) * (rng() % 2 ? -1.0f : 1.0f);
                                                return out;
                                            }()};
    return v[range];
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

// The same loops for either half type.
template <class Half>
void floatToHalf(benchmark::State& state)
{
    const std::vector<float>& in = inputs(static_cast<int>(state.range(0)));
    std::vector<Half> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = in[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class Half>
void halfToFloat(benchmark::State& state)
{
    const std::vector<uint16_t>& bits = halfBits();
    std::vector<Half> in(kCount);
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

void BM_FloatToHalf_kr(benchmark::State& state) { floatToHalf<krImage::half>(state); }
BENCHMARK(BM_FloatToHalf_kr)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_HalfToFloat_kr(benchmark::State& state) { halfToFloat<krImage::half>(state); }
BENCHMARK(BM_HalfToFloat_kr)->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_IMATH
void BM_FloatToHalf_imath(benchmark::State& state) { floatToHalf<Imath::half>(state); }
BENCHMARK(BM_FloatToHalf_imath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
void BM_HalfToFloat_imath(benchmark::State& state) { halfToFloat<Imath::half>(state); }
BENCHMARK(BM_HalfToFloat_imath)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
