// Resampled reads of paint memory images (scaled, rotated, deformed), box
// filters and the marching-ants pattern. Pixels are 8-bit channels: words
// of four (red in the low byte) or single bytes; positions are fixed point
// (8.8 table entries, 16.16 steppers), kept in 64 bits so that wide images
// do not overflow them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "RasterEngine/ImageGraph/WarpSolvers.h"
#include "RasterEngine/ImageGraph/ilBilinear.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace ilSampling {

// Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. The cast itself truncates toward
// zero, which is why the sign picks the half that is added.
inline int32_t roundAway(float v) { return static_cast<int32_t>(v > 0 ? v + 0.5f : v - 0.5f); }

// A pixel as channel values 0..255.
template <int C>
struct Pix {
    // Channels are held in 32 bits so that weighted sums fit before they are shifted down: 255 *
    // 256 * 256 is 16711680.
    uint32_t c[C];
};

// The coordinates are not checked here, so callers clamp or test them first. The offset is
// computed in size_t, since row times width could overflow an int on a large image.
template <int C>
inline Pix<C> load(const uint8_t* src, int width, int x, int y)
{
    Pix<C> p;
    const uint8_t* s = src + (size_t(y) * size_t(width) + size_t(x)) * C;
    for (int k = 0; k < C; ++k)
        p.c[k] = s[k];
    return p;
}

// bw is the buffer's row length in pixels, not the width of the area being drawn. The caller keeps
// x and y inside the buffer.
template <int C>
inline void store(void* buffer, int bw, int x, int y, const Pix<C>& p)
{
    uint8_t* d = static_cast<uint8_t*>(buffer) + (size_t(y) * size_t(bw) + size_t(x)) * C;
    for (int k = 0; k < C; ++k)
        d[k] = static_cast<uint8_t>(p.c[k]);
}

// Channel 0 comes from the low byte, so 0x80402010 gives 16, 32, 64, 128. With C = 1 the upper
// three bytes are ignored.
template <int C>
inline Pix<C> fromWord(uint32_t w)
{
    Pix<C> p;
    for (int k = 0; k < C; ++k)
        p.c[k] = (w >> (8 * k)) & 0xff;
    return p;
}

// fx and fy are 0..255 in 1/256 steps and weigh the right and lower samples; the opposite samples
// get 256 minus that.
template <int C>
inline Pix<C> bilinear(const Pix<C>& p00, const Pix<C>& p10, const Pix<C>& p01, const Pix<C>& p11, uint32_t fx,
                       uint32_t fy)
{
    Pix<C> r;
    for (int k = 0; k < C; ++k) {
        // One channel keeps full precision until a single final shift, while four channels
        // truncate to a byte after the horizontal blend. The results can differ: 1, 2 above 2, 3
        // with fx = fy = 128 gives 2 here but 1 in the other branch.
        if (C == 1) {
            const uint32_t top = p10.c[k] * fx + p00.c[k] * (256 - fx);
            const uint32_t bottom = p11.c[k] * fx + p01.c[k] * (256 - fx);
            r.c[k] = (top * (256 - fy) + bottom * fy) >> 16;
        } else {
            const uint32_t top = (p00.c[k] * (256 - fx) + p10.c[k] * fx) >> 8;
            const uint32_t bottom = (p01.c[k] * (256 - fx) + p11.c[k] * fx) >> 8;
            r.c[k] = ((top * (256 - fy) + bottom * fy) >> 8) & 0xff;
        }
    }
    return r;
}

inline uint32_t weightOf(uint32_t entry, int m) { return (entry >> (8 * m)) & 0xff; }

// Sum of four samples with the four weights of a table entry, floor / 256;
// the 16-bit lanes saturate at 65535.
template <int C>
inline Pix<C> weigh4(const Pix<C> (&p)[4], uint32_t entry)
{
    Pix<C> r;
    for (int k = 0; k < C; ++k) {
        uint32_t s = 0;
        for (int m = 0; m < 4; ++m) {
            // Entries from bicubicTable have weights that add up to 256, so with byte samples the
            // sum peaks at 255 * 256 = 65280 and the limit is not reached. A flat area of 255
            // therefore stays 255.
            s += p[m].c[k] * weightOf(entry, m);
            if (s > 65535)
                s = 65535;
        }
        r.c[k] = s >> 8;
    }
    return r;
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The 4 x 4 from (c - 1, r - 1), edge pixels repeated outside the image.
template <int C>
Pix<C> bicubic(const uint8_t* src, int width, int height, int c, int r, uint32_t ex, uint32_t ey)
{
    // Each of the four rows is weighed across with ex first, then the four results are weighed
    // down with ey. Both passes drop the fraction, so swapping their order could change low bits.
    Pix<C> rows[4];
    for (int i = 0; i < 4; ++i) {
        // For r = 0 the rows -1, 0, 1, 2 are read as 0, 0, 1, 2.
        const int y = clampInt(r - 1 + i, 0, height - 1);
        Pix<C> p[4];
        for (int m = 0; m < 4; ++m)
            p[m] = load<C>(src, width, clampInt(c - 1 + m, 0, width - 1), y);
        rows[i] = weigh4<C>(p, ex);
    }
    return weigh4<C>(rows, ey);
}

// The inner piece of the cubic B-spline, for distances 0 to 1. It falls from 4/6 at 0 to 1/6 at 1,
// where w2 takes over with the same value.
inline float w1(float t) { return ((3 * t - 6) * t * t + 4) * (1.0f / 6.0f); }
// The outer piece, for distances 1 to 2. It equals (2 - t) cubed over 6 and reaches 0 at 2.
inline float w2(float t) { return (((6 - t) * t - 12) * t + 8) * (1.0f / 6.0f); }

// 16.16 line stepper.
struct Stepper {
    int64_t cx = 0, cy = 0, ix = 0, iy = 0;
    // Goes through double because adding 0.5 to a large scaled value would be lost in a float's 24
    // bits. 1.5 becomes 98304.
    static int64_t to1616(float v) { return static_cast<int64_t>(double(v) * 65536.0 + 0.5); }
    // Places the stepper on the start point and divides the way to the end into n equal
    // increments; n of zero or less counts as 1. The start itself is not a sample: users step
    // first, so the first position read lies one increment in.
    void set(int64_t sx, int64_t sy, int64_t ex, int64_t ey, int n)
    {
        cx = sx;
        cy = sy;
        const float inv = 1.0f / float(n > 0 ? n : 1);
        ix = to1616((float(ex) / 65536.0f - float(sx) / 65536.0f) * inv);
        iy = to1616((float(ey) / 65536.0f - float(sy) / 65536.0f) * inv);
    }
    void step()
    {
        cx += ix;
        cy += iy;
    }
};

}  // namespace ilSampling

