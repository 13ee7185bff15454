// A reduced level of a paged image, a paged image of its own in pages of
// the same 128 pixels: level k holds the image reduced 2^k times, each
// pixel the mean of the 2^k x 2^k pixels of the image it covers, byte by
// byte on the stored values, rounded to nearest (an exact box filter). A
// window showing the image at a quarter of its size draws from level 2
// what it would draw from the image. An update remakes only the pages of
// the level over those of the image that changed since the last update;
// all of them the first time, for another level or another image. One
// level is kept at a time: the one the view is seen at.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class ilSmartImage;

class PIXELFORGE_API ReducedLevels {
public:
    // Levels 1 to most (at most 6) may be asked for.
    explicit ReducedLevels(int most);
    ~ReducedLevels();
    ReducedLevels(const ReducedLevels&) = delete;
    ReducedLevels& operator=(const ReducedLevels&) = delete;

    // Brings the level (1 to most) up to the image. False, keeping none,
    // for another level or an image of other than one or four 8-bit
    // channels.
    bool update(ilSmartImage& image, int level);
    // Pages of the level remade by the last update.
    int64_t lastPagesMade() const { return m_lastMade; }
    // Those pages, in the level's pixels.
    const std::vector<ilTile>& lastMade() const { return m_made; }
    int most() const { return m_most; }
    // The level kept, 0 for none, and its pixels; null for any other.
    int kept() const { return m_level; }
    ilSmartImage* level(int k) const;
    // Drops the level; the next update makes it whole.
    void clear();

    // The one rule for the level a picture is drawn at: the coarser of the
    // canvas's own (none from zoom one half up, where the canvas draws the
    // image's own pixels; below it the most reduced level still at least
    // as large as the view) and the finest at which a change over `dirty`
    // image pixels stays within kHeldPixels of the level's, so that a
    // large change seen at 1:1 or closer is held small and drawn
    // magnified. No change (0) gives the canvas's level at rest.
    static int heldLevelFor(double zoom, int64_t dirty, int most);
    static constexpr int64_t kHeldPixels = int64_t(1) << 20;
    // The area of level k that covers the image's area (whole pixels out).
    static ilTile reducedArea(const ilTile& area, int k);

private:
    int m_most;
    int m_level = 0;
    kr::TempReference<ilSmartImage> m_pixels;
    // The pages of the image as the last update saw them, shared with it:
    // its writes since made pages of their own, which tell what changed.
    kr::TempReference<ilSmartImage> m_seen;
    int64_t m_lastMade = 0;
    std::vector<ilTile> m_made;
};
