// The interactive marking menu: one full-screen window that shows the
// current menu, takes all pointer input of the application while it is
// open, runs a modal loop per menu, recognises quick strokes made before the
// items appear and walks into submenus and back.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPainterPath>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "UICommands/MarkMenu.h"

class QmarkRender;

class CMDSTAGE_API QmarkMenu : public QObject, public krMarkMenu {
    Q_OBJECT
public:
    QmarkMenu();
    ~QmarkMenu() override;
    void popup(float x, float y, int& id, void*& data, bool flag) override;

signals:
    void hovered(krMarkItem* item);
    void aboutToShowSubmenu(krMarkMenuItem* item);
};

class CMDSTAGE_API QmarkLinearMenu : public QObject, public krMarkLinearMenu {
    Q_OBJECT
public:
    QmarkLinearMenu();
    ~QmarkLinearMenu() override;
    void popup(float x, float y, int& id, void*& data, bool flag) override;

signals:
    void hovered(krMarkItem* item);
    void aboutToShowSubmenu(krMarkMenuItem* item);
};

class CMDSTAGE_API QmarkMenuView : public QWidget {
    Q_OBJECT
public:
    struct RunResult {
        krMarkMenu* next;
        double x;
        double y;
        bool flag;
    };

    // A menu left alone this long is cancelled.
    static constexpr int kWatchdogMs = 30000;

    // The process-wide view, made on first use.
    static QmarkMenuView* menuView();
    // The view while one exists, else null.
    static QmarkMenuView* existingView();
    static void closeView();
    // 100, 600, 600 and 100 ms for kinds 0 to 3; speed 1 halves, 2 quarters.
    static int timerInterval(int kind, int speed);

    ~QmarkMenuView() override;

    RunResult runMenu(krMarkMenu* menu, float x, float y, bool flag, int mode);

    krMarkMenu* currentMenu() const { return m_current; }
    // Cancelled menus report no item.
    bool cancelled() const { return m_cancelled; }
    bool flashing() const { return m_flashing; }
    bool accepting() const { return m_accepting; }
    QPoint centre() const { return m_centre; }
    QPoint pointer() const { return m_pointer; }
    const QPainterPath& stroke() const { return m_stroke; }
    // The stroke reduced to its corners.
    QPainterPath simplifiedStroke() const;
    QTimer* showItemsTimer() { return &m_showItemsTimer; }
    QTimer* popParentTimer() { return &m_popParentTimer; }
    QTimer* popSubmenuTimer() { return &m_popSubmenuTimer; }
    QTimer* flashTimer() { return &m_flashTimer; }
    QTimer* watchdogTimer() { return &m_watchdogTimer; }
    QmarkRender* render() const { return m_render; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void hovered(krMarkItem* item);
    void aboutToShowSubmenu(krMarkMenuItem* item);

public slots:
    void showItemsTimeout();
    void popSubmenuTimeout();
    void popParentTimeout();
    void showGestureTimeout();
    void watchdogTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QmarkMenuView();

    QPoint windowPoint(const QPointF& global) const;
    void onPointerMove(const QPoint& p);
    void onPointerRelease(const QPoint& p);
    void processPointer(const QPoint& p);
    void replayStroke(bool flag);
    void showItems();
    void fitOnScreen();
    void moveParentMarker();
    void flashSelection();
    void cancel();
    void exitLoop();
    bool isList() const;

    krMarkMenu* m_next;
    double m_nextX;
    double m_nextY;
    QTimer m_showItemsTimer;
    QTimer m_popParentTimer;
    QTimer m_popSubmenuTimer;
    QTimer m_flashTimer;
    QTimer m_watchdogTimer;
    QEventLoop* m_loop;
    QPainterPath m_stroke;
    QmarkRender* m_render;
    krMarkMenu* m_current;
    QPoint m_centre;
    QPoint m_pointer;
    QPoint m_lastMove;
    QRect m_screen;
    bool m_replaying;
    bool m_flashing;
    float m_savedOuterRadius;
    bool m_accepting;
    bool m_cancelled;
};