using namespace ilSampling;

// Entry i holds the four weights for a fraction in the i-th of 256 steps between two pixels, one
// weight per byte. Kernels index it with the low byte of a position, and weigh4 unpacks it.
const uint32_t* ilZTMemoryImg::bicubicTable()
{
    // Built once, race-free.
    static const struct Table {
        uint32_t e[256];
        Table()
        {
            for (int i = 0; i < 256; ++i) {
                // The fraction is taken at the middle of its step, so it runs from 1/512 to
                // 511/512 and the four distances stay inside the ranges of w1 and w2.
                const float t = float(2 * i + 1) / 512.0f;
                int before = static_cast<int>(w2(1 + t) * 256 + 0.5f);
                int base = static_cast<int>(w1(t) * 256 + 0.5f);
                int next = static_cast<int>(w1(1 - t) * 256 + 0.5f);
                int after = static_cast<int>(w2(2 - t) * 256 + 0.5f);
                // The weights are rounded one by one, so their sum may miss 256 and would brighten
                // or darken flat areas. The difference h goes to one of the two middle weights.
                // Entry 0 rounds to 42, 171, 43, 0, which is already 256, so h is 0.
                const int h = 256 - (before + base + next + after);
                // A shortfall is added to the smaller middle weight; an excess is taken from the
                // larger one in the other branch.
                if (h > 0) {
                    if (base < next)
                        base += h;
                    else
                        next += h;
                } else {
                    if (base <= next)
                        next += h;
                    else
                        base += h;
                }
                // Byte m weighs the sample at offset m - 1 from the base pixel, the order in which
                // bicubic gathers its samples.
                e[i] = uint32_t(before) | (uint32_t(base) << 8) | (uint32_t(next) << 16) | (uint32_t(after) << 24);
            }
        }
    } table;
    return table.e;
}

// Maps each output index from first to last to a source position in 8.8 fixed point: whole pixel
// above, weight in the low byte. For a = 0, b = 4, size = 4, s = 2 with blending, first is 0, last
// is 8 and the nine entries are 0, 0, 128, 256, 384, 512, 512, 512, 512. An empty range or a
// failed allocation returns before a table is filled, and scaleKernel tests for that.
void ilZTMemoryImg::makeAxisTable(CacheBuffer& cb, int a, int b, int size, float s, unsigned modeInForce)
{
    cb.drop();
    if (b <= a)
        return;
    cb.first = roundAway(float(a) * s);
    cb.last = roundAway(float(b) * s);
    cb.sourceStart = static_cast<uint32_t>(a);
    cb.sourceEnd = 0;
    // Point sampling may reach the last pixel; blending stops one before,
    // so that its neighbour exists. The mode in force decides.
    int upper = (s != 1 && modeInForce == 0) ? size - 1 : size - 2;
    // An axis of one pixel gives size - 2 = -1; the limit is held at 0 so positions stay on that
    // pixel. The kernels clamp the neighbour separately.
    if (upper < 0)
        upper = 0;
    // Both ends are included, so the table has one entry more than last - first. The lookups in
    // scaleKernel rely on this when they clamp to that difference.
    const int n = cb.last - cb.first + 1;
    if (n <= 0)
        return;
    cb.table = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * size_t(n)));
    if (!cb.table)
        return;
    const float inv = 1.0f / s;
    float A = float(cb.first) * inv - 0.5f;
    for (int i = 0; i < n; ++i) {
        const float B = A < 0 ? 0.f : (A > float(upper) ? float(upper) : A);
        cb.table[i] = static_cast<uint32_t>(B * 256 + 0.5f);
        // The running position A is advanced unclamped and B alone is limited; otherwise the
        // entries held at 0 would shift those after them.
        A += inv;
    }
}

