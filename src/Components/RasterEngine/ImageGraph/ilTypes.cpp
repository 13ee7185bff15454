/*
 * Implements the non-template parts of the image graph's basic types: name and flag lookups,
 * channel maps, owned or borrowed buffers, typed pixel values, pooled page records and intrusive
 * lists. The lookups read constant tables or switches and give a fallback for values they don't
 * know. Buffers and pixels recompute the bytes they need whenever their shape changes and touch
 * the heap only when the present block does not serve. Pixel elements pass through double on the
 * way in and out, so one reader and one writer serve every element type. Page records share a
 * process-wide pool behind a mutex, while lists, buffers and pixels take no lock. The indexed list
 * adds a count and a cursor to the plain list, and both must follow each change to the links.
 */
#include "RasterEngine/ImageGraph/ilTypes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "Base/Utility/BlockAllocator.h"
#include "RasterEngine/ImageGraph/ilData.h"

// ---------------------------------------------------------------- names

const char* ilTypeName(int type)
{
    // The argument is an int because type values are single bits that can be combined; a set such
    // as 3 (bit and unsigned char) matches no case and gives "unknown".
    switch (type) {
    case ilTypeBit: return "bit";
    case ilTypeUChar: return "unsigned char";
    case ilTypeChar: return "char";
    case ilTypeUShort: return "unsigned short";
    case ilTypeShort: return "short";
    case ilTypeULong: return "unsigned long";
    case ilTypeLong: return "long";
    case ilTypeFloat: return "float";
    case ilTypeDouble: return "double";
    default: return "unknown";
    }
}

// Gives an empty string where ilTypeName gives "unknown". The fallback is recognised by its text,
// so the two functions must keep using the same word.
const char* ilTypeDumpName(int type)
{
    const char* n = ilTypeName(type);
    return std::strcmp(n, "unknown") == 0 ? "" : n;
}

const char* ilOrderName(int order)
{
    switch (order) {
    case ilOrderInterleaved: return "interleaved";
    case ilOrderSequential: return "sequential";
    case ilOrderSeparate: return "separate";
    default: return "unknown";
    }
}

// As with the type names, the "unknown" text of ilOrderName is what turns into an empty string
// here.
const char* ilOrderDumpName(int order)
{
    const char* n = ilOrderName(order);
    return std::strcmp(n, "unknown") == 0 ? "" : n;
}

namespace {

// Indexed directly by the ilCoordSpace value, as are the tables below, so the order of rows must
// follow the enum.
const char* const kSpaceNames[9] = {"unknown",     "upper-left",  "upper-right", "lower-right", "lower-left",
                                    "left-upper",  "right-upper", "right-lower", "left-lower"};
const char* const kSpaceDumpNames[9] = {
    "unspecified",
    "upper-left (X varies fastest)",
    "upper-right (X varies fastest)",
    "lower-right (X varies fastest)",
    "lower-left (X varies fastest)",
    "left-upper (Y varies fastest)",
    "right-upper (Y varies fastest)",
    "right-lower (Y varies fastest)",
    "left-lower (Y varies fastest)",
};
// bottom, left, transposed per space 0..8
const bool kSpaceFlags[9][3] = {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}};
// Rows 1..8 of these three tables are their own inverses: mirroring 1 in X gives 2, and 2 gives 1.
// In the transposed spaces 5..8 the X mirror swaps top and bottom instead of left and right, so 5
// (left-upper) becomes 8 (left-lower). Transposing keeps the corner and changes only which axis
// runs fastest, as in 1 to 5.
const int kMirrorX[9] = {3, 2, 1, 4, 3, 8, 7, 6, 5};
const int kMirrorY[9] = {1, 4, 3, 2, 1, 6, 5, 8, 7};
const int kTranspose[9] = {8, 5, 6, 7, 8, 1, 2, 3, 4};

struct ModelEntry {
    const char* name;
    const char* dump;
    int channels;
};
// One row per ilColorModel value, 0..12 in enum order. A new model needs a row here and a wider
// range check in the three lookups that index this table.
const ModelEntry kModels[13] = {
    {"unknown", "unspecified", -1},
    {"greyscale, minimum value white", "grey: minimum value white", 1},
    {"greyscale", "grey: minimum value black", 1},
    {"RGB", "RGB", 3},
    {"color index", "color index", 1},
    {"RGBA", "RGBA", 4},
    {"HSV", "HSV", 3},
    {"CMY", "CMY", 3},
    {"CMYK", "CMYK", 4},
    {"BGR", "BGR", 3},
    {"ABGR", "ABGR", 4},
    {"multi-spectral", "multi-spectral", 0},
    {"YCC", "unspecified", 3},
};

