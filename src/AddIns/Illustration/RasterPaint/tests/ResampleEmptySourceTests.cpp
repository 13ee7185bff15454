// A filter started on an empty source rectangle samples nothing: every
// wrap mode reads no texel (no division by the empty size, no column -1).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "RasterEngine/PagedImages/TiledImage.h"

namespace {

// Runs four filter types under three wrap modes over a small opaque image, giving each combination
// a new filter per empty rectangle and sampling it at several points. The reader spans the whole
// image, so the emptiness comes only from the rectangle passed to start.
TEST(ResampleEmptySource, EveryFilterAndWrapModeSamplesZero)
{
    kr::Reference<krTiledImage::Image> image = new krTiledImage::TypedImage<krImage::Byte4>();
    const krTiledImage::Rect all(0, 0, 4, 4);
    image->reserve(all);
    // No channel is zero, so a texel read by mistake shows up in the sample.
    std::vector<uint32_t> raw(16, 0xFF336699u);
    krTiledImage::convertRectTileType(*image, all, krTiledImage::Tile::Filled, false);
    krTiledImage::setPixelRect(*image, raw.data(), all);
    kr::Reference<krTiledImage::PixelReader> reader = new krTiledImage::TypedPixelReader<uint32_t>(image.get(), all);
    struct Rect {
        // No area at all, zero width, zero height, and corners in reverse order: 3 to 1 gives a
        // size of -2, which a test for zero alone would miss.
        int x0, y0, x1, y1;
    } const empties[] = {{2, 2, 2, 2}, {0, 0, 0, 4}, {0, 0, 4, 0}, {3, 3, 1, 1}};
    // The first two are pixel centres inside the image; the last lies outside it.
    struct Point {
        double x, y;
    } const points[] = {{0.5, 0.5}, {2.5, 2.5}, {-3.0, 7.0}};
    for (epIllustration::EResampleFilterType type : {epIllustration::eNearestFilter, epIllustration::eBilinearFilter,
                                                     epIllustration::eBicubicFilter, epIllustration::eLanczosFilter})
        for (epIllustration::ResampleFilter::EWrapMode wrap : {epIllustration::ResampleFilter::eClampToEdge,
                                        epIllustration::ResampleFilter::eRepeatEdge,
                                        epIllustration::ResampleFilter::eRepeatPattern})
            for (const Rect& r : empties) {
                kr::Reference<epIllustration::ResampleFilter> f = epIllustration::createResampleFilter(type, wrap);
                ASSERT_TRUE(f);
                f->start(reader.get(), r.x0, r.y0, r.x1, r.y1);
                for (const Point& at : points) {
                    // Starts nonzero, so a filter that returns without writing its output fails
                    // too.
                    unsigned int v = 0xDEADBEEFu;
                    f->resample4(&v, at.x, at.y);
                    EXPECT_EQ(v, 0u) << type << " " << wrap << " " << r.x0 << "," << r.y0 << "-" << r.x1 << ","
                                     << r.y1;
                }
                f->stop();
            }
}

}  // namespace
