/*
 * Runs marking menus, where an item is chosen either by pointing at it or by drawing a stroke
 * before the items appear. A popup call blocks in runMenu's event loop on one shared full-screen
 * view, while an application-wide filter turns mouse and pen events into moves and one release. In
 * gesture mode moves are only recorded; a pause replays the stroke and shows the items, a release
 * replays it and takes the result. To change menus, the handlers set m_next and leave the loop,
 * and runPopup then calls popup on that menu with the same result variables.
 */
#include "YelvMarkingMenus/Qt/QmarkMenuView.h"

#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QStylePainter>
#include <QTabletEvent>

#include "YelvMarkingMenus/Qt/QmarkRender.h"

namespace {

// The one shared view. menuView makes it on demand, and it survives the changes between menus
// until runPopup closes it at the end of the chain.
QmarkMenuView* g_menuView = nullptr;

// The parent marker's half side, the centre dot's radius.
constexpr float kMarkerHalf = 6.0f;

// Shows `menu` in the view and reports the chosen item, following the
// submenus and parents the view switches to.
template <class M>
void runPopup(M* self, krMarkMenu* menu, float x, float y, int& id, void*& data, bool flag)
{
    QmarkMenuView* view = QmarkMenuView::menuView();
    // Going back to a parent runs the same menu object again on the same view. Without these
    // disconnects its signals would then arrive twice.
    QObject::disconnect(view, nullptr, self, nullptr);
    QObject::disconnect(self, nullptr, view, nullptr);
    QObject::connect(view, &QmarkMenuView::aboutToShowSubmenu, self, &M::aboutToShowSubmenu);
    QObject::connect(view, &QmarkMenuView::hovered, self, &M::hovered);
    const QmarkMenuView::RunResult result = view->runMenu(menu, x, y, flag, menu->popupMode());
    // The next menu's popup writes id and data itself, so this call must return without touching
    // them or closing the view again.
    if (result.next && !view->cancelled()) {
        result.next->setPopupMode(menu->popupMode());
        result.next->popup(static_cast<float>(result.x), static_cast<float>(result.y), id, data, result.flag);
        return;
    }
    krMarkItem* chosen = nullptr;
    // The view is asked instead of using menu, because replaying a stroke on release can move the
    // view on to a submenu without leaving the loop. This has to happen before closeView deletes
    // the view.
    if (!view->cancelled() && view->currentMenu())
        chosen = view->currentMenu()->currentItem();
    QmarkMenuView::closeView();
    // A cancelled menu and one left without a choice look alike to the caller: id -1 and null
    // data.
    id = chosen ? chosen->id() : -1;
    data = chosen ? chosen->data() : nullptr;
}

}  // namespace

// ---- menus ------------------------------------------------------------------

QmarkMenu::QmarkMenu() = default;
QmarkMenu::~QmarkMenu() = default;

void QmarkMenu::popup(float x, float y, int& id, void*& data, bool flag)
{
    // The object goes in twice, once with its own type for the signal connections and once as the
    // menu to run.
    runPopup(this, this, x, y, id, data, flag);
}

QmarkLinearMenu::QmarkLinearMenu() = default;
QmarkLinearMenu::~QmarkLinearMenu() = default;

void QmarkLinearMenu::popup(float x, float y, int& id, void*& data, bool flag)
{
    runPopup(this, this, x, y, id, data, flag);
}

// ---- the view ---------------------------------------------------------------

QmarkMenuView* QmarkMenuView::menuView()
{
    if (!g_menuView)
        g_menuView = new QmarkMenuView;
    return g_menuView;
}

// Returns null when no menu is up and, unlike menuView, never makes a view.
QmarkMenuView* QmarkMenuView::existingView()
{
    return g_menuView;
}

void QmarkMenuView::closeView()
{
    QmarkMenuView* view = g_menuView;
    // Cleared before the delete, so code that runs during destruction and asks for the existing
    // view gets null and not the dying one.
    g_menuView = nullptr;
    delete view;
}

