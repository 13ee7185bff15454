/*
 * Describes blocks of memory as strided arrays and copies one into another, on top of small
 * helpers for element sizes and value ranges. A view is set up by one of the describe calls, then
 * optionally clipped, flipped or transposed, and the strides are recomputed after each layout
 * change. copyFrom() intersects the regions of both views, cuts out a skip window if there is one,
 * and hands the remaining boxes to BufferCopy. For each box, BufferCopy pairs up the channels,
 * tries raw memory moves first, and otherwise runs a kernel picked by the two element types.
 * Offsets and strides count elements, which means bits for bit data, and become bytes only at the
 * final access.
 */
#include "RasterEngine/ImageGraph/ilData.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

// ---------------------------------------------------------------- types

int64_t ilDataSize(ilType type, int64_t n)
{
    if (n <= 0)
        return 0;
    switch (type) {
    // Bits are packed, so a started byte counts in full: 10 bits give (10 + 7) / 8 = 2 bytes.
    case ilTypeBit: return (n + 7) / 8;
    case ilTypeUChar:
    case ilTypeChar: return n;
    case ilTypeUShort:
    case ilTypeShort: return 2 * n;
    case ilTypeULong:
    case ilTypeLong:
    case ilTypeFloat: return 4 * n;
    case ilTypeDouble: return 8 * n;
    default: return 0;
    }
}

double ilDataMin(ilType type)
{
    switch (type) {
    case ilTypeBit:
    case ilTypeUChar:
    case ilTypeUShort:
    case ilTypeULong: return 0;
    case ilTypeChar: return -128;
    case ilTypeShort: return -32768;
    case ilTypeLong: return -2147483648.0;
    // For floating types numeric_limits::min() is the smallest positive normal value, so the lower
    // bound has to be the negated max().
    case ilTypeFloat: return -static_cast<double>(std::numeric_limits<float>::max());
    case ilTypeDouble: return -std::numeric_limits<double>::max();
    default: return 0;
    }
}

double ilDataMax(ilType type)
{
    switch (type) {
    case ilTypeBit: return 1;
    case ilTypeUChar: return 255;
    case ilTypeChar: return 127;
    case ilTypeUShort: return 65535;
    case ilTypeShort: return 32767;
    case ilTypeULong: return 4294967295.0;
    case ilTypeLong: return 2147483647.0;
    case ilTypeFloat: return static_cast<double>(std::numeric_limits<float>::max());
    case ilTypeDouble: return std::numeric_limits<double>::max();
    default: return 0;
    }
}

// The result is the masked type value, not 0 or 1, so callers should compare it with zero, as
// ilImage::isSigned() does.
unsigned ilDataIsSigned(ilType type)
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
    case ilTypeDouble: return static_cast<unsigned>(type) & 0x1D4u;
    default: return 0;
    }
}

int64_t ilDataBytes(ilType type, int64_t x, int64_t y, int64_t z, int64_t c)
{
    if (x < 0 || y < 0 || z < 0 || c < 0)
        return -1;
    // Keeping the element count at or below a sixteenth of the 64-bit range leaves room for the
    // later multiplication by up to 8 bytes per element.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 16;
    int64_t n = 1;
    for (int64_t f : {x, y, z, c}) {
        // Dividing before multiplying detects overflow without causing it. The zero test protects
        // the division; once a zero factor has been multiplied in, n stays 0 and the result is 0
        // bytes.
        if (f != 0 && n > kMax / f)
            return -1;
        n *= f;
    }
    const int64_t bytes = ilDataSize(type, n);
    // This only matters where ptrdiff_t is narrower than 64 bits; there, a size beyond the address
    // space is refused as well.
    if (static_cast<uint64_t>(bytes) > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()))
        return -1;
    return bytes;
}

namespace {
char* g_fatalError = nullptr;
}

