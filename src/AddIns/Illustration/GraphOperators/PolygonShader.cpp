/*
 * Rasterises textured triangles row by row into 32-bit or 8-bit destination pixels, leaving the
 * sampling of each span to a ResampleFilter. A drawing runs in a fixed order: init chooses between
 * a tiled and a memory image pair, beginDraw sets up the source reader, the destination buffers
 * and the filter, the draw calls follow, and endDraw takes it all down. Each triangle is sorted by
 * height, scaled where needed and handed to scanRegion once per destination tile it may touch, or
 * once for a memory image. The draw calls read the shared regions and buffers without changing
 * them, which lets several tasks draw through one shader between beginDraw and endDraw.
 */
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"

#include <cmath>

#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/TiledImage.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

namespace epIllustration {

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero and would put pixels
// -127 to -1 in tile 0. For example, -1 gives -1, -128 gives -1 and -129 gives -2.
int floorDiv128(int v) { return v >= 0 ? v / 128 : -((127 - v) / 128); }

// Pixels of a memory image through the reader interface the filters take:
// interleaved rows of `width` pixels of `bytes` bytes, origin at (0, 0).
class ShaderMemoryReader : public krTiledImage::PixelReader {
public:
    ShaderMemoryReader(const uint8_t* data, int width, int height, int bytes)
        : PixelReader(emptyImage(), krTiledImage::Rect::Empty), m_data(data), m_width(width), m_height(height),
          m_bytes(bytes)
    {
    }
    const void* pixel(int32_t x, int32_t y) const override
    {
        // Coordinates outside the image yield null rather than a clamped pixel, so the caller has
        // to handle a null result.
        if (!m_data || x < 0 || y < 0 || x >= m_width || y >= m_height)
            return nullptr;
        // The size_t casts keep the product out of int range limits on large images. With width 10
        // and 4 bytes per pixel, pixel (2, 1) lies at byte (10 + 2) * 4 = 48.
        return m_data + (size_t(y) * size_t(m_width) + size_t(x)) * size_t(m_bytes);
    }

private:
    // The base reads the tile container of an image even for an empty
    // access rectangle.
    static const krTiledImage::Image* emptyImage()
    {
        // A function-local static keeps the image alive for the rest of the program, so the
        // pointer given to the base class of each reader stays valid.
        static const kr::Reference<krTiledImage::TypedImage<unsigned char>> image(
            new krTiledImage::TypedImage<unsigned char>());
        return image.get();
    }
    const uint8_t* m_data;
    int m_width, m_height, m_bytes;
};

// A NaN compares false with everything, so it would slip through the sorting and clipping tests
// and then reach a float-to-int conversion, whose result is undefined.
bool anyNaN(const PolygonShader::Vertex& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.s) || std::isnan(v.t);
}

}  // namespace

PolygonShader::DrawCoordTrianglesTask::~DrawCoordTrianglesTask() = default;

// The task holds a plain pointer to the shader, so the shader must outlive it and endDraw must
// wait until the task has run.
void PolygonShader::DrawCoordTrianglesTask::execute(int) { m_shader->drawCoordTriangles(m_triangles); }

PolygonShader::DrawSingleTriangleTask::~DrawSingleTriangleTask() = default;

void PolygonShader::DrawSingleTriangleTask::execute(int) { m_shader->drawSingleTriangle(m_a, m_b, m_c); }

// This filter is just a starting value: beginDraw replaces it with its argument, even a null one,
// and endDraw clears it.
PolygonShader::PolygonShader() : m_filter(createResampleFilter(eBilinearFilter, ResampleFilter::eClampToEdge)) {}

// The base is default-constructed, so the copy starts with a reference count of its own; the
// assignment fills in the rest.
PolygonShader::PolygonShader(const PolygonShader& other) : epSupport::ReferenceCount() { *this = other; }

