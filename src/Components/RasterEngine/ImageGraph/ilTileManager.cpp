/*
 * Keeps a region as a list of tiles, in one flat set and in a variant that files them by 128 pixel
 * page. Outside quick mode, both append a tile by cutting away what stored tiles already cover,
 * through cutPieces() and splitTile(), and store the rest. The flat set also carries facts derived
 * from its list (bounds, x order, widest tile) that shorten an append; code that edits the list
 * directly has to refresh them with updateCachedUnionTile(). Quick mode skips the cutting and
 * leaves overlaps to consolidateTiles(), which redraws the set on a grid of cells.
 */
#include "RasterEngine/ImageGraph/ilTileManager.h"

#include <cstdlib>
#include <cstring>

#include "RasterEngine/ImageGraph/ilTileIter.h"

namespace {

const ilTile kEmptyTile(0, 0, 0, 0, 0, 1);

// Far edges are compared as last pixels, so a tile that ends at 9 misses one that starts at 10.
// The sums are 64 bits wide so that they do not wrap near the end of the int32_t range.
bool misses(const ilTile& L, const ilTile& p)
{
    if (int64_t(L.x) + L.nx - 1 < p.x || int64_t(L.y) + L.ny - 1 < p.y || int64_t(p.x) + p.nx - 1 < L.x ||
        int64_t(p.y) + p.ny - 1 < L.y)
        return true;
    if (L.nx > 0 && L.ny > 0 && p.nx > 0 && p.ny > 0)
        return false;  // overlapping bounds of real tiles share a pixel
    // A tile of no width at 5 gets past the first test against one from 0 to 10; the intersection
    // then has size 0 and counts as a miss.
    const ilTile i = ilTileIntersection(L, p);
    return i.nx <= 0 || i.ny <= 0;
}

// Walks the pending pieces against one tile: drops those it covers and
// replaces those it cuts by the parts outside it.
void cutPieces(const ilTile& L, kr::vector<ilTile>& pending, kr::vector<ilTile>& split)
{
    for (int p = 0; p < pending.size();) {
        const ilTile piece = pending[p];
        if (L.contains(piece)) {
            pending.erase(pending.begin() + p);
            continue;
        }
        if (misses(L, piece)) {
            ++p;
            continue;
        }
        split.clear();
        ilTileManager::splitTile(split, ilTileIntersection(L, piece), piece);
        pending.erase(pending.begin() + p);
        // The parts go in at the front, ahead of p, and shift the unvisited pieces by
        // split.size(), so p moves by the same amount. They lie outside L and need no second test
        // against it.
        for (int k = 0; k < split.size(); ++k)
            pending.insert(pending.begin(), split[k]);
        p += split.size();
    }
}

}  // namespace

// ---------------------------------------------------------------- ilTileManager

ilTileManager::ilTileManager() = default;

ilTileManager::ilTileManager(const ilTile& tile)
{
    appendTile(tile, true);
    updateCachedUnionTile();
}

ilTileManager::ilTileManager(const kr::vector<ilTile>& tiles) { setTile(tiles); }

// Only the list is copied; the bounds, order and widest tile are derived from it again.
ilTileManager::ilTileManager(const ilTileManager& other) : m_tiles(other.m_tiles) { updateCachedUnionTile(); }

ilTileManager& ilTileManager::operator=(const ilTileManager& other)
{
    if (this != &other) {
        m_tiles = other.m_tiles;
        updateCachedUnionTile();
    }
    return *this;
}

ilTileManager::~ilTileManager() = default;