// Returns milliseconds. Speed 1 halves the base, 2 quarters it and other values leave it: kind 1
// gives 600 at speed 0 and 150 at speed 2. A kind outside 0 to 3 counts as 100.
int QmarkMenuView::timerInterval(int kind, int speed)
{
    static const int kBase[4] = {100, 600, 600, 100};
    const int base = kind >= 0 && kind < 4 ? kBase[kind] : 100;
    if (speed == 1)
        return base / 2;
    if (speed == 2)
        return base / 4;
    return base;
}

QmarkMenuView::QmarkMenuView()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_next(nullptr),
      m_nextX(0.0),
      m_nextY(0.0),
      m_loop(nullptr),
      m_render(new QmarkRender(this)),
      m_current(nullptr),
      m_replaying(false),
      m_flashing(false),
      m_savedOuterRadius(250.0f),
      m_accepting(true),
      m_cancelled(false)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(tr("Marking Menu"));
    setObjectName(QStringLiteral("markingMenuWindow"));
    // Installed on the application, so the view also sees pointer events that Qt addresses to
    // other widgets while a menu is up.
    qApp->installEventFilter(this);
    for (QTimer* timer : {&m_showItemsTimer, &m_popParentTimer, &m_popSubmenuTimer, &m_flashTimer, &m_watchdogTimer})
        timer->setSingleShot(true);
    connect(&m_showItemsTimer, &QTimer::timeout, this, &QmarkMenuView::showItemsTimeout);
    connect(&m_popParentTimer, &QTimer::timeout, this, &QmarkMenuView::popParentTimeout);
    connect(&m_popSubmenuTimer, &QTimer::timeout, this, &QmarkMenuView::popSubmenuTimeout);
    connect(&m_flashTimer, &QTimer::timeout, this, &QmarkMenuView::showGestureTimeout);
    connect(&m_watchdogTimer, &QTimer::timeout, this, &QmarkMenuView::watchdogTimeout);
}

QmarkMenuView::~QmarkMenuView()
{
    // Removed first, so that the events caused by hide() below no longer reach eventFilter.
    qApp->removeEventFilter(this);
    for (QTimer* timer : {&m_showItemsTimer, &m_popParentTimer, &m_popSubmenuTimer, &m_flashTimer, &m_watchdogTimer})
        timer->stop();
    // No loop runs any more: hiding must not count as a lost grab.
    m_loop = nullptr;
    hide();
    delete m_render;
    // Covers a view that is deleted by other means than closeView.
    if (g_menuView == this)
        g_menuView = nullptr;
}

bool QmarkMenuView::isList() const
{
    return m_current && m_current->isLinear();
}

QPoint QmarkMenuView::windowPoint(const QPointF& global) const
{
    return global.toPoint() - frameGeometry().topLeft();
}

