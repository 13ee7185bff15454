// The polygon shader: pixel-centre coverage across tiles without seams or
// double writes, normalised texture coordinates, memory pairs, offsets
// kept inside the tile buffers, and triangles it must not draw.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/TiledImage.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

using epIllustration::PolygonShader;
using epIllustration::ResampleFilter;

namespace shadertest {

// Counts the samples asked at each source pixel (texture coordinates equal
// destination centres in these tests) and writes a constant.
class CountingFilter : public ResampleFilter {
public:
    explicit CountingFilter(int size) : ResampleFilter(eClampToEdge), m_size(size), m_counts(size_t(size) * size)
    {
        m_type = epIllustration::eSolidFilter;
    }
    void resample1(unsigned char* out, double s, double t) const override
    {
        count(s, t);
        *out = 0xAB;
    }
    // The constant differs from the zero that the destinations are filled with, so a written pixel
    // can be told from an untouched one.
    void resample4(unsigned int* out, double s, double t) const override
    {
        count(s, t);
        *out = 0xFF00FF00u;
    }
    int at(int x, int y) const { return m_counts[size_t(y) * m_size + x].load(); }
    double lastS = 0, lastT = 0;

private:
    // Rounds down rather than towards zero, so a coordinate of -0.5 falls in cell -1 and is
    // dropped instead of being counted in cell 0. Samples outside the square are left out of the
    // counts, which also keeps the index within the vector.
    void count(double s, double t) const
    {
        const_cast<CountingFilter*>(this)->lastS = s;
        const_cast<CountingFilter*>(this)->lastT = t;
        const int x = int(std::floor(s)), y = int(std::floor(t));
        if (x >= 0 && y >= 0 && x < m_size && y < m_size)
            ++m_counts[size_t(y) * m_size + x];
    }
    int m_size;
    // Atomic because triangles drawn as queue tasks share one filter and may count at the same
    // time. Atomics cannot be moved, so the vector gets its full size in the constructor.
    mutable std::vector<std::atomic<int>> m_counts;
};

kr::TempReference<ilKRTiledImage> tiled(int w, int h, uint32_t fill)
{
    return kr::TempReference<ilKRTiledImage>(new ilKRTiledImage(ilTile(0, 0, 0, w, h, 1), ilPixel(ilTypeUChar, 4, &fill)));
}

// Reads a rectangle of one pixel through the tiled image, so callers need not know which tile
// holds it.
uint32_t tiledPixel(ilKRTiledImage* image, int x, int y)
{
    uint32_t v = 0;
    krTiledImage::getPixelRect(*image->image(), &v, krTiledImage::Rect(x, y, 1, 1));
    return v;
}

// The texture coordinate equals the position, so without normalisation the centre (x + 0.5, y +
// 0.5) is counted in cell (x, y) of the filter.
PolygonShader::Vertex at(double x, double y) { return PolygonShader::Vertex(x, y, 1.0, x, y); }

// Whether the pixel centre lies inside the triangle (no centre in these
// tests lies on an edge).
bool inside(double px, double py, const PolygonShader::Vertex& a, const PolygonShader::Vertex& b,
            const PolygonShader::Vertex& c)
{
    // The sign of the cross product tells on which side of the edge p-q the point lies. For p =
    // (0, 0) and q = (10, 0), the point (5, 5) gives 50 and (5, -5) gives -50. Accepting three
    // positive or three negative values makes the test work for either winding, and a point
    // exactly on an edge counts as outside.
    auto side = [](const PolygonShader::Vertex& p, const PolygonShader::Vertex& q, double x, double y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    const double d1 = side(a, b, px, py), d2 = side(b, c, px, py), d3 = side(c, a, px, py);
    return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

}  // namespace shadertest

using namespace shadertest;

TEST(PolygonShaderCoverage, TriangleOverFourTilesCoversEachCentreOnce)
{
    kr::TempReference<ilKRTiledImage> src = tiled(256, 256, 0xFFFFFFFFu), dst = tiled(256, 256, 0);
    kr::Reference<PolygonShader> shader(new PolygonShader());
    ASSERT_TRUE(shader->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, 256, 256, 1),
                             kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, 256, 256, 1)));
    EXPECT_TRUE(shader->isKRTiledImage());
    kr::Reference<CountingFilter> filter(new CountingFilter(256));
    shader->beginDraw(0, 0, false, kr::Reference<ResampleFilter>(filter.get()));
    // The destination is split into four regions, and the triangles below cross the borders
    // between them, where a seam or a double write would show.
    EXPECT_EQ(shader->getDrawRegions().size(), 4);
    // The fractional corners keep pixel centres off the edges, which inside() depends on.
    const PolygonShader::Vertex a = at(10.3, 12.1), b = at(241.7, 31.9), c = at(60.2, 249.6);
    shader->drawSingleTriangle(a, b, c);
    // A second triangle sharing the edge b-c: together they cover every
    // centre of the quad exactly once.
    const PolygonShader::Vertex d = at(250.9, 244.4);
    // Corner d lies across the edge b-c from a, so the two triangles share that edge and do not
    // overlap.
    shader->drawSingleTriangle(b, d, c);
    shader->endDraw();
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // At most one of the two terms is 1, so a count of 2 reveals a centre drawn by both
            // triangles and a 0 inside the quad reveals a gap.
            const int want = (inside(px, py, a, b, c) ? 1 : 0) + (inside(px, py, b, d, c) ? 1 : 0);
            if (filter->at(x, y) != want)
                ++wrong;
            const uint32_t got = tiledPixel(dst.get(), x, y);
            // The pixel is checked as well as the count: a sample could be taken once and still be
            // stored in the wrong place.
            if ((want ? 0xFF00FF00u : 0u) != got)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(PolygonShaderCoverage, TasksOnTheQueueDrawTheSamePixels)
{
    kr::TempReference<ilKRTiledImage> src = tiled(200, 200, 0xFFFFFFFFu), dst = tiled(200, 200, 0);
    kr::Reference<PolygonShader> shader(new PolygonShader());
    ASSERT_TRUE(shader->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, 200, 200, 1),
                             kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, 200, 200, 1)));
    kr::Reference<CountingFilter> filter(new CountingFilter(200));
    shader->beginDraw(0, 0, false, kr::Reference<ResampleFilter>(filter.get()));
    krUtil::ThreadedTaskQueue& queue = krUtil::ThreadedTaskQueue::get();
    queue.acquire();
    // The shared diagonal runs exactly through the centres (0.5, 0.5), (1.5, 1.5) and so on. Each
    // of those must go to one triangle only, whichever task draws first.
    queue.submit(new PolygonShader::DrawSingleTriangleTask(shader.get(), at(0, 0), at(200, 0), at(200, 200)));
    queue.submit(new PolygonShader::DrawSingleTriangleTask(shader.get(), at(0, 0), at(200, 200), at(0, 200)));
    // The tasks draw through the shader, so the queue has to be drained before endDraw() and
    // before the counts are read.
    queue.wait();
    queue.release();
    shader->endDraw();
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            wrong += filter->at(x, y) != 1;
    EXPECT_EQ(wrong, 0);
}

