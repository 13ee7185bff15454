// The Qt widget behind a canvas pane: it keeps mouse and pen input apart,
// detects pen double clicks, converts Qt's events, corrects pen positions,
// merges runs of pen motion and hands the results to the pane. The pane
// draws into a back buffer that painting copies to the screen.
#pragma once

#include <QImage>
#include <QPoint>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "UICommands/CommandController.h"
#include "UICommands/Rectangle.h"
#include "Widgets/QtWidget.h"
#include "controlset_export.h"
#include "inputkinds/InputEvents.h"

namespace krUI {

class InteractivePane;
class PopUpMenu;
class Timer;

class CONTROLSET_API QtInteractivePane : public QtWidget {
public:
    using Clock = double (*)();

    // The second argument is not used: the widget has no parent.
    QtInteractivePane(InteractivePane* pane, QWidget* parent);
    ~QtInteractivePane() override;

    QWidget* getQWidget() { return this; }
    InteractivePane* getPane() const { return m_pane.get(); }
    void updateGLImpl();
    void mouseCompressionOverrideImpl(bool on);
    void showPopupMenuImpl(PopUpMenu* menu, const krLinear::Point2& screenPosition);
    Rectangle getPaneFrame() const;
    // Draws before the first show.
    void warmUp();

    // What redrawGL paints into; sized with the widget.
    QImage& backBuffer() { return m_backBuffer; }

    bool isCompressionOn() const { return m_compressionOn; }
    int getInputMode() const { return m_inputMode; }
    bool isPainted() const { return m_painted; }
    bool isInputAllowed() const { return m_inputAllowed; }
    bool hasCompressedEvent() const { return m_compressedPending; }
    int getMergedCount() const { return m_mergedCount; }
    void flushCompressEvents();

    // Times of double clicks and of posting; tests give one of their own.
    static void setClock(Clock clock);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void init();
    void resizeBackBuffer();
    void cursorChangedImpl();
    void applicationRequestModal(bool modal);
    void controllerListener(CommandController::CallType type, CallInfo& call, bool begin);
    void setMouseCompression();
    void compressTabletEvent(TabletEvent& event);
    void timerFired(Timer* timer);
    void postPositionEvent();
    // The same with the time of the event just handled, when it runs on
    // the pane's own clock.
    void postPositionEvent(double eventTime);
    bool mouseGuardsPass() const;
    // Screen point to the pane's and its window's pixels.
    void mapPenPoint(QPoint at, QPoint& local, QPoint& inWindow);
    void provideMouse(QMouseEvent* event, int clickCount, bool plainMotion);
    double doubleClickInterval() const;

    kr::Reference<InteractivePane> m_pane;
    bool m_compressionOn;
    bool m_motionCompressionRequested;
    bool m_commandWantsCompression;
    bool m_noOverride;
    int m_inputMode;
    bool m_initialised;
    bool m_inputAllowed;
    bool m_pointerInside;
    bool m_doubleClickPending;
    bool m_painted;
    bool m_cursorApplied;
    QPoint m_lastPenPress;
    // The window's client origin on the screen, asked of the window system
    // again whenever the window or its position changes.
    const QWidget* m_originWindow = nullptr;
    QPoint m_originKey;
    QPoint m_windowOrigin;
    double m_doubleClickStart;
    double m_postingStart;
    bool m_postingStarted;
    bool m_compressedPending;
    TabletEvent m_compressed;
    int m_mergedCount;
    kr::Reference<Timer> m_compressionTimer;
    QImage m_backBuffer;
    CommandController* m_listened;
};

}  // namespace krUI