// Lays four pieces round inner like a pinwheel, each taking one corner, so they neither overlap
// nor leave a gap. inner has to lie within outer. For a 10 by 10 outer and a 4 by 4 inner at 3, 3
// the pieces are 3 by 7, 7 by 3, 3 by 7 and 7 by 3: 84 pixels, which is 100 less 16.
void ilTileManager::splitTile(kr::vector<ilTile>& out, const ilTile& inner, const ilTile& outer)
{
    if (inner == outer)
        return;
    const int32_t rightIn = inner.x + inner.nx, farIn = inner.y + inner.ny;
    const int32_t rightOut = outer.x + outer.nx, farOut = outer.y + outer.ny;
    const ilTile pieces[4] = {
        ilTile(outer.x, outer.y, 0, inner.x - outer.x, farIn - outer.y, 1),
        ilTile(outer.x, farIn, 0, rightIn - outer.x, farOut - farIn, 1),
        ilTile(rightIn, inner.y, 0, rightOut - rightIn, farOut - inner.y, 1),
        ilTile(inner.x, outer.y, 0, rightOut - inner.x, inner.y - outer.y, 1),
    };
    // Where inner touches an edge of outer a piece has no width or height and is dropped. out is
    // added to, not cleared.
    for (const ilTile& p : pieces)
        if (p.nx > 0 && p.ny > 0)
            out.append(p);
}