// Sends out-of-range values to row 4, lower-left. Value 0 is kept as it is, so row 0 of the flag,
// mirror and transpose tables has to repeat row 4 for both to behave alike.
int spaceIndex(int space) { return (space >= 0 && space <= 8) ? space : 4; }

}  // namespace

const char* ilCoordSpaceName(int space) { return (space >= 0 && space <= 8) ? kSpaceNames[space] : "unknown"; }
const char* ilCoordSpaceDumpName(int space)
{
    return (space >= 0 && space <= 8) ? kSpaceDumpNames[space] : "unspecified";
}
const char* ilColorModelName(int model) { return (model >= 0 && model <= 12) ? kModels[model].name : "unknown"; }
const char* ilColorModelDumpName(int model)
{
    return (model >= 0 && model <= 12) ? kModels[model].dump : "unspecified";
}
// Starts at 1, unlike the name lookups, so an unspecified model gives -1 by the range check
// itself. A result of 0 (multi-spectral) means the model does not fix a count.
int ilColorModelChannels(int model) { return (model >= 1 && model <= 12) ? kModels[model].channels : -1; }

const char* ilCompressName(int compression)
{
    // A switch rather than a table because the values are sparse, running from 1 to 32901.
    switch (compression) {
    case ilCompressNone: return "none";
    case ilCompressCCITT3: return "CCITT Group 3";
    case ilCompressCCITT4: return "CCITT Group 4";
    case ilCompressLZW: return "Lempel-Ziv & Welch";
    case ilCompressMacRLE: return "Mac-RLE";
    case ilCompressSGIRLE: return "SGI-RLE";
    default: return "unknown";
    }
}

bool ilSpaceIsBottom(int space) { return kSpaceFlags[spaceIndex(space)][0]; }
bool ilSpaceIsLeft(int space) { return kSpaceFlags[spaceIndex(space)][1]; }
bool ilSpaceIsTransposed(int space) { return kSpaceFlags[spaceIndex(space)][2]; }
int ilSpaceMirrorX(int space) { return kMirrorX[spaceIndex(space)]; }
int ilSpaceMirrorY(int space) { return kMirrorY[spaceIndex(space)]; }
int ilSpaceTranspose(int space) { return kTranspose[spaceIndex(space)]; }

// ---------------------------------------------------------------- ilSize

int64_t ilSize::count64() const
{
    if (x < 0 || y < 0 || z < 0 || c < 0)
        return -1;
    // Two factors below 2^31 multiply to less than 2^62, so neither partial product can overflow.
    // Only the final product needs the division test, which is skipped for xy of 0 to avoid
    // dividing by zero.
    const int64_t xy = int64_t(x) * y;
    const int64_t zc = int64_t(z) * c;
    if (xy != 0 && zc > std::numeric_limits<int64_t>::max() / xy)
        return -1;
    return xy * zc;
}

