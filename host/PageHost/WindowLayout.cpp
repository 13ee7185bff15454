#include "WindowLayout.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLayoutItem>
#include <QListWidget>
#include <QMainWindow>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QWidget>

namespace krHost {

namespace {

void rect(std::ostream& out, const QRect& r)
{
    out << "[" << r.x() << "," << r.y() << "," << r.width() << "," << r.height() << "]";
}

// A panel's place in its window.
QRect within(const QWidget* w, const QMainWindow* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The contents at the width they ask for, beside the scroll bar a long
// panel shows.
void fitAcross(QScrollArea* scroll)
{
    const QWidget* body = scroll->widget();
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    const int frame = 2 * scroll->frameWidth();
    scroll->setMinimumWidth(std::max(body->sizeHint().width(), body->minimumSizeHint().width()) + bar + frame);
}

// Owned by the scroll area; watches its contents' layout.
class PanelWidth : public QObject {
public:
    explicit PanelWidth(QScrollArea* scroll) : QObject(scroll), m_scroll(scroll) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched == m_scroll->widget())
            fitAcross(m_scroll);
        return false;
    }

private:
    QScrollArea* m_scroll;
};

// The panel as tall as its contents at their least, and never shorter
// than it was.
void fitDown(QScrollArea* scroll)
{
    const QWidget* body = scroll->widget();
    const int least = std::max(body->minimumSizeHint().height(), body->minimumHeight()) + 2 * scroll->frameWidth();
    if (least > scroll->minimumHeight())
        scroll->setFixedHeight(least);
}

// Owned by the scroll area; watches its contents' layout.
class PanelWhole : public QObject {
public:
    explicit PanelWhole(QScrollArea* scroll) : QObject(scroll), m_scroll(scroll)
    {
        setObjectName(QStringLiteral("keepWhole"));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched == m_scroll->widget())
            fitDown(m_scroll);
        return false;
    }

private:
    QScrollArea* m_scroll;
};

// A widget's name, whether it is in view whole (not scrolled away or cut
// by its panel), and its place: "name":{"whole":...,"at":[...]}.
void place(std::ostream& out, bool& first, const QWidget* w, const QMainWindow* window)
{
    const bool whole = w->isVisible() && w->visibleRegion().boundingRect() == w->rect();
    out << (first ? "" : ",") << "\"" << w->objectName().toStdString() << "\":{\"whole\":" << (whole ? "true" : "false")
        << ",\"at\":";
    rect(out, within(w, window));
    out << "}";
    first = false;
}

// The toolkit's scroll area brings the newly focused widget into view
// whenever the focus moves on; when it moves because the focused widget
// was greyed out or hidden (Down on the bottom layer), that is the
// program's doing, not the person's, and the contents stay.
class PanelScroll : public QScrollArea {
protected:
    bool focusNextPrevChild(bool next) override
    {
        const QWidget* was = window()->focusWidget();
        if (was && (!was->isEnabled() || !was->isVisible()))
            return QWidget::focusNextPrevChild(next);
        return QScrollArea::focusNextPrevChild(next);
    }
};

// The height of a grid's first rows as it lays them out at their sizes
// asked for: each row as tall as its tallest cell, the grid's spacing
// between them.
int gridRowsHeight(QGridLayout* grid, int rows)
{
    if (!grid)
        return 0;
    int height = 0;
    const int spacing = std::max(0, grid->verticalSpacing());
    for (int r = 0; r < std::min(rows, grid->rowCount()); ++r) {
        int row = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (QLayoutItem* item = grid->itemAtPosition(r, c))
                row = std::max(row, item->sizeHint().height());
        height += row + (r ? spacing : 0);
    }
    return height;
}

} // namespace

void compactPanel(QLayout* layout)
{
    if (!layout)
        return;
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(3);
}

void keepRowsInView(QScrollArea* scroll, QGridLayout* grid, int rows)
{
    if (!scroll || !grid)
        return;
    const QMargins m = grid->contentsMargins();
    scroll->setMinimumHeight(m.top() + gridRowsHeight(grid, rows) + m.bottom() + 2 * scroll->frameWidth());
}