// In x order, a tile that starts more than m_maxWidth before x also ends before it, so the search
// can skip it. With a widest tile of 50 and x 200, tiles that start before 150 are passed over. An
// m_maxWidth that is too large only lengthens the walk; one that is too small would miss overlaps.
int ilTileManager::firstReaching(int32_t x) const
{
    if (!m_sorted)
        return 0;
    const int64_t from = int64_t(x) - m_maxWidth;
    int lo = 0, hi = m_tiles.size();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (m_tiles[mid].x < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// With deferUnion the bounds are only marked stale, and the caller has to run
// updateCachedUnionTile() once its appends are done.
void ilTileManager::appendTile(const ilTile& tile, bool deferUnion)
{
    if (tile.empty())
        return;
    if (tile.nx > m_maxWidth)
        m_maxWidth = tile.nx;
    // Quick mode takes the tile whole, overlaps included. Comparing it with the last tile is
    // enough to keep the order flag right.
    if (m_quick) {
        if (m_tiles.size() > 0 && m_tiles.back().x > tile.x)
            m_sorted = false;
        m_tiles.append(tile);
        m_unionStale = true;
        return;
    }
    const bool wasEmpty = m_tiles.size() == 0;
    const int64_t right = int64_t(tile.x) + tile.nx;
    const int start = firstReaching(tile.x);
    // One walk over the tiles that can reach the new one. The set is
    // disjoint, so a tile that holds the new one is the only one it meets
    // and nothing was erased or cut before it is found.
    m_pending.clear();
    m_pending.append(tile);
    for (int i = start; i < m_tiles.size();) {
        const ilTile& L = m_tiles[i];
        // Past the new tile's right edge the rest lie beyond it only when
        // the set is in x order (a consolidated set lists its rows).
        if (L.x > right) {
            if (m_sorted)
                break;
            ++i;
            continue;
        }
        if (int64_t(L.x) + L.nx < tile.x) {
            ++i;
            continue;
        }
        if (L.contains(tile)) {
            m_pending.clear();
            return;
        }
        // The erase moves the next tile to index i, so i stays as it is, and L must not be used
        // afterwards.
        if (tile.contains(L)) {
            m_tiles.erase(m_tiles.begin() + i);
            continue;
        }
        // Tiles that merely touch the new one get this far; misses() leaves them alone.
        if (m_pending.size() > 0 && !misses(L, tile))
            cutPieces(L, m_pending, m_split);
        ++i;
    }
    // Inserting by x keeps a sorted set sorted for the next firstReaching(). A piece is no wider
    // than the tile it came from, so m_maxWidth still holds.
    for (int p = 0; p < m_pending.size(); ++p) {
        const ilTile piece = m_pending[p];
        // After the last tile whose x is at most the piece's; pieces lie
        // right of where the walk began.
        int lo = m_sorted ? (start < m_tiles.size() ? start : m_tiles.size()) : 0, hi = m_tiles.size();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (m_tiles[mid].x <= piece.x)
                lo = mid + 1;
            else
                hi = mid;
        }
        m_tiles.insert(m_tiles.begin() + lo, piece);
    }
    m_pending.clear();
    m_split.clear();
    if (deferUnion) {
        m_unionStale = true;
    } else if (m_unionStale || !m_proper) {
        // Stale bounds, or a list that holds tiles without size, give nothing reliable to grow
        // from, so everything is worked out again.
        updateCachedUnionTile();
    } else if (wasEmpty) {
        // clearTiles() leaves the old m_union in place, so the first tile has to replace it and
        // not extend it.
        m_union = ilTile(tile.x, tile.y, 0, tile.nx, tile.ny, 1);
    } else {
        // The set now covers what it covered and the tile: its bounds grow
        // by the tile's.
        const int32_t ex = m_union.x + m_union.nx > tile.x + tile.nx ? m_union.x + m_union.nx : tile.x + tile.nx;
        const int32_t ey = m_union.y + m_union.ny > tile.y + tile.ny ? m_union.y + m_union.ny : tile.y + tile.ny;
        const int32_t x = m_union.x < tile.x ? m_union.x : tile.x;
        const int32_t y = m_union.y < tile.y ? m_union.y : tile.y;
        m_union = ilTile(x, y, 0, ex - x, ey - y, 1);
    }
}

void ilTileManager::appendTile(const ilTileManager& other)
{
    if (&other != this && other.m_tiles.size() > 1 && other.m_tiles.size() <= 8 && other.m_proper &&
        !other.m_unionStale) {
        // A dab's damage comes cut at page edges; disjoint pieces that fill
        // their bounds are the same pixels as the bounds, appended in one
        // walk.
        const ilTile u = other.getUnionTile();
        // Equal area alone proves nothing: in bounds of 10 by 1, two tiles over 0 to 4 and one
        // over 8 to 10 add up to 10 and still leave a hole. isTilesSeparated() rules that out; it
        // compares pairs, which the limit of 8 tiles keeps short.
        if (!u.empty() && other.getArea() == int64_t(u.nx) * u.ny && other.isTilesSeparated()) {
            appendTile(u, false);
            if (m_unionStale)
                updateCachedUnionTile();
            return;
        }
    }
    if (&other == this) {
        // The appends change m_tiles, so the walk runs over a copy.
        const kr::vector<ilTile> tiles(other.m_tiles);
        for (int i = 0; i < tiles.size(); ++i)
            appendTile(tiles[i], false);
    } else {
        for (int i = 0; i < other.m_tiles.size(); ++i)
            appendTile(other.m_tiles[i], false);
    }
    if (m_unionStale)
        updateCachedUnionTile();
}

void ilTileManager::setTile(const ilTile& tile)
{
    clearTiles();
    appendTile(tile, true);
    updateCachedUnionTile();
}

void ilTileManager::setTile(const ilTileManager& other)
{
    if (this != &other)
        m_tiles = other.m_tiles;
    updateCachedUnionTile();
}

// The result is a cover that may reach beyond the given tiles, because endQuickComputeMode(10)
// rounds them out to grid cells. setTiles() stores the list just as given, overlaps included.
void ilTileManager::setTile(const kr::vector<ilTile>& tiles)
{
    const kr::vector<ilTile> copy(tiles);  // tiles may be our own list
    clearTiles();
    startQuickComputeMode();
    for (int i = 0; i < copy.size(); ++i)
        appendTile(copy[i], true);
    endQuickComputeMode(10);
    updateCachedUnionTile();
}

void ilTileManager::setTiles(const kr::vector<ilTile>& tiles)
{
    const kr::vector<ilTile> copy(tiles);
    reset();
    m_tiles = copy;
    updateCachedUnionTile();
}

void ilTileManager::setTiles(const ilPageTileManager& pages)
{
    // The pages' pieces are joined as they stand, without merging across page edges; the refresh
    // at the end finds out whether they are in x order.
    reset();
    const kr::vector<ilPageTileManager::Page*>& list = pages.getPages();
    for (int i = 0; i < list.size(); ++i) {
        const kr::vector<ilTile>& t = list[i]->getTiles();
        for (int k = 0; k < t.size(); ++k)
            m_tiles.append(t[k]);
    }
    updateCachedUnionTile();
}

// Leaves m_union and m_unionStale untouched, so the caller has to refresh them afterwards; reset()
// clears those as well.
void ilTileManager::clearTiles()
{
    m_tiles.clear();
    m_sorted = true;
    m_proper = true;
    m_maxWidth = 0;
}

void ilTileManager::reset()
{
    clearTiles();
    m_union = kEmptyTile;
    m_unionStale = false;
}

// The axes are gathered apart, and a tile without size on an axis does not widen it. If no tile
// has size there, the last one's values remain, so the result can have a size of zero or less.
ilTile ilTileManager::computeUnion() const
{
    int32_t x = 0, nx = 0, y = 0, ny = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const ilTile& t = m_tiles[i];
        if (nx <= 0) {
            x = t.x;
            nx = t.nx;
        } else if (t.nx > 0) {
            const int32_t e = x + nx > t.x + t.nx ? x + nx : t.x + t.nx;
            x = x < t.x ? x : t.x;
            nx = e - x;
        }
        if (ny <= 0) {
            y = t.y;
            ny = t.ny;
        } else if (t.ny > 0) {
            const int32_t e = y + ny > t.y + t.ny ? y + ny : t.y + t.ny;
            y = y < t.y ? y : t.y;
            ny = e - y;
        }
    }
    if (m_tiles.size() == 0)
        return kEmptyTile;
    return ilTile(x, y, 0, nx, ny, 1);
}

