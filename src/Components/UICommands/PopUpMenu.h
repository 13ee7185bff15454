// A command group shown as a marking menu: radial groups place their
// commands at compass positions given by their order values, other groups
// become lists with cascading submenus. Entries follow the checked and
// enabled expressions of their commands; a change of the group's content
// rebuilds the menu.
#pragma once

#include <map>

#include "Base/Linear/Point.h"
#include "UICommands/Entity.h"

class krMarkMenu;
class krMarkMenuItem;
class krMarkFontSpec;

namespace krUI {

class CommandGroup;
class CommandInstance;
class Element;
class Group;

class CMDSTAGE_API PopUpMenu : public NamedLabeledEntity {
public:
    // Null allowed: nothing to show.
    explicit PopUpMenu(CommandGroup* group);
    ~PopUpMenu() override;

    CommandGroup* getCommandGroup() const { return m_group.get(); }
    const krLinear::Tuple2& getSize() const { return m_size; }
    bool isRadial() const { return m_radial; }
    krMarkMenu* getMarkMenu() const { return m_markMenu; }

    // Runs the menu at a screen point; the chosen command, or null.
    CommandInstance* show(double x, double y) const;
    CommandInstance* show(const krLinear::Point2& point) const;

    // 1 to 8 for "North", "N" ... "Northwest", "NW"; 0 otherwise.
    static double getCompassPosition(const krString::IString& name);
    // The long name of a position within tolerance; empty otherwise.
    static void getCompassPositionName(const double& position, krString::IString& name);

    void contentModified(Message& m);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    // The marking-menu direction of a compass position; 18 for none.
    int getMarkPosition(double position) const;

private:
    void update();
    void discardMenu();
    void addCmdGroup(Group* group, krMarkMenu* menu);
    void addCmdElement(Element* element, krMarkMenu* menu, int index);
    void watch(const Entity* expression);

    kr::Reference<CommandGroup> m_group;
    krMarkMenu* m_markMenu;
    krLinear::Tuple2 m_size;
    bool m_radial;
    // An expression may drive several entries.
    std::multimap<const Entity*, krMarkMenuItem*> m_checkedEntries;
    std::multimap<const Entity*, krMarkMenuItem*> m_enabledEntries;
};

}  // namespace krUI