// Resamples without rotation, using the axis tables that getScaleTile builds just before the call.
// Mode 1 blends two by two pixels, mode 2 is bicubic for four channels, and other modes pick
// single pixels. (dx, dy) is where the result starts in the buffer.
template <int C>
void ilZTMemoryImg::scaleKernel(unsigned mode, const uint8_t* src, float x, float y, float w, float h, void* buffer,
                                int dx, int dy, int bw, int bh)
{
    const float sx = m_xCache.scale, sy = m_yCache.scale;
    const int X0 = roundAway(x * sx), Y0 = roundAway(y * sy);
    // A partly covered output pixel still counts, so a width of 10 at scale 0.25 gives 3 columns.
    // The next two lines cut the size to the room left after dx and dy, which keeps the writes
    // inside the buffer.
    int W = static_cast<int>(std::ceil(sx * w)), H = static_cast<int>(std::ceil(sy * h));
    W = W < bw - dx ? W : bw - dx;
    H = H < bh - dy ? H : bh - dy;
    if (W <= 0 || H <= 0 || !m_xCache.table || !m_yCache.table)
        return;
    const int width = m_size.x, height = m_size.y;
    const int nx = m_xCache.last - m_xCache.first, ny = m_yCache.last - m_yCache.first;
    // X0 is an index in the whole scaled image while the table starts at first, hence the
    // subtraction. The clamp repeats an end entry when rounding puts a column just outside the
    // table.
    auto xEntry = [&](int j) { return m_xCache.table[clampInt(X0 + j - m_xCache.first, 0, nx)]; };
    auto yEntry = [&](int i) { return m_yCache.table[clampInt(Y0 + i - m_yCache.first, 0, ny)]; };
    const uint32_t* cubic = bicubicTable();
    if (mode != 1 && mode != 2) {
        // Turns the 8.8 entry into 16.16 with half a pixel added, so that the later shift by 16
        // rounds to the nearest pixel: entry 0 becomes 32768.
        const int64_t start = (int64_t(xEntry(0)) + 128) << 8;
        const int64_t step = ((int64_t(static_cast<int>(w)) << 16) - start) / W;
        for (int i = 0; i < H; ++i) {
            // Adding 128 rounds the row to the nearest: entry 384, which is 1.5, gives row 2.
            const int row = clampInt(static_cast<int>((yEntry(i) + 128) >> 8), 0, height - 1);
            int64_t pos = start;
            for (int j = 0; j < W; ++j, pos += step)
                store<C>(buffer, bw, dx + j, dy + i, load<C>(src, width, clampInt(int(pos >> 16), 0, width - 1), row));
        }
        return;
    }
#if defined(__SSE2__)
    if (C == 4 && mode == 1 && sy >= 1) {
        // Each column's two source columns and weights once. The rule blends
        // each source row across first, so a source row's horizontal blend
        // (bytes, as the rule truncates them) is made once and kept while
        // output rows use it: a magnified read uses it for several rows.
        std::unique_ptr<int32_t[]> cols(new (std::nothrow) int32_t[size_t(W) * 2]);
        std::unique_ptr<uint16_t[]> wts(new (std::nothrow) uint16_t[size_t(W) * 8]);
        std::unique_ptr<uint32_t[]> across(new (std::nothrow) uint32_t[size_t(W) * 2]);
        // A failed allocation is not an error here: control falls through to the paths below,
        // which need less memory or none.
        if (cols && wts && across) {
            for (int j = 0; j < W; ++j) {
                const uint32_t tx = xEntry(j);
                const int c = int(tx >> 8);
                cols[size_t(2 * j)] = clampInt(c, 0, width - 1);
                cols[size_t(2 * j + 1)] = clampInt(c + 1, 0, width - 1);
                for (int k = 0; k < 4; ++k) {
                    // The first 4 * W weights belong to the left pixels and the second 4 * W to
                    // the right ones, each repeated for the four channels. They are 16 bits wide
                    // because a left weight can be 256, which a byte cannot hold.
                    wts[size_t(4 * j + k)] = uint16_t(256 - (tx & 255));
                    wts[size_t(4 * W + 4 * j + k)] = uint16_t(tx & 255);
                }
            }
            uint32_t* rowA = across.get();
            uint32_t* rowB = across.get() + W;
            // -1 means that the buffer holds no row yet. The clamped row numbers are never
            // negative, so the first output row fills both buffers.
            int haveA = -1, haveB = -1;
            for (int i = 0; i < H; ++i) {
                const uint32_t ty = yEntry(i);
                const int r = int(ty >> 8);
                const int r0 = clampInt(r, 0, height - 1), r1 = clampInt(r + 1, 0, height - 1);
                // When the read moves down one source row, the old lower row becomes the upper
                // one. With rows 3 and 4 held and r0 = 4, the swap leaves only row 5 to blend. The
                // second test avoids a needless swap when both buffers hold the same row at the
                // bottom edge.
                if (r0 == haveB && r0 != haveA) {
                    std::swap(rowA, rowB);
                    std::swap(haveA, haveB);
                }
                if (r0 != haveA) {
                    ilBilinearAcrossRow(src + size_t(r0) * size_t(width) * 4, cols.get(), wts.get(), W, rowA);
                    haveA = r0;
                }
                if (r1 != haveB) {
                    ilBilinearAcrossRow(src + size_t(r1) * size_t(width) * 4, cols.get(), wts.get(), W, rowB);
                    haveB = r1;
                }
                // The low byte of the row entry weighs the lower row. rowA must hold r0 and rowB
                // r1 by now, which the two tests above ensure.
                ilBilinearDownRow(rowA, rowB, ty & 255, W,
                                  static_cast<uint8_t*>(buffer) + (size_t(dy + i) * size_t(bw) + size_t(dx)) * 4);
            }
            return;
        }
    }
    // Also taken for magnified reads when an allocation for the row buffers failed.
    if (C == 4 && mode == 1) {
        // Minified reads use each source row once: each column's two source
        // columns and weight once, then every pixel through the vector blend
        // of the same rule.
        std::unique_ptr<int32_t[]> cols(new (std::nothrow) int32_t[size_t(W) * 2]);
        std::unique_ptr<uint8_t[]> fxs(new (std::nothrow) uint8_t[size_t(W)]);
        if (cols && fxs) {
            for (int j = 0; j < W; ++j) {
                const uint32_t tx = xEntry(j);
                const int c = int(tx >> 8);
                cols[size_t(2 * j)] = clampInt(c, 0, width - 1);
                cols[size_t(2 * j + 1)] = clampInt(c + 1, 0, width - 1);
                // The right-hand weight is 0..255 and so fits in a byte.
                fxs[size_t(j)] = uint8_t(tx & 255);
            }
            for (int i = 0; i < H; ++i) {
                const uint32_t ty = yEntry(i);
                const int r = int(ty >> 8);
                const int r0 = clampInt(r, 0, height - 1), r1 = clampInt(r + 1, 0, height - 1);
                const uint8_t* row0 = src + size_t(r0) * size_t(width) * 4;
                const uint8_t* row1 = src + size_t(r1) * size_t(width) * 4;
                uint8_t* d = static_cast<uint8_t*>(buffer) + (size_t(dy + i) * size_t(bw) + size_t(dx)) * 4;
                for (int j = 0; j < W; ++j) {
                    const size_t c0 = size_t(cols[size_t(2 * j)]) * 4, c1 = size_t(cols[size_t(2 * j + 1)]) * 4;
                    uint32_t p00, p10, p01, p11;
                    // Copying through memcpy reads whole words without asking for word alignment
                    // or breaking the aliasing rules.
                    std::memcpy(&p00, row0 + c0, 4);
                    std::memcpy(&p10, row0 + c1, 4);
                    std::memcpy(&p01, row1 + c0, 4);
                    std::memcpy(&p11, row1 + c1, 4);
                    const uint32_t out = ilBilinearWord(p00, p10, p01, p11, fxs[size_t(j)], ty & 255);
                    std::memcpy(d + size_t(j) * 4, &out, 4);
                }
            }
            return;
        }
    }
#endif
    // The general path: one-channel images, bicubic reads, and blending where the vector paths are
    // not built or could not allocate.
    for (int i = 0; i < H; ++i) {
        const uint32_t ty = yEntry(i);
        const int r = int(ty >> 8);
        for (int j = 0; j < W; ++j) {
            const uint32_t tx = xEntry(j);
            const int c = int(tx >> 8);
            Pix<C> out;
            // Bicubic needs four channels; a one-channel image in mode 2 is blended two by two
            // instead.
            if (mode == 2 && C == 4) {
                out = bicubic<C>(src, width, height, c, r, cubic[tx & 255], cubic[ty & 255]);
            } else {
                // Past the right or bottom edge the last pixel is its own neighbour, so a scaled
                // read does not fade toward the border.
                const int c1 = clampInt(c + 1, 0, width - 1), r1 = clampInt(r + 1, 0, height - 1);
                const int c0 = clampInt(c, 0, width - 1), r0 = clampInt(r, 0, height - 1);
                out = bilinear<C>(load<C>(src, width, c0, r0), load<C>(src, width, c1, r0), load<C>(src, width, c0, r1),
                                  load<C>(src, width, c1, r1), tx & 255, ty & 255);
            }
            store<C>(buffer, bw, dx + j, dy + i, out);
        }
    }
}