ilTile ilTileManager::getUnionTile() const { return m_union.empty() ? computeUnion() : m_union; }

void ilTileManager::updateCachedUnionTile()
{
    m_union = computeUnion();
    m_unionStale = false;
    indexTiles();
}

// appendTile() relies on all three: m_sorted for its binary searches and early stop, m_proper for
// growing the bounds in place, m_maxWidth for where its walk starts.
void ilTileManager::indexTiles()
{
    m_sorted = true;
    m_proper = true;
    m_maxWidth = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const ilTile& t = m_tiles[i];
        if (i > 0 && m_tiles[i - 1].x > t.x)
            m_sorted = false;
        if (t.nx <= 0 || t.ny <= 0)
            m_proper = false;
        if (t.nx > m_maxWidth)
            m_maxWidth = t.nx;
    }
}

bool ilTileManager::isEmpty() const
{
    for (int i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].nx > 0 || m_tiles[i].ny > 0)
            return false;
    return true;
}

bool ilTileManager::isIncluded(int32_t x, int32_t y) const
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        const ilTile& t = m_tiles[i];
        // The near edge belongs to the tile and the far edge does not: x 10 is outside a tile at 0
        // with width 10.
        if (t.x <= x && x < int64_t(t.x) + t.nx && t.y <= y && y < int64_t(t.y) + t.ny)
            return true;
    }
    return false;
}

// Compares the lists, so the same pixels cut into other tiles do not count as equal.
bool ilTileManager::isEqual(const ilTileManager& other) const { return m_tiles == other.m_tiles; }

bool ilTileManager::isTilesSeparated() const
{
    for (int i = 0; i < m_tiles.size(); ++i)
        for (int k = i + 1; k < m_tiles.size(); ++k) {
            const ilTile o = ilTileIntersection(m_tiles[i], m_tiles[k]);
            if (o.nx > 0 && o.ny > 0)
                return false;
        }
    return true;
}

// Goes by ilTile_intersected(), so a tile that only touches one of the set counts; the overload
// for another set wants a shared pixel.
bool ilTileManager::isIntersected(const ilTile& tile) const
{
    if (!ilTile_intersected(currentUnion(), tile))
        return false;
    for (int i = 0; i < m_tiles.size(); ++i)
        if (ilTile_intersected(m_tiles[i], tile))
            return true;
    return false;
}