TEST(PolygonShaderCoordinates, NormalisedUVMapsOverTheSourceRectangle)
{
    kr::TempReference<ilKRTiledImage> src = tiled(200, 200, 0), dst = tiled(64, 64, 0);
    kr::Reference<PolygonShader> shader(new PolygonShader());
    // The source rectangle starts at (10, 20) and measures 100 x 50, smaller than the image, so
    // mapping over the whole image instead would give different coordinates.
    ASSERT_TRUE(shader->init(kr::TempReference<ilImage>(src.get()), ilTile(10, 20, 0, 100, 50, 1),
                             kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, 64, 64, 1)));
    kr::Reference<CountingFilter> filter(new CountingFilter(200));
    shader->beginDraw(0, 0, true, kr::Reference<ResampleFilter>(filter.get()));
    // A tiny triangle around one pixel centre, every corner at uv (0.5, 0.5).
    const PolygonShader::Vertex a(4.4, 4.4, 1, 0.5, 0.5), b(5.6, 4.4, 1, 0.5, 0.5), c(4.4, 5.6, 1, 0.5, 0.5);
    shader->drawSingleTriangle(a, b, c);
    shader->endDraw();
    // With normalised coordinates 0.5 maps to 10 + 0.5 x 100 = 60 across and 20 + 0.5 x 50 = 45
    // down.
    EXPECT_DOUBLE_EQ(filter->lastS, 60.0);
    EXPECT_DOUBLE_EQ(filter->lastT, 45.0);
    EXPECT_EQ(filter->at(60, 45), 1);
}

