#include "LevelsAhead.h"

#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "SessionTools.h"

namespace krHost {

namespace {

// Rows of level pages made a call: a few milliseconds each.
constexpr int kAheadRows = 1;

struct AheadImage {
    epIllustration::Image* image = nullptr;
    kr::TempReference<ilWQMImage> pixels;
    ilSmartImage* smart = nullptr;
};

struct Ahead {
    int level = 0;
    std::vector<AheadImage> images;
};

void aheadAdd(epIllustration::Image* image, Ahead& ahead)
{
    if (!image)
        return;
    for (const AheadImage& a : ahead.images)
        if (a.image == image)
            return;
    AheadImage a;
    a.image = image;
    a.pixels = image->getWQMImage(false);
    a.smart = a.pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(a.pixels.get());
    // What cannot be reduced is not waited for.
    if (a.smart && ReducedLevels::reducible(*a.smart))
        ahead.images.push_back(std::move(a));
}

// What the page composed at a level reads of each item in the folder but
// the active one, as it reads them: a folder it composes there (no effect
// on it) item by item; a layer whose chain it runs there (an opacity, or
// effects that run at a level) from the chain's input, unless hidden; any
// other from its output.
void aheadShown(epIllustration::LayerGroup* folder, const epIllustration::LayerGroupItem* active, Ahead& ahead)
{
    for (epKernel::Instance* child : folder->getChildren(false, false)) {
        epIllustration::LayerGroupItem* item = epIllustration::LayerGroupItem::getLayerGroupItem(child);
        if (!item || item == active)
            continue;
        epIllustration::EffectOperator* effects = item->getEffectOperator();
        const kr::vector<epIllustration::EffectFilter*> filters =
            effects ? effects->getEnabledFilters() : kr::vector<epIllustration::EffectFilter*>();
        epIllustration::LayerGroup* inner = epIllustration::LayerGroup::getAsLayerGroup(item);
        if (inner && !inner->isFrisket() && filters.empty()) {
            aheadShown(inner, active, ahead);
            continue;
        }
        bool runs = item->getOpacity() < 0.998 || !filters.empty();
        for (epIllustration::EffectFilter* f : filters)
            runs = runs && f->runsAtLevel();
        kr::vector<epIllustration::Image*> inputs;
        if (runs && effects)
            effects->getInputImages(inputs);
        if (runs && inputs.size() == 1) {
            if (item->getVisibility())
                aheadAdd(inputs[0], ahead);
            continue;
        }
        aheadAdd(item->getOutputImage(), ahead);
    }
}

// The level and the images; false where nothing is to be made now.
bool aheadOf(epIllustration::Illustration* page, const SessionHost& host, Ahead& ahead)
{
    if (!page || host.buttonDown() || !host.showsReduced())
        return false;
    // The exact page comes first.
    const epIllustration::PageRefinement* refinement = epIllustration::PageRefinement::of(page);
    if (refinement && refinement->owes())
        return false;
    ahead.level = host.reducedLevel({}, page);
    epIllustration::RootLayerGroup* root = page->getRootLayerGroup();
    if (ahead.level < 1 || !root)
        return false;
    epIllustration::LayerGroupItem* active =
        root->getActiveLayer() ? epIllustration::LayerGroupItem::getLayerGroupItem(root->getActiveLayer()) : nullptr;
    epIllustration::PaintLayer* paint =
        root->getActiveLayer() ? epIllustration::PaintLayer::getPaintLayer(root->getActiveLayer()) : nullptr;
    aheadAdd(paint ? paint->getPaintImg() : nullptr, ahead);
    if (epIllustration::PageView::levelRoad()) {
        aheadShown(root, active, ahead);
        // The paper's grain, where it is held in pages.
        epIllustration::BackgroundLayer* paper = root->getBackgroundLayer();
        if (paper && paper->getVisibility() && paper->getTextureType() != 0)
            aheadAdd(paper->getBackgroundTexture(), ahead);
    }
    return !ahead.images.empty();
}

// The first image not yet made at the level; null for none, or where
// nothing is to be made now.
const AheadImage* aheadNext(epIllustration::Illustration* page, const SessionHost& host, Ahead& ahead,
                            epIllustration::PageLevels*& levels)
{
    levels = epIllustration::PageLevels::of(page);
    if (!levels || !aheadOf(page, host, ahead))
        return nullptr;
    for (const AheadImage& a : ahead.images) {
        const ReducedLevels* kept = levels->keptOf(a.image);
        if (!(kept && kept->keeps(ahead.level)))
            return &a;
    }
    return nullptr;
}

} // namespace

bool levelsAheadBehind(epIllustration::Illustration* page, const SessionHost& host)
{
    Ahead ahead;
    epIllustration::PageLevels* levels = nullptr;
    return aheadNext(page, host, ahead, levels) != nullptr;
}

bool levelsAheadCatchUp(epIllustration::Illustration* page, const SessionHost& host)
{
    Ahead ahead;
    epIllustration::PageLevels* levels = nullptr;
    const AheadImage* next = aheadNext(page, host, ahead, levels);
    if (!next)
        return false;
    // One piece a call, of the first image not yet made (the active
    // layer's pixels first).
    levels->prepare(next->image, *next->smart, ahead.level, kAheadRows);
    return levelsAheadBehind(page, host);
}

} // namespace krHost
