// Tiled images: a pixel rectangle cut into 128 x 128 tiles, each absent (the
// image's default colour), one solid colour, or a block of pixel data.
// Tiles are shared between slots by reference count and copied on the first
// write; guards, iterators and pixel readers are the only ways in.
//
// Counts are not atomic: an image and its tiles belong to one thread, except
// that disjoint tiles of unshared slots may be worked on by several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "RasterImage/Image.h"
#include "pixelforge_export.h"

// A declaration is enough for the Rect constructor below, which is defined in the source file
// where the type's members are needed.
template <class T>
struct ilTileT;

namespace krTiledImage {

// A position in pixels or in tiles; the type does not say which, so the caller has to keep track.
// Default construction leaves both values unset.
struct PIXELFORGE_API Pos {
    int32_t x, y;
    Pos() = default;
    Pos(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    bool operator==(const Pos& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Pos& o) const { return !(*this == o); }
    static const Pos Zero;
    static const Pos Unit;
};

// A corner and a size, in pixels or tiles. A size of zero or less means empty, and default
// construction leaves all four values unset.
struct PIXELFORGE_API Rect {
    int32_t x, y, nx, ny;
    Rect() = default;
    Rect(int32_t x_, int32_t y_, int32_t nx_, int32_t ny_) : x(x_), y(y_), nx(nx_), ny(ny_) {}
    Rect(const Rect&) = default;
    Rect& operator=(const Rect&) = default;
    // Both corners are inside the rectangle: (0,0) and (127,127) give 128 x 128.
    Rect(const Pos& c1, const Pos& c2) : x(c1.x), y(c1.y), nx(c2.x - c1.x + 1), ny(c2.y - c1.y + 1) {}
    explicit Rect(const ilTileT<int32_t>& tile);

    Pos c1() const { return Pos(x, y); }
    // The last position inside, not one past it. For a width of 0 it lies one to the left of c1().
    Pos c2() const { return Pos(x + nx - 1, y + ny - 1); }
    bool empty() const { return nx <= 0 || ny <= 0; }
    // Computed in 64 bits, as the product of two int32_t sizes can exceed 32.
    int64_t area() const { return empty() ? 0 : int64_t(nx) * ny; }
    void swap(Rect& o)
    {
        Rect t = *this;
        *this = o;
        o = t;
    }
    // Negative sizes need no test of their own: the upper limit then falls below the lower one and
    // no position passes.
    bool contain(const Pos& p) const
    {
        if (nx == 0 || ny == 0)
            return false;
        return x <= p.x && p.x <= x + nx - 1 && y <= p.y && p.y <= y + ny - 1;
    }
    // Tests the two corners of r, with no special case for an empty one: (0,0,0,0) has c2 at
    // (-1,-1), so (0,0,10,10) does not contain it.
    bool contain(const Rect& r) const
    {
        if (nx == 0 || ny == 0)
            return false;
        return contain(r.c1()) && contain(r.c2());
    }
    // Compares the fields, so two empty rectangles at different places are unequal; use empty() to
    // ask about emptiness.
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && nx == o.nx && ny == o.ny; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
    static const Rect Empty;
    static const Rect Unit;
};

PIXELFORGE_API Rect intersectRect(const Rect& a, const Rect& b);
PIXELFORGE_API Rect unionRect(const Rect& a, const Rect& b);
// nx copies of pixel into ny rows of dst, stepping stride bytes a row.
PIXELFORGE_API void FillBuffer(void* dst, int stride, int nx, int ny, const void* pixel, int bytesPerPixel);
// True when all nx * ny pixels equal pixel byte for byte.
PIXELFORGE_API bool isSolidBuffer(const void* src, int stride, int nx, int ny, const void* pixel,
                                  int bytesPerPixel);

// The one source of tile memory: the standard heap.
class PIXELFORGE_API MemoryManager {
public:
    explicit MemoryManager(bool);
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;
    virtual ~MemoryManager();
    // Freed by the caller with delete[].
    virtual unsigned char* allocate(unsigned size);
    int type() const { return type_; }
    void enableMoveableMemory() {}
    void disableMoveableMemory() { type_ = 0; }
    static MemoryManager& instance();

private:
    int type_ = 0;
};

class Image;

// Storage for one tile's contents, shared through its reference count. Its kind is set on
// construction, so a slot changes kind by taking a different tile object. The base class does the
// copying with byte counts from the virtual methods and needs no knowledge of the element type.
class PIXELFORGE_API Tile : public kr::ReferenceCount {
public:
    // Empty describes a slot without a tile; createTile returns null for it.
    enum Kind { Empty = 0, Solid = 1, Filled = 2 };

