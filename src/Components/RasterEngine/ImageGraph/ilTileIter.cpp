/*
 * Walks the pages that meet a tile, finds the parts of one tile that lie outside another, and does
 * arithmetic on tile bounds. The page walker's setters only store values and mark them dirty; the
 * next more() or getCount() runs prepare(), which turns them into a first position, an end and a
 * step for each axis. more() then moves along x first, then y, z and the channel pages, and keeps
 * its place in the public x, y, z and c. The compose walker is a state machine that cuts slabs off
 * its own copy of the first tile until nothing is left or the rest lies inside the second.
 */
#include "RasterEngine/ImageGraph/ilTileIter.h"

namespace {

// C++ % takes the sign of the dividend, so a negative remainder is lifted by m. For -5 and 100 the
// remainder -5 becomes 95, which keeps tiles left of zero on the same grid as the others.
int64_t floorMod(int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// A span of zero or less gives 0 and not a negative number; in prepare() two negative page counts
// would otherwise multiply to a positive one.
int64_t ceilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

}  // namespace

ilTileIter::ilTileIter(const ilTile& tile, int32_t px, int32_t py, int32_t pz, int32_t pc, int32_t numChans,
                       const ilConfig* config, bool unaligned)
{
    setPageSize(px, py, pz, pc);
    setTile(tile, numChans, config, unaligned);
    setPageBorder(0, 0, 0, 1);
}

ilTileIter::ilTileIter(const ilTile& tile, int32_t numChans, const ilConfig* config, bool unaligned)
{
    setTile(tile, numChans, config, unaligned);
    setPageBorder(0, 0, 0, 1);
}

void ilTileIter::setPageSize(int32_t px, int32_t py, int32_t pz, int32_t pc)
{
    m_px = px;
    m_py = py;
    m_pz = pz;
    m_pc = pc;
    m_dirty = true;
}

void ilTileIter::setPageBorder(int32_t bx, int32_t by, int32_t bz, int includeBorderPages)
{
    m_bx = bx;
    m_by = by;
    m_bz = bz;
    m_includeBorderPages = includeBorderPages;
    m_dirty = true;
}

void ilTileIter::setTile(const ilTile& tile, int32_t numChans, const ilConfig* config, bool unaligned)
{
    m_tile = tile;
    m_unaligned = unaligned;
    m_list = nullptr;
    m_listCount = 0;
    m_chanRangeSet = true;
    if (config && config->chanList) {
        // Kept as a pointer into the caller's array, which has to stay alive while pages are
        // walked. chanOffset skips list entries here, while without a list it shifts the channel
        // numbers themselves.
        m_list = config->chanList + config->chanOffset;
        m_listCount = config->numChans > 0 ? config->numChans : numChans;
        m_chanRangeSet = false;  // found from the list when preparing
    } else if (config) {
        m_chanStart = config->chanOffset;
        m_chanEnd = config->chanOffset + (config->numChans > 0 ? config->numChans : numChans);
    } else {
        m_chanStart = 0;
        m_chanEnd = numChans;
    }
    m_dirty = true;
}

// Starts the walk afresh, so a setter call makes the next more() begin again at the first page.
// The early returns leave m_noPages true and m_count 0, which yields no pages.
void ilTileIter::prepare()
{
    m_dirty = false;
    m_started = false;
    m_noPages = true;
    m_count = 0;
    // Neighbouring pages overlap by their borders, so the step is the page size less a border on
    // both sides: a page of 128 with a border of 2 advances by 124. Borders that eat up the page
    // leave no step and no pages.
    const int64_t dx = int64_t(m_px) - 2 * int64_t(m_bx);
    const int64_t dy = int64_t(m_py) - 2 * int64_t(m_by);
    const int64_t dz = int64_t(m_pz) - 2 * int64_t(m_bz);
    if (m_tile.nx <= 0 || m_tile.ny <= 0 || m_tile.nz <= 0 || dx <= 0 || dy <= 0 || dz <= 0 || m_pc <= 0)
        return;
    if (m_list) {
        bool any = false;
        int64_t lo = 0, hi = 0;
        for (int32_t i = 0; i < m_listCount; ++i) {
            const int64_t v = m_list[i];
            if (v < 0)
                continue;
            // Rounds the channel down to the start of its page. With 4 channels a page and the
            // list 1, 9 the range becomes 0 to 12; the page at 4 holds neither and more() passes
            // over it.
            const int64_t s = v - v % m_pc;
            if (!any || s < lo)
                lo = s;
            if (!any || s + m_pc > hi)
                hi = s + m_pc;
            any = true;
        }
        if (!any)
            return;
        m_chanStart = static_cast<int32_t>(lo);
        m_chanEnd = static_cast<int32_t>(hi);
    }
    if (m_chanEnd <= m_chanStart)
        return;
    auto first = [&](int64_t origin, int64_t border, int64_t step) {
        // Aligned pages have their interiors at multiples of the step, and the origin lies a
        // border before that. For a tile at 300, step 124 and border 2, floorMod gives 52, so the
        // first page starts at 246 and its interior at 248.
        return origin - border - (m_unaligned ? 0 : floorMod(origin, step));
    };
    m_firstX = first(m_tile.x, m_bx, dx);
    m_firstY = first(m_tile.y, m_by, dy);
    m_firstZ = first(m_tile.z, m_bz, dz);
    m_firstC = m_unaligned ? m_chanStart : m_chanStart - floorMod(m_chanStart, m_pc);
    // Without border pages a page's interior must start before the tile's end. A tile from 0 to
    // 248 with step 124 and border 2 starts at -2 and gets two pages; with border pages a third,
    // at 246, joins because its border reaches into the tile.
    const bool inner = m_includeBorderPages == 0;
    m_endX = int64_t(m_tile.x) + m_tile.nx - (inner ? m_bx : 0);
    m_endY = int64_t(m_tile.y) + m_tile.ny - (inner ? m_by : 0);
    m_endZ = int64_t(m_tile.z) + m_tile.nz - (inner ? m_bz : 0);
    const int64_t n = ceilDiv(m_endX - m_firstX, dx) * ceilDiv(m_endY - m_firstY, dy) *
                      ceilDiv(m_endZ - m_firstZ, dz) * ceilDiv(int64_t(m_chanEnd) - m_firstC, m_pc);
    if (n <= 0)
        return;
    m_count = n > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(n);
    m_noPages = false;
}

bool ilTileIter::wantedChannelPage(int32_t c0) const
{
    if (!m_list)
        return true;
    for (int32_t i = 0; i < m_listCount; ++i)
        if (m_list[i] >= c0 && m_list[i] < int64_t(c0) + m_pc)
            return true;
    return false;
}

int32_t ilTileIter::getCount()
{
    if (m_dirty)
        prepare();
    return m_count;
}

// The last position is read back from x, y, z and c, so a caller that changes them between calls
// moves the walk. After the end m_noPages stays true, and calls return false until a setter is
// used.
bool ilTileIter::more()
{
    if (m_dirty)
        prepare();
    if (m_noPages)
        return false;
    const int64_t dx = int64_t(m_px) - 2 * int64_t(m_bx);
    const int64_t dy = int64_t(m_py) - 2 * int64_t(m_by);
    const int64_t dz = int64_t(m_pz) - 2 * int64_t(m_bz);
    int64_t cx, cy, cz, cc;
    if (!m_started) {
        m_started = true;
        cx = m_firstX;
        cy = m_firstY;
        cz = m_firstZ;
        cc = m_firstC;
        while (cc < m_chanEnd && !wantedChannelPage(static_cast<int32_t>(cc)))
            cc += m_pc;
        if (cc >= m_chanEnd) {
            m_noPages = true;
            return false;
        }
    } else {
        // Works like an odometer: an axis that runs past its end goes back to its first page and
        // carries into the next. The new place is held in 64 bits until it is known to lie before
        // the end.
        cx = x + dx;
        cy = y;
        cz = z;
        cc = c;
        if (cx >= m_endX) {
            cx = m_firstX;
            cy += dy;
            if (cy >= m_endY) {
                cy = m_firstY;
                cz += dz;
                if (cz >= m_endZ) {
                    cz = m_firstZ;
                    do
                        cc += m_pc;
                    while (cc < m_chanEnd && !wantedChannelPage(static_cast<int32_t>(cc)));
                    if (cc >= m_chanEnd) {
                        m_noPages = true;
                        return false;
                    }
                }
            }
        }
    }
    x = static_cast<int32_t>(cx);
    y = static_cast<int32_t>(cy);
    z = static_cast<int32_t>(cz);
    c = static_cast<int32_t>(cc);
    return true;
}

// ---------------------------------------------------------------- compose

ilTileComposeIter::ilTileComposeIter(const ilTile& a, const ilTile& b, ilCompose mode)
{
    auto bounds = [](const ilTile& t) {
        Bounds r;
        r.x0 = t.x;
        r.x1 = t.x + t.nx - 1;
        r.y0 = t.y;
        r.y1 = t.y + t.ny - 1;
        r.z0 = t.z;
        r.z1 = t.z + t.nz - 1;
        r.empty = t.nx <= 0 || t.ny <= 0 || t.nz <= 0;
        return r;
    };
    m_a = bounds(a);
    m_b = bounds(b);
    if (mode == ilComposeAOutB)
        m_step = &ilTileComposeIter::stepAOutB;
}

// The caller has already cut this box off m_a. If m_a is used up on some axis, state 7 ends the
// walk, since the later cases could otherwise give boxes without size.
bool ilTileComposeIter::emit(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1)
{
    tile = ilTile(x0, y0, z0, x1 - x0 + 1, y1 - y0 + 1, z1 - z0 + 1);
    if (m_a.x0 > m_a.x1 || m_a.y0 > m_a.y1 || m_a.z0 > m_a.z1)
        m_state = 7;
    return true;
}

// Each case sets the next state before it returns, so the next call goes on from there. Slabs come
// off in z, then y, then x, each from what the earlier ones left, so the boxes do not overlap. For
// A 0 to 9 and B 4 to 5 in x, alike in y and z, case 5 gives 0 to 3 and case 6 gives 6 to 9.
bool ilTileComposeIter::stepAOutB()
{
    Bounds& A = m_a;
    const Bounds& B = m_b;
    while (true) {
        switch (m_state) {
        case 0:
            if (A.empty) {
                m_state = 7;
                return false;
            }
            if (B.empty) {
                m_state = 7;
                tile = ilTile(A.x0, A.y0, A.z0, A.x1 - A.x0 + 1, A.y1 - A.y0 + 1, A.z1 - A.z0 + 1);
                return true;
            }
            m_state = 1;
            break;
        case 1:
            m_state = 2;
            if (A.z0 < B.z0) {
                const int32_t z1 = A.z1 < B.z0 - 1 ? A.z1 : B.z0 - 1;
                const int32_t z0 = A.z0;
                A.z0 = z1 + 1;
                return emit(A.x0, A.x1, A.y0, A.y1, z0, z1);
            }
            break;
        case 2:
            m_state = 3;
            if (B.z1 < A.z1) {
                const int32_t z0 = A.z0 > B.z1 + 1 ? A.z0 : B.z1 + 1;
                const int32_t z1 = A.z1;
                A.z1 = z0 - 1;
                return emit(A.x0, A.x1, A.y0, A.y1, z0, z1);
            }
            break;
        case 3:
            m_state = 4;
            if (A.y0 < B.y0) {
                const int32_t y1 = A.y1 < B.y0 - 1 ? A.y1 : B.y0 - 1;
                const int32_t y0 = A.y0;
                A.y0 = y1 + 1;
                return emit(A.x0, A.x1, y0, y1, A.z0, A.z1);
            }
            break;
        case 4:
            m_state = 5;
            if (B.y1 < A.y1) {
                const int32_t y0 = A.y0 > B.y1 + 1 ? A.y0 : B.y1 + 1;
                const int32_t y1 = A.y1;
                A.y1 = y0 - 1;
                return emit(A.x0, A.x1, y0, y1, A.z0, A.z1);
            }
            break;
        case 5:
            m_state = 6;
            if (A.x0 < B.x0) {
                const int32_t x1 = A.x1 < B.x0 - 1 ? A.x1 : B.x0 - 1;
                const int32_t x0 = A.x0;
                A.x0 = x1 + 1;
                return emit(x0, x1, A.y0, A.y1, A.z0, A.z1);
            }
            break;
        case 6:
            m_state = 7;
            if (B.x1 < A.x1) {
                const int32_t x0 = A.x0 > B.x1 + 1 ? A.x0 : B.x1 + 1;
                const int32_t x1 = A.x1;
                A.x1 = x0 - 1;
                return emit(x0, x1, A.y0, A.y1, A.z0, A.z1);
            }
            break;
        default: m_state = 7; return false;
        }
    }
}

// ---------------------------------------------------------------- algebra

namespace {

// A span without size is ignored, and a gap between two spans is covered: 2 with size 3 and 10
// with size 4 give 2 with size 12.
void unionAxis(int32_t ao, int32_t an, int32_t bo, int32_t bn, int32_t& o, int32_t& n)
{
    if (an <= 0) {
        o = bo;
        n = bn;
    } else if (bn <= 0) {
        o = ao;
        n = an;
    } else {
        o = ao < bo ? ao : bo;
        const int32_t e = ao + an > bo + bn ? ao + an : bo + bn;
        n = e - o;
    }
}

// The size is 0 when the spans just touch and negative when there is a gap: 0 with size 4 and 6
// with size 3 give -2. Callers tell the cases apart by the sign.
void intersectAxis(int32_t ao, int32_t an, int32_t bo, int32_t bn, int32_t& o, int32_t& n)
{
    o = ao > bo ? ao : bo;
    const int32_t e = ao + an < bo + bn ? ao + an : bo + bn;
    n = e - o;
}

}  // namespace

ilTile ilTileUnion(const ilTile& a, const ilTile& b)
{
    ilTile r;
    unionAxis(a.x, a.nx, b.x, b.nx, r.x, r.nx);
    unionAxis(a.y, a.ny, b.y, b.ny, r.y, r.ny);
    unionAxis(a.z, a.nz, b.z, b.nz, r.z, r.nz);
    return r;
}

void ilTile_union(ilTile& out, const ilTile& a, const ilTile& b) { out = ilTileUnion(a, b); }

ilTile ilTileIntersection(const ilTile& a, const ilTile& b)
{
    ilTile r;
    intersectAxis(a.x, a.nx, b.x, b.nx, r.x, r.nx);
    intersectAxis(a.y, a.ny, b.y, b.ny, r.y, r.ny);
    intersectAxis(a.z, a.nz, b.z, b.nz, r.z, r.nz);
    return r;
}

// Tiles that only touch along an edge have size 0 there and count as meeting; z is not looked at.
bool ilTile_intersected(const ilTile& a, const ilTile& b)
{
    const ilTile i = ilTileIntersection(a, b);
    return i.nx >= 0 && i.ny >= 0;
}

void ilTile_reset(ilTile& t) { t = ilTile(0, 0, 0, 0, 0, 1); }

void ilTile_expand(ilTile& t, int32_t n)
{
    t.x -= n;
    t.y -= n;
    t.nx += 2 * n;
    t.ny += 2 * n;
}

ilTile ilTileHalfScale(const ilTile& t)
{
    // Rounds outward to even edges before halving, so the result still covers the source: 5 with
    // size 3 becomes 4 with size 4, then 2 with size 2. An empty span comes out with size 1.
    auto half = [](int32_t o, int32_t n, int32_t& ro, int32_t& rn) {
        if (o & 1) {
            o -= 1;
            n += 1;
        }
        if (n & 1)
            n += 1;
        const bool tiny = n <= 1;
        ro = o >> 1;
        rn = tiny ? 1 : n >> 1;
    };
    ilTile r = t;
    half(t.x, t.nx, r.x, r.nx);
    half(t.y, t.ny, r.y, r.ny);
    return r;
}
