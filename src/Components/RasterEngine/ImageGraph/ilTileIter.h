// Walking a tile page by page on a page grid with borders, and the small
// algebra of tiles: unions, intersections, growth, halving and A minus B.
#pragma once

#include <cstdint>

#include "RasterEngine/ImageGraph/ilTypes.h"

class PIXELFORGE_API ilTileIter {
public:
    ilTileIter(const ilTile& tile, int32_t px, int32_t py, int32_t pz, int32_t pc, int32_t numChans,
               const ilConfig* config = nullptr, bool unaligned = false);
    ilTileIter(const ilTile& tile, int32_t numChans, const ilConfig* config = nullptr, bool unaligned = false);

    void setPageSize(int32_t px, int32_t py, int32_t pz, int32_t pc);
    void setPageBorder(int32_t bx, int32_t by, int32_t bz, int includeBorderPages);
    void setTile(const ilTile& tile, int32_t numChans, const ilConfig* config, bool unaligned);

    bool more();
    int32_t getCount();

    // The current page: its origin including the border, and the first
    // channel of the channel page.
    int32_t x = 0, y = 0, z = 0, c = 0;

private:
    void prepare();
    bool wantedChannelPage(int32_t c0) const;

    int32_t m_px = 1, m_py = 1, m_pz = 1, m_pc = 1;
    int32_t m_bx = 0, m_by = 0, m_bz = 0;
    int m_includeBorderPages = 1;
    ilTile m_tile;
    int32_t m_chanStart = 0, m_chanEnd = 0;
    bool m_chanRangeSet = false;
    int32_t m_listCount = 0;
    const int32_t* m_list = nullptr;
    bool m_unaligned = false;
    bool m_dirty = true;
    bool m_started = false;
    bool m_noPages = true;
    int64_t m_firstX = 0, m_firstY = 0, m_firstZ = 0, m_firstC = 0;
    int64_t m_endX = 0, m_endY = 0, m_endZ = 0;
    int32_t m_count = 0;
};

class PIXELFORGE_API ilTileComposeIter {
public:
    ilTileComposeIter(const ilTile& a, const ilTile& b, ilCompose mode);
    // The next box of the composition in tile; false at the end.
    bool more() { return m_step ? (this->*m_step)() : false; }

    ilTile tile;

private:
    struct Bounds {
        int32_t x0, x1, y0, y1, z0, z1;
        bool empty;
    };
    bool stepAOutB();
    bool emit(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1);

    int m_state = 0;
    Bounds m_a{}, m_b{};
    bool (ilTileComposeIter::*m_step)() = nullptr;
};

PIXELFORGE_API ilTile ilTileUnion(const ilTile& a, const ilTile& b);
PIXELFORGE_API void ilTile_union(ilTile& out, const ilTile& a, const ilTile& b);
PIXELFORGE_API ilTile ilTileIntersection(const ilTile& a, const ilTile& b);
PIXELFORGE_API bool ilTile_intersected(const ilTile& a, const ilTile& b);
PIXELFORGE_API void ilTile_reset(ilTile& t);
PIXELFORGE_API void ilTile_expand(ilTile& t, int32_t n);
PIXELFORGE_API ilTile ilTileHalfScale(const ilTile& t);
