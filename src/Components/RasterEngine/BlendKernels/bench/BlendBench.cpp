// Blend kernels beside pixman: src-over, masked constant colour, the
// separable and HSL modes, and nearest-neighbour scaled src-over. Both sides
// work on the same buffers, created once; the pixman images wrap them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BlendKernels/bench/PaintedPixels.h"

#if defined(KR_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

struct BlendBenchTile {
    // coloured: each channel its own value (the same alphas), for loops whose
    // cost a grey would not show.
    explicit BlendBenchTile(int n, bool coloured = false)
        : n(n), dst(size_t(n) * n), src(size_t(n) * n), mask(size_t(n) * n)
    {
        uint32_t seed = 7;
        for (size_t i = 0; i < src.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t a = seed >> 24;
            const uint32_t c = (a * ((seed >> 8) & 0xFFu)) / 255;
            src[i] = a << 24 | c * 0x010101u;
            dst[i] = 0xFF000000u | ((seed >> 4) & 0xFFu) * 0x010101u;
            if (coloured) {
                src[i] = a << 24 | c | (a * ((seed >> 16) & 0xFFu)) / 255 << 8 | (a * (seed & 0xFFu)) / 255 << 16;
                dst[i] = 0xFF000000u | ((seed >> 4) & 0xFFu) | ((seed >> 12) & 0xFFu) << 8 | ((seed >> 20) & 0xFFu) << 16;
            }
            mask[i] = static_cast<uint8_t>(seed >> 12);
        }
    }
    int n;
    std::vector<uint32_t> dst, src;
    std::vector<uint8_t> mask;
};

// The same with a painted source: strokes on a clear layer, tile by tile.
struct BlendBenchPaintedTile : BlendBenchTile {
    explicit BlendBenchPaintedTile(int n) : BlendBenchTile(n)
    {
        const int t = n < 128 ? n : 128;
        for (int y = 0; y < n; y += t)
            for (int x = 0; x < n; x += t)
                benchPaintedTile(src.data() + size_t(y) * n + x, t, n, uint32_t(x * 31 + y * 17 + 5), 2);
    }
};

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

// Painted sources: the row loop, and the kernel with a partial write mask.
// What the passes cost follows the source alone (clear, opaque or edge), so
// the destination is blended again as it stands.
void BM_OverPainted_Row_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchPaintedTile t(n);
    for (auto _ : state) {
        for (int y = 0; y < n; ++y)
            BlendState::over_row_32(t.dst.data() + size_t(y) * n, t.src.data() + size_t(y) * n, n);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_OverPainted_Row_kr)->Arg(128)->Arg(4096);

void BM_OverPainted_Kernel_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchPaintedTile t(n);
    BlendState st;
    st.blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    for (auto _ : state) {
        st.blend_it_(0, 0, n, n, t.dst.data(), n, 0x00FFFFFFu, t.src.data(), n, 0, 0, nullptr, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_OverPainted_Kernel_kr)->Arg(128)->Arg(4096);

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
    for (auto _ : state) {
        st.blend_it_(0, 0, n, n, t.dst.data(), n, 0xFFFFFFFFu, t.src.data(), n, 0, 0, nullptr, 0, 0, 0);
        benchmark::ClobberMemory();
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

#if defined(__SSE2__)
// Bounds for the soft light and HSL kernels: loops that do only the
// floating-point steps whose roundings the stored bytes depend on, at the
// widest vector level, on the same tile as the modes. Each leaves out work a
// kernel must also do (the integer steps to the stored pixel among it), so
// a kernel that stores the same bytes cannot be faster than its loop here.
#define BLEND_BENCH_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// gcc 12 warns about the undefined pass-through vectors inside its own
// AVX-512 conversion intrinsics once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

bool blendBenchHasAvx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}

// The byte reciprocals of sixteen alphas, rounded to single.
BLEND_BENCH_AVX512 inline __m512 blendBenchRecip16(__m512i a)
{
    return _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_cvtepi32_ps(a));
}

// Soft light's root of eight channels: the start value from the bits, two
// Newton steps in double each rounded to single, the single reciprocal.
BLEND_BENCH_AVX512 inline __m256 blendBenchRoot8(__m256 x)
{
    const __m256 y0 = _mm256_castsi256_ps(
        _mm256_sub_epi32(_mm256_set1_epi32(0x5F375A86), _mm256_srai_epi32(_mm256_castps_si256(x), 1)));
    const __m512d hx = _mm512_mul_pd(_mm512_set1_pd(0.5), _mm512_cvtps_pd(x));
    const __m512d th = _mm512_set1_pd(1.5);
    __m512d y = _mm512_cvtps_pd(y0);
    y = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_mul_pd(y, _mm512_sub_pd(th, _mm512_mul_pd(_mm512_mul_pd(hx, y), y)))));
    const __m256 y2 = _mm512_cvtpd_ps(_mm512_mul_pd(y, _mm512_sub_pd(th, _mm512_mul_pd(_mm512_mul_pd(hx, y), y))));
    return _mm256_div_ps(_mm256_set1_ps(1.0f), y2);
}

