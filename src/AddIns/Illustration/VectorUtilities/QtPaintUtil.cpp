/*
 * Builds Qt fonts, rectangles and colours from the illustration's records and renders text into
 * images. createQFont serves both measuring and drawing, so the bounds fit the glyphs that are
 * painted. drawSample sizes its image by getSampleImageBound, and the raster variants take its
 * result, flip the rows and pass either alpha bytes or reordered colour pixels to setTile3D.
 * Nothing is kept between calls.
 */
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QFontMetrics>
#include <QPainter>

#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Left-aligned and vertically centred (Qt::AlignLeft | Qt::AlignVCenter).
constexpr int kSampleFlags = 129;

int channelByte(float v)
{
    // NaN becomes 0 first, because clamp would let it through and converting it to int is
    // undefined. An input of 0.5 gives 127.5, truncated to 127.
    const float c = std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f);
    return int(c * 255.f) & 0xFF;
}

// The record keeps weights on the 0..99 scale of older fonts.
QFont::Weight qtWeight(int legacy)
{
    static const int from[] = {0, 12, 25, 50, 57, 63, 75, 81, 87};
    static const QFont::Weight to[] = {QFont::Thin,     QFont::ExtraLight, QFont::Light,
                                       QFont::Normal,   QFont::Medium,     QFont::DemiBold,
                                       QFont::Bold,     QFont::ExtraBold,  QFont::Black};
    // Picks the nearest table entry; the strict comparison keeps the lighter one on a tie. A
    // weight of 60 is 3 away from both 57 and 63 and gives Medium.
    int best = 0;
    for (int i = 1; i < 9; ++i)
        if (std::abs(legacy - from[i]) < std::abs(legacy - from[best]))
            best = i;
    return to[best];
}

QString qstring(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

QFont QtPaintUtil::createQFont(const FontFields& f)
{
    QFont font;
    // Comes before the setters, since a full font description also carries size, weight and style,
    // which the record's own fields must override.
    if (!f.family.empty())
        font.fromString(qstring(f.family));
    // In both size fields -1 means unset. Point size wins over pixel size, and with neither the
    // font gets 10 points.
    if (f.pointSize != -1)
        font.setPointSizeF(f.pointSize);
    else if (f.pixelSize == -1)
        font.setPointSizeF(10.0);
    else
        font.setPixelSize(int(f.pixelSize));
    font.setWeight(qtWeight(f.weight));
    font.setStyle(QFont::Style(std::clamp(int(f.style), 0, 2)));
    font.setUnderline(f.underline);
    font.setOverline(f.overline);
    font.setStrikeOut(f.strikeOut);
    font.setKerning(f.kerning);
    font.setStretch(std::clamp(int(f.stretch), 1, 4000));
    font.setWordSpacing(f.wordSpacing);
    // The record counts tenths of a percent away from normal spacing: 50 gives 105 percent, 0
    // gives 100.
    font.setLetterSpacing(QFont::PercentageSpacing, 100.0 + 0.1 * f.letterSpacing);
    font.setCapitalization(QFont::Capitalization(std::clamp(int(f.capitalization), 0, 4)));
    return font;
}

QRect QtPaintUtil::getTextBound(const FontFields& font, const QString& text)
{
    if (text.isEmpty())
        return QRect(QPoint(0, 0), QPoint(-1, -1));
    const QSize size = QFontMetrics(createQFont(font)).size(0, text);
    return QRect(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1));
}

ilTile QtPaintUtil::QRectToTile(const QRect& r)
{
    // QRect's right and bottom are inclusive, hence the added 1: left 2 and right 5 make a width
    // of 4.
    return ilTile(r.left(), r.top(), 0, r.right() - r.left() + 1, r.bottom() - r.top() + 1, 1);
}

QColor QtPaintUtil::PaintColorToQColor(const PaintColor& c)
{
    return QColor(channelByte(c.r), channelByte(c.g), channelByte(c.b), channelByte(c.a));
}

