/*
 * Moves pixels between packed buffers and a sparse grid of 128 x 128 tiles. The region functions
 * walk the tiles under a rectangle with an iterator, open a guard on each slot, and project the
 * rectangle into that tile; the node then passes the work to its tile or falls back on the image's
 * default colour. Opening a write guard is what separates a shared tile, so it comes before any
 * use of the tile's data. Filling and storing leave a tile's kind alone, so convertRectTileType
 * has to run first where slots are empty or solid. Changing the bounds replaces the slot array, so
 * guards must be gone by then.
 */
#include "RasterEngine/PagedImages/TiledImage.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "RasterEngine/ImageGraph/ilTypes.h"

namespace krTiledImage {

const Pos Pos::Zero(0, 0);
const Pos Pos::Unit(1, 1);
const Rect Rect::Empty(0, 0, 0, 0);
const Rect Rect::Unit(0, 0, 1, 1);
// One whole tile in data space. Comparing a projected rectangle with it tells whether a tile is
// covered completely.
const Rect Image::TileRect(0, 0, 128, 128);

Rect::Rect(const ilTile& t) : x(t.x), y(t.y), nx(t.nx), ny(t.ny) {}

Rect intersectRect(const Rect& a, const Rect& b)
{
    if (a.empty() || b.empty())
        return Rect::Empty;
    // The far edges are summed in 64 bits because x + nx can pass the int32_t limit. Narrowing the
    // result is lossless, since the overlap is no larger than either input.
    const int64_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int64_t x1 = std::min(int64_t(a.x) + a.nx, int64_t(b.x) + b.nx);
    const int64_t y1 = std::min(int64_t(a.y) + a.ny, int64_t(b.y) + b.ny);
    // Edges are half-open, so rectangles that merely touch, such as x 0..9 and x 10..19, give
    // Empty.
    if (x0 < x1 && y0 < y1)
        return Rect(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
    return Rect::Empty;
}

Rect unionRect(const Rect& a, const Rect& b)
{
    // An empty operand is ignored, so its position does not stretch the result. Otherwise gaps are
    // covered too: (0,0,10,10) with (20,0,5,5) gives (0,0,25,10).
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void FillBuffer(void* dst, int stride, int nx, int ny, const void* pixel, int bpp)
{
    if (nx <= 0 || ny <= 0)
        return;
    // One row is assembled first and then copied ny times. Bytes between the end of a row and the
    // next stride stay as they were.
    const size_t rowBytes = size_t(nx) * size_t(bpp);
    std::unique_ptr<unsigned char[]> row(new unsigned char[rowBytes]);
    for (int i = 0; i < nx; ++i)
        std::memcpy(row.get() + size_t(i) * size_t(bpp), pixel, size_t(bpp));
    unsigned char* d = static_cast<unsigned char*>(dst);
    for (int j = 0; j < ny; ++j, d += stride)
        std::memcpy(d, row.get(), rowBytes);
}

bool isSolidBuffer(const void* src, int stride, int nx, int ny, const void* pixel, int bpp)
{
    // An area without pixels counts as solid.
    if (nx <= 0 || ny <= 0)
        return true;
    const size_t rowBytes = size_t(nx) * size_t(bpp);
    std::unique_ptr<unsigned char[]> row(new unsigned char[rowBytes]);
    for (int i = 0; i < nx; ++i)
        std::memcpy(row.get() + size_t(i) * size_t(bpp), pixel, size_t(bpp));
    // Comparison is bytewise and stops at the first row that differs. pixel may point into src
    // itself, which compactRect uses to ask whether a tile is uniform.
    const unsigned char* s = static_cast<const unsigned char*>(src);
    for (int j = 0; j < ny; ++j, s += stride)
        if (std::memcmp(s, row.get(), rowBytes) != 0)
            return false;
    return true;
}

// ---------------------------------------------------------------- memory

MemoryManager::MemoryManager(bool) {}
MemoryManager::~MemoryManager() = default;
// The bytes are uninitialised, and a failed allocation throws instead of returning null.
unsigned char* MemoryManager::allocate(unsigned size) { return new unsigned char[size]; }

MemoryManager& MemoryManager::instance()
{
    static MemoryManager manager(true);
    return manager;
}

// ---------------------------------------------------------------- tiles

void Tile::setColor(const void* pixel)
{
    const int p = numBytesPixel();
    // A solid tile stores a single value, so writing the 128 x 128 block would run past its
    // storage.
    if (isSolid())
        std::memcpy(rawData(), pixel, size_t(p));
    else
        FillBuffer(rawData(), numBytesScanline(), 128, 128, pixel, p);
}

// For pixel data only, and d must lie inside the tile, as nothing is clipped here. The start is p
// * (128 * d.y + d.x): with p = 4 and d at (4, 2) that is byte 1040.
void Tile::setColor(const void* pixel, const Rect& d)
{
    const int p = numBytesPixel();
    FillBuffer(static_cast<unsigned char*>(rawData()) + size_t(p) * size_t(128 * d.y + d.x), numBytesScanline(),
               d.nx, d.ny, pixel, p);
}

// src addresses the pixel that lands on d's top left corner, not the start of a tile-sized buffer,
// so callers apply their own offset first.
void Tile::setRect(const void* src, int stride, const Rect& d)
{
    const int p = numBytesPixel();
    unsigned char* t = static_cast<unsigned char*>(rawData());
    // With a full tile and no gap between rows both sides are contiguous, and one copy of 128 *
    // 128 pixels replaces the row loop.
    if (d == Image::TileRect && stride == 128 * p) {
        std::memcpy(t, src, size_t(16384) * size_t(p));
        return;
    }
    const unsigned char* s = static_cast<const unsigned char*>(src);
    t += size_t(p) * size_t(128 * d.y + d.x);
    for (int j = 0; j < d.ny; ++j, s += stride, t += 128 * p)
        std::memcpy(t, s, size_t(d.nx) * size_t(p));
}

void Tile::getRectFilled(void* dst, int stride, const Rect& d) const
{
    const int p = numBytesPixel();
    const unsigned char* t = static_cast<const unsigned char*>(rawData());
    if (d == Image::TileRect && stride == 128 * p) {
        std::memcpy(dst, t, size_t(16384) * size_t(p));
        return;
    }
    unsigned char* o = static_cast<unsigned char*>(dst);
    t += size_t(p) * size_t(128 * d.y + d.x);
    for (int j = 0; j < d.ny; ++j, o += stride, t += 128 * p)
        std::memcpy(o, t, size_t(d.nx) * size_t(p));
}

// A solid tile has no rows to copy, so its one colour is spread over the destination.
void Tile::getRect(void* dst, int stride, const Rect& d) const
{
    if (isFilled())
        getRectFilled(dst, stride, d);
    else
        FillBuffer(dst, stride, d.nx, d.ny, rawData(), numBytesPixel());
}

// ---------------------------------------------------------------- nodes

void* TileNode::getColor(Image& image) { return isSolid() ? tile_->rawData() : image.defaultColor(); }

const void* TileNode::getColor(const Image& image) const
{
    return isSolid() ? static_cast<const Tile*>(tile_.get())->rawData() : image.defaultColor();
}

// The setters need a tile in the slot; an empty one has to go through convertTileType first.
void TileNode::setColor(const void* pixel, Image&) { tile_->setColor(pixel); }
void TileNode::setColor(const void* pixel, const Rect& d, Image&) { tile_->setColor(pixel, d); }

void TileNode::getRect(void* dst, int stride, const Rect& d, const Image& image) const
{
    if (tile_)
        static_cast<const Tile*>(tile_.get())->getRect(dst, stride, d);
    else
        FillBuffer(dst, stride, d.nx, d.ny, image.defaultColor(), image.numBytesPixel());
}

void TileNode::setRect(const void* src, int stride, const Rect& d, Image&) { tile_->setRect(src, stride, d); }

void TileNode::saveTileType(const kr::Reference<Tile>& t)
{
    // The flag bit is set just for pixel data. Solid and empty both clear it, and tileType() tells
    // them apart by the null pointer.
    if (t && !t->isSolid())
        flagSetFilled();
    else
        flagSetEmpty();
}

void TileNode::convertTileType(int kind, Image& image, bool preserve)
{
    const int cur = tileType();
    if (cur == kind)
        return;
    // Nothing is carried over here. A filled source loses its pixels even with preserve set, as
    // neither solid nor empty can hold them. A new filled tile starts with undefined contents, a
    // new solid one with zero bytes.
    if (!preserve || cur == Tile::Filled || kind == Tile::Empty) {
        tile_ = createTile(kind);
        saveTileType(tile_);
        return;
    }
    // The slot showed the default colour while empty, so the new tile is filled with it to keep
    // its look.
    if (cur == Tile::Empty) {
        tile_ = createTile(kind);
        saveTileType(tile_);
        if (tile_)
            tile_->setColor(image.defaultColor());
        return;
    }
    // Solid to pixel data: the old colour fills the new block.
    kr::Reference<Tile> old = tile_;
    // This assignment drops the slot's reference to the solid tile; old keeps it alive until its
    // colour has been read.
    tile_ = createTile(kind);
    saveTileType(tile_);
    if (tile_)
        tile_->setColor(old->rawData());
}

Rect TileNode::pixelSpcToDataSpc(const Rect& r, const Pos& t) { return Rect(r.x - 128 * t.x, r.y - 128 * t.y, r.nx, r.ny); }

// The part of r inside tile t, relative to that tile. For r = (100,0,60,10), tile 0 gives
// (100,0,28,10) and tile 1 gives (0,0,32,10).
Rect TileNode::projectOntoDataSpc(const Rect& r, const Pos& t)
{
    return intersectRect(Image::TileRect, pixelSpcToDataSpc(r, t));
}

// Same part and size as projectOntoDataSpc, but in image coordinates: tile 1 of that example gives
// (128,0,32,10). Callers use it to find the offset in their own buffer.
Rect TileNode::projectOntoPixelSpc(const Rect& r, const Pos& t)
{
    return intersectRect(r, Rect(128 * t.x, 128 * t.y, 128, 128));
}

void TileNode::readBegin() const
{
    if (tile_)
        tile_->map(false);
}

void TileNode::readEnd() const
{
    if (tile_)
        tile_->unmap(false);
}

void TileNode::writeBegin()
{
    if (!tile_)
        return;
    // A sole holder can write in place, without a copy.
    if (tile_->refs() <= 1) {
        tile_->map(true);
        return;
    }
    // Shared: this slot gets a private copy, the other holders keep the old tile.
    kr::Reference<Tile> old = tile_;
    old->map(true);
    // The copy has the same kind, so numBytesData() fits both tiles and the node's flag stays
    // right.
    kr::Reference<Tile> fresh = createTile(old->type());
    std::memcpy(fresh->rawData(), old->rawData(), size_t(old->numBytesData()));
    old->unmap(true);
    tile_ = fresh;
}

void TileNode::writeEnd()
{
    if (tile_)
        tile_->unmap(true);
}

// ---------------------------------------------------------------- container

TileNode* TileContainer::getTileNode(const Pos& p)
{
    if (!tileSpcBnds_.contain(p))
        return nullptr;
    // Slots lie row by row from the corner of the bounds. With bounds (-1,0,3,2), position (1,1)
    // is slot 1 * 3 + 2 = 5, the last one.
    return tileNode((p.y - tileSpcBnds_.y) * tileSpcBnds_.nx + (p.x - tileSpcBnds_.x));
}

const TileNode* TileContainer::getTileNode(const Pos& p) const
{
    if (!tileSpcBnds_.contain(p))
        return nullptr;
    return tileNode((p.y - tileSpcBnds_.y) * tileSpcBnds_.nx + (p.x - tileSpcBnds_.x));
}

template <class T>
void TypedTileContainer<T>::reserve(const Rect& pixelRect)
{
    Rect t = Image::pixelSpcToTileSpc(pixelRect);
    // A rectangle of negative size can map to a negative tile count, which becomes zero here.
    if (t.nx < 0)
        t.nx = 0;
    if (t.ny < 0)
        t.ny = 0;
    const Rect old = tileSpcBnds_;
    // Unchanged bounds leave the slots in place, so node pointers stay valid; past this point they
    // do not.
    if (t == old && nodes_.size() == size_t(t.area()))
        return;
    std::vector<TypedTileNode<T>> fresh(size_t(t.area()));
    const Rect keep = intersectRect(old, t);
    for (int32_t y = keep.y; y < keep.y + keep.ny; ++y)
        for (int32_t x = keep.x; x < keep.x + keep.nx; ++x) {
            // The same tile position has a different index in each array, because both the corner
            // and the row length may change.
            const size_t from = size_t(y - old.y) * size_t(old.nx) + size_t(x - old.x);
            const size_t to = size_t(y - t.y) * size_t(t.nx) + size_t(x - t.x);
            if (from < nodes_.size())
                fresh[to] = nodes_[from];
        }
    nodes_.swap(fresh);
    tileSpcBnds_ = t;
}

// ---------------------------------------------------------------- images

Pos Image::pixelSpcToTileSpc(const Pos& p)
{
    // Rounds down, where plain division rounds towards zero: -1 and -128 give -1, and -129 gives
    // -2.
    auto f = [](int32_t a) { return a >= 0 ? a / 128 : (a + 1) / 128 - 1; };
    return Pos(f(p.x), f(p.y));
}

Rect Image::pixelSpcToTileSpc(const Rect& r)
{
    const Pos a = pixelSpcToTileSpc(r.c1()), b = pixelSpcToTileSpc(r.c2());
    return Rect(a.x, a.y, b.x - a.x + 1, b.y - a.y + 1);
}

template <class T>
void TypedImage<T>::swap(Image& other)
{
    // The cast is unchecked: other must hold the same element type.
    TypedImage<T>& o = static_cast<TypedImage<T>&>(other);
    swapBase(o);
    std::swap(default_, o.default_);
    container_.swapNodes(o.container_);
}

template <class T>
void TypedImage<T>::setDefaultColor(const void* pixel)
{
    // Changes the look of all empty slots at once, without touching a tile.
    std::memcpy(&default_, pixel, sizeof(T));
}

// The member bodies above are visible only in this source, so a further element type needs its
// lines here and the matching extern ones in the header.
template class TypedTileContainer<krImage::Byte4>;
template class TypedTileContainer<unsigned char>;
template class TypedImage<krImage::Byte4>;
template class TypedImage<unsigned char>;
template class TypedTileIteratorRect<ConstType>;
template class TypedTileIteratorRect<Type>;

// ---------------------------------------------------------------- access

PixelReader::PixelReader(const Image* image, const Rect& accessRect) : image_(image), accessRect_(Rect::Empty)
{
    setAccessRect(accessRect);
}

// Guards cover every tile of the access rectangle, null ones outside the
// image's tile bounds, so that the index arithmetic always lands.
template <class Guard, class Container>
static void tiledAccessGuards(const Rect& r, Container& c, std::vector<Guard>& guards, int& cols, int& rows,
                              int32_t& ox, int32_t& oy)
{
    // Destroying the old guards calls into their nodes, which must still exist at this point.
    guards.clear();
    const Rect t = Image::pixelSpcToTileSpc(r);
    // The test is on r, not t: a rectangle of width 0 at x = 5 still maps to one tile column.
    cols = r.empty() ? 0 : t.nx;
    rows = r.empty() ? 0 : t.ny;
    // The origin is the corner of the first tile, at or before r's own corner. For r.x = -5 it is
    // -128.
    ox = t.x * 128;
    oy = t.y * 128;
    if (r.empty())
        return;
    // With room set aside, guards are built in place and not copied as the vector grows, so each
    // begin meets one end.
    guards.reserve(size_t(t.area()));
    for (int32_t y = t.y; y < t.y + t.ny; ++y)
        for (int32_t x = t.x; x < t.x + t.nx; ++x)
            guards.emplace_back(c.getTileNode(Pos(x, y)));
}

void PixelReader::setAccessRect(const Rect& r)
{
    accessRect_ = r;
    tiledAccessGuards(r, image_->tileContainer(), guards_, numTileColumns_, numTileRows_, originX_, originY_);
}

PixelWriter::PixelWriter(Image* image, const Rect& accessRect) : image_(image), accessRect_(Rect::Empty)
{
    setAccessRect(accessRect);
}

void PixelWriter::setAccessRect(const Rect& r)
{
    accessRect_ = r;
    // The guards point into the slot array, which reserve may replace, so they are closed first.
    guards_.clear();
    // This makes r the image's bounds: tiles outside the tile positions of r are dropped, and
    // every position inside gets a slot.
    image_->reserve(r);
    tiledAccessGuards(r, image_->tileContainer(), guards_, numTileColumns_, numTileRows_, originX_, originY_);
}

void convertRectTileType(Image& image, const Rect& r, int kind, bool preserve)
{
    for (TypedTileIteratorRect<Type> it(image, r); it.valid(); it.advance()) {
        TileNodeWriter w(it.getTileNode());
        int k = kind;
        // A partly covered tile must keep its other pixels apart from r's, so it becomes pixel
        // data. For r = (0,0,200,128) and kind Solid, tile 0 turns solid and tile 1, covered for
        // 72 columns, turns filled.
        if (kind != Tile::Filled && it.isBorder() && it.projectOntoDataSpc() != Image::TileRect)
            k = Tile::Filled;
        w->convertTileType(k, image, preserve);
    }
}

void fillPixelRect(Image& image, const void* pixel, const Rect& r)
{
    for (TypedTileIteratorRect<Type> it(image, r); it.valid(); it.advance()) {
        TileNodeWriter w(it.getTileNode());
        const Rect d = it.projectOntoDataSpc();
        // Empty tiles and partly covered solid ones are skipped. After convertRectTileType over
        // the same r with Solid or Filled, none are left to skip.
        if (w->isFilled())
            w->setColor(pixel, d, image);
        else if (w->isSolid() && d == Image::TileRect)
            w->setColor(pixel, image);
    }
}

void setPixelRect(Image& image, const void* src, const Rect& r)
{
    const int p = image.numBytesPixel();
    const int stride = r.nx * p;
    for (TypedTileIteratorRect<Type> it(image, r); it.valid(); it.advance()) {
        TileNodeWriter w(it.getTileNode());
        // Only pixel data can take varying values; other kinds are left as they are.
        if (!w->isFilled())
            continue;
        const Rect px = it.projectOntoPixelSpc();
        // src is packed to r's width. With r = (100,0,60,10) and 4-byte pixels, tile 1 starts at x
        // = 128, that is 28 * 4 = 112 bytes into the row.
        const unsigned char* s = static_cast<const unsigned char*>(src) + size_t(px.y - r.y) * size_t(stride) +
                                 size_t(px.x - r.x) * size_t(p);
        w->setRect(s, stride, it.projectOntoDataSpc(), image);
    }
}

void getPixelRect(const Image& image, void* dst, const Rect& r)
{
    const int p = image.numBytesPixel();
    const int stride = r.nx * p;
    // Parts of r outside the image's tile bounds are not visited, so those bytes of dst keep their
    // old values.
    for (TypedTileIteratorRect<ConstType> it(image, r); it.valid(); it.advance()) {
        TileNodeReader g(it.getTileNode());
        const Rect px = it.projectOntoPixelSpc();
        unsigned char* d = static_cast<unsigned char*>(dst) + size_t(px.y - r.y) * size_t(stride) +
                           size_t(px.x - r.x) * size_t(p);
        g->getRect(d, stride, it.projectOntoDataSpc(), image);
    }
}

void compactRect(Image& image, const Rect& r, const void* pixel)
{
    const int p = image.numBytesPixel();
    for (TypedTileIteratorRect<Type> it(image, r); it.valid(); it.advance()) {
        TileNodeWriter w(it.getTileNode());
        if (!w->isFilled())
            continue;
        const unsigned char* data = static_cast<const unsigned char*>(w->rawData());
        // The whole tile is tested even if r covers a part of it. An emptied tile shows the
        // default colour, so the look holds when pixel equals that colour.
        if (isSolidBuffer(data, 128 * p, 128, 128, pixel, p)) {
            w->convertTileType(Tile::Empty, image, false);
        } else if (isSolidBuffer(data, 128 * p, 128, 128, data, p)) {
            // The colour is saved first because the conversion releases the tile that data points
            // into. The buffer limits pixels to 4 bytes.
            unsigned char first[4];
            std::memcpy(first, data, size_t(p));
            w->convertTileType(Tile::Solid, image, false);
            w->setColor(first, image);
        }
    }
}

void GetInfo(const Image& image, int& filled, int& solid, int& empty)
{
    filled = solid = empty = 0;
    // Counts the slots under the image's bounds, so the three numbers add up to the tiles visited.
    for (TypedTileIteratorRect<ConstType> it(image, image.bnds()); it.valid(); it.advance()) {
        TileNodeReader g(it.getTileNode());
        switch (g->tileType()) {
        case Tile::Filled:
            ++filled;
            break;
        case Tile::Solid:
            ++solid;
            break;
        default:
            ++empty;
            break;
        }
    }
}

}  // namespace krTiledImage