// Draws a scaled and rotated region by working backwards: the turned region's bounds give the
// output size, their corners are mapped back to the source, and every output pixel reads the
// source position found by stepping between those corners. The axis tables are not used, just
// their scale factors.
template <int C>
void ilZTMemoryImg::rotateKernel(unsigned mode, const uint8_t* src, float x, float y, float w, float h, void* buffer,
                                 int dx, int dy, int bw, int bh)
{
    const float sx = m_xCache.scale, sy = m_yCache.scale;
    Rect8f q(x, y, w, h);
    // The centre is moved to the origin before scaling and turning, then put back at its scaled
    // place. Scaling has to come before rotation, because the way back below rotates first and
    // divides by the scales last.
    q.Translate(-m_centerX, -m_centerY);
    q.Scale(sx, sy);
    q.Rotate(m_angle);
    q.Translate(m_centerX * sx, m_centerY * sy);
    const Rect8f b = q.GetBounds();
    const ilTile bt = b.GetBoundsTile();
    const int W = bt.nx, H = bt.ny;
    if (W <= 0 || H <= 0)
        return;
    // The bounds' corners back in source space, from the region's origin.
    const double a = -double(m_angle) * 0.017453292942065223;
    const double ca = std::cos(a), sa = std::sin(a);
    int64_t P[4][2];
    for (int k = 0; k < 4; ++k) {
        const double vx = double(b.x(k)) - q.x(0), vy = double(b.y(k)) - q.y(0);
        const float ux = static_cast<float>((ca * vx - sa * vy) / sx);
        const float uy = static_cast<float>((sa * vx + ca * vy) / sy);
        P[k][0] = Stepper::to1616(ux);
        P[k][1] = Stepper::to1616(uy);
    }
    const int width = m_size.x, height = m_size.y;
    // Pixels outside the image get this word. It stays 0 when no 8-bit fill pixel is set, and a
    // fill pixel with fewer than four channels leaves the upper bytes 0.
    uint32_t fillWord = 0;
    if (!m_fillPixel.isEmpty() && m_fillPixel.type() == ilTypeUChar)
        std::memcpy(&fillWord, m_fillPixel.elems(), size_t(m_fillPixel.nc() < 4 ? m_fillPixel.nc() : 4));
    const Pix<C> fill = fromWord<C>(fillWord);
    const uint32_t* cubic = bicubicTable();
    Stepper left, right, row;
    // The left stepper runs along the bounds from corner 0 to corner 1 and the right one from
    // corner 3 to corner 2, one step per output row. Each row then gets its own stepper between
    // the two.
    left.set(P[0][0], P[0][1], P[1][0], P[1][1], H);
    right.set(P[3][0], P[3][1], P[2][0], P[2][1], H);
#if defined(__SSE2__)
    if (C == 4 && mode == 1) {
        // Whole words read and written, in blocks of rows and columns so
        // that the source a block reads stays in cache. The steppers are
        // integer sums, so a row's or column's position is had directly.
        const int rows = H < bh - dy ? H : bh - dy, cols = W < bw - dx ? W : bw - dx;
        constexpr int kBlock = 64;
        const Stepper left0 = left, right0 = right;
        for (int r0 = 0; r0 < rows; r0 += kBlock) {
            const int r1 = r0 + kBlock < rows ? r0 + kBlock : rows;
            for (int j0 = 0; j0 < cols; j0 += kBlock) {
                const int j1 = j0 + kBlock < cols ? j0 + kBlock : cols;
                for (int r = r0; r < r1; ++r) {
                    // The plain loop below steps before it samples, so row r lies r + 1 steps from
                    // the start. The column start uses j0 + 1 for the same reason; without it the
                    // two paths would differ by one step.
                    const int64_t k = r + 1;
                    row.set(left0.cx + k * left0.ix, left0.cy + k * left0.iy, right0.cx + k * right0.ix,
                            right0.cy + k * right0.iy, W);
                    int64_t u = row.cx + (j0 + 1) * row.ix, v = row.cy + (j0 + 1) * row.iy;
                    uint8_t* d = static_cast<uint8_t*>(buffer) + (size_t(dy + r) * size_t(bw) + size_t(dx)) * 4;
                    for (int j = j0; j < j1; ++j, u += row.ix, v += row.iy) {
                        const int64_t c = u >> 16, rr = v >> 16;
                        uint32_t word = fillWord;
                        // The sign is tested on the fixed-point value and the far edges on the
                        // whole pixel, so the base pixel is inside the image before its address is
                        // formed.
                        if (!(u < 0 || v < 0 || c >= width || rr >= height)) {
                            // Neighbours past the right or bottom edge count as 0.
                            uint32_t q[4] = {0, 0, 0, 0};
                            const bool right1 = c + 1 < width, below = rr + 1 < height;
                            const uint8_t* at = src + (size_t(rr) * size_t(width) + size_t(c)) * 4;
                            std::memcpy(&q[0], at, 4);
                            if (right1)
                                std::memcpy(&q[1], at + 4, 4);
                            if (below)
                                std::memcpy(&q[2], at + size_t(width) * 4, 4);
                            if (right1 && below)
                                std::memcpy(&q[3], at + size_t(width) * 4 + 4, 4);
                            // The upper eight bits of the 16-bit fraction are the weight: u =
                            // 98304 is column 1 with weight 128.
                            word = ilBilinearWord(q[0], q[1], q[2], q[3], uint32_t((u >> 8) & 255),
                                                  uint32_t((v >> 8) & 255));
                        }
                        std::memcpy(d + size_t(j) * 4, &word, 4);
                    }
                }
            }
        }
        return;
    }
#endif
    for (int r = 0; r < H; ++r) {
        left.step();
        right.step();
        row.set(left.cx, left.cy, right.cx, right.cy, W);
        for (int j = 0; j < W; ++j) {
            // Stepping comes before the buffer test, so the position always matches column j,
            // whether or not the pixel is written.
            row.step();
            if (j >= bw - dx || r >= bh - dy)
                continue;
            const int64_t u = row.cx, v = row.cy;
            const int64_t c = u >> 16, rr = v >> 16;
            Pix<C> out = fill;
            if (!(u < 0 || v < 0 || c >= width || rr >= height)) {
                const uint32_t fx = uint32_t((u >> 8) & 255), fy = uint32_t((v >> 8) & 255);
                if (mode == 2 && C == 4) {
                    out = bicubic<C>(src, width, height, int(c), int(rr), cubic[fx], cubic[fy]);
                } else if (mode == 1 || mode == 2) {
                    // For four channels a missing neighbour counts as 0, as in the block path; for
                    // one channel it takes the fill value.
                    const Pix<C> outside = C == 4 ? fromWord<C>(0) : fill;
                    auto at = [&](int64_t cc, int64_t yy) {
                        return (cc < width && yy < height) ? load<C>(src, width, int(cc), int(yy)) : outside;
                    };
                    out = bilinear<C>(at(c, rr), at(c + 1, rr), at(c, rr + 1), at(c + 1, rr + 1), fx, fy);
                } else {
                    out = load<C>(src, width, int(c), int(rr));
                }
            }
            store<C>(buffer, bw, dx + j, dy + r, out);
        }
    }
}

