#include "AddIns/Illustration/DocumentModel/PageLevels.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Each page's owner; one whose page went waits, empty, among the gone
// until the next look-up (it is told while its page's signal runs).
std::unordered_map<const void*, std::unique_ptr<PageLevels>>& pageLevelsOwners()
{
    static std::unordered_map<const void*, std::unique_ptr<PageLevels>> owners;
    return owners;
}

std::vector<std::unique_ptr<PageLevels>>& pageLevelsGone()
{
    static std::vector<std::unique_ptr<PageLevels>> gone;
    return gone;
}

ilSmartImage* pageLevelsPixelsOf(Image* image, kr::TempReference<ilWQMImage>& hold)
{
    hold = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    return hold.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(hold.get());
}

} // namespace

PageLevels::PageLevels() = default;

PageLevels::~PageLevels() = default;

PageLevels* PageLevels::of(Illustration* page)
{
    if (!page)
        return nullptr;
    auto& owners = pageLevelsOwners();
    // Owners of pages gone go now, outside their pages' signals.
    pageLevelsGone().clear();
    std::unique_ptr<PageLevels>& owner = owners[page];
    if (!owner) {
        owner.reset(new PageLevels());
        owner->m_page = page;
        const epSupport::ReferenceCount* base = page;
        base->destructionSignal.connect(owner.get(), &PageLevels::onPageGone);
    }
    return owner.get();
}

void PageLevels::onPageGone(const epSupport::ReferenceCount*)
{
    // A page made later may be given the same address: this one is no
    // longer found, and what it kept goes with it.
    m_levels.clear();
    auto& owners = pageLevelsOwners();
    const auto it = owners.find(m_page);
    if (it != owners.end() && it->second.get() == this) {
        pageLevelsGone().push_back(std::move(it->second));
        owners.erase(it);
    }
}

void PageLevels::onImageGone(const epSupport::ReferenceCount* gone)
{
    for (auto it = m_levels.begin(); it != m_levels.end(); ++it)
        if (static_cast<const epSupport::ReferenceCount*>(it->first) == gone) {
            m_levels.erase(it);
            return;
        }
}

ReducedLevels& PageLevels::levelsOf(const Image* image)
{
    std::unique_ptr<ReducedLevels>& levels = m_levels[image];
    if (!levels) {
        levels = std::make_unique<ReducedLevels>(kMost);
        const epSupport::ReferenceCount* base = image;
        base->destructionSignal.connect(this, &PageLevels::onImageGone);
    }
    return *levels;
}

ilSmartImage* PageLevels::level(const Image* image, ilSmartImage& pixels, int k)
{
    if (!image || k < 1 || k > kMost)
        return nullptr;
    ReducedLevels& levels = levelsOf(image);
    return levels.update(pixels, k) ? levels.level(k) : nullptr;
}

bool PageLevels::prepare(const Image* image, ilSmartImage& pixels, int k, int rows)
{
    if (!image || k < 1 || k > kMost)
        return true;
    ReducedLevels& levels = levelsOf(image);
    return levels.keeps(k) || levels.prepare(pixels, k, rows) || !levels.level(k);
}

const ReducedLevels* PageLevels::keptOf(const Image* image) const
{
    const auto it = m_levels.find(image);
    return it == m_levels.end() ? nullptr : it->second.get();
}

void PageLevels::keepUp(const std::vector<Image*>& damaged)
{
    for (Image* image : damaged) {
        const auto it = m_levels.find(image);
        if (it == m_levels.end() || it->second->kept() == 0)
            continue;
        kr::TempReference<ilWQMImage> hold;
        ilSmartImage* pixels = pageLevelsPixelsOf(image, hold);
        // A level made in part is brought up where it is made, and made
        // no further.
        if (pixels)
            it->second->prepare(*pixels, it->second->kept(), 0);
    }
}

bool PageLevels::changedSince(ilSmartImage* level, Seen& seen, std::vector<ilTile>* out)
{
    const ilTile none(0, 0, 0, 0, 0, 1);
    ilTile bounds = level ? level->getBounds() : none;
    // A level asked for nothing that may change it since it was seen is
    // as it was seen.
    const SmartImage* table = level ? level->GetSmartImage() : nullptr;
    if (table && seen.of == level && !seen.pages.isNull() && !level->HaveSeed() &&
        seen.table == table->GetIdentity() && seen.changes == table->GetChangeCount() && seen.bounds == bounds)
        return false;
    ilTileManager differing;
    bool changed = false;
    if (level && seen.of == level && !seen.pages.isNull() && level->DifferingArea(seen.pages.get(), differing)) {
        for (const ilTile& t : differing.getTiles())
            if (t.nx > 0 && t.ny > 0) {
                changed = true;
                if (out)
                    out->push_back(t);
            }
    } else if (level || seen.of) {
        // Another level, or the first look: what it covers, and what the
        // one seen before covered.
        changed = true;
        if (out) {
            for (const ilTile& t : {seen.bounds, bounds})
                if (t.nx > 0 && t.ny > 0)
                    out->push_back(t);
        }
    }
    seen.of = level;
    seen.bounds = bounds;
    seen.pages = nullptr;
    seen.table = table ? table->GetIdentity() : 0;
    seen.changes = table ? table->GetChangeCount() : 0;
    if (level) {
        // Whole pages shared with the level: copying them copies no pixels.
        seen.pages = new ilSmartImage(level->getFill());
        if (bounds.nx > 0 && bounds.ny > 0) {
            SnapOutTile(bounds);
            seen.pages->copyTile3D(bounds.x, bounds.y, 0, bounds.nx, bounds.ny, 1, level, bounds.x, bounds.y, 0);
        }
    }
    return changed;
}

} // namespace epIllustration