// Copies the drawing state as well as the settings. A copy taken between beginDraw and endDraw
// shares the reader, writers, filter and raw buffer pointers, and so draws into the same pixels.
// Calling endDraw on both would stop the shared filter twice.
PolygonShader& PolygonShader::operator=(const PolygonShader& other)
{
    if (this == &other)
        return *this;
    m_srcImg = other.m_srcImg;
    m_dstImg = other.m_dstImg;
    m_srcRect = other.m_srcRect;
    m_dstClip = other.m_dstClip;
    m_numChannels = other.m_numChannels;
    m_tiled = other.m_tiled;
    m_regions = other.m_regions;
    m_srcMem = other.m_srcMem;
    m_dstMem = other.m_dstMem;
    m_srcWidth = other.m_srcWidth;
    m_srcHeight = other.m_srcHeight;
    m_dstWidth = other.m_dstWidth;
    m_dstHeight = other.m_dstHeight;
    m_srcTiled = other.m_srcTiled;
    m_dstTiled = other.m_dstTiled;
    m_tileRows = other.m_tileRows;
    m_tileColumns = other.m_tileColumns;
    m_firstTileRow = other.m_firstTileRow;
    m_firstTileColumn = other.m_firstTileColumn;
    m_tileSize = other.m_tileSize;
    m_reader = other.m_reader;
    m_writers = other.m_writers;
    m_tileBuffers = other.m_tileBuffers;
    m_offsetX = other.m_offsetX;
    m_offsetY = other.m_offsetY;
    m_normalizedUV = other.m_normalizedUV;
    m_filter = other.m_filter;
    m_wireframe = other.m_wireframe;
    m_wireframeColor = other.m_wireframeColor;
    m_window = other.m_window;
    m_hasWindow = other.m_hasWindow;
    m_levelSource = other.m_levelSource;
    m_levelScale = other.m_levelScale;
    m_levelTexelScale = other.m_levelTexelScale;
    return *this;
}

PolygonShader::~PolygonShader() = default;

// Succeeds when both images are tiled or both are memory images; a mixed or null pair returns
// false with no channels. No pixels are touched until beginDraw.
bool PolygonShader::init(kr::TempReference<ilImage> src, const ilTile& srcSampleRect, kr::TempReference<ilImage> dst,
                         const ilTile& dstClipRect)
{
    m_srcImg = src;
    m_dstImg = dst;
    m_srcRect = srcSampleRect;
    m_dstClip = dstClipRect;
    m_srcTiled = ilKRTiledImage::as_ilKRTiledImage(src.get());
    m_dstTiled = ilKRTiledImage::as_ilKRTiledImage(dst.get());
    m_srcMem = nullptr;
    m_dstMem = nullptr;
    if (!m_srcTiled.isNull() && !m_dstTiled.isNull()) {
        m_tiled = true;
        m_tileSize = 128;
        // For tiled images the channel count is the number of bytes per pixel. It later selects
        // the pixel type, 4 for uint32_t and 1 for unsigned char.
        m_numChannels = m_srcTiled->image().isNull() ? 0 : m_srcTiled->image()->numBytesPixel();
        return true;
    }
    m_srcTiled = nullptr;
    m_dstTiled = nullptr;
    ilZTMemoryImg* srcMem = src.isNull() ? nullptr : dynamic_cast<ilZTMemoryImg*>(src.get());
    ilZTMemoryImg* dstMem = dst.isNull() ? nullptr : dynamic_cast<ilZTMemoryImg*>(dst.get());
    if (srcMem && dstMem) {
        m_tiled = false;
        m_srcMem = srcMem;
        m_dstMem = dstMem;
        m_srcWidth = unsigned(srcMem->getXsize());
        m_srcHeight = unsigned(srcMem->getYsize());
        m_dstWidth = unsigned(dstMem->getXsize());
        m_dstHeight = unsigned(dstMem->getYsize());
        m_numChannels = srcMem->getCsize();
        return true;
    }
    m_numChannels = 0;
    return false;
}

