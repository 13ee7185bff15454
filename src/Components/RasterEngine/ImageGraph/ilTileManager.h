// Sets of rectangles of the image plane: the damaged regions of the system.
// ilTileManager keeps a set of non-overlapping tiles ordered by x;
// ilPageTileManager regroups a set by the 128 x 128 page that holds each
// part. Both are used by one thread at a time.
#pragma once

#include <cstdint>

#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

class ilPageTileManager;

class PIXELFORGE_API ilTileManager {
public:
    ilTileManager();
    explicit ilTileManager(const ilTile& tile);
    explicit ilTileManager(const kr::vector<ilTile>& tiles);
    ilTileManager(const ilTileManager& other);
    ilTileManager& operator=(const ilTileManager& other);
    virtual ~ilTileManager();

    const kr::vector<ilTile>& getTiles() const { return m_tiles; }
    void appendTile(const ilTile& tile, bool deferUnion = false);
    void appendTile(const ilTileManager& other);
    void setTile(const ilTile& tile);
    void setTile(const ilTileManager& other);
    void setTile(const kr::vector<ilTile>& tiles);
    void setTiles(const kr::vector<ilTile>& tiles);
    void setTiles(const ilPageTileManager& pages);
    void reset();
    ilTile getUnionTile() const;
    void updateCachedUnionTile();
    bool isEmpty() const;
    bool isIncluded(int32_t x, int32_t y) const;
    bool isEqual(const ilTileManager& other) const;
    bool isTilesSeparated() const;
    bool isIntersected(const ilTile& tile) const;
    bool isIntersected(const ilTileManager& other) const;
    int64_t getArea() const;
    void cropTo(const ilTile& tile);
    void startQuickComputeMode() { m_quick = true; }
    void endQuickComputeMode(int32_t cellSize);
    bool isQuickComputeMode() const { return m_quick; }
    void consolidateTiles(int32_t cellSize);
    static void splitTile(kr::vector<ilTile>& out, const ilTile& inner, const ilTile& outer);

protected:
    int32_t getRightMostIndex(const uint8_t* grid, int32_t cols, int32_t r, int32_t rLast, int32_t c,
                              int32_t cLast) const;
    int32_t getTopMostIndex(const uint8_t* grid, int32_t cols, int32_t r, int32_t rLast, int32_t c,
                            int32_t cLast) const;

private:
    friend class ilPageTileManager;
    ilTile computeUnion() const;
    // Refreshes the cached union and what appendTile's search relies on.
    void indexTiles();
    void clearTiles();
    // The first tile that can reach x: before it every tile ends left of x.
    int firstReaching(int32_t x) const;
    // The union as it is now, also after deferred appends.
    ilTile currentUnion() const { return m_unionStale ? computeUnion() : getUnionTile(); }

    kr::vector<ilTile> m_tiles;
    kr::vector<ilTile> m_pending;
    kr::vector<ilTile> m_split;
    bool m_quick = false;
    ilTile m_union{0, 0, 0, 0, 0, 1};
    bool m_unionStale = false;
    // A long stroke's damage grows to thousands of tiles, appended one dab
    // at a time; these let an append look only at the tiles near it and
    // grow the union instead of walking the whole list.
    bool m_sorted = true;     // m_tiles ordered by x
    bool m_proper = true;     // every tile has width and height
    int32_t m_maxWidth = 0;   // at least the widest tile's width
};

struct PIXELFORGE_API ilPageOrigin {
    int32_t x = 0, y = 0;
    ilPageOrigin() = default;
    ilPageOrigin(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    uint32_t getHashCode() const
    {
        return static_cast<uint32_t>(y >> 7) * 389u + static_cast<uint32_t>(x >> 7);
    }
    bool operator==(const ilPageOrigin& o) const { return x == o.x && y == o.y; }
};

struct ilPageOriginHash {
    size_t operator()(const ilPageOrigin& o) const { return o.getHashCode(); }
};

class PIXELFORGE_API ilPageTileManager {
public:
    class PIXELFORGE_API Page {
    public:
        explicit Page(const ilPageOrigin& origin) : m_origin(origin) {}
        Page(const Page& other) = default;
        Page& operator=(const Page& other) = default;
        virtual ~Page() = default;
        const ilPageOrigin& getOrigin() const { return m_origin; }
        const kr::vector<ilTile>& getTiles() const { return m_tiles; }
        int64_t getArea() const;

    private:
        friend class ilPageTileManager;
        void reset(const ilPageOrigin& origin)
        {
            m_origin = origin;
            m_tiles.clear();
        }
        void appendTile(const ilTile& tile, ilPageTileManager& owner);

        ilPageOrigin m_origin;
        kr::vector<ilTile> m_tiles;
    };

    ilPageTileManager() = default;
    ilPageTileManager(const ilPageTileManager&) = delete;
    ilPageTileManager& operator=(const ilPageTileManager&) = delete;
    virtual ~ilPageTileManager();

    void init(const ilTileManager& tiles);
    const kr::vector<Page*>& getPages() const { return m_pages; }
    int64_t getArea() const;
    static ilPageOrigin findPageOrigin(int32_t x, int32_t y);
    Page* findPageForCoord(int32_t x, int32_t y) const;
    // Pages built so far, in use or free (each is made once).
    int32_t numPagesMade() const { return m_pages.size() + m_freePages.size(); }

private:
    Page* createPageForCoord(int32_t x, int32_t y);
    Page* allocPage(const ilPageOrigin& origin);
    void freePage(Page* page) { m_freePages.append(page); }
    void reset();
    void appendTile(const ilTile& tile);
    void appendPageTile(const ilTile& piece);

    kr::unordered_map<ilPageOrigin, Page*, ilPageOriginHash> m_table;
    kr::vector<Page*> m_pages;
    kr::vector<Page*> m_freePages;
    kr::vector<ilTile> m_pending;
    kr::vector<ilTile> m_split;
};