    ~Tile() override = default;
    // Hooks around access, called in pairs by the begin and end methods of TileNode. The tile
    // classes here keep their data in plain memory and inherit the empty bodies.
    virtual void map(bool) {}
    virtual void unmap(bool) {}
    virtual int numBytesPixel() const = 0;
    virtual int tileQuery() const { return 16; }
    virtual void* rawData() = 0;
    virtual const void* rawData() const = 0;
    // Bytes really stored: one pixel for a solid tile, the full block for a filled one.
    // TileNode::writeBegin sizes its copy by this, so it must match what rawData() points to.
    virtual int numBytesData() const = 0;

    int type() const { return type_; }
    bool isSolid() const { return type_ == Solid; }
    bool isFilled() const { return type_ == Filled; }
    // The size of a full block whatever the kind, so for a solid tile it is more than rawData()
    // holds.
    int numBytesBuffer() const { return numBytesPixel() * 16384; }
    int numBytesScanline() const { return numBytesPixel() * 128; }
    static int nx() { return 128; }
    static int ny() { return 128; }
    void* getColor() { return rawData(); }
    const void* getColor() const { return rawData(); }

    void setColor(const void* pixel);
    void setColor(const void* pixel, const Rect& dataRect);
    void setRect(const void* src, int stride, const Rect& dataRect);
    // Requires pixel data; getRect accepts both kinds and calls this for filled tiles.
    void getRectFilled(void* dst, int stride, const Rect& dataRect) const;
    void getRect(void* dst, int stride, const Rect& dataRect) const;

protected:
    explicit Tile(int type) : type_(type) {}
    // The copy starts with a reference count of its own, because the holders of o do not hold the
    // new object.
    Tile(const Tile& o) : kr::ReferenceCount(), type_(o.type_) {}
    Tile& operator=(const Tile& o)
    {
        type_ = o.type_;
        return *this;
    }

private:
    int type_;
};

// A full block of 128 * 128 elements, row by row, owned by this object.
template <class T>
class TypedTileFilled : public Tile {
public:
    // The elements are not initialised, so whoever creates the tile must write them before they
    // are read.
    TypedTileFilled()
        : Tile(Filled), data_(reinterpret_cast<T*>(MemoryManager::instance().allocate(16384 * sizeof(T))))
    {
    }
    // Copying is barred because two tiles with the same data_ would both free it.
    TypedTileFilled(const TypedTileFilled&) = delete;
    TypedTileFilled& operator=(const TypedTileFilled&) = delete;
    // Freed as the unsigned char array it was allocated as. No element destructors run, so T has
    // to be a plain type.
    ~TypedTileFilled() override { delete[] reinterpret_cast<unsigned char*>(data_); }
    int numBytesPixel() const override { return int(sizeof(T)); }
    void* rawData() override { return data_; }
    const void* rawData() const override { return data_; }
    int numBytesData() const override { return int(16384 * sizeof(T)); }

private:
    T* data_;
};

template <class T>
class TypedTileSolid : public Tile {
public:
    TypedTileSolid() : Tile(Solid) {}
    int numBytesPixel() const override { return int(sizeof(T)); }
    void* rawData() override { return color_; }
    const void* rawData() const override { return color_; }
    int numBytesData() const override { return int(sizeof(T)); }

private:
    // Room for one element of up to 4 bytes, aligned so that a 4-byte T can be read through
    // rawData(). It starts as zero bytes.
    alignas(4) unsigned char color_[4] = {0, 0, 0, 0};
};

// One slot of an image's grid: a counted pointer to a tile, or null for empty, plus a flag that
// caches the kind. Code that changes tile_ must update the flag with it, as setTile and
// convertTileType do. Writes go between writeBegin and writeEnd, which the writer guard calls.
class PIXELFORGE_API TileNode : public kr::ReferenceCount {
public:
    static constexpr uint32_t FlagTileType = 1;