// Needs a successful init. It builds m_regions and m_tileBuffers as parallel arrays, which
// drawTriangle indexes with the same number, so both must grow together.
void PolygonShader::beginDraw(int offsetX, int offsetY, bool normalizedUV, kr::Reference<ResampleFilter> filter)
{
    m_offsetX = offsetX;
    m_offsetY = offsetY;
    m_normalizedUV = normalizedUV;
    m_filter = filter;
    m_regions.clear();
    m_writers.clear();
    m_tileBuffers.clear();
    m_reader = nullptr;
    const krTiledImage::Rect srcRect(m_srcRect.x, m_srcRect.y, m_srcRect.nx, m_srcRect.ny);
    if (m_tiled) {
        const krTiledImage::Image* srcImage = m_srcTiled->image().get();
        // For other channel counts the reader stays null, and drawSingleTriangle draws nothing for
        // them.
        if (m_numChannels == 4)
            m_reader = new krTiledImage::TypedPixelReader<uint32_t>(srcImage, srcRect);
        else if (m_numChannels == 1)
            m_reader = new krTiledImage::TypedPixelReader<unsigned char>(srcImage, srcRect);

        kr::Reference<krTiledImage::Image> dstImage = m_dstTiled->image();
        const krTiledImage::Rect clip(m_dstClip.x, m_dstClip.y, m_dstClip.nx, m_dstClip.ny);
        // Grow the storage to hold the clip without dropping what lies
        // outside it.
        const krTiledImage::Rect bounds = dstImage->bnds().empty() ? clip : krTiledImage::unionRect(dstImage->bnds(), clip);
        // The storage must cover the clip before the tile nodes are looked up below.
        if (bounds != dstImage->bnds())
            dstImage->reserve(bounds);
        m_firstTileColumn = floorDiv128(m_dstClip.x);
        m_firstTileRow = floorDiv128(m_dstClip.y);
        if (clip.empty()) {
            m_tileColumns = m_tileRows = 0;
        } else {
            // The last column comes from the last pixel inside the clip, hence the -1. A clip with
            // x = 100 and nx = 200 ends at pixel 299, so it spans columns 0 to 2, three in all.
            m_tileColumns = floorDiv128(m_dstClip.x + m_dstClip.nx - 1) - m_firstTileColumn + 1;
            m_tileRows = floorDiv128(m_dstClip.y + m_dstClip.ny - 1) - m_firstTileRow + 1;
        }
        krTiledImage::TileContainer& container = dstImage->tileContainer();
        for (int row = 0; row < m_tileRows; ++row) {
            for (int column = 0; column < m_tileColumns; ++column) {
                const int tx = (column + m_firstTileColumn) * 128, ty = (row + m_firstTileRow) * 128;
                krTiledImage::TileNode* node =
                    container.getTileNode(krTiledImage::Pos(column + m_firstTileColumn, row + m_firstTileRow));
                Buffer buffer;
                if (node) {
                    // The writer is kept in m_writers until releaseDrawing and so spans the whole
                    // time the raw tile pointer is in use.
                    m_writers.push_back(kr::Reference<krTiledImage::TileNodeWriter>(new krTiledImage::TileNodeWriter(node)));
                    // The conversion comes before rawData because the pointer must refer to the
                    // converted tile, which is then addressed as 128 rows of 128 pixels.
                    node->convertTileType(krTiledImage::Tile::Filled, *dstImage, true);
                    buffer.data = node->rawData();
                    buffer.width = buffer.height = 128;
                }
                // A missing node still adds an entry, with null data, so that row * m_tileColumns
                // + column stays the right index. scanRegion skips such a buffer.
                m_tileBuffers.push_back(buffer);
                DrawRegion region;
                region.clip = ilTile(ilTile(tx, ty, 0, 128, 128, 1), m_dstClip);
                region.clip.z = 0;
                region.clip.nz = 1;
                region.rowStride = 128;
                // The origin is the drawing coordinate that falls on the first pixel of the
                // buffer. With offsetX = 10, x = 10 lands in column 0 of the tile at tx = 0.
                region.originX = tx + offsetX;
                region.originY = ty + offsetY;
                m_regions.push_back(region);
            }
        }
    } else if (!m_srcMem.isNull()) {
        // Opens access before the data pointers are fetched; endDraw closes it, so each beginDraw
        // on memory images needs its endDraw.
        m_srcMem->accessDataPtrBegin();
        m_dstMem->accessDataPtrBegin();
        // The filters read through a reader; memory sources get one of
        // their own.
        m_reader = new ShaderMemoryReader(static_cast<const uint8_t*>(m_srcMem->getDataPtr()), int(m_srcWidth),
                                          int(m_srcHeight), m_numChannels);
        // A memory image is one region whose rows are the full destination width apart, so
        // drawTriangle uses index 0 for it.
        DrawRegion region;
        region.clip = m_dstClip;
        region.rowStride = int(m_dstWidth);
        region.originX = offsetX;
        region.originY = offsetY;
        m_regions.push_back(region);
        Buffer buffer;
        buffer.data = m_dstMem->getDataPtr();
        buffer.width = int(m_dstWidth);
        buffer.height = int(m_dstHeight);
        m_tileBuffers.push_back(buffer);
    }
    // The filter gets a plain pointer to the reader, so the reader must exist by now and stay
    // until stop. The right and bottom bounds are one past the last source pixel.
    if (!m_filter.isNull())
        m_filter->start(m_reader.get(), m_srcRect.x, m_srcRect.y, m_srcRect.x + m_srcRect.nx,
                        m_srcRect.y + m_srcRect.ny);
}

