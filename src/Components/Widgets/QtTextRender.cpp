/*
 * Paints labels and gradient boxes with QPainter on a QImage canvas, then copies the pixels to a
 * separate heap buffer in another byte order. Both drawing methods first call resizeImage, which
 * keeps a canvas that is large enough, with its earlier drawing, or replaces it with a blank one.
 * The canvas always takes the buffer's full size, so one width serves as row length for both.
 * drawFlippedText runs the whole chain: measure, draw, end(), then copy the rows out in reverse.
 */
#include "Widgets/QtTextRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "RasterImage/Image.h"
#include "UICommands/ColorValue.h"
#include "UICommands/Errors.h"
#include "UICommands/OtherValues.h"
#include "UICommands/Rectangle.h"
#include "Widgets/QtConvert.h"

namespace krUI {

QtTextRender::QtTextRender()
    : m_width(0), m_height(0), m_bufferWidth(0), m_bufferHeight(0), m_buffer(nullptr), m_minWidth(0), m_minHeight(0)
{
}

QtTextRender::~QtTextRender()
{
    std::free(m_buffer);
}

void QtTextRender::setMinimumSize(int width, int height)
{
    // The minimum is read only when resizeImage has to build a canvas, so a canvas that is already
    // large enough keeps its size.
    m_minWidth = width;
    m_minHeight = height;
}

QFont QtTextRender::fontFromValue(const FontValue& font)
{
    QFont qfont(IStringToQString(font.getFontName()));
    // A size of zero or less leaves Qt's default point size in place.
    if (font.getFontSize() > 0)
        qfont.setPointSizeF(font.getFontSize());
    qfont.setWeight(font.getBold() ? QFont::Bold : QFont::Normal);
    return qfont;
}

krLinear::Tuple2 QtTextRender::getTextSize(const krString::IString& text, const kr::Reference<FontValue>& font) const
{
    if (text.isEmpty())
        return krLinear::Tuple2(0, 0);
    QFont qfont = font ? fontFromValue(*font) : QFont();
    QRect r = QFontMetrics(qfont).boundingRect(IStringToQString(text));
    // QRect's right() and bottom() are the last pixels inside, hence the + 1: left 2 and right 11
    // give a width of 10.
    return krLinear::Tuple2(r.right() - r.left() + 1, r.bottom() - r.top() + 1);
}

void QtTextRender::resizeImage(int width, int height)
{
    // The null test makes the first call build a canvas even when the size asked for is 0 by 0.
    if (!m_canvas.isNull() && m_width >= width && m_height >= height)
        return;
    int w = std::max(width, m_minWidth);
    int h = std::max(height, m_minHeight);
    if (!(m_buffer && m_bufferWidth >= w && m_bufferHeight >= h)) {
        // The width is rounded up to a multiple of four, so 101 becomes 104. Neither side ever
        // shrinks: a 200 by 20 buffer asked for 101 by 50 becomes 200 by 50, and all the old rows
        // still fit.
        int newWidth = std::max((w + 3) / 4 * 4, m_bufferWidth);
        int newHeight = std::max(h, m_bufferHeight);
        size_t bytes = size_t(newWidth) * size_t(newHeight) * 4;
        // At least one byte is requested, because calloc may return null for zero bytes and that
        // would be taken for a failure.
        auto* grown = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
        // No member has changed yet, so after this throw the old buffer and canvas are still
        // valid.
        if (!grown)
            throw NullError();
        // Rows are copied one by one because the row length may differ between the old and the new
        // buffer.
        for (int y = 0; y < m_bufferHeight && m_buffer; ++y)
            std::memcpy(grown + size_t(y) * newWidth * 4, m_buffer + size_t(y) * m_bufferWidth * 4,
                        size_t(m_bufferWidth) * 4);
        std::free(m_buffer);
        m_buffer = grown;
        m_bufferWidth = newWidth;
        m_bufferHeight = newHeight;
    }
    m_width = m_bufferWidth;
    m_height = m_bufferHeight;
    // The new canvas starts fully transparent and loses what was drawn before. The buffer still
    // holds the old pixels until end() overwrites them.
    m_canvas = QImage(m_width, m_height, QImage::Format_ARGB32);
    m_canvas.fill(0);
}

void QtTextRender::drawRectangle(const Rectangle& rect, double cornerRadius)
{
    resizeImage(static_cast<int>(rect.width()), static_cast<int>(rect.height()));
    QPainter painter(&m_canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    int x0 = static_cast<int>(rect.x());
    int y0 = static_cast<int>(rect.y());
    // Both corners belong to a QRect, so a width of 100 at x 0 spans pixels 0 to 98, which is 99
    // pixels.
    QRect shape(QPoint(x0, y0), QPoint(x0 + static_cast<int>(rect.width()) - 2, y0 + static_cast<int>(rect.height()) - 2));
    // The gradient at 90 degrees runs from the rectangle's top to its
    // bottom at the centre's x.
    double cx = rect.x() + rect.width() / 2;
    QLinearGradient gradient(cx, rect.y(), cx, rect.y() + rect.height());
    gradient.setColorAt(0, QColor(180, 180, 180, 100));
    gradient.setColorAt(1, QColor(250, 250, 250, 100));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // Radii below 3 give square corners; larger ones are cut to whole pixels, so 3.7 is drawn as
    // 3.
    if (cornerRadius < 3) {
        painter.drawRect(shape);
    } else {
        int r = static_cast<int>(cornerRadius);
        painter.drawRoundedRect(shape, r, r, Qt::AbsoluteSize);
    }
}

void QtTextRender::drawText(const Text& text, const Rectangle& rect)
{
    resizeImage(static_cast<int>(rect.width()), static_cast<int>(rect.height()));
    int x0 = static_cast<int>(rect.x());
    int y0 = static_cast<int>(rect.y());
    QRect area(QPoint(x0, y0), QPoint(x0 + static_cast<int>(rect.width()), y0 + static_cast<int>(rect.height())));
    QPainter painter(&m_canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor ink(Qt::black);
    if (text.color) {
        int c[4];
        text.color->evalBytes(c);
        ink = QColor(c[0], c[1], c[2], c[3]);
    }
    painter.setPen(ink);
    if (text.font)
        painter.setFont(fontFromValue(*text.font));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, IStringToQString(text.text));
    painter.setPen(QPen());
}

void QtTextRender::end()
{
    // Before anything has been drawn there is nothing to copy, and the buffer is left as it is.
    if (m_canvas.isNull() || !m_buffer)
        return;
    // Swapped while copying, so the canvas keeps Qt's order and a second
    // label on the same object is not swapped back.
    for (int y = 0; y < m_height; ++y) {
        const uchar* src = m_canvas.constScanLine(y);
        unsigned char* dst = m_buffer + size_t(y) * m_width * 4;
        for (int x = 0; x < m_width; ++x) {
            // ARGB32 pixels lie in memory as blue, green, red, alpha on little-endian machines, so
            // bytes 0 and 2 change places: opaque red goes from 0, 0, 255, 255 to 255, 0, 0, 255.
            dst[4 * x + 0] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x + 0];
            dst[4 * x + 3] = src[4 * x + 3];
        }
    }
}

krImage::Image* QtTextRender::drawFlippedText(const krString::IString& text, kr::Reference<ColorValue> color,
                                              kr::Reference<FontValue> font)
{
    // Filling in the font here makes measuring and drawing use the same one.
    if (!font)
        font = FontValue::create();
    krLinear::Tuple2 size = getTextSize(text, font);
    int w = static_cast<int>(size[0] + 0.5);
    int h = static_cast<int>(size[1] + 0.5);
    Text label{text, font, color};
    drawText(label, Rectangle(krLinear::Point2(0, 0), krLinear::Tuple2(w, h)));
    // The rows below are read from m_buffer, which holds this label only after end().
    end();
    auto* image = new krImage::TypedImage<krImage::Byte4>;
    // The image has the size of the whole canvas, not of the text: a fresh object with a label 101
    // wide yields 104 columns.
    size_t bytes = size_t(m_width) * size_t(m_height) * 4;
    auto* pixels = static_cast<krImage::Byte4*>(std::malloc(bytes ? bytes : 1));
    if (!pixels) {
        delete image;
        throw NullError();
    }
    // Output row y comes from buffer row m_height - 1 - y, so with 20 rows, row 0 is taken from
    // row 19.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(reinterpret_cast<unsigned char*>(pixels) + size_t(y) * m_width * 4,
                    m_buffer + size_t(m_height - 1 - y) * m_width * 4, size_t(m_width) * 4);
    image->setData(pixels, m_width, m_height, true);
    return image;
}

}  // namespace krUI
