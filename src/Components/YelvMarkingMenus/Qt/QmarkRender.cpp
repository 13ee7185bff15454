/*
 * Draws menu items, panels, tooltips and images with a QPainter and the widget's style, and
 * supplies the toolkit that creates the Qt versions of those parts. Drawing methods take offsets
 * from a stored origin with y pointing up and turn them into window pixels, where y points down. A
 * painter has to be set first, since each drawing method returns early without one. Styled texts
 * are measured on construction, and the font kept then is reused when the item is drawn. A static
 * object installs the toolkit at load time and removes it at unload.
 */
#include "YelvMarkingMenus/Qt/QmarkRender.h"

#include <cmath>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QWidget>

#include "YelvMarkingMenus/Qt/QmarkMenuView.h"

namespace {

// Halves away from zero.
int roundPixel(double v)
{
    return static_cast<int>(std::lround(v));
}

// The pixel rectangle of a w by h box centred on a window point.
QRect centredRect(double x, double y, double w, double h)
{
    // Position and size are rounded separately, so the size never depends on where the box lies. A
    // width of 25 centred on x 100 gives left 87.5, rounded to 88, and covers pixels 88 to 112.
    return QRect(roundPixel(x - w / 2.0), roundPixel(y - h / 2.0), roundPixel(w), roundPixel(h));
}

// Null until optionBoxIcon() first loads it, and null again once the application object is gone.
QIcon* g_optionBoxIcon = nullptr;

void dropOptionBoxIcon()
{
    // Runs while the application object is being destroyed, because an icon's pixmaps should not
    // outlive it. The reset to null lets a later call load the icon again instead of using a
    // deleted one.
    delete g_optionBoxIcon;
    g_optionBoxIcon = nullptr;
}

// The menus make their parts with the Qt toolkit unless a caller installed
// another one first.
struct QmarkToolkitInstaller {
    QmarkToolkitInstaller()
    {
        // Calling instance() here completes the toolkit before this object, so it is destroyed
        // after it and the destructor below still compares against a live object.
        if (!markToolkit())
            setMarkToolkit(&QmarkToolkit::instance());
    }
    ~QmarkToolkitInstaller()
    {
        // Clears the pointer only if it is still this toolkit; one that another caller set in the
        // meantime stays installed.
        if (markToolkit() == &QmarkToolkit::instance())
            setMarkToolkit(nullptr);
    }
};

QmarkToolkitInstaller g_qmarkToolkitInstaller;

}  // namespace

QString toQString(const krString::IString& text)
{
    // The length is passed explicitly, in 16-bit units, so the conversion does not stop at an
    // embedded null character.
    return QString::fromUtf16(text.asWChar(), static_cast<qsizetype>(text.length()));
}

const QIcon& optionBoxIcon()
{
    if (!g_optionBoxIcon) {
        g_optionBoxIcon = new QIcon(QStringLiteral(":/optionBox.png"));
        // Registered once per load, together with the allocation. The returned reference is valid
        // only until the application object is destroyed, so callers should not keep it longer.
        qAddPostRoutine(dropOptionBoxIcon);
    }
    return *g_optionBoxIcon;
}

// ---- render -----------------------------------------------------------------

QmarkRender::QmarkRender(QWidget* widget) : m_painter(nullptr), m_widget(widget), m_originX(0.0), m_originY(0.0) {}

QmarkRender::~QmarkRender() = default;

void QmarkRender::setOrigin(int x, int y)
{
    m_originX = x;
    m_originY = y;
}

void QmarkRender::translate(float dx, float dy)
{
    // Moves add up until the next setOrigin(). With y up in menu space, dy is subtracted: origin
    // (100, 200) moved by (10, 20) becomes (110, 180).
    m_originX += dx;
    m_originY -= dy;
}

