// A combo box that shows a label of its own beside the current entry, and
// a group box with a title row and, optionally, a collapse button.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QStyledItemDelegate>

#include "controlset_export.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

class CONTROLSET_API QtComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit QtComboBox(QWidget* parent = nullptr);

    // Shown at the next repaint.
    void setLabel(const QString& label) { m_label = label; }
    // Returns a reference to the member, so it follows later setLabel calls; copy it to keep the
    // old text.
    const QString& getLabel() const { return m_label; }

Q_SIGNALS:
    void popupStateChanged(bool shown);

protected:
    void showPopup() override;
    void hidePopup() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

class CONTROLSET_API QtComboBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QtComboBoxDelegate(QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CONTROLSET_API QtGroupBox : public QFrame {
    Q_OBJECT
public:
    // Whether the box can collapse is fixed here for good, as no setter changes it.
    QtGroupBox(QWidget* parent, bool collapsible);
    QtGroupBox(const QString& title, QWidget* parent, bool collapsible);

    void setTitle(const QString& title);
    QString getTitle() const;
    void setIcon(const QIcon& icon);
    void setTitleWidget(QWidget* widget);
    // Where callers add their own widgets, in either kind of box.
    QVBoxLayout* innerLayout() const { return m_inner; }
    bool isCollapsible() const { return m_collapsible; }
    bool isCollapsed() const { return m_collapsed; }
    // Null unless the box is collapsible, and so is contentWidget(); iconLabel() is the reverse,
    // null when it is.
    QToolButton* collapseButton() const { return m_button; }
    QLabel* iconLabel() const { return m_icon; }
    QWidget* contentWidget() const { return m_content; }

public Q_SLOTS:
    void setCollapse(bool collapse);
    // Lets a signal without arguments fold the box. It does not toggle: a second call leaves the
    // box folded.
    void setCollapse() { setCollapse(true); }

Q_SIGNALS:
    // Has no counterpart for folding; a listener that needs both directions can watch the collapse
    // button's toggled signal.
    void expanded(QtGroupBox* box);

protected:
    void create();

private:
    bool m_collapsible;
    bool m_collapsed;
    QLabel* m_title;
    // Exactly one of m_icon and m_button is set once create() has run.
    QLabel* m_icon;
    QToolButton* m_button;
    QWidget* m_content;
    QVBoxLayout* m_outer;
    QHBoxLayout* m_header;
    QVBoxLayout* m_inner;
};