// Runs one menu until a choice, a change of menu or a cancel ends the loop. x and y are global,
// while m_centre and the stroke are relative to the screen's corner: with a screen starting at
// 1920, x 2000 becomes 80. The result adds the corner back, so it can be passed on as the next
// popup position.
QmarkMenuView::RunResult QmarkMenuView::runMenu(krMarkMenu* menu, float x, float y, bool flag, int)
{
    m_current = menu;
    m_next = nullptr;
    const QPoint at(static_cast<int>(x), static_cast<int>(y));
    QScreen* screen = QGuiApplication::screenAt(at);
    // A point that lies on no screen falls back to the primary one.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_screen = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    m_centre = QPoint(static_cast<int>(x - m_screen.left()), static_cast<int>(y - m_screen.top()));
    m_render->setOrigin(m_centre.x(), m_centre.y());
    m_flashing = false;
    m_savedOuterRadius = menu->outerRadius();

    // A hidden view means the first menu of a chain, so stroke, flags and gesture mode start
    // afresh. Later menus keep the stroke and are told at once where the pointer already is.
    if (!isVisible()) {
        m_pointer = m_lastMove = m_centre;
        m_stroke = QPainterPath();
        m_stroke.moveTo(m_centre);
        m_accepting = true;
        m_cancelled = false;
        krMarkMenu::setGestureMode(true);
        setGeometry(m_screen);
    } else {
        processPointer(m_pointer);
    }

    // Once the items have been shown in this chain, the following menus show theirs at once,
    // without a new pause.
    if (!krMarkMenu::gestureMode()) {
        fitOnScreen();
        moveParentMarker();
        m_current->setItemsVisible(true);
        update();
    } else {
        m_current->setItemsVisible(false);
        show();
        raise();
        m_showItemsTimer.start(timerInterval(0, isList() ? 2 : 0));
        // While the items are hidden a long stroke must stay within the outer radius. showItems
        // puts the saved radius back.
        m_current->setOuterRadius(10000.0f);
    }
    // Accepted moves restart this timer too, so it cancels a menu only after a stretch without
    // movement.
    m_watchdogTimer.start(kWatchdogMs);

    QEventLoop* loop = new QEventLoop(this);
    m_loop = loop;
    // A cancel before the loop runs (a lost grab while showing) ends it at once.
    if (!m_cancelled)
        loop->exec();
    if (m_loop == loop)
        m_loop = nullptr;
    delete loop;

    RunResult result{m_next, m_nextX + m_screen.left(), m_nextY + m_screen.top(), flag};
    // A cancel wins over a menu change that was already prepared.
    if (m_cancelled)
        result.next = nullptr;
    return result;
}

// Does nothing when no loop is running, so the timer handlers can call it without checking.
void QmarkMenuView::exitLoop()
{
    if (m_loop)
        m_loop->exit();
}

void QmarkMenuView::cancel()
{
    if (!m_loop || m_cancelled)
        return;
    m_cancelled = true;
    // The button or pen is usually still down at a cancel; this makes the release that follows
    // count for nothing.
    m_accepting = false;
    m_next = nullptr;
    for (QTimer* timer : {&m_showItemsTimer, &m_popParentTimer, &m_popSubmenuTimer, &m_flashTimer, &m_watchdogTimer})
        timer->stop();
    exitLoop();
}

bool QmarkMenuView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        event->accept();
        return true;
    case QEvent::MouseButtonRelease:
        event->accept();
        if (m_accepting) {
            // Cleared before the release is handled, so a second one, such as a mouse release
            // after the pen's, cannot choose again.
            m_accepting = false;
            onPointerRelease(windowPoint(static_cast<QMouseEvent*>(event)->globalPosition()));
        }
        return true;
    case QEvent::MouseMove:
        event->accept();
        if (m_accepting)
            onPointerMove(windowPoint(static_cast<QMouseEvent*>(event)->globalPosition()));
        return true;
    case QEvent::TabletPress:
        event->accept();
        return true;
    case QEvent::TabletMove:
        event->accept();
        if (m_accepting)
            onPointerMove(windowPoint(static_cast<QTabletEvent*>(event)->globalPosition()));
        return true;
    case QEvent::TabletRelease:
        event->accept();
        if (m_accepting) {
            m_accepting = false;
            onPointerRelease(windowPoint(static_cast<QTabletEvent*>(event)->globalPosition()));
        }
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        break;
    // These two cancel whichever object receives them, while the cases below count only for the
    // view itself, since other widgets may hide or close during a menu.
    case QEvent::ApplicationDeactivate:
    case QEvent::TabletLeaveProximity:
        cancel();
        break;
    case QEvent::UngrabMouse:
    case QEvent::Hide:
    case QEvent::Close:
        if (watched == this)
            cancel();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void QmarkMenuView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void QmarkMenuView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The same guard as in the event filter, so whichever of the two sees the release first uses
    // it up.
    if (m_accepting) {
        m_accepting = false;
        onPointerRelease(windowPoint(event->globalPosition()));
    }
}

void QmarkMenuView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (m_accepting)
        onPointerMove(windowPoint(event->globalPosition()));
}

