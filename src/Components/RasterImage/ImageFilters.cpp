/*
 * Blurs typed images, spreads known byte pixels over unknown ones and traces mask outlines. A blur
 * picks its pixel type once, sends each row through blurLine into a temporary, then runs
 * blurColumns from there into the output; BlurOps supplies the sums and BlurRadii the window sizes
 * for both passes. Filling runs one row-then-column step twice, the second time treating the
 * pixels filled by the first as known. Outline tracing builds a table of directions per pixel
 * corner and uses it up while walking.
 */
#include "RasterImage/ImageFilters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "RasterImage/ImageOps.h"

namespace krImage {

int suggestFilterDiamater(const Image& image, int width, int height)
{
    // One enlarged side is enough to give 0, even if the other shrinks. An unchanged size passes
    // and yields 2.
    if (width <= 0 || height <= 0 || width > image.xSize() || height > image.ySize())
        return 0;
    const float a = float(image.xSize()) / float(width), b = float(image.ySize()) / float(height);
    // The stronger reduction decides: 1000 x 500 to 250 x 250 has ratios 4 and 2 and gives 5.
    return int(std::max(a, b) + 1.0f);
}

namespace {

// Channel arithmetic of one pixel type for the blur.
template <class T>
struct BlurOps;

// Integer sums are exact, so subtracting a sample removes precisely what was added and no error
// builds up along a line. The mean is truncated: a sum of 10 over 4 samples gives 2.
template <>
struct BlurOps<unsigned char> {
    using Sum = uint32_t;
    static Sum zero() { return 0; }
    static void add(Sum& s, unsigned char v) { s += v; }
    static void sub(Sum& s, unsigned char v) { s -= v; }
    static unsigned char out(Sum s, float k) { return static_cast<unsigned char>(int(float(s) * k)); }
};

template <>
struct BlurOps<Byte4> {
    struct Sum {
        uint32_t c[4];
    };
    static Sum zero() { return Sum{{0, 0, 0, 0}}; }
    static void add(Sum& s, const Byte4& v)
    {
        s.c[0] += v.r, s.c[1] += v.g, s.c[2] += v.b, s.c[3] += v.a;
    }
    static void sub(Sum& s, const Byte4& v)
    {
        s.c[0] -= v.r, s.c[1] -= v.g, s.c[2] -= v.b, s.c[3] -= v.a;
    }
    static uint8_t ch(uint32_t v, float k) { return static_cast<uint8_t>(std::min(255, int(float(v) * k))); }
    static Byte4 out(const Sum& s, float k) { return Byte4{ch(s.c[0], k), ch(s.c[1], k), ch(s.c[2], k), ch(s.c[3], k)}; }
};

// Float sums round at each step, so the order of additions and subtractions is part of the result.
template <>
struct BlurOps<float> {
    using Sum = float;
    static Sum zero() { return 0.0f; }
    static void add(Sum& s, float v) { s += v; }
    static void sub(Sum& s, float v) { s -= v; }
    static float out(Sum s, float k) { return s * k; }
};

template <>
struct BlurOps<Float3> {
    using Sum = Float3;
    static Sum zero() { return Float3(0.0f); }
    static void add(Sum& s, const Float3& v) { s = s + v; }
    static void sub(Sum& s, const Float3& v) { s = s - v; }
    static Float3 out(const Sum& s, float k) { return Float3(s.r * k, s.g * k, s.b * k); }
};

// Every step of a half sum is rounded to half.
template <>
struct BlurOps<Half4> {
    using Sum = Half4;
    static Sum zero() { return Half4(half(0.0f), half(0.0f), half(0.0f), half(0.0f)); }
    static void add(Sum& s, const Half4& v)
    {
        s = Half4(half(float(s.r) + float(v.r)), half(float(s.g) + float(v.g)), half(float(s.b) + float(v.b)),
                  half(float(s.a) + float(v.a)));
    }
    static void sub(Sum& s, const Half4& v)
    {
        s = Half4(half(float(s.r) - float(v.r)), half(float(s.g) - float(v.g)), half(float(s.b) - float(v.b)),
                  half(float(s.a) - float(v.a)));
    }
    static Half4 out(const Sum& s, float k)
    {
        return Half4(half(float(s.r) * k), half(float(s.g) * k), half(float(s.b) * k), half(float(s.a) * k));
    }
};

// Radii of four boxes centred on the same sample. The first three are fractions of e in 256ths,
// rounded by adding 128 before the shift. Diameter 5 gives e = 3 and radii 1, 1, 2, 3; diameter 0
// gives four zeros.
struct BlurRadii {
    int r[4];
    int s;
    explicit BlurRadii(int d)
    {
        const float e = float(d) * 0.5f + 0.5f;
        r[0] = int(e * 65.0f + 128.0f) >> 8;
        r[1] = int(e * 122.0f + 128.0f) >> 8;
        r[2] = int(e * 176.0f + 128.0f) >> 8;
        r[3] = int(e);
        // Exceeds the largest radius, so a pass starting at -s has its leading edges before sample
        // 0: with e = 3, s is 4 and the furthest edge starts at -1.
        s = int(e + 1.5f);
    }
};

// One line: n samples at in[i * step], written to out[i * step].
template <class T>
void blurLine(const T* in, T* out, int n, int step, const BlurRadii& R, bool wrap)
{
    using Ops = BlurOps<T>;
    if (n <= 0)
        return;
    if (wrap) {
        auto at = [&](int m) {
            // The remainder of a negative index is negative or zero, hence the correction: with n
            // = 10, -12 becomes -2 and then 8.
            m %= n;
            if (m < 0)
                m += n;
            return in[size_t(m) * size_t(step)];
        };
        // The wrapped case slides no window. It averages eight samples, the two ends of each box,
        // so the divisor is fixed and a radius of 0 counts the centre twice.
        for (int m = 0; m < n; ++m) {
            typename Ops::Sum s = Ops::zero();
            for (int i = 0; i < 4; ++i)
                Ops::add(s, at(m + R.r[i]));
            for (int i = 3; i >= 0; --i)
                Ops::add(s, at(m - R.r[i]));
            out[size_t(m) * size_t(step)] = Ops::out(s, 0.125f);
        }
        return;
    }
    // One running sum serves all four boxes: a step takes in the samples at the leading edges,
    // writes the mean, then drops those at the trailing edges. Radii 1, 1, 2, 3 hold 3 + 5 + 7 + 3
    // = 18 samples away from the ends, with the centre counted four times.
    typename Ops::Sum s = Ops::zero();
    int count = 0, kCount = -1;
    float k = 1.0f;
    for (int m = -R.s; m < n; ++m) {
        for (int i = 0; i < 4; ++i) {
            const int p = m + R.r[i];
            if (p >= 0 && p < n) {
                Ops::add(s, in[size_t(p) * size_t(step)]);
                ++count;
            }
        }
        if (m >= 0) {
            // Samples past the ends are left out and the divisor shrinks with them, so edges do
            // not darken. The reciprocal is renewed only when the count changes.
            if (count != kCount) {
                kCount = count;
                k = count ? 1.0f / float(count) : 1.0f;
            }
            out[size_t(m) * size_t(step)] = Ops::out(s, k);
        }
        // The trailing samples still belong to the mean at m, so they go after the write. They are
        // read from in again, so out must not overlap it.
        for (int i = 0; i < 4; ++i) {
            const int p = m - R.r[i];
            if (p >= 0 && p < n) {
                Ops::sub(s, in[size_t(p) * size_t(step)]);
                --count;
            }
        }
    }
}

// The same filter down every column at once: rows are added and removed
// whole, so memory is read row by row. Each column sees the operations of
// blurLine in the same order, so the results are the same.
template <class T>
void blurColumns(const T* in, T* out, int w, int h, const BlurRadii& R, bool wrap)
{
    using Ops = BlurOps<T>;
    if (h <= 0 || w <= 0)
        return;
    // One running sum per column. Rows enter and leave whole, so a single count holds for all
    // columns.
    std::vector<typename Ops::Sum> sums(size_t(w), Ops::zero());
    auto row = [&](int m) { return in + size_t(m) * size_t(w); };
    auto addRow = [&](const T* r) {
        for (int x = 0; x < w; ++x)
            Ops::add(sums[size_t(x)], r[x]);
    };
    auto subRow = [&](const T* r) {
        for (int x = 0; x < w; ++x)
            Ops::sub(sums[size_t(x)], r[x]);
    };
    if (wrap) {
        auto at = [&](int m) {
            m %= h;
            if (m < 0)
                m += h;
            return row(m);
        };
        for (int m = 0; m < h; ++m) {
            std::fill(sums.begin(), sums.end(), Ops::zero());
            for (int i = 0; i < 4; ++i)
                addRow(at(m + R.r[i]));
            for (int i = 3; i >= 0; --i)
                addRow(at(m - R.r[i]));
            T* o = out + size_t(m) * size_t(w);
            for (int x = 0; x < w; ++x)
                o[x] = Ops::out(sums[size_t(x)], 0.125f);
        }
        return;
    }
    int count = 0;
    for (int m = -R.s; m < h; ++m) {
        for (int i = 0; i < 4; ++i) {
            const int p = m + R.r[i];
            if (p >= 0 && p < h) {
                addRow(row(p));
                ++count;
            }
        }
        if (m >= 0) {
            const float k = count ? 1.0f / float(count) : 1.0f;
            T* o = out + size_t(m) * size_t(w);
            for (int x = 0; x < w; ++x)
                o[x] = Ops::out(sums[size_t(x)], k);
        }
        for (int i = 0; i < 4; ++i) {
            const int p = m - R.r[i];
            if (p >= 0 && p < h) {
                subRow(row(p));
                --count;
            }
        }
    }
}

// The casts are unchecked: T must be the pixel type both images hold, which the switch in
// imageBlur ensures.
template <class T>
void blurTyped(const Image& input, Image& output, int d, bool wrapX, bool wrapY)
{
    const TypedImage<T>& in = static_cast<const TypedImage<T>&>(input);
    TypedImage<T>& out = static_cast<TypedImage<T>&>(output);
    const int w = in.xSize(), h = in.ySize();
    if (!in.pixels() || !out.pixels() || w <= 0 || h <= 0)
        return;
    const BlurRadii R(d);
    // The row pass finishes here before the column pass writes any output, so input and output may
    // be the same image.
    std::vector<T> tmp(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        blurLine(in.pixels() + size_t(y) * size_t(w), tmp.data() + size_t(y) * size_t(w), w, 1, R, wrapX);
    blurColumns(tmp.data(), out.pixels(), w, h, R, wrapY);
}

}  // namespace

void imageBlur(const Image& input, Image& output, int diameter, bool wrapX, bool wrapY)
{
    // Differing pixel types leave the output untouched, not even resized.
    if (input.pixelTypeId() != output.pixelTypeId())
        return;
    if (&input != &output)
        output.resize(input.xSize(), input.ySize());
    switch (input.pixelTypeId()) {
    case PixelUChar:
        blurTyped<unsigned char>(input, output, diameter, wrapX, wrapY);
        break;
    case PixelByte4:
        blurTyped<Byte4>(input, output, diameter, wrapX, wrapY);
        break;
    case PixelHalf4:
        blurTyped<Half4>(input, output, diameter, wrapX, wrapY);
        break;
    case PixelFloat:
        blurTyped<float>(input, output, diameter, wrapX, wrapY);
        break;
    case PixelFloat3:
        blurTyped<Float3>(input, output, diameter, wrapX, wrapY);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- hole filling

namespace {

// One filling step along lines: pos(line, i) is the pixel index of sample i.
template <class Pos>
void interpolateLines(int lines, int n, Pos pos, const unsigned char* mask, unsigned char* flags, unsigned char* v,
                      bool average)
{
    // Writes one missing pixel and leaves known ones alone. When averaging, a pixel already filled
    // in this step takes the mean of both values, with halves going down: 10 and 11 give 10.9999,
    // cut to 10.
    auto put = [&](size_t idx, float value) {
        if (mask[idx])
            return;
        if (average && flags[idx]) {
            v[idx] = static_cast<unsigned char>(int((value + float(v[idx])) * 0.5f + 0.4999f));
        } else {
            v[idx] = static_cast<unsigned char>(int(value));
            flags[idx] = 1;
        }
    };
    for (int line = 0; line < lines; ++line) {
        int j = 0;
        while (j < n && !mask[pos(line, j)])
            ++j;
        // A line with no known sample is left to the other direction or the next step.
        if (j == n)
            continue;
        for (int l = 0; l < j; ++l)
            put(pos(line, l), float(v[pos(line, j)]));
        for (int k = j + 1; k < n; ++k) {
            if (!mask[pos(line, k)])
                continue;
            // A straight line joins neighbouring known samples: 10 at index 2 and 20 at index 5
            // put 13 and 17 between them.
            if (k - j > 1) {
                const float vj = float(v[pos(line, j)]), vk = float(v[pos(line, k)]);
                for (int l = j + 1; l < k; ++l)
                    put(pos(line, l), float(int(vj + float(l - j) * (vk - vj) / float(k - j) + 0.4999f)));
            }
            j = k;
        }
        // j is now the last known sample; its value runs flat to the end, as the first one's did
        // to the start.
        if (!mask[pos(line, n - 1)])
            for (int l = j + 1; l < n; ++l)
                put(pos(line, l), float(v[pos(line, j)]));
    }
}

// A pixel reached by both passes ends as the mean of the two. flags must arrive zeroed, since a
// set byte means this step already filled the pixel. Both passes share one mask, so column values
// come from known pixels, not from row results.
void interpolateStep(int w, int h, const unsigned char* mask, unsigned char* flags, unsigned char* v)
{
    interpolateLines(h, w, [w](int line, int i) { return size_t(line) * size_t(w) + size_t(i); }, mask, flags, v,
                     false);
    interpolateLines(w, h, [w](int line, int i) { return size_t(i) * size_t(w) + size_t(line); }, mask, flags, v,
                     true);
}

}  // namespace

void imageInterpolate(const TypedImage<unsigned char>& flags, TypedImage<unsigned char>& values)
{
    const int w = flags.xSize(), h = flags.ySize();
    if (w != values.xSize() || h != values.ySize() || !flags.pixels() || !values.pixels() || w <= 0 || h <= 0)
        return;
    const size_t n = size_t(w) * size_t(h);
    if (std::all_of(flags.pixels(), flags.pixels() + n, [](unsigned char f) { return f == 0; }))
        return;
    std::vector<unsigned char> a(n, 0), b(n, 0);
    // This reaches each pixel that shares a row or column with a known one. Some row is then full,
    // which gives every column a known pixel for the second step. In a 3 x 3 image with one known
    // corner, the steps fill four pixels each.
    interpolateStep(w, h, flags.pixels(), a.data(), values.pixels());
    for (size_t i = 0; i < n; ++i)
        a[i] = std::max(a[i], flags.pixels()[i]);
    interpolateStep(w, h, a.data(), b.data(), values.pixels());
}

// ---------------------------------------------------------------- outlines

void computeMaskBoundaries(const TypedImage<unsigned char>& mask, kr::list<Boundary3d>& boundaries)
{
    boundaries.clear();
    const int w = mask.xSize(), h = mask.ySize();
    if (!mask.pixels() || w <= 0 || h <= 0)
        return;
    // Positions beyond the image count as outside, so outlines close along its border.
    auto outside = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h || mask.at(x, y) < 128; };
    // Indexed by which of the four pixels around a vertex are outside, then by arrival direction
    // minus one. The entry is the direction to leave by: 1 up, 2 right, 3 down, 4 left, or 0 for
    // none. Rows 6 and 9 hold two turns, so an outline does not cross between pixels that touch
    // only at a corner.
    static const unsigned char table[16][4] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 2, 0, 0},
                                               {4, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 4, 0}, {2, 0, 0, 0},
                                               {0, 0, 0, 3}, {0, 3, 0, 1}, {0, 0, 3, 0}, {0, 3, 0, 0},
                                               {0, 0, 0, 4}, {0, 0, 0, 1}, {0, 0, 4, 0}, {0, 0, 0, 0}};
    const int vw = w + 1, vh = h + 1;
    std::vector<unsigned char> codes(size_t(vw) * size_t(vh) * 4);
    for (int y = 0; y < vh; ++y)
        for (int x = 0; x < vw; ++x) {
            const int c = (outside(x - 1, y - 1) ? 1 : 0) | (outside(x, y - 1) ? 2 : 0) | (outside(x - 1, y) ? 4 : 0) |
                          (outside(x, y) ? 8 : 0);
            std::memcpy(&codes[(size_t(y) * size_t(vw) + size_t(x)) * 4], table[c], 4);
        }
    const int dx[5] = {0, 0, 1, 0, -1}, dy[5] = {0, -1, 0, 1, 0};
    for (int y = 0; y < vh; ++y)
        for (int x = 0; x < vw; ++x) {
            unsigned char* c = &codes[(size_t(y) * size_t(vw) + size_t(x)) * 4];
            int d = 0;
            // An unused entry starts an outline. Its mark 5 prevents a second trace and stops the
            // walk when it returns here.
            for (int k = 0; k < 4; ++k)
                if (c[k] != 0 && c[k] != 5) {
                    d = c[k];
                    c[k] = 5;
                }
            if (d == 0)
                continue;
            Boundary3d b;
            auto corner = [&b](int cx, int cy, int t) {
                b.points.push_back(float(cx));
                b.points.push_back(float(cy));
                b.points.push_back(0.0f);
                b.parameters.push_back(float(t));
                b.parameters.push_back(0.0f);
            };
            corner(x, y, 0);
            int px = x, py = y, p = d, t = 1;
            while (p != 5) {
                px += dx[p];
                py += dy[p];
                if (px < 0 || py < 0 || px >= vw || py >= vh)
                    break;  // cannot happen: outlines stay on the vertex grid
                unsigned char* hc = &codes[(size_t(py) * size_t(vw) + size_t(px)) * 4];
                const int hv = hc[p - 1];
                hc[p - 1] = 5;
                // Straight steps only advance t. A lone pixel at (0, 0) gives corners (0,0),
                // (1,0), (1,1), (0,1) and (0,0) again, with parameters 0 to 4.
                if (hv != p)
                    corner(px, py, t);
                if (hv == 0)
                    break;  // a broken chain ends the outline rather than loop
                p = hv;
                ++t;
            }
            boundaries.push_back(b);
        }
}

}  // namespace krImage
