// The sketch flood's row walks against the walk pixel by pixel: a plain
// transcription of the fill it replaced (every pixel read through the
// page cache, one at a time), kept here as the reference. Regions are
// drawn to meet what a flood can get wrong: gaps of one pixel, walls that
// touch only at corners, holes, walls on page edges, regions that touch
// every side of the limits, soft rims, and sources offset in the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "RasterEngine/BrushEngine/SketchFloodFill.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

// The mask the pixel walk makes before its edges are softened, in a window
// of caller coordinates, with the rectangle it copies into the target and
// the tile it softens (nx 0: none).
struct WalkResult {
    // Zero means not reached. Pixels within tolerance hold 255 and rim pixels 1 to 255, and the
    // four limits below are inclusive.
    std::vector<uint8_t> mask;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    ilTile soften{0, 0, 0, 0, 0, 0};
};

struct Window {
    // The window is half open, so column x0 + w is already outside. at() is only valid where
    // holds() is true, since a negative offset would wrap when it becomes a size_t.
    int x0, y0, w, h;
    bool holds(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
    size_t at(int x, int y) const { return size_t(y - y0) * size_t(w) + size_t(x - x0); }
};

class PixelWalk {
public:
    PixelWalk(CachedSmartImage* src, ilTile flood, ilTile outer, bool oneChannel, bool soft, Window win)
        : src_(src), one_(oneChannel), soft_(soft), win_(win), mask_(size_t(win.w) * size_t(win.h), 0)
    {
        // The tiles carry offsets to their last column and row, so all these edges are inclusive.
        // A flood tile at 40 with nx 180 covers columns 40 to 220. The edges without a prefix are
        // the overlap of flood and outer tile, and they bound the walk, while the other two sets
        // serve the seed checks and overflow().
        fl_ = flood.x, ft_ = flood.y, fr_ = flood.x + flood.nx, fb_ = flood.y + flood.ny;
        ol_ = outer.x, ot_ = outer.y, or_ = outer.x + outer.nx, ob_ = outer.y + outer.ny;
        l_ = std::max(fl_, ol_), t_ = std::max(ft_, ot_), r_ = std::min(fr_, or_), b_ = std::min(fb_, ob_);
    }

    // Empty mask when the seed lies outside the outer tile.
    WalkResult run(int x, int y, float tol, bool smooth)
    {
        // The mask is cleared only by the constructor, so one PixelWalk serves one run. The steps
        // depend on their order: the walk fills the mask and its box, overflow() widens the box,
        // and only then are markers and rims cleared inside it.
        WalkResult out;
        out.mask = mask_;
        if (x < ol_ || x > or_ || y < ot_ || y > ob_)
            return out;
        // A seed inside the outer tile but outside the flood tile moves to the nearest flood edge.
        // With a flood tile starting at (40, 30), the seed (20, 20) becomes (40, 30).
        x = std::clamp(x, fl_, fr_);
        y = std::clamp(y, ft_, fb_);
        minX = maxX = x;
        minY = maxY = y;
        const unsigned char* p = src_->GetPixel(x, y, CachedSmartImage::kWrite);
        if (one_) {
            sv_ = p ? *p : 0;
        } else {
            uint32_t s = 0;
            // Copying four bytes avoids an unaligned read. On a little-endian machine the shifts
            // put the first byte in red, which matches p[0] in dist().
            if (p)
                std::memcpy(&s, p, 4);
            sr_ = int(s & 0xff), sg_ = int((s >> 8) & 0xff), sb_ = int((s >> 16) & 0xff), sa_ = int(s >> 24);
        }
        // A tolerance of 0.05 becomes 12.75 and rounds to 13, so distances up to 13 count as none.
        tol_ = int(std::lround(tol * 255.0f));
        // An explicit stack instead of recursion, so a large region does not use up the call
        // stack. A seed may have been filled by another run since it was pushed; setting it again
        // does no harm, because the value depends only on the pixel.
        std::vector<std::pair<int, int>> seeds{{x, y}};
        while (!seeds.empty()) {
            const auto [px, py] = seeds.back();
            seeds.pop_back();
            set(px, py, dist(px, py));
            // Both walks return the last column they filled, or px itself when the neighbour
            // cannot be entered, so l to r always includes the seed.
            const int r = right(px + 1, py), l = left(px - 1, py);
            minX = std::min(minX, l);
            maxX = std::max(maxX, r);
            if (py > maxY)
                maxY = py;
            else if (py < minY)
                minY = py;
            // Only the pixels directly above and below the run are offered as seeds, which keeps
            // the fill 4-connected. The tests against b_ and t_ keep the rows inside the overlap.
            if (py < b_)
                line(l, r, py + 1, py, seeds);
            if (py > t_)
                line(l, r, py - 1, py, seeds);
        }
        overflow();
        // During the walk 1 marks a reached pixel without coverage, because 0 would read as not
        // reached. Once the walk is over the marker can go. Hard fills keep their 1.
        if (soft_)
            for (int yy = minY; yy <= maxY; ++yy)
                for (int xx = minX; xx <= maxX; ++xx)
                    if (m(xx, yy) < 2)
                        m(xx, yy) = 0;
        // A noisy mask loses all pixels that differ from the seed beyond the tolerance, also those
        // that overflow() filled, so that softening starts from the exact interior. Its tile takes
        // last offsets, not sizes.
        if (smooth && !isSmooth()) {
            for (int yy = minY; yy <= maxY; ++yy)
                for (int xx = minX; xx <= maxX; ++xx)
                    if (m(xx, yy) != 0 && dist(xx, yy) != 0)
                        m(xx, yy) = 0;
            out.soften = ilTile(minX, minY, 0, maxX - minX, maxY - minY, 1);
        }
        out.mask = mask_;
        out.minX = minX, out.minY = minY, out.maxX = maxX, out.maxY = maxY;
        return out;
    }

private:
    // Whether a pixel at distance a can be entered from one at distance b: both match the seed, or
    // the distance rises. Over 0, 0, 90, 180, 255, 255 the fill climbs to the first 255 and stops
    // there, and it never goes down the far side of a rim.
    static bool in(int a, int b) { return (a == 0 && b == 0) || a > b; }