void keepInView(QScrollArea* scroll, QBoxLayout* column, QWidget* first, QGridLayout* grid, int rows)
{
    if (!scroll || !column || !first)
        return;
    const QMargins m = column->contentsMargins();
    const QMargins g = grid ? grid->contentsMargins() : QMargins();
    const int below = grid ? std::max(0, column->spacing()) + g.top() + gridRowsHeight(grid, rows) : 0;
    scroll->setMinimumHeight(m.top() + first->minimumHeight() + below + m.bottom() +
                             2 * scroll->frameWidth());
}

void keepWhole(QScrollArea* scroll)
{
    if (!scroll || !scroll->widget())
        return;
    fitDown(scroll);
    scroll->widget()->installEventFilter(new PanelWhole(scroll));
}

void releaseWhole(QScrollArea* scroll)
{
    if (!scroll)
        return;
    const QObjectList children = scroll->children();
    for (QObject* child : children)
        if (child->objectName() == QLatin1String("keepWhole"))
            delete child;
    scroll->setMinimumHeight(0);
    scroll->setMaximumHeight(QWIDGETSIZE_MAX);
}

int layerListLeast(const QListWidget* list)
{
    if (!list)
        return 0;
    // A row is a line of its font and the item's margins.
    const int row = list->fontMetrics().height() + 4;
    return row * 3 + 2 * list->frameWidth();
}

QScrollArea* makePanelScroll() { return new PanelScroll(); }

bool toolboxFits(const QSize& window)
{
    return window.width() >= kToolboxWindowWidth && window.height() >= kToolboxWindowHeight;
}

bool toolboxBeside(const QWidget* window)
{
    if (window && window->isVisible())
        return toolboxFits(window->size());
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen && toolboxFits(screen->availableGeometry().size());
}

void placePanels(QMainWindow* window, bool toolbox, const std::vector<QDockWidget*>& column,
                 const std::vector<QDockWidget*>& toolboxPanels)
{
    if (!window)
        return;
    // Taken out and put back in order: a dock added to an area goes below
    // the ones there.
    std::vector<bool> shown;
    for (QDockWidget* dock : column) {
        shown.push_back(!dock->isHidden() || !dock->parent());
        if (dock->parent() == window)
            window->removeDockWidget(dock);
    }
    auto inToolbox = [&](const QDockWidget* dock) {
        return toolbox && std::find(toolboxPanels.begin(), toolboxPanels.end(), dock) != toolboxPanels.end();
    };
    for (bool left : {true, false})
        for (size_t i = 0; i < column.size(); ++i)
            if (inToolbox(column[i]) == left) {
                window->addDockWidget(left ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, column[i]);
                column[i]->setVisible(shown[i]);
            }
}

namespace {

// Owned by the window; hears of its size.
class WindowSizeFollower : public QObject {
public:
    WindowSizeFollower(QMainWindow* window, bool toolbox, std::function<void(bool)> arrange)
        : QObject(window), m_window(window), m_toolbox(toolbox), m_arrange(std::move(arrange))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            const bool toolbox = toolboxBeside(m_window);
            if (toolbox != m_toolbox) {
                m_toolbox = toolbox;
                m_arrange(toolbox);
            }
        }
        return false;
    }

private:
    QMainWindow* m_window;
    bool m_toolbox;
    std::function<void(bool)> m_arrange;
};

} // namespace

void followWindowSize(QMainWindow* window, bool toolbox, std::function<void(bool toolbox)> arrange)
{
    if (window)
        window->installEventFilter(new WindowSizeFollower(window, toolbox, std::move(arrange)));
}

void keepPanelWidths(QMainWindow* window)
{
    if (!window)
        return;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
        QWidget* body = scroll ? scroll->widget() : nullptr;
        if (!body)
            continue;
        fitAcross(scroll);
        // A panel whose contents change (an effect's settings) follows them.
        body->installEventFilter(new PanelWidth(scroll));
    }
}

