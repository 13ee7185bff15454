#include "PaintTools.h"

#include <QAction>
#include <QGridLayout>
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
    static const std::vector<PaintToolEntry> entries = {
        {"toolPaint", "Paint", "B", "tool paint"},
        {"toolTransform", "Transform", "", "tool transform"},
        {"toolFill", "Fill", "", "tool fill"},
        {"toolSelectRectangle", "Select Rectangle", "", "tool select-rectangle"},
        {"toolSelectEllipse", "Select Ellipse", "", "tool select-ellipse"},
        {"toolLasso", "Lasso", "", "tool select-lasso"},
        {"toolSelectColour", "Select Colour", "", "tool select-colour"},
        {"cropToSelection", "Crop to Selection", "", "command crop-selection"},
        {"toolText", "Text", "T", "tool text"},
        {"toolColourReplace", "Colour Replace", "", "tool color-replace"},
        {"finishTool", "Finish", "Return", "finish"},
        {"cancelTool", "Cancel", "Escape", "cancel"},
    };
    return entries;
}

int addPaintToolButtons(QGridLayout* grid, int row, const std::function<void(const std::string&)>& play)
{
    int at = 0;
    for (const PaintToolEntry& e : paintToolEntries()) {
        auto* b = new QPushButton(QString::fromLatin1(e.label));
        b->setObjectName(QString::fromLatin1(e.objectName));
        const std::string line = e.line;
        QObject::connect(b, &QPushButton::clicked, [play, line] { play(line); });
        grid->addWidget(b, row + at / 2, at % 2);
        ++at;
    }
    return row + (at + 1) / 2;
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
        const std::string line = e.line;
        QObject::connect(action, &QAction::triggered, [play, line] { play(line); });
    }
    bar->addMenu(menu);
    // The program's own menus come after the page is installed: the tools
    // follow them.
    QTimer::singleShot(0, bar, [bar, menu] {
        bar->removeAction(menu->menuAction());
        bar->addMenu(menu);
    });
}

} // namespace krHost