    TileNode() = default;
    // The copy shares the tile instead of duplicating pixels. The first writeBegin on either slot
    // then separates them.
    TileNode(const TileNode& o) : kr::ReferenceCount(), tile_(o.tile_), flags_(o.flags_) {}
    TileNode& operator=(const TileNode& o)
    {
        tile_ = o.tile_;
        flags_ = o.flags_;
        return *this;
    }
    ~TileNode() override = default;
    // Lets the base class make tiles of the right element type, which only the derived node knows.
    virtual kr::Reference<Tile> createTile(int kind) const = 0;

    // The null test has to come first, since a cleared flag stands for both solid and empty.
    int tileType() const { return tile_.isNull() ? Tile::Empty : ((flags_ & FlagTileType) ? Tile::Filled : Tile::Solid); }
    bool isEmpty() const { return tile_.isNull(); }
    bool isSolid() const { return tileType() == Tile::Solid; }
    bool isFilled() const { return tileType() == Tile::Filled; }
    // The result counts as a holder: keeping it across a writeBegin makes the tile shared and
    // forces a copy.
    kr::Reference<Tile> tile() { return tile_; }
    kr::Reference<const Tile> tile() const { return kr::Reference<const Tile>(tile_.get()); }
    // The slot's own pointer, no new reference (hot paths and tests).
    Tile* tilePtr() const { return tile_.get(); }
    uint32_t flags() const { return flags_; }

    // Needs a tile in the slot, so check isEmpty() first. The pointer goes stale when the slot
    // changes its tile.
    void* rawData() { return tile_->rawData(); }
    const void* rawData() const { return tile_->rawData(); }
    void* getColor(Image& image);
    const void* getColor(const Image& image) const;
    void setColor(const void* pixel, Image& image);
    void setColor(const void* pixel, const Rect& dataRect, Image& image);
    void getRect(void* dst, int stride, const Rect& dataRect, const Image& image) const;
    void setRect(const void* src, int stride, const Rect& dataRect, Image& image);
    void convertTileType(int kind, Image& image, bool preserve);
    void saveTileType(const kr::Reference<Tile>& t);
    // These three touch the flag alone. Solid and empty use the same cleared bit, so the flag is
    // meaningful only together with tile_.
    void flagSetFilled() { flags_ |= FlagTileType; }
    void flagSetEmpty() { flags_ &= ~FlagTileType; }
    void flagSetSolid() { flags_ &= ~FlagTileType; }
    // Stores t (a tile of the same element type) and the flag that goes with it.
    void setTile(const kr::Reference<Tile>& t)
    {
        tile_ = t;
        saveTileType(t);
    }

    static Rect pixelSpcToDataSpc(const Rect& pixelRect, const Pos& tilePos);
    static Rect projectOntoDataSpc(const Rect& pixelRect, const Pos& tilePos);
    static Rect projectOntoPixelSpc(const Rect& pixelRect, const Pos& tilePos);

    // Begin and end belong in pairs around an access; both do nothing for an empty slot.
    void readBegin() const;
    void readEnd() const;
    // May replace the slot's tile, so a data pointer fetched before the call can refer to the old
    // shared one.
    void writeBegin();
    void writeEnd();

private:
    kr::Reference<Tile> tile_;
    uint32_t flags_ = 0;
};

template <class T>
class TypedTileNode : public TileNode {
public:
    kr::Reference<Tile> createTile(int kind) const override
    {
        if (kind == Tile::Filled)
            return kr::Reference<Tile>(new TypedTileFilled<T>());
        if (kind == Tile::Solid)
            return kr::Reference<Tile>(new TypedTileSolid<T>());
        // Empty, and any value that is neither kind above, gives no tile. convertTileType
        // therefore checks the result before filling it.
        return nullptr;
    }
};

// A rectangular grid of slots stored row by row. tileSpcBnds_ is in tiles and gives the meaning of
// each index, so it must change together with the array.
class PIXELFORGE_API TileContainer : public kr::ReferenceCount {
public:
    TileContainer() : tileSpcBnds_(Rect::Empty) {}
    TileContainer(const TileContainer& o) : kr::ReferenceCount(), tileSpcBnds_(o.tileSpcBnds_) {}
    TileContainer& operator=(const TileContainer& o)
    {
        tileSpcBnds_ = o.tileSpcBnds_;
        return *this;
    }
    ~TileContainer() override = default;
    virtual int numTileNodes() const = 0;
    virtual TileNode* tileNode(int index) = 0;
    virtual const TileNode* tileNode(int index) const = 0;
    // Takes pixels and converts them to the tiles they touch: (100,0,60,10) reserves tiles
    // (0,0,2,1).
    virtual void reserve(const Rect& pixelRect) = 0;

