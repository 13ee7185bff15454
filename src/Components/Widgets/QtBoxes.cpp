/*
 * Paints a combo box that carries its own label, paints the rows of its list, and builds a group
 * box that can fold its content away. The combo box installs the row delegate when constructed and
 * reports each opening and closing of the list by signal. The group box is assembled once by
 * create(), and the collapsible flag chosen there settles which child widgets exist, so later
 * methods test that flag or the pointer before use. Folding runs through setCollapse, whether the
 * header button or other code asks for it.
 */
#include "Widgets/QtBoxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

QtComboBox::QtComboBox(QWidget* parent) : QComboBox(parent)
{
    // Dynamic properties that a style sheet can select on, so the look can be set outside this
    // class.
    setProperty("isTolvaneComboBox", true);
    setProperty("isTolvaneGradientStyle", true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(22);
    // setItemDelegate does not take ownership; the parent passed here is what deletes the delegate
    // with the combo box.
    setItemDelegate(new QtComboBoxDelegate(this));
}

void QtComboBox::showPopup()
{
    QComboBox::showPopup();
    // Sent after the base call, so receivers find the list already open.
    Q_EMIT popupStateChanged(true);
}

void QtComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // Sent on each call, even if the list was not open, so a false may arrive without a true
    // before it.
    Q_EMIT popupStateChanged(false);
}

void QtComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Frame and arrow only: the texts are placed below.
    QString current = option.currentText;
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    QRect r = option.rect;
    bool enabled = option.state & QStyle::State_Enabled;
    // An editable box shows its entry in a line edit of its own, so drawing the text here as well
    // would double it.
    if (!current.isEmpty() && !isEditable()) {
        // The arrow divides the two texts. With a box spanning 0..99 and an arrow at 40..59, the
        // entry gets 60..94 and the label 5..39, so the split follows wherever the style places
        // the arrow.
        QRect area(QPoint(r.left() + arrow.right() + 1, r.top()), QPoint(r.right() - 5, r.bottom()));
        QString text = painter.fontMetrics().elidedText(current, Qt::ElideRight, r.right() - r.left() - arrow.right() - 3);
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), Qt::AlignRight | Qt::AlignVCenter),
                              palette(), enabled, text);
    }
    if (!m_label.isEmpty()) {
        QRect area(QPoint(r.left() + 5, r.top()), QPoint(arrow.left() - 1, r.bottom()));
        QString text = painter.fontMetrics().elidedText(m_label, Qt::ElideRight, arrow.left() - r.left() - 3);
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter),
                              palette(), enabled, text);
    }
}

QtComboBoxDelegate::QtComboBoxDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize QtComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width is taken over from the view; the fixed height of 26 keeps all rows equal whatever
    // their font.
    return QSize(option.rect.width(), 26);
}

void QtComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Works on a copy because the option is const. The base class still lets an alignment given by
    // the model replace this one.
    QStyleOptionViewItem centred(option);
    centred.displayAlignment = Qt::AlignCenter;
    if (option.state & QStyle::State_Selected) {
        // The painter is shared by all rows, so pen, brush and font are put back before the early
        // return.
        painter->save();
        QLinearGradient gradient(option.rect.topLeft(), option.rect.bottomLeft());
        gradient.setColorAt(0, QColor(212, 236, 253, 255));
        gradient.setColorAt(1, QColor(171, 191, 204, 255));
        painter->setPen(Qt::NoPen);
        painter->setBrush(gradient);
        painter->drawRect(option.rect);
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, centred, index);
}

// ---------------------------------------------------------------------------

QtGroupBox::QtGroupBox(QWidget* parent, bool collapsible)
    : QFrame(parent),
      m_collapsible(collapsible),
      m_collapsed(false),
      m_title(nullptr),
      m_icon(nullptr),
      m_button(nullptr),
      m_content(nullptr),
      m_outer(nullptr),
      m_header(nullptr),
      m_inner(nullptr)
{
    // The pointers are null until this call, so nothing that touches a child widget may come
    // before it.
    create();
}

QtGroupBox::QtGroupBox(const QString& title, QWidget* parent, bool collapsible) : QtGroupBox(parent, collapsible)
{
    // The delegated constructor has already run create(), so the title label exists here.
    setTitle(title);
}

void QtGroupBox::create()
{
    m_outer = new QVBoxLayout;
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* side;
    if (m_collapsible) {
        m_button = new QToolButton(this);
        m_button->setProperty("isGrpCollapseBtn", true);
        m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_button->setCheckable(true);
        m_button->setArrowType(Qt::DownArrow);
        // setCollapse has two overloads, so the one taking a bool must be named. A checked button
        // means a collapsed box.
        QObject::connect(m_button, &QToolButton::toggled, this, qOverload<bool>(&QtGroupBox::setCollapse));
        side = m_button;
    } else {
        m_icon = new QLabel(this);
        m_icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        side = m_icon;
    }
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(2);
    m_header->addWidget(m_title);
    m_header->addWidget(side);
    m_outer->addLayout(m_header);
    m_inner = new QVBoxLayout;
    m_inner->setContentsMargins(0, 0, 0, 0);
    m_inner->setSpacing(6);
    // Only a collapsible box gets a content widget: widgets added to m_inner become its children,
    // so hiding that one widget hides them all. Otherwise the layout is nested directly and
    // m_content stays null.
    if (m_collapsible) {
        m_content = new QWidget(this);
        m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_content->setLayout(m_inner);
        m_outer->addWidget(m_content);
    } else {
        m_outer->addLayout(m_inner);
    }
    // Hands the finished layout tree to the box, which owns it from here on.
    setLayout(m_outer);
}

void QtGroupBox::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString QtGroupBox::getTitle() const
{
    return m_title->text();
}

void QtGroupBox::setIcon(const QIcon& icon)
{
    if (!m_icon)
        return;
    // actualSize gives at most the size asked for: a 64x64 picture is shown at 16x16, while one
    // that exists only at 12x12 stays 12x12.
    m_icon->setPixmap(icon.pixmap(icon.actualSize(QSize(16, 16))));
}

void QtGroupBox::setTitleWidget(QWidget* widget)
{
    m_title->hide();
    // takeAt releases just the layout item, which then belongs to the caller. The title label
    // itself lives on as a hidden child, so getTitle still answers.
    if (QLayoutItem* first = m_header->takeAt(0))
        delete first;
    m_header->insertWidget(0, widget);
}

void QtGroupBox::setCollapse(bool collapse)
{
    if (!m_collapsible)
        return;
    if (collapse) {
        m_button->setArrowType(Qt::RightArrow);
    } else {
        // Sent before m_collapsed changes, so a receiver that asks isCollapsed() still gets the
        // old state. It is also sent when the box was open already.
        Q_EMIT expanded(this);
        m_button->setArrowType(Qt::DownArrow);
    }
    // Hidden around the change so the layout settles once.
    bool wasHidden = isHidden();
    hide();
    m_collapsed = collapse;
    m_content->setVisible(!collapse);
    // isHidden() tells of the box itself, not its ancestors: a box on an unseen page is shown
    // again and appears with that page, while one hidden on its own stays hidden.
    if (!wasHidden)
        show();
}
