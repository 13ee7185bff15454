/*
 * One static table serves both the buttons of the tools panel and the Tools menu, so a label or a
 * line changed there changes in both. A click or a key hands the entry's line to the caller's
 * play, which the handlers keep as a copy. Only the menu asks an entry's question, so an entry
 * with a prompt has no button name: a button plays its line as it stands.
 */
#include "PaintTools.h"

#include <QAction>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>

namespace krHost {

const std::vector<PaintToolEntry>& paintToolEntries()
{
    // The name, key and alt are read without a null check, so none is written as ""; only the
    // prompt may be null. Turn and Scale spell out an empty alt just to reach the prompt behind
    // it.
    static const std::vector<PaintToolEntry> entries = {
        {"toolPaint", "Paint", "B", "tool pen"},
        {"toolTransform", "Transform", "Ctrl+T", "tool transform"},
        {"toolFill", "Fill", "F", "tool fill"},
        {"toolSelectRectangle", "Select Rectangle", "", "tool select-rectangle"},
        {"toolSelectEllipse", "Select Ellipse", "", "tool select-ellipse"},
        {"toolLasso", "Lasso", "", "tool select-lasso"},
        {"toolSelectColour", "Select Colour", "", "tool select-colour"},
        {"cropToSelection", "Crop to Selection", "", "command crop-selection"},
        {"toolText", "Text", "T", "tool text"},
        {"toolColourReplace", "Colour Replace", "", "tool color-replace"},
        {"toolReshape", "Reshape", "N", "tool reshape"},
        {"toolSelect", "Select Curves", "S", "tool select"},
        {"toolCombine", "Combine", "J", "tool combine"},
        {"toolPoints", "Curve Points", "P", "tool points"},
        {"toolStraighten", "Straighten", "L", "tool straighten"},
        {"toolFair", "Fair", "Ctrl+L", "tool fair"},
        {"", "Delete Selected", "", "key Delete"},
        {"", "Turn Selected...", "Ctrl+Shift+R", "set turn", "", "Degrees, counter-clockwise:"},
        {"", "Scale Selected...", "Ctrl+Shift+E", "set scale", "", "Factor:"},
        {"", "Guide Curves on Active Layer", "Ctrl+Alt+1", "guides active"},
        {"", "Guide Curves on All Layers", "Ctrl+Alt+2", "guides all"},
        {"", "Hide Guide Curves", "Ctrl+Alt+3", "guides hidden"},
        {"finishTool", "Finish", "Return", "finish", "Ctrl+Return"},
        {"cancelTool", "Cancel", "Escape", "cancel"},
    };
    return entries;
}

int addPaintToolButtons(QGridLayout* grid, int row, int columns, const std::function<void(const std::string&)>& play)
{
    int at = 0;
    for (const PaintToolEntry& e : paintToolEntries()) {
        if (!*e.objectName)
            continue;
        auto* b = new QPushButton(QString::fromLatin1(e.label));
        b->setObjectName(QString::fromLatin1(e.objectName));
        const std::string line = e.line;
        QObject::connect(b, &QPushButton::clicked, [play, line] { play(line); });
        // at counts the buttons made, not the entries passed, so menu-only entries leave no gap in
        // the grid; columns must be above zero.
        grid->addWidget(b, row + at / columns, at % columns);
        ++at;
    }
    // Rounds up, so a part-filled last row counts as used: 18 buttons in 4 columns from row 2 take
    // (18 + 3) / 4 = 5 rows, and 7 is answered.
    return row + (at + columns - 1) / columns;
}

void addPaintToolsMenu(QMenuBar* bar, QWidget* window, QWidget* canvas,
                       const std::function<void(const std::string&)>& play)
{
    QMenu* menu = new QMenu(QStringLiteral("Tools"), bar);
    menu->setObjectName(QStringLiteral("toolsMenu"));
    for (const PaintToolEntry& e : paintToolEntries()) {
        QAction* action = menu->addAction(QString::fromLatin1(e.label));
        if (*e.key) {
            action->setShortcut(QKeySequence(QString::fromLatin1(e.key)));
            // Return and Escape end the tool from the canvas only: a panel's
            // field takes them as its own. The tools' letters hold in the
            // whole window.
            const bool ends = std::string(e.line) == "finish" || std::string(e.line) == "cancel";
            action->setShortcutContext(ends ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
            (ends ? canvas : window)->addAction(action);
        }
        if (*e.alt) {
            // Not shown in the menu; it triggers the first action, so both keys take one path.
            // Ctrl+Return thus finishes from a panel's field, where plain Return does not.
            auto* alt = new QAction(menu);
            alt->setShortcut(QKeySequence(QString::fromLatin1(e.alt)));
            alt->setShortcutContext(Qt::WindowShortcut);
            QObject::connect(alt, &QAction::triggered, action, &QAction::trigger);
            window->addAction(alt);
        }
        const std::string line = e.line;
        const char* prompt = e.prompt;
        const QString title = QString::fromLatin1(e.label).remove(QStringLiteral("..."));
        QObject::connect(action, &QAction::triggered, [play, line, prompt, title, window] {
            if (!prompt) {
                play(line);
                return;
            }
            bool ok = false;
            const QString answer =
                QInputDialog::getText(window, title, QString::fromLatin1(prompt), QLineEdit::Normal, QString(), &ok);
            // A cancelled or blank answer plays nothing; " 45 " given to Turn Selected plays "set
            // turn 45". Whether the text is a number is not checked here.
            if (ok && !answer.trimmed().isEmpty())
                play(line + " " + answer.trimmed().toStdString());
        });
    }
    bar->addMenu(menu);
    // The program's own menus come after the page is installed: the tools
    // follow them.
    QTimer::singleShot(0, bar, [bar, menu] {
        // Taking the action off the bar does not delete the menu, a child of the bar, so it can be
        // added again at the end.
        bar->removeAction(menu->menuAction());
        bar->addMenu(menu);
    });
}

} // namespace krHost