// One row of soft light's floor: the two alpha reciprocals, the six unit
// colours and the channel rule in double rounded to single, eight pixels a
// step; the roots on every channel (kRoots) or on none (they are then taken
// apart, on just the channels that need them).
template <bool kRoots>
BLEND_BENCH_AVX512 void blendBenchSoftLightFloorRow(const uint32_t* src, const uint32_t* dst, int n, float* out)
{
    const __m512d one = _mm512_set1_pd(1.0), two = _mm512_set1_pd(2.0), half = _mm512_set1_pd(0.5);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    for (int i = 0; i + 8 <= n; i += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m512 u = blendBenchRecip16(
            _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_srli_epi32(sp, 24)), _mm256_srli_epi32(dp, 24), 1));
        const __m256 us = _mm512_castps512_ps256(u), ud = _mm512_extractf32x8_ps(u, 1);
        for (int k = 0; k < 3; ++k) {
            const __m128i shift = _mm_cvtsi32_si128(8 * k);
            const __m256 sc = _mm256_mul_ps(us, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(sp, shift), byte)));
            const __m256 dc = _mm256_mul_ps(ud, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(dp, shift), byte)));
            const __m512d s = _mm512_cvtps_pd(sc), d = _mm512_cvtps_pd(dc);
            const __m512d q = kRoots ? _mm512_cvtps_pd(blendBenchRoot8(dc)) : d;
            const __m512d t = _mm512_sub_pd(_mm512_mul_pd(two, s), one);
            const __m512d hi = _mm512_add_pd(d, _mm512_mul_pd(_mm512_sub_pd(q, d), t));
            const __m512d lo = _mm512_add_pd(d, _mm512_mul_pd(_mm512_sub_pd(d, _mm512_mul_pd(d, d)), t));
            const __m512d r = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(s, half, _CMP_GT_OQ), lo, hi);
            _mm256_storeu_ps(out + k * n + i, _mm512_cvtpd_ps(r));
        }
    }
}

// The roots of n packed channels, folded into eight lanes at sink.
BLEND_BENCH_AVX512 void blendBenchRoots(const float* x, size_t n, float* sink)
{
    __m256 acc = _mm256_setzero_ps();
    for (size_t i = 0; i + 8 <= n; i += 8)
        acc = _mm256_xor_ps(acc, blendBenchRoot8(_mm256_loadu_ps(x + i)));
    _mm256_storeu_ps(sink, acc);
}

// Arg 0: roots on every channel, the bound of a kernel that takes them all.
// Arg 1: roots on the channels whose source exceeds one half only, packed
// eight a vector beforehand (packing costs nothing here), the bound of any
// kernel.
void BM_ModeFloor_SoftLight(benchmark::State& state)
{
    if (!blendBenchHasAvx512()) {
        state.SkipWithError("no AVX-512");
        return;
    }
    const int n = 128;
    const bool packed = state.range(0) != 0;
    BlendBenchTile t(n);
    // The destination unit colours of the channels that take a root.
    std::vector<float> roots;
    for (size_t i = 0; i < t.src.size() && packed; ++i) {
        const uint32_t s = t.src[i], d = t.dst[i], a = s >> 24;
        if (a == 0)
            continue;
        const float us = static_cast<float>(1.0 / a), ud = static_cast<float>(1.0 / (d >> 24));
        for (int k = 0; k < 3; ++k)
            if (static_cast<float>(double(us) * ((s >> (8 * k)) & 0xFFu)) > 0.5f)
                roots.push_back(static_cast<float>(double(ud) * ((d >> (8 * k)) & 0xFFu)));
    }
    roots.resize((roots.size() + 7) / 8 * 8, 0.5f);
    std::vector<float> out(size_t(3) * n);
    for (auto _ : state) {
        for (int y = 0; y < n; ++y) {
            const uint32_t* s = t.src.data() + size_t(y) * n;
            const uint32_t* d = t.dst.data() + size_t(y) * n;
            if (packed)
                blendBenchSoftLightFloorRow<false>(s, d, n, out.data());
            else
                blendBenchSoftLightFloorRow<true>(s, d, n, out.data());
        }
        if (packed)
            blendBenchRoots(roots.data(), roots.size(), out.data());
        benchmark::ClobberMemory();
    }
    // The share of channels whose root is taken.
    state.counters["root_share"] = packed ? double(roots.size()) / (3.0 * n * n) : 1.0;
    blendBenchCount(state, n);
}
BENCHMARK(BM_ModeFloor_SoftLight)->Arg(0)->Arg(1);

