/*
 * Samples a tiled source at fractional positions. start() takes the reader and the source
 * rectangle, the resample and resampleRow calls turn positions into bytes or four-channel words,
 * and stop() makes way for the next start. Lookups first try for a direct pointer into one 128 by
 * 128 tile, through block4, block1 or a run's TileWindow, and fall back on texel4 or texel1, which
 * apply the wrap mode. The bicubic and Lanczos word rows share windowRow4, which reuses column
 * sums on level rows. Tile addresses are cached per thread under a stamp taken in start().
 */
#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "RasterEngine/PagedImages/TiledImage.h"

namespace epIllustration {

namespace {

// Cuts the fraction off. The limits are needed because the cubic kernel's negative weights can
// carry a sum below 0 or above 255.
uint8_t clampByte(double v)
{
    const int i = static_cast<int>(v);
    return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

// std::floor for what fits an int, without a library call per texel.
int floorInt(double v)
{
    // The cast truncates toward zero, so negative fractions need one less: -0.5 casts to 0 and
    // becomes -1, while -2.0 stays -2.
    const int i = static_cast<int>(v);
    return i - (v < i ? 1 : 0);
}

// The four channels of a texel as two pairs of doubles: the same sums as
// channel by channel, two at a time.
typedef double DoublePair __attribute__((vector_size(16)));
typedef int32_t IntPair __attribute__((vector_size(8)));

// Bytes 0 and 1 of the word lie in low, 2 and 3 in high; operator[] counts them in that order
// again for packing.
struct Channels {
    DoublePair low{0, 0}, high{0, 0};
    static Channels of(uint32_t t)
    {
        Channels c;
        c.low = __builtin_convertvector((IntPair{int32_t(t & 0xFF), int32_t(t >> 8 & 0xFF)}), DoublePair);
        c.high = __builtin_convertvector((IntPair{int32_t(t >> 16 & 0xFF), int32_t(t >> 24)}), DoublePair);
        return c;
    }
    void add(double w, const Channels& c)
    {
        low += w * c.low;
        high += w * c.high;
    }
    double operator[](int k) const { return k < 2 ? low[k] : high[k - 2]; }
};

}  // namespace

// Takes a distance, so t must not be negative. The pieces meet at 0 for t = 1 and end at 0 for t =
// 2. At 0.5 the value is 0.59375 and at 1.5 it is -0.09375; two of each, the taps of a position
// midway between texels, sum to 1.
double cubicKernel(double t)
{
    if (t <= 1)
        return 1.25 * t * t * t - 2.25 * t * t + 1;
    if (t < 2)
        return -0.75 * (t * t * t - 5 * t * t + 8 * t - 4);
    return 0;
}

ResampleFilter::ResampleFilter(EWrapMode wrap) { setWrapMode(wrap); }

ResampleFilter::~ResampleFilter() = default;

// Just stores the numbers: nearest, bilinear and bicubic sampling use fixed windows whatever is
// set here. LanczosFilter has its own version that derives its window.
bool ResampleFilter::setFilterSize(int width, int height)
{
    m_width = width;
    m_height = height;
    return true;
}

// A second start without a stop is refused and changes nothing. The end column and row are
// exclusive. With a null reader, texels read as 0.
bool ResampleFilter::start(krTiledImage::PixelReader* reader, int firstColumn, int firstRow, int endColumn,
                           int endRow)
{
    if (m_started)
        return false;
    m_reader = reader;
    // Each cast gives null for a reader of another pixel type. Direct tile reads are then off, and
    // texels come through the reader's general pixel().
    m_reader4 = dynamic_cast<const krTiledImage::TypedPixelReader<uint32_t>*>(reader);
    m_reader1 = dynamic_cast<const krTiledImage::TypedPixelReader<unsigned char>*>(reader);
    m_x0 = firstColumn;
    m_y0 = firstRow;
    m_x1 = endColumn;
    m_y1 = endRow;
    m_w = endColumn - firstColumn;
    m_h = endRow - firstRow;
    // One counter serves all filters and threads. It is raised before use, so no stamp equals the
    // 0 of a fresh TileCache, and an address cached under an earlier start cannot match a later
    // one.
    static std::atomic<uint64_t> starts{0};
    m_startStamp = ++starts;
    m_started = true;
    return true;
}

bool ResampleFilter::stop()
{
    if (!m_started)
        return false;
    m_started = false;
    return true;
}

// Chooses the edge rule once, as a member pointer, so that checkTexel need not switch on the mode
// for each texel.
void ResampleFilter::setWrapMode(EWrapMode mode)
{
    m_wrap = mode;
    switch (mode) {
    case eClampToEdge:
        m_check = &ResampleFilter::checkTexelXYClampToEdge;
        break;
    case eRepeatEdge:
        m_check = &ResampleFilter::checkTexelXYRepeatEdge;
        break;
    case eRepeatPattern:
        m_check = &ResampleFilter::checkTexelXYRepeatPattern;
        break;
    default:
        break;
    }
}

// Moves nothing: a position outside the source is refused, and texel4 and texel1 then give 0, so
// windows over the edge blend toward 0.
bool ResampleFilter::checkTexelXYClampToEdge(int& i, int& j) const
{
    return i >= m_x0 && i < m_x1 && j >= m_y0 && j < m_y1;
}

// With columns 0 to 99, -3 becomes 0 and 120 becomes 99. An empty source has no border texel to
// move to and is refused.
bool ResampleFilter::checkTexelXYRepeatEdge(int& i, int& j) const
{
    if (m_w <= 0 || m_h <= 0)
        return false;
    i = i < m_x0 ? m_x0 : (i >= m_x1 ? m_x1 - 1 : i);
    j = j < m_y0 ? m_y0 : (j >= m_y1 ? m_y1 - 1 : j);
    return true;
}

bool ResampleFilter::checkTexelXYRepeatPattern(int& i, int& j) const
{
    if (m_w <= 0 || m_h <= 0)
        return false;
    // The remainder of a negative number is negative or 0, so the width is added and the remainder
    // taken again: from m_x0 0 with width 10, -3 gives 7 and 23 gives 3. The test above keeps the
    // divisor from being 0.
    i = m_x0 + (m_w + (i - m_x0) % m_w) % m_w;
    j = m_y0 + (m_h + (j - m_y0) % m_h) % m_h;
    return true;
}

bool ResampleFilter::checkTexel(int& i, int& j) const { return (this->*m_check)(i, j); }

// The slow path that copes with positions outside the source: the edge rule may rewrite i and j
// before the reader is asked. A texel without an address reads as 0.
uint32_t ResampleFilter::texel4(int i, int j) const
{
    if (!m_reader || !checkTexel(i, j))
        return 0;
    const void* p = m_reader4 ? static_cast<const void*>(m_reader4->at(i, j)) : m_reader->pixel(i, j);
    uint32_t v = 0;
    if (p)
        std::memcpy(&v, p, sizeof(v));
    return v;
}

uint8_t ResampleFilter::texel1(int i, int j) const
{
    if (!m_reader || !checkTexel(i, j))
        return 0;
    const void* p = m_reader1 ? static_cast<const void*>(m_reader1->at(i, j)) : m_reader->pixel(i, j);
    return p ? *static_cast<const uint8_t*>(p) : uint8_t(0);
}

namespace {

// The pixel data of the tile last read on this thread, for the start of
// the filter that read it (null: the tile holds no pixels of its own).
struct TileCache {
    uint64_t stamp = 0;
    int column = 0, row = 0;
    // Address of the tile's corner texel. The corner may lie outside the reader's rectangle, so it
    // serves as a base for offsets.
    const void* data = nullptr;
};

// Gives the address of texel (i, j) if the whole window lies in the source, in the reader's
// rectangle and in one tile; its rows are then 128 texels apart. Null tells the caller to read
// texel by texel, not that the window is blank.
template <class T, class Reader>
const T* tileBlock(const Reader* reader, uint64_t stamp, int i, int j, int w, int h, int x0, int y0, int x1, int y1)
{
    if (!reader || i < x0 || j < y0 || i + w > x1 || j + h > y1)
        return nullptr;
    const krTiledImage::Rect& a = reader->getAccessRect();
    if (i < a.x || j < a.y || i + w > a.x + a.nx || j + h > a.y + a.ny)
        return nullptr;
    const int ox = reader->originX(), oy = reader->originY();
    // The shift floors left of and above the origin too: -1 gives column -1, where a division by
    // 128 would give 0.
    const int column = (i - ox) >> 7, row = (j - oy) >> 7;
    if (column != ((i + w - 1 - ox) >> 7) || row != ((j + h - 1 - oy) >> 7))
        return nullptr;
    // One tile per thread and pixel type. A refusal is cached as well, so a tile without pixels of
    // its own is tested once while reads stay in it.
    thread_local TileCache cache;
    if (cache.stamp != stamp || cache.column != column || cache.row != row) {
        // Two far texels of the tile inside the reader's rectangle: as far
        // apart in memory as on the page only in a tile that holds its own
        // pixels (a tile of one colour answers both with one address).
        const int fx = std::max(ox + column * 128, a.x), fy = std::max(oy + row * 128, a.y);
        const int lx = std::min(ox + column * 128 + 127, a.x + a.nx - 1);
        const int ly = std::min(oy + row * 128 + 127, a.y + a.ny - 1);
        const T* first = reinterpret_cast<const T*>(reader->at(fx, fy));
        const T* last = reinterpret_cast<const T*>(reader->at(lx, ly));
        // With origin 0 and an access rectangle of 200 by 200, tile column 1 of row 0 shows
        // columns 128 to 199 and rows 0 to 127, so the distance is 127 * 128 + 71 = 16327. A
        // single visible texel gives 0, which proves nothing, and direct reading is refused.
        const int apart = (ly - fy) * 128 + (lx - fx);
        cache.stamp = stamp;
        cache.column = column;
        cache.row = row;
        cache.data = first && apart > 0 && last == first + apart ? first - (((fy - oy) & 127) * 128 + ((fx - ox) & 127))
                                                                 : nullptr;
    }
    if (!cache.data)
        return nullptr;
    return static_cast<const T*>(cache.data) + ((j - oy) & 127) * 128 + ((i - ox) & 127);
}

}  // namespace

const uint32_t* ResampleFilter::block4(int i, int j, int w, int h) const
{
    return tileBlock<uint32_t>(m_reader4, m_startStamp, i, j, w, h, m_x0, m_y0, m_x1, m_y1);
}

const uint8_t* ResampleFilter::block1(int i, int j, int w, int h) const
{
    return tileBlock<uint8_t>(m_reader1, m_startStamp, i, j, w, h, m_x0, m_y0, m_x1, m_y1);
}

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef uint8_t Byte4 __attribute__((vector_size(4)));

// Byte k of the word goes to lane k, the order in which packFloats puts the lanes back.
Float4 floatsOf(uint32_t t)
{
#ifdef __SSE2__
    // Two unpacks and one conversion; the generic form goes channel by
    // channel through the integer unit.
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zeros twice widens the bytes to 16 and then 32 bits without a sign, so 255
    // stays 255.
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(t)), zero), zero);
    return Float4(_mm_cvtepi32_ps(wide));
