// The canvas pane of a window: it passes mouse, pen, key and wheel events
// to the window's running command, detects clicks, makes up lost
// releases, keeps the process-wide redraw queue, runs animations and keeps
// the pane's cursors and pop-up menus. The host derives its canvas from it
// and draws in redrawGL.
#pragma once

#include <cstdint>
#include <map>

#include "Base/Linear/Point.h"
#include "Base/OS/StopWatch.h"
#include "Base/Utility/Vector.h"
#include "UICommands/CommandController.h"
#include "UICommands/Window.h"
#include "controlset_export.h"
#include "inputkinds/InputEvents.h"

class QWidget;

namespace krUI {

class AnimationBase;
class Cursor;
class PopUpMenu;
class QtInteractivePane;
class QtWidget;
class Timer;

class CONTROLSET_API InteractivePane : public WindowPane {
public:
    InteractivePane();
    ~InteractivePane() override;

    Signal0 cursorChangedSignal;
    // true on a processed press, false on a processed release.
    Signal<bool> pressedSignal;
    Signal0 spareSignal;
    // (previous pointer type, new pointer type) of tablet events.
    Signal2<int&, int&> pointerTypeSignal;

    void setQtInteractivePane(QtInteractivePane* pane, QtWidget* widget);
    QtInteractivePane* getQtInteractivePane() const { return m_qtPane; }
    virtual void finishedGL();
    QWidget* realizePane() override;

    void provideEvent(MouseEvent& event);
    void provideEvent(TabletEvent& event);
    // For a tablet event made just now: its time stamp, read moments before,
    // starts the timing of its processing in place of another clock read.
    void provideNewEvent(TabletEvent& event);
    void provideEvent(KeyEvent& event);
    void provideEvent(WheelEvent& event);

    virtual void forwardEvent(TabletEvent& event);
    virtual void forwardEvent(WheelEvent& event);
    virtual void forwardEvent(MouseEvent& event);
    virtual void forwardEvent(KeyEvent& event);

    // Supplied by the host's canvas.
    virtual void initializeGL(uintptr_t nativeWindow) = 0;
    virtual void resizeGL(int width, int height) = 0;
    virtual void redrawGL() = 0;
    virtual void handleOutOfMemory(const char* message) = 0;

    void addUpdate();
    static int updateAllPending();
    static bool isPending(const InteractivePane* pane);
    void invokeRedrawGL();

    void setMaximumFrameRate(int framesPerSecond) { m_maxFrameRate = framesPerSecond; }
    int getMaximumFrameRate() const { return m_maxFrameRate; }
    void setAutomaticUpdate(bool on);
    void addAnimator(AnimationBase* animation);
    int getNumAnimators() const { return m_animators.size(); }
    void setInhibitAnimation(bool inhibit) { m_inhibitAnimation = inhibit; }
    bool getInhibitAnimation() const { return m_inhibitAnimation; }
    static void suspendApplication(bool suspend);
    Timer* getUpdateTimer() const { return m_updateTimer.get(); }
    Timer* getAnimationTimer() const { return m_animationTimer.get(); }

    void setClickTolerances(double mouse, double pen, double time);
    void getClickTolerances(double& mouse, double& pen, double& time) const;
    void resetButtonDownState();
    bool isButtonDown() const { return m_mouseButtonDown || m_penDown; }

    int pushCursor(Cursor* cursor);
    int popCursor();
    void setCursor(int index, Cursor* cursor);
    Cursor* getCurrentCursor() const;
    int getCursorStackSize() const { return m_cursors.size(); }
    void setOverrideCursor(Cursor* cursor);
    Cursor* getOverrideCursor() const { return m_overrideCursor; }

    void setPopUpMenu(const krString::CString& menuName, int context);
    void setPopUpContext(int context) { m_popUpContext = context; }
    PopUpMenu* getPopUpMenu(int context) const;
    void setMouseCompressionOverride(bool on);
    void getPerformanceTiming(double& event, double& draw, double& frame) const;

protected:
    void processEvent(MouseEvent& event);
    void processEvent(TabletEvent& event);
    void processEvent(KeyEvent& event);
    void processEvent(WheelEvent& event);
    void updateGL();
    void showPopUpMenu(const PositionEvent& event);

private:
    bool acceptMouseEvent(MouseEvent& event);
    bool acceptTabletEvent(TabletEvent& event);
    bool currentCommandRefusesForeignDrags() const;
    void processMotionEvent(PositionEvent& event, bool mouse);
    void processClickEvent(PositionEvent& event, bool mouse);
    void handleSpecialKeys(KeyEvent& event);
    void doGLUpdate();
    void startAnimationTimer();
    void timerCallBack(Timer* timer);
    void controllerListener(CommandController::CallType type, CallInfo& call, bool begin);

    QtInteractivePane* m_qtPane;
    QWidget* m_paneWidget;
    bool m_mousePressSeen;
    bool m_mouseButtonDown;
    bool m_penDown;
    MouseEvent m_pendingPress;
    bool m_pendingPressValid;
    std::map<int, kr::Reference<PopUpMenu>> m_popUpMenus;
    int m_popUpContext;
    kr::vector<kr::Reference<AnimationBase>> m_animators;
    kr::Reference<Timer> m_updateTimer;
    kr::Reference<Timer> m_animationTimer;
    int m_maxFrameRate;
    bool m_automaticUpdate;
    bool m_inhibitAnimation;
    double m_mouseTolerance;
    double m_penTolerance;
    double m_timeTolerance;
    krLinear::Point2 m_clickStart;
    double m_clickStartTime;
    bool m_clickCandidate;
    krOS::StopWatch m_frameWatch;
    double m_eventTime;
    bool m_timeFromStamp;
    double m_smoothEventTime;
    double m_smoothDrawTime;
    double m_smoothFrameInterval;
    kr::vector<Cursor*> m_cursors;
    Cursor* m_overrideCursor;
    int m_lastPointerType;
    CommandController* m_listened;
};

}  // namespace krUI