void QmarkRender::drawLine(float x1, float y1, float x2, float y2)
{
    if (!m_painter)
        return;
    const QPen previous = m_painter->pen();
    m_painter->setPen(QPen(QBrush(Qt::darkGray, Qt::SolidPattern), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    m_painter->drawLine(QPointF(m_originX + x1, m_originY - y1), QPointF(m_originX + x2, m_originY - y2));
    m_painter->setPen(previous);
}

void QmarkRender::drawPanel(const krLinear::Point2& corner, const krLinear::Point2& size)
{
    if (!m_painter || !m_widget)
        return;
    // The corner is the top left one, with y up. Origin (100, 200), corner (-40, 30) and size 80
    // by 60 give left 60 and top 170.
    const int left = roundPixel(m_originX + corner[0]);
    const int top = roundPixel(m_originY - corner[1]);
    const int width = roundPixel(size[0]);
    const int height = roundPixel(size[1]);
    const QPen previous = m_painter->pen();
    m_painter->setPen(QApplication::palette().color(QPalette::Shadow));
    m_painter->drawRect(QRect(QPoint(left - 1, top - 1), QPoint(left + width, top + height)));
    m_painter->setPen(previous);

    QStyleOptionMenuItem option;
    option.initFrom(m_widget);
    // QRect built from two points includes both, hence the -1: left 60 and width 80 end at pixel
    // 139. The option carries no text, so the style paints just an item background.
    option.rect = QRect(QPoint(left, top), QPoint(left + width - 1, top + height - 1));
    option.menuItemType = QStyleOptionMenuItem::Normal;
    m_widget->style()->drawControl(QStyle::CE_MenuItem, &option, m_painter, m_widget);
}

void QmarkRender::drawCentreDot()
{
    if (!m_painter)
        return;
    const QPen pen = m_painter->pen();
    const QBrush brush = m_painter->brush();
    m_painter->setPen(Qt::black);
    m_painter->setBrush(QBrush(Qt::darkGray, Qt::SolidPattern));
    m_painter->drawEllipse(QPointF(m_originX, m_originY), 6.0, 6.0);
    m_painter->setPen(pen);
    m_painter->setBrush(brush);
}

void QmarkRender::drawImage(const krMarkImage* image, float x, float y)
{
    // The cast yields null both for a null pointer and for an image of another toolkit, and either
    // is skipped.
    const QmarkImage* qimage = dynamic_cast<const QmarkImage*>(image);
    if (!m_painter || !qimage)
        return;
    // Integer halving keeps the corner on whole pixels when the centre is whole, so the image is
    // not resampled: width 25 centred on 100 starts at 88.
    const double left = m_originX + x - qimage->width() / 2;
    const double top = m_originY - y - qimage->height() / 2;
    m_painter->drawImage(QPointF(left, top), qimage->image());
}

void QmarkRender::drawTextItem(const krMarkTextItem* item, float x, float y)
{
    if (!m_painter || !m_widget || !item)
        return;
    const QRect rect = centredRect(m_originX + x, m_originY - y, item->width(), item->height());
    QStyleOptionMenuItem option;
    option.initFrom(m_widget);
    option.rect = rect;
    option.text = QString::fromUtf8(item->label().asUTF8());
    // Uses the very font the text was measured with, so the label fits the item's size. Without a
    // QmarkStyledText the option keeps its default font.
    if (const QmarkStyledText* text = dynamic_cast<const QmarkStyledText*>(item->styledText()))
        option.font = text->qfont();
    // Checkable is tested first, so an item that is both checkable and exclusive gets the
    // non-exclusive mark.
    if (item->checkable())
        option.checkType = QStyleOptionMenuItem::NonExclusive;
    else if (item->exclusive())
        option.checkType = QStyleOptionMenuItem::Exclusive;
    else
        option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.checked = item->checked();
    option.menuItemType = item->submenu() ? QStyleOptionMenuItem::SubMenu : QStyleOptionMenuItem::Normal;
    if (item->state() == krMarkItem::Highlighted)
        option.state |= QStyle::State_Selected;
    // Both the palette group and the state flag change, since a style may consult either one, and
    // initFrom() copied the enabled state from the widget, not from the item.
    if (item->state() == krMarkItem::Disabled) {
        option.palette.setCurrentColorGroup(QPalette::Disabled);
        option.state &= ~QStyle::State_Enabled;
    }
    QStyle* style = m_widget->style();
    style->drawControl(QStyle::CE_MenuItem, &option, m_painter, m_widget);

    if (!item->linear()) {
        const QPen previous = m_painter->pen();
        m_painter->setPen(option.palette.color(QPalette::Shadow));
        m_painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so only the
        // left and top edges are moved. An item covering 88 to 112 is framed at 87 and 113.
        m_painter->drawRect(rect.adjusted(-1, -1, 0, 0));
        m_painter->setPen(previous);
    }
    if (item->separatorBelow()) {
        QStyleOptionMenuItem separator;
        separator.initFrom(m_widget);
        // bottom() is the last row inside the item, so the two-pixel strip lies wholly below it:
        // an item ending at row 189 has its separator on rows 190 and 191.
        separator.rect = QRect(rect.left(), rect.bottom() + 1, rect.width(), 2);
        separator.menuItemType = QStyleOptionMenuItem::Separator;
        style->drawControl(QStyle::CE_MenuItem, &separator, m_painter, m_widget);
    }
}

void QmarkRender::drawOptionBox(const krMarkOptionBoxItem* box, float x, float y)
{
    if (!m_painter || !m_widget || !box)
        return;
    // Height serves for both sides, making the box square whatever its width.
    const QRect rect = centredRect(m_originX + x, m_originY - y, box->height(), box->height());
    QStyleOptionMenuItem option;
    option.initFrom(m_widget);
    option.rect = rect;
    if (box->state() == krMarkItem::Highlighted)
        option.state |= QStyle::State_Selected;
    // The background comes first, or it would cover the icon. It carries the highlight, while the
    // disabled look comes from the icon mode.
    m_widget->style()->drawControl(QStyle::CE_MenuItem, &option, m_painter, m_widget);
    optionBoxIcon().paint(m_painter, rect, Qt::AlignCenter,
                          box->state() == krMarkItem::Disabled ? QIcon::Disabled : QIcon::Normal, QIcon::Off);
}

// ---- styled texts and text items ---------------------------------------------

QmarkStyledText::QmarkStyledText(const krString::IString& text, const krMarkFontSpec& font)
    : krMarkStyledText(text, font)
{
    // The qualified call states that this class's version runs; an override in a derived class is
    // not reached from a constructor.
    QmarkStyledText::measure();
}

QmarkStyledText::~QmarkStyledText() = default;

void QmarkStyledText::measure()
{
    const krMarkFontSpec& spec = font();
    // A size of zero or less is passed as -1, which makes Qt choose its default size.
    QFont qfont(toQString(spec.family()), spec.pointSize() > 0 ? spec.pointSize() : -1, -1, false);
    if (spec.style() == krMarkFontSpec::Bold || spec.style() == krMarkFontSpec::BoldItalic)
        qfont.setWeight(QFont::Bold);
    if (spec.style() == krMarkFontSpec::Italic || spec.style() == krMarkFontSpec::BoldItalic)
        qfont.setItalic(true);
    m_qfont = qfont;
    // This overload treats newlines as line breaks, so a two-line label is measured at its full
    // height. Only the size is kept; the box's position is dropped.
    const QRect box = QFontMetrics(m_qfont).boundingRect(QRect(), Qt::AlignCenter, toQString(text()));
    m_width = static_cast<float>(box.width());
    m_height = static_cast<float>(box.height());
}

QmarkTextItem::QmarkTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                             const krMarkPosition& position, const krMarkFontSpec& font, void* data)
    : krMarkTextItem(label, tooltip, id, position, font, data)
{
}

QmarkTextItem::~QmarkTextItem() = default;

// ---- tooltips ---------------------------------------------------------------

QmarkTooltip::QmarkTooltip(const krString::IString& text)
    : krTooltip(text), m_font(QApplication::font()), m_qtext(toQString(text))
{
}

QmarkTooltip::~QmarkTooltip() = default;

void QmarkTooltip::setText(const krString::IString& text)
{
    krTooltip::setText(text);
    // The Qt copy must follow the base text, as layout and drawing read only the copy. The
    // rectangle is not updated here, so layoutTip() has to run again before the box fits the new
    // text.
    m_qtext = toQString(text);
}

void QmarkTooltip::layoutTip(const krLinear::Range2d& itemRange, const krLinear::Point2& centre,
                             const krLinear::Point2&)
{
    if (m_qtext.isEmpty())
        return;
    const QRect box = QFontMetrics(m_font).boundingRect(m_qtext);
    // The item range is relative to the centre with y up, so its minimum y is the bottom edge and
    // is subtracted. Centre (500, 400), right edge 60, bottom edge -20 and a text of 94 by 16 give
    // a box at (555, 415) sized 100 by 20.
    m_rect = QRectF(centre[0] + itemRange.max()[0] - 5.0, centre[1] - itemRange.min()[1] - 5.0, box.width() + 6.0,
                    box.height() + 4.0);
}

void QmarkTooltip::drawTip(krMarkRender& render)
{
    QmarkRender* qrender = dynamic_cast<QmarkRender*>(&render);
    QPainter* painter = qrender ? qrender->painter() : nullptr;
    if (!painter || m_qtext.isEmpty())
        return;
    const bool smooth = painter->testRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(QPen(QColor(194, 194, 194, 255), 2.0));
    painter->drawRect(m_rect);
    // Filling after the outline covers the inner half of the two-pixel pen and leaves a thin
    // border around the box.
    painter->fillRect(m_rect, QColor(251, 251, 198, 255));
    painter->setPen(Qt::black);
    painter->setFont(m_font);
    painter->drawText(m_rect, Qt::AlignCenter, m_qtext);
    // The painter is left with Qt's default pen and the tooltip's font, so a caller needing others
    // sets them again.
    painter->setPen(QPen());
    painter->setRenderHint(QPainter::TextAntialiasing, smooth);
}

void QmarkTooltip::screenBounds(const krLinear::Point2& point, krLinear::Range2d& range) const
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(static_cast<int>(point[0]), static_cast<int>(point[1])));
    // A point outside all screens falls back to the primary one. With no screen at all the range
    // runs from 0 to -1 on both axes.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect();
    // right() and bottom() are the last pixels inside: a 1920 pixel wide screen starting at 0
    // gives 0 to 1919.
    range = krLinear::Range2d(krLinear::Point2(g.left(), g.top()), krLinear::Point2(g.right(), g.bottom()));
}