#else
    Byte4 b;
    std::memcpy(&b, &t, sizeof(b));
    return __builtin_convertvector(b, Float4);
#endif
}

// As the double path rounds: down, after a lift that keeps flat areas at
// their level through the float sums' error.
uint32_t packFloats(Float4 v)
{
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k) {
        // A flat 200 that sums to 199.9999 is lifted past 200 and kept, while 99.5 still gives 99:
        // this cuts, it does not round to nearest.
        const float c = v[k] + 1e-3f;
        const int i = c <= 0 ? 0 : (c >= 255 ? 255 : static_cast<int>(c));
        result |= uint32_t(i) << (8 * k);
    }
    return result;
}

// What of the reader's rectangle lies inside [x0, x1) x [y0, y1).
krTiledImage::Rect overlap(const krTiledImage::Rect& a, int x0, int y0, int x1, int y1)
{
    const int l = std::max(a.x, x0), t = std::max(a.y, y0);
    const int r = std::min(a.x + a.nx, x1), b = std::min(a.y + a.ny, y1);
    return krTiledImage::Rect(l, t, std::max(0, r - l), std::max(0, b - t));
}

// The tile a run read last, so that windows inside it skip the tile
// lookup: base is its first texel's address, [x0, x1) x [y0, y1) what of it
// lies inside both the source and the reader's rectangle.
struct TileWindow {
    // Null until a block has been found, which keeps at() from trusting limits that are not set
    // yet.
    const uint32_t* base = nullptr;
    int ox = 0, oy = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    // Expects block to return addresses in 128-texel rows of tiles laid out from ox and oy, so
    // both must be set first. A null from block leaves the remembered tile in place for later
    // windows.
    template <class Block>
    const uint32_t* at(int i, int j, int w, int h, const krTiledImage::Rect& inside, const Block& block)
    {
        if (base && i >= x0 && j >= y0 && i + w <= x1 && j + h <= y1)
            return base + ((j - oy) & 127) * 128 + ((i - ox) & 127);
        const uint32_t* p = block(i, j, w, h);
        if (p) {
            // Finds the tile's corner: with origin 0 and i 300, 300 & 127 is 44, so tx is 256 and
            // the base lies 44 columns, plus the rows passed, before p.
            const int tx = i - ((i - ox) & 127), ty = j - ((j - oy) & 127);
            base = p - ((j - ty) * 128 + (i - tx));
            x0 = std::max(tx, inside.x);
            y0 = std::max(ty, inside.y);
            x1 = std::min(tx + 128, inside.x + inside.nx);
            y1 = std::min(ty + 128, inside.y + inside.ny);
        }
        return p;
    }
};

