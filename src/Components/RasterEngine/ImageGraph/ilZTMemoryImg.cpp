/*
 * Keeps an image's pixels in one memory block and reads, copies, fills, flips and rotates them
 * there when the format allows. isNative tells whether a request's config matches the stored
 * format, and directLayout whether the bytes can be walked as plain rows; tile reads and fills
 * that fail either test go to ilMemoryImg. Code that touches the block runs after resetCheck and
 * between accessDataPtrBegin and accessDataPtrEnd, and code that changes pixels then calls
 * setTimeStamp. Scale, rotation and centre are kept as settings, from which getTargetSizeAndOffset
 * works out where a rectangle lands.
 */
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/PagedImages/ForceAlphaValid.h"

constinit const ilClassList ilZTMemoryImg::classList("ilZTMemoryImg", &ilMemoryImg::classList);

namespace {
// Raised by the constructors below and lowered by the destructor. It is atomic so that images made
// or destroyed on different threads do not lose a count.
std::atomic<int> g_liveImages{0};
}

void ilZTMemoryImg::CacheBuffer::drop()
{
    // The table must come from the malloc family. Clearing the pointer and the ranges marks the
    // cache as empty, so a second drop does no harm, since free accepts null.
    std::free(table);
    table = nullptr;
    first = last = 0;
    sourceStart = sourceEnd = 0;
}

ilZTMemoryImg::ilZTMemoryImg(bool moveable) : ilMemoryImg(moveable)
{
    m_order = ilOrderInterleaved;
    ++g_liveImages;
}

ilZTMemoryImg::ilZTMemoryImg(const ilSize& size, ilType type, ilOrder order, bool moveable)
    : ilMemoryImg(size, type, order, moveable)
{
    setFill(ilPixel(type, size.c));  // zeros, set explicitly
    ++g_liveImages;
}

ilZTMemoryImg::ilZTMemoryImg(void* data, const ilSize& size, ilType type, ilOrder order, bool moveable)
    : ilMemoryImg(data, int64_t(size.x) * size.y * size.c, size, type, order, moveable)
{
    setFill(ilPixel(type, size.c));
    ++g_liveImages;
}

ilZTMemoryImg::ilZTMemoryImg(ilImage* input, bool autoSync) : ilMemoryImg(input, autoSync ? 1 : 0, true)
{
    ++g_liveImages;
}

ilZTMemoryImg::~ilZTMemoryImg()
{
    --g_liveImages;
    m_xCache.drop();
    m_yCache.drop();
}

int ilZTMemoryImg::GetMemImgCount() { return g_liveImages.load(); }

// ---------------------------------------------------------------- settings

void ilZTMemoryImg::SetScaleFactors(float sx, float sy)
{
    // Each axis has its own cache, and its table is thrown away only when that axis changes scale.
    // Setting the same factors again keeps both tables.
    if (sx != m_xCache.scale) {
        m_xCache.drop();
        m_xCache.scale = sx;
    }
    if (sy != m_yCache.scale) {
        m_yCache.drop();
        m_yCache.scale = sy;
    }
}

void ilZTMemoryImg::SetScaleAndRotation(float sx, float sy, float angle, float cx, float cy)
{
    // Angles are in degrees and are brought into range one turn at a time, so -90 becomes 270 and
    // 450 becomes 90.
    while (angle > 360)
        angle -= 360;
    while (angle < 0)
        angle += 360;
    SetScaleFactors(sx, sy);
    // A tiny angle is stored as exactly zero, so rounding noise does not count as a rotation.
    m_angle = angle < 0.001f ? 0.f : angle;
    m_centerX = cx;
    m_centerY = cy;
}

void ilZTMemoryImg::SetRGBAScaleAndOffset(float rs, float gs, float bs, float as, float ro, float go, float bo,
                                          float ao)
{
    // Clamps to 0..1 and then truncates, so 0.5 gives 127. Red goes in the lowest byte and alpha
    // in the highest: scales of 1, 0.5, 0, 1 for r, g, b, a pack to 0xFF007FFF.
    auto byte = [](float v) { return static_cast<uint32_t>((v < 0 ? 0.f : (v > 1 ? 1.f : v)) * 255); };
    m_rgbaScale = (byte(as) << 24) | (byte(bs) << 16) | (byte(gs) << 8) | byte(rs);
    m_rgbaOffset = (byte(ao) << 24) | (byte(bo) << 16) | (byte(go) << 8) | byte(ro);
}

int64_t ilZTMemoryImg::GetDataSize()
{
    resetCheck();
    // Widening the first factor makes the whole product 64-bit, so large images do not overflow 32
    // bits.
    return int64_t(m_size.x) * m_size.y * m_size.z * m_size.c;
}