// Reads a region, given in source pixels, through the display transform into a buffer of bw by bh
// pixels. The region is limited to the image and shifted by the offset, then served by a constant
// fill, a plain copy, or the scaling or rotating kernel.
ilStatus ilZTMemoryImg::getScaleTile(float x, float y, float w, float h, void* buffer, int32_t bw, int32_t bh)
{
    bicubicTable();
    const ilStatus st = resetCheck();
    if (st != ilStatusOk)
        return st;
    const int width = m_size.x, height = m_size.y;
    // The start is limited before the size, because the size is cut to what remains after the
    // start.
    auto clip = [&](float& cx, float& cy, float& cw, float& ch) {
        cx = cx < 0 ? 0 : (cx > float(width - 1) ? float(width - 1) : cx);
        cy = cy < 0 ? 0 : (cy > float(height - 1) ? float(height - 1) : cy);
        cw = cw < 0 ? 0 : (cw < float(width) - cx ? cw : float(width) - cx);
        ch = ch < 0 ? 0 : (ch < float(height) - cy ? ch : float(height) - cy);
    };
    clip(x, y, w, h);
    const float sx = m_xCache.scale, sy = m_yCache.scale;
    float px = sx * x - m_offsetX, py = sy * y - m_offsetY;
    // A region that begins before the buffer loses its hidden part, converted back to source
    // pixels. With scale 2, x = 10 and an offset of 30, px is -10, so x becomes 15, w shrinks by 5
    // and drawing starts at column 0.
    if (px < 0) {
        x += -px / sx;
        w -= -px / sx;
        px = 0;
    }
    if (py < 0) {
        y += -py / sy;
        h -= -py / sy;
        py = 0;
    }
    clip(x, y, w, h);
    const int dx = roundAway(px), dy = roundAway(py);
    if (!buffer)
        return ilStatusBadInput;
    // At such a scale one source pixel spans more than 4096 output pixels along an axis, so the
    // pixel at the start fills the buffer from (dx, dy) on and no table is built.
    if ((sx > 4096 || sy > 4096) && m_angle == 0) {
        ilPixel p(m_dataType, m_size.c);
        getPixel3D(static_cast<int>(x), static_cast<int>(y), 0, p);
        uint32_t word = 0;
        std::memcpy(&word, p.elems(), size_t(m_size.c == 4 ? 4 : 1));
        for (int r = dy; r < bh; ++r)
            for (int c = dx; c < bw; ++c) {
                if (m_size.c == 4)
                    static_cast<uint32_t*>(buffer)[size_t(r) * size_t(bw) + size_t(c)] = word;
                else
                    static_cast<uint8_t*>(buffer)[size_t(r) * size_t(bw) + size_t(c)] = static_cast<uint8_t>(word);
            }
        return ilStatusOk;
    }
    // The product is taken in 64 bits so that a large buffer does not overflow to a negative area.
    // An empty region or buffer is a success with nothing written.
    if (w * h <= 0 || int64_t(bw) * bh <= 0)
        return ilStatusOk;
    // With no transform the pixels are copied by getSubTile. The buffer's origin is given as x -
    // dx: for x = 5 and dx = 2 it is 3, which puts source column 5 at buffer column 2. This comes
    // before the layout test, so the kernels' limits do not apply to it.
    if (sx == 1 && sy == 1 && m_angle == 0 && m_rgbaScale == 0xFFFFFFFFu && m_rgbaOffset == 0)
        return getSubTile(int(x), int(y), int(w), int(h), buffer, int(x) - dx, int(y) - dy, bw, bh);
    // The resampling paths read 8-bit pixels of one or four channels only.
    if (!directLayout())
        return ilStatusUnsupported;
    for (CacheBuffer* cb : {&m_xCache, &m_yCache})
        if (cb->minifyMode != int(m_minifyMode) || cb->magnifyMode != int(m_magnifyMode)) {
            cb->drop();
            cb->minifyMode = int(m_minifyMode);
            cb->magnifyMode = int(m_magnifyMode);
        }
    // One mode serves both axes, and one enlarged axis is enough to choose the magnify mode:
    // scales 2 and 0.5 use it for both.
    const unsigned mode = (sx > 1 || sy > 1) ? m_magnifyMode : m_minifyMode;
    // The access opened here is closed once after the kernels, so nothing in between may return
    // early. With no pixel memory the buffer is left as it was.
    accessDataPtrBegin();
    const uint8_t* src = static_cast<const uint8_t*>(pixelMemory().getImageData());
    if (src) {
        if (m_angle == 0) {
            // The bounds are widened to whole source pixels so that the table covers a region with
            // fractional edges.
            makeAxisTable(m_xCache, int(std::floor(x)), int(std::ceil(x + w)), width, sx, mode);
            makeAxisTable(m_yCache, int(std::floor(y)), int(std::ceil(y + h)), height, sy, mode);
            if (m_size.c == 4)
                scaleKernel<4>(mode, src, x, y, w, h, buffer, dx, dy, bw, bh);
            else
                scaleKernel<1>(mode, src, x, y, w, h, buffer, dx, dy, bw, bh);
            setTimeStamp();
        } else if (m_size.c == 4) {
            rotateKernel<4>(mode, src, x, y, w, h, buffer, dx, dy, bw, bh);
        } else {
            rotateKernel<1>(mode, src, x, y, w, h, buffer, dx, dy, bw, bh);
        }
    }
    accessDataPtrEnd();
    return ilStatusOk;
}

