// Qt implementations of the marking-menu drawing abstractions: a render on
// QPainter and the widget's style, texts measured with QFontMetrics,
// tooltips, images read with QImage, and the toolkit the menus make their
// parts with.
#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include "UICommands/MarkItems.h"

class QIcon;
class QPainter;
class QWidget;

CMDSTAGE_API QString toQString(const krString::IString& text);

class CMDSTAGE_API QmarkRender : public krMarkRender {
public:
    explicit QmarkRender(QWidget* widget);
    ~QmarkRender() override;

    void drawLine(float x1, float y1, float x2, float y2) override;
    void drawPanel(const krLinear::Point2& corner, const krLinear::Point2& size) override;
    void drawCentreDot() override;
    void drawImage(const krMarkImage* image, float x, float y) override;
    void drawTextItem(const krMarkTextItem* item, float x, float y) override;
    void drawOptionBox(const krMarkOptionBoxItem* box, float x, float y) override;
    void translate(float dx, float dy) override;

    // Set for one paint; drawing does nothing without a painter.
    void setPainter(QPainter* painter) { m_painter = painter; }
    QPainter* painter() const { return m_painter; }
    QWidget* widget() const { return m_widget; }
    void setOrigin(int x, int y);
    double originX() const { return m_originX; }
    double originY() const { return m_originY; }

private:
    QPainter* m_painter;
    QWidget* m_widget;
    double m_originX;
    double m_originY;
};

class CMDSTAGE_API QmarkStyledText : public krMarkStyledText {
public:
    QmarkStyledText(const krString::IString& text, const krMarkFontSpec& font);
    ~QmarkStyledText() override;
    // Rebuilds the font and measures the text as a centred block.
    void measure() override;
    const QFont& qfont() const { return m_qfont; }

private:
    QFont m_qfont;
};

class CMDSTAGE_API QmarkTextItem : public krMarkTextItem {
public:
    QmarkTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                  const krMarkPosition& position, const krMarkFontSpec& font, void* data);
    ~QmarkTextItem() override;
};

class CMDSTAGE_API QmarkTooltip : public krTooltip {
public:
    explicit QmarkTooltip(const krString::IString& text);
    ~QmarkTooltip() override;

    // The corner sits 5 pixels inside the item's right and bottom edges.
    void layoutTip(const krLinear::Range2d& itemRange, const krLinear::Point2& centre,
                   const krLinear::Point2& pointer) override;
    void setText(const krString::IString& text) override;
    void drawTip(krMarkRender& render) override;
    void screenBounds(const krLinear::Point2& point, krLinear::Range2d& range) const override;

    const QRectF& rect() const { return m_rect; }

private:
    QFont m_font;
    QString m_qtext;
    QRectF m_rect;
};

class CMDSTAGE_API QmarkImage : public krMarkImage {
public:
    // An unreadable file gives a 0 by 0 image.
    explicit QmarkImage(const krString::IString& path);
    ~QmarkImage() override;
    int width() const override { return m_image.width(); }
    int height() const override { return m_image.height(); }
    const QImage& image() const { return m_image; }

private:
    krString::IString m_path;
    QImage m_image;
};

class CMDSTAGE_API QtMarkImageItem : public krMarkImageItem {
public:
    // Loads the images; may throw krMarkBadImageException.
    QtMarkImageItem(const krString::IString& normal, const krString::IString& highlighted,
                    const krString::IString& disabled, const krString::IString& tooltip, int id,
                    const krMarkPosition& position, void* data);
    ~QtMarkImageItem() override;
};

// The option-box icon from the resource ":/optionBox.png".
CMDSTAGE_API const QIcon& optionBoxIcon();

class CMDSTAGE_API QmarkToolkit : public krMarkToolkit {
public:
    krMarkTextItem* createTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                   const krMarkPosition& position, const krMarkFontSpec& font, void* data) override;
    krMarkImageItem* createImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                     const krString::IString& disabled, const krString::IString& tooltip, int id,
                                     const krMarkPosition& position, void* data) override;
    krMarkStyledText* createStyledText(const krString::IString& text, const krMarkFontSpec& font) override;
    krTooltip* createTooltip(const krString::IString& text) override;
    krMarkImage* loadImage(const krString::IString& path) override;
    krMarkMenu* createMarkMenu() override;
    krMarkLinearMenu* createLinearMarkMenu() override;

    static QmarkToolkit& instance();
};