void ilZTMemoryImg::returnSize(int32_t& w, int32_t& h)
{
    resetCheck();
    w = m_size.x;
    h = m_size.y;
}

void ilZTMemoryImg::RotateDimensions()
{
    // Swaps only the recorded width and height; the pixels stay where they are. rotate() is the
    // method that moves them as well.
    const int32_t w = m_size.x;
    m_size.x = m_size.y;
    m_size.y = w;
}

void ilZTMemoryImg::getTargetSizeAndOffset(int32_t x, int32_t y, int32_t w, int32_t h, float cx, float cy, float sx,
                                           float sy, float angle, int32_t& outW, int32_t& outH, int32_t& outX,
                                           int32_t& outY)
{
    // Same steps as the float overload below, but the result is taken as a whole-pixel tile.
    Rect8f r{float(x), float(y), float(w), float(h)};
    r.Translate(-cx, -cy);
    r.Scale(sx, sy);
    r.Rotate(angle);
    r.Translate(cx * sx, cy * sy);
    const ilTile t = r.GetBoundsTile();
    outX = t.x;
    outY = t.y;
    outW = t.nx;
    outH = t.ny;
}

void ilZTMemoryImg::getTargetSizeAndOffset(float x, float y, float w, float h, float cx, float cy, float sx, float sy,
                                           float angle, float& outW, float& outH, float& outX, float& outY)
{
    Rect8f r(x, y, w, h);
    // The centre is moved to the origin so that scaling and rotation happen around it, then moved
    // back to its scaled position. A 100 x 50 rectangle at 0,0 with centre 50,25, scale 2 and
    // angle 90 comes out 100 x 200 at offset 50,-50.
    r.Translate(-cx, -cy);
    r.Scale(sx, sy);
    r.Rotate(angle);
    r.Translate(cx * sx, cy * sy);
    const Rect8f b = r.GetBounds();
    outX = b.x(0);
    outY = b.y(0);
    // Corners 0 and 2 of the bounds are opposite each other, so their difference gives width and
    // height.
    outW = b.x(2) - b.x(0);
    outH = b.y(2) - b.y(0);
}

void ilZTMemoryImg::getTargetSizeAndOffset(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& outW, int32_t& outH,
                                           int32_t& outX, int32_t& outY)
{
    getTargetSizeAndOffset(x, y, w, h, m_centerX, m_centerY, m_xCache.scale, m_yCache.scale, m_angle, outW, outH,
                           outX, outY);
}

void ilZTMemoryImg::getTargetSizeAndOffset(float x, float y, float w, float h, float& outW, float& outH, float& outX,
                                           float& outY)
{
    getTargetSizeAndOffset(x, y, w, h, m_centerX, m_centerY, m_xCache.scale, m_yCache.scale, m_angle, outW, outH,
                           outX, outY);
}

// ---------------------------------------------------------------- direct paths

bool ilZTMemoryImg::isNative(const ilConfig* c)
{
    // No config means the image's own format. This returns before resetCheck, so callers that go
    // on to touch pixels must run it themselves.
    if (!c)
        return true;
    resetCheck();
    // Channels must be complete and in stored order, with no list or offset. An unspecified colour
    // space or model counts as a match, while type, order and channel count must be equal.
    return !c->chanList && c->chanOffset == 0 && c->type == m_dataType && c->order == m_order &&
           (c->coordSpace == ilSpaceUnspecified || c->coordSpace == m_coordSpace) && c->numChans == m_size.c &&
           (c->colorModel == ilModelUnspecified || c->colorModel == m_colorModel);
}

bool ilZTMemoryImg::directLayout() const
{
    // With one channel the order makes no difference, so it is tested only for four. Other channel
    // counts and types take the base class path.
    return m_dataType == ilTypeUChar && (m_size.c == 1 || (m_size.c == 4 && m_order == ilOrderInterleaved));
}

