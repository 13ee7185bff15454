// Vocabulary of the image graph: status codes, element types, orders,
// coordinate spaces, colour models, tiles, channel maps, buffers, pixel
// values, temporary reference counts, page records and intrusive lists.
//
// Nothing here locks. The page-record pool is process-wide and, like the
// rest of the graph, used from one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "pixelforge_export.h"

class ilImage;

// Result of every fallible operation of the graph; the numbers are API.
enum ilStatus : int {
    ilStatusOk = 0,
    ilStatusNoData = 3,
    ilStatusIncomplete = 7,
    ilStatusNotInvertible = 10,
    ilStatusInputCount = 14,
    ilStatusBadInput = 18,
    ilStatusModelMismatch = 19,
    ilStatusUnsupported = 20,
    ilStatusClipped = 24,  // informational
    ilStatusBadIndex = 25,
    ilStatusNotAllowed = 29,
};

// Element types are single bits so that sets of them can be formed; "long"
// is 32 bits on every build.
enum ilType : int {
    ilTypeBit = 1,
    ilTypeUChar = 2,
    ilTypeChar = 4,
    ilTypeUShort = 8,
    ilTypeShort = 16,
    ilTypeULong = 32,
    ilTypeLong = 64,
    ilTypeFloat = 128,
    ilTypeDouble = 256,
    ilTypeUndefined = 511,
};

enum ilOrder : int {
    ilOrderInterleaved = 1,
    ilOrderSequential = 2,
    ilOrderSeparate = 4,
    ilOrderUndefined = 7,
};

enum ilCoordSpace : int {
    ilSpaceUnspecified = 0,
    ilSpaceUpperLeft = 1,
    ilSpaceUpperRight = 2,
    ilSpaceLowerRight = 3,
    ilSpaceLowerLeft = 4,
    ilSpaceLeftUpper = 5,
    ilSpaceRightUpper = 6,
    ilSpaceRightLower = 7,
    ilSpaceLeftLower = 8,
};

enum ilColorModel : int {
    ilModelUnspecified = 0,
    ilModelMinWhite = 1,
    ilModelGrey = 2,
    ilModelRGB = 3,
    ilModelColorIndex = 4,
    ilModelRGBA = 5,
    ilModelHSV = 6,
    ilModelCMY = 7,
    ilModelCMYK = 8,
    ilModelBGR = 9,
    ilModelABGR = 10,
    ilModelMultiSpectral = 11,
    ilModelYCC = 12,
};

enum ilCompress : int {
    ilCompressNone = 1,
    ilCompressCCITT3 = 3,
    ilCompressCCITT4 = 4,
    ilCompressLZW = 5,
    ilCompressMacRLE = 32773,
    ilCompressSGIRLE = 32901,
};

enum ilFlip : int {
    ilFlipNone = 0,
    ilFlipX = 1,
    ilFlipY = 2,
    ilFlipXY = 3,
};

enum ilImageType : int {
    ilImageTypeMemory = 1,
    ilImageTypeGeneric = 6,
    ilImageTypeSmart = 100,
};

enum ilCompose : int {
    ilComposeAOutB = 6,
};

// Printed names: the short name, and the name of the attribute dump.
PIXELFORGE_API const char* ilTypeName(int type);
PIXELFORGE_API const char* ilTypeDumpName(int type);
PIXELFORGE_API const char* ilOrderName(int order);
PIXELFORGE_API const char* ilOrderDumpName(int order);
PIXELFORGE_API const char* ilCoordSpaceName(int space);
PIXELFORGE_API const char* ilCoordSpaceDumpName(int space);
PIXELFORGE_API const char* ilColorModelName(int model);
PIXELFORGE_API const char* ilColorModelDumpName(int model);
PIXELFORGE_API const char* ilCompressName(int compression);

// Channels of a colour model: -1 outside 1..12, 0 for multi-spectral.
PIXELFORGE_API int ilColorModelChannels(int model);

// The three flags of a coordinate space (0 and values outside 1..8 behave
// as lower-left) and the permutations that compose a space with a mirror or
// a transposition.
PIXELFORGE_API bool ilSpaceIsBottom(int space);
PIXELFORGE_API bool ilSpaceIsLeft(int space);
PIXELFORGE_API bool ilSpaceIsTransposed(int space);
PIXELFORGE_API int ilSpaceMirrorX(int space);
PIXELFORGE_API int ilSpaceMirrorY(int space);
PIXELFORGE_API int ilSpaceTranspose(int space);