void PolygonShader::releaseDrawing()
{
    m_reader = nullptr;
    m_writers.clear();
    m_tileBuffers.clear();
    m_regions.clear();
}

// Stops the filter while its reader still exists, then closes memory access, and drops the reader,
// writers and buffers last. Tasks that draw through this shader must have finished first.
void PolygonShader::endDraw()
{
    if (!m_filter.isNull()) {
        m_filter->stop();
        m_filter = nullptr;
    }
    if (!m_tiled && !m_srcMem.isNull()) {
        m_srcMem->accessDataPtrEnd();
        m_dstMem->accessDataPtrEnd();
    }
    releaseDrawing();
}

void PolygonShader::drawCoordTriangles(const kr::vector<CoordTriangle>& triangles)
{
    for (const CoordTriangle& t : triangles)
        drawSingleTriangle(t.v[0], t.v[1], t.v[2]);
}

void PolygonShader::drawIndexTriangles(const kr::vector<IndexTriangle>& triangles, const kr::vector<Vertex>& vertices)
{
    const int n = int(vertices.size());
    for (const IndexTriangle& t : triangles) {
        // A triangle with an index outside the vertex list is skipped and the rest are still
        // drawn.
        if (t.i[0] < 0 || t.i[1] < 0 || t.i[2] < 0 || t.i[0] >= n || t.i[1] >= n || t.i[2] >= n)
            continue;
        drawSingleTriangle(vertices[t.i[0]], vertices[t.i[1]], vertices[t.i[2]]);
    }
}

void PolygonShader::drawSingleTriangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    if (m_numChannels == 4)
        drawTriangle<uint32_t>(a, b, c);
    else if (m_numChannels == 1)
        drawTriangle<unsigned char>(a, b, c);
}

