#include "AddIns/Illustration/DocumentModel/PageRefinement.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

namespace epIllustration {

namespace {

bool refineEmpty(const ilTile& t)
{
    return t.nx <= 0 || t.ny <= 0;
}

ilTile refineMeet(const ilTile& a, const ilTile& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.nx, b.x + b.nx), y1 = std::min(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, std::max(0, x1 - x0), std::max(0, y1 - y0), 1);
}

// What of a lies outside b: the rows below and above b, then the columns
// beside it.
void refineOutside(const ilTile& a, const ilTile& b, std::vector<ilTile>& out)
{
    const ilTile in = refineMeet(a, b);
    if (refineEmpty(in)) {
        if (!refineEmpty(a))
            out.push_back(a);
        return;
    }
    const auto keep = [&out](int x, int y, int nx, int ny) {
        if (nx > 0 && ny > 0)
            out.emplace_back(x, y, 0, nx, ny, 1);
    };
    keep(a.x, a.y, a.nx, in.y - a.y);
    keep(a.x, in.y + in.ny, a.nx, a.y + a.ny - (in.y + in.ny));
    keep(a.x, in.y, in.x - a.x, in.ny);
    keep(in.x + in.nx, in.y, a.x + a.nx - (in.x + in.nx), in.ny);
}

int refineDown(int v)
{
    constexpr int p = PageRefinement::kPage;
    return v >= 0 ? v / p * p : -((-v + p - 1) / p * p);
}

// Each page's owner; one whose page went waits among the gone until the
// next look-up (it is told while its page's signal runs).
std::unordered_map<const void*, std::unique_ptr<PageRefinement>>& refineOwners()
{
    static std::unordered_map<const void*, std::unique_ptr<PageRefinement>> owners;
    return owners;
}

std::vector<std::unique_ptr<PageRefinement>>& refineGone()
{
    static std::vector<std::unique_ptr<PageRefinement>> gone;
    return gone;
}

// Every image of the page's items, each once.
std::vector<Image*> refineImagesOf(RootLayerGroup* root)
{
    std::vector<Image*> out;
    kr::vector<epKernel::Entity*> found;
    std::vector<LayerGroupItem*> items{root};
    for (epKernel::Instance* child : root->getChildren(false, true))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child))
            items.push_back(item);
    for (LayerGroupItem* item : items) {
        found.clear();
        item->getAllMembersOfType(Image::type(), found);
        for (epKernel::Entity* e : found)
            if (Image* image = Image::getAsImage(e); image && std::find(out.begin(), out.end(), image) == out.end())
                out.push_back(image);
    }
    return out;
}

// The warps of the page that hold their full resolution and owe some.
std::vector<TransformWarpOperator*> refineHeldWarps(RootLayerGroup* root)
{
    std::vector<TransformWarpOperator*> out;
    for (epKernel::Instance* child : root->getChildren(false, true))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child))
            if (TransformWarpOperator* op = transformWarpOperatorOf(item);
                op && op->isHoldingFullResolution() && !op->owedTiles().empty())
                out.push_back(op);
    return out;
}

ilTileManager refineManager(const std::vector<ilTile>& tiles)
{
    ilTileManager out;
    for (const ilTile& t : tiles)
        out.appendTile(t);
    return out;
}

// Damage taken off the images while a part of the page is evaluated.
struct RefineHeld {
    Image* image = nullptr;
    std::vector<ilTile> rest;
};

// Each damaged image's damage split by `split` into what stays for the
// evaluation and what is held back; an image with none held back keeps
// its damage as it is.
std::vector<RefineHeld> refineHoldBack(
    const std::vector<Image*>& images,
    const std::function<void(const ilTile&, std::vector<ilTile>&, std::vector<ilTile>&)>& split)
{
    std::vector<RefineHeld> held;
    std::vector<ilTile> kept, rest;
    for (Image* image : images) {
        if (!image->isDamaged())
            continue;
        kept.clear();
        rest.clear();
        for (const ilTileManager* tiles : {&image->getViewableDamageTile(), &image->getExpandedDamageTile()})
            for (const ilTile& t : tiles->getTiles())
                if (!refineEmpty(t))
                    split(t, kept, rest);
        if (rest.empty())
            continue;
        held.push_back({image, rest});
        image->resetDamageTile();
        // Read again, not painted: the image's painter sees no change of
        // its own pixels in it.
        if (!kept.empty())
            image->addReadAgainDamageTile(refineManager(kept));
    }
    return held;
}

