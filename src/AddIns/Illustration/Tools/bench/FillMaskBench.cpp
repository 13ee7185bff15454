// A vector fill's region mask: the outline of a region bounded by 1,000
// curve pieces rasterised into its mask (the fill mask operator's own
// rasteriser, a new mask image each run as the operator makes one), beside
// cairo filling the same outline, antialiased, into a new A8 surface of the
// mask's size and place each run.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <vector>

#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "../tests/FillToolsTestUtil.h"

namespace {

constexpr int kPieces = 1000;
constexpr double kCentre = 600.0;

// A wavy closed outline about (600, 600), radius 500 +- 40.
std::vector<std::pair<double, double>> outlinePoints()
{
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < kPieces; ++i) {
        const double a = 2.0 * M_PI * i / kPieces;
        const double r = 500.0 + 40.0 * std::sin(12.0 * a);
        pts.emplace_back(kCentre + r * std::cos(a), kCentre + r * std::sin(a));
    }
    return pts;
}


epIllustration::VectorFillToMaskOperator::Boundary outlinePieces(const std::vector<std::pair<double, double>>& pts)
{
    epIllustration::VectorFillToMaskOperator::Boundary outline;
    for (int i = 0; i < kPieces; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % kPieces];
        outline.push_back(filltest::lineSpline(a.first, a.second, b.first, b.second));
    }
    return outline;
}

void BM_FillMask_drawdeck(benchmark::State& state)
{
    const auto outline = outlinePieces(outlinePoints());
    ilTileManager tiles;
    for (auto _ : state) {
        kr::TempReference<ilSmartImage> mask = epIllustration::VectorFillToMaskOperator::getMask(outline, tiles, false);
        benchmark::DoNotOptimize(mask.get());
    }
}
BENCHMARK(BM_FillMask_drawdeck)->Unit(benchmark::kMillisecond);

void BM_FillMask_cairo(benchmark::State& state)
{
    const auto pts = outlinePoints();
    // The mask's own tile.
    ilTileManager tiles;
    if (epIllustration::VectorFillToMaskOperator::getMask(outlinePieces(pts), tiles, false).isNull()) {
        state.SkipWithError("no mask");
        return;
    }
    const ilTile t = tiles.getUnionTile();
    for (auto _ : state) {
        // A new surface starts clear, as a new mask image does.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, t.nx, t.ny);
        cairo_t* cr = cairo_create(surface);
        cairo_translate(cr, -t.x, -t.y);
        cairo_move_to(cr, pts[0].first, pts[0].second);
        for (int i = 1; i < kPieces; ++i)
            cairo_line_to(cr, pts[i].first, pts[i].second);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_FillMask_cairo)->Unit(benchmark::kMillisecond);

}  // namespace