// A result of 0 stands for an empty size as well as for a refused one; count64 tells them apart.
// For 65536 x 65536 x 1 x 1, count64 gives 4294967296 and this gives 0.
ilSize::operator int() const
{
    const int64_t n = count64();
    return (n < 0 || n > std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int>(n);
}

// ---------------------------------------------------------------- ilConfig

int32_t ilConfig::mapChan(int32_t i) const
{
    if (i < 0 || i >= numChans)
        return -1;
    // The offset applies to the position in the list, not to the channel found there: with offset
    // 2, i = 1 reads chanList[3], or gives 3 when there is no list. List entries are returned
    // unchecked.
    return chanList ? chanList[chanOffset + i] : chanOffset + i;
}

// Builds the map from image channel back to buffer channel. With the list {2, 0} and len 3, out
// becomes {1, -1, 0}, where -1 marks a channel that nothing maps to. Mapped channels outside
// 0..len-1 are skipped, and if two entries name the same channel the later one wins. out must have
// room for len entries.
void ilConfig::invert(int32_t len, int32_t* out) const
{
    for (int32_t i = 0; i < len; ++i)
        out[i] = -1;
    for (int32_t i = 0; i < numChans; ++i) {
        const int32_t m = mapChan(i);
        if (m >= 0 && m < len)
            out[m] = i;
    }
}

// True when no two buffer channels map to the same image channel, which is when invert loses no
// entry to a duplicate. It compares every pair, so the cost grows with the square of numChans;
// zero or one channel is always invertible.
bool ilConfig::isInvertable() const
{
    for (int32_t i = 0; i < numChans; ++i) {
        const int32_t a = mapChan(i);
        for (int32_t j = i + 1; j < numChans; ++j)
            if (mapChan(j) == a)
                return false;
    }
    return true;
}

// Runs each entry of in through this map. An index outside 0..numChans-1, including a -1 left by
// an earlier map, comes out as -1. in and out may be the same array, since each entry is read
// before its slot is written.
void ilConfig::compose(int32_t n, const int32_t* in, int32_t* out) const
{
    for (int32_t k = 0; k < n; ++k)
        out[k] = mapChan(in[k]);
}

// ---------------------------------------------------------------- ilBuffer

ilBuffer::ilBuffer() : ilBuffer(16384, 4096) {}

ilBuffer::ilBuffer(int32_t n, int32_t slack)
    : m_type(ilTypeUChar), m_dims{n, 1, 1, 1}, m_strides{}, m_owned(nullptr), m_slack(slack), m_capacity(0),
      m_bytes(0), m_data(nullptr)
{
    // Capacity is 0 and data is null at this point, so size() allocates for any positive byte
    // count.
    size();
}

ilBuffer::ilBuffer(ilType type, int32_t d0, int32_t d1, int32_t d2, int32_t d3)
    : m_type(type), m_dims{d0, d1, d2, d3}, m_strides{}, m_owned(nullptr), m_slack(0), m_capacity(0),
      m_bytes(0), m_data(nullptr)
{
    size();
}

// Calls computeStrides and not size(), which would see a capacity of 0 and replace the borrowed
// block with one of its own. The capacity is set to the described size, so a later resize that
// fits goes on using the caller's memory.
ilBuffer::ilBuffer(void* data, ilType type, int32_t d0, int32_t d1, int32_t d2, int32_t d3)
    : m_type(type), m_dims{d0, d1, d2, d3}, m_strides{}, m_owned(nullptr), m_slack(0), m_capacity(0),
      m_bytes(0), m_data(data)
{
    computeStrides();
    // Without data the buffer only describes sizes.
    m_capacity = data && m_bytes > 0 ? m_bytes : 0;
}

// The source keeps its type, dimensions and byte count but no storage: its operator() gives null
// until a resize allocates again.
ilBuffer::ilBuffer(ilBuffer&& o) noexcept
    : m_type(o.m_type), m_dims{o.m_dims[0], o.m_dims[1], o.m_dims[2], o.m_dims[3]},
      m_strides{o.m_strides[0], o.m_strides[1], o.m_strides[2], o.m_strides[3]}, m_owned(o.m_owned),
      m_slack(o.m_slack), m_capacity(o.m_capacity), m_bytes(o.m_bytes), m_data(o.m_data)
{
    o.m_owned = nullptr;
    o.m_data = nullptr;
    o.m_capacity = 0;
}

ilBuffer& ilBuffer::operator=(ilBuffer&& o) noexcept
{
    if (this != &o) {
        // The old block goes before the members are overwritten. Without the self test above,
        // moving a buffer onto itself would free the block it is about to keep.
        std::free(m_owned);
        m_type = o.m_type;
        for (int i = 0; i < 4; ++i) {
            m_dims[i] = o.m_dims[i];
            m_strides[i] = o.m_strides[i];
        }
        m_owned = o.m_owned;
        m_slack = o.m_slack;
        m_capacity = o.m_capacity;
        m_bytes = o.m_bytes;
        m_data = o.m_data;
        o.m_owned = nullptr;
        o.m_data = nullptr;
        o.m_capacity = 0;
    }
    return *this;
}

ilBuffer::~ilBuffer() { std::free(m_owned); }

// Derives the byte count and the distance in bytes between neighbours on each axis. With 4-byte
// elements and dimensions 100, 50, 3, the strides are 4, 400, 20000 and 60000. When the size
// cannot be held, all strides become 0 and m_bytes stays negative for size() to act on.
void ilBuffer::computeStrides()
{
    m_bytes = ilDataBytes(m_type, m_dims[0], m_dims[1], m_dims[2], m_dims[3]);
    if (m_bytes < 0) {
        for (int i = 0; i < 4; ++i)
            m_strides[i] = 0;
        return;
    }
    const int64_t e = ilDataSize(m_type, 1) > 0 ? ilDataSize(m_type, 1) : 1;
    m_strides[0] = e;
    m_strides[1] = e * m_dims[0];
    m_strides[2] = m_strides[1] * m_dims[1];
    m_strides[3] = m_strides[2] * m_dims[2];
}

// Fits the storage to the current dimensions. A reallocation frees before it allocates, so the old
// contents are lost; callers must not expect a resize to keep data.
void ilBuffer::size()
{
    computeStrides();
    if (m_bytes < 0) {
        // A size that cannot be held: no storage rather than a wrapped one.
        std::free(m_owned);
        m_owned = nullptr;
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    // The null test makes a buffer whose last allocation failed, or which was built without data,
    // try again even if the capacity comparison alone would not ask for it.
    const bool grow = m_bytes > m_capacity || (m_data == nullptr && m_bytes > 0);
    // A block is given back only if it is owned and at least m_slack bytes too large; a slack of 0
    // turns shrinking off. With 16384 bytes held and a slack of 4096, a need of 12288 reallocates
    // while 12289 keeps the block.
    const bool shrink = m_owned != nullptr && m_owned == m_data && m_capacity - m_bytes >= m_slack && m_slack > 0;
    if (!grow && !shrink)
        return;
    // For a borrowed buffer m_owned is null, so nothing of the caller's is freed; from here on the
    // buffer owns its storage.
    std::free(m_owned);
    m_owned = m_bytes > 0 ? std::malloc(static_cast<size_t>(m_bytes)) : nullptr;
    m_data = m_owned;
    m_capacity = m_owned ? m_bytes : 0;
}

void* ilBuffer::resize(int32_t d0) { return resize(d0, 1, 1, 1); }

void* ilBuffer::resize(int32_t d0, int32_t d1, int32_t d2, int32_t d3)
{
    m_dims[0] = d0;
    m_dims[1] = d1;
    m_dims[2] = d2;
    m_dims[3] = d3;
    size();
    return m_data;
}

void* ilBuffer::operator()(int32_t i, int32_t j, int32_t k, int32_t l) const
{
    // Offsets are formed in 64 bits because the strides are. The indices are not compared with the
    // dimensions; keeping them in range is up to the caller.
    if (!m_data)
        return nullptr;
    return static_cast<char*>(m_data) + i * m_strides[0] + j * m_strides[1] + k * m_strides[2] + l * m_strides[3];
}

// ---------------------------------------------------------------- ilPixel

namespace {

// Truncation toward zero into 64 bits; values beyond the range saturate
// (the result there is unspecified, but never undefined behaviour).
int64_t truncToI64(double v)
{
    // Only NaN differs from itself; it becomes 0.
    if (!(v == v))
        return 0;
    // As a double this literal rounds up to 2^63, the first value that no longer fits, so >=
    // catches exactly the values the cast could not take.
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

double readElement(ilType type, const void* data, int32_t i)
{
    switch (type) {
    case ilTypeBit: {
        // Element 10 lies in byte 1 at shift 5, mask 0x20; writeElement reaches the same bit as
        // 0x80 >> 2.
        const uint8_t b = static_cast<const uint8_t*>(data)[i >> 3];
        return (b >> (7 - (i & 7))) & 1;
    }
    case ilTypeUChar: return static_cast<const uint8_t*>(data)[i];
    case ilTypeChar: return static_cast<const int8_t*>(data)[i];
    case ilTypeUShort: return static_cast<const uint16_t*>(data)[i];
    case ilTypeShort: return static_cast<const int16_t*>(data)[i];
    case ilTypeULong: return static_cast<const uint32_t*>(data)[i];
    case ilTypeLong: return static_cast<const int32_t*>(data)[i];
    case ilTypeFloat: return static_cast<const float*>(data)[i];
    case ilTypeDouble: return static_cast<const double*>(data)[i];
    default: return 0;
    }
}

void writeElement(ilType type, void* data, int32_t i, double v)
{
    // Integer types are cut toward zero and then narrowed, not clamped: 300.7 stored as unsigned
    // char becomes 300 and then 44. A bit is set by any nonzero whole part, so 0.5 clears it.
    // Float and double take v itself and skip the truncation.
    const int64_t t = truncToI64(v);
    switch (type) {
    case ilTypeBit: {
        uint8_t& b = static_cast<uint8_t*>(data)[i >> 3];
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (i & 7));
        b = t != 0 ? (b | bit) : (b & ~bit);
        break;
    }
    case ilTypeUChar: static_cast<uint8_t*>(data)[i] = static_cast<uint8_t>(t); break;
    case ilTypeChar: static_cast<int8_t*>(data)[i] = static_cast<int8_t>(t); break;
    case ilTypeUShort: static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(t); break;
    case ilTypeShort: static_cast<int16_t*>(data)[i] = static_cast<int16_t>(t); break;
    case ilTypeULong: static_cast<uint32_t*>(data)[i] = static_cast<uint32_t>(static_cast<uint64_t>(t)); break;
    case ilTypeLong: static_cast<int32_t*>(data)[i] = static_cast<int32_t>(t); break;
    case ilTypeFloat: static_cast<float*>(data)[i] = static_cast<float>(v); break;
    case ilTypeDouble: static_cast<double*>(data)[i] = v; break;
    default: break;
    }
}

// Accepts exactly the single types that readElement and writeElement handle; combined type bits
// and ilTypeUndefined are refused.
bool knownType(int type)
{
    switch (type) {
    case ilTypeBit:
    case ilTypeUChar:
    case ilTypeChar:
    case ilTypeUShort:
    case ilTypeShort:
    case ilTypeULong:
    case ilTypeLong:
    case ilTypeFloat:
    case ilTypeDouble: return true;
    default: return false;
    }
}

}  // namespace

ilPixel::ilPixel(ilType type, int32_t n, const void* data) { set(type, n, data); }

ilPixel::ilPixel(const ilPixel& other) { set(other.m_type, other.m_count, other.m_elems); }

ilPixel& ilPixel::operator=(const ilPixel& other)
{
    if (this != &other)
        set(other.m_type, other.m_count, other.m_elems);
    return *this;
}

ilPixel::~ilPixel() { std::free(m_elems); }

// Gives the pixel n elements of the type, copied from data when there is any; data must then hold
// as many bytes as n elements take. Without data a new block is zeroed, while a reused one keeps
// its old bytes.
void ilPixel::set(ilType type, int32_t n, const void* data)
{
    if (type == ilTypeUndefined || n <= 0 || !knownType(type)) {
        std::free(m_elems);
        m_elems = nullptr;
        m_storageBytes = 0;
        // The type is remembered even with no elements, so a later setElem on a pixel set to float
        // with n = 0 stores floats.
        m_type = type;
        m_count = 0;
        return;
    }
    const int64_t need = ilDataSize(type, n);
    if (m_elems == nullptr || m_storageBytes < need) {
        void* fresh = std::calloc(1, static_cast<size_t>(need));
        if (!fresh) {
            // Out of memory: an empty pixel rather than a short one.
            std::free(m_elems);
            m_elems = nullptr;
            m_storageBytes = 0;
            m_type = ilTypeUndefined;
            m_count = 0;
            return;
        }
        // data may point into the old storage (a pixel set from itself).
        if (data)
            std::memcpy(fresh, data, static_cast<size_t>(need));
        // Freed only after the copy, since data may lie inside this block.
        std::free(m_elems);
        m_elems = fresh;
        m_storageBytes = need;
    } else if (data && data != m_elems) {
        std::memmove(m_elems, data, static_cast<size_t>(need));
    }
    m_type = type;
    m_count = n;
}

// Indices are clamped to the ends, so a one-element pixel of 200 reads as 200 at any index.
// convert relies on this to spread a single value over several channels. An empty pixel reads as
// 0.
double ilPixel::getElem(int32_t i) const
{
    if (isEmpty() || !m_elems)
        return 0;
    if (i < 0)
        i = 0;
    if (i >= m_count)
        i = m_count - 1;
    return readElement(m_type, m_elems, i);
}

void ilPixel::setElem(double v, int32_t i)
{
    if (i < 0)
        return;
    if (i >= m_count || isEmpty()) {
        // An empty pixel with a usable type keeps it; one without, such as a default-constructed
        // pixel, starts to hold doubles.
        const ilType t = (m_type == ilTypeUndefined || !knownType(m_type)) ? ilTypeDouble : m_type;
        const int32_t oldCount = isEmpty() ? 0 : m_count;
        const int64_t need = ilDataSize(t, int64_t(i) + 1);
        if (m_elems == nullptr || m_storageBytes < need || m_type != t) {
            // Zeroed storage fills the gap between the old elements and i: when a two-element
            // pixel moves to a new block to set index 4, elements 2 and 3 read as 0. If the
            // allocation fails, the pixel stays as it was and the value is dropped.
            void* fresh = std::calloc(1, static_cast<size_t>(need));
            if (!fresh)
                return;
            if (m_elems && oldCount > 0 && m_type == t)
                std::memcpy(fresh, m_elems, static_cast<size_t>(ilDataSize(t, oldCount)));
            std::free(m_elems);
            m_elems = fresh;
            m_storageBytes = need;
        }
        m_type = t;
        m_count = i + 1;
    }
    writeElement(m_type, m_elems, i, v);
}

double ilPixel::minElem() const
{
    if (isEmpty())
        return 0;
    double m = getElem(0);
    for (int32_t i = 1; i < m_count; ++i)
        if (getElem(i) < m)
            m = getElem(i);
    return m;
}

double ilPixel::maxElem() const
{
    if (isEmpty())
        return 0;
    double m = getElem(0);
    for (int32_t i = 1; i < m_count; ++i)
        if (getElem(i) > m)
            m = getElem(i);
    return m;
}

bool ilPixel::operator==(const ilPixel& o) const
{
    if (m_type != o.m_type || m_count != o.m_count)
        return false;
    if (m_count == 0)
        return true;
    // Bits are compared one by one because the unused bits in the last byte may differ between
    // equal pixels. The other types compare raw bytes, so 0.0 and -0.0 count as different.
    if (m_type == ilTypeBit) {
        for (int32_t i = 0; i < m_count; ++i)
            if (getElem(i) != o.getElem(i))
                return false;
        return true;
    }
    return std::memcmp(m_elems, o.m_elems, static_cast<size_t>(ilDataSize(m_type, m_count))) == 0;
}

// Takes a copy first because set() may overwrite or free the source's storage. An n of 0 means as
// many elements as the source has. map gives the source index for each result element, so {2, 1,
// 0} reverses three channels; indices past the end are clamped by getElem.
void ilPixel::convert(const ilPixel& src, ilType type, int32_t n, const int32_t* map)
{
    const ilPixel copy(src);  // src may be this pixel
    if (n == 0)
        n = copy.m_count;
    set(type, n);
    if (isEmpty())
        return;
    for (int32_t i = 0; i < n; ++i)
        writeElement(m_type, m_elems, i, copy.getElem(map ? map[i] : i));
}

namespace {
const uint8_t kZeros[4] = {0, 0, 0, 0};
}
const ilPixel NullPixel(ilTypeUChar, 4, kZeros);
const ilPixel NullMaskPixel(ilTypeUChar, 1, kZeros);

// ---------------------------------------------------------------- pages

namespace {

// One block size serves both record classes. A larger derived class fails the size test in
// operator new and gets its memory from malloc.
constexpr size_t kPageRecordBytes = sizeof(ilImagePage) > sizeof(ilPage) ? sizeof(ilImagePage) : sizeof(ilPage);

// Built on first use. Both callers hold pagePoolLock() around alloc and free, and any new caller
// must do the same.
kr::BlockAllocator& pagePool()
{
    static kr::BlockAllocator pool(kPageRecordBytes, 256);
    return pool;
}

// Painters and compositing bands lock pages on their own threads.
std::mutex& pagePoolLock()
{
    static std::mutex m;
    return m;
}

}  // namespace

ilPage::ilPage(int32_t x, int32_t y, int32_t z, int32_t c, void* d) : marker(validMarker), data(d)
{
    pos.x = x;
    pos.y = y;
    pos.z = z;
    pos.c = c;
}

// For an ilImagePage this runs after the derived destructor has freed the pixels, so overwriting
// data here loses nothing that is still needed.
ilPage::~ilPage()
{
    // A stale pointer to a dead record shows itself at once.
    pos.x = pos.y = pos.z = pos.c = static_cast<int32_t>(0xdeadbeefu);
    marker = 0xdeadbeefu;
    data = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeefu));
}