void QmarkMenuView::onPointerMove(const QPoint& p)
{
    if (m_flashing || !m_current)
        return;
    // A step of (1, 1) adds up to 2 and is dropped, one of (2, 1) is taken. m_lastMove changes
    // only for accepted moves, so a slow drift still adds up, and a trembling hand does not keep
    // restarting the pause timer.
    if (std::abs(p.x() - m_lastMove.x()) + std::abs(p.y() - m_lastMove.y()) < 3)
        return;
    m_watchdogTimer.start(kWatchdogMs);
    processPointer(p);
    m_stroke.lineTo(p);
    // While the items are hidden, an accepted move restarts the wait, so they appear only after a
    // pause: 100 ms, or 25 ms for a linear menu.
    if (!m_current->itemsVisible()) {
        m_showItemsTimer.start(timerInterval(0, isList() ? 2 : 0));
    } else if (m_popSubmenuTimer.isActive()) {
        const double dx = p.x() - m_centre.x();
        const double dy = p.y() - m_centre.y();
        // A pointer still close to the centre has not settled on an item, so the waiting submenu
        // is put off by 600 ms.
        if (std::sqrt(dx * dx + dy * dy) < m_current->itemRadius())
            m_popSubmenuTimer.start(600);
    }
    if (!m_next)
        update();
    m_lastMove = p;
}

void QmarkMenuView::processPointer(const QPoint& p)
{
    // In gesture mode live moves stop here and only lengthen the stroke. replayStroke sets
    // m_replaying to get past this check.
    if (!m_current || (krMarkMenu::gestureMode() && !m_replaying))
        return;
    m_pointer = p;
    // Menu coordinates have their origin at the centre and y pointing up: with the centre at (100,
    // 100), a pointer at (110, 80) becomes (10, 20).
    const float mx = static_cast<float>(p.x() - m_centre.x());
    const float my = static_cast<float>(m_centre.y() - p.y());
    krMarkMenu* menu = m_current;
    krMarkMenu* parent = menu->parentMenu();
    const bool back = menu->isBackInParent(mx, my);
    if (parent)
        parent->setReturning(back);
    if (back) {
        emit hovered(nullptr);
        m_popSubmenuTimer.stop();
        // A running timer is left alone, so the wait counts from when the pointer came back and
        // not from its latest move.
        if (m_popParentTimer.isActive())
            return;
        bool quick = false;
        if (menu->isLinear() && parent) {
            // The parent offset is the parent's centre seen from this menu, so subracting it gives
            // the pointer in the parent's coordinates. Over the parent's own items the return
            // takes 150 ms, elsewhere 600 ms.
            const float qx = mx - menu->parentOffsetX();
            const float qy = my - menu->parentOffsetY();
            float top, left, bottom, right;
            if (parent->isLinear())
                parent->itemsBounds(top, left, bottom, right);
            else
                parent->linearColumnRect(top, left, bottom, right);
            quick = left <= qx && qx <= right && bottom <= qy && qy <= top;
        }
        m_popParentTimer.start(timerInterval(1, menu->isLinear() && quick ? 2 : 0));
        return;
    }
    m_popParentTimer.stop();
    menu->track(mx, my, false);
    if (menu->changed())
        emit hovered(menu->hoveredItem());
    krMarkMenuItem* item = dynamic_cast<krMarkMenuItem*>(menu->hoveredItem());
    if (item && item->submenu()) {
        // With hidden items, as during a replay, the submenu is entered at once so that
        // replayStroke finds m_next set when this returns. With visible items the pointer has to
        // rest first.
        if (!menu->itemsVisible())
            popSubmenuTimeout();
        else
            m_popSubmenuTimer.start(timerInterval(0, item->submenu()->isLinear() ? 2 : 0));
    }
}