// Maps one triangle to source and destination pixels and passes it to the regions it can touch. It
// works on copies of the vertices and is const, so concurrent calls do not disturb each other's
// geometry.
template <class T>
void PolygonShader::drawTriangle(const Vertex& a0, const Vertex& b0, const Vertex& c0) const
{
    if (m_filter.isNull() || m_regions.empty() || anyNaN(a0) || anyNaN(b0) || anyNaN(c0))
        return;
    Vertex v[3] = {a0, b0, c0};
    // Three swaps order the vertices by rising y, so v[0] to v[2] is the edge spanning the full
    // height, as scanRegion expects. The winding of the triangle therefore does not matter.
    if (v[0].y > v[1].y)
        std::swap(v[0], v[1]);
    if (v[0].y > v[2].y)
        std::swap(v[0], v[2]);
    if (v[1].y > v[2].y)
        std::swap(v[1], v[2]);
    // Normalised coordinates are first spread over the full-resolution rectangle and then reduced.
    // With nx = 1000, x = 0 and a texel scale of 0.5, s = 0.25 becomes 250 and then 125. At a
    // level scale of exactly 1 this branch is skipped, so m_levelSource and m_levelTexelScale have
    // no effect.
    if (m_levelScale != 1.0) {
        const ilTile& r = m_normalizedUV ? m_levelSource : m_srcRect;
        for (Vertex& p : v) {
            if (m_normalizedUV) {
                p.s = r.nx * p.s + r.x;
                p.t = r.ny * p.t + r.y;
            }
            p.x *= m_levelScale;
            p.y *= m_levelScale;
            p.s *= m_levelTexelScale;
            p.t *= m_levelTexelScale;
        }
    } else if (m_normalizedUV) {
        for (Vertex& p : v) {
            p.s = m_srcRect.nx * p.s + m_srcRect.x;
            p.t = m_srcRect.ny * p.t + m_srcRect.y;
        }
    }
    if (!m_tiled) {
        scanRegion<T>(v[0], v[1], v[2], m_regions[0], m_tileBuffers[0]);
        return;
    }
    double minX = v[0].x, maxX = v[0].x;
    for (const Vertex& p : v) {
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
    }
    // Finds the tile of the first pixel whose centre is at or right of minX. The indices are
    // relative to the first tile of the clip and are clamped to the grid below.
    int c0i = floorDiv128(int(std::ceil(minX - 0.5))) - m_firstTileColumn;
    int c1i = floorDiv128(int(std::ceil(maxX - 0.5)) - 1) - m_firstTileColumn;
    int r0i = floorDiv128(int(std::ceil(v[0].y - 0.5))) - m_firstTileRow;
    // This bound may take in one tile row too many, which costs little because scanRegion finds no
    // rows there. With y = 128.2 it gives pixel row 128, in the second tile row, although the last
    // covered row is 127.
    int r1i = floorDiv128(int(std::ceil(v[2].y - 1))) - m_firstTileRow;
    c0i = c0i < 0 ? 0 : c0i;
    r0i = r0i < 0 ? 0 : r0i;
    c1i = c1i > m_tileColumns - 1 ? m_tileColumns - 1 : c1i;
    r1i = r1i > m_tileRows - 1 ? m_tileRows - 1 : r1i;
    for (int r = r0i; r <= r1i; ++r)
        for (int c = c0i; c <= c1i; ++c) {
            const size_t i = size_t(r * m_tileColumns + c);
            scanRegion<T>(v[0], v[1], v[2], m_regions[i], m_tileBuffers[i]);
        }
}

namespace {

// Position and texture coordinates along one triangle edge, sampled at pixel row centres and
// advanced by one row per step.
struct ShaderEdge {
    double x = 0, s = 0, t = 0, dx = 0, ds = 0, dt = 0;
    // Takes `at` as the vertical distance below from.y. The caller must make sure that to.y is
    // greater than from.y, as the slopes divide by the height.
    void set(const PolygonShader::Vertex& from, const PolygonShader::Vertex& to, double at)
    {
        const double h = to.y - from.y;
        dx = (to.x - from.x) / h;
        ds = (to.s - from.s) / h;
        dt = (to.t - from.t) / h;
        x = from.x + at * dx;
        s = from.s + at * ds;
        t = from.t + at * dt;
    }
    void step()
    {
        x += dx;
        s += ds;
        t += dt;
    }
};

}  // namespace

