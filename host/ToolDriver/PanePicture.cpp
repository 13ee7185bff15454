#include "PanePicture.h"

#include <algorithm>

#include <QPainter>

#include "AddIns/Illustration/DocumentModel/PageView.h"

namespace krHost {

namespace {

// The page's picture on the pane: the grey, then the page scaled and
// placed, as the window's canvas draws it.
void panePaint(QPainter& p, const QImage& page, const QRect& pane, double scale, double left, double top)
{
    p.fillRect(pane, QColor(qRed(PanePicture::background()), qGreen(PanePicture::background()),
                            qBlue(PanePicture::background())));
    p.translate(left, top);
    p.scale(scale, scale);
    p.drawImage(0, 0, page);
    p.resetTransform();
}

} // namespace

PanePicture::PanePicture(epIllustration::Illustration* document)
    : m_view(std::make_unique<epIllustration::PageView>(document))
{
}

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

void PanePicture::draw()
{
    const std::vector<epIllustration::PageView::Area> areas = m_view->update();
    const int w = m_view->width(), h = m_view->height();
    if (!areas.empty()) {
        if (m_image.width() != w || m_image.height() != h ||
            m_image.constBits() != reinterpret_cast<const uchar*>(m_view->pixels())) {
            m_image = QImage(reinterpret_cast<const uchar*>(m_view->pixels()), w, h, w * 4,
                             QImage::Format_ARGB32_Premultiplied);
            m_whole = true;
        } else {
            for (const epIllustration::PageView::Area& a : areas) {
                const QRectF shown(m_left + a.x * m_scale, m_top + a.y * m_scale, a.width * m_scale,
                                   a.height * m_scale);
                m_dirty += shown.toAlignedRect().adjusted(-1, -1, 1, 1);
            }
        }
    }
    if (m_pane.width() != m_width || m_pane.height() != m_height) {
        m_pane = QImage(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
        m_pane.fill(Qt::black);
        m_whole = true;
    }
    if (m_image.isNull() || (!m_whole && m_dirty.isEmpty()))
        return;
    QPainter p(&m_pane);
    if (!m_whole)
        p.setClipRegion(m_dirty);
    panePaint(p, m_image, m_pane.rect(), m_scale, m_left, m_top);
    ++(m_whole ? m_wholeDraws : m_partDraws);
    m_whole = false;
    m_dirty = QRegion();
}

QImage PanePicture::drawnWhole(const std::vector<uint32_t>& pixels, int pageWidth, int pageHeight, int width,
                               int height, double scale, double left, double top)
{
    QImage pane(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    pane.fill(Qt::black);
    if (pixels.size() != size_t(pageWidth) * size_t(pageHeight) || pixels.empty())
        return pane;
    const QImage page(reinterpret_cast<const uchar*>(pixels.data()), pageWidth, pageHeight, pageWidth * 4,
                      QImage::Format_ARGB32_Premultiplied);
    QPainter p(&pane);
    panePaint(p, page, pane.rect(), scale, left, top);
    return pane;
}

} // namespace krHost
