#include "AddIns/Illustration/DocumentModel/PageView.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageViewImpl.h"
#include "AddIns/Illustration/DocumentModel/PageViewPatchedFrame.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/Utility/Signal.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

static_assert(PageLevels::kMost == PageView::kReducedLevels, "the view draws every level the page keeps");

void PageView::Impl::listImages(RootLayerGroup* root)
{
    std::vector<LayerGroupItem*> now;
    pageViewItemsOf(root, now);
    if (watch && !watch->stale && now == items)
        return;
    watch = std::make_unique<PageViewWatch>();
    for (LayerGroupItem* item : now) {
        item->getSignal().connect(watch.get(), &PageViewWatch::onModified);
        const epSupport::ReferenceCount* base = item;
        base->destructionSignal.connect(watch.get(), &PageViewWatch::onDestroyed);
    }
    watch->stale = false;
    items = std::move(now);
    images.clear();
    pageViewImagesOf(items, images);
}

// The area (canvas rows, from the bottom) drawn as the page shows it.
// The rows y0 to y0 + n of the area, premultiplied with red in the low
// byte, into the picture: over white where the page lets it through,
// its rows counted from the bottom, the picture's from the top.
void PageView::Impl::show(const ilTile& area, int y0, int n, const uint32_t* from)
{
    for (int j = 0; j < n; ++j, from += area.nx) {
        uint32_t* line = pixels.data() + static_cast<size_t>(height - 1 - (y0 + j)) * static_cast<size_t>(width) +
                         static_cast<size_t>(area.x);
        pageViewOverWhiteRow(line, from, area.nx);
    }
}

// The area (canvas rows, from the bottom) drawn as the page shows it:
// the layers' kept composite over the paper's colour, times the paper's
// grain.
void PageView::Impl::draw(RootLayerGroup* root, const ilTile& area)
{
    const uint32_t colour = root->paperColour();
    Image* output = root->getOutputImage();
    kr::TempReference<ilWQMImage> layers = output ? output->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    BackgroundLayer* paper = root->getBackgroundLayer();
    Image* texture =
        paper && paper->getVisibility() && paper->getTextureType() != 0 ? paper->getBackgroundTexture() : nullptr;
    kr::TempReference<ilWQMImage> grain = texture ? texture->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // A band of rows at a time keeps the buffers small on a large page.
    const int band = std::max(1, (1 << 18) / std::max(1, area.nx));
    if (grain.isNull()) {
        // The layers over the paper row by row, by the rule the paint
        // operations blend them with, without an image between.
        for (int y0 = area.y; y0 < area.y + area.ny; y0 += band) {
            const int n = std::min(band, area.y + area.ny - y0);
            const size_t count = static_cast<size_t>(area.nx) * static_cast<size_t>(n);
            shownRows.assign(count, colour);
            if (!layers.isNull()) {
                layerRows.assign(count, 0u);
                layers->getTile(area.x, y0, area.nx, n, layerRows.data());
                blendSimdOverRow(shownRows.data(), layerRows.data(), static_cast<int>(count), 0xffffffffu, true);
            }
            show(area, y0, n, shownRows.data());
        }
        return;
    }
    uint32_t solid = colour;
    kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &solid)));
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
        if (!layers.isNull()) {
            painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
            painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(layers.get()),
                               area.x, area.y, nullptr, 1.0f, 1.0f);
        }
        painter->blend_func(BlendState::BlendZero, BlendState::BlendMultiply);
        painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(grain.get()), area.x,
                           area.y, nullptr, 1.0f, 1.0f);
    }
    for (int y0 = area.y; y0 < area.y + area.ny; y0 += band) {
        const int n = std::min(band, area.y + area.ny - y0);
        shownRows.assign(static_cast<size_t>(area.nx) * static_cast<size_t>(n), 0u);
        composite->getTile(area.x, y0, area.nx, n, shownRows.data());
        show(area, y0, n, shownRows.data());
    }
}

PageView::Area PageView::Impl::shown(const ilTile& area) const
{
    Area out;
    out.x = area.x;
    out.y = height - (area.y + area.ny);
    out.width = area.nx;
    out.height = area.ny;
    return out;
}

// The page's damage taken and drawn; what the picture owes the
// refinement (an open's composites not made yet) is held back for its
// pieces, so that no update composes it whole.
std::vector<PageView::Area> PageView::Impl::update(bool whole)
{
    std::vector<Area> out;
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas())
        return out;
    // A change of the whole picture is drawn whole at once.
    whole = prepare(root, whole);
    const auto now = [&] {
        if (take(whole, true, false, true))
            out = drawTaken(nullptr);
    };
    PageRefinement* refinement = PageRefinement::of(document);
    if (!whole && !reads && refinement && !owed.empty())
        refinement->holdingBack(owed, now);
    else
        now();
    return out;
}

