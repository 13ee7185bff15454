// What a page owes its pictures at full resolution beyond the damage its
// images hold, and its evaluation a piece at a time: a held warp's owed
// pages, a change a tool left for later, the damage a view has not taken.
// A piece is a few whole 128-pixel pages; while it is evaluated the rest of
// the page's damage is held back off the images and put back after, so
// that the chains and the composites compute the piece alone. Damage held
// back stays the images' own between pieces: whoever evaluates the page
// whole (a save, an export) computes it as before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/Utility/Signal.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

namespace epSupport {
class ReferenceCount;
}
namespace epDC {
class DCGroup;
}

namespace epIllustration {

class Illustration;
class Image;
class TransformWarpOperator;

class DRAWDECK_API PageRefinement : public krRTB::SignalClient {
public:
    // The pages the warp fills as a whole drawing does.
    static constexpr int kPage = 128;
    // A piece's pixels before its cost is known: a few milliseconds of
    // evaluating and composing the painted page's twenty layers on one
    // core. Later pieces are sized by the time the last ones took, from a
    // page to kMostPiecePixels.
    static constexpr int64_t kPiecePixels = int64_t(1) << 16;
    static constexpr int64_t kMostPiecePixels = int64_t(1) << 22;

    // The page's owner, made on first use; none without a page.
    static PageRefinement* of(Illustration* page);
    ~PageRefinement();
    PageRefinement(const PageRefinement&) = delete;
    PageRefinement& operator=(const PageRefinement&) = delete;

    // The image's change over the tiles (canvas rows from the bottom) owed,
    // in place of what was owed of it: damaged a piece at a time.
    void owe(Image* image, std::vector<ilTile> tiles);
    // What is owed of the image goes (its change was made whole).
    void forget(const Image* image);
    // Everything owed: the images' tiles and what held warps owe.
    std::vector<ilTile> owed() const;
    bool owes() const { return !owed().empty(); }

    // The next piece of the areas: whole pages of the first one within the
    // view (when given), else of the first, at most `pixels` of them (a
    // page at least); empty for none.
    static ilTile nextPiece(const std::vector<ilTile>& areas, const ilTile* view,
                            int64_t pixels = kPiecePixels);
    // The parts of each area outside the piece.
    static void takeOut(std::vector<ilTile>& areas, const ilTile& piece);

    // What the pieces of one call work over, gathered once for all of
    // them: the page's images, its groups and the warps that hold their
    // full resolution. Good while the page's items stay as they are, as
    // they do between the pieces of one call (no event comes between).
    struct Gathered {
        std::vector<Image*> images;
        std::vector<epDC::DCGroup*> groups;
        std::vector<TransformWarpOperator*> warps;
    };
    Gathered gather() const;

    // The piece evaluated: what is owed within it damaged, the held warps
    // given it, the page's other damage held back while its groups are
    // evaluated and `evaluated` runs (it evaluates the composites and
    // takes the damage it made), then put back.
    void evaluate(const ilTile& piece, const std::function<void()>& evaluated);
    void evaluate(const ilTile& piece, const std::function<void()>& evaluated, const Gathered& page);
    // `evaluated` run with the damage over the areas held back (what a
    // view owes and refines by pieces), put back after.
    void holdingBack(const std::vector<ilTile>& areas, const std::function<void()>& evaluated);

private:
    PageRefinement() = default;
    void onPageGone(const epSupport::ReferenceCount* gone);
    void onImageGone(const epSupport::ReferenceCount* gone);

    Illustration* m_page = nullptr;
    std::unordered_map<const Image*, std::vector<ilTile>> m_owed;
    // Images in the order their change was owed: pieces follow it.
    std::vector<Image*> m_order;
};

// What a piece costs, learnt from the pieces before it: a part that every
// piece costs whatever its size (its groups and composites walked, its
// stages set up) and a part by its pixels. A piece sized by the time per
// pixel alone stays small where the first part is most of it.
class DRAWDECK_API PieceCost {
public:
    void add(int64_t pixels, double ms);
    bool known() const { return m_weight > 0.0; }
    // About what a piece of the pixels takes.
    double msFor(int64_t pixels) const;
    // The pixels a piece may hold to take about `ms`: the first piece's
    // before any is known, a page at least.
    int64_t pixelsFor(double ms) const;

private:
    void fit(double& fixed, double& perPixel) const;

    // Sums over the pieces, each earlier one weighed less.
    double m_weight = 0.0, m_x = 0.0, m_y = 0.0, m_xx = 0.0, m_xy = 0.0;
};

// When a canvas refines its page: after the release at once, and while the
// button is down once the hand has rested (PageView::refineDue). The time
// is the clock's, in milliseconds: a steady clock unless one is given.
class DRAWDECK_API RefineRest {
public:
    using Clock = std::function<double()>;
    explicit RefineRest(Clock clock = Clock());
    // The hand moved or pressed: the rest starts again.
    void moved();
    bool due(bool buttonDown) const;
    // Milliseconds until it is due; 0 when it is.
    double waitMs(bool buttonDown) const;

private:
    double now() const;

    Clock m_clock;
    double m_moved = 0.0;
};

} // namespace epIllustration