// The lightness sum of eight colours in double, rounded once.
BLEND_BENCH_AVX512 inline __m256 blendBenchLight8(__m256 r, __m256 g, __m256 b)
{
    const __m512d sum = _mm512_add_pd(
        _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(g), _mm512_set1_pd(double(0.587f))),
                      _mm512_mul_pd(_mm512_cvtps_pd(r), _mm512_set1_pd(double(0.299f)))),
        _mm512_mul_pd(_mm512_cvtps_pd(b), _mm512_set1_pd(double(0.114f))));
    return _mm512_cvtpd_ps(sum);
}

// One row of the HSL modes' floor, sixteen pixels a step: the two alpha
// reciprocals, the unit colours, the destination's lightness in double, the
// source's chroma and the four quotients in the order the conversions take
// them (hue sector, sixth, degrees back to sectors, the chroma limit), with
// one of the sector forms and no selects.
BLEND_BENCH_AVX512 void blendBenchHslFloorRow(const uint32_t* src, const uint32_t* dst, int n, float* out)
{
    const __m512i byte = _mm512_set1_epi32(0xFF);
    for (int i = 0; i + 16 <= n; i += 16) {
        const __m512i sp = _mm512_loadu_si512(src + i), dp = _mm512_loadu_si512(dst + i);
        const __m512 us = blendBenchRecip16(_mm512_srli_epi32(sp, 24)), ud = blendBenchRecip16(_mm512_srli_epi32(dp, 24));
        __m512 sc[3], dc[3];
        for (int k = 0; k < 3; ++k) {
            const __m128i shift = _mm_cvtsi32_si128(8 * k);
            sc[k] = _mm512_mul_ps(us, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srl_epi32(sp, shift), byte)));
            dc[k] = _mm512_mul_ps(ud, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srl_epi32(dp, shift), byte)));
        }
        const __m256 lLo = blendBenchLight8(_mm512_castps512_ps256(dc[0]), _mm512_castps512_ps256(dc[1]),
                                            _mm512_castps512_ps256(dc[2]));
        const __m256 lHi = blendBenchLight8(_mm512_extractf32x8_ps(dc[0], 1), _mm512_extractf32x8_ps(dc[1], 1),
                                            _mm512_extractf32x8_ps(dc[2], 1));
        const __m512 L = _mm512_insertf32x8(_mm512_castps256_ps512(lLo), lHi, 1);
        const __m512 mx = _mm512_max_ps(_mm512_max_ps(sc[0], sc[1]), sc[2]);
        const __m512 chroma = _mm512_sub_ps(mx, _mm512_min_ps(_mm512_min_ps(sc[0], sc[1]), sc[2]));
        const __m512 q = _mm512_div_ps(_mm512_sub_ps(sc[2], sc[0]), chroma);
        const __m512 h = _mm512_div_ps(_mm512_add_ps(q, _mm512_set1_ps(2.0f)), _mm512_set1_ps(6.0f));
        const __m512 hue = _mm512_mul_ps(h, _mm512_set1_ps(360.0f));
        const __m512 c = _mm512_mul_ps(_mm512_div_ps(hue, _mm512_set1_ps(360.0f)), _mm512_set1_ps(6.0f));
        const __m512 f = _mm512_sub_ps(c, _mm512_cvtepi32_ps(_mm512_cvttps_epi32(c)));
        const __m512 m = _mm512_fmadd_ps(f, _mm512_set1_ps(0.587f), _mm512_set1_ps(0.299f));
        const __m512 S = _mm512_min_ps(_mm512_div_ps(L, m), chroma);
        _mm512_storeu_ps(out + i, _mm512_sub_ps(L, _mm512_mul_ps(m, S)));
    }
}

// The tile of the modes with the same alphas but coloured channels: a grey
// needs none of the quotients, and the floor is that of the general pixel.
void BM_ModeFloor_Hsl(benchmark::State& state)
{
    if (!blendBenchHasAvx512()) {
        state.SkipWithError("no AVX-512");
        return;
    }
    const int n = 128;
    BlendBenchTile t(n, true);
    std::vector<float> out(n);
    for (auto _ : state) {
        for (int y = 0; y < n; ++y)
            blendBenchHslFloorRow(t.src.data() + size_t(y) * n, t.dst.data() + size_t(y) * n, n, out.data());
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_ModeFloor_Hsl);

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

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

void BM_OverPainted_pixman(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BlendBenchPaintedTile t(n);
    BlendBenchPixman p(t);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, n, n);
        benchmark::ClobberMemory();
    }
    blendBenchCount(state, n);
}
BENCHMARK(BM_OverPainted_pixman)->Arg(128)->Arg(4096);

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
    for (auto _ : state) {
        pixman_image_composite32(op, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, n, n);
        benchmark::ClobberMemory();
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