void refinePutBack(const std::vector<RefineHeld>& held)
{
    for (const RefineHeld& h : held)
        h.image->addReadAgainDamageTile(refineManager(h.rest));
}

std::vector<epDC::DCGroup*> refineGroupsOf(Illustration* page)
{
    std::vector<epDC::DCGroup*> out;
    kr::vector<epKernel::Entity*> members;
    page->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
            out.push_back(group);
    return out;
}

} // namespace

PageRefinement* PageRefinement::of(Illustration* page)
{
    if (!page)
        return nullptr;
    refineGone().clear();
    std::unique_ptr<PageRefinement>& owner = refineOwners()[page];
    if (!owner) {
        owner.reset(new PageRefinement());
        owner->m_page = page;
        const epSupport::ReferenceCount* base = page;
        base->destructionSignal.connect(owner.get(), &PageRefinement::onPageGone);
    }
    return owner.get();
}

PageRefinement::~PageRefinement() = default;

void PageRefinement::onPageGone(const epSupport::ReferenceCount*)
{
    // A page made later may be given the same address.
    m_owed.clear();
    m_order.clear();
    auto& owners = refineOwners();
    const auto it = owners.find(m_page);
    if (it != owners.end() && it->second.get() == this) {
        refineGone().push_back(std::move(it->second));
        owners.erase(it);
    }
    m_page = nullptr;
}

void PageRefinement::onImageGone(const epSupport::ReferenceCount* gone)
{
    for (auto it = m_order.begin(); it != m_order.end(); ++it)
        if (static_cast<const epSupport::ReferenceCount*>(*it) == gone) {
            m_owed.erase(*it);
            m_order.erase(it);
            return;
        }
}

void PageRefinement::owe(Image* image, std::vector<ilTile> tiles)
{
    if (!image)
        return;
    tiles.erase(std::remove_if(tiles.begin(), tiles.end(), refineEmpty), tiles.end());
    if (tiles.empty()) {
        forget(image);
        return;
    }
    if (m_owed.find(image) == m_owed.end()) {
        m_order.push_back(image);
        const epSupport::ReferenceCount* base = image;
        base->destructionSignal.connect(this, &PageRefinement::onImageGone);
    }
    m_owed[image] = std::move(tiles);
}

void PageRefinement::forget(const Image* image)
{
    const auto it = m_owed.find(image);
    if (it == m_owed.end())
        return;
    m_owed.erase(it);
    m_order.erase(std::find(m_order.begin(), m_order.end(), image));
    const epSupport::ReferenceCount* base = image;
    base->destructionSignal.disconnect(this);
}

std::vector<ilTile> PageRefinement::owed() const
{
    std::vector<ilTile> out;
    for (Image* image : m_order) {
        const std::vector<ilTile>& tiles = m_owed.at(image);
        out.insert(out.end(), tiles.begin(), tiles.end());
    }
    RootLayerGroup* root = m_page ? m_page->getRootLayerGroup() : nullptr;
    if (!root)
        return out;
    for (TransformWarpOperator* op : refineHeldWarps(root))
        for (const ilTile& t : op->owedTiles())
            if (!refineEmpty(t))
                out.push_back(t);
    // Only the page shows: what lies beyond it is drawn whole with the
    // rest of the change once it ends (a hold let go, a preview ended).
    if (const Canvas* canvas = root->getCanvas()) {
        const ilTile page(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1);
        std::vector<ilTile> on;
        for (const ilTile& t : out)
            if (const ilTile in = refineMeet(t, page); !refineEmpty(in))
                on.push_back(in);
        out.swap(on);
    }
    return out;
}

