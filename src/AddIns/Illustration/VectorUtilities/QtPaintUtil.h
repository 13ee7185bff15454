// The bridge between the illustration's font, text and colour records and
// Qt: fonts from font records, text measures, colours and rectangles, and a
// text rendered into an image the raster engine can use.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilSmartImage;

namespace epIllustration {

class DRAWDECK_API QtPaintUtil {
public:
    static QFont createQFont(const FontFields& font);
    // (0, 0) to (width - 1, height - 1) of the string's size; (0, 0, -1, -1)
    // for an empty string.
    static QRect getTextBound(const FontFields& font, const QString& text);
    static ilTile QRectToTile(const QRect& rect);
    // Channels in 0..1 scaled by 255 and truncated; values outside are
    // clamped first, never wrapped.
    static QColor PaintColorToQColor(const PaintColor& colour);
    static PaintColor QColorToPaintColor(const QColor& colour);
    // Where the string lands, left-aligned and vertically centred in the
    // text's box.
    static QRect getSampleImageBound(const TextItemFields& text);
    static QImage createSampleImage(const TextItemFields& text);
    // Rows bottom-up, colour premultiplied by alpha as the raster expects;
    // one channel gives the coverage alone. tile receives the image's tile.
    static kr::TempReference<ilSmartImage> createSampleImage(const TextItemFields& text, ilTile& tile, int channels);
    // The same from a text item; null while text items are not built.
    static kr::TempReference<ilSmartImage> createSampleImage(epKernel::Entity* text, ilTile& tile, int channels);

private:
    static QImage drawSample(const TextItemFields& text, QImage::Format format);
};

}  // namespace epIllustration