struct PIXELFORGE_API ilSize {
    int32_t x = 1, y = 1, z = 1, c = 1;

    ilSize() = default;
    ilSize(int32_t x_, int32_t y_, int32_t c_) : x(x_), y(y_), z(1), c(c_) {}
    ilSize(int32_t x_, int32_t y_, int32_t z_, int32_t c_) : x(x_), y(y_), z(z_), c(c_) {}
    bool operator==(const ilSize& o) const { return x == o.x && y == o.y && z == o.z && c == o.c; }
    bool operator!=(const ilSize& o) const { return !(*this == o); }
    // The element count; it is refused (0) when it does not fit 32 bits.
    explicit operator int() const;
    // The element count in 64 bits; -1 for a negative extent or an overflow.
    int64_t count64() const;
};

template <class T>
struct ilXYZCstruct {
    T x{}, y{}, z{}, c{};
};
template <class T>
struct ilXYZstruct {
    T x{}, y{}, z{};
};
template <class T>
struct ilXYstruct {
    T x{}, y{};
};

// A half-open box [x, x+nx) x [y, y+ny) x [z, z+nz); 2D tiles have z 0 and
// depth 1.
template <class T>
struct ilTileT {
    T x{}, y{}, z{}, nx{}, ny{}, nz{};

    ilTileT() = default;
    ilTileT(T x_, T y_, T nx_, T ny_) : x(x_), y(y_), z(0), nx(nx_), ny(ny_), nz(1) {}
    ilTileT(T x_, T y_, T z_, T nx_, T ny_, T nz_) : x(x_), y(y_), z(z_), nx(nx_), ny(ny_), nz(nz_) {}
    // The intersection; touching or disjoint tiles give all extents 0.
    ilTileT(const ilTileT& a, const ilTileT& b)
    {
        x = a.x > b.x ? a.x : b.x;
        y = a.y > b.y ? a.y : b.y;
        z = a.z > b.z ? a.z : b.z;
        const T ex = (a.x + a.nx < b.x + b.nx ? a.x + a.nx : b.x + b.nx) - x;
        const T ey = (a.y + a.ny < b.y + b.ny ? a.y + a.ny : b.y + b.ny) - y;
        const T ez = (a.z + a.nz < b.z + b.nz ? a.z + a.nz : b.z + b.nz) - z;
        if (ex < 0 || ey < 0 || ez < 0) {
            nx = ny = nz = 0;
        } else {
            nx = ex;
            ny = ey;
            nz = ez;
        }
    }
    ilTileT(const ilTileT&) = default;
    ilTileT& operator=(const ilTileT&) = default;

    bool empty() const { return nx <= 0 || ny <= 0 || nz <= 0; }
    bool contains(const ilTileT& t) const
    {
        return t.x >= x && t.x + t.nx <= x + nx && t.y >= y && t.y + t.ny <= y + ny && t.z >= z &&
               t.z + t.nz <= z + nz;
    }
    // As contains, but on an axis whose far edge reaches the limit t may
    // run past it.
    bool contains(const ilTileT& t, T xLimit, T yLimit, T zLimit) const
    {
        auto axis = [](T o, T n, T to, T tn, T limit) {
            if (to < o)
                return false;
            return to + tn <= o + n || o + n >= limit;
        };
        return axis(x, nx, t.x, t.nx, xLimit) && axis(y, ny, t.y, t.ny, yLimit) &&
               axis(z, nz, t.z, t.nz, zLimit);
    }
    // 2D, edges inclusive; out.z and out.nz are left alone.
    bool intersects(const ilTileT& t, ilTileT* out = nullptr) const
    {
        if (t.x > x + nx || t.x + t.nx < x || t.y > y + ny || t.y + t.ny < y)
            return false;
        if (out) {
            const T ox = x > t.x ? x : t.x;
            const T oy = y > t.y ? y : t.y;
            const T rx = x + nx < t.x + t.nx ? x + nx : t.x + t.nx;
            const T ry = y + ny < t.y + t.ny ? y + ny : t.y + t.ny;
            out->x = ox;
            out->y = oy;
            out->nx = rx - ox;
            out->ny = ry - oy;
        }
        return true;
    }
    void clipPositive()
    {
        if (x < 0) {
            nx = nx + x < 0 ? T(0) : nx + x;
            x = 0;
        }
        if (y < 0) {
            ny = ny + y < 0 ? T(0) : ny + y;
            y = 0;
        }
    }
    void cropTo(const ilTileT& t)
    {
        const T rx = x + nx < t.x + t.nx ? x + nx : t.x + t.nx;
        const T ry = y + ny < t.y + t.ny ? y + ny : t.y + t.ny;
        if (x < t.x)
            x = t.x;
        if (y < t.y)
            y = t.y;
        nx = rx - x;
        ny = ry - y;
    }
    bool operator==(const ilTileT& o) const
    {
        return x == o.x && y == o.y && z == o.z && nx == o.nx && ny == o.ny && nz == o.nz;
    }
    bool operator!=(const ilTileT& o) const { return !(*this == o); }
};