// A run's tile window over the tiled reader (none: each texel read alone),
// and what of the reader's rectangle lies inside the source.
TileWindow runWindow(const krTiledImage::TypedPixelReader<uint32_t>* reader, int x0, int y0, int x1, int y1,
                     krTiledImage::Rect& inside)
{
    TileWindow tile;
    if (reader) {
        tile.ox = reader->originX();
        tile.oy = reader->originY();
        inside = overlap(reader->getAccessRect(), x0, y0, x1, y1);
    }
    return tile;
}

// Per-thread room for a run's weights, grown to the longest run served.
struct RowScratch {
    std::vector<float> weights;
    std::vector<int> firsts;
    std::vector<Float4> columns;
};

}  // namespace

// For filters whose weight is a column factor times a row factor. Fixed sets a square window at
// compile time; 0 takes width and height. taps fills in the first texel and the weights for one
// axis, and these should sum to 1, as nothing is divided here.
template <int Fixed, class Taps>
void ResampleFilter::windowRow4(unsigned int* out, int n, const RowStep& row, int width, int height,
                                const Taps& taps) const
{
    const int w = Fixed ? Fixed : width, h = Fixed ? Fixed : height;
    if (n <= 0)
        return;
    thread_local RowScratch scratch;
    // One row's weights, then the run's column weights.
    if (scratch.weights.size() < size_t(h) + size_t(n) * size_t(w))
        scratch.weights.resize(size_t(h) + size_t(n) * size_t(w));
    if (scratch.firsts.size() < size_t(n))
        scratch.firsts.resize(size_t(n));
    // Taken after the resize, which may move the buffer. The h row weights come first, then w
    // column weights for each of the n pixels.
    float* wy = scratch.weights.data();
    float* wx = wy + h;
    int* firstX = scratch.firsts.data();
    const int ox = m_reader4 ? m_reader4->originX() : 0;
    TileWindow tile;
    krTiledImage::Rect inside(0, 0, 0, 0);
    if (m_reader4) {
        tile.ox = ox;
        tile.oy = m_reader4->originY();
        inside = overlap(m_reader4->getAccessRect(), m_x0, m_y0, m_x1, m_y1);
    }
    auto block = [this](int i, int j, int cw, int ch) { return block4(i, j, cw, ch); };

    // Rows l of the window from (i, j0), w columns wide, one tile's run at
    // most: visit(l, line, k) for each texel, line null where the texels
    // are read one by one.
    auto lines = [&](int i, int j0, int cw, auto&& visit) {
        // If the whole window is not in one tile, each row is looked up alone, so a window across
        // a lower tile edge still avoids single texel reads.
        const uint32_t* window = tile.at(i, j0, cw, h, inside, block);
        for (int l = 0; l < h; ++l) {
            const uint32_t* line = window ? window + l * 128 : tile.at(i, j0 + l, cw, 1, inside, block);
            visit(l, line);
        }
    };

    // One pixel's w x h window from (i, j0), weighted by weights and wy.
    auto window = [&](int i, int j0, const float* weights) {
        Float4 sum{0, 0, 0, 0};
        lines(i, j0, w, [&](int l, const uint32_t* line) {
            Float4 across{0, 0, 0, 0};
            if (line)
                for (int c = 0; c < w; ++c)
                    across += weights[c] * floatsOf(line[c]);
            else
                for (int c = 0; c < w; ++c)
                    across += weights[c] * floatsOf(texel4(i + c, j0 + l));
            sum += wy[l] * across;
        });
        return packFloats(sum);
    };

    int y0 = 0;
    // The row runs level in the source, so its pixels share one set of row weights, worked out
    // once.
    if (row.dtdx == 0) {
        taps(row.t, y0, wy, true);
        int lo = 0, hi = 0;
        for (int k = 0; k < n; ++k) {
            // Distance of the pixel's centre from leftX: with x and leftX both 10, k = 0 gives
            // 0.5, and with s 0 and dsdx 2 the position is 1.
            const double d = (row.x + k) + 0.5 - row.leftX;
            taps(row.s + d * row.dsdx, firstX[k], wx + size_t(k) * w, false);
            // Comparing, rather than taking the run's two ends, also serves a mirrored row with a
            // negative dsdx.
            lo = k == 0 ? firstX[k] : std::min(lo, firstX[k]);
            hi = k == 0 ? firstX[k] : std::max(hi, firstX[k]);
        }
        // At dsdx 1, n 100 and a 4 by 4 window, span is 103 and the cost 412 + 400 = 812 against
        // 1600, so columns are shared. At dsdx 4 span is 400 and the cost 2000, so pixels take
        // their own windows.
        const int span = hi - lo + w;
        // Shared columns pay off while they are fewer than the pixels'
        // own windows (a strong shrink reads each column once anyway).
        if (double(span) * h + double(n) * w < double(n) * w * h) {
            if (scratch.columns.size() < size_t(span))
                scratch.columns.resize(size_t(span));
            Float4* columns = scratch.columns.data();
            for (int c = 0; c < span; ++c)
                columns[c] = Float4{0, 0, 0, 0};
            for (int c0 = 0; c0 < span;) {
                const int i = lo + c0;
                // Pieces stop at tile borders so that direct reads can succeed: with ox 0 and i
                // 120 the first piece has 8 columns and the next begins at 128.
                const int cw = std::min(span - c0, 128 - ((i - ox) & 127));
                Float4* sums = columns + c0;
                lines(i, y0, cw, [&](int l, const uint32_t* line) {
                    const float weight = wy[l];
                    if (line)
                        for (int c = 0; c < cw; ++c)
                            sums[c] += weight * floatsOf(line[c]);
                    else
                        for (int c = 0; c < cw; ++c)
                            sums[c] += weight * floatsOf(texel4(i + c, y0 + l));
                });
                c0 += cw;
            }
            for (int k = 0; k < n; ++k) {
                // Column sums start at lo, the least of the firsts, so this offset is never
                // negative.
                const Float4* from = columns + (firstX[k] - lo);
                const float* weights = wx + size_t(k) * w;
                Float4 sum{0, 0, 0, 0};
                for (int c = 0; c < w; ++c)
                    sum += weights[c] * from[c];
                out[k] = packFloats(sum);
            }
            return;
        }
        for (int k = 0; k < n; ++k)
            out[k] = window(firstX[k], y0, wx + size_t(k) * w);
        return;
    }
    // On a tilted row both positions change with k, so both sets of weights are made anew and
    // overwrite the last pixel's.
    for (int k = 0; k < n; ++k) {
        const double d = (row.x + k) + 0.5 - row.leftX;
        int i = 0;
        taps(row.s + d * row.dsdx, i, wx, false);
        taps(row.t + d * row.dtdx, y0, wy, true);
        out[k] = window(i, y0, wx);
    }
}

