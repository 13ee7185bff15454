/*
 * Builds the Tools menu from a fixed table in which each row holds an action's name, label,
 * shortcut and the text line it plays. Triggering an action hands its line to the play callback,
 * first asking for a value when the row has a prompt and adding the answer to the line.
 */
#include "PageToolsMenu.h"

#include <QAction>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QString>
#include <QWidget>

namespace krHost {

namespace {

// Letters where painters' and illustrators' programs have them: B the
// brush, F the fill, N the node editor, S the selection, J the join, P
// the pen of points.
const PageToolEntry kPageToolEntries[] = {
    {"menuToolPaint", "Paint", "B", "tool pen", nullptr},
    {"menuToolTransform", "Transform", "Ctrl+T", "tool transform", nullptr},
    {"menuToolFill", "Fill", "F", "tool fill", nullptr},
    {"menuToolReshape", "Reshape", "N", "tool reshape", nullptr},
    {"menuToolSelect", "Select", "S", "tool select", nullptr},
    {"menuToolCombine", "Combine", "J", "tool combine", nullptr},
    {"menuToolPoints", "Curve Points", "P", "tool points", nullptr},
    {"menuFinishTool", "Finish", "Ctrl+Return", "finish", nullptr},
    {"menuDeleteSelected", "Delete Selected", "Delete", "key Delete", nullptr},
    {"menuAbandonDrag", "Abandon Drag", "Escape", "key Escape", nullptr},
    {"menuTurnSelected", "Turn Selected...", "Ctrl+Shift+R", "set turn", "Degrees, counter-clockwise:"},
    {"menuScaleSelected", "Scale Selected...", "Ctrl+Shift+E", "set scale", "Factor:"},
};

} // namespace

// The table is static, so the pointer stays valid for the whole run; count follows the table's
// size when rows are added.
const PageToolEntry* pageToolEntries(int& count)
{
    count = static_cast<int>(sizeof(kPageToolEntries) / sizeof(kPageToolEntries[0]));
    return kPageToolEntries;
}

// The menu belongs to parent, which also carries the input dialogs. Each action keeps its own copy
// of play, so whatever that captures must last as long as the menu.
QMenu* makePageToolsMenu(QWidget* parent, std::function<void(const std::string&)> play)
{
    auto* menu = new QMenu(QStringLiteral("&Tools"), parent);
    menu->setObjectName(QStringLiteral("toolsMenu"));
    int count = 0;
    const PageToolEntry* entries = pageToolEntries(count);
    for (int i = 0; i < count; ++i) {
        const PageToolEntry& e = entries[i];
        // One separator falls where lines stop starting with t, here before Finish. The first row
        // must start with t, or entries[i - 1] would read before the table.
        if (e.line[0] != 't' && entries[i - 1].line[0] == 't')
            menu->addSeparator();
        QAction* action = menu->addAction(QString::fromLatin1(e.label));
        action->setObjectName(QString::fromLatin1(e.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(e.keys)));
        const std::string line = e.line;
        const char* prompt = e.prompt;
        const QString title = QString::fromLatin1(e.label).remove(QStringLiteral("..."));
        QObject::connect(action, &QAction::triggered, [play, line, prompt, title, parent] {
            if (!prompt) {
                play(line);
                return;
            }
            bool ok = false;
            const QString answer =
                QInputDialog::getText(parent, title, QString::fromLatin1(prompt), QLineEdit::Normal, QString(), &ok);
            // Cancelling or a blank answer plays nothing. Entering 90 for Turn Selected plays "set
            // turn 90"; the text is not checked for being a number here.
            if (ok && !answer.trimmed().isEmpty())
                play(line + " " + answer.trimmed().toStdString());
        });
    }
    return menu;
}

} // namespace krHost