TEST(PolygonShaderMemory, NarrowDestinationRowsUseTheDestinationWidth)
{
    // The two widths differ on purpose. Using the source width for destination rows would put row
    // 1 at index 100 instead of 40.
    const int sw = 100, sh = 60, dw = 40, dh = 30;
    kr::TempReference<ilZTMemoryImg> src(new ilZTMemoryImg(ilSize(sw, sh, 1, 4), ilTypeUChar, ilOrderInterleaved));
    kr::TempReference<ilZTMemoryImg> dst(new ilZTMemoryImg(ilSize(dw, dh, 1, 4), ilTypeUChar, ilOrderInterleaved));
    src->accessDataPtrBegin();
    uint32_t* s = static_cast<uint32_t*>(src->getDataPtr());
    // Each source pixel encodes its own position, so (3, 2) holds 0xFF000302 and a pixel fetched
    // from a wrong row or column can be recognised.
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            s[y * sw + x] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
    dst->accessDataPtrBegin();
    // The expected words have a full top byte, so a destination pixel left at zero counts as
    // wrong.
    std::memset(dst->getDataPtr(), 0, size_t(dw) * dh * 4);
    kr::Reference<PolygonShader> shader(new PolygonShader());
    ASSERT_TRUE(shader->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, sw, sh, 1),
                             kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, dw, dh, 1)));
    // Two memory images take the shader's other path, not the tiled one used by the tests above.
    EXPECT_FALSE(shader->isKRTiledImage());
    shader->beginDraw(0, 0, false,
                      epIllustration::createResampleFilter(epIllustration::eNearestFilter, ResampleFilter::eClampToEdge));
    // The whole destination, sampling the source one to one.
    shader->drawSingleTriangle(at(0, 0), at(dw, 0), at(dw, dh));
    shader->drawSingleTriangle(at(0, 0), at(dw, dh), at(0, dh));
    shader->endDraw();
    const uint32_t* d = static_cast<const uint32_t*>(dst->getDataPtr());
    int wrong = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            wrong += d[y * dw + x] != (0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
    EXPECT_EQ(wrong, 0);
}

TEST(PolygonShaderClipping, OffsetDrawingStaysInsideEachTileBuffer)
{
    kr::TempReference<ilKRTiledImage> src = tiled(128, 128, 0xFFFFFFFFu), dst = tiled(128, 128, 0);
    kr::Reference<PolygonShader> shader(new PolygonShader());
    ASSERT_TRUE(shader->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, 128, 128, 1),
                             kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, 128, 128, 1)));
    kr::Reference<CountingFilter> filter(new CountingFilter(128));
    // Raster x lands at column x + 50 of the tile: only x < 78 fits.
    shader->beginDraw(-50, 0, false, kr::Reference<ResampleFilter>(filter.get()));
    // The triangles cover raster x 0 to 127, which the offset moves to columns 50 to 177.
    // Everything from column 128 on has to be dropped rather than written past the tile's row.
    shader->drawSingleTriangle(at(0, 0), at(128, 0), at(128, 128));
    shader->drawSingleTriangle(at(0, 0), at(128, 128), at(0, 128));
    shader->endDraw();
    int outside = 0, written = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const bool set = tiledPixel(dst.get(), x, y) != 0;
            if (x < 50)
                outside += set;
            else
                written += set;
        }
    EXPECT_EQ(outside, 0);
    // Columns 50 to 127 are 78 columns, each filled over all 128 rows, which makes 9984 pixels.
    // The count also shows that clipping removes no pixel that fits.
    EXPECT_EQ(written, 78 * 128);
}