// Keeps a private copy of the text. The previous copy is freed first, so a pointer obtained
// earlier from ilGetFatalError() is no longer valid after this call. A null text, or a failed
// allocation, leaves no message.
void ilSetFatalError(const char* text)
{
    std::free(g_fatalError);
    g_fatalError = nullptr;
    if (text) {
        const size_t n = std::strlen(text) + 1;
        g_fatalError = static_cast<char*>(std::malloc(n));
        if (g_fatalError)
            std::memcpy(g_fatalError, text, n);
    }
}

const char* ilGetFatalError() { return g_fatalError; }

// ---------------------------------------------------------------- views

void ilBufferView::describe(void* d, ilType t, ilOrder o, int32_t nc, const int32_t* list, int32_t nx,
                            int32_t ny, int32_t nz, int32_t x, int32_t y, int32_t z, int32_t first)
{
    *this = ilBufferView();
    // The whole view has just been reset to its defaults, so clip, flip and transpose settings
    // must be applied after describe(), not before it.
    data = d;
    type = t;
    // With one channel there is nothing to interleave, so the order is normalised and such views
    // can use the simpler paths.
    order = nc > 1 ? o : ilOrderSeparate;
    numChans = nc;
    chanList = list;
    tile = ilTile(x, y, z, nx, ny, nz);
    firstChan = first;
    computeStrides();
}

void ilBufferView::describe(void* d, ilType t, ilOrder o, int32_t nc, const int32_t* list, const ilTile& box,
                            int32_t first)
{
    describe(d, t, o, nc, list, box.nx, box.ny, box.nz, box.x, box.y, box.z, first);
}

void ilBufferView::describePixel(const ilPixel& pixel, const ilTile* skipTile, const int32_t* list,
                                 int32_t first)
{
    *this = ilBufferView();
    // One pixel stands for every position, so the tile stays empty and copyFrom() does not
    // intersect with it. The view points straight into the pixel's own elements.
    constant = true;
    data = pixel.elems();
    type = pixel.type();
    numChans = pixel.nc();
    chanList = list;
    firstChan = first;
    tile = ilTile(0, 0, 0, 0, 0, 0);
    if (skipTile)
        skip = *skipTile;
    else
        skip = ilTile(0, 0, 0, 0, 0, 0);
    computeStrides();
}

void ilBufferView::setClip(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz)
{
    clip = ilTile(x, y, z, nx, ny, nz);
    // An extent of zero or less switches clipping off; it does not produce an empty region.
    clipValid = nx > 0 && ny > 0 && nz > 0;
}

void ilBufferView::setFlip(int flip)
{
    flipX = (flip & ilFlipX) != 0;
    flipY = (flip & ilFlipY) != 0;
    // Strides carry the sign of the flip, so they must be rebuilt whenever a flag changes. Both
    // flags are replaced, so passing neither bit clears earlier flips.
    computeStrides();
}

void ilBufferView::setTransposed(bool on)
{
    transposed = on;
    computeStrides();
}

void ilBufferView::computeStrides()
{
    // The products are formed in 64 bits. The tile extents remain image extents even when
    // transposed; only the memory order of x and y changes.
    const int64_t nc = numChans, nx = tile.nx, ny = tile.ny, nz = tile.nz;
    if (constant) {
        // Zero strides make every position land on the same pixel, while a channel stride of 1
        // still steps through its elements.
        xStride = yStride = zStride = 0;
        chanStride = 1;
        return;
    }
    const ilOrder o = numChans > 1 ? order : ilOrderSeparate;
    switch (o) {
    // For nx = 4, ny = 3, nc = 3 the strides are x 3, y 12, z 36. Transposed, memory runs along y
    // first, giving y 3 and x 9.
    case ilOrderInterleaved:
        xStride = transposed ? nc * ny : nc;
        yStride = transposed ? nc : nc * nx;
        zStride = nc * nx * ny;
        chanStride = 1;
        break;
    // Each row holds all channels one after another. With the same 4 x 3 x 3 tile, x is 1, the
    // next channel is 4 elements on and the next row 12.
    case ilOrderSequential:
        xStride = transposed ? nc * ny : 1;
        yStride = transposed ? 1 : nc * nx;
        zStride = nc * nx * ny;
        chanStride = transposed ? ny : nx;
        break;
    // Each channel is a complete volume, so the channel stride covers all nz planes: 4 * 3 * nz
    // elements for a 4 x 3 tile.
    default:
        xStride = transposed ? ny : 1;
        yStride = transposed ? 1 : nx;
        zStride = nx * ny;
        chanStride = nx * ny * nz;
        break;
    }
    if (flipX)
        xStride = -xStride;
    if (flipY)
        yStride = -yStride;
}