    const Rect& tileSpcBnds() const { return tileSpcBnds_; }
    // Null for a position outside the tile bounds.
    TileNode* getTileNode(const Pos& tilePos);
    const TileNode* getTileNode(const Pos& tilePos) const;

protected:
    Rect tileSpcBnds_;
};

template <class T>
class TypedTileContainer : public TileContainer {
public:
    int numTileNodes() const override { return int(nodes_.size()); }
    // An index out of range gives null instead of an error. The pointer leads into the vector and
    // lasts until a reserve with other bounds.
    TileNode* tileNode(int i) override { return i >= 0 && size_t(i) < nodes_.size() ? &nodes_[size_t(i)] : nullptr; }
    const TileNode* tileNode(int i) const override
    {
        return i >= 0 && size_t(i) < nodes_.size() ? &nodes_[size_t(i)] : nullptr;
    }
    // Slots keep their tiles where the old and new bounds share a tile
    // position; the rest of the new bounds start empty.
    void reserve(const Rect& pixelRect) override;
    // Slots and bounds travel together, because an index computed from one container's bounds
    // means nothing in the other's array. No tile is copied and no count changes.
    void swapNodes(TypedTileContainer& o)
    {
        nodes_.swap(o.nodes_);
        tileSpcBnds_.swap(o.tileSpcBnds_);
    }

private:
    std::vector<TypedTileNode<T>> nodes_;
};

// The type-independent face of an image: bounds in pixels, a default colour, and access to the
// slot grid. Region functions work through it using byte counts and the virtual calls, so one
// version serves all element types.
class PIXELFORGE_API Image : public kr::ReferenceCount {
public:
    static const Rect TileRect;

    ~Image() override = default;
    virtual void swap(Image& other) = 0;
    virtual int numBytesPixel() const = 0;
    virtual int imageQuery() const { return 0; }
    virtual void* defaultColor() = 0;
    virtual const void* defaultColor() const = 0;
    virtual void setDefaultColor(const void* pixel) = 0;
    virtual TileContainer& tileContainer() = 0;
    virtual const TileContainer& tileContainer() const = 0;

    // Rounds towards negative infinity, so tiles left of or above the origin get negative
    // positions.
    static Pos pixelSpcToTileSpc(const Pos& p);
    static Rect pixelSpcToTileSpc(const Rect& r);
    static Pos tileSpcToPixelSpc(const Pos& p) { return Pos(p.x * 128, p.y * 128); }
    // Gives whole tiles, so a round trip can grow a rectangle: pixels (100,0,60,10) are tiles
    // (0,0,2,1), which are pixels (0,0,256,128).
    static Rect tileSpcToPixelSpc(const Rect& r) { return Rect(r.x * 128, r.y * 128, r.nx * 128, r.ny * 128); }
    static int tileSize() { return 128; }

