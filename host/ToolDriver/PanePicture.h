// What the page's window draws of the page on its canvas pane, for a pane
// without a window system: the page's picture kept up to date from the
// page's damage, drawn at the pane's zoom and scroll over the window's
// grey, the whole pane when the view or the picture changed, else only
// the pane pixels the damage covers (each damaged area's box on the pane
// grown by a pixel, for the scaled draw's rounding and, zoomed out, the
// squares of the picture's halvings the damage falls in, which reach less
// than a pane pixel past it). The running tool's
// handles, the stroke's ink, guides and the selection's outline are drawn
// over it by the window and are no part of it.
#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRegion>

#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {
class Illustration;
class LayerGroupItem;
}

namespace krHost {

class ScaledPageLevels;

class PanePicture {
public:
    explicit PanePicture(epIllustration::Illustration* document,
                         epIllustration::PageView::Reading reading = epIllustration::PageView::Reading::keeps);
    ~PanePicture();
    PanePicture(const PanePicture&) = delete;
    PanePicture& operator=(const PanePicture&) = delete;

    // The pane's size in pixels, its pixels a page pixel and where the
    // page's top left is drawn on it (pixels from the pane's top left).
    // A change draws the whole pane at the next draw.
    void setView(int width, int height, double scale, double left, double top);
    // Takes the page's damage and draws what it covers on the pane.
    void draw();
    // The pane as drawn last, rows from the top; null before a draw.
    const QImage& image() const { return m_pane; }
    // The page's picture the pane draws from, one page pixel a pixel.
    const epIllustration::PageView& page() const { return *m_view; }
    double scale() const { return m_scale; }
    double left() const { return m_left; }
    double top() const { return m_top; }
    // How many draws drew the whole pane, and how many a part of it.
    int wholeDraws() const { return m_wholeDraws; }
    int partDraws() const { return m_partDraws; }

    // The page drawn small while a live operation runs, as the window
    // shows it (SessionHost::ReducedShow): the item's output at the level
    // laid in, drawn over the part of the page in view; a null item drops
    // it (with a level below zero, the page view's levels too). False where
    // the page view does not draw so.
    bool showReduced(const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output);
    bool showsReduced() const { return !m_reduced.isNull(); }
    // The level the small picture holds and the part of the page it covers
    // (page pixels, its corner on the level's grid).
    int reducedLevel() const { return m_reducedLevel; }
    const QRect& reducedArea() const { return m_reducedArea; }
    // The pane as a fresh one draws it at the same view, over the same
    // page, with the same item, level and output held: what the window
    // shows follows from the state alone, not from what it drew before.
    // Null where this pane holds no small picture. The fresh pane shares the page's levels and
    // evaluates nothing: asking leaves the page and the drag as they were.
    QImage drawnAfresh() const;

    // A piece of the exact page the page view owes (PageView::refine),
    // what the pane shows first, drawn on the pane; once nothing is owed
    // the small picture an open showed goes. True while more is owed.
    bool refine(double budgetMs);
    // The page just opened shown at the level (PageView::openAtLevel) over
    // the part in view; the exact page follows through refine. False, with
    // the exact page drawn instead, where the page view draws no level.
    bool showOpened(int level);

    // The pane's grey beside the page.
    static QRgb background();
    // A picture of the page (0xAARRGGBB, rows from the top) drawn on a pane
    // of the size at the scale and place, in one draw, as the pane's whole
    // draw draws it.
    static QImage drawnWhole(const std::vector<uint32_t>& pixels, int pageWidth, int pageHeight, int width,
                             int height, double scale, double left, double top);

private:
    // The page's part the pane shows, whole pixels around it.
    epIllustration::PageView::Area inView() const;
    // The picture's areas drawn again: their parts of the pane drawn.
    void drawAreas(const std::vector<epIllustration::PageView::Area>& areas);
    void showLevelPicture();

    epIllustration::Illustration* m_document;
    std::unique_ptr<epIllustration::PageView> m_view;
    bool m_opened = false;
    QImage m_image;
    // The picture's halvings, for drawing it small.
    std::unique_ptr<ScaledPageLevels> m_levels;
    // The small picture shown, its level and what of the page it covers.
    std::vector<uint32_t> m_reducedPixels;
    QImage m_reduced;
    QRect m_reducedArea;
    int m_reducedLevel = 0;
    // What the refinement drew since the small picture was shown: the page
    // shows there, exact.
    QRegion m_refined;
    // What the small picture was drawn from, as given; the output held
    // here, as a tool may let its own go once it is shown.
    const epIllustration::LayerGroupItem* m_reducedItem = nullptr;
    kr::TempReference<ilSmartImage> m_reducedOutput;
    QImage m_pane;
    bool m_whole = true;
    QRegion m_dirty;
    int m_width = 1, m_height = 1;
    double m_scale = 1, m_left = 0, m_top = 0;
    int m_wholeDraws = 0, m_partDraws = 0;
};

} // namespace krHost