void QmarkMenuView::popSubmenuTimeout()
{
    krMarkMenu* menu = m_current;
    krMarkMenuItem* item = menu ? dynamic_cast<krMarkMenuItem*>(menu->hoveredItem()) : nullptr;
    if (!item || !item->submenu())
        return;
    emit aboutToShowSubmenu(item);
    krMarkMenu* submenu = item->submenu();
    double ox, oy;
    // A linear submenu starts at the item's top right corner. With the centre at (100, 100), right
    // 40 and top 10, it opens at (140, 90) with the parent offset (-40, -10). Other submenus open
    // at the pointer, and the parent's items are hidden.
    if (submenu->isLinear()) {
        float top, left, bottom, right;
        item->bounds(top, left, bottom, right);
        ox = -right;
        oy = top;
    } else {
        ox = m_centre.x() - m_pointer.x();
        oy = m_centre.y() - m_pointer.y();
        menu->setItemsVisible(false);
    }
    // Whole pixels keep the new centre and the stored parent offset in agreement, so the way back
    // ends where it began.
    ox = std::ceil(ox);
    oy = std::ceil(oy);
    submenu->setParentMenu(menu);
    submenu->setParentOffset(static_cast<float>(ox), static_cast<float>(-oy));
    m_next = submenu;
    m_nextX = m_centre.x() - ox;
    m_nextY = m_centre.y() - oy;
    // A replay goes on inside the loop and picks up m_next itself.
    if (!m_replaying)
        exitLoop();
}

void QmarkMenuView::popParentTimeout()
{
    krMarkMenu* parent = m_current ? m_current->parentMenu() : nullptr;
    if (!parent)
        return;
    m_current->setItemsVisible(false);
    parent->setReturning(false);
    m_next = parent;
    // The reverse of the step into a submenu: from (140, 90), the offset (-40, -10) leads back to
    // (100, 100). y is subtracted because offsets point up and screen rows run down.
    m_nextX = m_centre.x() + m_current->parentOffsetX();
    m_nextY = m_centre.y() - m_current->parentOffsetY();
    if (!m_replaying)
        exitLoop();
}

void QmarkMenuView::onPointerRelease(const QPoint& p)
{
    // The waits are stopped first, so no pending menu change can fire after the choice is made.
    m_showItemsTimer.stop();
    m_popParentTimer.stop();
    m_popSubmenuTimer.stop();
    if (!m_current) {
        exitLoop();
        return;
    }
    // With visible items the release point alone decides. With hidden ones the whole stroke is
    // replayed, and a hit is flashed before showGestureTimeout leaves the loop.
    if (m_current->itemsVisible()) {
        m_current->track(static_cast<float>(p.x() - m_centre.x()), static_cast<float>(m_centre.y() - p.y()), false);
        exitLoop();
        return;
    }
    replayStroke(true);
    if (m_current->currentItem()) {
        flashSelection();
        return;
    }
    exitLoop();
}

void QmarkMenuView::flashSelection()
{
    // While this is set, moves are ignored, showItems does nothing and paintEvent draws the choice
    // without the rest of the menu.
    m_flashing = true;
    repaint();
    m_flashTimer.start(timerInterval(3, 0));
}

void QmarkMenuView::showGestureTimeout()
{
    m_flashing = false;
    exitLoop();
}

void QmarkMenuView::watchdogTimeout()
{
    cancel();
}

void QmarkMenuView::showItemsTimeout()
{
    // The replay comes first, since the stroke may already lead into a submenu, and then that
    // menu's items are the ones to show.
    replayStroke(false);
    showItems();
}

void QmarkMenuView::showItems()
{
    if (m_flashing || !m_current)
        return;
    // The fit may move the centre and with it the parent offset, which moveParentMarker then takes
    // as its starting point.
    fitOnScreen();
    moveParentMarker();
    krMarkMenu::setGestureMode(false);
    m_current->setItemsVisible(true);
    m_current->setOuterRadius(m_savedOuterRadius);
    update();
}

