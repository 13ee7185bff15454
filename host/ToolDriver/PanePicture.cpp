/*
 * Keeps a pane-sized image of the page current by repainting the parts that changed. The page view
 * reports areas in page pixels; these are mapped to pane pixels and painted, with an optional
 * small picture laid over the page. A new view or small picture marks the whole pane, and a later
 * drawAreas paints it. The page image borrows the page view's buffer, while the small picture
 * stands on a copy kept here.
 */
#include "PanePicture.h"

#include <algorithm>
#include <cmath>

#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "ScaledPage.h"

namespace krHost {

PanePicture::PanePicture(epIllustration::Illustration* document, epIllustration::PageView::Reading reading)
    : m_document(document), m_view(std::make_unique<epIllustration::PageView>(document, reading)),
      m_levels(std::make_unique<ScaledPageLevels>())
{
}

// Defined here, where ScaledPageLevels is complete, as unique_ptr needs the full type to delete
// it.
PanePicture::~PanePicture() = default;

QRgb PanePicture::background() { return qRgb(96, 96, 96); }

void PanePicture::setView(int width, int height, double scale, double left, double top)
{
    if (width == m_width && height == m_height && scale == m_scale && left == m_left && top == m_top &&
        !m_pane.isNull())
        return;
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    m_scale = scale;
    m_left = left;
    m_top = top;
    m_whole = true;
}

void PanePicture::draw() { drawAreas(m_view->update()); }

// Undoes the placing, left + page pixel * scale, at the pane's edges, rounded outward and kept to
// the page. A width of 100, scale 0.5 and left -20 give page pixels 40 up to 240, or to the page's
// edge. A page scrolled out of sight gives a width or height of zero or less.
epIllustration::PageView::Area PanePicture::inView() const
{
    const int x0 = std::max(0, static_cast<int>(std::floor(-m_left / m_scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor(-m_top / m_scale)));
    const int x1 = std::min(m_view->width(), static_cast<int>(std::ceil((m_width - m_left) / m_scale)));
    const int y1 = std::min(m_view->height(), static_cast<int>(std::ceil((m_height - m_top) / m_scale)));
    epIllustration::PageView::Area view;
    view.x = x0;
    view.y = y0;
    view.width = x1 - x0;
    view.height = y1 - y0;
    return view;
}

bool PanePicture::refine(double budgetMs)
{
    const std::vector<epIllustration::PageView::Area> drawn = m_view->refine(inView(), budgetMs);
    // Noted before the drawing: drawAreas keeps the small picture off m_refined, and would
    // otherwise lay it over the areas just made exact.
    for (const epIllustration::PageView::Area& a : drawn)
        m_refined += QRect(a.x, a.y, a.width, a.height);
    drawAreas(drawn);
    const bool owes = m_view->owes();
    if (!owes && m_opened) {
        m_opened = false;
        // Level 0, not one below zero, so dropReduced is not called on the page view. This only
        // marks the pane whole; the draw after it paints.
        showReduced(nullptr, 0, nullptr);
        draw();
    }
    return owes;
}

bool PanePicture::showOpened(int level)
{
    // The pane's part of the page, before the page view knows the page's
    // size: the level's composition keeps to the page.
    epIllustration::PageView::Area view;
    view.x = std::max(0, static_cast<int>(std::floor(-m_left / m_scale)));
    view.y = std::max(0, static_cast<int>(std::floor(-m_top / m_scale)));
    view.width = std::max(1, static_cast<int>(std::ceil((m_width - m_left) / m_scale)) - view.x);
    view.height = std::max(1, static_cast<int>(std::ceil((m_height - m_top) / m_scale)) - view.y);
    const bool shown = m_view->openAtLevel(view, level);
    const epIllustration::PageView::Area page{0, 0, m_view->width(), m_view->height()};
    if (!shown) {
        // The exact page at once.
        while (m_view->owes())
            drawAreas(m_view->refine(page, 0.0));
        drawAreas({page});
        return false;
    }
    // The picture as it stands, all of it owed, and over it the level.
    drawAreas({page});
    // Has to follow the drawAreas that sets up the page image. It marks the whole pane, so the
    // empty list below still paints.
    showLevelPicture();
    m_opened = true;
    drawAreas({});
    return true;
}

void PanePicture::drawAreas(const std::vector<epIllustration::PageView::Area>& areas)
{
    const int w = m_view->width(), h = m_view->height();
    if (!areas.empty()) {
        // The image wraps the page view's buffer without copying, so pixels changed in place show
        // through it. A new size or address means wrapping again and discarding the halvings.
        if (m_image.width() != w || m_image.height() != h ||
            m_image.constBits() != reinterpret_cast<const uchar*>(m_view->pixels())) {
            m_image = QImage(reinterpret_cast<const uchar*>(m_view->pixels()), w, h, w * 4,
                             QImage::Format_ARGB32_Premultiplied);
            m_whole = true;
            m_levels->reset();
        } else {
            for (const epIllustration::PageView::Area& a : areas) {
                m_levels->damage(QRect(a.x, a.y, a.width, a.height));
                const QRectF shown(m_left + a.x * m_scale, m_top + a.y * m_scale, a.width * m_scale,
                                   a.height * m_scale);
                // An area at x 10, 4 wide, at scale 0.5 and left 3 covers pane columns 8 and 9,
                // grown to 7 to 10.
                m_dirty += shown.toAlignedRect().adjusted(-1, -1, 1, 1);
            }
        }
    }
    if (m_pane.width() != m_width || m_pane.height() != m_height) {
        m_pane = QImage(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
        m_pane.fill(Qt::black);
        m_whole = true;
    }
    // Without a page image the marks stay set, so the first draw that has one paints the whole
    // pane.
    if (m_image.isNull() || (!m_whole && m_dirty.isEmpty()))
        return;
    // As the window's canvas draws it: the page scaled and placed over the
    // grey, the small picture over it.
    const std::vector<QRect> parts =
        m_whole ? std::vector<QRect>{m_pane.rect()} : std::vector<QRect>(m_dirty.begin(), m_dirty.end());
    // The small picture only where the page was not refined since it was
    // shown.
    const QRegion refined = m_reduced.isNull() ? QRegion() : scaledPageCovered(m_refined, m_scale, m_left, m_top);
    // The small picture goes over the page except on pane pixels wholly inside refined areas. One
    // at x 1, 3 wide, at scale 0.5 and left 0 spans 0.5 to 2, so it frees column 1 alone.
    for (const QRect& r : parts) {
        drawScaledPage(m_pane, m_image, m_scale, m_left, m_top, r, background(), m_levels.get());
        if (!m_reduced.isNull())
            for (const QRect& in : QRegion(r) - refined)
                drawScaledLevel(m_pane, m_reduced, m_reducedLevel, m_reducedArea.topLeft(), m_image.size(), m_scale,
                                m_left, m_top, in);
    }
    ++(m_whole ? m_wholeDraws : m_partDraws);
    m_whole = false;
    m_dirty = QRegion();
}

bool PanePicture::showReduced(const epIllustration::LayerGroupItem* item, int level, ilSmartImage* output)
{
    if (!item && level < 0)
        m_view->dropReduced();
    // An item given before there is a page image ends here too: the old picture is dropped and the
    // result is false, while a plain drop gives true.
    if (!item || m_image.isNull()) {
        if (!m_reduced.isNull())
            m_whole = true;
        m_reduced = QImage();
        m_reducedPixels.clear();
        m_reducedItem = nullptr;
        m_reducedOutput = nullptr;
        return !item;
    }
    const epIllustration::PageView::Area view = inView();
    if (view.empty() || !m_view->drawReduced(view, level, item, output)) {
        showReduced(nullptr, 0, nullptr);
        return false;
    }
    showLevelPicture();
    m_reducedItem = item;
    m_reducedOutput = output;
    return true;
}

QImage PanePicture::drawnAfresh() const
{
    if (m_reduced.isNull() || !m_reducedItem)
        return QImage();
    PanePicture fresh(m_document, epIllustration::PageView::Reading::shares);
    fresh.setView(m_width, m_height, m_scale, m_left, m_top);
    // Needed first: showReduced refuses an item until a draw has set up the page image.
    fresh.draw();
    if (!fresh.showReduced(m_reducedItem, m_reducedLevel, m_reducedOutput.get()))
        return QImage();
    fresh.drawAreas({});
    return fresh.m_pane;
}

void PanePicture::showLevelPicture()
{
    const epIllustration::PageView::Reduced& r = m_view->reduced();
    m_reducedPixels = r.pixels;
    m_reduced = QImage(reinterpret_cast<const uchar*>(m_reducedPixels.data()), r.width, r.height, r.width * 4,
                       QImage::Format_ARGB32_Premultiplied);
    m_reducedArea = QRect(r.area.x, r.area.y, r.area.width, r.area.height);
    m_reducedLevel = r.level;
    m_refined = QRegion();
    m_whole = true;
}

QImage PanePicture::drawnWhole(const std::vector<uint32_t>& pixels, int pageWidth, int pageHeight, int width,
                               int height, double scale, double left, double top)
{
    QImage pane(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    pane.fill(Qt::black);
    // The wrap below relies on the sizes given, so a buffer of another length is left unread and
    // the pane stays black.
    if (pixels.size() != size_t(pageWidth) * size_t(pageHeight) || pixels.empty())
        return pane;
    const QImage page(reinterpret_cast<const uchar*>(pixels.data()), pageWidth, pageHeight, pageWidth * 4,
                      QImage::Format_ARGB32_Premultiplied);
    ScaledPageLevels levels;
    drawScaledPage(pane, page, scale, left, top, pane.rect(), background(), &levels);
    return pane;
}

} // namespace krHost
