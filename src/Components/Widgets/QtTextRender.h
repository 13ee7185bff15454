// Text labels and gradient boxes rendered off screen for the canvas, handed
// out bottom row first as the canvas draws them.
#pragma once

#include <QImage>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "controlset_export.h"

namespace krImage {
class Image;
}

namespace krUI {

class ColorValue;
class FontValue;
class Rectangle;

struct CONTROLSET_API Text {
    krString::IString text;
    kr::Reference<FontValue> font;
    kr::Reference<ColorValue> color;
};

class CONTROLSET_API QtTextRender {
public:
    QtTextRender();
    virtual ~QtTextRender();
    QtTextRender(const QtTextRender&) = delete;
    QtTextRender& operator=(const QtTextRender&) = delete;

    bool begin() { return true; }
    void setMinimumSize(int width, int height);
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    unsigned char* getData() { return m_buffer; }
    const QImage& canvas() const { return m_canvas; }

    krLinear::Tuple2 getTextSize(const krString::IString& text, const kr::Reference<FontValue>& font) const;
    // Grows the canvas to cover the size; NullError when memory runs out.
    void resizeImage(int width, int height);
    void drawRectangle(const Rectangle& rect, double cornerRadius);
    void drawText(const Text& text, const Rectangle& rect);
    // Copies the canvas into the buffer as red, green, blue, alpha.
    void end();
    // The caller owns the image; its first row is the bottom one.
    krImage::Image* drawFlippedText(const krString::IString& text, kr::Reference<ColorValue> color,
                                    kr::Reference<FontValue> font);

    static QFont fontFromValue(const FontValue& font);

private:
    QImage m_canvas;
    int m_width;
    int m_height;
    int m_bufferWidth;
    int m_bufferHeight;
    unsigned char* m_buffer;
    int m_minWidth;
    int m_minHeight;
};

}  // namespace krUI
