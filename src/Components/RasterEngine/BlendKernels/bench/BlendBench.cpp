// Blend kernels beside pixman: src-over, masked constant colour, the
// separable and HSL modes, and nearest-neighbour scaled src-over. Both sides
// work on the same buffers, created once; the pixman images wrap them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "RasterEngine/BlendKernels/BlendState.h"

#if defined(KR_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

struct BlendBenchTile {
    explicit BlendBenchTile(int n) : n(n), dst(size_t(n) * n), src(size_t(n) * n), mask(size_t(n) * n)
    {
        uint32_t seed = 7;
        for (size_t i = 0; i < src.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t a = seed >> 24;
            const uint32_t c = (a * ((seed >> 8) & 0xFFu)) / 255;
            src[i] = a << 24 | c * 0x010101u;
            dst[i] = 0xFF000000u | ((seed >> 4) & 0xFFu) * 0x010101u;
            mask[i] = static_cast<uint8_t>(seed >> 12);
        }
    }
    int n;
    std::vector<uint32_t> dst, src;
    std::vector<uint8_t> mask;
};

// The modes' cost follows the pixel values: every pass starts from the
// same destination, put back outside the timing, so that both sides blend
// the same pixels however many passes are run.
void blendBenchRestart(benchmark::State& state, std::vector<uint32_t>& dst, const std::vector<uint32_t>& start)
{
    state.PauseTiming();
    dst = start;
    state.ResumeTiming();
}

void blendBenchCount(benchmark::State& state, int n)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
}

void BM_Over_Row_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchTile t(n);
    for (auto _ : state) {
        for (int y = 0; y < n; ++y)
            BlendState::over_row_32(t.dst.data() + size_t(y) * n, t.src.data() + size_t(y) * n, n);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_Over_Row_kr)->Arg(64)->Arg(128)->Arg(4096);

