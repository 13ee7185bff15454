// Small building blocks of the toolkit: the widget base, the UI model's
// timer, the message box, the delayed tool tip and a widget-tree dump.
#pragma once

#include <QObject>
#include <QWidget>

#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "UICommands/Entity.h"
#include "UICommands/Rectangle.h"
#include "UICommands/Signal.h"
#include "controlset_export.h"

class QEnterEvent;
class QTimer;

namespace krUI {

class CommandGroup;
class DocumentWindow;
class Label;

class CONTROLSET_API QtWidget : public QWidget {
public:
    explicit QtWidget(QWidget* parent);
    ~QtWidget() override;

    Signal<QtWidget*> destroyedSignal;
    // true when the pointer enters, false when it leaves.
    Signal<bool> hoverSignal;
    krRTB::SignalClient signalClient;

    // The text is kept, not copied: a literal.
    void setWidgetName(const char* name) { m_widgetName = name; }
    const char* getWidgetName() const { return m_widgetName; }

    Rectangle widgetScreenLocation(QWidget* widget = nullptr);
    void useTransparentBackground() {}
    static void invalidateShadow(QWidget*) {}
    static void turnOffShadow(QWidget*) {}

    void postMarkingMenu(CommandGroup* group, const krLinear::Point2& screenPosition);
    void postMarkingMenu(const krString::CString& menuName, const krLinear::Point2& screenPosition);
    void postMarkingMenu(CommandGroup* group);
    void postMarkingMenu(const krString::CString& menuName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const char* m_widgetName;
};

// The UI model's timer, in seconds, on the UI thread.
class CONTROLSET_API Timer : public QObject, public Entity {
    Q_OBJECT
public:
    explicit Timer(double interval);
    ~Timer() override;

    Signal<Timer*> elapsedSignal;

    void setInterval(double seconds);
    double getInterval() const { return m_interval; }
    // Fixed at the first start.
    void setRepeating(bool repeating) { m_repeating = repeating; }
    bool isRepeating() const;
    void start();
    void stop();
    bool isActive() const;
    // The milliseconds the Qt timer runs for: truncated, and held to what
    // a Qt timer takes (about 24.8 days).
    int milliseconds() const;

    static void suspendApplication(bool suspend);
    static bool isApplicationSuspended();

public Q_SLOTS:
    void elapsed();

private:
    double m_interval;
    QTimer* m_timer;
    bool m_repeating;
};

class CONTROLSET_API MessageWindow {
public:
    enum MessageType : int32_t { Critical = 0, Warning = 1, Information = 2 };
    enum Button : int32_t { NoButton = 0, Ok = 1, Cancel = 2, Save = 4, Discard = 8 };

    // NullError when any is null.
    MessageWindow(DocumentWindow* window, Label* title, Label* text);
    MessageWindow(const MessageWindow& other);
    MessageWindow& operator=(const MessageWindow& other);
    virtual ~MessageWindow();

    DocumentWindow* getWindow() const { return m_window; }
    Label* getTitle() const { return m_title.get(); }
    Label* getText() const { return m_text.get(); }
    Label* getInformativeText() const { return m_informative.get(); }
    void setInformativeText(Label* text);
    void setMessageType(MessageType type) { m_type = type; }
    MessageType getMessageType() const { return m_type; }
    // 0 is taken as Ok.
    void setButtons(int buttons) { m_buttons = buttons == 0 ? Ok : buttons; }
    int getButtons() const { return m_buttons; }
    void setDefaultButton(Button button) { m_default = button; }
    Button getDefaultButton() const { return m_default; }
    void setShowSuppressionButton(bool show) { m_showSuppression = show; }
    bool getShowSuppressionButton() const { return m_showSuppression; }
    void setSuppressionText(const krString::IString& text) { m_suppressionText = text; }
    const krString::IString& getSuppressionText() const { return m_suppressionText; }
    void setSuppressState(bool state) { m_suppressState = state; }
    bool getSuppressState() const { return m_suppressState; }

    // Modal; the button chosen.
    Button run();

private:
    DocumentWindow* m_window;
    kr::Reference<Label> m_title;
    kr::Reference<Label> m_text;
    kr::Reference<Label> m_informative;
    krString::IString m_suppressionText;
    MessageType m_type;
    int m_buttons;
    Button m_default;
    bool m_showSuppression;
    bool m_suppressState;
};

// ImplError outside the table.
CONTROLSET_API const char* enumName(MessageWindow::Button button);

class CONTROLSET_API QtToolTipAnimation {
public:
    explicit QtToolTipAnimation(QWidget* widget);
    virtual ~QtToolTipAnimation();

    void showToolTip();
    void hideToolTip();
    bool isShowing() const { return m_showing; }
    Timer* getTimer() const { return m_timer.get(); }

private:
    void timerElapsed(Timer* timer);

    krRTB::SignalClient m_client;
    bool m_showing;
    QWidget* m_widget;
    kr::Reference<Timer> m_timer;
};

// Writes the widget tree to standard output.
CONTROLSET_API void dumpWidget(QWidget* widget, bool geometry);

}  // namespace krUI