// ---- images -----------------------------------------------------------------

QmarkImage::QmarkImage(const krString::IString& path) : m_path(path), m_image(toQString(path)) {}

QmarkImage::~QmarkImage() = default;

QtMarkImageItem::QtMarkImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                 const krString::IString& disabled, const krString::IString& tooltip, int id,
                                 const krMarkPosition& position, void* data)
    : krMarkImageItem(normal, highlighted, disabled, tooltip, id, position, data)
{
    // If loading throws, the base part is destroyed, the memory from new is released and the
    // exception reaches the caller of createImageItem().
    loadImages();
}

QtMarkImageItem::~QtMarkImageItem() = default;

// ---- toolkit ----------------------------------------------------------------

QmarkToolkit& QmarkToolkit::instance()
{
    // Built on the first call, so it can be used during static initialisation, as the installer
    // above does.
    static QmarkToolkit toolkit;
    return toolkit;
}

krMarkTextItem* QmarkToolkit::createTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                             const krMarkPosition& position, const krMarkFontSpec& font, void* data)
{
    // The toolkit keeps no record of what it creates here or in the methods below; the caller
    // receives the only pointer.
    return new QmarkTextItem(label, tooltip, id, position, font, data);
}

krMarkImageItem* QmarkToolkit::createImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                               const krString::IString& disabled, const krString::IString& tooltip,
                                               int id, const krMarkPosition& position, void* data)
{
    return new QtMarkImageItem(normal, highlighted, disabled, tooltip, id, position, data);
}

krMarkStyledText* QmarkToolkit::createStyledText(const krString::IString& text, const krMarkFontSpec& font)
{
    return new QmarkStyledText(text, font);
}

krTooltip* QmarkToolkit::createTooltip(const krString::IString& text)
{
    return new QmarkTooltip(text);
}

krMarkImage* QmarkToolkit::loadImage(const krString::IString& path)
{
    // The result is never null, even for an unreadable file, so failure shows only in a width and
    // height of 0.
    return new QmarkImage(path);
}

krMarkMenu* QmarkToolkit::createMarkMenu()
{
    return new QmarkMenu;
}

krMarkLinearMenu* QmarkToolkit::createLinearMarkMenu()
{
    return new QmarkLinearMenu;
}