bool ilTileManager::isIntersected(const ilTileManager& other) const
{
    const ilTile u = ilTileIntersection(currentUnion(), other.currentUnion());
    if (u.nx < 0 || u.ny < 0)
        return false;
    for (int i = 0; i < m_tiles.size(); ++i)
        for (int k = 0; k < other.m_tiles.size(); ++k) {
            const ilTile o = ilTileIntersection(m_tiles[i], other.m_tiles[k]);
            if (o.nx > 0 && o.ny > 0)
                return true;
        }
    return false;
}

// Pixels where tiles overlap count once for each tile, so this is the covered area only while the
// tiles are disjoint.
int64_t ilTileManager::getArea() const
{
    int64_t a = 0;
    for (int i = 0; i < m_tiles.size(); ++i)
        a += int64_t(m_tiles[i].nx) * m_tiles[i].ny;
    return a;
}

void ilTileManager::cropTo(const ilTile& tile)
{
    // Cropped tiles keep their places in the list. The crop can change their order and widths, so
    // the refresh has to follow.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i].cropTo(tile);
    updateCachedUnionTile();
}

void ilTileManager::endQuickComputeMode(int32_t cellSize)
{
    if (!m_quick)
        return;
    consolidateTiles(cellSize);
    m_quick = false;
}

// Keeps rows r to rLast and widens from column c until a column has a gap. Starting from c is
// right because the caller has already found that column full.
int32_t ilTileManager::getRightMostIndex(const uint8_t* grid, int32_t cols, int32_t r, int32_t rLast, int32_t c,
                                         int32_t cLast) const
{
    int32_t best = c;
    for (int32_t k = c; k <= cLast; ++k) {
        for (int32_t row = r; row <= rLast; ++row)
            if (!grid[int64_t(row) * cols + k])
                return best;
        best = k;
    }
    return best;
}

// The same with the roles swapped: the columns are fixed and rows are added until one has a gap.
// Row r is already known to be full.
int32_t ilTileManager::getTopMostIndex(const uint8_t* grid, int32_t cols, int32_t r, int32_t rLast, int32_t c,
                                       int32_t cLast) const
{
    int32_t best = r;
    for (int32_t row = r; row <= rLast; ++row) {
        for (int32_t k = c; k <= cLast; ++k)
            if (!grid[int64_t(row) * cols + k])
                return best;
        best = row;
    }
    return best;
}