namespace {

// The run through one filter's own sampling, called without a virtual
// dispatch per pixel.
template <class Out, class Sample>
void sampleRow(Out* out, int n, const ResampleFilter::RowStep& row, Sample sample)
{
    // The position is worked out from k, not by adding a step each time, so rounding errors do not
    // pile up along a long run.
    for (int k = 0; k < n; ++k) {
        const double d = (row.x + k) + 0.5 - row.leftX;
        sample(out + k, row.s + d * row.dsdx, row.t + d * row.dtdx);
    }
}

}  // namespace

// For filters without a row version of their own: each pixel goes through the virtual resample1.
void ResampleFilter::resampleRow1(unsigned char* out, int n, const RowStep& row) const
{
    sampleRow(out, n, row, [this](unsigned char* o, double x, double y) { resample1(o, x, y); });
}

void ResampleFilter::resampleRow4(unsigned int* out, int n, const RowStep& row) const
{
    sampleRow(out, n, row, [this](unsigned int* o, double x, double y) { resample4(o, x, y); });
}

// ---- nearest ----------------------------------------------------------------------------

NearestFilter::NearestFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eNearestFilter;
    m_width = m_height = 1;
}

// Texel i covers [i, i + 1), so 3.99 reads texel 3, and -0.25 reads texel -1, which the edge rule
// then settles.
void NearestFilter::resample1(unsigned char* out, double x, double y) const
{
    *out = texel1(floorInt(x), floorInt(y));
}

