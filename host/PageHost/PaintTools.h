// The page's tools as the tools panel and the Tools menu offer them: each
// a line of the tool layer ("tool <name>", a command, "finish", "cancel"),
// some with a key the menu shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QGridLayout;
class QMenuBar;
class QWidget;

namespace krHost {

struct PaintToolEntry {
    const char* objectName; // the panel button's name
    const char* label;
    const char* key;  // the menu's key; empty for none
    const char* line; // what it plays on the tool layer
    const char* alt = "";         // a second key, held in the whole window
    const char* prompt = nullptr; // asked first, the answer appended to the line
};

// Every entry, in the panel's order; entries without a button name are
// in the menu only.
const std::vector<PaintToolEntry>& paintToolEntries();

// Buttons of every entry, that many a row (one in a toolbox's column)
// from the row given; answers the next free row.
int addPaintToolButtons(QGridLayout* grid, int row, int columns, const std::function<void(const std::string&)>& play);
// A Tools menu of every entry, its keys shown, on the window's menu bar;
// the tools' letters reach the tools wherever the focus is in the window
// (but for a widget that takes typed text), Return and Escape from the
// canvas.
void addPaintToolsMenu(QMenuBar* bar, QWidget* window, QWidget* canvas,
                       const std::function<void(const std::string&)>& play);

} // namespace krHost