void* ilPage::operator new(size_t bytes)
{
    void* p = nullptr;
    if (bytes <= kPageRecordBytes) {
        std::lock_guard<std::mutex> g(pagePoolLock());
        p = pagePool().alloc();
    } else {
        p = std::malloc(bytes);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The virtual destructor makes bytes the size of the object's real class even when deleted through
// an ilPage pointer. The size test therefore picks the same source, pool or malloc, that operator
// new used.
void ilPage::operator delete(void* p, size_t bytes)
{
    if (!p)
        return;
    if (bytes <= kPageRecordBytes) {
        std::lock_guard<std::mutex> g(pagePoolLock());
        pagePool().free(p);
    } else
        std::free(p);
}

ilImagePage::ilImagePage(int32_t x, int32_t y, int32_t z, int32_t c, int64_t bytes)
    : ilPage(x, y, z, c), m_bytes(bytes > 0 ? bytes : 0)
{
    // The upper bound matters where size_t has 32 bits: a request of 5000000000 bytes would
    // otherwise be cut to a smaller block. On failure data stays null and m_bytes becomes 0, so
    // the record itself still exists and callers must check its data.
    if (m_bytes > 0 && static_cast<uint64_t>(m_bytes) <= std::numeric_limits<size_t>::max())
        data = std::malloc(static_cast<size_t>(m_bytes));
    if (!data)
        m_bytes = 0;
}

ilImagePage::~ilImagePage()
{
    // A record whose marker no longer matches does not have its data pointer freed.
    if (Valid())
        std::free(data);
}

// ---------------------------------------------------------------- lists

void ilList::insertAfter(ilLinkItem* e, ilLinkItem* at)
{
    // e must not be in a list, as its old links are overwritten without mending its former
    // neighbours. at->next is used to reach the old successor and so is replaced last. at may be
    // the sentinel, which puts e at the front and needs no special case for an empty list.
    e->prev = at;
    e->next = at->next;
    at->next->prev = e;
    at->next = e;
}

void ilList::insertBefore(ilLinkItem* e, ilLinkItem* at)
{
    e->next = at;
    e->prev = at->prev;
    at->prev->next = e;
    at->prev = e;
}

// Needs only the item's own links. Clearing them afterwards makes a second unlink do nothing.
void ilList::unlink(ilLinkItem* e)
{
    if (!e->isLinked())
        return;
    e->prev->next = e->next;
    e->next->prev = e->prev;
    e->initLinks();
}

// Moves all items of l behind this list's last one by relinking the two ends, at a cost
// independent of length, and leaves l empty. An empty l has to be turned away because its first
// and last would be its own sentinel.
void ilList::appendList(ilList& l)
{
    if (&l == this || l.isEmpty())
        return;
    ilLinkItem* first = l.m_header.next;
    ilLinkItem* last = l.m_header.prev;
    first->prev = m_header.prev;
    m_header.prev->next = first;
    last->next = sentinel();
    m_header.prev = last;
    l.m_header.next = l.m_header.prev = l.sentinel();
}

// Mirror of appendList: {c, d} inserted into {a, b} gives c, d, a, b, with the moved items in
// their own order.
void ilList::insertList(ilList& l)
{
    if (&l == this || l.isEmpty())
        return;
    ilLinkItem* first = l.m_header.next;
    ilLinkItem* last = l.m_header.prev;
    last->next = m_header.next;
    m_header.next->prev = last;
    first->prev = sentinel();
    m_header.next = first;
    l.m_header.next = l.m_header.prev = l.sentinel();
}

// Returns null outside 0..count-1. The ends are answered from the header without moving the
// cursor; other lookups leave the cursor on the item found, so a walk by index follows one link
// each time.
ilLinkItem* ilIndexableList::findLink(int32_t i)
{
    if (i < 0 || i >= m_count)
        return nullptr;
    if (i == 0)
        return m_header.next;
    if (i == m_count - 1)
        return m_header.prev;
    if (m_cursorIndex == i && m_cursorItem)
        return m_cursorItem;
    if (m_cursorIndex < 0 || !m_cursorItem) {
        m_cursorIndex = 0;
        m_cursorItem = m_header.next;
    }
    const int32_t fromFront = i;
    const int32_t fromCursor = i > m_cursorIndex ? i - m_cursorIndex : m_cursorIndex - i;
    const int32_t fromBack = m_count - 1 - i;
    ilLinkItem* e;
    int32_t at;
    // Starts from whichever of head, cursor or tail is nearest. With 100 items and the cursor at
    // 40, index 45 takes 5 steps from the cursor, 10 takes 10 from the head, and 90 takes 9 back
    // from the tail.
    if (i < m_cursorIndex && fromFront < fromCursor) {
        e = m_header.next;
        at = 0;
    } else if (i > m_cursorIndex && fromBack < fromCursor) {
        e = m_header.prev;
        at = m_count - 1;
    } else {
        e = m_cursorItem;
        at = m_cursorIndex;
    }
    while (at < i) {
        e = e->next;
        ++at;
    }
    while (at > i) {
        e = e->prev;
        --at;
    }
    m_cursorItem = e;
    m_cursorIndex = i;
    return e;
}

void ilIndexableList::insert(ilLinkItem* e)
{
    ilList::insert(e);
    ++m_count;
    // The cursor still points at the same item, which now sits one place further on. append needs
    // no such step, as it shifts nothing.
    if (m_cursorIndex >= 0)
        ++m_cursorIndex;
}

void ilIndexableList::append(ilLinkItem* e)
{
    ilList::append(e);
    ++m_count;
}

// Positions are clamped: i at or past the count appends, and i of 0 or less inserts in front. In
// between, findLink(i) always finds an item to insert before.
void ilIndexableList::insertAt(int32_t i, ilLinkItem* e)
{
    if (i >= m_count) {
        append(e);
        return;
    }
    if (i <= 0) {
        insert(e);
        return;
    }
    ilLinkItem* at = findLink(i);
    insertBefore(e, at);
    ++m_count;
    // The item that was at i, and those after it, move up by one. If findLink(3) has just set the
    // cursor to 3, its item is now number 4.
    if (m_cursorIndex >= 0 && i <= m_cursorIndex)
        ++m_cursorIndex;
}

// e must belong to this list, since the count drops without checking. The cursor is discarded
// because it may be on e or behind it, and e's index is not known here; the next inner lookup
// starts afresh.
void ilIndexableList::unlink(ilLinkItem* e)
{
    if (!e || !e->isLinked())
        return;
    ilList::unlink(e);
    --m_count;
    m_cursorItem = nullptr;
    m_cursorIndex = -1;
}

ilLinkItem* ilIndexableList::unlinkAt(int32_t i)
{
    ilLinkItem* e = findLink(i);
    if (e)
        unlink(e);
    return e;
}

// Checks that exactly m_count items lie between the header's two ends and that each points back to
// the one before. Bounding the walk by the count makes it end even if the links form a wrong loop.
// The cursor is not examined.
bool ilIndexableList::isValid() const
{
    const ilLinkItem* h = sentinel();
    const ilLinkItem* prev = h;
    const ilLinkItem* e = m_header.next;
    for (int32_t n = 0; n < m_count; ++n) {
        if (e == h || e == nullptr || e->prev != prev)
            return false;
        prev = e;
        e = e->next;
    }
    return e == h && h->prev == prev;
}

// ---------------------------------------------------------------- identity

int ilClassList::find(const ilClassList* record) const
{
    // Compares record addresses, not names. In a chain C, B, A that starts at C, C itself gives 1
    // and A gives 3, so any nonzero result means that the class is, or derives from, the one asked
    // for.
    int depth = 1;
    for (const ilClassList* r = this; r; r = r->parent, ++depth)
        if (r == record)
            return depth;
    return 0;
}

kr::TempReferenceCount::~TempReferenceCount() = default;