void NearestFilter::resample4(unsigned int* out, double x, double y) const
{
    const int i = floorInt(x), j = floorInt(y);
    const uint32_t* p = block4(i, j, 1, 1);
    *out = p ? *p : texel4(i, j);
}

void NearestFilter::resampleRow1(unsigned char* out, int n, const RowStep& row) const
{
    sampleRow(out, n, row, [this](unsigned char* o, double x, double y) { NearestFilter::resample1(o, x, y); });
}

void NearestFilter::resampleRow4(unsigned int* out, int n, const RowStep& row) const
{
    krTiledImage::Rect inside(0, 0, 0, 0);
    TileWindow tile = runWindow(m_reader4, m_x0, m_y0, m_x1, m_y1, inside);
    auto block = [this](int i, int j, int w, int h) { return block4(i, j, w, h); };
    sampleRow(out, n, row, [&](unsigned int* o, double x, double y) {
        const int i = floorInt(x), j = floorInt(y);
        const uint32_t* p = tile.at(i, j, 1, 1, inside, block);
        *o = p ? *p : texel4(i, j);
    });
}

// ---- bilinear ---------------------------------------------------------------------------

BilinearFilter::BilinearFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eBilinearFilter;
    m_width = m_height = 2;
}

void BilinearFilter::resample1(unsigned char* out, double x, double y) const
{
    const int e = floorInt(x + 0.5), f = floorInt(y + 0.5);
    const uint32_t fx = static_cast<uint32_t>((x + 0.5 - e) * 255), fy = static_cast<uint32_t>((y + 0.5 - f) * 255);
    // Both mixes run before the single shift by 16, so nothing is cut in between. The largest sum,
    // 255 * 256 * 256, fits 32 bits.
    const uint32_t a = texel1(e - 1, f - 1), b = texel1(e, f - 1), c = texel1(e - 1, f), d = texel1(e, f);
    *out = static_cast<unsigned char>(((b * fx + a * (256 - fx)) * (256 - fy) + fy * (d * fx + c * (256 - fx))) >> 16);
}

namespace {

// The four texels around a position, a and b its upper row, c and d the
// next, mixed by fx and fy (0 to 254, of 256): each channel in integers,
// rounded down at each step. No step overflows 16 bits (a sum of two
// weights is 256), so SSE2 takes the four channels and both rows at once.
uint32_t bilinearMix(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // Each register holds both rows: the upper row's channels in its low half, the next row's in
    // its high half.
    const __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(c))), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(b)), _mm_cvtsi32_si128(int(d))), zero);
    // The sum reaches 255 * 256 = 65280 at most, which fits a lane read as unsigned, as the
    // logical shift does.
    const __m128i across = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(right, _mm_set1_epi16(short(fx))),
                                                        _mm_mullo_epi16(left, _mm_set1_epi16(short(256 - fx)))),
                                          8);
    // _mm_set_epi16 lists the top lane first, so fy weights the next row and 256 - fy the upper
    // one.
    const __m128i weighted = _mm_mullo_epi16(across, _mm_set_epi16(short(fy), short(fy), short(fy), short(fy),
                                                                   short(256 - fy), short(256 - fy),
                                                                   short(256 - fy), short(256 - fy)));
    const __m128i down = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(down, zero)));