ilStatus ilZTMemoryImg::getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                     int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                     const ilConfig* config)
{
    if (nx < 1 || ny < 1 || nz < 1)
        return ilStatusOk;
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    const bool native = isNative(config);
    if (!(native && z == 0 && nz == 1 && bz == 0 && bnz == 1))
        return ilMemoryImg::getSubTile3D(x, y, z, nx, ny, nz, data, bx, by, bz, bnx, bny, bnz, config);
    // The part of the request that the caller's buffer can hold; nothing outside it is written.
    ilTile region(ilTile(x, y, 0, nx, ny, 1), ilTile(bx, by, 0, bnx, bny, 1));
    if (region.empty())
        return ilStatusOk;
    const ilTile bounds = getBounds();
    // A region reaching past the image is left to the base class, because the row copy below does
    // no clipping against the source. The config is known to be native here, so null stands for
    // it.
    if (!directLayout() || !bounds.contains(region))
        return ilMemoryImg::getSubTile3D(region.x, region.y, 0, region.nx, region.ny, 1, data, bx, by, 0, bnx, bny, 1,
                                         nullptr);
    accessDataPtrBegin();
    const uint8_t* src = static_cast<const uint8_t*>(pixelMemory().getImageData());
    if (src && data) {
        const int64_t px = m_size.c;
        for (int32_t row = 0; row < region.ny; ++row) {
            // Source rows count from the image origin, target rows from the buffer's own corner.
            // For a buffer at 10,20 that is 100 wide, a region starting at 12,21 with four
            // channels begins at byte (1 * 100 + 2) * 4 = 408.
            const int64_t sy = region.y + row, dy = region.y - by + row;
            std::memcpy(static_cast<uint8_t*>(data) + (dy * bnx + (region.x - bx)) * px,
                        src + (sy * m_size.x + region.x) * px, static_cast<size_t>(region.nx * px));
        }
    }
    accessDataPtrEnd();
    return ilStatusOk;
}

ilStatus ilZTMemoryImg::copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                    ilImage* other, int32_t ox, int32_t oy, int32_t oz, const ilConfig* config,
                                    int fromOther)
{
    const bool native = isNative(config);
    const ilConfig* cfg = native ? nullptr : config;
    if (native && fromOther && other && z == 0 && nz == 1 && oz == 0 && resetCheck() == ilStatusOk &&
        other->getCsize() == m_size.c && other->getDataType() == m_dataType && other->getOrder() == m_order) {
        // Straight into the block: the other image reads in our layout.
        accessDataPtrBegin();
        void* block = pixelMemory().getImageData();
        ilStatus st = ilStatusNoData;
        // The block is handed over as a buffer the size of this image, with its corner shifted
        // into the other image's coordinates. With x = 10 and ox = 3 the corner is at -7, so the
        // other image's column 3 lands in column 10.
        if (block)
            st = other->getSubTile(ox, oy, nx, ny, block, ox - x, oy - y, m_size.x, m_size.y, nullptr);
        accessDataPtrEnd();
        setTimeStamp();
        return st;
    }
    return ilMemoryImg::copyTileCfg(x, y, z, nx, ny, nz, other, ox, oy, oz, cfg, fromOther);
}

// Writes without any checks on the range: the caller must have clipped r to the image and
// confirmed directLayout. The value holds four bytes for four channels, or one byte for one
// channel.
void ilZTMemoryImg::fillDirect(const ilTile& r, const void* value)
{
    accessDataPtrBegin();
    uint8_t* dst = static_cast<uint8_t*>(pixelMemory().getImageData());
    if (dst && value) {
        if (m_size.c == 4) {
            uint32_t word;
            // Copying through memcpy lets the value sit at any alignment.
            std::memcpy(&word, value, 4);
            for (int32_t row = r.y; row < r.y + r.ny; ++row) {
                uint8_t* p = dst + (int64_t(row) * m_size.x + r.x) * 4;
                for (int32_t i = 0; i < r.nx; ++i)
                    std::memcpy(p + 4 * i, &word, 4);
            }
        } else {
            const uint8_t b = *static_cast<const uint8_t*>(value);
            for (int32_t row = r.y; row < r.y + r.ny; ++row)
                std::memset(dst + int64_t(row) * m_size.x + r.x, b, static_cast<size_t>(r.nx));
        }
    }
    accessDataPtrEnd();
    setTimeStamp();
}

ilStatus ilZTMemoryImg::fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                   const void* value, const ilConfig* config, const ilTile* exclude)
{
    if (nx < 1 || ny < 1 || nz < 1)
        return ilStatusOk;
    if (!isNative(config) || z != 0 || nz != 1)
        return ilMemoryImg::fillTile3D(x, y, z, nx, ny, nz, value, config, exclude);
    const ilStatus s = resetCheck();
    if (s != ilStatusOk)
        return s;
    // Clipping to the image here is what allows fillDirect to write unchecked.
    const ilTile region(ilTile(x, y, 0, nx, ny, 1), ilTile(0, 0, 0, m_size.x, m_size.y, 1));
    if (region.empty())
        return ilStatusOk;
    if (!directLayout())
        return ilMemoryImg::fillTile3D(region.x, region.y, 0, region.nx, region.ny, 1, value, nullptr, nullptr);
    if (!exclude || exclude->empty()) {
        fillDirect(region, value);
        return ilStatusOk;
    }
    // Splits the region into the tiles lying outside the excluded one and fills them one by one,
    // so excluded pixels are never written.
    ilTileComposeIter parts(region, *exclude, ilComposeAOutB);
    while (parts.more())
        fillDirect(parts.tile, value);
    return ilStatusOk;
}