ilTile PageRefinement::nextPiece(const std::vector<ilTile>& areas, const ilTile* view, int64_t pixels)
{
    pixels = std::clamp<int64_t>(pixels, int64_t(kPage) * kPage, kMostPiecePixels);
    ilTile from(0, 0, 0, 0, 0, 1);
    bool inView = false;
    if (view)
        for (const ilTile& t : areas)
            if (const ilTile in = refineMeet(t, *view); !refineEmpty(in)) {
                from = in;
                inView = true;
                break;
            }
    if (refineEmpty(from))
        for (const ilTile& t : areas)
            if (!refineEmpty(t)) {
                from = t;
                break;
            }
    if (refineEmpty(from))
        return ilTile(0, 0, 0, 0, 0, 1);
    // Whole pages of what is owed within a block (within the view while
    // the view is owed).
    const auto owedIn = [&](const ilTile& block) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (const ilTile& t : areas) {
            ilTile in = refineMeet(t, block);
            if (inView)
                in = refineMeet(in, *view);
            if (refineEmpty(in))
                continue;
            x0 = any ? std::min(x0, in.x) : in.x;
            y0 = any ? std::min(y0, in.y) : in.y;
            x1 = any ? std::max(x1, in.x + in.nx) : in.x + in.nx;
            y1 = any ? std::max(y1, in.y + in.ny) : in.y + in.ny;
            any = true;
        }
        if (!any)
            return ilTile(0, 0, 0, 0, 0, 1);
        const int px0 = refineDown(x0), py0 = refineDown(y0);
        return ilTile(px0, py0, 0, refineDown(x1 + kPage - 1) - px0, refineDown(y1 + kPage - 1) - py0, 1);
    };
    // From the page of the first area's corner, the block doubles across
    // and up while what is owed within it fits the pixels: to the side that
    // takes in more of it, on the grid of the block's own size where both
    // take in as much, so that pieces of one size tile an area without
    // slivers and a smaller one fits the grid of a larger. A thin area is
    // taken in a long piece.
    ilTile block(refineDown(from.x), refineDown(from.y), 0, kPage, kPage, 1);
    ilTile piece = owedIn(block);
    const auto size = [](const ilTile& t) { return int64_t(t.nx) * t.ny; };
    for (bool grew = true; grew && std::max(block.nx, block.ny) < (1 << 24);) {
        grew = false;
        for (const bool across : {true, false}) {
            const int side = across ? block.nx : block.ny, at = across ? block.x : block.y;
            ilTile low = block, high = block;
            (across ? low.x : low.y) = at - side;
            (across ? low.nx : low.ny) = 2 * side;
            (across ? high.nx : high.ny) = 2 * side;
            const ilTile fromLow = owedIn(low), fromHigh = owedIn(high);
            const bool lowOnGrid = (at - side) % (2 * side) == 0;
            const bool takeLow = size(fromLow) > size(fromHigh) || (size(fromLow) == size(fromHigh) && lowOnGrid);
            const ilTile& more = takeLow ? fromLow : fromHigh;
            if (size(more) > pixels)
                continue;
            block = takeLow ? low : high;
            grew = grew || size(more) > size(piece);
            piece = more;
        }
    }
    return piece;
}

void PageRefinement::takeOut(std::vector<ilTile>& areas, const ilTile& piece)
{
    std::vector<ilTile> rest;
    for (const ilTile& t : areas)
        refineOutside(t, piece, rest);
    areas.swap(rest);
}

PageRefinement::Gathered PageRefinement::gather() const
{
    Gathered out;
    RootLayerGroup* root = m_page ? m_page->getRootLayerGroup() : nullptr;
    if (!root)
        return out;
    out.images = refineImagesOf(root);
    out.groups = refineGroupsOf(m_page);
    out.warps = refineHeldWarps(root);
    return out;
}

void PageRefinement::evaluate(const ilTile& piece, const std::function<void()>& evaluated)
{
    if (m_page && m_page->getRootLayerGroup() && !refineEmpty(piece))
        evaluate(piece, evaluated, gather());
}

void PageRefinement::evaluate(const ilTile& piece, const std::function<void()>& evaluated, const Gathered& page)
{
    if (!m_page || !m_page->getRootLayerGroup() || refineEmpty(piece))
        return;
    // What was owed within the piece is damaged now.
    for (size_t k = 0; k < m_order.size();) {
        Image* image = m_order[k];
        std::vector<ilTile>& tiles = m_owed[image];
        ilTileManager now;
        for (const ilTile& t : tiles)
            if (const ilTile in = refineMeet(t, piece); !refineEmpty(in))
                now.appendTile(in);
        if (!now.isEmpty())
            image->addDamageTile(now);
        takeOut(tiles, piece);
        if (tiles.empty()) {
            forget(image);
            continue;
        }
        ++k;
    }
    std::vector<TransformWarpOperator*> warps;
    for (TransformWarpOperator* op : page.warps) {
        if (!op->isHoldingFullResolution())
            continue;
        bool within = false;
        for (const ilTile& t : op->owedTiles())
            within = within || !refineEmpty(refineMeet(t, piece));
        if (!within)
            continue;
        op->setFullResolutionPiece(piece);
        op->warpEngineIsDirty();
        warps.push_back(op);
    }
    const std::vector<RefineHeld> held =
        refineHoldBack(page.images, [&](const ilTile& t, std::vector<ilTile>& kept, std::vector<ilTile>& rest) {
            if (const ilTile in = refineMeet(t, piece); !refineEmpty(in))
                kept.push_back(in);
            refineOutside(t, piece, rest);
        });
    for (epDC::DCGroup* group : page.groups)
        group->evaluate(group->getEvaluationContext(nullptr, nullptr));
    if (evaluated)
        evaluated();
    for (TransformWarpOperator* op : warps)
        op->setFullResolutionPiece(ilTile(0, 0, 0, 0, 0, 1));
    refinePutBack(held);
}