using ilTile = ilTileT<int32_t>;
using ilTileFloat = ilTileT<float>;

// Layout and channel map of a caller's buffer in a tile transfer. The
// channel list is borrowed. Type 511, order 7, model 0 and space 0 mean the
// image's own.
struct PIXELFORGE_API ilConfig {
    ilType type = ilTypeUndefined;
    ilOrder order = ilOrderUndefined;
    ilCoordSpace coordSpace = ilSpaceUnspecified;
    int32_t numChans = 0;
    int32_t chanOffset = 0;
    const int32_t* chanList = nullptr;
    ilColorModel colorModel = ilModelUnspecified;
    int32_t reserved = 0;

    ilConfig() = default;
    ilConfig(ilType t, ilOrder o, int32_t n, const int32_t* list = nullptr, int32_t offset = 0,
             ilCoordSpace space = ilSpaceUnspecified, ilColorModel model = ilModelUnspecified)
        : type(t), order(o), coordSpace(space), numChans(n), chanOffset(offset), chanList(list),
          colorModel(model)
    {
    }
    // The image's own layout, read after its reset check; no list, offset 0.
    explicit ilConfig(ilImage* image);

    int32_t mapChan(int32_t i) const;
    int32_t operator[](int32_t i) const { return mapChan(i); }
    void invert(int32_t len, int32_t* out) const;
    bool isInvertable() const;
    void compose(int32_t n, const int32_t* in, int32_t* out) const;
};

// A typed block of up to four dimensions, the first varying fastest. Move
// only: two buffers never own one block.
class PIXELFORGE_API ilBuffer {
public:
    ilBuffer();
    ilBuffer(int32_t n, int32_t slack);
    ilBuffer(ilType type, int32_t d0, int32_t d1 = 1, int32_t d2 = 1, int32_t d3 = 1);
    // Borrows data; without data only sizes and strides are computed.
    ilBuffer(void* data, ilType type, int32_t d0, int32_t d1 = 1, int32_t d2 = 1, int32_t d3 = 1);
    ilBuffer(const ilBuffer&) = delete;
    ilBuffer& operator=(const ilBuffer&) = delete;
    ilBuffer(ilBuffer&& other) noexcept;
    ilBuffer& operator=(ilBuffer&& other) noexcept;
    ~ilBuffer();

    // Null when the size does not fit or the allocation fails.
    void* resize(int32_t d0);
    void* resize(int32_t d0, int32_t d1, int32_t d2, int32_t d3);

    void* operator()(int32_t i, int32_t j = 0, int32_t k = 0, int32_t l = 0) const;
    ilType getDataType() const { return m_type; }
    int32_t getDimension(int i) const { return (i >= 0 && i < 4) ? m_dims[i] : 0; }
    int64_t getStride(int i) const { return (i >= 0 && i < 4) ? m_strides[i] : 0; }
    int64_t byteSize() const { return m_bytes; }
    int64_t capacity() const { return m_capacity; }
    void* data() const { return m_data; }
    bool ownsData() const { return m_owned != nullptr && m_owned == m_data; }

private:
    void computeStrides();
    void size();

    ilType m_type;
    int32_t m_dims[4];
    int64_t m_strides[4];
    void* m_owned;
    int32_t m_slack;
    int64_t m_capacity;
    int64_t m_bytes;  // needed for the current dimensions; -1 on overflow
    void* m_data;
};

