// The real-value edit control: a bar filled up to the value between a
// minimum and a maximum, the label on the left and the number on the right.
// Dragging snaps to a step, a click sets the value, the grip on the right
// opens a line edit, and dragging above or below the bar opens a fine-tuning
// slider for small changes.
#pragma once

#include <QDoubleValidator>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPolygonF>
#include <QStyleOptionProgressBar>

#include "controlset_export.h"

class QStylePainter;
class QtRVECLineEdit;
class QtRVECFineTuneArea;

class CONTROLSET_API QtRVEC : public QFrame {
    Q_OBJECT
public:
    explicit QtRVEC(QWidget* parent = nullptr);
    ~QtRVEC() override;

    void setText(const QString& text) { m_text = text; }
    const QString& getText() const { return m_text; }
    void setUnitText(const QString& text) { m_unitText = text; }
    const QString& getUnitText() const { return m_unitText; }

    double getMinimum() const { return m_minimum; }
    double getMaximum() const { return m_maximum; }
    double getValue() const { return m_value; }
    double getUpperStep() const { return m_upperStep; }
    int getPrecision() const { return m_precision; }
    bool isTracking() const { return m_tracking; }
    bool isEditing() const { return m_editing; }
    bool isLimitedInRange() const { return m_limitedInRange; }

    // Ignored unless min < max; the step becomes a tenth of the range.
    void setRange(double minimum, double maximum);
    // Ignored for s <= 0; a step not below the range becomes a tenth of it.
    void setUpperStep(double step);
    void setPrecision(int precision);
    void setTracking(bool tracking) { m_tracking = tracking; }
    void setLimitedInRange(bool limited);
    void setScreenPosition(const QPoint& position) { m_screenPosition = position; }

    QLineEdit* lineEdit() const;
    QtRVECFineTuneArea* fineTuneArea() const { return m_fineTune; }
    double getDisplayValue() const { return m_displayValue; }
    const QRect& barZone() const { return m_barZone; }
    const QRect& editZone() const { return m_editZone; }

    // x rounded half away from zero to the precision, in double.
    static double roundToPrecision(double x, int precision);

    void paintWithRect(QStylePainter& painter, QStyleOptionProgressBar option, const QRect& rect,
                       bool excludeEditZone, bool inFineTune) const;

    QSize sizeHint() const override;

public Q_SLOTS:
    // Clamped into the range; emits nothing.
    void setValue(double value);

Q_SIGNALS:
    void valueChanged(double value);
    void sliderPressed();
    void sliderReleased();
    void startEdit(QWidget* editor);
    void endEdit(QWidget* editor);
    void startDrag();
    void endDrag();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private Q_SLOTS:
    void editingFinished();
    void editingAborted();
    void textChanged(const QString& text);
    void setValueFromFineTuner(double value);

private:
    friend class QtRVECFineTuneArea;
    void startEditing();
    void endEditing();
    void startDragging();
    void endDragging();
    bool isDragging() const { return m_dragging; }
    void showGuides();
    void hideGuides();
    void setDisplayValue(double value) { m_displayValue = value; }
    double getValueForMousePos(const QPoint& position, double step) const;
    void updateValidator();
    bool wantsGuides() const { return m_precision > 0 || m_upperStep != 1.0; }

    QtRVECLineEdit* m_lineEdit;
    QtRVECFineTuneArea* m_fineTune;
    QString m_text;
    double m_minimum;
    double m_maximum;
    double m_value;
    double m_pendingValue;
    double m_displayValue;
    double m_upperStep;
    QString m_unitText;
    int m_precision;
    bool m_pressed;
    bool m_aborted;
    bool m_editing;
    bool m_dragging;
    bool m_limitedInRange;
    bool m_tracking;
    QPoint m_screenPosition;
    QRect m_barZone;
    QRect m_editZone;
    QRect m_textBox;
};

class CONTROLSET_API QtRVECLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit QtRVECLineEdit(QWidget* owner);
    ~QtRVECLineEdit() override;
    bool isFilteringApplication() const { return m_filtering; }

Q_SIGNALS:
    void editingAborted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopFiltering();

    QWidget* m_owner;
    bool m_filtering = false;
};

class CONTROLSET_API QtRVECLineEditValidator : public QDoubleValidator {
public:
    QtRVECLineEditValidator(double bottom, double top, int decimals, QObject* parent);
    void fixup(QString& input) const override;
};

class FineTuneSlider;

// The guides around a dragged control: a band above and below the bar.
class CONTROLSET_API QtRVECFineTuneArea : public QWidget {
    Q_OBJECT
public:
    explicit QtRVECFineTuneArea(QtRVEC* control);
    ~QtRVECFineTuneArea() override;

    void setFineTuning(bool on);
    bool isFineTuning() const { return m_fineTuning; }
    void setPrecision(int precision) { m_precision = precision; }
    FineTuneSlider* getSlider() const { return m_slider.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    int m_precision;
    bool m_fineTuning;
    QPointer<FineTuneSlider> m_slider;
    QtRVEC* m_control;
};

class FineTuneSliderHandle;

// The pop-up slider: vertical pointer motion from the start changes the
// value by the sensitivity per pixel, at most 100 pixels either way.
class CONTROLSET_API FineTuneSlider : public QWidget {
    Q_OBJECT
public:
    FineTuneSlider(QtRVEC* control, double minimum, double maximum, double value, int precision);
    ~FineTuneSlider() override;

    float getSensitivity() const { return m_sensitivity; }
    void setSensitivity(float sensitivity) { m_sensitivity = sensitivity; }
    int getPosition() const { return m_position; }
    double getCurrentValue() const { return m_currentValue; }
    const QString& getLabelText() const { return m_labelText; }
    int getStartY() const { return m_startY; }
    FineTuneSliderHandle* getHandle() const { return m_handle; }

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHandle();
    void releaseApplication();
    void finish();

    QPointer<QtRVEC> m_control;
    int m_position;
    int m_startY;
    double m_currentValue;
    QString m_labelText;
    FineTuneSliderHandle* m_handle;
    float m_sensitivity;
    double m_baseValue;
    double m_minimum;
    double m_maximum;
    int m_precision;
    bool m_cursorHidden = false;
    bool m_finished = false;
};

class CONTROLSET_API FineTuneSliderHandle : public QWidget {
    Q_OBJECT
public:
    explicit FineTuneSliderHandle(QWidget* parent);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPolygonF m_outline;
    QString m_text;
    int m_labelWidth;
};
