// The program's commands as momentary command definitions, each with its
// key binding and an enabled value the host keeps current, and the menu
// bar built from the command groups: every menu item selects its command
// through the window's command controller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QMenuBar>

#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/ScalarValues.h"

namespace krHost {

class HostCommand : public krUI::MomentaryCommandDefn {
public:
    using Action = std::function<void(krUI::CallInfo&)>;
    HostCommand(const char* name, const char* label, const char* keys, Action action);

    void execute(krUI::CallInfo& call) override;
    void setEnabled(bool on) { m_enabled->setValue(on); }
    krUI::Keybinding* binding() const { return m_binding.get(); }
    // Keys that run the command too, besides the one the menu shows first.
    void setMoreKeys(std::vector<std::string> keys) { m_moreKeys = std::move(keys); }
    const std::vector<std::string>& moreKeys() const { return m_moreKeys; }

protected:
    ~HostCommand() override;

private:
    Action m_action;
    kr::Reference<krUI::BoolValue> m_enabled;
    kr::Reference<krUI::Keybinding> m_binding;
    std::vector<std::string> m_moreKeys;
};

// A menu: its label and the commands in it.
krUI::CommandGroup* hostMenu(const char* label, const std::vector<krUI::CommandInstance*>& items);

// Menus of the bar from the groups; `select` runs an item's command.
void buildMenuBar(QMenuBar* bar, krUI::CommandGroup* menus,
                  const std::function<void(krUI::CommandInstance*)>& select);
// Greys out the items whose commands cannot act now.
void refreshMenuBar(QMenuBar* bar);

} // namespace krHost
