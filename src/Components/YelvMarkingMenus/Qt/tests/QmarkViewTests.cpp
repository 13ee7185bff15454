// The pop-up view driven by synthetic pointer, tablet and key events. Every
// interaction runs inside the menu's own modal loop from a zero-delay
// callback, and the view's timers are fired by the test, never waited for.
#include <gtest/gtest.h>

#include <functional>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTabletEvent>
#include <QTimer>
#include <QWidget>

#include "QmarkTestApp.h"
#include "YelvMarkingMenus/Qt/QmarkMenuView.h"

using qmarkTest::ws;

namespace {

// Remembers whether it was ever drawn with its items showing.
class QmarkDrawnMenu : public QmarkMenu {
public:
    void draw(krMarkRender& render, bool all) override
    {
        drawnWithItems = drawnWithItems || itemsVisible();
        QmarkMenu::draw(render, all);
    }
    bool drawnWithItems = false;
};

struct QmarkViewHarness {
    QmarkViewHarness()
    {
        qmarkTest::app();
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        screen = g;
        centre = g.center();
    }

    QmarkMenuView* view() const { return QmarkMenuView::existingView(); }

    void mouse(QEvent::Type type, QPoint offset)
    {
        const QPointF global = QPointF(centre + offset);
        QMouseEvent event(type, QPointF(0, 0), global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    void move(QPoint offset) { mouse(QEvent::MouseMove, offset); }
    void release(QPoint offset) { mouse(QEvent::MouseButtonRelease, offset); }
    void tablet(QEvent::Type type, QPoint offset)
    {
        const QPointF global = QPointF(centre + offset);
        QTabletEvent event(type, QPointingDevice::primaryPointingDevice(), QPointF(0, 0), global, 0.5, 0.0f, 0.0f,
                           0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::LeftButton,
                           type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    void showItems()
    {
        view()->showItemsTimer()->stop();
        view()->showItemsTimeout();
    }
    void endFlash()
    {
        ASSERT_TRUE(view()->flashing());
        EXPECT_EQ(view()->flashTimer()->interval(), 100);
        view()->flashTimer()->stop();
        view()->showGestureTimeout();
    }

    // Pops the menu up at `at` and runs `script` inside its loop.
    int run(krMarkMenu& menu, QPoint at, const std::function<void()>& script)
    {
        bool ran = false;
        QTimer::singleShot(0, &canvas, [&] {
            ran = true;
            script();
        });
        int id = -2;
        void* data = reinterpret_cast<void*>(1);
        menu.popup(static_cast<float>(at.x()), static_cast<float>(at.y()), id, data, true);
        EXPECT_TRUE(ran);
        EXPECT_EQ(QmarkMenuView::existingView(), nullptr);
        if (id == -1) {
            EXPECT_EQ(data, nullptr);
        }
        return id;
    }
    int run(krMarkMenu& menu, const std::function<void()>& script) { return run(menu, centre, script); }

    QWidget canvas;
    QRect screen;
    QPoint centre;
};

void qmarkAddCompass(krMarkMenu& menu, int base)
{
    menu.addTextItem(ws("North"), ws("up"), base + 4, 4, krMarkFontSpec(), nullptr);
    menu.addTextItem(ws("East"), ws("right"), base + 0, 0, krMarkFontSpec(), nullptr);
    menu.addTextItem(ws("West"), ws("left"), base + 8, 8, krMarkFontSpec(), nullptr);
}

}  // namespace

TEST(QmarkMenuView, TheWindowAndItsDelays)
{
    QmarkViewHarness h;
    QmarkMenuView* view = QmarkMenuView::menuView();
    EXPECT_EQ(view->objectName(), QStringLiteral("markingMenuWindow"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Marking Menu"));
    EXPECT_TRUE(view->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(view->testAttribute(Qt::WA_TranslucentBackground));
    QmarkMenuView::closeView();
    EXPECT_EQ(QmarkMenuView::existingView(), nullptr);
    const int expected[4][3] = {{100, 50, 25}, {600, 300, 150}, {600, 300, 150}, {100, 50, 25}};
    for (int kind = 0; kind < 4; ++kind)
        for (int speed = 0; speed < 3; ++speed)
            EXPECT_EQ(QmarkMenuView::timerInterval(kind, speed), expected[kind][speed]);
}

TEST(QmarkMenuView, PressAndReleaseWithoutMovingChoosesNothing)
{
    QmarkViewHarness h;
    QmarkMenu menu;
    qmarkAddCompass(menu, 100);
    const int id = h.run(menu, [&] {
        EXPECT_TRUE(h.view()->isVisible());
        EXPECT_TRUE(krMarkMenu::gestureMode());
        EXPECT_EQ(h.view()->showItemsTimer()->interval(), 100);
        h.release(QPoint(1, 1));
        EXPECT_FALSE(h.view()->flashing());
    });
    EXPECT_EQ(id, -1);
}

TEST(QmarkMenuView, QuickFlickChoosesWithoutShowingItems)
{
    QmarkViewHarness h;
    QmarkDrawnMenu menu;
    qmarkAddCompass(menu, 100);
    const int id = h.run(menu, [&] {
        h.move(QPoint(0, -30));
        h.move(QPoint(1, -60));
        h.move(QPoint(0, -100));
        h.release(QPoint(0, -100));
        // A second release, and moves, are ignored while the choice flashes.
        h.release(QPoint(200, 0));
        h.move(QPoint(200, 10));
        EXPECT_FALSE(h.view()->accepting());
        EXPECT_FALSE(menu.itemsVisible());
        h.endFlash();
    });
    EXPECT_EQ(id, 104);
    EXPECT_FALSE(menu.drawnWithItems);
}

TEST(QmarkMenuView, MarksEnterSubmenusAtTheirCorners)
{
    QmarkViewHarness h;
    struct Case {
        std::vector<QPoint> stroke;
        QPoint submenuCentre;
        int id;
    };
    // Up then right: the submenu opens at the corner and its east item is
    // chosen. Straight up: the submenu is centred halfway and its north
    // item is chosen.
    const Case cases[] = {
        {{{0, -30}, {0, -60}, {30, -60}, {60, -60}}, {0, -60}, 200},
        {{{0, -50}, {0, -100}}, {0, -50}, 204},
    };
    for (const Case& c : cases) {
        QmarkMenu menu;
        QmarkMenu* sub = new QmarkMenu;
        qmarkAddCompass(*sub, 200);
        menu.addTextSubmenu(ws("More"), ws(""), sub, 4, krMarkFontSpec(), nullptr);
        menu.addTextItem(ws("East"), ws(""), 100, 0, krMarkFontSpec(), nullptr);
        const int id = h.run(menu, [&] {
            for (const QPoint& p : c.stroke)
                h.move(p);
            h.release(c.stroke.back());
            EXPECT_EQ(h.view()->currentMenu(), sub);
            EXPECT_EQ(h.view()->centre(), h.centre - h.screen.topLeft() + c.submenuCentre);
            h.endFlash();
        });
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(sub->parentMenu(), &menu);
    }
}

TEST(QmarkMenuView, ShownItemsAreChosenByPointerOrTablet)
{
    QmarkViewHarness h;
    QmarkMenu menu;
    qmarkAddCompass(menu, 100);
    const int byMouse = h.run(menu, [&] {
        h.showItems();
        EXPECT_FALSE(krMarkMenu::gestureMode());
        EXPECT_TRUE(menu.itemsVisible());
        EXPECT_EQ(menu.outerRadius(), 250.0f);
        h.move(QPoint(-60, 2));
        EXPECT_EQ(menu.hoveredItem(), menu.itemAt(2));
        h.release(QPoint(-60, 2));
    });
    EXPECT_EQ(byMouse, 108);
    const int byTablet = h.run(menu, [&] {
        h.tablet(QEvent::TabletPress, QPoint(0, 0));
        h.showItems();
        h.tablet(QEvent::TabletMove, QPoint(60, 0));
        h.tablet(QEvent::TabletRelease, QPoint(60, 0));
    });
    EXPECT_EQ(byTablet, 100);
}

TEST(QmarkMenuView, MenusNearTheEdgeMoveOnScreen)
{
    QmarkViewHarness h;
    QmarkMenu menu;
    qmarkAddCompass(menu, 100);
    const QPoint at(h.screen.right() - 20, h.screen.top() + h.screen.height() / 2);
    const int id = h.run(menu, at, [&] {
        h.showItems();
        float top, left, bottom, right;
        menu.itemsBounds(top, left, bottom, right);
        const double extentRight = h.view()->centre().x() + right;
        EXPECT_LE(extentRight, h.screen.width() - 10.0);
        EXPECT_GT(extentRight, h.screen.width() - 11.0);
        h.centre = h.view()->centre() + h.screen.topLeft();
        h.release(QPoint(0, 0));
    });
    EXPECT_EQ(id, -1);
}

TEST(QmarkMenuView, CancelsReportNothing)
{
    QmarkViewHarness h;
    const std::function<void(QmarkViewHarness&)> cancels[] = {
        [](QmarkViewHarness& hh) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&hh.canvas, &key);
        },
        [](QmarkViewHarness&) {
            QEvent deactivate(QEvent::ApplicationDeactivate);
            QCoreApplication::sendEvent(qApp, &deactivate);
        },
        [](QmarkViewHarness& hh) { hh.view()->hide(); },
        [](QmarkViewHarness& hh) {
            QEvent ungrab(QEvent::UngrabMouse);
            QCoreApplication::sendEvent(hh.view(), &ungrab);
        },
        [](QmarkViewHarness& hh) {
            QTabletEvent leave(QEvent::TabletLeaveProximity, QPointingDevice::primaryPointingDevice(), QPointF(),
                               QPointF(), 0.0, 0.0f, 0.0f, 0.0f, 0.0, 0.0f, Qt::NoModifier, Qt::NoButton,
                               Qt::NoButton);
            QCoreApplication::sendEvent(qApp, &leave);
        },
        [](QmarkViewHarness& hh) {
            EXPECT_EQ(hh.view()->watchdogTimer()->interval(), QmarkMenuView::kWatchdogMs);
            EXPECT_TRUE(hh.view()->watchdogTimer()->isActive());
            hh.view()->watchdogTimeout();
        },
    };
    int n = 0;
    for (const auto& cancel : cancels) {
        QmarkMenu menu;
        qmarkAddCompass(menu, 100);
        const int id = h.run(menu, [&] {
            h.showItems();
            h.move(QPoint(60, 0));
            ASSERT_NE(menu.currentItem(), nullptr);
            cancel(h);
            EXPECT_TRUE(h.view()->cancelled());
            // Input after a cancel changes nothing.
            h.release(QPoint(60, 0));
        });
        EXPECT_EQ(id, -1) << "cancel " << n;
        ++n;
    }
}

namespace {

class QmarkSquareImage : public krMarkImage {
public:
    int width() const override { return 40; }
    int height() const override { return 40; }
};

krMarkImage* qmarkSquareLoader(const krString::IString&)
{
    return new QmarkSquareImage;
}

}  // namespace

TEST(QmarkMenuView, RestingOpensSubmenusAndReturningPopsBack)
{
    QmarkViewHarness h;
    const krMarkImageLoader previousLoader = setImageLoader(qmarkSquareLoader);
    QmarkMenu menu;
    QmarkMenu* sub = new QmarkMenu;
    // An item in an odd direction right over the parent's marker: the
    // marker walks out along the item's direction.
    krMarkMenuItem* odd = sub->addImageItem(ws("a"), ws("b"), ws(""), ws(""), 213, 13, nullptr);
    ASSERT_NE(odd, nullptr);
    krMarkMenuItem* opener = menu.addTextSubmenu(ws("More"), ws(""), sub, 4, krMarkFontSpec(), nullptr);
    menu.addTextItem(ws("East"), ws(""), 100, 0, krMarkFontSpec(), nullptr);
    int hovered = 0, submenus = 0;
    QObject::connect(&menu, &QmarkMenu::hovered, &h.canvas, [&](krMarkItem*) { ++hovered; });
    QObject::connect(&menu, &QmarkMenu::aboutToShowSubmenu, &h.canvas, [&](krMarkMenuItem* item) {
        EXPECT_EQ(item, opener);
        ++submenus;
    });

    bool inSub = false, backInParent = false;
    const int id = h.run(menu, [&] {
        h.showItems();
        h.move(QPoint(0, -45));
        EXPECT_EQ(menu.hoveredItem(), opener);
        EXPECT_GT(hovered, 0);
        ASSERT_TRUE(h.view()->popSubmenuTimer()->isActive());
        EXPECT_EQ(h.view()->popSubmenuTimer()->interval(), 100);
        // Runs in the submenu's loop.
        QTimer::singleShot(0, &h.canvas, [&] {
            inSub = true;
            EXPECT_EQ(h.view()->currentMenu(), sub);
            EXPECT_FALSE(menu.itemsVisible());
            EXPECT_TRUE(sub->itemsVisible());
            const float ox = sub->parentOffsetX(), oy = sub->parentOffsetY();
            EXPECT_FALSE(ox == 0.0f && oy == -45.0f);
            float top, left, bottom, right;
            odd->bounds(top, left, bottom, right);
            EXPECT_FALSE(left < ox + 6 && ox - 6 < right && bottom < oy + 6 && oy - 6 < top);
            // Back onto the parent's centre: the parent returns after 600 ms.
            QmarkViewHarness& hh = h;
            hh.centre = h.view()->centre() + h.screen.topLeft();
            QTimer::singleShot(0, &h.canvas, [&] {
                backInParent = true;
                EXPECT_EQ(h.view()->currentMenu(), &menu);
                EXPECT_TRUE(menu.itemsVisible());
                h.release(QPoint(60, 0) - (h.centre - h.view()->centre() - h.screen.topLeft()));
            });
            hh.move(QPoint(static_cast<int>(ox), static_cast<int>(-oy)));
            EXPECT_TRUE(menu.returning());
            ASSERT_TRUE(h.view()->popParentTimer()->isActive());
            EXPECT_EQ(h.view()->popParentTimer()->interval(), 600);
            h.view()->popParentTimer()->stop();
            h.view()->popParentTimeout();
        });
        h.view()->popSubmenuTimer()->stop();
        h.view()->popSubmenuTimeout();
    });
    EXPECT_TRUE(inSub);
    EXPECT_TRUE(backInParent);
    EXPECT_EQ(submenus, 1);
    EXPECT_EQ(id, 100);
    setImageLoader(previousLoader);
}

TEST(QmarkMenuView, ListSubmenusOpenBesideTheirEntry)
{
    QmarkViewHarness h;
    QmarkLinearMenu list;
    QmarkLinearMenu* sub = new QmarkLinearMenu;
    sub->addListItem(ws("Inner"), ws(""), 301, krMarkFontSpec(), nullptr);
    list.addListItem(ws("First"), ws(""), 300, krMarkFontSpec(), nullptr);
    krMarkMenuItem* opener = list.addListSubmenu(ws("More"), ws(""), sub, krMarkFontSpec(), nullptr);
    bool inSub = false;
    const int id = h.run(list, [&] {
        EXPECT_EQ(h.view()->showItemsTimer()->interval(), 25);
        h.showItems();
        float top, left, bottom, right;
        opener->bounds(top, left, bottom, right);
        h.move(QPoint(10, static_cast<int>(-top) + 5));
        EXPECT_EQ(list.hoveredItem(), opener);
        ASSERT_TRUE(h.view()->popSubmenuTimer()->isActive());
        EXPECT_EQ(h.view()->popSubmenuTimer()->interval(), 25);
        const QPoint corner = h.view()->centre() + QPoint(static_cast<int>(std::ceil(right)),
                                                          -static_cast<int>(std::ceil(top)));
        QTimer::singleShot(0, &h.canvas, [&, corner] {
            inSub = true;
            EXPECT_EQ(h.view()->currentMenu(), sub);
            EXPECT_EQ(h.view()->centre(), corner);
            // The parent list stays visible beside the submenu.
            EXPECT_TRUE(list.itemsVisible());
            h.move(corner - h.centre + h.screen.topLeft() + QPoint(10, 5));
            EXPECT_NE(sub->currentItem(), nullptr);
            h.release(corner - h.centre + h.screen.topLeft() + QPoint(10, 5));
        });
        h.view()->popSubmenuTimer()->stop();
        h.view()->popSubmenuTimeout();
    });
    EXPECT_TRUE(inSub);
    EXPECT_EQ(id, 301);
}
