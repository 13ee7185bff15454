// Every image's reduced levels on a page, kept by one owner for all that
// draw them: the page's views at rest and held, and the tools that hold a
// drag at a level. A level is made the first time it is asked for and then
// kept up from the pages each change damages (a stroke, an undo, an
// effect), never made again whole while its image stays; it goes with its
// image, and all of them with the page. The levels are paged images, their
// pages counted with every other page in the pages' memory.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilSmartImage;
class ReducedLevels;

namespace epSupport {
class ReferenceCount;
}

namespace epIllustration {

class Illustration;
class Image;

class DRAWDECK_API PageLevels : public krRTB::SignalClient {
public:
    // The levels asked for at most.
    static constexpr int kMost = 5;

    // The page's owner, made on first use; none without a page.
    static PageLevels* of(Illustration* page);

    ~PageLevels();
    PageLevels(const PageLevels&) = delete;
    PageLevels& operator=(const PageLevels&) = delete;

    // Level k (1 to kMost) of the image, its pixels given (rows from the
    // bottom), brought up to them with every other level kept of it. Null
    // where it cannot be reduced (a level out of range, pixels of another
    // kind than one or four 8-bit channels).
    ilSmartImage* level(const Image* image, ilSmartImage& pixels, int k);
    // Level k of the image made ahead of its first use, a few rows of its
    // pages a call (ReducedLevels::prepare), so that what will ask for it
    // waits for none of it: true once it is whole (or cannot be made).
    bool prepare(const Image* image, ilSmartImage& pixels, int k, int rows);
    // The levels kept of the image, without bringing them up; null for none.
    const ReducedLevels* keptOf(const Image* image) const;
    // Every level kept of the images brought up to their pixels now: the
    // page calls it with the images its change damaged.
    void keepUp(const std::vector<Image*>& damaged);
    // Images with levels kept.
    size_t images() const { return m_levels.size(); }

    // What one reader saw of a level when it last read it: the level's
    // pages then, shared with it, which tell what changed since.
    struct Seen {
        const ilSmartImage* of = nullptr;
        ilTile bounds{0, 0, 0, 0, 0, 1};
        kr::TempReference<ilSmartImage> pages;
        // The level's table and its count of changes then.
        uint64_t table = 0, changes = 0;
    };
    // The areas of the level changed since the reader last saw it (all of
    // it, and what it covered before, the first time or for another
    // level), and what it saw brought up. False when nothing changed.
    static bool changedSince(ilSmartImage* level, Seen& seen, std::vector<ilTile>* out);

private:
    PageLevels();
    void onImageGone(const epSupport::ReferenceCount* gone);
    ReducedLevels& levelsOf(const Image* image);
    void onPageGone(const epSupport::ReferenceCount* gone);

    std::unordered_map<const Image*, std::unique_ptr<ReducedLevels>> m_levels;
    const void* m_page = nullptr;
};

} // namespace epIllustration