// ---------------------------------------------------------------- deform

template <int C>
void ilZTMemoryImg::deformKernel(unsigned mode, const uint8_t* src, QuadSolver& solver, void* buffer, int bw, int bh)
{
    // Works from the output side: each pixel centre is sent through the solver, which turns X and
    // Y into unit positions that are then scaled to source pixels. Output pixels the solver
    // rejects are skipped, so the buffer keeps its former contents there.
    const int width = m_size.x, height = m_size.y;
    const float us = float(width), vs = float(height);
    const uint32_t* cubic = bicubicTable();
    const Pix<C> zero = fromWord<C>(0);
    for (int i = 0; i < bh; ++i)
        for (int j = 0; j < bw; ++j) {
            float X = float(j) + 0.5f, Y = float(i) + 0.5f;
            if (!solver.getUnitUVForXY(X, Y))
                continue;
            solver.applyBias(X, Y);
            X *= us;
            Y *= vs;
            if (mode == 0) {
                const int ix = int(X), iy = int(Y);
                // The sign is tested on the floats, since int(-0.5) is 0 and would pass as inside.
                if (X >= 0 && Y >= 0 && ix < width && iy < height)
                    store<C>(buffer, bw, j, i, load<C>(src, width, ix, iy));
            } else if (mode == 1) {
                // ix is the right-hand pixel of the pair and ix - 1 the left one. X = 2.5, the
                // centre of pixel 2, gives ix = 3 and fx = 0, so pixel 2 alone counts; X = 2.0
                // gives ix = 2 and fx = 127, a near even mix of pixels 1 and 2.
                const int ix = int(X + 0.5f), iy = int(Y + 0.5f);
                const uint32_t fx = uint32_t(int((X + 0.5f - float(ix)) * 255)) & 255;
                const uint32_t fy = uint32_t(int((Y + 0.5f - float(iy)) * 255)) & 255;
                // Neighbours outside the image count as 0 in all channels, so the picture's border
                // fades out instead of repeating its last pixel.
                auto at = [&](int cx, int cy) {
                    return (cx >= 0 && cy >= 0 && cx < width && cy < height) ? load<C>(src, width, cx, cy) : zero;
                };
                store<C>(buffer, bw, j, i,
                         bilinear<C>(at(ix - 1, iy - 1), at(ix, iy - 1), at(ix - 1, iy), at(ix, iy), fx, fy));
            } else {
                const int bx = int(X - 0.5f), by = int(Y - 0.5f);
                // The 4 x 4 block reaches from bx - 1 to bx + 2, and these limits keep it wholly
                // inside the image. Output pixels whose block would cross the border are not
                // written.
                if (bx > 0 && bx < width - 2 && by > 0 && by < height - 2) {
                    const uint32_t ex = cubic[int((X - 0.5f - float(bx)) * 255) & 255];
                    const uint32_t ey = cubic[int((Y - 0.5f - float(by)) * 255) & 255];
                    store<C>(buffer, bw, j, i, bicubic<C>(src, width, height, bx, by, ex, ey));
                }
            }
        }
}