// Marks the cells that the tiles reach and reads the marks back as disjoint boxes. The new set
// covers the old one and may take in extra pixels up to the cell edges, but stays within the
// union.
void ilTileManager::consolidateTiles(int32_t cellSize)
{
    if (m_tiles.size() < 2 || cellSize <= 0)
        return;
    const ilTile U = computeUnion();
    if (U.nx < cellSize && U.ny < cellSize) {
        // A union smaller than a cell both ways would come out of the grid as this one box anyway.
        setTile(U);
        return;
    }
    // A grid too large to hold is laid with coarser cells; the result is
    // still a cover.
    int64_t cell = cellSize;
    // Doubles the cell until the grid has at most 2^26 cells, which at one byte each is 64 MiB.
    while ((int64_t(U.nx) / cell + 1) * (int64_t(U.ny) / cell + 1) > (int64_t(1) << 26))
        cell *= 2;
    const int32_t cols = static_cast<int32_t>(U.nx / cell + 1);
    const int32_t rows = static_cast<int32_t>(U.ny / cell + 1);
    if (cols <= 0 || rows <= 0)
        return;  // only tiles cropped away: nothing a grid could hold
    // The last column and row take what is left over. A width of 25 with cells of 10 gives 3
    // columns, the last 5 wide; a width of 20 also gives 3, the last 0 wide.
    const int64_t lastW = U.nx - int64_t(cols - 1) * cell;
    const int64_t lastH = U.ny - int64_t(rows - 1) * cell;
    uint8_t* grid = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(cols) * static_cast<size_t>(rows), 1));
    if (!grid)
        return;  // the set stays as it is: a cover still
    auto clampTo = [](int64_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v)); };
    for (int i = 0; i < m_tiles.size(); ++i) {
        const ilTile& t = m_tiles[i];
        const int32_t c0 = clampTo((int64_t(t.x) - U.x) / cell, cols);
        // The right edge is one past the last pixel, so with cells of 10 a tile from 0 to 10 marks
        // cells 0 and 1. clampTo() keeps the index inside the grid.
        const int32_t c1 = clampTo((int64_t(t.x) - U.x + t.nx) / cell, cols);
        const int32_t r0 = clampTo((int64_t(t.y) - U.y) / cell, rows);
        const int32_t r1 = clampTo((int64_t(t.y) - U.y + t.ny) / cell, rows);
        if (c1 < c0)
            continue;  // cropped away: it covers nothing
        for (int32_t r = r0; r <= r1; ++r)
            std::memset(grid + int64_t(r) * cols + c0, 1, static_cast<size_t>(c1 - c0 + 1));
    }
    kr::vector<ilTile> out;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols;) {
            if (!grid[int64_t(r) * cols + c]) {
                ++c;
                continue;
            }
            // Measures the marked run down and the run to the right, then keeps the longer one
            // whole and shortens the other until the box is solid. With 3 cells down and 2 to the
            // right, all 3 rows stay and the second column joins only if its 3 cells are marked.
            int32_t rLast = r;
            while (rLast + 1 < rows && grid[int64_t(rLast + 1) * cols + c])
                ++rLast;
            int32_t cLast = c;
            while (cLast + 1 < cols && grid[int64_t(r) * cols + cLast + 1])
                ++cLast;
            if (rLast - r > cLast - c)
                cLast = getRightMostIndex(grid, cols, r, rLast, c, cLast);
            else
                rLast = getTopMostIndex(grid, cols, r, rLast, c, cLast);
            // With a union 25 wide and cells of 10, a box over columns 1 and 2 is 10 + 5 = 15 wide
            // and ends exactly at the union's edge.
            const int64_t w = cLast == cols - 1 ? (cLast - c) * cell + lastW : (cLast - c + 1) * cell;
            const int64_t h = rLast == rows - 1 ? (rLast - r) * cell + lastH : (rLast - r + 1) * cell;
            // Cells past the union's edge have no width; they cover nothing.
            if (w > 0 && h > 0)
                out.append(ilTile(static_cast<int32_t>(U.x + c * cell), static_cast<int32_t>(U.y + r * cell), 0,
                                  static_cast<int32_t>(w), static_cast<int32_t>(h), 1));
            // Clearing the cells keeps later boxes from covering them again, which makes the
            // result disjoint.
            for (int32_t rr = r; rr <= rLast; ++rr)
                std::memset(grid + int64_t(rr) * cols + c, 0, static_cast<size_t>(cLast - c + 1));
            c = cLast + 1;
        }
    }
    std::free(grid);
    setTiles(out);
}

// ---------------------------------------------------------------- pages

int64_t ilPageTileManager::Page::getArea() const
{
    int64_t a = 0;
    for (int i = 0; i < m_tiles.size(); ++i)
        a += int64_t(m_tiles[i].nx) * m_tiles[i].ny;
    return a;
}

// Settles the two containment cases first, then cuts the tile against what remains on the page.
// The lists m_pending and m_split belong to the owner and serve all its pages, so one append has
// to finish before another begins.
void ilPageTileManager::Page::appendTile(const ilTile& tile, ilPageTileManager& owner)
{
    for (int i = 0; i < m_tiles.size();) {
        if (m_tiles[i].contains(tile))
            return;
        if (tile.contains(m_tiles[i])) {
            m_tiles.erase(m_tiles.begin() + i);
            continue;
        }
        ++i;
    }
    owner.m_pending.clear();
    owner.m_pending.append(tile);
    for (int i = 0; i < m_tiles.size() && owner.m_pending.size() > 0; ++i)
        cutPieces(m_tiles[i], owner.m_pending, owner.m_split);
    for (int p = 0; p < owner.m_pending.size(); ++p)
        m_tiles.append(owner.m_pending[p]);
    owner.m_pending.clear();
    owner.m_split.clear();
}