    uint8_t& m(int x, int y)
    {
        // The function returns a reference, so a stray access needs some storage. It is set back
        // to 0 each time, and the failure is recorded without stopping the walk.
        static uint8_t outside = 0;
        if (!win_.holds(x, y)) {
            ADD_FAILURE() << "the walk left its window at " << x << "," << y;
            return outside = 0;
        }
        return mask_[win_.at(x, y)];
    }

    int dist(int x, int y)
    {
        // A pixel that cannot be read is as far off as possible, and no tolerance applies to it.
        const unsigned char* p = src_->GetPixel(x, y, CachedSmartImage::kRead);
        if (!p)
            return 255;
        int d = 0;
        if (one_) {
            d = std::abs(sv_ - *p);
        } else {
            // The colour difference is weighted by the seed's alpha, so under a transparent seed
            // only alpha counts. For an opaque black seed, grey 40 gives 255 x 120 >> 8 = 119 and
            // grey 86 already gives 255, while one-byte sources use the plain difference of 40 or
            // 86.
            const int s = sa_ * (std::abs(sr_ - p[0]) + std::abs(sg_ - p[1]) + std::abs(sb_ - p[2]));
            d = s > 65025 ? 255 : std::max(s >> 8, std::abs(sa_ - p[3]));
        }
        // Past the tolerance the full distance is kept, not the excess: with 13 allowed, 13
        // becomes 0 and 14 stays 14.
        return d > tol_ ? d : 0;
    }

    void set(int x, int y, int d)
    {
        if (d == 0)
            m(x, y) = 255;
        else if (soft_) {
            // Coverage falls as the distance grows. At 255 it comes to 0, which is stored as 1,
            // because a 0 would leave the pixel open to being filled again.
            const int v = int(float(1.0f - float(d) * 0.003921568859368563f) * 255.0f);
            m(x, y) = uint8_t(v == 0 ? 1 : v);
        } else
            m(x, y) = 1;
    }

    // Fills from column a to the right while each pixel can be entered from the one before it, and
    // returns the last column filled, or a - 1 for none. Column a - 1 must be the seed or an
    // already filled pixel. The limit is tested before the mask, so the mask is not read beyond
    // it.
    int right(int a, int y)
    {
        int prev = dist(a - 1, y), cur = dist(a, y);
        while (a <= r_ && m(a, y) == 0 && in(cur, prev)) {
            set(a, y, cur);
            ++a;
            prev = cur;
            cur = a <= r_ ? dist(a, y) : 0;
        }
        return a - 1;
    }