#else
    uint32_t result = 0;
    for (int k = 0; k < 32; k += 8) {
        const uint32_t ca = (a >> k) & 0xFF, cb = (b >> k) & 0xFF, cc = (c >> k) & 0xFF, cd = (d >> k) & 0xFF;
        const uint32_t top = (cb * fx + ca * (256 - fx)) >> 8, bottom = (cd * fx + cc * (256 - fx)) >> 8;
        uint32_t v = (top * (256 - fy) + bottom * fy) >> 8;
        v = v > 255 ? 255 : v;
        result |= v << k;
    }
    return result;
#endif
}

}  // namespace

void BilinearFilter::resample4(unsigned int* out, double x, double y) const
{
    const int e = floorInt(x + 0.5), f = floorInt(y + 0.5);
    const uint32_t fx = static_cast<uint32_t>((x + 0.5 - e) * 255), fy = static_cast<uint32_t>((y + 0.5 - f) * 255);
    // Tile rows are 128 texels long, so p[128] and p[129] lie right below p[0] and p[1].
    const uint32_t* p = block4(e - 1, f - 1, 2, 2);
    *out = p ? bilinearMix(p[0], p[1], p[128], p[129], fx, fy)
             : bilinearMix(texel4(e - 1, f - 1), texel4(e, f - 1), texel4(e - 1, f), texel4(e, f), fx, fy);
}

void BilinearFilter::resampleRow4(unsigned int* out, int n, const RowStep& row) const
{
    // The tile last read serves the next pixel's four texels without a
    // look-up; where they straddle tiles or the source's edge, one by one.
    krTiledImage::Rect inside(0, 0, 0, 0);
    TileWindow tile = runWindow(m_reader4, m_x0, m_y0, m_x1, m_y1, inside);
    auto block = [this](int i, int j, int w, int h) { return block4(i, j, w, h); };
    sampleRow(out, n, row, [&](unsigned int* o, double x, double y) {
        const int e = floorInt(x + 0.5), f = floorInt(y + 0.5);
        const uint32_t fx = static_cast<uint32_t>((x + 0.5 - e) * 255),
                       fy = static_cast<uint32_t>((y + 0.5 - f) * 255);
        const uint32_t* p = tile.at(e - 1, f - 1, 2, 2, inside, block);
        *o = p ? bilinearMix(p[0], p[1], p[128], p[129], fx, fy)
               : bilinearMix(texel4(e - 1, f - 1), texel4(e, f - 1), texel4(e - 1, f), texel4(e, f), fx, fy);
    });
}

// ---- bicubic ----------------------------------------------------------------------------

BicubicFilter::BicubicFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eBicubicFilter;
    m_width = m_height = 4;
}

namespace {

// The pieces of cubicKernel without its range test, for callers that know which piece a distance
// falls in.
double innerCubic(double t) { return 1.25 * t * t * t - 2.25 * t * t + 1; }

// Zero at 2, as the kernel is beyond it.
double outerCubic(double t) { return -0.75 * (t * t * t - 5 * t * t + 8 * t - 4); }

// The taps are texels x0 - 1 to x0 + 2. For x = 10.75, x0 is 10 and u 1.25, and the weights are
// about -0.105, 0.879, 0.262 and -0.035. They sum to 1, so callers need not divide.
void bicubicWeights(double x, double y, int& x0, int& y0, double wx[4], double wy[4])
{
    x0 = floorInt(x - 0.5);
    y0 = floorInt(y - 0.5);
    const double u = x - x0 - 0.5 + 1, v = y - y0 - 0.5 + 1;
    // u and v lie in [1, 2): taps 0 and 3 take the outer piece of the
    // kernel, 1 and 2 the inner one (as cubicKernel would choose).
    wx[0] = outerCubic(u);
    wx[1] = innerCubic(u - 1);
    wx[2] = innerCubic(2 - u);
    wx[3] = outerCubic(3 - u);
    wy[0] = outerCubic(v);
    wy[1] = innerCubic(v - 1);
    wy[2] = innerCubic(2 - v);
    wy[3] = outerCubic(3 - v);
}

}  // namespace

void BicubicFilter::resample1(unsigned char* out, double x, double y) const
{
    int x0 = 0, y0 = 0;
    double wx[4], wy[4];
    bicubicWeights(x, y, x0, y0, wx, wy);
    const uint8_t* block = block1(x0 - 1, y0 - 1, 4, 4);
    double sum = 0;
    for (int r = 0; r < 4; ++r) {
        double row = 0;
        for (int c = 0; c < 4; ++c)
            row += wx[c] * (block ? block[r * 128 + c] : texel1(x0 - 1 + c, y0 - 1 + r));
        sum += wy[r] * row;
    }
    *out = clampByte(sum);
}

