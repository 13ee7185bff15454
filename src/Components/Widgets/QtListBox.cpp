/*
 * Lets the user pick a row or tick its icon in a list that folds out below a title. Title and view
 * share one QStandardItemModel, so a row number means the same in both. A press on a row's icon
 * toggles its check state, while a press elsewhere on the row goes through activated to
 * setCurrentIndex, which brings title and view into step. A click on the title goes to
 * setExpanded, whose time line drives the view's height frame by frame. Items redraw their own
 * icon whenever their check or highlight state changes.
 */
#include "Widgets/QtListBox.h"

#include <algorithm>

#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------
// Items

QtListBoxItem::QtListBoxItem(QtListBox* owner)
    : QStandardItem(), m_iconState(QIcon::Off), m_highlight(NotHighlighted), m_owner(owner)
{
}

QtListBoxItem::QtListBoxItem(const QtListBoxItem& other)
    : QStandardItem(other),
      m_fullIcon(other.m_fullIcon),
      m_iconState(other.m_iconState),
      m_highlight(other.m_highlight),
      m_owner(other.m_owner)
{
}

// The base assignment copies the item's data and flags but not its place in a model, so the target
// stays in the row it had. The displayed icon is part of that data and need not be rebuilt here.
QtListBoxItem& QtListBoxItem::operator=(const QtListBoxItem& other)
{
    QStandardItem::operator=(other);
    m_fullIcon = other.m_fullIcon;
    m_iconState = other.m_iconState;
    m_highlight = other.m_highlight;
    m_owner = other.m_owner;
    return *this;
}

QtListBoxItem::~QtListBoxItem() = default;

void QtListBoxItem::setChecked(bool checked)
{
    // On and Off select which of the two pictures inside the full icon is drawn, so the check
    // state needs no other storage.
    QIcon::State state = checked ? QIcon::On : QIcon::Off;
    if (state == m_iconState)
        return;
    m_iconState = state;
    updateIcon();
}

void QtListBoxItem::setItemIcon(const QIcon& icon)
{
    m_fullIcon = icon;
    updateIcon();
}

void QtListBoxItem::setHighlightState(EHighlightState state)
{
    if (state == m_highlight)
        return;
    m_highlight = state;
    updateIcon();
}

// Flattens the full icon to the single picture that fits the current check and highlight state.
// The delegate knows nothing of either state, so this must run after each change to m_fullIcon,
// m_iconState or m_highlight.
void QtListBoxItem::updateIcon()
{
    // The first size offered for the Off picture is used for both states, so a row keeps its icon
    // size when it is toggled. An icon without sizes leaves the invalid size, and the row then
    // shows no icon.
    QList<QSize> sizes = m_fullIcon.availableSizes(QIcon::Normal, QIcon::Off);
    QSize size = sizes.isEmpty() ? QSize(-1, -1) : sizes.first();
    QIcon shown;
    if (size.isValid()) {
        QIcon::Mode mode = m_highlight == Highlighted ? QIcon::Active : QIcon::Normal;
        shown.addPixmap(m_fullIcon.pixmap(size, mode, m_iconState));
    }
    setIcon(shown);
}

// ---------------------------------------------------------------------------
// Title

QtListBoxTitle::QtListBoxTitle(QWidget* parent) : QtComboBox(parent), m_inside(false), m_pressed(false)
{
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
}

void QtListBoxTitle::mousePressEvent(QMouseEvent* event)
{
    // Set before the base call, so anything the base class paints or triggers already sees the
    // pressed state.
    m_pressed = true;
    m_inside = rect().contains(event->position().toPoint());
    QComboBox::mousePressEvent(event);
}

void QtListBoxTitle::mouseMoveEvent(QMouseEvent* event)
{
    m_inside = rect().contains(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

// A click counts only if the press began on the title and the release is still over it; dragging
// off before letting go cancels it. The signal goes out while m_pressed is still set.
void QtListBoxTitle::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    m_pressed = false;
    QComboBox::mouseReleaseEvent(event);
}

void QtListBoxTitle::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The sunken look needs both flags, so it goes away while the pointer is dragged outside.
    if (m_pressed && m_inside)
        option.state |= QStyle::State_Sunken;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---------------------------------------------------------------------------
// Delegate and view

ListBoxItemDelegate::ListBoxItemDelegate(QObject* parent) : QItemDelegate(parent), m_decorationSize(-1, -1) {}

// Notes the size at which the icon is really drawn, because hitsIcon needs it later and the view
// does not offer it. The value is (-1, -1) until the row is first painted.
void ListBoxItemDelegate::drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                         const QPixmap& pixmap) const
{
    m_decorationSize = rect.size();
    QItemDelegate::drawDecoration(painter, option, rect, pixmap);
}

QtListBoxView::QtListBoxView(QWidget* parent) : QListView(parent), m_hoverRow(-1)
{
    // Hover highlighting relies on moves that arrive with no button held.
    setMouseTracking(true);
}