int64_t ilBufferView::offsetOf(int32_t x, int32_t y, int32_t z, int32_t k) const
{
    // With nx = 4 and an x stride of 1, a flipped view has stride -1: the first column gives (0 -
    // 3) * -1 = 3, the last gives (3 - 3) * -1 = 0.
    const int64_t fx = flipX ? int64_t(tile.nx) - 1 : 0;
    const int64_t fy = flipY ? int64_t(tile.ny) - 1 : 0;
    // A flipped axis counts from the far end, so its stride is negated and
    // the position measured from the far edge.
    const int64_t dx = flipX ? (int64_t(x) - tile.x - fx) : (int64_t(x) - tile.x);
    const int64_t dy = flipY ? (int64_t(y) - tile.y - fy) : (int64_t(y) - tile.y);
    return dx * xStride + dy * yStride + (int64_t(z) - tile.z) * zStride + int64_t(k) * chanStride;
}

// ---------------------------------------------------------------- kernels

namespace {

// Tag for packed bits. They load as uint8_t, so a distinct type is needed to tell them apart from
// real bytes in the templates.
struct Bit {};

// Uniform element access by index, which lets one conversion loop serve ordinary types and packed
// bits.
template <class T>
struct Access {
    using value = T;
    static T load(const void* base, int64_t i) { return static_cast<const T*>(base)[i]; }
    static void store(void* base, int64_t i, T v) { static_cast<T*>(base)[i] = v; }
};

template <>
struct Access<Bit> {
    using value = uint8_t;
    static uint8_t load(const void* base, int64_t i)
    {
        // The first element sits in the top bit. Index 10 is byte 1, shifted right by 7 - 2 = 5.
        const uint8_t b = static_cast<const uint8_t*>(base)[i >> 3];
        return (b >> (7 - (i & 7))) & 1u;
    }
    static void store(void* base, int64_t i, uint8_t v)
    {
        // The byte is read, changed in one bit and written back, so the seven neighbours keep
        // their values.
        uint8_t& b = static_cast<uint8_t*>(base)[i >> 3];
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (i & 7));
        b = v ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
    }
};