    const Rect& bnds() const { return bnds_; }
    int32_t nx() const { return bnds_.nx; }
    int32_t ny() const { return bnds_.ny; }
    krImage::PixelTypeId pixelTypeId() const { return pixelTypeId_; }
    // Size of a packed buffer for the whole bounds, zero when they are empty.
    int64_t numBytesForBuffer() const { return int64_t(numBytesPixel()) * bnds_.area(); }
    int64_t numBytesForTile() const { return int64_t(numBytesPixel()) * 16384; }
    void reserve(int32_t nx, int32_t ny) { reserve(Rect(0, 0, nx, ny)); }
    // Replaces the bounds rather than extending them; tiles wholly outside r are released. Both
    // rectangles are updated here, which keeps the pixel bounds and the grid in step. Kept tiles
    // retain all their pixels, even those beyond r.
    void reserve(const Rect& r)
    {
        bnds_ = r;
        tileContainer().reserve(bnds_);
    }

protected:
    explicit Image(krImage::PixelTypeId id) : pixelTypeId_(id), bnds_(Rect::Empty) {}
    Image(const Image& o) : kr::ReferenceCount(), pixelTypeId_(o.pixelTypeId_), bnds_(o.bnds_) {}
    // The pixel type id is left out, which is right as long as both images have the same element
    // type.
    void swapBase(Image& o) { bnds_.swap(o.bnds_); }

private:
    krImage::PixelTypeId pixelTypeId_;
    Rect bnds_;
};

template <class T>
class TypedImage : public Image {
public:
    // The id comes from the element type, so it agrees with the size of the stored pixels.
    TypedImage() : Image(krImage::PixelTraits<T>::id) {}
    TypedImage(const TypedImage&) = delete;
    TypedImage& operator=(const TypedImage&) = delete;

    void swap(Image& other) override;
    int numBytesPixel() const override { return int(sizeof(T)); }
    void* defaultColor() override { return &default_; }
    const void* defaultColor() const override { return &default_; }
    void setDefaultColor(const void* pixel) override;
    TileContainer& tileContainer() override { return container_; }
    const TileContainer& tileContainer() const override { return container_; }

private:
    TypedTileContainer<T> container_;
    // Value-initialised, so for unsigned char the default colour is 0 until setDefaultColor is
    // called.
    T default_{};
};

// Keeps users of this header from instantiating these classes themselves; the source file holds
// the one instantiation.
extern template class PIXELFORGE_API TypedTileContainer<krImage::Byte4>;
extern template class PIXELFORGE_API TypedTileContainer<unsigned char>;
extern template class PIXELFORGE_API TypedImage<krImage::Byte4>;
extern template class PIXELFORGE_API TypedImage<unsigned char>;

// ------------------------------------------------------------------ access

class PIXELFORGE_API TileNodeReader : public kr::ReferenceCount {
public:
    explicit TileNodeReader(const TileNode* node) : node_(node)
    {
        if (node_)
            node_->readBegin();
    }
    TileNodeReader(const TileNodeReader& o) : kr::ReferenceCount(), node_(o.node_) {}
    TileNodeReader& operator=(const TileNodeReader& o)
    {
        node_ = o.node_;
        return *this;
    }
    ~TileNodeReader() override
    {
        if (node_)
            node_->readEnd();
    }
    const TileNode* operator->() const { return node_; }
    const TileNode& operator*() const { return *node_; }
    const TileNode* node() const { return node_; }

private:
    const TileNode* node_;
};

// Scope guard for writing a slot. Construction gives the slot a tile of its own if the present one
// is shared, so fetch data pointers after making the guard, not before. As with the reader, the
// slot must outlive it and may be null.
class PIXELFORGE_API TileNodeWriter : public kr::ReferenceCount {
public:
    explicit TileNodeWriter(TileNode* node) : node_(node)
    {
        if (node_)
            node_->writeBegin();
    }
    TileNodeWriter(const TileNodeWriter& o) : kr::ReferenceCount(), node_(o.node_) {}
    TileNodeWriter& operator=(const TileNodeWriter& o)
    {
        node_ = o.node_;
        return *this;
    }
    ~TileNodeWriter() override
    {
        if (node_)
            node_->writeEnd();
    }
    TileNode* operator->() const { return node_; }
    TileNode& operator*() const { return *node_; }
    TileNode* node() const { return node_; }

private:
    TileNode* node_;
};

// Selects const or mutable types for the iterator, so one template serves both: a const image
// yields const nodes, which a writer guard does not accept.
struct ConstType {
    using ImageT = const Image;
    using ContainerT = const TileContainer;
    using NodeT = const TileNode;
};
struct Type {
    using ImageT = Image;
    using ContainerT = TileContainer;
    using NodeT = TileNode;
};

// Visits the tiles under a pixel rectangle row by row, for use as a loop over valid() and
// advance(). It points into the image's grid, so the bounds must not change during the walk.
template <class Access>
class TypedTileIteratorRect : public kr::ReferenceCount {
public:
    using ImageT = typename Access::ImageT;
    using NodeT = typename Access::NodeT;