PaintColor QtPaintUtil::QColorToPaintColor(const QColor& c)
{
    return PaintColor(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
}

QRect QtPaintUtil::getSampleImageBound(const TextItemFields& text)
{
    const QRect box(QPoint(0, 0), QPoint(int(text.width) - 1, int(text.height) - 1));
    // Uses the same flags as drawText in drawSample; change them together or the glyphs fall
    // outside the measured image. The result need not start at (0, 0).
    return QFontMetrics(createQFont(text.font)).boundingRect(box, kSampleFlags, qstring(text.text));
}

QImage QtPaintUtil::createSampleImage(const TextItemFields& text) { return drawSample(text, QImage::Format_ARGB32); }

QImage QtPaintUtil::drawSample(const TextItemFields& text, QImage::Format format)
{
    const QRect b = getSampleImageBound(text);
    QImage image(std::max(b.width(), 0), std::max(b.height(), 0), format);
    // Qt makes a null image for an empty size, and a painter cannot be opened on one.
    if (image.isNull())
        return image;
    // A new QImage holds uninitialised memory; zero makes it fully transparent.
    image.fill(0);
    const QColor colour = PaintColorToQColor(text.font.colour);
    QPainter painter(&image);
    painter.setPen(colour);
    painter.setBrush(QBrush(colour));
    painter.setFont(createQFont(text.font));
    // Maps the top-left corner of the bound to pixel (0, 0), so the text can be drawn in the
    // coordinates it was measured in. Window and viewport have the same size, so nothing is
    // scaled.
    painter.setWindow(b);
    painter.setViewport(image.rect());
    painter.drawText(b, kSampleFlags, qstring(text.text));
    painter.end();
    return image;
}

kr::TempReference<ilSmartImage> QtPaintUtil::createSampleImage(const TextItemFields& text, ilTile& tile, int channels)
{
    // The raster's colours are premultiplied by alpha: drawn so from the
    // start, the edges of the glyphs blend as the raster expects.
    const QImage drawn = drawSample(text, QImage::Format_ARGB32_Premultiplied);
    // Set before the empty check, so the caller receives a tile even when the returned image has
    // no pixels.
    tile = QRectToTile(getSampleImageBound(text));
    kr::TempReference<ilSmartImage> out(new ilSmartImage(channels == 1 ? NullMaskPixel : NullPixel));
    if (drawn.isNull() || tile.nx <= 0 || tile.ny <= 0)
        return out;
    // The raster's rows run bottom-up.
    const QImage flipped = drawn.mirrored(false, true);
    const int w = flipped.width(), h = flipped.height();
    if (channels == 1) {
        // Packed without gaps, unlike QImage scan lines, which Qt pads to four bytes.
        std::vector<uint8_t> mask(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(flipped.constScanLine(y));
            for (int x = 0; x < w; ++x)
                mask[size_t(y) * w + x] = uint8_t(qAlpha(row[x]));
        }
        out->setTile3D(tile.x, tile.y, 0, w, h, 1, mask.data());
    } else {
        // Exchanges red and blue, which on a little-endian machine turns Qt's B, G, R, A byte
        // order into R, G, B, A.
        const QImage swapped = flipped.rgbSwapped();
        std::vector<uint32_t> pixels(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(&pixels[size_t(y) * w], swapped.constScanLine(y), size_t(w) * 4);
        out->setTile3D(tile.x, tile.y, 0, w, h, 1, pixels.data());
    }
    return out;
}

kr::TempReference<ilSmartImage> QtPaintUtil::createSampleImage(epKernel::Entity* text, ilTile& tile, int channels)
{
    TextItemFields fields;
    // Failure gives a null reference and leaves tile untouched, whereas text without pixels gives
    // an image object that is empty.
    if (!vectorTextFields(text, fields))
        return kr::TempReference<ilSmartImage>();
    return createSampleImage(fields, tile, channels);
}

}  // namespace epIllustration
