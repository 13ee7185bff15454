// Bindings: Qt widgets that each present one argument of a command and keep
// widget and value in step both ways. Both sides notify only on change, so
// a round trip stops after one echo.
#pragma once

#include <QFontComboBox>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "UICommands/Entity.h"
#include "Widgets/QtBoxes.h"
#include "Widgets/QtButtons.h"
#include "Widgets/QtListBox.h"
#include "Widgets/QtRVEC.h"
#include "controlset_export.h"

class QButtonGroup;

namespace krUI {

// The model types are named here by pointer, reference or template argument alone, so a source
// that includes this header is not rebuilt when their definitions change.
class Argument;
class ArgumentItem;
class BoolValue;
class ButtonArgument;
class EnumArgument;
class GroupOfArguments;
class ImageArgument;
class ImageValue;
class IntValue;
class Message;
class RealValue;
class TextValue;
class ValueArgument;

// Angles to 0..360, or -180..180 when the range is that interval; both
// bounds belong to it. False, with x unchanged, for a non-finite number.
CONTROLSET_API bool normalizeAngle(double& x, bool symmetric);

// Built on QToolButton, not on a Qt check box, so the look comes from paintEvent and the text from
// m_label.
class CONTROLSET_API QtToolkitCheckBox : public QToolButton {
    Q_OBJECT
public:
    explicit QtToolkitCheckBox(ValueArgument* argument);
    ~QtToolkitCheckBox() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private Q_SLOTS:
    void stateChanged(bool checked);

private:
    void valueModified(Message& m);
    void enableStateModified(bool enabled);

    // Declared before the other members, so it is constructed first and destroyed last among them,
    // after the destructor body has run.
    krRTB::SignalClient m_client;
    ValueArgument* m_argument;
    QString m_label;
};

// QSlider positions are whole numbers, so a fraction such as 0.5 cannot pass through the slot
// below; QtToolkitRVEC takes a double instead.
class CONTROLSET_API QtToolkitSlider : public QSlider {
    Q_OBJECT
public:
    explicit QtToolkitSlider(ValueArgument* argument);
    ~QtToolkitSlider() override;

private Q_SLOTS:
    void onValueChanged(int value);

private:
    void valueModified(Message& m);
    void enableStateModified(bool enabled);

    krRTB::SignalClient m_client;
    ValueArgument* m_argument;
};

// Held through a pointer, so its definition can stay in a source file.
class RVECKeyEventFilter;

class CONTROLSET_API QtToolkitRVEC : public QtRVEC {
    Q_OBJECT
public:
    QtToolkitRVEC(ValueArgument* argument, bool tracking);
    ~QtToolkitRVEC() override;

    // Whether key events are held back from commands now.
    bool isKeyFilterActive() const;

private Q_SLOTS:
    void onValueChanged(double value);
    void onSliderPressed();
    void onSliderReleased();
    // Start and end come as a pair around one edit, each with the editor widget concerned, while
    // the two slider slots above frame a drag.
    void onStartEdit(QWidget* editor);
    void onEndEdit(QWidget* editor);

private:
    void valueModified(Message& m);
    void argumentModified(Message& m);
    void unitLabelModified(Message& m);
    void enableStateModified(bool enabled);
    void updateWidget();
    void handleInteraction(bool start);
    // A const method that hands out a pointer to a non-const value: callers can change the model
    // through it.
    RealValue* realValue() const;
    bool isAngle() const;
    // The same choice that normalizeAngle takes as its flag: 270 degrees stays 270 in 0..360 but
    // is -90 in -180..180.
    bool symmetricAngle() const;

    krRTB::SignalClient m_client;
    ValueArgument* m_argument;
    RVECKeyEventFilter* m_keyFilter;
    bool m_tracking;
};

class CONTROLSET_API QtToolkitFontComboBox : public QFontComboBox {
    Q_OBJECT
public:
    explicit QtToolkitFontComboBox(ValueArgument* argument);
    ~QtToolkitFontComboBox() override;

private Q_SLOTS:
    // A name of its own keeps QFontComboBox::setCurrentFont, which is not virtual, visible to
    // callers of this class.
    void setCurrentFontInternal(const QFont& font);

private:
    void valueModified(Message& m);
    void enableStateModified(bool enabled);
    void writeFont(const QFont& font);

    krRTB::SignalClient m_client;
    ValueArgument* m_argument;
};

// Display only: it declares no slot for user input and no handler for the enabled state, unlike
// the controls around it.
class CONTROLSET_API QtToolkitImage : public QLabel {
    Q_OBJECT
public:
    explicit QtToolkitImage(ImageArgument* argument);
    ~QtToolkitImage() override;

private:
    void valueModified(Message& m);
    // The value arrives as const, so this step can read the image but not write back to the model.
    void ImageValueModified(const ImageValue* value);

