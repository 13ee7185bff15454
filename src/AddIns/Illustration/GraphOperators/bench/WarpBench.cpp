// The warp engine: generating a 500 x 500 grid without and with refinement,
// and shading a 2048^2 texture into a curved quadrilateral on a 4096^2
// image on 1, 2 and 8 workers beside OpenCV's remap with the same map, and
// a straight quadrilateral in perspective mapping beside OpenCV's
// warpPerspective onto the same corners (nearest sampling in all).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "Base/OS/Pool.h"
#include "Base/OS/TaskQueue.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

using epIllustration::WarpEngine;

namespace warpbench {

// Grid generation and shading are timed separately, and each shading run has an OpenCV peer that
// fills a target of the same size. Both sides share one source texture whose pixels hold their own
// coordinates, so one shaded target can be read back as the map for remap. For the perspective
// pair, the engine itself tells where the texture's corners land, and OpenCV's matrix is solved
// from those points. Pools and thread counts are process-wide settings, so each benchmark that
// changes them resets them at its end.
constexpr int kTexture = 2048;
constexpr int kTarget = 4096;

// A straight quadrilateral over most of the target.
kr::Reference<WarpEngine> straightQuad()
{
    kr::Reference<WarpEngine> e(new WarpEngine);
    ::Rect8f r;
    const float v[8] = {300, 200, 100, 3900, 3800, 3700, 3900, 400};
    std::memcpy(r.p, v, sizeof v);
    // The rectangle must be set first, because the boundary splines are made from it on the next
    // line.
    e->setSampleRect(r);
    e->initSplinesWithSampleRect(0, 0);
    return e;
}

// The same quadrilateral with its top and bottom bulging.
kr::Reference<WarpEngine> curvedQuad()
{
    // Adds one middle point to each of two opposite boundaries and moves it 150 pixels, in
    // opposite directions. Ends at (300, 200) and (3900, 400) with a bulge of -150 would give a
    // middle point of (2100, 150).
    kr::Reference<WarpEngine> e = straightQuad();
    for (const auto side : {epIllustration::eWarpSpline1, epIllustration::eWarpSpline3}) {
        kr::vector<krLinear::Point>* list = nullptr;
        // Hands out the engine's own list, so the insert below edits the engine directly.
        e->getSplinePoints(side, &list);
        // Copies, not references: the insert may reallocate the list and would leave references
        // dangling.
        const krLinear::Point a = (*list)[0], b = (*list)[1];
        const double bulge = side == epIllustration::eWarpSpline1 ? -150 : 150;
        list->insert(list->begin() + 1, krLinear::Point((a[0] + b[0]) / 2, (a[1] + b[1]) / 2 + bulge, 0));
    }
    // Refit the boundaries from the edited point lists.
    kr::Reference<WarpEngine> snap(new WarpEngine);
    snap->cache(e.get());
    snap->restore(e.get());
    snap->restore(e.get());
    e->update();
    return e;
}

void BM_GenerateGrid(benchmark::State& state)
{
    kr::Reference<WarpEngine> e = curvedQuad();
    // Level 0 is the run without refinement and 10 the one with it.
    e->setEllipticRefineLevel(int(state.range(0)));
    for (auto _ : state) {
        e->generateGrid(e->getSpline(epIllustration::eWarpSpline0), e->getSpline(epIllustration::eWarpSpline1),
                        e->getSpline(epIllustration::eWarpSpline2), e->getSpline(epIllustration::eWarpSpline3), 500,
                        500);
        benchmark::DoNotOptimize(e->getGrid().getVertices());
    }
}
BENCHMARK(BM_GenerateGrid)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// A source of 16 MiB and a target of 64 MiB, at four bytes per pixel, made once per benchmark run
// so that allocation stays out of the timing.
struct Images {
    kr::TempReference<ilZTMemoryImg> src, dst;
    Images()
    {
        src = new ilZTMemoryImg(ilSize(kTexture, kTexture, 1, 4), ilTypeUChar, ilOrderInterleaved);
        dst = new ilZTMemoryImg(ilSize(kTarget, kTarget, 1, 4), ilTypeUChar, ilOrderInterleaved);
        src->accessDataPtrBegin();
        dst->accessDataPtrBegin();
        // The column takes the low 12 bits, the row the next 12, and the top byte is 0xFF. Indices
        // end at 2047, so both fit; column 5 of row 3 is 0xFF003005. A texture wider than 4096
        // would run the fields together.
        uint32_t* s = static_cast<uint32_t*>(src->getDataPtr());
        // Every texel names itself, so a shaded target is also a map.
        for (int y = 0; y < kTexture; ++y)
            for (int x = 0; x < kTexture; ++x)
                s[size_t(y) * kTexture + x] = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
        // Zero marks a pixel the warp never reached, which the remap benchmark tells apart by its
        // top byte.
        std::memset(dst->getDataPtr(), 0, size_t(kTarget) * kTarget * 4);
    }
    // The shader is made anew for each call, so its setup is part of the measured time. Nearest
    // sampling matters beyond speed: a blending filter would mix coordinates and spoil the map
    // read from the target.
    void shade(WarpEngine& e)
    {
        kr::Reference<epIllustration::PolygonShader> shader(new epIllustration::PolygonShader);
        shader->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, kTexture, kTexture, 1),
                     kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, kTarget, kTarget, 1));
        shader->beginDraw(0, 0, true,
                          epIllustration::createResampleFilter(epIllustration::eNearestFilter,
                                                               epIllustration::ResampleFilter::eClampToEdge));
        e.doWarp(shader.get());
        shader->endDraw();
    }
};