    // The mirror of right(): each pixel is entered from its right neighbour, and b + 1 comes back
    // when nothing was filled.
    int left(int b, int y)
    {
        int prev = dist(b + 1, y), cur = dist(b, y);
        while (b >= l_ && m(b, y) == 0 && in(cur, prev)) {
            set(b, y, cur);
            --b;
            prev = cur;
            cur = b >= l_ ? dist(b, y) : 0;
        }
        return b + 1;
    }

    // Looks along row y for pixels that can be entered from row yFrom and pushes as few seeds as
    // reach them. It returns the first column it did not handle, which is either already filled or
    // past the end.
    int pushLine(int x, int end, int y, int yFrom, std::vector<std::pair<int, int>>& seeds)
    {
        for (;;) {
            if (x > end || m(x, y) != 0)
                return x;
            if (in(dist(x, y), dist(x, yFrom)))
                break;
            ++x;
        }
        int seedX = x;
        bool pending = true;
        int d = dist(x, y);
        ++x;
        while (x <= end && m(x, y) == 0) {
            const int prevD = d;
            d = dist(x, y);
            const bool v = in(d, dist(x, yFrom));
            // The previous pixel can be reached leftwards from this one, so a seed here covers it
            // too and replaces the pending one. On a flat row of zeros the seed moves to the last
            // column and is pushed once; on a rising slope each enterable pixel gets its own seed.
            if (in(prevD, d)) {
                if (v) {
                    seedX = x;
                    pending = true;
                }
            } else {
                if (pending)
                    seeds.push_back({seedX, y});
                if (v)
                    seedX = x;
                // The run to the left is closed, and a new seed is pending only if this pixel can
                // itself be entered from the other row.
                pending = v;
            }
            ++x;
        }
        if (pending)
            seeds.push_back({seedX, y});
        return x;
    }

    void line(int x0, int x1, int y, int yFrom, std::vector<std::pair<int, int>>& seeds)
    {
        // pushLine() stops on a filled pixel or past x1, so the loop's own increment skips nothing
        // that is still open.
        for (int x = x0; x <= x1; ++x)
            if (m(x, y) == 0)
                x = pushLine(x, x1, y, yFrom, seeds);
    }

    void overflow()
    {
        // Touching a side of the flood tile counts as running on to the outer tile's side. With a
        // flood tile of columns 40 to 220 inside 10 to 250, a fill that reaches column 40 also
        // gets columns 10 to 39.
        const bool l = minX <= fl_, t = minY <= ft_, r = maxX >= fr_, b = maxY >= fb_;
        if (!(l || t || r || b))
            return;
        // The walked box is kept before the limits move, since only pixels outside it are set to
        // 255; inside it the gaps the walk left must stay.
        const int kx0 = minX, ky0 = minY, kx1 = maxX, ky1 = maxY;
        if (l)
            minX = ol_;
        if (t)
            minY = ot_;
        if (r)
            maxX = or_;
        if (b)
            maxY = ob_;
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x)
                if (x < kx0 || x > kx1 || y < ky0 || y > ky1)
                    m(x, y) = 255;
    }

    bool isSmooth()
    {
        // One count runs through both passes, rows first and then columns, and the 41st spike
        // makes the mask noisy. A spike differs by more than 128 from both neighbours, so the edge
        // of a solid area is not one.
        int spikes = 0;
        auto spike = [](int p, int c, int n) { return std::abs(c - n) > 128 && std::abs(c - p) > 128; };
        for (int y = minY; y <= maxY - 1; ++y) {
            int p = 0, c = m(minX, y);
            for (int x = minX; x <= maxX; ++x) {
                // At the last column this reads one pixel beyond the box, so the window has to be
                // larger than the limits.
                const int n = m(x + 1, y);
                if (spike(p, c, n) && ++spikes > 40)
                    return false;
                p = c;
                c = n;
            }
        }
        for (int x = minX; x <= maxX - 1; ++x) {
            int p = 0, c = m(x, minY);
            for (int y = minY; y <= maxY; ++y) {
                const int n = m(x, y + 1);
                if (spike(p, c, n) && ++spikes > 40)
                    return false;
                p = c;
                c = n;
            }
        }
        return true;
    }

