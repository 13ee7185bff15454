/*
 * Builds a Qt menu bar from krUI commands and keeps its items' enabled state current. hostMenu
 * comes first: it groups command instances under a label and gives each instance its command's
 * binding. buildMenuBar then turns the groups into menus and stores a bare instance pointer on
 * each action, which refreshMenuBar reads back. The instances therefore have to outlive the bar's
 * actions.
 */
#include "HostCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMenu>

#include "UICommands/Keybinding.h"
#include "UICommands/Names.h"
#include "Widgets/QtConvert.h"

namespace krHost {

namespace {

krString::IString wide(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

// Where an action keeps its command instance.
const char kInstanceProperty[] = "krCommandInstance";

} // namespace

HostCommand::HostCommand(const char* name, const char* label, const char* keys, Action action)
    : krUI::MomentaryCommandDefn(krString::CString(name)), m_action(std::move(action)),
      m_enabled(new krUI::BoolValue(true))
{
    kr::Reference<krUI::Label> text(new krUI::Label(wide(label)));
    setLabel(text.get());
    setEnabledExpression(m_enabled.get());
    // Null or empty keys leave m_binding null, and binding() then returns null.
    if (keys && keys[0])
        m_binding = new krUI::Keybinding(krString::CString(keys));
}

HostCommand::~HostCommand() = default;

void HostCommand::execute(krUI::CallInfo& call)
{
    // Calling an empty std::function throws, so a command made without an action does nothing
    // instead.
    if (m_action)
        m_action(call);
}

krUI::CommandGroup* hostMenu(const char* label, const std::vector<krUI::CommandInstance*>& items)
{
    auto* menu = new krUI::CommandGroup();
    kr::Reference<krUI::Label> text(new krUI::Label(wide(label)));
    menu->setLabel(text.get());
    for (krUI::CommandInstance* item : items) {
        // Has to happen before buildMenuBar, which takes the first shortcut from the instance and
        // not from the command. Commands of other kinds leave their instance's binding as it is.
        if (auto* command = dynamic_cast<HostCommand*>(item->getCommand()))
            item->setKeybinding(command->binding());
        menu->appendItem(item);
    }
    return menu;
}

void buildMenuBar(QMenuBar* bar, krUI::CommandGroup* menus,
                  const std::function<void(krUI::CommandInstance*)>& select)
{
    for (int m = 0; m < menus->getNumElements(); ++m) {
        auto* group = dynamic_cast<krUI::Group*>(menus->getElement(m));
        if (!group)
            continue;
        QMenu* menu = bar->addMenu(krUI::LabelToQString(group->getLabel()));
        // An action holds only a copy of the enabled state, so it is read again whenever a menu is
        // about to open.
        QObject::connect(menu, &QMenu::aboutToShow, [bar] { refreshMenuBar(bar); });
        for (int i = 0; i < group->getNumElements(); ++i) {
            auto* instance = dynamic_cast<krUI::CommandInstance*>(group->getElement(i));
            if (!instance)
                continue;
            QAction* action = menu->addAction(krUI::LabelToQString(instance->getLabel()));
            QList<QKeySequence> shortcuts;
            // The two names are joined with nothing between them, so the modifier name has to
            // bring its own plus sign: "Ctrl+" and "S" give "Ctrl+S". This one goes in first
            // because Qt shows the first shortcut of the list beside the item.
            if (krUI::Keybinding* keys = instance->getKeybinding())
                shortcuts << QKeySequence::fromString(QString::fromUtf8(keys->modifierName().asChar()) +
                                                      QString::fromUtf8(keys->keyName().asChar()));
            if (auto* command = dynamic_cast<HostCommand*>(instance->getCommand()))
                for (const std::string& more : command->moreKeys())
                    shortcuts << QKeySequence::fromString(QString::fromStdString(more));
            if (!shortcuts.isEmpty())
                action->setShortcuts(shortcuts);
            // refreshMenuBar casts the void pointer straight back to krUI::CommandInstance, so
            // exactly that pointer type has to be stored here.
            action->setProperty(kInstanceProperty, QVariant::fromValue(static_cast<void*>(instance)));
            // select is captured by value, as the caller's reference may be gone when the item is
            // triggered.
            QObject::connect(action, &QAction::triggered, [select, instance] { select(instance); });
        }
    }
    refreshMenuBar(bar);
}

void refreshMenuBar(QMenuBar* bar)
{
    // Walks one level of menus. An action without the property yields a null pointer and keeps its
    // state.
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            for (QAction* action : menu->actions())
                if (auto* instance = static_cast<krUI::CommandInstance*>(
                        action->property(kInstanceProperty).value<void*>()))
                    action->setEnabled(instance->getEnabled());
}

} // namespace krHost