// Truncates toward zero, with NaN as 0 and out-of-range values held at the limits. The tests are
// needed because a C++ cast of a floating value that does not fit is undefined behaviour.
template <class F>
int64_t truncTo64(F v)
{
    if (!(v == v))
        return 0;
    // The literal rounds up to 2 to the power 63 in both float and double, so the comparison has
    // to include equality.
    if (v >= F(9223372036854775807.0))
        return std::numeric_limits<int64_t>::max();
    if (v <= F(-9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// The 32-bit counterpart of truncTo64(). As a float the upper literal rounds to 2147483648, which
// no longer fits, so equality must also take the limit.
template <class F>
int32_t truncTo32(F v)
{
    if (!(v == v))
        return 0;
    if (v >= F(2147483647.0))
        return std::numeric_limits<int32_t>::max();
    if (v <= F(-2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// One element from S's value type to D's: no scaling, no clamping.
template <class D, class S>
inline typename Access<D>::value convert(typename Access<S>::value v)
{
    using DV = typename Access<D>::value;
    using SV = typename Access<S>::value;
    if constexpr (std::is_same_v<D, S>) {
        return v;
    } else if constexpr (std::is_same_v<D, Bit>) {
        // A bit is set when the low byte of the integer value is nonzero: 0.5 and 256 both give 0,
        // while 255 gives 1.
        if constexpr (std::is_floating_point_v<SV>)
            return (static_cast<uint64_t>(truncTo64(v)) & 0xffu) != 0;
        else
            return (static_cast<uint64_t>(static_cast<int64_t>(v)) & 0xffu) != 0;
    } else if constexpr (std::is_floating_point_v<DV>) {
        return static_cast<DV>(v);
    } else {
        // Integer destination.
        if constexpr (std::is_floating_point_v<SV>) {
            // Unsigned 32-bit values go through 64 bits because truncTo32() would stop at
            // 2147483647. As a result 3000000000.0 survives, and -1.0 wraps to 4294967295.
            if constexpr (std::is_same_v<DV, uint32_t>)
                return static_cast<DV>(static_cast<uint64_t>(truncTo64(v)));
            else
                return static_cast<DV>(truncTo32(v));
        } else {
            // Narrowing keeps the low bits, so 300 stored in a uint8_t becomes 44 and -1 becomes
            // 255.
            return static_cast<DV>(static_cast<int64_t>(v));
        }
    }
}

// One line of elements for a kernel. Offsets and steps are in elements of the respective type;
// steps can be negative for flipped views, and a source step of 0 repeats one value.
struct Run {
    void* d;
    int64_t doff, dstep;
    const void* s;
    int64_t soff, sstep;
    int64_t n;
};

// Converts one run along the cheapest matching path: contiguous to contiguous, one repeated value,
// or the general strided loop. Bit data takes the last path because its elements have no address
// of their own.
template <class D, class S>
void convertRun(const Run& run)
{
    using DV = typename Access<D>::value;
    using SV = typename Access<S>::value;
    // A local copy: the stores below could otherwise alias the run's count
    // (no strict aliasing here), which keeps loops from vectorising.
    const Run r = run;
    if constexpr (!std::is_same_v<D, Bit> && !std::is_same_v<S, Bit>) {
        if (r.dstep == 1 && r.sstep == 1) {
            // __restrict promises the compiler that the two runs do not overlap, so this path must
            // not be given overlapping memory.
            DV* __restrict dp = static_cast<DV*>(r.d) + r.doff;
            const SV* __restrict sp = static_cast<const SV*>(r.s) + r.soff;
            for (int64_t i = 0; i < r.n; ++i)
                dp[i] = convert<D, S>(sp[i]);
            return;
        }
        // The source value is converted once and then only stored, which is the usual case for
        // constant views.
        if (r.sstep == 0) {
            DV* dp = static_cast<DV*>(r.d) + r.doff;
            const DV v = convert<D, S>(static_cast<const SV*>(r.s)[r.soff]);
            for (int64_t i = 0; i < r.n; ++i)
                dp[i * r.dstep] = v;
            return;
        }
    }
    int64_t di = r.doff, si = r.soff;
    for (int64_t i = 0; i < r.n; ++i, di += r.dstep, si += r.sstep)
        Access<D>::store(r.d, di, convert<D, S>(Access<S>::load(r.s, si)));
}

using RunFn = void (*)(const Run&);

// These indices are the case labels in pickSource() and pickKernel(), so the three functions have
// to change together. -1 marks a type without a kernel.
int typeIndex(ilType t)
{
    switch (t) {
    case ilTypeBit: return 0;
    case ilTypeUChar: return 1;
    case ilTypeChar: return 2;
    case ilTypeUShort: return 3;
    case ilTypeShort: return 4;
    case ilTypeULong: return 5;
    case ilTypeLong: return 6;
    case ilTypeFloat: return 7;
    case ilTypeDouble: return 8;
    default: return -1;
    }
}

template <class D>
RunFn pickSource(int s)
{
    switch (s) {
    case 0: return &convertRun<D, Bit>;
    case 1: return &convertRun<D, uint8_t>;
    case 2: return &convertRun<D, int8_t>;
    case 3: return &convertRun<D, uint16_t>;
    case 4: return &convertRun<D, int16_t>;
    case 5: return &convertRun<D, uint32_t>;
    case 6: return &convertRun<D, int32_t>;
    case 7: return &convertRun<D, float>;
    case 8: return &convertRun<D, double>;
    default: return nullptr;
    }
}

RunFn pickKernel(ilType dt, ilType st)
{
    const int d = typeIndex(dt), s = typeIndex(st);
    if (d < 0 || s < 0)
        return nullptr;
    switch (d) {
    case 0: return pickSource<Bit>(s);
    case 1: return pickSource<uint8_t>(s);
    case 2: return pickSource<int8_t>(s);
    case 3: return pickSource<uint16_t>(s);
    case 4: return pickSource<int16_t>(s);
    case 5: return pickSource<uint32_t>(s);
    case 6: return pickSource<int32_t>(s);
    case 7: return pickSource<float>(s);
    // The index has already been checked, so only 8, the double type, arrives here.
    default: return pickSource<double>(s);
    }
}

// True when conversion would leave the bit pattern unchanged, so raw moves give the same result.
// Signed and unsigned partners qualify; Long and Float have equal sizes but different encodings
// and do not.
bool sameWidth(ilType a, ilType b)
{
    if (a == b)
        return true;
    auto pairOf = [](ilType x, ilType y, ilType p, ilType q) { return (x == p && y == q) || (x == q && y == p); };
    return pairOf(a, b, ilTypeUChar, ilTypeChar) || pairOf(a, b, ilTypeUShort, ilTypeShort) ||
           pairOf(a, b, ilTypeULong, ilTypeLong);
}

// Channel positions within the destination and source views, not image channel numbers.
struct Pair {
    int32_t d, s;
};

// Maps a position in the view to an image channel number, which is what the two views are matched
// on.
int32_t channelNumber(const ilBufferView& v, int32_t k) { return v.chanList ? v.chanList[k] : v.firstChan + k; }

// Requires the same numbers in the same order; equal sets in a different order do not count.
bool sameChannels(const ilBufferView& d, const ilBufferView& s)
{
    if (d.numChans != s.numChans)
        return false;
    for (int32_t k = 0; k < d.numChans; ++k)
        if (channelNumber(d, k) != channelNumber(s, k))
            return false;
    return true;
}

ilOrder layoutOrder(const ilBufferView& v) { return v.numChans > 1 ? v.order : ilOrderSeparate; }

void moveBytes(const ilBufferView& D, int64_t dOff, const ilBufferView& S, int64_t sOff, int64_t n, int64_t elemBytes)
{
    if (n <= 0)
        return;
    // memmove() tolerates overlapping blocks, unlike the contiguous path in convertRun().
    std::memmove(static_cast<char*>(D.data) + dOff * elemBytes, static_cast<const char*>(S.data) + sOff * elemBytes,
                 static_cast<size_t>(n * elemBytes));
}

// Copies boxes between two views that it holds by reference, so both must stay alive and unchanged
// while it is in use.
class BufferCopy {
public:
    BufferCopy(const ilBufferView& d, const ilBufferView& s) : D(d), S(s) {}

    void box(const ilTile& B)
    {
        if (B.empty())
            return;
        // When both views interleave the same channels, a row is one unbroken run of elements and
        // channel matching can be skipped. A y flip is allowed because each row's address is
        // computed separately.
        const bool all = !S.constant && sameChannels(D, S) && layoutOrder(D) == ilOrderInterleaved &&
                         layoutOrder(S) == ilOrderInterleaved && !D.transposed && !S.transposed && !D.flipX &&
                         !S.flipX;
        m_pairs.clear();
        const int32_t nd = all ? 1 : D.numChans;
        for (int32_t k = 0; k < nd; ++k) {
            const int32_t num = channelNumber(D, k);
            // Destination channels with a negative number, or with no counterpart in the source,
            // get no pair and keep their old contents.
            if (num < 0)
                continue;
            int32_t j = -1;
            if (S.chanList) {
                // The first match wins if the source list names a channel twice.
                for (int32_t i = 0; i < S.numChans; ++i)
                    if (S.chanList[i] == num) {
                        j = i;
                        break;
                    }
            } else if (num - S.firstChan >= 0 && num - S.firstChan < S.numChans) {
                j = num - S.firstChan;
            }
            if (j >= 0)
                m_pairs.push({k, j});
        }
        if (m_pairs.n == 0)
            return;
        if (blockMove(B, all))
            return;
        RunFn fn = pickKernel(D.type, S.type);
        if (!fn)
            return;
        // In the combined case 10 pixels of 3 channels are one run of 30 elements with step 1.
        // Otherwise each channel has its own run of 10, stepping by the view's x stride.
        const int64_t rowLen = all ? int64_t(B.nx) * D.numChans : B.nx;
        const int64_t dx = all ? 1 : D.xStride;
        const int64_t sx = all ? 1 : S.xStride;
        for (int32_t p = 0; p < m_pairs.n; ++p) {
            const Pair pr = m_pairs.at(p);
            for (int32_t z = B.z; z < B.z + B.nz; ++z)
                for (int32_t y = B.y; y < B.y + B.ny; ++y) {
                    Run r;
                    r.d = D.data;
                    r.s = S.data;
                    r.doff = D.offsetOf(B.x, y, z, pr.d);
                    // A constant source has no position, so only the channel selects the element.
                    r.soff = S.constant ? int64_t(pr.s) * S.chanStride : S.offsetOf(B.x, y, z, pr.s);
                    r.dstep = dx;
                    r.sstep = S.constant ? 0 : sx;
                    r.n = rowLen;
                    fn(r);
                }
        }
    }

private:
    // Pairs in a small fixed list; views have at most a few hundred
    // channels in practice, more are kept on the heap.
    struct Pairs {
        int32_t n = 0;
        int32_t cap = 0;
        Pair local[32];
        Pair* heap = nullptr;
        ~Pairs() { std::free(heap); }
        // Only the count is reset; the heap block stays for the next box of the same copy.
        void clear() { n = 0; }
        void push(Pair p)
        {
            if (n < 32) {
                local[n++] = p;
                return;
            }
            // Entries from index 32 on live on the heap, whose capacity grows 32, 64, 128 and so
            // on.
            if (n - 32 >= cap) {
                const int32_t nc = cap ? cap * 2 : 32;
                Pair* h = static_cast<Pair*>(std::realloc(heap, sizeof(Pair) * static_cast<size_t>(nc)));
                if (!h)
                    return;
                heap = h;
                cap = nc;
            }
            heap[n - 32] = p;
            ++n;
        }
        Pair at(int32_t i) const { return i < 32 ? local[i] : heap[i - 32]; }
    } m_pairs;

    int64_t startOffset(const ilBufferView& v, const ilTile& B, int32_t k) const
    {
        // With a flipped y the lowest address holds the last row.
        return v.offsetOf(B.x, v.flipY ? B.y + B.ny - 1 : B.y, B.z, k);
    }

    // Copies the box with raw moves and returns true, or returns false with nothing written so
    // that box() falls back to a kernel. It joins as many rows, planes and channels as are
    // contiguous in both views.
    bool blockMove(const ilTile& B, bool same)
    {
        if (S.constant)
            return false;
        if (D.flipX || S.flipX || D.transposed || S.transposed || S.xStride == 0)
            return false;
        if (!sameWidth(D.type, S.type))
            return false;
        int64_t unit = ilDataSize(D.type, 1);
        int64_t scale = 1;
        const ilOrder dOrd = layoutOrder(D), sOrd = layoutOrder(S);
        if (D.type == ilTypeBit) {
            // With a multiple of 8 interleaved channels every pixel starts on a byte boundary.
            // Pixel 3 of an 8-channel row begins at bit 24, which divides exactly to byte 3.
            if (dOrd != ilOrderInterleaved || sOrd != ilOrderInterleaved || D.numChans % 8 != 0 ||
                S.numChans % 8 != 0)
                return false;
            unit = 1;
            scale = 8;  // offsets count bits
        }
        // Rows join up only if the box spans the full width of both tiles and both run in the same
        // y direction. Several planes join up only if the full height is covered too.
        const bool fullRows = D.flipY == S.flipY && B.nx == D.tile.nx && B.nx == S.tile.nx &&
                              ((B.ny == D.tile.ny && B.ny == S.tile.ny) || B.nz == 1);
        // In separate order the next channel starts after the whole volume, so one move across
        // channels also needs full height and depth.
        const bool fullPlanes = B.ny == D.tile.ny && B.ny == S.tile.ny && B.nz == D.tile.nz && B.nz == S.tile.nz;
        const int64_t nc = D.numChans;
        const int64_t total = nc * B.nx * int64_t(B.ny) * B.nz;

        auto one = [&](int64_t dOff, int64_t sOff, int64_t n) { moveBytes(D, dOff / scale, S, sOff / scale, n / scale, unit); };
        auto perRow = [&](int32_t dk, int32_t sk, int64_t n) {
            for (int32_t z = B.z; z < B.z + B.nz; ++z)
                for (int32_t y = B.y; y < B.y + B.ny; ++y)
                    one(D.offsetOf(B.x, y, z, dk), S.offsetOf(B.x, y, z, sk), n);
        };

        if (dOrd == ilOrderInterleaved && sOrd == ilOrderInterleaved) {
            if (!same)
                return false;
            if (fullRows)
                one(startOffset(D, B, 0), startOffset(S, B, 0), total);
            else
                perRow(0, 0, nc * B.nx);
            return true;
        }
        // Interleaved channels on one side only are spread out in memory, which needs a strided
        // kernel.
        if (dOrd == ilOrderInterleaved || sOrd == ilOrderInterleaved)
            return false;
        if (D.type == ilTypeBit)
            return false;
        if (dOrd == ilOrderSequential && sOrd == ilOrderSequential) {
            if (fullRows && same) {
                one(startOffset(D, B, 0), startOffset(S, B, 0), total);
                return true;
            }
        } else if (dOrd == ilOrderSeparate && sOrd == ilOrderSeparate) {
            if (fullRows && fullPlanes && same) {
                one(startOffset(D, B, 0), startOffset(S, B, 0), total);
                return true;
            }
            // Channels differ or the depth is partial, but each channel's part is still one block.
            if (fullRows) {
                for (int32_t p = 0; p < m_pairs.n; ++p) {
                    const Pair pr = m_pairs.at(p);
                    one(startOffset(D, B, pr.d), startOffset(S, B, pr.s), int64_t(B.nx) * B.ny * B.nz);
                }
                return true;
            }
        }
        // Both layouts have an x stride of 1 here, so a row of one channel can be moved whole even
        // between sequential and separate order.
        for (int32_t p = 0; p < m_pairs.n; ++p) {
            const Pair pr = m_pairs.at(p);
            perRow(pr.d, pr.s, B.nx);
        }
        return true;
    }

    const ilBufferView& D;
    const ilBufferView& S;
};

ilTile intersect3(const ilTile& a, const ilTile& b)
{
    ilTile r;
    r.x = a.x > b.x ? a.x : b.x;
    r.y = a.y > b.y ? a.y : b.y;
    r.z = a.z > b.z ? a.z : b.z;
    // End positions are computed in 64 bits because origin plus extent can exceed the 32-bit
    // range. Boxes that do not meet get an extent of 0.
    const int64_t ex = int64_t(a.x) + a.nx < int64_t(b.x) + b.nx ? int64_t(a.x) + a.nx : int64_t(b.x) + b.nx;
    const int64_t ey = int64_t(a.y) + a.ny < int64_t(b.y) + b.ny ? int64_t(a.y) + a.ny : int64_t(b.y) + b.ny;
    const int64_t ez = int64_t(a.z) + a.nz < int64_t(b.z) + b.nz ? int64_t(a.z) + a.nz : int64_t(b.z) + b.nz;
    r.nx = ex - r.x > 0 ? static_cast<int32_t>(ex - r.x) : 0;
    r.ny = ey - r.y > 0 ? static_cast<int32_t>(ey - r.y) : 0;
    r.nz = ez - r.z > 0 ? static_cast<int32_t>(ez - r.z) : 0;
    return r;
}

}  // namespace

void ilBufferView::copyFrom(const ilBufferView& srcIn)
{
    if (!data || numChans <= 0)
        return;
    // Only points inside the destination tile and clip, and inside the source tile and clip, are
    // written. A constant source has no tile to limit it.
    ilTile R = tile;
    if (clipValid)
        R = intersect3(R, clip);
    if (!srcIn.constant) {
        if (!srcIn.data)
            return;
        R = intersect3(R, srcIn.tile);
    }
    if (srcIn.clipValid)
        R = intersect3(R, srcIn.clip);
    if (R.empty())
        return;

    // The source is copied because a constant may be redirected to a widened pixel. That pixel is
    // declared in this scope so it outlives the copy job.
    ilBufferView S = srcIn;
    ilPixel widened;
    if (S.constant) {
        if (!S.data || S.numChans <= 0)
            return;
        // A constant with fewer channels than the destination is first converted to the
        // destination's type and channel count.
        if (S.numChans < numChans) {
            const ilPixel value(S.type, S.numChans, S.data);
            widened.convert(value, type, numChans);
            if (widened.isEmpty())
                return;
            S.data = widened.elems();
            S.type = widened.type();
            S.numChans = widened.nc();
        }
    }

    BufferCopy job(*this, S);
    const ilTile& W = S.skip;
    if (W.nx <= 0 || W.ny <= 0 || W.nz <= 0) {
        job.box(R);
        return;
    }
    const ilTile I = intersect3(R, W);
    if (I.empty()) {
        job.box(R);
        return;
    }
    if (I == R)
        return;  // the skip window covers the region
    // The parts of R outside the window, as up to six boxes.
    const int32_t rz1 = R.z + R.nz, ry1 = R.y + R.ny, rx1 = R.x + R.nx;
    const int32_t iz1 = I.z + I.nz, iy1 = I.y + I.ny, ix1 = I.x + I.nx;
    // The planes before and after the window come first and last; in between lie the rows above,
    // the columns left and right, and the rows below. For a 10 x 8 region with a 4 x 2 window at
    // (2, 3) the sizes are 30, 4, 8 and 30, which is 80 - 8 = 72. box() ignores the empty ones.
    job.box(ilTile(R.x, R.y, R.z, R.nx, R.ny, I.z - R.z));
    job.box(ilTile(R.x, R.y, I.z, R.nx, I.y - R.y, I.nz));
    job.box(ilTile(R.x, I.y, I.z, I.x - R.x, I.ny, I.nz));
    job.box(ilTile(ix1, I.y, I.z, rx1 - ix1, I.ny, I.nz));
    job.box(ilTile(R.x, iy1, I.z, R.nx, ry1 - iy1, I.nz));
    job.box(ilTile(R.x, R.y, iz1, R.nx, R.ny, rz1 - iz1));
}

// ---------------------------------------------------------------- scratch

ilScratchBuffer::ilScratchBuffer(ilType type, int32_t nx, int32_t ny, int32_t nz, int32_t nc)
{
    m_bytes = ilDataBytes(type, nx, ny, nz, nc);
    // An unknown type yields 0 bytes rather than -1, so it needs its own test.
    if (m_bytes < 0 || ilDataSize(type, 1) == 0) {
        m_bytes = 0;
        m_status = ilStatusIncomplete;
        return;
    }
    // malloc(0) may return null, which would look like a failure, so an empty tile still asks for
    // one byte.
    m_data = std::malloc(m_bytes > 0 ? static_cast<size_t>(m_bytes) : 1);
    if (!m_data)
        m_status = ilStatusNoData;
}

ilScratchBuffer::~ilScratchBuffer() { std::free(m_data); }