    CachedSmartImage* src_;
    bool one_, soft_;
    Window win_;
    std::vector<uint8_t> mask_;
    int fl_, ft_, fr_, fb_, ol_, ot_, or_, ob_, l_, t_, r_, b_;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    int sv_ = 0, sr_ = 0, sg_ = 0, sb_ = 0, sa_ = 0, tol_ = 0;
};

// What the target holds after the pixel walk: its mask softened where the
// walk softens it, copied over the fill rectangle.
std::vector<uint8_t> walkTarget(const WalkResult& r, const Window& win)
{
    // The result starts as zeros and takes only the inclusive fill rectangle from the softened
    // image, so anything softening changes outside the rectangle is left out.
    const uint8_t zero = 0;
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    img->setSubTile3D(win.x0, win.y0, 0, win.w, win.h, 1, const_cast<uint8_t*>(r.mask.data()), win.x0, win.y0, 0,
                      win.w, win.h, 1);
    if (r.soften.nx > 0 && r.soften.ny > 0) {
        // This cache is destroyed at the end of the block, before the pixels are read from the
        // image below.
        CachedSmartImage c(img, 0, 0);
        c.AntiAliasEdges(1, r.soften);
    }
    std::vector<uint8_t> out(r.mask.size(), 0);
    for (int y = r.minY; y <= r.maxY; ++y)
        for (int x = r.minX; x <= r.maxX; ++x)
            if (win.holds(x, y))
                out[win.at(x, y)] = uint8_t(img->GetPixel(x, y));
    return out;
}

// A source of w x h grey values (0 inside, up to 255 on walls), as one
// byte or as opaque RGBA.
kr::TempReference<ilSmartImage> sourceOf(const std::vector<uint8_t>& grey, int w, int h, bool oneChannel)
{
    if (oneChannel) {
        const uint8_t zero = 0;
        kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
        img->setSubTile3D(0, 0, 0, w, h, 1, const_cast<uint8_t*>(grey.data()), 0, 0, 0, w, h, 1);
        return img;
    }
    std::vector<uint32_t> rgba(grey.size());
    // The factor repeats the grey in three bytes under full alpha: 180 becomes 0xFFB4B4B4.
    for (size_t i = 0; i < grey.size(); ++i)
        rgba[i] = 0xff000000u | uint32_t(grey[i]) * 0x010101u;
    const uint8_t z[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    img->setSubTile3D(0, 0, 0, w, h, 1, rgba.data(), 0, 0, 0, w, h, 1);
    return img;
}

struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int w_, int h_, uint8_t v = 0) : w(w_), h(h_), px(size_t(w_) * size_t(h_), v) {}
    // Points off the canvas are dropped, so shapes may run past its edges, as the second staircase
    // does from column 260 on.
    void put(int x, int y, uint8_t v)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y) * size_t(w) + size_t(x)] = v;
    }
    // Both corners are included, so equal corners draw one pixel.
    void rect(int x0, int y0, int x1, int y1, uint8_t v)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                put(x, y, v);
    }
    // A soft stroke: a crest of 255 falling to nothing over r pixels.
    void stroke(float x0, float y0, float x1, float y1, float r)
    {
        const float dx = x1 - x0, dy = y1 - y0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The position of the nearest point along the stroke, held to 0 to 1 below so that
                // the ends are round. The small term avoids a division by zero when both ends
                // coincide.
                float t = ((float(x) - x0) * dx + (float(y) - y0) * dy) / (dx * dx + dy * dy + 1e-6f);
                t = std::min(1.0f, std::max(0.0f, t));
                const float ex = float(x) - (x0 + t * dx), ey = float(y) - (y0 + t * dy);
                const float d = std::sqrt(ex * ex + ey * ey);
                if (d < r) {
                    uint8_t& v = px[size_t(y) * size_t(w) + size_t(x)];
                    // The larger value wins, so crossing strokes do not cut into each other. With
                    // r 4, a pixel at distance 1 gets 191.
                    v = std::max(v, uint8_t(255.0f * (1.0f - d / r)));
                }
            }
    }
    void noise(std::mt19937& rng, int most)
    {
        for (uint8_t& v : px)
            v = uint8_t(std::min(255, int(v) + int(rng() % unsigned(most + 1))));
    }
};

