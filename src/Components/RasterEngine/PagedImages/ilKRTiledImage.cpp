/*
 * Moves pixels between a store of 128 by 128 tiles and packed buffers, other graph images, paged
 * images and page locks. Every constructor that builds a new store creates it before running the
 * common set-up, because that step pushes the fill into the store as its default colour and copies
 * the size and type into the inherited fields. Pixels are one or four bytes wide, and transfers
 * refuse a layout that differs from the store's own. Writers convert the tiles they touch to a
 * suitable tile type before putting pixels or a colour in them. The image is a single plane: z is
 * ignored on the tile side, and nz mostly decides whether there is anything to do.
 */
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace krTiledImage;

constinit const ilClassList ilKRTiledImage::classList("ilKRTiledImage", &ilWQMImage::classList);

namespace {

Rect krTiledRect(int32_t x, int32_t y, int32_t nx, int32_t ny) { return Rect(x, y, nx, ny); }

// The region clipped to the buffer frame; empty when nothing is left.
Rect krTiledFrameClip(int32_t x, int32_t y, int32_t nx, int32_t ny, int32_t nz, int32_t bx, int32_t by, int32_t bnx,
                      int32_t bny)
{
    // Ends are exclusive. A region at x 100, 50 wide, against a frame at 120, 100 wide, gives x0 =
    // 120 and x1 = min(150, 220) = 150, so 30 columns remain.
    const int32_t x0 = std::max(x, bx), y0 = std::max(y, by);
    const int32_t x1 = std::min(x + nx, bx + bnx), y1 = std::min(y + ny, by + bny);
    // Rectangles that only touch give x1 == x0 and count as empty, so callers need just one test
    // before they allocate or copy.
    if (x1 <= x0 || y1 <= y0 || nz <= 0)
        return Rect::Empty;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Copies h rows of w pixels between a packed buffer and a frame of bnx
// pixels a row, at (fx, fy) inside the frame.
void krTiledFrameRows(unsigned char* packed, unsigned char* frame, int32_t w, int32_t h, int32_t fx, int32_t fy,
                      int32_t bnx, int bpp, bool toFrame)
{
    for (int32_t j = 0; j < h; ++j) {
        // Factors are widened to size_t before multiplying, so a large frame does not overflow 32
        // bits. With fx 2, fy 1, bnx 10 and four bytes a pixel, the first row starts at byte (10 +
        // 2) * 4 = 48.
        unsigned char* f = frame + (size_t(fy + j) * size_t(bnx) + size_t(fx)) * size_t(bpp);
        unsigned char* p = packed + size_t(j) * size_t(w) * size_t(bpp);
        // Reads from the tiles pass true to place packed rows in the caller's frame; writes pass
        // false to gather them from it.
        if (toFrame)
            std::memcpy(f, p, size_t(w) * size_t(bpp));
        else
            std::memcpy(p, f, size_t(w) * size_t(bpp));
    }
}

ilPixel krTiledZeroFill()
{
    const unsigned char z[4] = {0, 0, 0, 0};
    return ilPixel(ilTypeUChar, 4, z);
}

}  // namespace

void ilKRTiledImage::makeTiled(int channels)
{
    // Every count other than 1 gets four-byte pixels. Even a refused count therefore leaves a
    // store behind, which the rest of construction and later calls dereference without a check.
    if (channels == 1)
        tiled_ = new TypedImage<unsigned char>;
    else
        tiled_ = new TypedImage<krImage::Byte4>;
}

ilKRTiledImage::ilKRTiledImage() : fill_(krTiledZeroFill()), size_(0, 0, 1, 4)
{
    makeTiled(4);
    CommonInit();
}

ilKRTiledImage::ilKRTiledImage(const ilSize& size, const ilPixel& fill) : fill_(fill), size_(size)
{
    // With a refused count such as 3, nothing is reserved and the size falls back to 0 by 0 with
    // four channels, which agrees with the four-byte store made for it.
    const bool usable = size.c == 1 || size.c == 4;
    makeTiled(size.c);
    if (usable)
        tiled_->reserve(size.x, size.y);
    else
        size_ = ilSize(0, 0, 1, 4);
    CommonInit();
    if (!usable) {
        // Reported until the image is changed: a reset would find it empty.
        m_status = ilStatusBadInput;
        resetAltered();
    }
}

ilKRTiledImage::ilKRTiledImage(const ilSize& size, void* pixels) : fill_(krTiledZeroFill()), size_(size)
{
    // Three-channel (or other) pixel data would be read as four bytes a pixel.
    const bool usable = size.c == 1 || size.c == 4;
    makeTiled(size.c);
    if (usable) {
        // The fill starts with four channels; a one-channel image swaps it for a one-channel zero
        // so that fill and store agree when CommonInit applies it.
        if (size.c == 1) {
            const unsigned char z = 0;
            fill_ = ilPixel(ilTypeUChar, 1, &z);
        }
        tiled_->reserve(size.x, size.y);
        const Rect r = krTiledRect(0, 0, size.x, size.y);
        convertRectTileType(*tiled_, r, Tile::Filled, false);
        if (pixels)
            setPixelRect(*tiled_, pixels, r);
    } else {
        size_ = ilSize(0, 0, 1, 4);
    }
    CommonInit();
    if (!usable) {
        // Reported until the image is changed: a reset would find it empty.
        m_status = ilStatusBadInput;
        resetAltered();
    }
}

// The size runs from the origin to the tile's far corner, while only the tile itself is reserved:
// x 100 with nx 50 gives a width of 150. A tile that ends below zero gives 0.
ilKRTiledImage::ilKRTiledImage(const ilTile& tile, const ilPixel& fill)
    : fill_(fill), size_(std::max(0, tile.x + tile.nx), std::max(0, tile.y + tile.ny), 1, fill.nc())
{
    const bool usable = fill.nc() == 1 || fill.nc() == 4;
    makeTiled(fill.nc());
    if (usable)
        tiled_->reserve(Rect(tile));
    else
        size_ = ilSize(0, 0, 1, 4);
    CommonInit();
    if (!usable) {
        // Reported until the image is changed: a reset would find it empty.
        m_status = ilStatusBadInput;
        resetAltered();
    }
}

ilKRTiledImage::ilKRTiledImage(ilImage* other, const ilTile& tile) : fill_(krTiledZeroFill()), size_(0, 0, 1, 4)
{
    if (other) {
        // Brings the source up to date before its fill and size are read, since the channel count
        // found here picks the store's pixel type.
        other->resetCheck();
        fill_ = other->getFill();
        size_ = other->getSize();
    }
    makeTiled(size_.c);
    tiled_->reserve(Rect(tile));
    // Has to precede the copy below, so that the store already has its default colour and the
    // inherited fields are set when pixels arrive.
    CommonInit();
    if (other)
        copyTile3D(tile.x, tile.y, 0, tile.nx, tile.ny, 1, other, tile.x, tile.y, 0, nullptr, 1);
}

ilKRTiledImage::ilKRTiledImage(const ilKRTiledImage& o) : ilWQMImage(o), tiled_(o.tiled_), fill_(o.fill_), size_(o.size_)
{
}

ilKRTiledImage& ilKRTiledImage::operator=(const ilKRTiledImage& o)
{
    if (this != &o) {
        ilWQMImage::operator=(o);
        tiled_ = o.tiled_;
        fill_ = o.fill_;
        size_ = o.size_;
    }
    return *this;
}

ilKRTiledImage::~ilKRTiledImage() { tiled_.release(); }

// Needs fill_, size_ and tiled_ in place. It derives the inherited size, data type and page shape
// from them, so a constructor must settle any fallback values first.
void ilKRTiledImage::CommonInit()
{
    setFill(fill_);
    m_size = size_;
    // An empty fill has no type to offer, so bytes are assumed.
    m_dataType = fill_.isEmpty() ? ilTypeUChar : fill_.type();
    m_order = ilOrderInterleaved;
    m_colorModel = ilModelRGBA;
    m_coordSpace = ilSpaceLowerLeft;
    initColorModel(false);
    initMinMax(false);
    // Pages have the same 128 by 128 shape as tiles, which lets lockPageSet serve one page from
    // one tile.
    initPageSize(128, 128, 1, size_.c);
    setAllowed(0x7e0);
}

// Keeps three copies of the fill in step: the base class's, the store's default colour and fill_.
// Changing only one would make tiles without their own pixels disagree with what the image
// reports.
ilStatus ilKRTiledImage::setFill(const ilPixel& p)
{
    ilImage::setFill(p);
    unsigned char bytes[4] = {0, 0, 0, 0};
    const int n = p.nc() == 1 ? 1 : 4;
    // Only the low byte of each channel is kept, so 300 becomes 44. Channels the fill lacks stay
    // 0: a three-channel 10, 20, 30 gives 10, 20, 30, 0.
    for (int i = 0; i < n && i < p.nc(); ++i)
        bytes[i] = static_cast<unsigned char>(int64_t(p.getElem(i)) & 0xff);
    if (tiled_)
        tiled_->setDefaultColor(bytes);
    // CommonInit passes fill_ itself, so p may be the very object assigned to here.
    fill_ = p;
    return ilStatusOk;
}

void ilKRTiledImage::fillBytes(unsigned char out[4]) const
{
    // A one-channel store supplies one byte; clearing first leaves the other three at 0 instead of
    // undefined.
    std::memset(out, 0, 4);
    std::memcpy(out, tiled_->defaultColor(), size_t(tiled_->numBytesPixel()));
}

// Accepts a configuration only if it asks for no conversion, as the transfers copy raw bytes.
// Null, undefined and zero fields count as no demand.
bool ilKRTiledImage::configUsable(const ilConfig* c) const
{
    if (!c)
        return true;
    const int bpp = tiled_->numBytesPixel();
    if (c->type != ilTypeUndefined && c->type != ilTypeUChar)
        return false;
    // With one byte a pixel, interleaved and planar layouts are identical, so the order matters
    // only for four-byte pixels.
    if (c->order != ilOrderUndefined && c->order != ilOrderInterleaved && bpp != 1)
        return false;
    if (c->numChans != 0 && c->numChans != bpp)
        return false;
    if (c->chanOffset != 0)
        return false;
    // The channel list must be the identity: 0, 1, 2, 3 passes, while 2, 1, 0, 3 would need
    // reordering and is refused.
    for (int i = 0; c->chanList && i < bpp; ++i)
        if (c->chanList[i] != i)
            return false;
    return true;
}

// ---------------------------------------------------------------- transfers

ilStatus ilKRTiledImage::getSubTile3D(int32_t x, int32_t y, int32_t, int32_t nx, int32_t ny, int32_t nz, void* data,
                                      int32_t bx, int32_t by, int32_t, int32_t bnx, int32_t bny, int32_t,
                                      const ilConfig* config)
{
    if (!configUsable(config))
        return ilStatusUnsupported;
    const int bpp = tiled_->numBytesPixel();
    // When region and frame coincide, the caller's buffer is already packed and can be read into
    // directly, without a temporary.
    if (nx == bnx && ny == bny && x == bx && y == by) {
        if (nx > 0 && ny > 0 && nz > 0)
            getPixelRect(*tiled_, data, krTiledRect(x, y, nx, ny));
        return ilStatusOk;
    }
    // Only the overlap is delivered; buffer pixels outside it keep their old values, and no
    // overlap at all is still a success.
    const Rect c = krTiledFrameClip(x, y, nx, ny, nz, bx, by, bnx, bny);
    if (c.empty())
        return ilStatusOk;
    // The temporary holds just the overlap. A 30 by 40 region in a 256 by 256 frame needs 30 * 40
    // * 4 = 4800 bytes at four bytes a pixel, which are then spread row by row over the wider
    // frame.
    std::vector<unsigned char> tmp(size_t(c.nx) * size_t(c.ny) * size_t(bpp));
    getPixelRect(*tiled_, tmp.data(), c);
    krTiledFrameRows(tmp.data(), static_cast<unsigned char*>(data), c.nx, c.ny, c.x - bx, c.y - by, bnx, bpp, true);
    return ilStatusOk;
}

ilStatus ilKRTiledImage::setSubTile3D(int32_t x, int32_t y, int32_t, int32_t nx, int32_t ny, int32_t nz, void* data,
                                      int32_t bx, int32_t by, int32_t, int32_t bnx, int32_t bny, int32_t,
                                      const ilConfig* config)
{
    if (!configUsable(config))
        return ilStatusUnsupported;
    const int bpp = tiled_->numBytesPixel();
    const Rect r = krTiledFrameClip(x, y, nx, ny, nz, bx, by, bnx, bny);
    if (r.empty())
        return ilStatusOk;
    // Tiles must hold individual pixels before any are written. This comes after the clip, so
    // tiles that receive nothing are not converted.
    convertRectTileType(*tiled_, r, Tile::Filled, true);
    // Comparing sizes is enough: r was clipped to the frame, so equal width and height also mean
    // an equal origin.
    if (r.nx == bnx && r.ny == bny) {
        setPixelRect(*tiled_, data, r);
        return ilStatusOk;
    }
    // Only the region's part of a larger buffer frame is written.
    std::vector<unsigned char> tmp(size_t(r.nx) * size_t(r.ny) * size_t(bpp));
    krTiledFrameRows(tmp.data(), static_cast<unsigned char*>(data), r.nx, r.ny, r.x - bx, r.y - by, bnx, bpp, false);
    setPixelRect(*tiled_, tmp.data(), r);
    return ilStatusOk;
}

ilStatus ilKRTiledImage::fillTile3D(int32_t x, int32_t y, int32_t, int32_t nx, int32_t ny, int32_t nz,
                                    const void* value, const ilConfig* config, const ilTile* skip)
{
    if (nx <= 0 || ny <= 0 || nz <= 0 || !value)
        return ilStatusOk;
    if (!configUsable(config))
        return ilStatusUnsupported;
    // Shared by the plain fill and the fill with a hole, so each rectangle is converted and then
    // coloured in the same order.
    auto fillOne = [&](const ilTile& t) {
        const Rect r = krTiledRect(t.x, t.y, t.nx, t.ny);
        convertRectTileType(*tiled_, r, Tile::Solid, true);
        fillPixelRect(*tiled_, value, r);
    };
    const ilTile whole(x, y, 0, nx, ny, 1);
    if (!skip) {
        fillOne(whole);
        return ilStatusOk;
    }
    // The skipped tile is moved to plane 0 with depth 1 to match the flattened region; otherwise a
    // different z could keep the two from overlapping.
    ilTile keep = *skip;
    keep.z = 0;
    keep.nz = 1;
    // Walks the pieces of the region that lie outside the skipped tile. For a 100 by 100 region
    // with a 50 by 50 hole inside it, the pieces cover 10000 - 2500 = 7500 pixels.
    ilTileComposeIter parts(whole, keep, ilComposeAOutB);
    while (parts.more())
        fillOne(parts.tile);
    return ilStatusOk;
}

ilStatus ilKRTiledImage::copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                     ilImage* other, int32_t ox, int32_t oy, int32_t oz, const ilConfig* config,
                                     int fromOther)
{
    if (nx <= 0 || ny <= 0 || nz <= 0 || !other)
        return ilStatusOk;
    const int bpp = tiled_->numBytesPixel();
    other->resetCheck();
    // Copies move raw pixels: both sides need the same pixel layout.
    if (other->getDataType() != ilTypeUChar || other->getNumChans() != bpp)
        return ilStatusModelMismatch;
    unsigned char fb[4];
    fillBytes(fb);
    if (fromOther) {
        const Rect region = krTiledRect(x, y, nx, ny);
        ilSmartImage* smart = ilSmartImage::As_ilSmartImage(other);
        // The page-by-tile route pairs a page with the tile at the same coordinates, so it works
        // only without an offset. A shifted copy takes the buffered route below.
        if (smart && ox == x && oy == y) {
            const ilStatus s = copyFromSmartImage(smart, ilTile(x, y, 0, nx, ny, 1));
            compactRect(*tiled_, region, fb);
            return s;
        }
        convertRectTileType(*tiled_, region, Tile::Filled, true);
        // Working in blocks caps the temporary at 512 * 512 * 4 bytes, 1 MiB, whatever the
        // region's size. A width of 1000 is done as 512 and then 488.
        const int32_t B = 512;
        std::vector<unsigned char> buf(size_t(B) * size_t(B) * size_t(bpp));
        ilStatus first = ilStatusOk;
        for (int32_t dy = 0; dy < ny; dy += B)
            for (int32_t dx = 0; dx < nx; dx += B) {
                const int32_t w = std::min(B, nx - dx), h = std::min(B, ny - dy);
                const ilStatus s = other->getSubTile3D(ox + dx, oy + dy, oz, w, h, nz, buf.data(), ox + dx, oy + dy,
                                                       oz, w, h, nz, nullptr);
                if (s != ilStatusOk && first == ilStatusOk)
                    first = s;
                setPixelRect(*tiled_, buf.data(), krTiledRect(x + dx, y + dy, w, h));
            }
        compactRect(*tiled_, region, fb);
        return first;
    }
    // With fromOther zero the direction turns round: (x, y) is read from the tiles and (ox, oy) is
    // written in the other image.
    ilPixel f;
    f = fill_;
    other->fillTile3D(ox, oy, oz, nx, ny, nz, f.elems(), nullptr);
    std::vector<unsigned char> buf(size_t(nx) * size_t(ny) * size_t(bpp));
    getPixelRect(*tiled_, buf.data(), krTiledRect(x, y, nx, ny));
    (void)z;
    return other->setSubTile3D(ox, oy, oz, nx, ny, nz, buf.data(), ox, oy, oz, nx, ny, nz, nullptr);
}