// Reduces the stroke to its ends and its corners. A corner needs a turn of more than 20 degrees to
// either side and a following leg longer than the inner radius. For (0,0), (50,0), (50,50) and an
// inner radius below 50, the turn is 90 degrees and (50,0) stays.
QPainterPath QmarkMenuView::simplifiedStroke() const
{
    QPainterPath result;
    const int n = m_stroke.elementCount();
    if (n == 0)
        return result;
    const QPointF p0 = m_stroke.elementAt(0);
    result.moveTo(p0);
    if (n < 2) {
        result.lineTo(m_stroke.currentPosition());
        return result;
    }
    const float inner = m_current ? m_current->innerRadius() : 0.0f;
    QPointF a = p0;
    QPointF b = m_stroke.elementAt(1);
    for (int i = 1; i < n; ++i) {
        const QPointF e = m_stroke.elementAt(i);
        const QLineF leg(b, e);
        const QLineF reference(a, b);
        const double angle = leg.angleTo(reference);
        if (leg.length() > inner && angle > 20.0 && angle < 340.0) {
            result.lineTo(b);
            a = b;
        }
        // b follows the stroke while a stays at the last corner, so a leg is compared with the
        // direction of the whole run since then.
        b = e;
    }
    result.lineTo(m_stroke.elementAt(n - 1));
    return result;
}

void QmarkMenuView::replayStroke(bool flag)
{
    // Linear menus are not replayed; their items are picked by pointing.
    if (!m_current || m_current->isLinear())
        return;
    const QPainterPath path = simplifiedStroke();
    const int n = path.elementCount();
    m_replaying = true;
    for (int i = 0; i < n; ++i) {
        const QPointF e = path.elementAt(i);
        const QPoint p(static_cast<int>(e.x()), static_cast<int>(e.y()));
        processPointer(p);
        if (!m_next)
            continue;
        m_current = m_next;
        m_next = nullptr;
        // A straight stroke released in one go has no corner to show where the submenu began, so
        // its middle serves as the centre. From (0, 0) to (80, 0) the submenu sits at (40, 0) and
        // the end point is tried in it again. After a pause the submenu is centred on the reached
        // point instead.
        if (flag && n == 2 && i == 1) {
            const QPointF first = path.elementAt(0);
            m_centre = QPoint(static_cast<int>((first.x() + e.x()) / 2.0), static_cast<int>((first.y() + e.y()) / 2.0));
            m_render->setOrigin(m_centre.x(), m_centre.y());
            m_current->setItemsVisible(false);
            processPointer(p);
        } else {
            m_centre = p;
            m_render->setOrigin(m_centre.x(), m_centre.y());
            m_current->setItemsVisible(false);
        }
    }
    m_replaying = false;
}

void QmarkMenuView::fitOnScreen()
{
    if (!m_current)
        return;
    const QRect area = QRect(0, 0, m_screen.width(), m_screen.height()).adjusted(10, 10, -10, -10);
    float top, left, bottom, right;
    m_current->itemsBounds(top, left, bottom, right);
    const double extentLeft = m_centre.x() + left;
    const double extentRight = m_centre.x() + right;
    const double extentTop = m_centre.y() - top;
    const double extentBottom = m_centre.y() - bottom;
    const double areaLeft = area.left();
    const double areaTop = area.top();
    // Left plus width is used because QRect::right() is one less than that.
    const double areaRight = area.left() + area.width();
    const double areaBottom = area.top() + area.height();
    if (extentLeft >= areaLeft && extentRight <= areaRight && extentTop >= areaTop && extentBottom <= areaBottom)
        return;
    double dx = 0.0, dy = 0.0;
    if (extentRight - areaRight > 0.0)
        dx = extentRight - areaRight;
    if (extentBottom - areaBottom > 0.0)
        dy = extentBottom - areaBottom;
    // Left and top are tested last and overwrite the other shift, so a menu larger than the area
    // keeps its top left part on the screen.
    if (extentLeft < areaLeft)
        dx = extentLeft - areaLeft;
    if (extentTop < areaTop)
        dy = extentTop - areaTop;
    const int mx = static_cast<int>(dx);
    const int my = static_cast<int>(dy);
    m_centre -= QPoint(mx, my);
    m_render->setOrigin(m_centre.x(), m_centre.y());
    // The parent stays where it is while the centre moves. A centre shifted 30 to the left
    // therefore sees the parent 30 further to the right; y has the opposite sign because offsets
    // point up.
    if (m_current->parentMenu())
        m_current->setParentOffset(m_current->parentOffsetX() + mx, m_current->parentOffsetY() - my);
}

