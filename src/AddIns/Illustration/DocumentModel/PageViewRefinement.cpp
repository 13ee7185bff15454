#include "AddIns/Illustration/DocumentModel/PageViewImpl.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PageViewPatchedFrame.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

namespace epIllustration {

// What the picture owes, and what the page owes its pictures beyond its
// damage (a held warp's pages, a change left for later), piece by
// piece, what lies in the view first, until about budgetMs have gone
// (all of it for none); at least one piece a call.
std::vector<PageView::Area> PageView::Impl::refine(const ilTile* view, double budgetMs,
                                                   const std::function<bool()>* ahead)
{
    refined = Refined();
    std::vector<Area> out;
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    PageRefinement* refinement = PageRefinement::of(document);
    if (!root || !root->getCanvas() || !refinement || reads)
        return out;
    // The page's change is owed too, evaluated by the same pieces: the
    // whole picture where its look, stack or chains changed. Its
    // damage is taken when a refinement starts, not while one runs:
    // a chain that damages its output anew at every evaluation would
    // keep it running for ever; an update draws what comes meanwhile.
    const bool starting = owed.empty();
    if (prepare(root, false)) {
        owed.assign(1, ilTile(0, 0, 0, width, height, 1));
        beneath = PageViewBeneath();
        kept.framed = false;
        drawn = true;
    } else if (starting) {
        // Damage held back for owed pieces is owed already: only what
        // lies beyond them is new.
        std::vector<ilTile> more;
        pageViewDamageOf(images, width, height, more);
        for (const ilTile& t : owed)
            PageRefinement::takeOut(more, t);
        pageViewMerge(more);
        owed.insert(owed.end(), more.begin(), more.end());
    }
    const auto start = std::chrono::steady_clock::now();
    const auto spent = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // Gathered once for the call: what is owed, the page's images,
    // groups and held warps; no event comes between its pieces.
    std::vector<ilTile> all = owed;
    const std::vector<ilTile> more = refinement->owed();
    all.insert(all.end(), more.begin(), more.end());
    const PageRefinement::Gathered page = refinement->gather();
    for (;;) {
        // As large as the time left holds, by what the last pieces
        // cost; the first of a page's at the piece's first size.
        // A piece grows at most fourfold on the last: what a cheap
        // change cost says little of the next.
        int64_t size = PageRefinement::kPiecePixels;
        if (pieceCost.known())
            size = budgetMs > 0.0 ? pieceCost.pixelsFor(budgetMs - spent()) : PageRefinement::kMostPiecePixels;
        if (lastPiece > 0)
            size = std::min(size, 4 * lastPiece);
        const ilTile piece = PageRefinement::nextPiece(all, view, size);
        if (piece.nx <= 0 || piece.ny <= 0)
            break;
        const double before = spent();
        int64_t pixels = 0;
        refinement->evaluate(
            piece,
            [&] {
                if (!take(false, true, false, true))
                    return;
                for (const Area& a : drawTaken(&piece)) {
                    pixels += static_cast<int64_t>(a.width) * a.height;
                    out.push_back(a);
                }
            },
            page);
        PageRefinement::takeOut(owed, piece);
        PageRefinement::takeOut(all, piece);

        lastPiece = int64_t(piece.nx) * piece.ny;
        pieceCost.add(lastPiece, spent() - before);
        ++refined.pieces;
        refined.pixels += pixels;
        refined.most = std::max(refined.most, pixels);
        // No piece begun that the time left cannot hold a page of.
        constexpr int64_t kPagePixels = int64_t(PageRefinement::kPage) * PageRefinement::kPage;
        if (budgetMs > 0.0 && budgetMs - spent() < pieceCost.msFor(kPagePixels))
            break;
    }
    // The exact page first; the work at rest in the time it leaves.
    const bool owing = !all.empty() && !PageRefinement::nextPiece(all, nullptr, 0).empty();
    if (!ahead || !*ahead || owing)
        return out;
    // Left until a step says none remain.
    refined.aheadLeft = true;
    for (;;) {
        if (refined.pieces + refined.ahead > 0 && budgetMs > 0.0 && budgetMs - spent() < lastAheadMs)
            break;
        const double before = spent();
        refined.aheadLeft = (*ahead)();
        ++refined.ahead;
        lastAheadMs = spent() - before;
        if (!refined.aheadLeft)
            break;
    }
    return out;
}

std::vector<PageView::Area> PageView::refine(const Area& view, double budgetMs)
{
    return refine(view, budgetMs, std::function<bool()>());
}

std::vector<PageView::Area> PageView::refine(const Area& view, double budgetMs, const std::function<bool()>& ahead)
{
    const int h = m_impl->height;
    const ilTile inView(view.x, h - (view.y + view.height), 0, view.width, view.height, 1);
    return m_impl->refine(view.empty() ? nullptr : &inView, budgetMs, &ahead);
}

bool PageView::owes() const
{
    if (!m_impl->owed.empty())
        return true;
    PageRefinement* refinement = PageRefinement::of(m_impl->document);
    return refinement && refinement->owes();
}

std::vector<PageView::Area> PageView::owed() const
{
    std::vector<ilTile> all = m_impl->owed;
    if (PageRefinement* refinement = PageRefinement::of(m_impl->document)) {
        const std::vector<ilTile> more = refinement->owed();
        all.insert(all.end(), more.begin(), more.end());
    }
    const ilTile page(0, 0, 0, m_impl->width, m_impl->height, 1);
    std::vector<Area> out;
    for (const ilTile& t : all)
        if (const ilTile in(t, page); in.nx > 0 && in.ny > 0)
            out.push_back(m_impl->shown(in));
    return out;
}

const PageView::Refined& PageView::refined() const
{
    return m_impl->refined;
}

bool PageView::refineDue(bool buttonDown, double restedMs)
{
    return !buttonDown || restedMs >= kRestMs;
}

} // namespace epIllustration