ilStatus ilZTMemoryImg::getDeformTile(const Rect8f& quad, void* buffer, int32_t bw, int32_t bh, int forcePerspective,
                                      double uBias, double vBias)
{
    resetCheck();
    // Deformed reads follow the minify mode even where the quad enlarges the image; the magnify
    // mode plays no part.
    const unsigned mode = m_minifyMode;
    // A mode above 2 or a layout the kernels cannot read also returns success, with the buffer
    // untouched.
    if (!buffer || bw <= 0 || bh <= 0 || mode > 2 || !directLayout())
        return ilStatusOk;
    std::unique_ptr<QuadSolver> solver;
    // An affine quad goes to the perspective solver even when the caller does not force it; the
    // corner solver gets the remaining shapes.
    if (forcePerspective || quad.isAffine())
        solver.reset(new PerspectiveWarpSolver(float(m_size.x), float(m_size.y), uBias, vBias, quad));
    else
        solver.reset(new CornerWarpSolver(float(m_size.x), float(m_size.y), uBias, vBias, quad));
    accessDataPtrBegin();
    const uint8_t* src = static_cast<const uint8_t*>(pixelMemory().getImageData());
    if (src) {
        if (m_size.c == 4)
            deformKernel<4>(mode, src, *solver, buffer, bw, bh);
        else
            deformKernel<1>(mode, src, *solver, buffer, bw, bh);
    }
    accessDataPtrEnd();
    return ilStatusOk;
}

// ---------------------------------------------------------------- box filters

ilZTMemoryImg* ilZTMemoryImg::BoxFilter(float factor)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(factor > 0.00001f && factor < 1))
        return nullptr;
    resetCheck();
    // The box kernels read four 8-bit channels per pixel.
    if (m_dataType != ilTypeUChar || m_size.c != 4 || m_order != ilOrderInterleaved)
        return nullptr;
    int n;
    float actual;
    // The factor is raised to the next supported step: 0.1 gives 0.125 and 0.3 gives 0.5. Anything
    // up to 0.0625 uses 16 pixel boxes, and above 0.5 there is no box, so the result is null.
    if (factor <= 0.0625f) {
        n = 16;
        actual = 0.0625f;
    } else if (factor <= 0.125f) {
        n = 8;
        actual = 0.125f;
    } else if (factor <= 0.25f) {
        n = 4;
        actual = 0.25f;
    } else if (factor <= 0.5f) {
        n = 2;
        actual = 0.5f;
    } else {
        return nullptr;
    }
    // The size is cut to whole boxes: 101 columns at 0.5 give 50, and the last source column is
    // not used.
    const int nw = static_cast<int>(float(m_size.x) * actual), nh = static_cast<int>(float(m_size.y) * actual);
    accessDataPtrBegin();
    const uint8_t* src = static_cast<const uint8_t*>(pixelMemory().getImageData());
    // An image smaller than one box ends here, for instance 10 columns with n = 16. The access
    // must be closed before this return as well.
    if (!src || (nw == m_size.x && nh == m_size.y) || nw < 1 || nh < 1) {
        accessDataPtrEnd();
        return nullptr;
    }
    if (n == 16)
        std::printf("Using ASM BoxFilter16 %d, %d, %d\n", m_size.x, m_size.y, nw);
    // The new image is handed to the caller, who has to release it.
    ilZTMemoryImg* out = new ilZTMemoryImg(ilSize(nw, nh, 1, 4), ilTypeUChar, ilOrderInterleaved, true);
    out->accessDataPtrBegin();
    uint8_t* dst = static_cast<uint8_t*>(out->getDataPtr());
    // The shift divides by n * n: an 8 pixel box has 64 pixels, hence 6.
    const int shift = n == 2 ? 2 : (n == 4 ? 4 : (n == 8 ? 6 : 8));
    if (dst) {
        const int rows = m_size.y / n, cols = m_size.x / n;
        for (int i = 0; i < rows && i < nh; ++i)
            for (int j = 0; j < cols && j < nw; ++j)
                for (int k = 0; k < 4; ++k) {
                    uint32_t sum = 0;
                    for (int yy = 0; yy < n; ++yy)
                        for (int xx = 0; xx < n; ++xx)
                            sum += src[(size_t(i * n + yy) * size_t(m_size.x) + size_t(j * n + xx)) * 4 + k];
                    // The mean is rounded down: 1, 2, 3, 4 sum to 10 and give 2.
                    dst[(size_t(i) * size_t(nw) + size_t(j)) * 4 + k] = static_cast<uint8_t>(sum >> shift);
                }
    }
    out->accessDataPtrEnd();
    accessDataPtrEnd();
    return out;
}