void QmarkMenuView::moveParentMarker()
{
    if (!m_current || !m_current->parentMenu() || m_current->isLinear())
        return;
    // Steps of 6 along each compass direction; odd directions step along
    // their own angle so that the walk always leaves the item behind.
    static const float kStep[16][2] = {
        {6, 0},  {0, 0}, {6, 6},   {0, 0}, {0, 6},  {0, 0}, {-6, 6}, {0, 0},
        {-6, 0}, {0, 0}, {-6, -6}, {0, 0}, {0, -6}, {0, 0}, {6, -6}, {0, 0},
    };
    float cx = m_current->parentOffsetX();
    float cy = m_current->parentOffsetY();
    // A negative linearStart means there is no column and all items are checked; otherwise only
    // those before the column are.
    const int end = m_current->linearStart() < 0 ? m_current->itemCount() : m_current->linearStart();
    for (int i = 0; i < end; ++i) {
        krMarkItem* item = m_current->itemAt(i);
        const int d = item->position().direction;
        // Such an item has no entry in the step table.
        if (d < 0 || d > 15)
            continue;
        float sx = kStep[d][0];
        float sy = kStep[d][1];
        if (d % 2) {
            const float a = static_cast<float>(krMarkPosition::directionAngle(d));
            sx = kMarkerHalf * std::cos(a);
            sy = kMarkerHalf * std::sin(a);
        }
        float top, left, bottom, right;
        item->bounds(top, left, bottom, right);
        // Each step moves at least 2.2 units outwards; the bound only guards
        // against items of absurd size.
        for (int guard = 0; guard < 100000; ++guard) {
            // The marker is a square of 12 units around (cx, cy). For direction 0 and an item
            // reaching from -20 to 20, a marker at 0 moves in steps of 6 and stops at 30, where
            // its left edge at 24 is clear.
            const bool overlaps = left < cx + kMarkerHalf && cx - kMarkerHalf < right && bottom < cy + kMarkerHalf &&
                                  cy - kMarkerHalf < top;
            if (!overlaps)
                break;
            cx += sx;
            cy += sy;
        }
    }
    // popParentTimeout uses the same offset, so a moved marker also moves the place where the
    // parent opens again.
    m_current->setParentOffset(cx, cy);
}

void QmarkMenuView::paintEvent(QPaintEvent* event)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    m_render->setPainter(&painter);
    if (m_current) {
        if (!m_flashing)
            m_current->draw(*m_render, true);
        const float mx = static_cast<float>(m_pointer.x() - m_centre.x());
        const float my = static_cast<float>(m_centre.y() - m_pointer.y());
        // Before the items appear the user sees the stroke; afterwards a line from the centre to
        // the pointer, left out beyond the outer radius and over the linear column.
        if (krMarkMenu::gestureMode()) {
            painter.setPen(QPen());
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(m_stroke);
        } else if (!m_current->isLinear() && !m_current->beyondOuterRadius() &&
                   !m_current->inLinearColumn(mx, my) && !m_current->stillInLinearColumn(mx, my)) {
            m_render->drawLine(0.0f, 0.0f, mx, my);
        }
        if (m_flashing)
            m_current->drawCurrentAtPointer(mx, my, *m_render);
        krMarkMenuItem* hovered = dynamic_cast<krMarkMenuItem*>(m_current->hoveredItem());
        if (m_current->itemsVisible() && hovered && hovered->tooltip()) {
            hovered->tooltip()->layoutTip(hovered->range(), krLinear::Point2(m_centre.x(), m_centre.y()),
                                          krLinear::Point2(m_pointer.x(), m_pointer.y()));
            hovered->drawTooltip(*m_render);
        }
    }
    // The painter lives only as long as this call, so the renderer must not keep its address.
    m_render->setPainter(nullptr);
    event->accept();
}