// Returns null for a negative row, a row past the end, a foreign model or an item of another
// class, so callers can pass -1 for "no row".
QtListBoxItem* QtListBoxView::itemAt(int row) const
{
    auto* standard = qobject_cast<QStandardItemModel*>(model());
    if (!standard || row < 0)
        return nullptr;
    return dynamic_cast<QtListBoxItem*>(standard->item(row));
}

// The icon is taken to start at the row's top left corner, with the size its delegate last
// painted.
bool QtListBoxView::hitsIcon(const QPoint& position) const
{
    QModelIndex index = indexAt(position);
    if (!index.isValid())
        return false;
    auto* delegate = qobject_cast<ListBoxItemDelegate*>(itemDelegateForIndex(index));
    if (!delegate)
        return false;
    QRect icon(rectForIndex(index).topLeft(), delegate->decorationSize());
    // rectForIndex gives content coordinates while position is relative to the viewport, so the
    // scroll offsets are added. With the list scrolled down by 40, a press at y 10 is tested as y
    // 50.
    return icon.contains(position + QPoint(horizontalOffset(), verticalOffset()));
}

// Moves the highlight so that at most one row has it. The old row must be cleared before
// m_hoverRow is overwritten, as nothing else remembers it.
void QtListBoxView::setHoverRow(int row)
{
    if (QtListBoxItem* previous = itemAt(m_hoverRow))
        previous->setHighlightState(QtListBoxItem::NotHighlighted);
    m_hoverRow = row;
    if (QtListBoxItem* current = itemAt(row))
        current->setHighlightState(QtListBoxItem::Highlighted);
}

// The base handler is not called, so Qt's own selection on press does not run. Selection changes
// only through the activated signal and QtListBox::setCurrentIndex.
void QtListBoxView::mousePressEvent(QMouseEvent* event)
{
    QPoint position = event->position().toPoint();
    QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    if (hitsIcon(position)) {
        if (QtListBoxItem* item = itemAt(index.row())) {
            item->setChecked(!item->isChecked());
            Q_EMIT itemChecked(index, item->isChecked());
        }
        // Returning here keeps a tick from also changing the current row.
        return;
    }
    Q_EMIT activated(index);
}

void QtListBoxView::mouseMoveEvent(QMouseEvent* event)
{
    // The highlight stays where it was while a button is held.
    if (event->buttons() != Qt::NoButton)
        return;
    QPoint position = event->position().toPoint();
    setHoverRow(hitsIcon(position) ? indexAt(position).row() : -1);
    QListView::mouseMoveEvent(event);
}

void QtListBoxView::leaveEvent(QEvent* event)
{
    setHoverRow(-1);
    QListView::leaveEvent(event);
}

// Runs for each change of the current row, whether it came from a press, the keyboard or code.
// Listeners are told before the base class does its own update.
void QtListBoxView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_EMIT itemActivated(current, previous);
    QListView::currentChanged(current, previous);
}

// ---------------------------------------------------------------------------
// The list box

QtListBox::QtListBox(QWidget* parent)
    : QWidget(parent),
      m_title(new QtListBoxTitle(nullptr)),
      m_view(new QtListBoxView(nullptr)),
      m_model(nullptr),
      m_animator(nullptr),
      m_expanded(false),
      m_editable(false),
      m_windowHidden(false),
      m_maxDisplayCount(5)
{
    // The view owns the model, and the title only refers to it.
    m_model = new QStandardItemModel(m_view);
    m_title->setModel(m_model);
    m_view->setModel(m_model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addWidget(m_view);
    m_view->hide();
    m_view->setMinimumSize(0, 0);
    // The view starts folded with no height; animateFrame shows it when the first frame arrives.
    m_view->setMaximumHeight(0);

    // The whole fold takes 200 ms, whatever the height.
    m_animator = new QTimeLine(200, this);
    QObject::connect(m_animator, &QTimeLine::frameChanged, this, &QtListBox::animateFrame);
    QObject::connect(m_animator, &QTimeLine::stateChanged, this, &QtListBox::animatorStateChanged);

    QObject::connect(m_view, &QAbstractItemView::activated, this,
                     qOverload<const QModelIndex&>(&QtListBox::setCurrentIndex));
    // Keeps the view in step when the title changes its own row, for example by keyboard or wheel.
    QObject::connect(m_title, &QComboBox::currentIndexChanged, this, qOverload<int>(&QtListBox::setCurrentIndex));
    QObject::connect(m_title, &QtListBoxTitle::clicked, this, &QtListBox::titleClicked);
    QObject::connect(m_view, &QtListBoxView::itemChecked, this, &QtListBox::itemChecked);
    QObject::connect(m_view, &QtListBoxView::itemActivated, this, &QtListBox::itemActivated);
    QObject::connect(m_view, &QAbstractItemView::doubleClicked, this, &QtListBox::itemDoubleClicked);
}

QtListBox::~QtListBox() = default;

QtComboBox* QtListBox::title() const
{
    return m_title;
}

QListView* QtListBox::view() const
{
    return m_view;
}

// Height of the unfolded list, which is also the end frame of the animation. Row 0 stands for all
// rows, with one pixel added to each: 8 rows of height 20 and a limit of 5 give 5 * 21 = 105.
QSize QtListBox::getDisplaySize() const
{
    int rows = m_model->rowCount();
    if (rows == 0)
        return QSize(0, 0);
    int h = m_view->visualRect(m_model->index(0, 0)).height();
    // A row that is not laid out yet has no height, so its size hint is used instead.
    if (h <= 0)
        h = m_view->sizeHintForRow(0);
    return QSize(m_view->width(), std::min(rows, m_maxDisplayCount) * (h + 1));
}

void QtListBox::addItem(QtListBoxItem* item)
{
    if (!item)
        return;
    // The model takes ownership of the item, so callers must not delete it.
    m_model->appendRow(item);
    // Each row gets its own delegate because a delegate remembers only one icon size. The view
    // does not own delegates set this way, so making it the parent is what frees them.
    m_view->setItemDelegateForRow(m_model->rowCount() - 1, new ListBoxItemDelegate(m_view));
    QSize size = getDisplaySize();
    m_view->setMinimumSize(size);
    m_view->setMaximumSize(size);
}

void QtListBox::addItem(const QString& text, const QIcon& icon)
{
    auto* item = new QtListBoxItem(this);
    item->setText(text);
    item->setItemIcon(icon);
    item->setEditable(m_editable);
    item->setSelectable(true);
    addItem(item);
}

void QtListBox::addItem(const QString& text)
{
    addItem(text, QIcon());
}

QtListBoxItem* QtListBox::getItem(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return dynamic_cast<QtListBoxItem*>(m_model->item(row));
}

int QtListBox::getItemIndex(QtListBoxItem* item) const
{
    // An item that belongs to another model, or to none, would have a row number that means
    // nothing here.
    if (!item || item->model() != m_model)
        return -1;
    return item->row();
}

void QtListBox::setItemIcon(int row, const QIcon& icon)
{
    if (QtListBoxItem* item = getItem(row))
        item->setItemIcon(icon);
}

// Appends to the vector without clearing it, so the caller should pass an empty one to get just
// the selection.
void QtListBox::getSelectedItems(QVector<QtListBoxItem*>& items) const
{
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected)
        if (QtListBoxItem* item = getItem(index.row()))
            items.append(item);
}

