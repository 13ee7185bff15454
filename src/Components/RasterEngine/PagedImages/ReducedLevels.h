// A reduced level of a paged image, a paged image of its own in pages of
// the same 128 pixels: level k holds the image reduced 2^k times, each
// pixel the mean of the 2^k x 2^k pixels of the image it covers, byte by
// byte on the stored values, rounded to nearest (an exact box filter). A
// window showing the image at a quarter of its size draws from level 2
// what it would draw from the image. Every level asked for is kept, and an
// update brings each of them up from the pages of the image that changed
// since the last one: a level is made whole only the first time it is
// asked for, or after another image (or another fill) was given.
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

    // Brings the level (1 to most) and every other level kept up to the
    // image. False for a level out of range (the others stay), or, keeping
    // none, for an image of other than one or four 8-bit channels.
    bool update(ilSmartImage& image, int level);
    // As update, but a level not yet made is made a few rows of its pages
    // at a time (rows, the rows of level pages made this call; 0 brings up
    // what is made and makes nothing new): true once the level is whole.
    // A level made in part is not kept (keeps is false) until an update
    // asks for it, which makes what is left; what changed meanwhile in the
    // rows already made is brought up as in any kept level.
    bool prepare(ilSmartImage& image, int level, int rows);
    // Pages of the level asked for remade by the last update.
    int64_t lastPagesMade() const { return m_lastMade; }
    // Those pages, in the level's pixels.
    const std::vector<ilTile>& lastMade() const { return m_made; }
    int most() const { return m_most; }
    // Whether the image's pixels can be reduced: one or four 8-bit channels.
    static bool reducible(ilSmartImage& image);
    // The finest level kept, whole or in part, 0 for none; whether one is
    // kept whole, and its pixels (null for one not kept; in part, what is
    // made of it).
    int kept() const;
    bool keeps(int k) const;
    ilSmartImage* level(int k) const;
    // Drops every level; the next update makes the one asked for whole.
    void clear();
    // Pages of full-resolution pixels the updates of every level read
    // since the process began (a page of one value is not read): what a
    // test counts to tell that a level was not made again whole.
    static int64_t pagesRead();
    // Updates since the process began that compared the image's pages
    // with those seen last: one whose image was asked for nothing that may
    // change it since compares none.
    static int64_t imagesCompared();

    // The one rule for the level a picture is drawn at: none from zoom one
    // half up, held or at rest (the canvas draws the image's own pixels
    // there, and so does a drag: line art stays sharp); below it the
    // coarser of the canvas's own (the most reduced level still at least
    // as large as the view) and the finest at which a change over `dirty`
    // image pixels (those in view) stays within kHeldPixels of the
    // level's. No change (0) gives the canvas's level at rest.
    static int heldLevelFor(double zoom, int64_t dirty, int most);
    static constexpr int64_t kHeldPixels = int64_t(1) << 20;
    // The area of level k that covers the image's area (whole pixels out).
    static ilTile reducedArea(const ilTile& area, int k);

private:
    // Update's and prepare's road: rows of a level not yet made, or all
    // of them (-1).
    bool bringUp(ilSmartImage& image, int level, int rows);

    int m_most;
    // Per level, the first row (level pixels) of its pages still to be
    // made; -1 for a level whole or not kept.
    int m_pending[6] = {-1, -1, -1, -1, -1, -1};
    // Level k's pixels at k - 1; null for one not kept.
    kr::TempReference<ilSmartImage> m_pixels[6];
    // The pages of the image as the last update saw them, shared with it:
    // its writes since made pages of their own, which tell what changed.
    kr::TempReference<ilSmartImage> m_seen;
    // The image's table and its count of changes when it was seen, and its
    // bounds (SmartImage::GetChangeCount).
    uint64_t m_seenTable = 0, m_seenChanges = 0;
    ilTile m_seenBounds{0, 0, 0, 0, 0, 1};
    int64_t m_lastMade = 0;
    std::vector<ilTile> m_made;
};