struct Region {
    const char* name;
    std::function<Canvas()> draw;
    // Seeds are in canvas coordinates; the test adds the source's offset in the cache.
    std::vector<std::pair<int, int>> seeds;
};

std::vector<Region> regions()
{
    std::vector<Region> out;
    // A wall across the canvas with a gap of one pixel, on a page edge.
    out.push_back({"a gap of one pixel",
                   [] {
                       Canvas c(300, 270);
                       c.rect(127, 0, 128, 269, 255);
                       c.put(127, 200, 0);
                       c.put(128, 200, 0);
                       c.rect(0, 140, 126, 140, 255);
                       c.put(60, 140, 0);
                       return c;
                   },
                   {{20, 20}, {250, 100}, {60, 141}}});
    // Staircase walls whose pixels touch only at corners: a 4-connected
    // fill does not pass them.
    out.push_back({"walls touching at corners",
                   [] {
                       Canvas c(260, 260);
                       for (int i = 0; i < 260; ++i) {
                           c.put(i, i, 255);
                           c.put(i + 40, 259 - i, 200);
                       }
                       return c;
                   },
                   {{200, 20}, {20, 200}, {130, 128}, {255, 250}}});
    // A ring with islands inside, the islands with holes of their own.
    out.push_back({"holes",
                   [] {
                       Canvas c(280, 280);
                       c.rect(10, 10, 269, 269, 255);
                       // This leaves a ring two pixels wide, and the seed (11, 11) lies on it, so
                       // one fill starts from the wall's own value.
                       c.rect(12, 12, 267, 267, 0);
                       for (int k = 0; k < 6; ++k) {
                           const int x = 30 + 40 * k, y = 30 + 35 * k;
                           c.rect(x, y, x + 25, y + 25, 180);
                           c.rect(x + 8, y + 8, x + 14, y + 14, 0);
                       }
                       return c;
                   },
                   {{100, 40}, {5, 5}, {41, 41}, {11, 11}}});
    // Walls on the page edges and the canvas's own edges.
    out.push_back({"walls on page edges",
                   [] {
                       Canvas c(390, 300);
                       c.rect(0, 127, 389, 127, 255);
                       c.rect(128, 0, 128, 299, 255);
                       c.rect(255, 128, 256, 299, 255);
                       c.put(128, 60, 0);
                       c.put(255, 200, 0);
                       c.put(256, 200, 0);
                       c.rect(0, 0, 389, 0, 90);
                       c.rect(389, 0, 389, 299, 90);
                       return c;
                   },
                   {{60, 60}, {300, 60}, {200, 250}, {300, 250}, {0, 299}}});
    // One region touching every side: the fill reaches the limits.
    out.push_back({"a region touching every side",
                   [] {
                       Canvas c(300, 280);
                       c.rect(100, 100, 180, 170, 255);
                       c.rect(120, 120, 160, 150, 0);
                       return c;
                   },
                   {{5, 5}, {140, 135}}});
    // Soft strokes over faint noise: rims climbed to the crest.
    out.push_back({"soft strokes over noise",
                   [] {
                       std::mt19937 rng(12);
                       Canvas c(300, 270);
                       for (int s = 0; s < 25; ++s)
                           c.stroke(float(rng() % 300), float(rng() % 270), float(rng() % 300), float(rng() % 270),
                                    1.5f + float(rng() % 5));
                       // Noise of 0 to 8 stays under the tolerance of 13 that 0.05 gives, but
                       // counts as a difference in the modes with no tolerance.
                       c.noise(rng, 8);
                       return c;
                   },
                   {{3, 3}, {150, 140}, {290, 260}}});
    // Plateaus and ramps rising and falling along rows and columns.
    out.push_back({"ramps and plateaus",
                   [] {
                       Canvas c(260, 140);
                       for (int y = 0; y < 140; ++y)
                           for (int x = 0; x < 260; ++x) {
                               // Along a row this gives 28 columns of 0, then steps of 100, 125,
                               // 150, 175 and 200, each 7 wide, then a drop to 0. Equal neighbours
                               // above 0 do not pass in(), so a fill cannot cross even one step
                               // along the row.
                               const int v = (x / 7 + y / 5) % 9;
                               c.put(x, y, uint8_t(v < 4 ? 0 : v * 25));
                           }
                       return c;
                   },
                   {{0, 0}, {131, 70}, {259, 139}}});
    // A column one pixel wide and a row one pixel tall between walls.
    out.push_back({"corridors one pixel wide",
                   [] {
                       // The canvas starts as solid wall and the corridors are cut out of it. They
                       // meet at (100, 150) and (0, 150), so both seeds are in the same region.
                       Canvas c(200, 200, 255);
                       c.rect(100, 0, 100, 199, 0);
                       c.rect(0, 150, 199, 150, 0);
                       c.rect(0, 0, 0, 199, 0);
                       return c;
                   },
                   {{100, 10}, {0, 0}}});
    return out;
}

