// A scroll area whose vertical bar can stand on the left or on the right:
// a second, mirroring bar on the left moves in step with the area's own.
#pragma once

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "controlset_export.h"

class CONTROLSET_API QtScrollArea : public QWidget {
    Q_OBJECT
public:
    enum ScrollBarPos : int { Left = 0, Right = 1 };

    explicit QtScrollArea(QWidget* parent = nullptr);

    QScrollArea* get() const { return m_area; }
    QScrollBar* getMainScrollBar() const { return m_area->verticalScrollBar(); }
    QScrollBar* getMirrorScrollBar() const { return m_mirror; }
    QScrollBar* getCurrentScrollBar() const;
    ScrollBarPos getScrollBarPosition() const { return m_position; }
    void setScrollBarPosition(ScrollBarPos position);
    void showScrollBar(bool show);
    void syncMirrorScrollBar();

Q_SIGNALS:
    void scrollBarPosChanged();

public Q_SLOTS:
    void rangeChanged(int minimum, int maximum);

private:
    QScrollArea* m_area;
    QScrollBar* m_mirror;
    ScrollBarPos m_position;
    bool m_shown;
};