    TypedTileIteratorRect(ImageT& image, const Rect& pixelRect)
        : image_(&image), container_(&image.tileContainer()), pixelRect_(pixelRect)
    {
        // Clipped to the grid, so every visited position has a slot. Without overlap the result is
        // empty and valid() is false at once.
        tileRect_ = intersectRect(Image::pixelSpcToTileSpc(pixelRect), container_->tileSpcBnds());
        pos_ = tileRect_.c1();
        // The first tile is in the top row and the left column, hence on the border.
        border_ = true;
    }
    ~TypedTileIteratorRect() override = default;

    bool valid() const { return container_ && tileRect_.contain(pos_); }
    NodeT* getTileNode() const { return container_->getTileNode(pos_); }
    void advance()
    {
        // After the last tile the position moves one row below the rectangle, which ends the loop:
        // for 2 x 2 tiles it goes (0,0), (1,0), (0,1), (1,1), (0,2).
        if (pos_.x < tileRect_.x + tileRect_.nx - 1) {
            ++pos_.x;
        } else {
            ++pos_.y;
            pos_.x = tileRect_.x;
        }
        // The border is that of the visited tiles. Tiles inside it are covered completely by the
        // pixel rectangle, so only border tiles need the exact test, as in convertRectTileType.
        border_ = pos_.x == tileRect_.x || pos_.x == tileRect_.x + tileRect_.nx - 1 || pos_.y == tileRect_.y ||
                  pos_.y == tileRect_.y + tileRect_.ny - 1;
    }
    bool isBorder() const { return border_; }
    const Pos& pos() const { return pos_; }
    int numTileColumns() const { return tileRect_.nx; }
    int numTileRows() const { return tileRect_.ny; }
    const Rect& tileRect() const { return tileRect_; }
    // Both projections start from the rectangle passed in, not from the clipped tiles.
    Rect projectOntoPixelSpc() const { return TileNode::projectOntoPixelSpc(pixelRect_, pos_); }
    Rect projectOntoDataSpc() const { return TileNode::projectOntoDataSpc(pixelRect_, pos_); }
    ImageT& image() const { return *image_; }

private:
    ImageT* image_;
    typename Access::ContainerT* container_;
    Pos pos_;
    Rect tileRect_;
    bool border_;
    Rect pixelRect_;
};

extern template class PIXELFORGE_API TypedTileIteratorRect<ConstType>;
extern template class PIXELFORGE_API TypedTileIteratorRect<Type>;

// Random access to pixels by keeping read guards open on all tiles of a rectangle, so that a
// lookup is index arithmetic and no search. The image is not owned, and its bounds must stay
// unchanged while the guards are open.
class PIXELFORGE_API PixelReader : public kr::ReferenceCount {
public:
    PixelReader(const Image* image, const Rect& accessRect);
    ~PixelReader() override = default;
    // Address of the value of pixel (x, y), which lies inside the access
    // rectangle; null outside it.
    virtual const void* pixel(int32_t x, int32_t y) const = 0;
    // Closes the old guards and opens new ones; the image's own bounds are not affected.
    void setAccessRect(const Rect& r);
    const Rect& getAccessRect() const { return accessRect_; }
    int32_t originX() const { return originX_; }
    int32_t originY() const { return originY_; }
    int numTileColumns() const { return numTileColumns_; }
    int numTileRows() const { return numTileRows_; }

protected:
    const Image* image_;
    // One guard per tile, row by row, numTileColumns_ to a row.
    std::vector<TileNodeReader> guards_;
    int numTileColumns_ = 0, numTileRows_ = 0;
    Rect accessRect_;
    int32_t originX_ = 0, originY_ = 0;
};

// The writing counterpart, with write guards held on all tiles of the rectangle. Opening them
// separates shared tiles in advance, including those that are then not written.
class PIXELFORGE_API PixelWriter : public kr::ReferenceCount {
public:
    PixelWriter(Image* image, const Rect& accessRect);
    ~PixelWriter() override = default;
    // Writable address of pixel (x, y) inside the access rectangle (its tile
    // becomes pixel data, keeping its look); null outside it.
    virtual void* pixel(int32_t x, int32_t y) = 0;
    // Also sets the image's bounds to r, so content on tiles outside r is released.
    void setAccessRect(const Rect& r);
    const Rect& getAccessRect() const { return accessRect_; }
    int32_t originX() const { return originX_; }
    int32_t originY() const { return originY_; }

protected:
    Image* image_;
    std::vector<TileNodeWriter> guards_;
    int numTileColumns_ = 0, numTileRows_ = 0;
    Rect accessRect_;
    int32_t originX_ = 0, originY_ = 0;
};

// T has to be the element type of the image; the casts below do not check it.
template <class T>
class TypedPixelReader : public PixelReader {
public:
    TypedPixelReader(const Image* image, const Rect& accessRect) : PixelReader(image, accessRect) {}
    const void* pixel(int32_t x, int32_t y) const override { return at(x, y); }
    const T* at(int32_t x, int32_t y) const
    {
        // This test keeps dx and dy non-negative and the guard index in range.
        if (!accessRect_.contain(Pos(x, y)))
            return nullptr;
        const int32_t dx = x - originX_, dy = y - originY_;
        // The shift picks the tile and the mask the place in it. With originX_ = -128, x = 130
        // gives dx = 258: column 2, element 2 of the row.
        const TileNode* n = guards_[size_t((dx >> 7) + (dy >> 7) * numTileColumns_)].node();
        // The access rectangle may reach beyond the grid; pixels there read as the default colour.
        if (!n)
            return static_cast<const T*>(image_->defaultColor());
        if (n->isFilled())
            return static_cast<const T*>(n->rawData()) + ((dy & 127) * 128 + (dx & 127));
        // One address answers for all pixels of a solid or empty tile, so it must not be stepped
        // to reach a neighbour.
        return static_cast<const T*>(n->getColor(*image_));
    }
};

template <class T>
class TypedPixelWriter : public PixelWriter {
public:
    TypedPixelWriter(Image* image, const Rect& accessRect) : PixelWriter(image, accessRect) {}
    void* pixel(int32_t x, int32_t y) override
    {
        if (!accessRect_.contain(Pos(x, y)))
            return nullptr;
        const int32_t dx = x - originX_, dy = y - originY_;
        TileNode* n = guards_[size_t((dx >> 7) + (dy >> 7) * numTileColumns_)].node();
        if (!n)
            return nullptr;
        // Converted on the first write to the tile, with its colour spread over the block. Later
        // calls find it filled, so addresses already handed out in this tile stay good.
        if (!n->isFilled())
            n->convertTileType(Tile::Filled, *image_, true);
        return static_cast<T*>(n->rawData()) + ((dy & 127) * 128 + (dx & 127));
    }
};

// Region operations over a pixel rectangle.
PIXELFORGE_API void convertRectTileType(Image& image, const Rect& pixelRect, int kind, bool preserve);
// Changes filled tiles and fully covered solid ones; run convertRectTileType first to reach the
// others.
PIXELFORGE_API void fillPixelRect(Image& image, const void* pixel, const Rect& pixelRect);
// src holds rows of pixelRect.nx pixels without padding. Tiles that are not filled are passed
// over.
PIXELFORGE_API void setPixelRect(Image& image, const void* src, const Rect& pixelRect);
PIXELFORGE_API void getPixelRect(const Image& image, void* dst, const Rect& pixelRect);
// Turns uniform filled tiles back into empty or solid ones and releases their blocks. pixel should
// be the image's default colour, as that is what an emptied tile shows.
PIXELFORGE_API void compactRect(Image& image, const Rect& pixelRect, const void* pixel);

PIXELFORGE_API void GetInfo(const Image& image, int& filled, int& solid, int& empty);

}  // namespace krTiledImage