ilPageTileManager::~ilPageTileManager()
{
    // Has to come first: it passes the pages in use to freePage(), and the loop below deletes only
    // what is in m_freePages.
    reset();
    for (int i = 0; i < m_freePages.size(); ++i)
        delete m_freePages[i];
}

void ilPageTileManager::reset()
{
    for (int i = 0; i < m_pages.size(); ++i)
        freePage(m_pages[i]);
    m_pages.clear();
    m_table.clear();
}

void ilPageTileManager::init(const ilTileManager& tiles)
{
    reset();
    const kr::vector<ilTile>& list = tiles.getTiles();
    // Tiles go in one at a time, so overlaps within the list are cut away on the way.
    for (int i = 0; i < list.size(); ++i)
        appendTile(list[i]);
}

int64_t ilPageTileManager::getArea() const
{
    int64_t a = 0;
    for (int i = 0; i < m_pages.size(); ++i)
        a += m_pages[i]->getArea();
    return a;
}

// Clearing the low 7 bits rounds down to a multiple of 128, below zero as well: 200 gives 128 and
// -1 gives -128.
ilPageOrigin ilPageTileManager::findPageOrigin(int32_t x, int32_t y)
{
    return ilPageOrigin(static_cast<int32_t>(static_cast<uint32_t>(x) & ~127u),
                        static_cast<int32_t>(static_cast<uint32_t>(y) & ~127u));
}

ilPageTileManager::Page* ilPageTileManager::findPageForCoord(int32_t x, int32_t y) const
{
    auto it = m_table.find(findPageOrigin(x, y));
    return it == m_table.end() ? nullptr : it->second;
}

ilPageTileManager::Page* ilPageTileManager::allocPage(const ilPageOrigin& origin)
{
    if (m_freePages.size() > 0) {
        Page* p = m_freePages.back();
        m_freePages.eraseBack();
        // A reused page has to be given its new origin before it is handed out.
        p->reset(origin);
        return p;
    }
    return new Page(origin);
}

ilPageTileManager::Page* ilPageTileManager::createPageForCoord(int32_t x, int32_t y)
{
    const ilPageOrigin origin = findPageOrigin(x, y);
    auto it = m_table.find(origin);
    if (it != m_table.end())
        return it->second;
    Page* p = allocPage(origin);
    // Both need the page: m_table finds it by origin, while reset() and getArea() walk m_pages.
    m_table.insert(origin, p);
    m_pages.append(p);
    return p;
}

// The page is chosen by the piece's first corner alone, so a piece must not cross a page edge;
// appendTile() cuts them to fit.
void ilPageTileManager::appendPageTile(const ilTile& piece)
{
    createPageForCoord(piece.x, piece.y)->appendTile(piece, *this);
}

void ilPageTileManager::appendTile(const ilTile& tile)
{
    if (tile.empty())
        return;
    const int64_t endX = int64_t(tile.x) + tile.nx;
    const int64_t endY = int64_t(tile.y) + tile.ny;
    for (int64_t x = tile.x; x < endX;) {
        // The next multiple of 128 past x, so the loop always advances. A tile from 100 to 300 is
        // cut into 100 to 128, 128 to 256 and 256 to 300. In 64 bits the edge may lie beyond the
        // int32_t range.
        const int64_t nextX = ((x >> 7) + 1) << 7;
        const int64_t x1 = nextX < endX ? nextX : endX;
        for (int64_t y = tile.y; y < endY;) {
            const int64_t nextY = ((y >> 7) + 1) << 7;
            const int64_t y1 = nextY < endY ? nextY : endY;
            appendPageTile(ilTile(static_cast<int32_t>(x), static_cast<int32_t>(y), tile.z,
                                  static_cast<int32_t>(x1 - x), static_cast<int32_t>(y1 - y), tile.nz));
            y = y1;
        }
        x = x1;
    }
}