ilStatus ilZTMemoryImg::lockPageSet(ilLockRequest* requests, int mode, int32_t n)
{
    const ilStatus s = ilMemoryImg::lockPageSet(requests, mode, n);
    if (s != ilStatusOk)
        return s;
    // The call as a whole can succeed while single requests do not, so each one is checked before
    // its page is used. Locked pages are reported at the origin.
    for (int32_t i = 0; i < n; ++i)
        if (requests[i].status == ilStatusOk && requests[i].page)
            requests[i].page->pos = ilXYZCstruct<int32_t>{0, 0, 0, 0};
    return ilStatusOk;
}

// ---------------------------------------------------------------- whole image

void ilZTMemoryImg::HorizontalFlip()
{
    resetCheck();
    accessDataPtrBegin();
    uint8_t* d = static_cast<uint8_t*>(pixelMemory().getImageData());
    if (d && m_dataType == ilTypeUChar && (m_size.c == 1 || m_size.c == 4)) {
        const int64_t px = m_size.c;
        for (int32_t row = 0; row < m_size.y; ++row) {
            uint8_t* r = d + int64_t(row) * m_size.x * px;
            // Swaps pixels from both ends towards the middle, channel by channel so that their
            // order within a pixel is kept. With an odd width the middle pixel stays put.
            for (int32_t a = 0, b = m_size.x - 1; a < b; ++a, --b)
                for (int64_t k = 0; k < px; ++k)
                    std::swap(r[a * px + k], r[b * px + k]);
        }
    }
    accessDataPtrEnd();
    setTimeStamp();
}

void ilZTMemoryImg::VerticalFlip()
{
    resetCheck();
    accessDataPtrBegin();
    uint8_t* d = static_cast<uint8_t*>(pixelMemory().getImageData());
    if (d && m_dataType == ilTypeUChar && (m_size.c == 1 || m_size.c == 4)) {
        const size_t rowBytes = size_t(m_size.x) * size_t(m_size.c);
        // One spare row is enough, as rows are exchanged in pairs; a middle row is left alone.
        std::vector<uint8_t> tmp(rowBytes);
        for (int32_t a = 0, b = m_size.y - 1; a < b; ++a, --b) {
            uint8_t* ra = d + size_t(a) * rowBytes;
            uint8_t* rb = d + size_t(b) * rowBytes;
            std::memcpy(tmp.data(), ra, rowBytes);
            std::memcpy(ra, rb, rowBytes);
            std::memcpy(rb, tmp.data(), rowBytes);
        }
    }
    accessDataPtrEnd();
    setTimeStamp();
}

void ilZTMemoryImg::rotate(bool left)
{
    resetCheck();
    accessDataPtrBegin();
    uint8_t* d = static_cast<uint8_t*>(pixelMemory().getImageData());
    const int32_t w = m_size.x, h = m_size.y;
    if (d && m_dataType == ilTypeUChar && (m_size.c == 1 || m_size.c == 4)) {
        const size_t px = size_t(m_size.c);
        // A full copy is needed because the row length changes from w to h, so writing in place
        // would overwrite pixels not yet read. The total size is the same, and the result fits the
        // same block.
        std::vector<uint8_t> old(d, d + size_t(w) * size_t(h) * px);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // In a 3 x 2 image, pixel 0,0 goes to 1,0 when left is set and to 0,2 otherwise.
                // Target rows are h pixels long.
                const int32_t nx = left ? h - 1 - y : y;
                const int32_t ny = left ? x : w - 1 - x;
                std::memcpy(d + (size_t(nx) + size_t(ny) * size_t(h)) * px, &old[(size_t(x) + size_t(y) * size_t(w)) * px],
                            px);
            }
    }
    accessDataPtrEnd();
    m_size.x = h;
    m_size.y = w;
    setTimeStamp();
}

void ilZTMemoryImg::SimpleRotateLeft() { rotate(true); }
void ilZTMemoryImg::SimpleRotateRight() { rotate(false); }

void ilZTMemoryImg::ForceAlphaValid()
{
    resetCheck();
    accessDataPtrBegin();
    void* d = pixelMemory().getImageData();
    const int64_t n = int64_t(m_size.x) * m_size.y;
    // Rows follow each other without gaps, so the image is passed as one run of four-byte pixels.
    // The helper takes an int count, hence the upper limit.
    if (d && m_size.c == 4 && m_dataType == ilTypeUChar && n > 0 && n <= 0x7fffffff)
        ForceAlphaValidPixels(static_cast<uint32_t*>(d), static_cast<int>(n));
    accessDataPtrEnd();
    setTimeStamp();
}