// One typed pixel value; bit elements are packed eight to a byte, the
// first element in the most significant bit.
class PIXELFORGE_API ilPixel {
public:
    ilPixel() = default;
    ilPixel(ilType type, int32_t n, const void* data = nullptr);
    ilPixel(const ilPixel& other);
    ilPixel& operator=(const ilPixel& other);
    ~ilPixel();

    void set(ilType type, int32_t n, const void* data = nullptr);
    ilType type() const { return m_type; }
    int32_t nc() const { return m_count; }
    void* elems() const { return m_elems; }
    operator void*() const { return m_elems; }
    bool isEmpty() const { return m_type == ilTypeUndefined || m_count <= 0; }

    double getElem(int32_t i) const;
    double operator[](int32_t i) const { return getElem(i); }
    void setElem(double v, int32_t i);
    double minElem() const;
    double maxElem() const;
    bool operator==(const ilPixel& o) const;
    bool operator!=(const ilPixel& o) const { return !(*this == o); }
    void convert(const ilPixel& src, ilType type, int32_t n = 0, const int32_t* map = nullptr);

private:
    ilType m_type = ilTypeUndefined;
    int32_t m_count = 0;
    void* m_elems = nullptr;
    int64_t m_storageBytes = 0;
};

// The engine's empty pixels: four and one unsigned char elements of 0.
PIXELFORGE_API extern const ilPixel NullPixel;
PIXELFORGE_API extern const ilPixel NullMaskPixel;

// Page records come from one process-wide pool of fixed-size blocks.
class PIXELFORGE_API ilPage {
public:
    static constexpr uint32_t validMarker = 0xface1234u;

    ilPage() = default;
    ilPage(int32_t x, int32_t y, int32_t z, int32_t c, void* data = nullptr);
    ilPage(const ilPage& other) = default;
    ilPage& operator=(const ilPage& other) = default;
    virtual ~ilPage();

    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes);

    bool Valid() const { return marker == validMarker; }
    void* getData() const { return Valid() ? data : nullptr; }
    operator void*() const { return getData(); }
    bool matches(int32_t x, int32_t y, int32_t z, int32_t c) const
    {
        return Valid() && pos.x == x && pos.y == y && pos.z == z && pos.c == c;
    }
    void getPos(int32_t& x, int32_t& y, int32_t& z, int32_t& c) const
    {
        x = pos.x;
        y = pos.y;
        z = pos.z;
        c = pos.c;
    }

    ilXYZCstruct<int32_t> pos;
    uint32_t marker = validMarker;
    void* data = nullptr;
};

// A page that owns its pixels; data is null when they could not be had.
class PIXELFORGE_API ilImagePage : public ilPage {
public:
    ilImagePage(int32_t x, int32_t y, int32_t z, int32_t c, int64_t bytes);
    ilImagePage(const ilImagePage&) = delete;
    ilImagePage& operator=(const ilImagePage&) = delete;
    ~ilImagePage() override;
    int64_t bytes() const { return m_bytes; }

private:
    int64_t m_bytes;
};

struct PIXELFORGE_API ilLockRequest {
    int32_t x = 0, y = 0, z = 0, c = 0;
    ilStatus status = ilStatusOk;
    ilPage* page = nullptr;
    void init(int32_t x_, int32_t y_, int32_t z_, int32_t c_)
    {
        x = x_;
        y = y_;
        z = z_;
        c = c_;
    }
};

// Intrusive lists: a class whose objects live in a list derives from
// ilLinkItem.
class PIXELFORGE_API ilLinkItem {
public:
    ilLinkItem() = default;
    ilLinkItem(const ilLinkItem&) : next(nullptr), prev(nullptr) {}
    ilLinkItem& operator=(const ilLinkItem&) { return *this; }
    virtual ~ilLinkItem() = default;
    void initLinks() { next = prev = nullptr; }
    bool isLinked() const { return next != nullptr && prev != nullptr; }

    ilLinkItem* next = nullptr;
    ilLinkItem* prev = nullptr;
};

// Circular list whose header is its own sentinel.
class PIXELFORGE_API ilList {
public:
    ilList() { m_header.next = m_header.prev = sentinel(); }
    ilList(const ilList&) = delete;
    ilList& operator=(const ilList&) = delete;