void BicubicFilter::resample4(unsigned int* out, double x, double y) const
{
    int x0 = 0, y0 = 0;
    double wx[4], wy[4];
    bicubicWeights(x, y, x0, y0, wx, wy);
    const uint32_t* block = block4(x0 - 1, y0 - 1, 4, 4);
    Channels sum;
    for (int r = 0; r < 4; ++r) {
        Channels row;
        for (int c = 0; c < 4; ++c)
            row.add(wx[c], Channels::of(block ? block[r * 128 + c] : texel4(x0 - 1 + c, y0 - 1 + r)));
        sum.add(wy[r], row);
    }
    uint32_t result = 0;
    // The 1e-8 keeps a flat area's sum of 199.9999999999 from being cut to 199.
    for (int k = 0; k < 4; ++k)
        result |= uint32_t(clampByte(sum[k] + 1e-8)) << (8 * k);
    *out = result;
}

void BicubicFilter::resampleRow1(unsigned char* out, int n, const RowStep& row) const
{
    sampleRow(out, n, row, [this](unsigned char* o, double x, double y) { BicubicFilter::resample1(o, x, y); });
}

void BicubicFilter::resampleRow4(unsigned int* out, int n, const RowStep& row) const
{
    windowRow4<4>(out, n, row, 4, 4, [](double pos, int& first, float* w, bool) {
        // The same taps as bicubicWeights, in float and for one axis. Both axes have four taps, so
        // the last argument is not needed.
        const int f = floorInt(pos - 0.5);
        const float u = float(pos - f - 0.5 + 1);
        first = f - 1;
        // The four taps' distances at once: the outer piece of the kernel
        // for taps 0 and 3, the inner one for 1 and 2.
        const Float4 t{u, u - 1, 2 - u, 3 - u};
        const Float4 t2 = t * t, t3 = t2 * t;
        const Float4 inner = 1.25f * t3 - 2.25f * t2 + 1.0f;
        const Float4 outer = -0.75f * (t3 - 5.0f * t2 + 8.0f * t - 4.0f);
        // Both pieces were worked out in all four lanes; picking the fitting ones here avoids a
        // branch per tap.
        const Float4 weights{outer[0], inner[1], inner[2], outer[3]};
        std::memcpy(w, &weights, sizeof(weights));
    });
}

// ---- Lanczos ----------------------------------------------------------------------------

LanczosFilter::LanczosFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eLanczosFilter;
    // Goes through setFilterSize because weighted also needs the offsets and scales it derives.
    LanczosFilter::setFilterSize(4, 4);
}

// Sizes under 4 are raised to 4. Width 4 gives offsets -1 to 2 and scale 5 / 5 = 1, the bicubic's
// own taps; width 7 gives offsets -3 to 3 and scale 5 / 7.
bool LanczosFilter::setFilterSize(int width, int height)
{
    width = width < 4 ? 4 : width;
    height = height < 4 ? 4 : height;
    m_width = width;
    m_height = height;
    m_col0 = 1 - ((width + 1) >> 1);
    m_row0 = 1 - ((height + 1) >> 1);
    m_colEnd = width + m_col0;
    m_rowEnd = height + m_row0;
    // An even size counts as the next odd one, so 8 scales by 5 / 9. The scale squeezes distances
    // into the kernel's reach of 2: at 5 / 7, texels less than 2.8 away get weight.
    m_oddWidth = width | 1;
    m_oddHeight = height | 1;
    m_colScale = 5.0 / m_oddWidth;
    m_rowScale = 5.0 / m_oddHeight;
    m_norm = m_colScale * m_rowScale;
    return true;
}

// Leaves the weighted mean as doubles for the caller to pack. The callers pass 1 or 4 channels,
// and sums must have room for that many. The weights are cubicKernel stretched to the filter's
// size.
void LanczosFilter::weighted(double x, double y, int channels, double* sums) const
{
    // On the stack for the sizes the tools use; a larger one per thread,
    // grown to the largest filter it served.
    constexpr int kOnStack = 128;
    double stackX[kOnStack], stackY[kOnStack];
    thread_local std::vector<double> heapX, heapY;
    double* wx = stackX;
    double* wy = stackY;
    // One side over the limit moves both arrays, so a 200 by 10 filter uses neither stack buffer.
    if (m_width > kOnStack || m_height > kOnStack) {
        heapX.resize(size_t(m_width));
        heapY.resize(size_t(m_height));
        wx = heapX.data();
        wy = heapY.data();
    }
    const int x0 = floorInt(x - 0.5), y0 = floorInt(y - 0.5);
    const double fx = x - x0 - 0.5, fy = y - y0 - 0.5;
    double sx = 0, sy = 0;
    for (int k = 0; k < m_width; ++k) {
        // m_col0 + k is the texel's offset from x0 and fx the position's, so their difference is
        // the distance in texels.
        wx[k] = cubicKernel(std::fabs((m_col0 - fx + k) * m_colScale));
        sx += wx[k];
    }
    for (int l = 0; l < m_height; ++l) {
        wy[l] = cubicKernel(std::fabs((m_row0 - fy + l) * m_rowScale));
        sy += wy[l];
    }
    for (int k = 0; k < channels; ++k)
        sums[k] = 0;
    // Inside one tile the window is read straight from its rows.
    const int i0 = x0 + m_col0, j0 = y0 + m_row0;
    const uint8_t* block8 = channels == 1 ? block1(i0, j0, m_width, m_height) : nullptr;
    const uint32_t* block32 = channels == 1 ? nullptr : block4(i0, j0, m_width, m_height);
    if (channels == 4) {
        Channels sum;
        for (int l = 0; l < m_height; ++l) {
            Channels row;
            const int j = j0 + l;
            // A window across a tile's lower edge still reads whole rows.
            const uint32_t* line = block32 ? block32 + l * 128 : block4(i0, j, m_width, 1);
            for (int k = 0; k < m_width; ++k)
                row.add(wx[k], Channels::of(line ? line[k] : texel4(i0 + k, j)));
            sum.add(wy[l], row);
        }
        for (int c = 0; c < 4; ++c)
            sums[c] = sum[c];
    } else {
        for (int l = 0; l < m_height; ++l) {
            double row = 0;
            const int j = j0 + l;
            const uint8_t* line = block8 ? block8 + l * 128 : block1(i0, j, m_width, 1);
            for (int k = 0; k < m_width; ++k)
                row += wx[k] * (line ? line[k] : texel1(i0 + k, j));
            sums[0] += wy[l] * row;
        }
    }
    // Stretched weights do not sum to 1 by themselves, hence the division. Texels refused by the
    // edge rule add 0 but keep their weight in the total, which lowers values along the border.
    const double total = sx * sy;
    for (int c = 0; c < channels; ++c)
        sums[c] = total != 0 ? sums[c] / total : 0;
}