struct Limits {
    const char* name;
    ilTile flood, outer;  // (x, y, last column offset, last row offset) as the callers give them
    int cacheX, cacheY;   // the source's offset in the cache
};

std::string caseName(const Region& r, const Limits& l, bool one, bool soft, bool smooth, float tol, int sx, int sy)
{
    return std::string(r.name) + ", " + l.name + (one ? ", one byte" : ", rgba") + (soft ? ", soft" : "") +
           (smooth ? ", smoothed" : "") + ", tolerance " + std::to_string(tol) + ", seed " + std::to_string(sx) + "," +
           std::to_string(sy);
}

}  // namespace

TEST(SketchFlood, RowWalksFillWhatThePixelWalkFills)
{
    // The first tile reaches column 399 and row 309, beyond all the canvases drawn above, so the
    // fills also meet pixels that were never set.
    const Limits limits[] = {
        {"the whole canvas", ilTile(0, 0, 0, 399, 309, 1), ilTile(0, 0, 0, 399, 309, 1), 0, 0},
        {"the canvas's own size", ilTile(0, 0, 0, 0, 0, 1), ilTile(0, 0, 0, 0, 0, 1), 0, 0},  // set per region
        {"a flood tile inside a larger outer tile", ilTile(40, 30, 0, 180, 150, 1), ilTile(10, 5, 0, 240, 220, 1), 0,
         0},
        {"the source offset in the cache", ilTile(-20, 13, 0, 300, 250, 1), ilTile(-20, 13, 0, 300, 250, 1), -37, 13},
    };
    struct Mode {
        bool one, soft, smooth;
        float tol;
    };
    const Mode modes[] = {{true, false, false, 0.0f}, {true, true, false, 0.05f}, {false, false, true, 0.05f},
                          {false, true, true, 0.0f},  {true, false, true, 0.05f}, {false, false, false, 0.0f}};
    bool softened = false;
    for (const Region& region : regions()) {
        const Canvas canvas = region.draw();
        for (Limits lim : limits) {
            // A width of 0 marks the entry that takes each canvas's size. The loop works on a
            // copy, so the mark is still there for the next region.
            if (lim.flood.nx == 0) {
                lim.flood = ilTile(0, 0, 0, canvas.w - 1, canvas.h - 1, 1);
                lim.outer = lim.flood;
            }
            // Room for the outer tile and the pixel the walks read beyond it.
            const Window win{std::min(lim.outer.x, lim.flood.x) - 2, std::min(lim.outer.y, lim.flood.y) - 2,
                             std::max(lim.outer.nx, lim.flood.nx) + 8 + std::abs(lim.outer.x - lim.flood.x),
                             std::max(lim.outer.ny, lim.flood.ny) + 8 + std::abs(lim.outer.y - lim.flood.y)};
            for (const Mode& mode : modes)
                            for (auto [sx, sy] : region.seeds) {
                                const bool one = mode.one, soft = mode.soft, smooth = mode.smooth;
                                const float tol = mode.tol;
                                // The seed moves with the source: (20, 20) becomes (-17, 33). Some
                                // seeds then leave the outer tile, as (5, 5) does at (-32, 18),
                                // and those cases expect an empty target and a bound of one pixel
                                // at the origin.
                                sx += lim.cacheX;
                                sy += lim.cacheY;
                                const std::string name = caseName(region, lim, one, soft, smooth, tol, sx, sy);
                                kr::TempReference<ilSmartImage> src = sourceOf(canvas.px, canvas.w, canvas.h, one);
                                WalkResult want;
                                {
                                    // The walk and the flood each open their own cache on the
                                    // source, so neither works on pages the other has loaded.
                                    CachedSmartImage cs(src, lim.cacheX, lim.cacheY);
                                    PixelWalk walk(&cs, lim.flood, lim.outer, one, soft, win);
                                    want = walk.run(sx, sy, tol, smooth);
                                }
                                softened = softened || want.soften.nx > 0;
                                const uint8_t zero = 0;
                                kr::TempReference<ilSmartImage> target =
                                    new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
                                ilTile bound;
                                {
                                    CachedSmartImage cs(src, lim.cacheX, lim.cacheY);
                                    SketchFloodFillOperation f(&cs, lim.flood, lim.outer, one, target.get(), nullptr,
                                                               false, soft);
                                    ASSERT_TRUE(f.DoFlood(sx, sy, tol, smooth, false)) << name;
                                    f.GetFillBoundingRegion(bound);
                                }
                                // The walk's limits are inclusive, hence the + 1: unlike the tiles
                                // passed in, the bounding region carries real widths and heights.
                                EXPECT_EQ(bound, ilTile(want.minX, want.minY, 0, want.maxX - want.minX + 1,
                                                        want.maxY - want.minY + 1, 1))
                                    << name;
                                const std::vector<uint8_t> wantTarget = walkTarget(want, win);
                                std::vector<uint8_t> got(wantTarget.size());
                                for (int y = 0; y < win.h; ++y)
                                    for (int x = 0; x < win.w; ++x)
                                        got[size_t(y) * size_t(win.w) + size_t(x)] =
                                            uint8_t(target->GetPixel(win.x0 + x, win.y0 + y));
                                // Finding the first difference lets the message name a pixel. The
                                // streamed part runs only when the check fails, so the two arrays
                                // are not indexed past their end on a match.
                                size_t first = 0;
                                while (first < got.size() && got[first] == wantTarget[first])
                                    ++first;
                                ASSERT_EQ(first, got.size())
                                    << name << ": first differs at " << win.x0 + int(first % size_t(win.w)) << ","
                                    << win.y0 + int(first / size_t(win.w)) << " (" << int(got[first]) << " against "
                                    << int(wantTarget[first]) << ") walk's rectangle " << want.minX << "," << want.minY << " to "
                                    << want.maxX << "," << want.maxY;
                            }
        }
    }
    // Noisy regions are softened along their edges: the table reaches that road.
    EXPECT_TRUE(softened);
}