    ilLinkItem* head() const { return m_header.next == sentinel() ? nullptr : m_header.next; }
    ilLinkItem* tail() const { return m_header.prev == sentinel() ? nullptr : m_header.prev; }
    ilLinkItem* getNext(ilLinkItem* e) const { return e->next == sentinel() ? nullptr : e->next; }
    ilLinkItem* getPrev(ilLinkItem* e) const { return e->prev == sentinel() ? nullptr : e->prev; }
    void append(ilLinkItem* e) { insertBefore(e, sentinel()); }
    void insert(ilLinkItem* e) { insertAfter(e, sentinel()); }
    void insertAfter(ilLinkItem* e, ilLinkItem* at);
    void insertBefore(ilLinkItem* e, ilLinkItem* at);
    void unlink(ilLinkItem* e);
    void appendList(ilList& l);
    void insertList(ilList& l);
    bool isEmpty() const { return m_header.next == sentinel(); }

protected:
    ilLinkItem* sentinel() const { return const_cast<ilLinkItem*>(&m_header); }

    ilLinkItem m_header;
};

// A list with a count and a cursor that makes walks by increasing index
// cost one link per step.
class PIXELFORGE_API ilIndexableList : public ilList {
public:
    int32_t length() const { return m_count; }
    ilLinkItem* head() const { return m_count ? ilList::head() : nullptr; }
    ilLinkItem* tail() const { return m_count ? ilList::tail() : nullptr; }
    ilLinkItem* operator[](int32_t i) { return findLink(i); }
    ilLinkItem* findLink(int32_t i);
    void insert(ilLinkItem* e);
    void append(ilLinkItem* e);
    void insertAt(int32_t i, ilLinkItem* e);
    void appendAt(int32_t i, ilLinkItem* e) { insertAt(i + 1, e); }
    void unlink(ilLinkItem* e);
    ilLinkItem* unlinkAt(int32_t i);
    bool isValid() const;

private:
    ilLinkItem* m_cursorItem = nullptr;
    int32_t m_cursorIndex = -1;
    int32_t m_count = 0;
};

// Class identity: one record per class, chained to the base class's record.
struct PIXELFORGE_API ilClassList {
    const char* name;
    const ilClassList* parent;

    constexpr ilClassList(const char* n, const ilClassList* p) : name(n), parent(p) {}
    // 1-based depth of record in this chain, 0 when absent.
    int find(const ilClassList* record) const;
    const char* find(int level) const { return level <= 0 ? name : nullptr; }
};

namespace kr {

// Base of objects held by temporary references. The count is atomic:
// images reach compositing threads by value.
class PIXELFORGE_API TempReferenceCount {
public:
    TempReferenceCount() : m_count(0) {}
    TempReferenceCount(const TempReferenceCount&) : m_count(0) {}
    TempReferenceCount& operator=(const TempReferenceCount&) { return *this; }
    virtual ~TempReferenceCount();

    void ref() const { m_count.fetch_add(1, std::memory_order_relaxed); }
    void unref() const
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int refs() const { return m_count.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int> m_count;
};

template <class T>
class TempReference {
public:
    TempReference() = default;
    TempReference(std::nullptr_t) {}
    TempReference(T* p) : m_ptr(p)
    {
        if (m_ptr)
            m_ptr->ref();
    }
    TempReference(const TempReference& o) : TempReference(o.m_ptr) {}
    template <class U>
    TempReference(const TempReference<U>& o) : TempReference(o.get())
    {
    }
    TempReference(TempReference&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
    ~TempReference()
    {
        if (m_ptr)
            m_ptr->unref();
    }
    TempReference& operator=(T* p)
    {
        if (p)
            p->ref();
        T* old = m_ptr;
        m_ptr = p;
        if (old)
            old->unref();
        return *this;
    }
    TempReference& operator=(const TempReference& o) { return *this = o.m_ptr; }
    TempReference& operator=(TempReference&& o) noexcept
    {
        if (this != &o) {
            T* old = m_ptr;
            m_ptr = o.m_ptr;
            o.m_ptr = nullptr;
            if (old)
                old->unref();
        }
        return *this;
    }
    void release() { *this = static_cast<T*>(nullptr); }
    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T*() const { return m_ptr; }
    bool isNull() const { return m_ptr == nullptr; }

private:
    T* m_ptr = nullptr;
};

}  // namespace kr
