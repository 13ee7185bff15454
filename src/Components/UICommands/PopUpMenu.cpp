/*
 * Builds a marking menu from a command group, keeps its entries in step with the expressions
 * behind them, and returns the command picked. A build goes from update() through the group walk
 * to one entry per usable command, and records which expression drives which entry. Messages from
 * the group and the expressions arrive in contentModified, which either adjusts the recorded
 * entries or throws the menu away and builds it again. The two maps point into the current menu,
 * so menu and maps are created and discarded together.
 */
#include "UICommands/PopUpMenu.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "UICommands/Application.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/DumpFile.h"
#include "UICommands/MarkMenu.h"
#include "UICommands/Names.h"
#include "UICommands/Value.h"

namespace krUI {

namespace {

// Positions run clockwise from North, while directions run the other way from East in steps of 2
// and wrap at 16: position 3 is 0, position 2 is 2, position 4 is 14.
struct CompassEntry {
    const char16_t* longName;
    const char16_t* shortName;
    int direction;
};

// Positions 1 to 8.
const CompassEntry kCompass[8] = {
    {u"North", u"N", 4},      {u"Northeast", u"NE", 2}, {u"East", u"E", 0},  {u"Southeast", u"SE", 14},
    {u"South", u"S", 12},     {u"Southwest", u"SW", 10}, {u"West", u"W", 8}, {u"Northwest", u"NW", 6},
};

const krMarkFontSpec& popUpFont()
{
    static const krMarkFontSpec font(Application::getFontName(), 0, Application::getNormalFontSize());
    return font;
}

krString::IString labelText(const Element* element)
{
    const Label* label = element->getLabel();
    return label ? label->asString() : krString::IString();
}

krString::IString toolTipText(const Element* element)
{
    // An element without a tool tip shows its label text instead.
    if (const Label* tip = element->getToolTip())
        return tip->asString();
    return labelText(element);
}

krString::IString iconPath(const Element* element, IconState::EState state)
{
    const ImageFile* icon = element->getIcon(state, IconMode::Default);
    if (!icon || !icon->getFilename())
        return krString::IString();
    return icon->getFilename()->asString();
}

bool nearPosition(double a, double b)
{
    return std::fabs(a - b) < krLinear::epsilonTol;
}

}  // namespace

PopUpMenu::PopUpMenu(CommandGroup* group) : m_group(group), m_markMenu(nullptr), m_size(0.0, 0.0), m_radial(false)
{
    // Made once for the life of the object. Rebuilds renew only the expression subscriptions, so
    // this one is not repeated in update().
    if (group)
        group->messageSignal.connect(this, &PopUpMenu::contentModified, signalClient);
    update();
}

PopUpMenu::~PopUpMenu()
{
    discardMenu();
}

// Must run before the expression is put into either map, because being in a map is what marks it
// as subscribed. An expression that drives three entries is then connected once, and one message
// updates all three.
void PopUpMenu::watch(const Entity* expression)
{
    if (m_checkedEntries.count(expression) || m_enabledEntries.count(expression))
        return;
    expression->messageSignal.connect(this, &PopUpMenu::contentModified, signalClient);
}

void PopUpMenu::discardMenu()
{
    // A rebuild subscribes again: end the old subscriptions first. The
    // group's own subscription stays unless the group is an expression too.
    for (auto* entries : {&m_checkedEntries, &m_enabledEntries})
        for (const auto& entry : *entries)
            if (entry.first != m_group.get())
                removeSignal(entry.first);
    // The maps hold pointers to the menu's items, so they are emptied before the menu is deleted.
    m_checkedEntries.clear();
    m_enabledEntries.clear();
    delete m_markMenu;
    m_markMenu = nullptr;
    m_radial = false;
    m_size.set(0.0, 0.0);
}

void PopUpMenu::update()
{
    // Leaves a state that is valid by itself: no menu, not radial, size zero. The early returns
    // below rely on it.
    discardMenu();
    if (!m_group)
        return;
    m_radial = m_group->getLayoutPreference() == Group::Radial;
    if (m_radial) {
        m_markMenu = createMarkMenu();
        if (m_markMenu) {
            m_markMenu->setItemRadius(35.0f);
            m_markMenu->setRadialHint(true);
        }
    } else {
        m_markMenu = createLinearMarkMenu();
    }
    if (!m_markMenu) {
        m_radial = false;
        return;
    }
    addCmdGroup(m_group.get(), m_markMenu);
    float top, left, bottom, right;
    // Measured after filling, since the bounds depend on the items. Height is top minus bottom: a
    // top of 40 and a bottom of -60 give 100.
    m_markMenu->itemsBounds(top, left, bottom, right);
    m_size.set(right - left, top - bottom);
}

// Recurses for nested groups, which become submenus of a linear menu. The index handed on is the
// place within the element's own group, so it can repeat between submenus; show() identifies the
// choice by the entry's data instead.
void PopUpMenu::addCmdGroup(Group* group, krMarkMenu* menu)
{
    if (!group || !menu)
        return;
    for (int i = 0; i < group->getNumElements(); ++i) {
        Element* element = group->getElement(i);
        if (!element)
            continue;
        if (element->isGroup()) {
            if (!menu->isLinear())
                return;
            krMarkLinearMenu* submenu = createLinearMarkMenu();
            if (!submenu)
                continue;
            krMarkLinearMenu* list = static_cast<krMarkLinearMenu*>(menu);
            // The submenu is deleted here only if adding it fails; once added, it is left to the
            // parent list. It is attached first and filled afterwards.
            if (!list->addListSubmenu(labelText(element), krString::IString(), submenu, popUpFont(), nullptr)) {
                delete submenu;
                continue;
            }
            addCmdGroup(static_cast<Group*>(element), submenu);
            continue;
        }
        addCmdElement(element, menu, i);
    }
}

void PopUpMenu::addCmdElement(Element* element, krMarkMenu* menu, int index)
{
    if (!element || !menu)
        return;
    // Groups were handled by the caller, so what is left without being a command becomes a
    // separator.
    if (!element->isCommand()) {
        menu->addSeparator();
        return;
    }
    // The element is either the command instance itself or an item that refers to one. An element
    // that yields neither gets no entry.
    CommandInstance* command = dynamic_cast<CommandInstance*>(element);
    if (!command)
        if (CommandItem* item = dynamic_cast<CommandItem*>(element))
            command = item->getCommand();
    if (!command)
        return;

    krMarkMenuItem* entry = nullptr;
    if (!menu->isLinear()) {
        // The order value selects the compass place: 3 is East and gives direction 0. A command
        // whose value is not near a whole number from 1 to 8 is left out of a radial menu.
        const int direction = getMarkPosition(element->getOrderValue());
        if (direction == krMarkPosition::Free)
            return;
        const krString::IString normal = iconPath(element, IconState::Normal);
        // The normal icon decides between image and text. A missing highlight or disabled icon
        // falls back to the normal one, so one file can serve all three states.
        if (normal.isEmpty()) {
            entry = menu->addTextItem(labelText(element), toolTipText(element), index, direction, popUpFont(), nullptr);
        } else {
            krString::IString highlight = iconPath(element, IconState::Highlight);
            krString::IString disabled = iconPath(element, IconState::Disabled);
            entry = menu->addImageItem(normal, highlight.isEmpty() ? normal : highlight,
                                       disabled.isEmpty() ? normal : disabled, toolTipText(element), index,
                                       direction, command);
        }
    } else {
        entry = static_cast<krMarkLinearMenu*>(menu)->addListItem(labelText(element), krString::IString(), index,
                                                                   popUpFont(), nullptr);
    }
    if (!entry)
        return;

    if (NumericValue* checked = command->getCheckedExpression()) {
        watch(checked);
        m_checkedEntries.emplace(checked, entry);
        // Sets the starting state; later changes arrive through contentModified.
        entry->setChecked(checked->evalBool());
    }
    // The instance's own expression takes precedence over that of the command behind it. With
    // neither, the entry's state is not touched here.
    NumericValue* enabled = command->getEnabledExpression();
    if (!enabled && command->getCommand())
        enabled = command->getCommand()->getEnabledExpression();
    if (enabled) {
        watch(enabled);
        m_enabledEntries.emplace(enabled, entry);
        entry->setState(enabled->evalBool() ? krMarkItem::Normal : krMarkItem::Disabled);
    }
    // Must be stored as a CommandInstance pointer, because show() casts the untyped pointer
    // straight back to that type.
    entry->setData(command);
}

CommandInstance* PopUpMenu::show(double x, double y) const
{
    if (!m_markMenu)
        return nullptr;
    // Both are filled in by popup(). If it leaves data untouched, the result is null, which
    // callers must expect.
    int id = -1;
    void* data = nullptr;
    m_markMenu->popup(static_cast<float>(x), static_cast<float>(y), id, data, true);
    return static_cast<CommandInstance*>(data);
}

CommandInstance* PopUpMenu::show(const krLinear::Point2& point) const
{
    return show(point[0], point[1]);
}

double PopUpMenu::getCompassPosition(const krString::IString& name)
{
    for (int i = 0; i < 8; ++i)
        if (name == krString::IString(kCompass[i].longName) || name == krString::IString(kCompass[i].shortName))
            return i + 1;
    return 0.0;
}

void PopUpMenu::getCompassPositionName(const double& position, krString::IString& name)
{
    // Emptied first, so a position that matches nothing does not leave the caller's earlier text
    // in place.
    name = krString::IString();
    static const int kOrder[8] = {3, 2, 1, 8, 7, 6, 5, 4};
    for (int p : kOrder) {
        if (nearPosition(position, p)) {
            name = krString::IString(kCompass[p - 1].longName);
            return;
        }
    }
}

int PopUpMenu::getMarkPosition(double position) const
{
    for (int p = 1; p <= 8; ++p)
        if (nearPosition(position, p))
            return kCompass[p - 1].direction;
    return krMarkPosition::Free;
}

void PopUpMenu::contentModified(Message& m)
{
    bool rebuild = false;
    // The message may only wrap the real change, so the whole chain of causes is examined: a
    // Forward message caused by a Content message still leads to a rebuild.
    for (const Message* link = &m; link; link = link->causedBy()) {
        const Message::Type type = link->getType();
        if (type == Message::Content || type == Message::Structure) {
            rebuild = true;
            continue;
        }
        if (type != Message::Forward && type != Message::Value)
            continue;
        const Entity* entity = link->getEntity();
        auto checked = m_checkedEntries.equal_range(entity);
        // The cast is reached only for entities found in the map, and only numeric values are
        // entered there.
        for (auto it = checked.first; it != checked.second; ++it)
            it->second->setChecked(static_cast<const NumericValue*>(entity)->evalBool());
        auto enabled = m_enabledEntries.equal_range(entity);
        for (auto it = enabled.first; it != enabled.second; ++it)
            it->second->setState(static_cast<const NumericValue*>(entity)->evalBool() ? krMarkItem::Normal
                                                                                        : krMarkItem::Disabled);
    }
    // Waits until the loop is over, because update() clears the maps and deletes the items that
    // the loop uses.
    if (rebuild)
        update();
}

bool PopUpMenu::dump(DumpFile& file, int indent, const char* label) const
{
    if (!NamedLabeledEntity::dump(file, indent, label))
        return false;
    if (m_group)
        m_group->dump(file, indent + 1, "command group");
    return true;
}

}  // namespace krUI
