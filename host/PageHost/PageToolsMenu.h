// The Tools menu of an illustration page: each tool of the tools panel
// with its key, and the keys the running tool takes (Delete deletes the
// selected curves, Escape abandons a drag). Each entry plays a line of
// the tool layer's script.
#pragma once

#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace krHost {

struct PageToolEntry {
    const char* name;   // the action's object name
    const char* label;
    const char* keys;   // as QKeySequence reads them
    const char* line;   // the tool layer's line
    const char* prompt; // asked first, the answer appended to the line; null for none
};

// The entries, in the menu's order.
const PageToolEntry* pageToolEntries(int& count);

// A menu owned by the parent; play runs an entry's line.
QMenu* makePageToolsMenu(QWidget* parent, std::function<void(const std::string&)> play);

} // namespace krHost