// Fills the part of a triangle that lies in one region. The vertices must arrive sorted by y; a to
// c is the long edge, and a to b followed by b to c form the short side. Texture coordinates are
// interpolated linearly, without a perspective division.
template <class T>
void PolygonShader::scanRegion(const Vertex& a, const Vertex& b, const Vertex& c, const DrawRegion& region,
                               const Buffer& buffer) const
{
    // A triangle without height covers no row and would divide by zero further down.
    if (!buffer.data || !(c.y > a.y))
        return;
    // The clip, kept inside the region's buffer: an offset drawing may map
    // clip pixels outside it.
    int clipX0 = region.clip.x, clipX1 = region.clip.x + region.clip.nx;
    int clipY0 = region.clip.y, clipY1 = region.clip.y + region.clip.ny;
    clipX0 = clipX0 < region.originX ? region.originX : clipX0;
    clipY0 = clipY0 < region.originY ? region.originY : clipY0;
    clipX1 = clipX1 > region.originX + buffer.width ? region.originX + buffer.width : clipX1;
    clipY1 = clipY1 > region.originY + buffer.height ? region.originY + buffer.height : clipY1;
    if (clipX0 >= clipX1 || clipY0 >= clipY1)
        return;
    // Row y is covered when a.y <= y + 0.5 < c.y. For a.y = 2.5 the first row is 2, for 2.6 it is
    // 3. The half-open range keeps triangles that meet at a horizontal edge from both drawing the
    // same row.
    int first = int(std::ceil(a.y - 0.5)), mid = int(std::ceil(b.y - 0.5)), end = int(std::ceil(c.y - 0.5));
    if (first < clipY0)
        first = clipY0;
    // When b lies above the first visible row, the upper part is empty and scanning starts
    // directly on the edge from b to c.
    if (mid < first)
        mid = first;
    if (end > clipY1)
        end = clipY1;
    if (first >= end)
        return;
    // The x of the long edge at the height of b tells on which side the short edges lie; that side
    // holds for both halves.
    const double longXAtB = a.x + (b.y - a.y) * (c.x - a.x) / (c.y - a.y);
    const bool shortIsLeft = b.x < longXAtB;
    ShaderEdge longEdge, shortEdge;
    // Starts at the centre of the first visible row, not at the vertex, so rows cut off by the
    // clip need no stepping. With a.y = 1.2 and first = 1 the distance is 0.3.
    longEdge.set(a, c, first + 0.5 - a.y);
    T* pixels = static_cast<T*>(buffer.data);
    auto row = [&](int y, const ShaderEdge& left, const ShaderEdge& right) {
        // The same centre rule applies across a row: left.x = 3.2 and right.x = 6.5 give x0 = 3
        // and x1 = 6, so pixels 3, 4 and 5 are written.
        int x0 = int(std::ceil(left.x - 0.5)), x1 = int(std::ceil(right.x - 0.5));
        x0 = x0 < clipX0 ? clipX0 : x0;
        x1 = x1 > clipX1 ? clipX1 : x1;
        if (x0 >= x1)
            return;
        const double w = right.x - left.x;
        ResampleFilter::RowStep step;
        // x is the first pixel after clipping, while s and t belong to the unclipped edge at
        // leftX. The filter needs both to find the coordinate at x.
        step.x = x0;
        step.leftX = left.x;
        step.s = left.s;
        step.t = left.t;
        step.dsdx = w != 0 ? (right.s - left.s) / w : 0;
        step.dtdx = w != 0 ? (right.t - left.t) / w : 0;
        // Converts drawing coordinates to a buffer position. With origin (128, 0) and a stride of
        // 128, pixel (130, 3) is element 3 * 128 + 2 = 386.
        T* out = pixels + size_t(y - region.originY) * size_t(region.rowStride) + (x0 - region.originX);
        if constexpr (sizeof(T) == 1)
            m_filter->resampleRow1(out, x1 - x0, step);
        else
            m_filter->resampleRow4(reinterpret_cast<unsigned int*>(out), x1 - x0, step);
    };
    int y = first;
    const int upperEnd = mid < clipY1 ? mid : clipY1;
    if (y < upperEnd && b.y > a.y) {
        shortEdge.set(a, b, y + 0.5 - a.y);
        for (; y < upperEnd; ++y) {
            if (shortIsLeft)
                row(y, shortEdge, longEdge);
            else
                row(y, longEdge, shortEdge);
            shortEdge.step();
            // The long edge is stepped along with the short one so that it is already at the right
            // row when the lower half begins.
            longEdge.step();
        }
    } else if (y < upperEnd) {
        // A flat top has no upper rows to advance over.
        y = upperEnd;
        longEdge.set(a, c, y + 0.5 - a.y);
    }
    if (y < end && c.y > b.y) {
        // The short side switches to the edge from b to c, while the long edge carries on. A flat
        // bottom, with b.y equal to c.y, has no lower rows and is skipped.
        shortEdge.set(b, c, y + 0.5 - b.y);
        for (; y < end; ++y) {
            if (shortIsLeft)
                row(y, shortEdge, longEdge);
            else
                row(y, longEdge, shortEdge);
            shortEdge.step();
            longEdge.step();
        }
    }
}

// The shader is copied here, not in execute, so beginDraw must already have been called on it. The
// copy shares its buffers, so the original may not end the drawing before this task has run.
PolygonShaderTask::PolygonShaderTask(const PolygonShader& shader,
                                     const kr::vector<PolygonShader::CoordTriangle>& triangles)
    : m_shader(new PolygonShader(shader)), m_triangles(triangles)
{
}

PolygonShaderTask::~PolygonShaderTask() = default;

void PolygonShaderTask::execute(int) { m_shader->drawCoordTriangles(m_triangles); }

}  // namespace epIllustration