    krRTB::SignalClient m_client;
    ImageArgument* m_argument;
};

// Bound to a whole group instead of a single value, since a colour is made of several arguments.
class CONTROLSET_API QtToolkitColorWell : public QtColorWell {
    Q_OBJECT
public:
    explicit QtToolkitColorWell(GroupOfArguments* group);
    ~QtToolkitColorWell() override;

public Q_SLOTS:
    // Public, unlike the slots of the other bindings, so code outside the class can connect to it
    // or call it directly.
    void colorWellClicked();

private:
    void colorModified(Message& m);
    void enableStateModified(bool enabled);

    krRTB::SignalClient m_client;
    GroupOfArguments* m_argument;
    // A counted reference next to the plain pointer above: it holds the value for as long as the
    // widget exists.
    kr::Reference<BoolValue> m_clickValue;
};

class CONTROLSET_API QtToolkitComboBox : public QtComboBox {
    Q_OBJECT
public:
    explicit QtToolkitComboBox(EnumArgument* argument);
    ~QtToolkitComboBox() override;

private Q_SLOTS:
    // Qt counts entries from 0 and uses -1 for no current entry.
    void changed(int index);
    // Has the signature of popupStateChanged, which QtComboBox sends after its base class has
    // opened or closed the list.
    void popuped(bool shown);

private:
    void valueModified(Message& m);
    void enableStateModified(bool enabled);

    krRTB::SignalClient m_client;
    EnumArgument* m_argument;
};

// Without Q_OBJECT an item can declare no signals or slots of its own; m_client is its link to the
// model.
class CONTROLSET_API QtToolkitListBoxItem : public QtListBoxItem {
public:
    QtToolkitListBoxItem(ArgumentItem* item, QtListBox* owner);
    ~QtToolkitListBoxItem() override;

    void updateItem();
    ArgumentItem* getArgumentItem() const { return m_item; }

private:
    void valueModified(Message& m);
    bool isSelected() const;
    void selectItem();
    void unselectItem();

    krRTB::SignalClient m_client;
    ArgumentItem* m_item;
};

class CONTROLSET_API QtToolkitListBox : public QtListBox {
    Q_OBJECT
public:
    explicit QtToolkitListBox(EnumArgument* argument);
    ~QtToolkitListBox() override;

private Q_SLOTS:
    // Either index can be invalid: previous when nothing was current before, current when the
    // selection goes away.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void onItemDoubleClicked(const QModelIndex& index);
    void onItemChecked(const QModelIndex& index, bool checked);
    void listBoxAnimated();

private:
    void valueModified(Message& m);
    void enableStateModified(bool enabled);
    IntValue* getValueFromIndex(const QModelIndex& index) const;

    krRTB::SignalClient m_client;
    EnumArgument* m_argument;
};

// Several buttons that stand for one EnumArgument; the button group ties them together by id, and
// the frame is the widget that holds them.
class CONTROLSET_API QtToolkitSegmentedControl : public QFrame {
    Q_OBJECT
public:
    explicit QtToolkitSegmentedControl(EnumArgument* argument);
    ~QtToolkitSegmentedControl() override;

    QButtonGroup* buttonGroup() const { return m_group; }

private Q_SLOTS:
    // In a QButtonGroup -1 means no button, and ids that Qt assigns itself start at -2 and go
    // down, so ids with a meaning are best kept at 0 or above.
    void buttonPressed(int id);

private:
    void valueModified(Message& m);
    void enableStateModified(bool enabled);

    krRTB::SignalClient m_client;
    EnumArgument* m_argument;
    QButtonGroup* m_group;
};

class CONTROLSET_API QtToolkitPushButton : public QToolButton {
    Q_OBJECT
public:
    explicit QtToolkitPushButton(ArgumentItem* item);
    ~QtToolkitPushButton() override;

private Q_SLOTS:
    void onClicked();

private:
    void enableStateModified(bool enabled);

    krRTB::SignalClient m_client;
    ArgumentItem* m_argument;
    int m_clicks;
};

class CONTROLSET_API QtToolkitIconButton : public QtIconButton {
    Q_OBJECT
public:
    explicit QtToolkitIconButton(ButtonArgument* argument);
    ~QtToolkitIconButton() override;

    ButtonArgument* getArgument() const { return m_argument; }

private Q_SLOTS:
    // Takes the state sent by QtIconButton::clicked: 1 when the button is unchecked after the
    // click, 0 when it is checked.
    void onClicked(int state);
    void onDoubleClicked();

private:
    void enableStateModified(bool enabled);

    krRTB::SignalClient m_client;
    ButtonArgument* m_argument;
};

// The collapsible choice also decides whether there is an icon: the base class makes an icon label
// only for a box that cannot collapse.
class CONTROLSET_API QtToolkitGroupBox : public QtGroupBox {
    Q_OBJECT
public:
    QtToolkitGroupBox(GroupOfArguments* group, bool collapsible);
    ~QtToolkitGroupBox() override;

protected:
    // Any picture handed to setIcon is dropped without notice when the box is collapsible.
    void updateIcon();

private:
    void labelChanged(Message& m);
    void contentModified(Message& m);

    krRTB::SignalClient m_client;
    GroupOfArguments* m_argument;
};

}  // namespace krUI