// Shades the engine's grid on the state's worker count, once per iteration.
void shadeOnWorkers(benchmark::State& state, WarpEngine& e)
{
    Images images;
    const int threads = int(state.range(0));
    std::unique_ptr<krThread::Pool> pool;
    std::unique_ptr<krThread::TaskQueue> queue;
    // A count of 1 installs neither pool nor queue, and the shading then runs without them.
    if (threads > 1) {
        pool.reset(new krThread::Pool(threads));
        krUtil::ThreadPool::install(pool.get());
        queue.reset(new krThread::TaskQueue);
        krUtil::ThreadedTaskQueue::install(queue.get());
    }
    for (auto _ : state)
        images.shade(e);
    // Taken down in the reverse order of setup: the queue is uninstalled and destroyed while the
    // pool still exists. The pool itself is destroyed at the end of the function, when nothing
    // refers to it as installed.
    krUtil::ThreadedTaskQueue::install(nullptr);
    queue.reset();
    krUtil::ThreadPool::install(nullptr);
    // The number of grid points that was shaded. Converting before multiplying keeps the product
    // out of int range limits.
    state.counters["grid"] = double(e.getNumU()) * e.getNumV();
}

void BM_DoWarp_kr(benchmark::State& state)
{
    kr::Reference<WarpEngine> e = curvedQuad();
    e->generateGrid(e->getSpline(epIllustration::eWarpSpline0), e->getSpline(epIllustration::eWarpSpline1),
                    e->getSpline(epIllustration::eWarpSpline2), e->getSpline(epIllustration::eWarpSpline3), 0, 0);
    shadeOnWorkers(state, *e);
}
// Wall time is used because the main thread's CPU time would leave out the work done by the pool's
// threads.
BENCHMARK(BM_DoWarp_kr)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DoWarp_opencv_remap(benchmark::State& state)
{
    kr::Reference<WarpEngine> e = curvedQuad();
    e->generateGrid(e->getSpline(epIllustration::eWarpSpline0), e->getSpline(epIllustration::eWarpSpline1),
                    e->getSpline(epIllustration::eWarpSpline2), e->getSpline(epIllustration::eWarpSpline3), 0, 0);
    // The map: the texel our shading chose for every target pixel.
    Images images;
    images.shade(*e);
    const uint32_t* d = static_cast<const uint32_t*>(images.dst->getDataPtr());
    cv::Mat mapX(kTarget, kTarget, CV_32FC1), mapY(kTarget, kTarget, CV_32FC1);
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x) {
            const uint32_t p = d[size_t(y) * kTarget + x];
            const bool in = (p >> 24) != 0;
            // Undoes the packing of the texture: 0xFF003005 gives mapX 5 and mapY 3. Pixels
            // outside the quadrilateral get -1, which lies outside the source, so remap fills them
            // with the border colour.
            mapX.at<float>(y, x) = in ? float(p & 0xFFF) : -1.f;
            mapY.at<float>(y, x) = in ? float((p >> 12) & 0xFFF) : -1.f;
        }
    // The source header wraps the image's memory without copying it, so images has to outlive it.
    // The destination already has its final size and type, so remap does not allocate.
    cv::Mat src(kTexture, kTexture, CV_8UC4, images.src->getDataPtr()), dst(kTarget, kTarget, CV_8UC4);
    cv::setNumThreads(int(state.range(0)));
    for (auto _ : state)
        cv::remap(src, dst, mapX, mapY, cv::INTER_NEAREST, cv::BORDER_CONSTANT);
    // A negative count brings back OpenCV's default, since the setting would otherwise carry over
    // into later benchmarks.
    cv::setNumThreads(-1);
}
BENCHMARK(BM_DoWarp_opencv_remap)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Mapping mode 1: the straight quadrilateral's grid takes the homography's
// UVs; the peer warps the same texture onto the same corners.
kr::Reference<WarpEngine> perspectiveQuad()
{
    kr::Reference<WarpEngine> e = straightQuad();
    e->setMappingMode(WarpEngine::ePerspectiveMapping);
    // Runs after the mode is chosen, so that the grid follows it. The benchmark shades straight
    // after this and makes no generateGrid call of its own.
    e->update();
    return e;
}

void BM_DoWarpPerspective_kr(benchmark::State& state)
{
    kr::Reference<WarpEngine> e = perspectiveQuad();
    shadeOnWorkers(state, *e);
}
BENCHMARK(BM_DoWarpPerspective_kr)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DoWarpPerspective_opencv(benchmark::State& state)
{
    kr::Reference<WarpEngine> e = perspectiveQuad();
    // The texture's corners go where the engine puts UV (0,0), (1,0), (1,1), (0,1).
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    cv::Point2f from[4], to[4];
    for (int i = 0; i < 4; ++i) {
        krLinear::Point2 p;
        e->getPointFromUV(uv[i][0], uv[i][1], p, true);
        // UV 1 maps to 2048, the far edge of the texture and not the last texel, so the four
        // points span the full texture.
        from[i] = cv::Point2f(uv[i][0] * kTexture, uv[i][1] * kTexture);
        to[i] = cv::Point2f(float(p[0]), float(p[1]));
    }
    // The matrix leads from texture to target. Without the inverse-map flag, warpPerspective
    // inverts it itself to find the source of each target pixel.
    const cv::Mat h = cv::getPerspectiveTransform(from, to);
    Images images;
    cv::Mat src(kTexture, kTexture, CV_8UC4, images.src->getDataPtr()), dst(kTarget, kTarget, CV_8UC4);
    cv::setNumThreads(int(state.range(0)));
    for (auto _ : state)
        cv::warpPerspective(src, dst, h, dst.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT);
    cv::setNumThreads(-1);
}
BENCHMARK(BM_DoWarpPerspective_opencv)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace warpbench