// ---------------------------------------------------------------- pages

ilStatus ilKRTiledImage::lockPageSet(ilLockRequest* requests, int, int32_t count)
{
    resetCheck();
    TileContainer& c = tiled_->tileContainer();
    for (int32_t i = 0; i < count; ++i) {
        ilLockRequest& r = requests[i];
        // Any pixel inside a tile selects that tile: (300, 130) falls in tile (2, 1), whose page
        // begins at (256, 128).
        const Pos tp = Image::pixelSpcToTileSpc(Pos(r.x, r.y));
        TileNode* node = c.getTileNode(tp);
        // A position without a tile fails only its own request. The call as a whole still returns
        // ilStatusOk, so callers have to look at each request's status.
        if (!node) {
            r.page = nullptr;
            r.status = ilStatusBadIndex;
            continue;
        }
        TileNodeWriter w(node);
        // The page is given the tile's own pixel pointer, so the tile must hold real pixels before
        // rawData is taken.
        w->convertTileType(Tile::Filled, *tiled_, true);
        r.page = new ilPage(tp.x * 128, tp.y * 128, 0, tiled_->numBytesPixel(), w->rawData());
        r.status = ilStatusOk;
    }
    return ilStatusOk;
}

void ilKRTiledImage::unlockPageSet(ilLockRequest* requests, int32_t count)
{
    // Frees the page objects that lockPageSet allocated, not the tile pixels they refer to. Failed
    // requests hold null, for which delete does nothing, and clearing the pointer keeps a repeated
    // unlock from deleting twice.
    for (int32_t i = 0; i < count; ++i) {
        delete requests[i].page;
        requests[i].page = nullptr;
    }
}