TEST(PolygonShaderRefusals, MixedPairsOddChannelsAndNaNVertices)
{
    kr::TempReference<ilKRTiledImage> t = tiled(64, 64, 0);
    kr::TempReference<ilZTMemoryImg> m(new ilZTMemoryImg(ilSize(64, 64, 1, 4), ilTypeUChar, ilOrderInterleaved));
    kr::Reference<PolygonShader> shader(new PolygonShader());
    // A tiled source with a memory destination is refused by init() itself. The same shader is
    // then initialised again with other pairs, so a refusal must not spoil it for later use.
    EXPECT_FALSE(shader->init(kr::TempReference<ilImage>(t.get()), ilTile(0, 0, 0, 64, 64, 1),
                              kr::TempReference<ilImage>(m.get()), ilTile(0, 0, 0, 64, 64, 1)));

    // Three channels draw nothing.
    kr::TempReference<ilZTMemoryImg> s3(new ilZTMemoryImg(ilSize(16, 16, 1, 3), ilTypeUChar, ilOrderInterleaved));
    kr::TempReference<ilZTMemoryImg> d3(new ilZTMemoryImg(ilSize(16, 16, 1, 3), ilTypeUChar, ilOrderInterleaved));
    // Unlike the mixed pair, three channels are accepted here, and it is the drawing that does
    // nothing.
    ASSERT_TRUE(shader->init(kr::TempReference<ilImage>(s3.get()), ilTile(0, 0, 0, 16, 16, 1),
                             kr::TempReference<ilImage>(d3.get()), ilTile(0, 0, 0, 16, 16, 1)));
    kr::Reference<CountingFilter> filter(new CountingFilter(64));
    shader->beginDraw(0, 0, false, kr::Reference<ResampleFilter>(filter.get()));
    shader->drawSingleTriangle(at(0, 0), at(16, 0), at(0, 16));
    shader->endDraw();
    // The centre (2.5, 2.5) lies well inside the triangle, so a count of 0 means that the filter
    // was never asked for it.
    EXPECT_EQ(filter->at(2, 2), 0);

    kr::TempReference<ilKRTiledImage> src = tiled(64, 64, 0xFFFFFFFFu), dst = tiled(64, 64, 0);
    ASSERT_TRUE(shader->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, 64, 64, 1),
                             kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, 64, 64, 1)));
    shader->beginDraw(0, 0, false, kr::Reference<ResampleFilter>(filter.get()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first triangle has NaN in a position and the second in a texture coordinate only. Either
    // one must discard the whole triangle, although the other two corners are valid.
    shader->drawSingleTriangle(at(nan, 0), at(60, 0), at(0, 60));
    shader->drawSingleTriangle(PolygonShader::Vertex(0, 0, 1, nan, 0), at(60, 0), at(0, 60));
    // Vertices on one row centre draw nothing either.
    shader->drawSingleTriangle(at(0, 10.5), at(30, 10.5), at(60, 10.5));
    shader->endDraw();
    int any = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            any += tiledPixel(dst.get(), x, y) != 0;
    // The filter writes a nonzero word, so a single pixel drawn by any of the three triangles
    // would show up here.
    EXPECT_EQ(any, 0);
}
