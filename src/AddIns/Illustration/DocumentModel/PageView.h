// The picture a window shows of a page: its visible layers over the paper's
// colour, times the paper's grain, over white where the page lets light
// through; kept up to date from the page's damage, so that a stroke, an undo
// or a hidden layer redraws only what it changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "drawdeck_export.h"

class ilSmartImage;

namespace epIllustration {

class Illustration;
class LayerGroupItem;

class DRAWDECK_API PageView {
public:
    // An area of the picture, in its own rows (from the top, as a screen's).
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool empty() const { return width <= 0 || height <= 0; }
    };

    // How a view stands to the page: it keeps it drawn (its chains
    // evaluated, its damage taken, the images' levels brought up by the
    // page's owner), or it shares what another view keeps and only reads
    // the page as it stands: no chain evaluated, no damage taken, the
    // owner's levels read as it last brought them up (one it keeps none of
    // made for this view alone). A second look at a page, drawn from its
    // state alone, that leaves the page as it found it.
    enum class Reading { keeps, shares };
    explicit PageView(Illustration* document, Reading reading = Reading::keeps);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    // Brings the picture up to the page and takes the page's damage: only
    // the damaged areas are drawn again, the whole picture when the page's
    // size, its layer stack or its paper changed. Returns what was drawn,
    // with what drawReduced drew ahead of it since the last update; none
    // when nothing changed.
    std::vector<Area> update();
    // The whole picture drawn again from the page.
    std::vector<Area> redrawAll();

    // 0xAARRGGBB, opaque, rows from the top, width() pixels a row; null
    // before the first update.
    const uint32_t* pixels() const;
    int width() const;
    int height() const;

    // The part of the page in view drawn small, while a live operation
    // runs: the page's picture reduced by the given level of halvings (each
    // pixel the rounded mean of those it covers; kept, and made again where
    // the page is drawn again), with the changing item's change laid in:
    // its input given at that level (the pixels its chain starts from,
    // rows from the bottom, as the layers'; a null one leaving it out),
    // its own chain run on it there (its opacity and its effects that read
    // no pixel around their own), through what the layers above it leave
    // and its folders' opacities (its own output as the picture shows it:
    // an output changed since the last update is drawn into the picture
    // first, full size). Where its
    // coverage changes, what it uncovers or covers shows: the items beneath
    // it are read there alone, at full resolution, once while they stay as
    // they are (across operations too). A call after another of the same
    // item, level and area makes again only what its output changed and
    // what the page drew again since, and says where (`changed`). False,
    // with no picture, where the page is not drawn so:
    // before the first update, the paper's grain, or a changing item
    // hidden, blended by another mode than normal, beneath one so blended
    // on its way up, or within a folder so blended or with an effect of its
    // own (its change would depend on what lies beneath), with an effect
    // that reads around its pixel, or its coverage
    // changed over an item beneath it blended by another mode.
    struct Reduced {
        int level = 0;
        // What it shows of the picture, in the picture's pixels (the level's
        // pixels widened 2^level times; it may reach past the page's edge).
        Area area;
        // 0xAARRGGBB, opaque, rows from the top, width pixels a row.
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        // The parts of `area` whose pixels may differ from the last
        // picture's (all of it after a false one, or at another level or
        // area); the rest is as it was.
        std::vector<Area> changed;
    };
    bool drawReduced(const Area& view, int level, const LayerGroupItem* item, ilSmartImage* output);
    // The live operation ended: the held picture goes; the images' levels
    // stay with the page's owner (PageLevels), kept up from each change,
    // and so does the page's picture reduced.
    void dropReduced();
    // The last picture drawReduced made; no pixels after a false one.
    const Reduced& reduced() const;
    // The levels drawReduced draws at most.
    static constexpr int kReducedLevels = 5;

    // Which road drawReduced takes: the page composed at the level (every
    // kind of item, mode and folder, each leaf's own chain run there on
    // its input's level, the changing item's on the input given, its
    // effects' figures scaled to the level; false for an effect that
    // cannot run so), or the reduced picture patched with the item's change
    // as described above. Read once from KR_PAGE_LEVELS ("1": the level's
    // road); the setter returns the road it replaces.
    static bool levelRoad();
    static bool setLevelRoad(bool on);

    // The exact picture owed: the page's damage is taken and drawn, then
    // what the picture and the page owe (an open's composites, a held
    // warp's pages, a change a tool left for later) is evaluated and drawn
    // a piece at a time (PageRefinement::kPiecePixels at most, the chains
    // and composites computing the piece alone), what lies in the view
    // first, until about budgetMs have gone (all of it for none); at least
    // one piece a call, the rest owed to the next. Returns what was drawn.
    std::vector<Area> refine(const Area& view, double budgetMs);
    // As refine, and with the time a call has left once nothing more is
    // owed, the page's owner's work at rest: `ahead` does one step of it
    // (a row of the levels the next press reads, say), true while more
    // remain; steps follow while the time left holds one more of what the
    // last took, at least one a call that refined nothing.
    std::vector<Area> refine(const Area& view, double budgetMs, const std::function<bool()>& ahead);
    bool owes() const;
    // Where the picture is not exact yet: what refine still owes, in the
    // picture's rows.
    std::vector<Area> owed() const;
    // What the last refine did: its pieces, and the pixels it drew from
    // them (the piece's own evaluated, with what its change reached), in
    // all and for its largest piece.
    struct Refined {
        int pieces = 0;
        int64_t pixels = 0, most = 0;
        // The steps of the work at rest done, and whether some may remain
        // (none was asked for once the page was exact, or the last said so).
        int ahead = 0;
        bool aheadLeft = false;
    };
    const Refined& refined() const;
    // Refinement runs after the release, and while the button is down once
    // the hand has rested kRestMs; each call a piece of about kPieceMs.
    static constexpr double kRestMs = 80.0, kPieceMs = 8.0;
    static bool refineDue(bool buttonDown, double restedMs);

    // A page just opened: the first picture is the page composed at the
    // level over the view (its layers' chains evaluated, not the folders'
    // nor the page's composite at full resolution), as reduced() then
    // gives it; the exact picture is all owed to refine. False, with
    // nothing drawn at the level, where drawReduced's level road would
    // draw none.
    bool openAtLevel(const Area& view, int level);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace epIllustration