// A wall as wide as two pages, its pages each one value: a run that
// meets it climbs its first pixel and stops, and the white beyond it stays
// out of the fill, whichever side the seed is on.
TEST(SketchFlood, AWallOfWholePagesHoldsTheFill)
{
    Canvas c(512, 256);
    c.rect(128, 0, 383, 255, 255);
    // Each tuple holds a seed, the wall column it climbs, and the first and last column it fills.
    // The left seed meets the wall at 128, the right one at 383.
    for (const bool one : {true, false})
        for (const auto& [sx, sy, rim, inFrom, inTo] :
             {std::tuple{10, 10, 128, 0, 127}, std::tuple{500, 200, 383, 384, 511}}) {
            kr::TempReference<ilSmartImage> src = sourceOf(c.px, c.w, c.h, one);
            const uint8_t zero = 0;
            kr::TempReference<ilSmartImage> target = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
            {
                CachedSmartImage cs(src, 0, 0);
                const ilTile all(0, 0, 0, c.w - 1, c.h - 1, 1);
                SketchFloodFillOperation f(&cs, all, all, one, target.get(), nullptr, false, false);
                ASSERT_TRUE(f.DoFlood(sx, sy, 0.0f, false, false));
            }
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    // A hard fill stores 1 for the one wall column it climbs. The next column has
                    // the same distance, so in() refuses it and the rest of the wall stays 0.
                    const int want = x == rim ? 1 : x >= inFrom && x <= inTo ? 255 : 0;
                    ASSERT_EQ(int(target->GetPixel(x, y)), want)
                        << (one ? "one byte" : "rgba") << ", seed " << sx << "," << sy << ", at " << x << "," << y;
                }
        }
}