void PageRefinement::holdingBack(const std::vector<ilTile>& areas, const std::function<void()>& evaluated)
{
    RootLayerGroup* root = m_page ? m_page->getRootLayerGroup() : nullptr;
    if (!root)
        return;
    std::vector<RefineHeld> held;
    if (!areas.empty())
        held = refineHoldBack(refineImagesOf(root),
                              [&](const ilTile& t, std::vector<ilTile>& kept, std::vector<ilTile>& rest) {
                                  std::vector<ilTile> outside{t};
                                  for (const ilTile& a : areas) {
                                      if (const ilTile in = refineMeet(t, a); !refineEmpty(in))
                                          rest.push_back(in);
                                      takeOut(outside, a);
                                  }
                                  kept.insert(kept.end(), outside.begin(), outside.end());
                              });
    if (evaluated)
        evaluated();
    refinePutBack(held);
}

void PieceCost::add(int64_t pixels, double ms)
{
    if (pixels <= 0 || !(ms >= 0.0))
        return;
    // Each piece before weighs a little less than the one after it: the
    // page's cost moves as the refinement crosses it.
    constexpr double kKeep = 0.8;
    const double x = double(pixels);
    // A piece the machine kept waiting (another program ran, memory was
    // paged in) says little of the next: it counts as a few times what
    // was foreseen at most.
    if (known())
        ms = std::min(ms, 4.0 * msFor(pixels) + 1.0);
    m_weight = kKeep * m_weight + 1.0;
    m_x = kKeep * m_x + x;
    m_y = kKeep * m_y + ms;
    m_xx = kKeep * m_xx + x * x;
    m_xy = kKeep * m_xy + x * ms;
}

void PieceCost::fit(double& fixed, double& perPixel) const
{
    fixed = 0.0;
    perPixel = 0.0;
    if (!known())
        return;
    const double mx = m_x / m_weight, my = m_y / m_weight;
    const double var = m_xx / m_weight - mx * mx, cov = m_xy / m_weight - mx * my;
    // Pieces of one size say nothing of the part each costs: all of the
    // time is taken by the pixels then, which sizes the next piece
    // smaller, never larger, than it may be.
    if (var > 0.01 * mx * mx && cov > 0.0) {
        perPixel = cov / var;
        fixed = std::clamp(my - perPixel * mx, 0.0, my);
        perPixel = (my - fixed) / mx;
    } else {
        perPixel = my / mx;
    }
}

double PieceCost::msFor(int64_t pixels) const
{
    double fixed = 0.0, perPixel = 0.0;
    fit(fixed, perPixel);
    return fixed + perPixel * double(std::max<int64_t>(0, pixels));
}

int64_t PieceCost::pixelsFor(double ms) const
{
    constexpr int64_t kLeast = int64_t(PageRefinement::kPage) * PageRefinement::kPage;
    if (!known())
        return PageRefinement::kPiecePixels;
    double fixed = 0.0, perPixel = 0.0;
    fit(fixed, perPixel);
    if (!(perPixel > 0.0))
        return PageRefinement::kMostPiecePixels;
    const double pixels = (ms - fixed) / perPixel;
    if (!(pixels > double(kLeast)))
        return kLeast;
    return pixels >= double(PageRefinement::kMostPiecePixels) ? PageRefinement::kMostPiecePixels
                                                              : static_cast<int64_t>(pixels);
}

RefineRest::RefineRest(Clock clock) : m_clock(std::move(clock))
{
    m_moved = now();
}

double RefineRest::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RefineRest::moved()
{
    m_moved = now();
}

bool RefineRest::due(bool buttonDown) const
{
    return PageView::refineDue(buttonDown, now() - m_moved);
}

double RefineRest::waitMs(bool buttonDown) const
{
    if (due(buttonDown))
        return 0.0;
    return std::max(0.0, PageView::kRestMs - (now() - m_moved));
}

} // namespace epIllustration