bool QtListBox::isItemSelected(const QtListBoxItem* item) const
{
    QVector<QtListBoxItem*> items;
    getSelectedItems(items);
    return std::find(items.begin(), items.end(), item) != items.end();
}

void QtListBox::titleClicked()
{
    setExpanded(!m_expanded);
}

void QtListBox::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // A second click during the fold reverses it in place. Starting afresh would make the height
    // jump to one end.
    if (m_animator->state() == QTimeLine::Running) {
        // Turn back from where the animation is.
        m_animator->toggleDirection();
        return;
    }
    // The direction must be set before start, which begins at frame 0 when going forward and at
    // the last frame when going backward. With a height of 105 the list unfolds from 0 to 105 and
    // folds from 105 to 0.
    m_animator->setDirection(expanded ? QTimeLine::Forward : QTimeLine::Backward);
    m_animator->setFrameRange(0, getDisplaySize().height());
    m_animator->start();
}

void QtListBox::animateFrame(int frame)
{
    if (m_view->isHidden())
        m_view->show();
    // Equal minimum and maximum force the layout to give the view exactly this height, so the
    // frame number is the height in pixels. After folding, the view is left at height 0 and not
    // hidden.
    m_view->setMinimumSize(m_view->width(), frame);
    m_view->setMaximumSize(m_view->width(), frame);
    window()->updateGeometry();
    Q_EMIT frameAnimate();
}

void QtListBox::animatorStateChanged(QTimeLine::State state)
{
    // A list box that is its own window is left visible. m_windowHidden makes sure that only a
    // window hidden here is shown again, not one that was hidden beforehand.
    QWidget* top = window();
    // The animation runs with the window hidden; it shows again at its
    // final size.
    if (state == QTimeLine::Running && top->isVisible() && top != this) {
        top->hide();
        m_windowHidden = true;
    } else if (state == QTimeLine::NotRunning && m_windowHidden) {
        top->show();
        m_windowHidden = false;
    }
}

void QtListBox::setCurrentIndex(int row)
{
    // A row outside the model, such as -1, gives an invalid index and so clears the selection.
    setCurrentIndex(m_model->index(row, 0));
}

void QtListBox::setCurrentIndex(const QModelIndex& index)
{
    // The title reports its own change back through currentIndexChanged.
    if (m_settingIndex)
        return;
    // The flag stays up while title and view are updated. For row 2, the title's change calls back
    // with 2, returns at once, and then the view is set.
    m_settingIndex = true;
    // Lowers the flag on both ways out of the function, the early return included.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_settingIndex};
    if (!index.isValid()) {
        m_title->setCurrentIndex(-1);
        m_view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    m_title->setCurrentIndex(index.row());
    m_view->setCurrentIndex(index);
}

void QtListBox::setLabel(const QString& label)
{
    m_title->setLabel(label);
}

void QtListBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only widths are fixed here; the view's height belongs to the animation and to addItem.
    m_title->setFixedWidth(width());
    m_view->setFixedWidth(width());
}