void BM_Over_Kernel_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchTile t(n);
    BlendState st;
    st.blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    for (auto _ : state) {
        st.blend_it_(0, 0, n, n, t.dst.data(), n, 0x00FFFFFFu, t.src.data(), n, 0, 0, nullptr, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_Over_Kernel_kr)->Arg(64)->Arg(128)->Arg(4096);

void BM_MaskedConst_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchTile t(n);
    for (auto _ : state) {
        for (int y = 0; y < n; ++y)
            BlendState::over_masked_const_row_32(t.dst.data() + size_t(y) * n, 0xC0804020u,
                                                 t.mask.data() + size_t(y) * n, n, 77);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_MaskedConst_kr)->Arg(128);

void BM_MaskedConst16_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchTile t(n);
    std::vector<uint8_t> low(size_t(n) * n * 4, 0);
    for (auto _ : state) {
        for (int y = 0; y < n; ++y)
            BlendState::over_masked_const_row_16(t.dst.data() + size_t(y) * n, low.data() + size_t(y) * n * 4,
                                                 0xC0804020u, t.mask.data() + size_t(y) * n, n, 0.75f, 77);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_MaskedConst16_kr)->Arg(128);

void BM_Mode_kr(benchmark::State& state)
{
    const int n = 128;
    BlendBenchTile t(n);
    BlendState st;
    st.blend_func(BlendState::BlendZero, static_cast<int>(state.range(0)));
    const std::vector<uint32_t> start = t.dst;
    for (auto _ : state) {
        st.blend_it_(0, 0, n, n, t.dst.data(), n, 0xFFFFFFFFu, t.src.data(), n, 0, 0, nullptr, 0, 0, 0);
        benchmark::ClobberMemory();
        blendBenchRestart(state, t.dst, start);
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_Mode_kr)
    ->Arg(BlendState::BlendMultiply)
    ->Arg(BlendState::BlendScreen)
    ->Arg(BlendState::BlendOverlay)
    ->Arg(BlendState::BlendSoftLight)
    ->Arg(BlendState::BlendColor)
    ->Arg(BlendState::BlendHue);

// Destination 256 x 256 from a source of 512 (x0.5, arg 1) or 128 (x2, arg 4).
void BM_ScaledOver_kr(benchmark::State& state)
{
    const int n = 256;
    const int num = static_cast<int>(state.range(0));
    const int sn = n * 2 / num;
    BlendBenchTile d(n), s(sn);
    std::vector<int> map(n + 1);
    for (int i = 0; i <= n; ++i)
        map[i] = i * 2 / num;
    BlendState st;
    st.blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    for (auto _ : state) {
        int col = 0, row = 0;
        st.blend_it_(col, row, n - 1, n - 1, d.dst.data(), n, 0xFFFFFFFFu, s.src.data(), sn, sn, map.data(),
                     map.data(), nullptr, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_ScaledOver_kr)->Arg(1)->Arg(4);

#if defined(KR_HAVE_PIXMAN)
// Peer: pixman compositing premultiplied a8b8g8r8 images that wrap the same
// buffers, images created once, the way a canvas library calls it.
struct BlendBenchPixman {
    explicit BlendBenchPixman(BlendBenchTile& t)
    {
        src = pixman_image_create_bits(PIXMAN_a8b8g8r8, t.n, t.n, t.src.data(), t.n * 4);
        dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, t.n, t.n, t.dst.data(), t.n * 4);
        mask = pixman_image_create_bits(PIXMAN_a8, t.n, t.n, reinterpret_cast<uint32_t*>(t.mask.data()), t.n);
        pixman_color_t c{0x4040, 0x4040, 0x8080, 0xC0C0};
        solid = pixman_image_create_solid_fill(&c);
    }
    ~BlendBenchPixman()
    {
        pixman_image_unref(src);
        pixman_image_unref(dst);
        pixman_image_unref(mask);
        pixman_image_unref(solid);
    }
    pixman_image_t *src, *dst, *mask, *solid;
};

void BM_Over_pixman(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchTile t(n);
    BlendBenchPixman p(t);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, n, n);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_Over_pixman)->Arg(64)->Arg(128)->Arg(4096);

void BM_MaskedConst_pixman(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchTile t(n);
    BlendBenchPixman p(t);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.solid, p.mask, p.dst, 0, 0, 0, 0, 0, 0, n, n);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_MaskedConst_pixman)->Arg(128);

pixman_op_t blendBenchOp(int mode)
{
    switch (mode) {
    case BlendState::BlendMultiply:
        return PIXMAN_OP_MULTIPLY;
    case BlendState::BlendScreen:
        return PIXMAN_OP_SCREEN;
    case BlendState::BlendOverlay:
        return PIXMAN_OP_OVERLAY;
    case BlendState::BlendSoftLight:
        return PIXMAN_OP_SOFT_LIGHT;
    case BlendState::BlendColor:
        return PIXMAN_OP_HSL_COLOR;
    default:
        return PIXMAN_OP_HSL_HUE;
    }
}

void BM_Mode_pixman(benchmark::State& state)
{
    const int n = 128;
    BlendBenchTile t(n);
    BlendBenchPixman p(t);
    const pixman_op_t op = blendBenchOp(static_cast<int>(state.range(0)));
    const std::vector<uint32_t> start = t.dst;
    for (auto _ : state) {
        pixman_image_composite32(op, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, n, n);
        benchmark::ClobberMemory();
        blendBenchRestart(state, t.dst, start);
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_Mode_pixman)
    ->Arg(BlendState::BlendMultiply)
    ->Arg(BlendState::BlendScreen)
    ->Arg(BlendState::BlendOverlay)
    ->Arg(BlendState::BlendSoftLight)
    ->Arg(BlendState::BlendColor)
    ->Arg(BlendState::BlendHue);

// Peer: pixman's nearest filter under a scale transform, its own fast path
// for scaled src-over.
void BM_ScaledOver_pixman(benchmark::State& state)
{
    const int n = 256;
    const int num = static_cast<int>(state.range(0));
    const int sn = n * 2 / num;
    BlendBenchTile d(n), s(sn);
    BlendBenchPixman pd(d), ps(s);
    pixman_transform_t tr;
    pixman_transform_init_scale(&tr, pixman_double_to_fixed(2.0 / num), pixman_double_to_fixed(2.0 / num));
    pixman_image_set_transform(ps.src, &tr);
    pixman_image_set_filter(ps.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, ps.src, nullptr, pd.dst, 0, 0, 0, 0, 0, 0, n, n);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_ScaledOver_pixman)->Arg(1)->Arg(4);
#endif

} // namespace
