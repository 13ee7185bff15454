/*
 * Keeps two vertical bars in step around one scroll area: the area's own bar and a mirror placed
 * to its left in the layout. Signals pass value changes in both directions, while the range
 * travels only from the area's bar to the mirror. The stored position decides which bar
 * showScrollBar reveals, and a change of side while a bar is shown runs that choice again.
 */
#include "Widgets/QtScrollArea.h"

#include <QHBoxLayout>

namespace {

// The area's own bar; its handlers only pass on.
class QtScrollAreaMainBar : public QScrollBar {
public:
    explicit QtScrollAreaMainBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override { QScrollBar::mousePressEvent(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { QScrollBar::mouseReleaseEvent(event); }
    void mouseMoveEvent(QMouseEvent* event) override { QScrollBar::mouseMoveEvent(event); }
};

}  // namespace

QtScrollArea::QtScrollArea(QWidget* parent)
    : QWidget(parent), m_area(new QScrollArea(this)), m_mirror(nullptr), m_position(Right), m_shown(false)
{
    auto* main = new QtScrollAreaMainBar(m_area);
    // The area takes ownership of this bar and deletes its former one, so getMainScrollBar()
    // returns the bar connected below.
    m_area->setVerticalScrollBar(main);
    m_mirror = new QScrollBar(Qt::Vertical, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_mirror);
    layout->addWidget(m_area);
    QObject::connect(main, &QScrollBar::rangeChanged, this, &QtScrollArea::rangeChanged);
    QObject::connect(main, &QScrollBar::sliderMoved, m_mirror, &QScrollBar::setValue);
    QObject::connect(main, &QScrollBar::valueChanged, m_mirror, &QScrollBar::setValue);
    QObject::connect(m_mirror, &QScrollBar::sliderMoved, main, &QScrollBar::setValue);
    // The two-way link ends by itself because setValue emits nothing for an unchanged value: main
    // moves to 40, the mirror follows, and its call back with 40 stops there.
    QObject::connect(m_mirror, &QScrollBar::valueChanged, main, &QScrollBar::setValue);
}

QScrollBar* QtScrollArea::getCurrentScrollBar() const
{
    return m_position != Left ? getMainScrollBar() : m_mirror;
}

void QtScrollArea::showScrollBar(bool show)
{
    if (show && m_position != Left) {
        m_mirror->hide();
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        getMainScrollBar()->show();
    } else if (show) {
        // The connected signals carry range and value but not the page and single steps, so these
        // are copied before the mirror appears.
        syncMirrorScrollBar();
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_mirror->show();
    } else {
        m_mirror->hide();
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_shown = show;
}

void QtScrollArea::setScrollBarPosition(ScrollBarPos position)
{
    if (position == m_position)
        return;
    m_position = position;
    // With no bar shown, only the side is stored, and the next showScrollBar(true) applies it.
    if (m_shown)
        showScrollBar(true);
    Q_EMIT scrollBarPosChanged();
}

void QtScrollArea::syncMirrorScrollBar()
{
    QScrollBar* main = getMainScrollBar();
    m_mirror->setInvertedAppearance(main->invertedAppearance());
    m_mirror->setInvertedControls(main->invertedControls());
    // The range goes before the slider position and value, which would otherwise be clamped to the
    // mirror's old range.
    m_mirror->setRange(main->minimum(), main->maximum());
    m_mirror->setOrientation(main->orientation());
    m_mirror->setPageStep(main->pageStep());
    m_mirror->setSingleStep(main->singleStep());
    m_mirror->setSliderDown(main->isSliderDown());
    m_mirror->setSliderPosition(main->sliderPosition());
    m_mirror->setTracking(main->hasTracking());
    m_mirror->setValue(main->value());
}

void QtScrollArea::rangeChanged(int minimum, int maximum)
{
    m_mirror->setRange(minimum, maximum);
}
