// Small widgets with a look of their own: a gradient background, a check
// box and a push button in the gradient style, a colour well with a
// readable label, and an icon button that also follows the pen.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "controlset_export.h"

class QGradient;

namespace krUI {
class QtToolTipAnimation;
}

class CONTROLSET_API QtBackground : public QWidget {
    Q_OBJECT
public:
    enum EStyle : int { Light = 0, Dark = 1 };

    QtBackground(QWidget* parent, EStyle style);
    QSize sizeHint() const override;
    EStyle getStyle() const { return m_style; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawGradient(QPainter* painter, const QGradient& gradient, const QRect& rect);

    EStyle m_style;
};

class CONTROLSET_API QtCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit QtCheckBox(QWidget* parent);
    QtCheckBox(const QString& text, QWidget* parent);
    QSize sizeHint() const override;
};

// The small font of compact controls: the application's family at the
// model's small point size.
CONTROLSET_API QFont smallControlFont();

class CONTROLSET_API QtColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit QtColorWell(QWidget* parent);

    void setColor(const QColor& color);
    const QColor& getColor() const { return m_color; }
    void setLabel(const QString& label);
    const QString& getLabel() const { return m_label; }
    // The pen the label is drawn with: white on dark colours.
    QColor labelColor() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void mouseMove(QtColorWell* sender, QMouseEvent* event);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QString m_label;
};

class CONTROLSET_API QtIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit QtIconButton(QWidget* parent);
    ~QtIconButton() override;

    void setDebugMode() { m_debug = true; }
    bool getDebugMode() const { return m_debug; }
    bool isPressed() const { return m_pressed; }
    // The mode the icon is painted in now.
    QIcon::Mode currentIconMode() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // 1 when the button is not checked after the click, else 0.
    void clicked(int state);
    void doubleClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void press();
    void release(const QPoint& position);

    bool m_pressed;
    bool m_debug;
    krUI::QtToolTipAnimation* m_toolTip;
};

class CONTROLSET_API QtPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit QtPushButton(QWidget* parent);
    QtPushButton(const QString& text, QWidget* parent);
    ~QtPushButton() override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    krUI::QtToolTipAnimation* m_toolTip;
};