void LanczosFilter::resample1(unsigned char* out, double x, double y) const
{
    double sum = 0;
    weighted(x, y, 1, &sum);
    *out = clampByte(sum);
}

void LanczosFilter::resample4(unsigned int* out, double x, double y) const
{
    double sums[4];
    weighted(x, y, 4, sums);
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c)
        result |= uint32_t(clampByte(sums[c] + 1e-8)) << (8 * c);
    *out = result;
}

void LanczosFilter::resampleRow1(unsigned char* out, int n, const RowStep& row) const
{
    sampleRow(out, n, row, [this](unsigned char* o, double x, double y) { LanczosFilter::resample1(o, x, y); });
}

void LanczosFilter::resampleRow4(unsigned int* out, int n, const RowStep& row) const
{
    // The size is known at run time, hence the 0. One function serves both axes, taking offset,
    // tap count and scale by the vertical flag.
    windowRow4<0>(out, n, row, m_width, m_height, [this](double pos, int& first, float* w, bool vertical) {
        const int f = floorInt(pos - 0.5);
        const double phase = pos - f - 0.5;
        const int offset = vertical ? m_row0 : m_col0, taps = vertical ? m_height : m_width;
        const double scale = vertical ? m_rowScale : m_colScale;
        first = f + offset;
        double total = 0;
        for (int k = 0; k < taps; ++k) {
            const double weight = cubicKernel(std::fabs((offset - phase + k) * scale));
            w[k] = float(weight);
            total += weight;
        }
        // Each axis normalised alone: the double path divides by the
        // product of the two sums, the same factor.
        const float norm = total != 0 ? float(1 / total) : 0.0f;
        for (int k = 0; k < taps; ++k)
            w[k] *= norm;
    });
}

// ---- solid ------------------------------------------------------------------------------

SolidFilter::SolidFilter(EWrapMode wrap) : ResampleFilter(wrap)
{
    m_type = eSolidFilter;
    m_width = m_height = 1;
}

// Position and reader are not looked at, so this works without a start. The colour's low byte
// serves as the single channel.
void SolidFilter::resample1(unsigned char* out, double, double) const
{
    *out = static_cast<unsigned char>(m_colour & 0xFF);
}

void SolidFilter::resample4(unsigned int* out, double, double) const { *out = m_colour; }

// ---- factories --------------------------------------------------------------------------

kr::Reference<ResampleFilter> createResampleFilter(EResampleFilterType type, ResampleFilter::EWrapMode wrap)
{
    switch (type) {
    case eNearestFilter:
        return kr::Reference<ResampleFilter>(new NearestFilter(wrap));
    case eBilinearFilter:
        return kr::Reference<ResampleFilter>(new BilinearFilter(wrap));
    case eBicubicFilter:
        return kr::Reference<ResampleFilter>(new BicubicFilter(wrap));
    case eLanczosFilter:
        return kr::Reference<ResampleFilter>(new LanczosFilter(wrap));
    case eSolidFilter:
        return kr::Reference<ResampleFilter>(new SolidFilter(wrap));
    // An unknown type gives a null reference, which callers have to test for, as
    // cloneResampleFilter does.
    default:
        return kr::Reference<ResampleFilter>();
    }
}

// Carries over type, wrap mode and filter size but no source, so the copy needs a start() of its
// own before it samples one.
kr::Reference<ResampleFilter> cloneResampleFilter(const ResampleFilter& filter)
{
    kr::Reference<ResampleFilter> made = createResampleFilter(filter.getFilterType(), filter.getWrapMode());
    if (!made.isNull()) {
        int w = 0, h = 0;
        filter.getFilterSize(w, h);
        // Comes after creation because the constructors begin at their own default sizes.
        made->setFilterSize(w, h);
    }
    return made;
}

}  // namespace epIllustration
