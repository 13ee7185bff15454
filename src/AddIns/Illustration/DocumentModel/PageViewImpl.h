// The page view's private part: what it keeps of the page and of its
// pictures, and the work of each of its roads, each defined in a file of
// its own beside PageView.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PageViewLevel.h"
#include "AddIns/Illustration/DocumentModel/PageViewPatchedFrame.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

class ilSmartImage;

namespace epIllustration {

class Illustration;
class Image;
class LayerGroup;
class LayerGroupItem;
class RootLayerGroup;

struct PageView::Impl {
    Illustration* document = nullptr;
    // Reads the page as it stands (PageView::Reading::shares): evaluates
    // no chain, takes no damage, brings up none of the owner's levels.
    bool reads = false;
    PageViewOwnLevels ownLevels;
    PageViewLook look;
    PageViewStack stack;
    bool drawn = false;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Rows of the area being drawn, kept between draws.
    std::vector<uint32_t> shownRows, layerRows, beneathRows, underRows;
    std::vector<uint8_t> changedBlocks;
    // The page's items and their images as last listed, and what says when
    // the list is out of date; a new watch drops the old connections.
    std::vector<LayerGroupItem*> items;
    std::vector<Image*> images;
    std::unique_ptr<PageViewWatch> watch;
    // What the last reduced drawing saw of each layer output's level (the
    // page's owner keeps the levels), and what it made and kept.
    PageViewSeen heldSeen;
    PageViewSmall small;
    PageViewReducedKept kept;
    PageViewBeneath beneath;
    Reduced reduced;
    // Areas drawn for a small picture ahead of the next update, which
    // gives them with its own.
    std::vector<Area> drawnAhead;
    // The page at the level the held pictures are drawn at.
    PageViewLevel levelPage;
    ilTile levelArea{0, 0, 0, 0, 0, 1};
    // What the picture owes the page, canvas rows from the bottom: areas
    // whose composites are not made yet, refined by pieces; and the areas
    // the last take took, to be drawn.
    std::vector<ilTile> owed, taken;
    Refined refined;
    // What the last pieces cost: the next is sized by it to the time left
    // of the call.
    PieceCost pieceCost;
    int64_t lastPiece = 0;

    // The whole picture brought up to the page (PageView.cpp).
    void listImages(RootLayerGroup* root);
    void show(const ilTile& area, int y0, int n, const uint32_t* from);
    void draw(RootLayerGroup* root, const ilTile& area);
    Area shown(const ilTile& area) const;
    std::vector<Area> update(bool whole);
    bool prepare(RootLayerGroup* root, bool whole);
    bool take(bool whole, bool evaluate, bool leavesOnly = false, bool prepared = false);
    std::vector<Area> drawTaken(const ilTile* piece);

    // A held picture drawn small: the page composed at the level
    // (PageViewLevelFrame.cpp).
    bool drawReduced(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* input);
    void dropHeld();
    void showLevel(const ilTile& area, const ilTile& t, ilSmartImage* layers, ilSmartImage* grain, uint32_t colour,
                   const uint32_t* rows = nullptr);
    bool drawLevelFrame(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* input);

    // A held picture drawn small: the page's picture reduced, the changing
    // item's change laid in (PageViewPatchedFrame.cpp).
    void smallDrawn(const ilTile& t);
    void beneathDamaged(const ilTile& t);
    size_t beneathBlockOf(int i, int j) const;
    void makeBeneathBlock(size_t block);
    void makeSmall(int level, const ilTile& area);
    uint32_t smallMean(int x0, int x1, int y0, int y1) const;
    bool levelOf(PageLevels& owner, LayerGroupItem* item, int level, PageViewSeen& now, const ilSmartImage*& out,
                 bool& changed);
    static bool shownItem(const LayerGroupItem* item);
    bool pathTo(LayerGroup* group, const LayerGroupItem* live, std::vector<LayerGroupItem*>& path);
    static void beneathKeyOf(LayerGroupItem* item, std::vector<PageViewBeneath::Item>& key,
                             std::vector<LayerGroupItem*>& items);
    static bool outputOf(LayerGroupItem* item, ilSmartImage*& out);
    bool drawReducedFrame(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* output);

    // A page just opened (PageViewOpen.cpp).
    void evaluateLeaves(LayerGroup* group);

    // The exact picture owed, refined by pieces (PageViewRefinement.cpp).
    std::vector<Area> refine(const ilTile* view, double budgetMs, const std::function<bool()>* ahead);
    double lastAheadMs = 0.0;
};

} // namespace epIllustration