// The picture brought up to the page's look, its stack and its
// chains' area; true where all of it is to be drawn again (the chains'
// outputs then damaged whole).
bool PageView::Impl::prepare(RootLayerGroup* root, bool whole)
{
    PageViewLook now = pageViewLookOf(root);
    listImages(root);
    if (!drawn || !(now == look))
        whole = true;
    look = std::move(now);
    if (whole && (width != look.width || height != look.height)) {
        width = look.width;
        height = look.height;
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xffffffffu);
    }
    // Every item below the root, deepest first.
    const kr::vector<epKernel::Instance*> children = root->getChildren(false, true);
    PageViewStack stack = pageViewStackOf(children);
    const bool restacked = !(stack == this->stack);
    this->stack = std::move(stack);
    return (!reads && pageViewKeepChains(root, children, width, height, whole || restacked)) || restacked || whole;
}

// The page's damage taken into what is to be drawn (taken), its
// chains evaluated over it (the leaves' alone with leavesOnly, the
// folders' and the page's composites left to the next take). False
// without a page.
bool PageView::Impl::take(bool whole, bool evaluate, bool leavesOnly, bool prepared)
{
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas())
        return false;
    if (!prepared)
        whole = prepare(root, whole);
    // What the page's sources say changed, then what their evaluation
    // carried to the outputs (an effect's reach among it).
    std::vector<ilTile> areas;
    if (!whole)
        pageViewDamageOf(images, width, height, areas);
    // Hidden items too: the damage of every image is taken below, and
    // a chain that took none would keep no pixels to show or export.
    if (evaluate && !reads && (whole || !areas.empty())) {
        if (leavesOnly)
            evaluateLeaves(root);
        else
            root->forceImmediateRender(true, true);
    }
    if (whole) {
        areas.assign(1, ilTile(0, 0, 0, width, height, 1));
        // What lies beneath a changing item is laid afresh.
        beneath = PageViewBeneath();
        kept.framed = false;
    } else {
        pageViewDamageOf(images, width, height, areas);
        if (!beneath.made.empty()) {
            std::vector<ilTile> under;
            pageViewDamageOf(beneath.images, width, height, under);
            for (const ilTile& t : under)
                beneathDamaged(t);
        }
    }
    pageViewMerge(areas);
    if (whole)
        owed.clear();
    taken.clear();
    for (const ilTile& area : areas)
        if (area.nx > 0 && area.ny > 0)
            taken.push_back(area);
    // The images' levels kept up from what this change damaged, so that
    // the next held frame finds them made.
    if (PageLevels* owner = reads ? nullptr : PageLevels::of(document); owner && owner->images() > 0) {
        std::vector<Image*> damaged;
        for (Image* image : images)
            if (image->isDamaged())
                damaged.push_back(image);
        owner->keepUp(damaged);
    }
    // Taken: the next change's damage starts afresh, the damage the
    // evaluation left on the layers' outputs with it. Where only the
    // leaves were evaluated, the damage stays for the composites.
    if (!leavesOnly && !reads)
        for (Image* image : images)
            image->resetDamageTile();
    drawn = true;
    return true;
}

// Draws what the last take took, and what the picture owed within the
// piece it was evaluated over.
std::vector<PageView::Area> PageView::Impl::drawTaken(const ilTile* piece)
{
    std::vector<Area> drawnAreas;
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root)
        return drawnAreas;
    std::vector<ilTile> areas = std::move(taken);
    taken.clear();
    if (piece)
        for (const ilTile& t : owed)
            if (const ilTile in(t, *piece); in.nx > 0 && in.ny > 0)
                areas.push_back(in);
    pageViewMerge(areas);
    for (const ilTile& area : areas) {
        draw(root, area);
        smallDrawn(area);
        drawnAreas.push_back(shown(area));
    }
    return drawnAreas;
}

PageView::PageView(Illustration* document, Reading reading) : m_impl(std::make_unique<Impl>())
{
    m_impl->document = document;
    m_impl->reads = reading == Reading::shares;
    if (m_impl->reads)
        m_impl->levelPage.own = &m_impl->ownLevels;
}

PageView::~PageView() = default;

std::vector<PageView::Area> PageView::update()
{
    std::vector<Area> areas = std::move(m_impl->drawnAhead);
    m_impl->drawnAhead.clear();
    const std::vector<Area> now = m_impl->update(false);
    areas.insert(areas.end(), now.begin(), now.end());
    return areas;
}

std::vector<PageView::Area> PageView::redrawAll()
{
    m_impl->drawnAhead.clear();
    return m_impl->update(true);
}

const uint32_t* PageView::pixels() const
{
    return m_impl->pixels.empty() ? nullptr : m_impl->pixels.data();
}

int PageView::width() const
{
    return m_impl->width;
}

int PageView::height() const
{
    return m_impl->height;
}

} // namespace epIllustration