// ---------------------------------------------------------------- paged images

ilStatus ilKRTiledImage::copyFromSmartImage(ilSmartImage* smart, const ilTile& tile)
{
    // Reserves the full requested tile before any clipping, so the store covers it even if the
    // paged image is null or holds less.
    tiled_->reserve(Rect(tile));
    if (!smart)
        return ilStatusOk;
    const int bpp = tiled_->numBytesPixel();
    if (smart->GetSmartImage()->GetPixelSize() != bpp)
        return ilStatusNotAllowed;
    const ilTile region(smart->getBounds(), tile);
    if (region.nx <= 0 || region.ny <= 0 || region.nz <= 0)
        return ilStatusOk;
    // Widens the region to whole pages so the loops step on page origins: x 100 to 200 becomes 0
    // to 256, two columns.
    ilTile pages = region;
    SnapOutTile(pages);
    TileContainer& c = tiled_->tileContainer();
    for (int32_t py = pages.y; py < pages.y + pages.ny; py += 128)
        for (int32_t px = pages.x; px < pages.x + pages.nx; px += 128) {
            SmartImgPage* page = smart->FindPageFromOrigin(px, py, 0);
            TileNode* node = c.getTileNode(Image::pixelSpcToTileSpc(Pos(px, py)));
            if (!node)
                continue;
            TileNodeWriter w(node);
            // The part of this page that is wanted. For a region from x 100 to 200, the page at 0
            // gives 28 columns starting at 100 and the page at 128 gives 72.
            const ilTile p(region, ilTile(px, py, 0, 128, 128, 1));
            if (page)
                page->WalkPage(nullptr);
            const bool whole = p.nx == 128 && p.ny == 128;
            // Without page content, a tile is emptied only if the region covers it completely; a
            // partly covered tile is left as it was.
            if (!page || page->IsNull()) {
                if (whole)
                    w->convertTileType(Tile::Empty, *tiled_, false);
                continue;
            }
            if (page->IsSolidFilled()) {
                const unsigned v = page->GetFillValue();
                if (whole) {
                    // A single-colour page stays a single-colour tile when fully covered. Partial
                    // cover needs individual pixels, because the rest of the tile may differ.
                    w->convertTileType(Tile::Solid, *tiled_, false);
                    w->setColor(&v, *tiled_);
                } else {
                    w->convertTileType(Tile::Filled, *tiled_, true);
                    w->setColor(&v, Rect(p.x - px, p.y - py, p.nx, p.ny), *tiled_);
                }
                continue;
            }
            page->Realize(RealizeRead);
            const unsigned char* src = static_cast<const unsigned char*>(page->GetDataPtr());
            if (!src)
                continue;
            if (whole) {
                w->convertTileType(Tile::Filled, *tiled_, false);
                // 16384 is 128 * 128, a full tile of pixels. One block copy suffices because page
                // and tile share the same row layout.
                std::memcpy(w->rawData(), src, size_t(bpp) * 16384);
            } else {
                w->convertTileType(Tile::Filled, *tiled_, true);
                // The source pointer is advanced to the part's first pixel, while the stride stays
                // a full page row, 128 * bpp. A part starting at column 100 of row 0 begins at
                // byte 400 with four-byte pixels.
                w->setRect(src + (size_t(p.y - py) * 128 + size_t(p.x - px)) * size_t(bpp), 128 * bpp,
                           Rect(p.x - px, p.y - py, p.nx, p.ny), *tiled_);
            }
        }
    // The size only grows, measured from the origin: a width of 200 with a region ending at 300
    // becomes 300. size_ follows so that both records agree.
    m_size.x = std::max(m_size.x, region.x + region.nx);
    m_size.y = std::max(m_size.y, region.y + region.ny);
    size_ = m_size;
    return ilStatusOk;
}

