// The halvings of a paged image, each a paged image of its own in pages of
// the same 128 pixels: level k holds the image reduced 2^k times, each
// pixel the mean of the 2 x 2 pixels of level k - 1 it covers (level 0 is
// the image itself), byte by byte on the stored values, rounded to
// nearest. A window showing the image at a quarter of its size draws from
// level 2 what it would draw from the image. An update remakes, level by
// level, only the pages over those of the image that changed since the
// last update; all of them the first time or for another image.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class ilSmartImage;

class PIXELFORGE_API ReducedLevels {
public:
    // Levels 1 to most are kept.
    explicit ReducedLevels(int most);
    ~ReducedLevels();
    ReducedLevels(const ReducedLevels&) = delete;
    ReducedLevels& operator=(const ReducedLevels&) = delete;

    // Brings every level up to the image. False, with no levels, for an
    // image of other than 8-bit channels.
    bool update(ilSmartImage& image);
    // Pages of level 1 remade by the last update.
    int64_t lastPagesMade() const { return m_lastMade; }
    int count() const { return static_cast<int>(m_levels.size()); }
    // Level 1 to count(); null for any other.
    ilSmartImage* level(int k) const;
    // Drops the levels; the next update makes them whole.
    void clear();

    // The level to draw a view of the given zoom (view pixels an image
    // pixel) from: the most reduced one still at least as large as the
    // view, 0 at zoom 1 and above, most at the lowest zooms.
    static int levelFor(double zoom, int most);
    // The area of level k that covers the image's area (whole pixels out).
    static ilTile reducedArea(const ilTile& area, int k);

private:
    int m_most;
    std::vector<kr::TempReference<ilSmartImage>> m_levels;
    // The pages of the image as the last update saw them, shared with it:
    // its writes since made pages of their own, which tell what changed.
    kr::TempReference<ilSmartImage> m_seen;
    int64_t m_lastMade = 0;
};
