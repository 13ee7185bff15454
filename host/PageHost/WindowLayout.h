// How the page's window shares the screen between its canvas and its
// panels: the panels keep the width their contents ask for, and the canvas
// takes what is left (it scrolls and zooms); a page larger than the screen
// never pushes the panels off it. On a laptop's screen the panels share one
// column beside the canvas; on a wide one the tools stand in a toolbox on
// the canvas's other side, and the panels beside have the column's height
// to show themselves whole. The window's own size decides, as it changes.
#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

class QBoxLayout;
class QDockWidget;
class QGridLayout;
class QLayout;
class QListWidget;
class QMainWindow;
class QScrollArea;
class QSize;
class QWidget;

namespace krHost {

// From this size of the window the tools stand in a toolbox of their own
// beside the canvas: the canvas keeps over 1,000 pixels across beside both
// columns, more than a laptop's window gives it beside one, and the column
// beside it has the height to show the Layers, Brush and Effects panels
// whole with four rows of the layer list.
constexpr int kToolboxWindowWidth = 1600;
constexpr int kToolboxWindowHeight = 960;
bool toolboxFits(const QSize& window);
// Whether a window of that size has a toolbox: a window shown by its own
// size, one not yet shown by its screen's room (it is made to fit it).
bool toolboxBeside(const QWidget* window);
// The window's docked panels in their places: in one column on the
// canvas's right, in the order given; with a toolbox, those of `toolbox`
// on its left (in that order) and the others on its right.
void placePanels(QMainWindow* window, bool toolbox, const std::vector<QDockWidget*>& column,
                 const std::vector<QDockWidget*>& toolboxPanels);
// Calls `arrange` with whether the window has a toolbox each time a change
// of its size changes that (the screen's room decided before it showed).
void followWindowSize(QMainWindow* window, bool toolbox, std::function<void(bool toolbox)> arrange);

// A panel's scroll area: its contents move only when the person scrolls
// them (or moves the keyboard's focus into view with Tab), never because
// a widget that held the focus went grey or away.
QScrollArea* makePanelScroll();

// Each of the window's docked panels at least as wide as its contents ask,
// with room for its scroll bar: a panel that scrolls does so up and down
// only.
void keepPanelWidths(QMainWindow* window);
// A panel's own layout with narrow margins and close rows: on a laptop's
// screen the panels share the column's height.
void compactPanel(QLayout* layout);
// A scrolling panel never shorter than what must stay in view at its top:
// the grid's first rows; or the column's first widget (at its least
// height) and then the grid's first rows.
void keepRowsInView(QScrollArea* scroll, QGridLayout* grid, int rows);
void keepInView(QScrollArea* scroll, QBoxLayout* column, QWidget* first, QGridLayout* grid, int rows);
// A panel that never scrolls and takes no more of its column than that:
// as tall as its contents at their least, growing with them (an effect's
// longer settings) but never shrinking, so that the panels below hold
// still; the panel beside it that scrolls takes the rest.
void keepWhole(QScrollArea* scroll);
// The panel as keepWhole left it before: it scrolls again, at any height.
void releaseWhole(QScrollArea* scroll);
// The least height of the layer list: three rows, so that a person sees
// the layers about the active one.
int layerListLeast(const QListWidget* list);
// The width the window's panels take beside the canvas, on both of its
// sides, their frames and separators included.
int panelsWidth(QMainWindow* window);
// The canvas's and every shown panel's place in the window, the width
// each panel's contents ask for and the one it shows, and whether the
// tools' options, the effect's Apply and note, the Tools panel's buttons,
// the commands to start with and the settings a person changes often (the
// brush's size and opacity, the layer list, its blend and opacity) are in
// view; how far each panel is scrolled, how much of its contents lies
// beyond its view and which of its named widgets are not in view whole; as
// a dump's ",\"layout\":{...}".
void dumpLayout(std::ostream& out, QMainWindow* window, QWidget* canvas);

} // namespace krHost
