// A list box that folds out of a combo-box-like title with an animation,
// whose rows carry check marks drawn as two-state icons.
#pragma once

#include <QIcon>
#include <QItemDelegate>
#include <QListView>
#include <QStandardItem>
#include <QTimeLine>
#include <QVector>
#include <QWidget>

#include "Widgets/QtBoxes.h"
#include "controlset_export.h"

class QStandardItemModel;
class QtListBox;

// A row that keeps its full icon apart from the picture on display. The check state lives in the
// icon state and does not use Qt's own check role.
class CONTROLSET_API QtListBoxItem : public QStandardItem {
public:
    enum EHighlightState : int { NotHighlighted = 0, Highlighted = 1 };

    explicit QtListBoxItem(QtListBox* owner);
    QtListBoxItem(const QtListBoxItem& other);
    QtListBoxItem& operator=(const QtListBoxItem& other);
    ~QtListBoxItem() override;

    QtListBox* getOwner() const { return m_owner; }
    bool isChecked() const { return m_iconState == QIcon::On; }
    void setChecked(bool checked);
    void setItemIcon(const QIcon& icon);
    // The icon as given to setItemIcon, with both its pictures; QStandardItem::icon returns just
    // the one on display.
    const QIcon& getItemIcon() const { return m_fullIcon; }
    EHighlightState highlightState() const { return m_highlight; }
    void setHighlightState(EHighlightState state);
    // Called by the setters, which skip it when the state does not change.
    void updateIcon();

private:
    QIcon m_fullIcon;
    QIcon::State m_iconState;
    EHighlightState m_highlight;
    // Handed out by getOwner and copied along with the item; the item never calls or deletes it.
    QtListBox* m_owner;
};

// Looks like a combo box but acts as a button: a click is reported, and the list below takes the
// place of the popup.
class QtListBoxTitle : public QtComboBox {
    Q_OBJECT
public:
    explicit QtListBoxTitle(QWidget* parent);

Q_SIGNALS:
    void clicked();

protected:
    // Left empty so that the base class, which asks for a popup on a press, opens none.
    void showPopup() override {}
    void hidePopup() override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the pointer was over the title at the last press or move; it matters for painting
    // only.
    bool m_inside;
    bool m_pressed;
};

// Draws as QItemDelegate does and remembers the icon size of the row it serves, so one instance
// should serve one row.
class ListBoxItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit ListBoxItemDelegate(QObject* parent);
    QSize decorationSize() const { return m_decorationSize; }

protected:
    void drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                        const QPixmap& pixmap) const override;

private:
    // Mutable because painting is const in Qt's interface, yet is the one moment when the size is
    // known.
    mutable QSize m_decorationSize;
};

// Splits presses between icon and row, and highlights the icon under the pointer.
class QtListBoxView : public QListView {
    Q_OBJECT
public:
    explicit QtListBoxView(QWidget* parent);
    // The row whose icon is under the pointer, or -1; hovering over the text of a row does not
    // count.
    int hoverRow() const { return m_hoverRow; }
    // Whether the viewport position lies on the icon of its row.
    bool hitsIcon(const QPoint& position) const;

Q_SIGNALS:
    // Sent after the item has changed, so state is the new one.
    void itemChecked(const QModelIndex& index, bool state);
    void itemActivated(const QModelIndex& current, const QModelIndex& previous);

protected Q_SLOTS:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHoverRow(int row);
    QtListBoxItem* itemAt(int row) const;

    int m_hoverRow;
};

// Ties title, view, model and animation together; callers add rows and listen to its signals.
class CONTROLSET_API QtListBox : public QWidget {
    Q_OBJECT
public:
    explicit QtListBox(QWidget* parent = nullptr);
    ~QtListBox() override;

    // Takes ownership through the model; null is ignored.
    void addItem(QtListBoxItem* item);
    void addItem(const QString& text, const QIcon& icon);
    void addItem(const QString& text);
    QtListBoxItem* getItem(int row) const;
    int getItemIndex(QtListBoxItem* item) const;
    void setItemIcon(int row, const QIcon& icon);
    void getSelectedItems(QVector<QtListBoxItem*>& items) const;
    bool isItemSelected(const QtListBoxItem* item) const;
    void setExpanded(bool expanded);
    // The state asked for last, which is already set while the animation still runs.
    bool isExpanded() const { return m_expanded; }
    // Read when the display size is next worked out, so a list that is already open keeps its
    // height until then.
    void setMaxDisplayCount(int count) { m_maxDisplayCount = count; }
    void setLabel(const QString& label);
    // Applies to rows added later from text; existing rows keep their setting.
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }
    QSize getDisplaySize() const;

    QtComboBox* title() const;
    QListView* view() const;
    QStandardItemModel* model() const { return m_model; }
    QTimeLine* animator() const { return m_animator; }

public Q_SLOTS:
    void setCurrentIndex(int row);

Q_SIGNALS:
    // Sent after each step, once the view has its new height.
    void frameAnimate();
    void itemActivated(const QModelIndex& current, const QModelIndex& previous);
    void itemDoubleClicked(const QModelIndex& index);
    void itemChecked(const QModelIndex& index, bool state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void setCurrentIndex(const QModelIndex& index);
    void titleClicked();
    void animateFrame(int frame);
    void animatorStateChanged(QTimeLine::State state);

private:
    QtListBoxTitle* m_title;
    QtListBoxView* m_view;
    QStandardItemModel* m_model;
    QTimeLine* m_animator;
    bool m_expanded;
    bool m_editable;
    // True from hiding the window at the start of the animation until it is shown again at the
    // end.
    bool m_windowHidden;
    // Guards setCurrentIndex against the title's signal coming back into it.
    bool m_settingIndex = false;
    int m_maxDisplayCount;
};