int panelsWidth(QMainWindow* window)
{
    if (!window)
        return 0;
    // Each side's column as wide as its widest panel, and the splitter
    // between it and the canvas.
    int left = 0, right = 0;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dock->isHidden()) {
            int& side = window->dockWidgetArea(dock) == Qt::LeftDockWidgetArea ? left : right;
            side = std::max(side, dock->minimumSizeHint().width());
        }
    const int splitter = window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, window);
    return (left ? left + splitter : 0) + (right ? right + splitter : 0);
}

void dumpLayout(std::ostream& out, QMainWindow* window, QWidget* canvas)
{
    if (!window)
        return;
    out << ",\"layout\":{\"canvas\":";
    rect(out, canvas ? within(canvas, window) : QRect());
    out << ",\"panels\":{";
    bool first = true;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dock->isHidden())
            continue;
        auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
        QWidget* body = scroll ? scroll->widget() : nullptr;
        out << (first ? "" : ",") << "\"" << dock->objectName().toStdString() << "\":{\"at\":";
        rect(out, within(dock, window));
        // What the panel's contents ask for, to be shown whole across.
        out << ",\"asks\":" << (body ? std::max(body->sizeHint().width(), body->minimumSizeHint().width()) : 0)
            << ",\"shows\":" << (scroll ? scroll->viewport()->width() : dock->width())
            << ",\"scrolled\":" << (scroll ? scroll->verticalScrollBar()->value() : 0)
            // How much of the contents lies beyond the panel's view, and
            // which of its named widgets are not in view whole.
            << ",\"cut\":" << (scroll ? scroll->verticalScrollBar()->maximum() : 0) << ",\"outOfView\":[";
        bool firstOut = true;
        for (const QWidget* w : dock->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisible() ||
                w->visibleRegion().boundingRect() == w->rect())
                continue;
            out << (firstOut ? "" : ",") << "\"" << name.toStdString() << "\"";
            firstOut = false;
        }
        out << "]}";
        first = false;
    }
    out << "},\"options\":{";
    // The tools' options: whether each is in view whole, not scrolled away
    // or cut by its panel, and where.
    first = true;
    for (const char* name : {"fillMode", "fillTolerance", "warpMode"})
        if (const QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(name)))
            place(out, first, w, window);
    out << "}";
    // The effect's Apply and the note beside it.
    out << ",\"effects\":{";
    first = true;
    for (const char* name : {"applyEffect", "effectNote"})
        if (const QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(name)))
            place(out, first, w, window);
    out << "}";
    // The Tools panel's buttons: each in view whole, and where.
    out << ",\"tools\":{";
    first = true;
    if (const auto* tools = window->findChild<QDockWidget*>(QStringLiteral("toolsPanel")))
        for (const QAbstractButton* b : tools->findChildren<QAbstractButton*>())
            if (!b->objectName().isEmpty())
                place(out, first, b, window);
    out << "}";
    // The commands a person starts with, wherever they lie: each in view
    // whole (not scrolled away, cut by its panel or folded into a strip's
    // overflow), and where.
    out << ",\"starts\":{";
    first = true;
    for (const char* name : {"addLayer", "addVectorLayer", "deleteLayer", "renameLayer", "layerUp", "layerDown",
                             "hideLayer", "lockLayer", "brushColour"})
        if (const QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(name)))
            place(out, first, w, window);
    out << "}";
    // What a person sets as often as the colour: the brush's size and
    // opacity, the layer list and the active layer's blend and opacity.
    out << ",\"settings\":{";
    first = true;
    for (const char* name : {"brushSize", "brushOpacity", "layers", "blendMode", "layerOpacity"})
        if (const QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(name)))
            place(out, first, w, window);
    out << "}";
    if (const auto* title = window->findChild<QLabel*>(QStringLiteral("toolOptionsTool")))
        out << ",\"toolOptions\":\"" << title->text().toStdString() << "\"";
    out << ",\"window\":[" << window->width() << "," << window->height() << "]}";
}

} // namespace krHost