ilStatus ilKRTiledImage::copyToSmartImage(ilSmartImage* smart, const ilTile& tile)
{
    if (!smart)
        return ilStatusOk;
    // Pixels move by the tiles' own size; a paged image of another pixel
    // size would be over- or under-read.
    const int bpp = tiled_->numBytesPixel();
    if (smart->GetSmartImage()->GetPixelSize() != bpp)
        return ilStatusNotAllowed;
    smart->AddToBounds_(tile);
    if (tile.nx <= 0 || tile.ny <= 0 || tile.nz <= 0)
        return ilStatusOk;
    ilTile pages = tile;
    SnapOutTile(pages);
    const TileContainer& c = static_cast<const Image&>(*tiled_).tileContainer();
    for (int32_t py = pages.y; py < pages.y + pages.ny; py += 128)
        for (int32_t px = pages.x; px < pages.x + pages.nx; px += 128) {
            SmartImgPage* page = smart->FindPageFromOrigin(px, py, 1);
            if (!page)
                continue;
            const TileNode* n = c.getTileNode(Image::pixelSpcToTileSpc(Pos(px, py)));
            TileNodeReader r(n);
            const ilTile p(tile, ilTile(px, py, 0, 128, 128, 1));
            const bool whole = p.nx == 128 && p.ny == 128;
            unsigned colour = 0;
            // A position with no tile reads as the default colour, so gaps in the store are still
            // written out to the paged image.
            const void* cp = n ? n->getColor(*tiled_) : tiled_->defaultColor();
            std::memcpy(&colour, cp, size_t(bpp));
            const bool filled = n && n->isFilled();
            // A fully covered page is either replaced by the tile's pixels or reduced to one
            // colour, which avoids writing 16384 equal pixels.
            if (whole) {
                if (filled) {
                    page->Realize(RealizeReplace);
                    if (void* d = page->GetDataPtr())
                        std::memcpy(d, n->rawData(), size_t(bpp) * 16384);
                } else {
                    page->MakeFilled(colour, bpp);
                }
                continue;
            }
            page->Realize(RealizeWrite);
            unsigned char* d = static_cast<unsigned char*>(page->GetDataPtr());
            if (!d)
                continue;
            // Page and tile grids line up, so the same row and column offset serves both source
            // and destination. Only the covered columns of each row are touched.
            for (int32_t yy = p.y; yy < p.y + p.ny; ++yy) {
                unsigned char* row = d + (size_t(yy - py) * 128 + size_t(p.x - px)) * size_t(bpp);
                if (filled) {
                    const unsigned char* s = static_cast<const unsigned char*>(n->rawData()) +
                                             (size_t(yy - py) * 128 + size_t(p.x - px)) * size_t(bpp);
                    std::memcpy(row, s, size_t(p.nx) * size_t(bpp));
                } else {
                    // A tile without individual pixels has nothing to copy from, so its colour is
                    // repeated bpp bytes at a time across the covered part.
                    for (int32_t xx = 0; xx < p.nx; ++xx)
                        std::memcpy(row + size_t(xx) * size_t(bpp), &colour, size_t(bpp));
                }
            }
        }
    return ilStatusOk;
}