// out receives the means row after row without padding and must hold (width / 4) * (height / 4)
// bytes. Leftover rows and columns are dropped, so a 10 x 9 mask writes 4 bytes. A mask of another
// type or channel count writes nothing.
void ilZTMemoryImg::BoxFilter1_4(unsigned char* out)
{
    resetCheck();
    if (!out || m_dataType != ilTypeUChar || m_size.c != 1)
        return;
    accessDataPtrBegin();
    const uint8_t* src = static_cast<const uint8_t*>(pixelMemory().getImageData());
    if (src) {
        const int rows = m_size.y / 4, cols = m_size.x / 4;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                uint32_t sum = 0;
                for (int yy = 0; yy < 4; ++yy)
                    for (int xx = 0; xx < 4; ++xx)
                        sum += src[size_t(i * 4 + yy) * size_t(m_size.x) + size_t(j * 4 + xx)];
                *out++ = static_cast<unsigned char>(sum >> 4);
            }
    }
    accessDataPtrEnd();
}

// ---------------------------------------------------------------- marching ants

void ilZTMemoryImg::MarchingAntsPreProcess(unsigned char threshold, const ilTile* region, ilTile* edgeBounds)
{
    // Rewrites the mask in place as an edge map, 255 on edges and 0 elsewhere within the area. A
    // pixel is an edge when it and its left or upper neighbour lie on different sides of the
    // threshold. The original mask values in the area are lost.
    resetCheck();
    ilTile area = getBounds();
    if (region)
        area = ilTile(area, *region);
    accessDataPtrBegin();
    uint8_t* m = static_cast<uint8_t*>(pixelMemory().getImageData());
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool anyX = false;
    if (m && m_dataType == ilTypeUChar && m_size.c == 1 && !area.empty()) {
        const size_t W = size_t(m_size.x);
        auto at = [&](int x, int y) -> uint8_t& { return m[size_t(y) * W + size_t(x)]; };
        auto mark = [&](int x, int y) {
            at(x, y) = 255;
            if (!anyX) {
                minX = maxX = x;
                minY = maxY = y;
                anyX = true;
            }
            minX = x < minX ? x : minX;
            maxX = x > maxX ? x : maxX;
            minY = y < minY ? y : minY;
            maxY = y > maxY ? y : maxY;
        };
        // 255 is reserved as the edge mark, so existing values of 255 are lowered first; the last
        // pass could not tell them from marks otherwise.
        for (int y = area.y; y < area.y + area.ny; ++y)
            for (int x = area.x; x < area.x + area.nx; ++x)
                if (at(x, y) == 255)
                    at(x, y) = 254;
        // Comparisons use the value before this pass marked it.
        for (int y = area.y; y < area.y + area.ny; ++y) {
            // The first pixel of a row has no left neighbour in the area and just starts the
            // comparison. With threshold 128 the row 0, 0, 200, 200, 0 is marked at its third and
            // fifth pixels.
            uint8_t prev = at(area.x, y);
            for (int x = area.x + 1; x < area.x + area.nx; ++x) {
                const uint8_t cur = at(x, y);
                if ((prev < threshold) != (cur < threshold))
                    mark(x, y);
                // cur was copied before mark could overwrite the pixel, so the next comparison
                // sees the mask value and not 255.
                prev = cur;
            }
        }
        for (int x = area.x; x < area.x + area.nx; ++x) {
            uint8_t prev = at(x, area.y);
            for (int y = area.y + 1; y < area.y + area.ny; ++y) {
                const uint8_t cur = at(x, y);
                if ((prev < threshold) != (cur < threshold))
                    mark(x, y);
                prev = cur;
            }
        }
        for (int y = area.y; y < area.y + area.ny; ++y)
            for (int x = area.x; x < area.x + area.nx; ++x)
                if (at(x, y) != 255)
                    at(x, y) = 0;
    }
    accessDataPtrEnd();
    if (edgeBounds) {
        // Both limits are inclusive, hence the + 1: marks from column 2 to column 4 give a width
        // of 3.
        const int w = maxX - minX + 1, h = maxY - minY + 1;
        *edgeBounds = (w > 0 && h > 0) ? ilTile(minX, minY, 0, w, h, 1) : ilTile(0, 0, 0, 0, 0, 1);
    }
}

void ilZTMemoryImg::MarchingAntsApply(const unsigned char* mask, unsigned phase, const ilTile* region)
{
    // Draws the pattern over the image's own pixels, replacing them. The mask is indexed with the
    // image's row length, so it must have the image's width and cover the area; an edge map from
    // MarchingAntsPreProcess has the right form, as any nonzero byte counts as an edge.
    resetCheck();
    ilTile area = getBounds();
    if (region)
        area = ilTile(area, *region);
    accessDataPtrBegin();
    uint32_t* p = static_cast<uint32_t*>(pixelMemory().getImageData());
    if (p && mask && m_dataType == ilTypeUChar && m_size.c == 4) {
        const size_t W = size_t(m_size.x);
        for (int r = 0; r < area.ny; ++r) {
            const int y = area.y + r;
            for (int x = area.x; x < area.x + area.nx; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                // Off the edges the pixel becomes 0, alpha included. On them, diagonal stripes
                // alternate four pixels of opaque black and four of opaque white: with phase 0 in
                // the first row, x = 0 gives 1 and is black, x = 3 gives 4 and is white. Raising
                // phase by one moves the stripes one pixel left, and 8 steps complete the cycle.
                if (!mask[i])
                    p[i] = 0;
                else
                    p[i] = ((unsigned(x) + phase + unsigned(r) + 1) % 8) < 4 ? 0xFF000000u : 0xFFFFFFFFu;
            }
        }
    }
    accessDataPtrEnd();
}
