// Command groups (menus whose items are command instances), command items
// that stand for a command instance, and compiled menus: trees in which
// embedded groups are flattened, empty groups are gone and separators stand
// only between entries.
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Menu.h"

namespace krUI {

class CommandDefn;
class CommandInstance;

class CMDSTAGE_API CommandGroup : public Group {
public:
    CommandGroup();
    ~CommandGroup() override;

    // Depth first in element order, through nested command groups.
    CommandInstance* findFirstInstance(const krString::CString& name);
    // The chain from this group down to the instance of the definition;
    // empty when there is none.
    bool findFirst(const CommandDefn* definition, kr::vector<Element*>& path);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    bool findItem(const CommandDefn* definition, kr::vector<Element*>& path);
};

// An item that shows a command instance's label, tool tip and icons unless
// it has its own.
class CMDSTAGE_API CommandItem : public Item {
public:
    CommandItem();
    ~CommandItem() override;

    CommandInstance* getCommand() const { return m_command.get(); }
    void setCommand(CommandInstance* command) { m_command = command; }

    const Label* getLabel() const override;
    const Label* getToolTip() const override;
    ImageFile* getIcon(IconState::EState state, IconMode::EMode mode) override;
    const ImageFile* getIcon(IconState::EState state, IconMode::EMode mode) const override;

private:
    kr::Reference<CommandInstance> m_command;
};

class CMDSTAGE_API CompiledCommandNode : public Entity {
public:
    // NullError for null.
    explicit CompiledCommandNode(Element* element);
    ~CompiledCommandNode() override;

    Element* getElement() { return m_element.get(); }
    const Element* getElement() const { return m_element.get(); }
    bool isGroup() const { return m_element->isGroup(); }
    bool isCommand() const { return m_element->isCommand(); }
    bool isSeparator() const { return m_element->isSeparator(); }

    // Prints the entry to the debug output when its level reaches `level`.
    virtual void debugui(int level);

private:
    kr::Reference<Element> m_element;
};

class CMDSTAGE_API CompiledCommandGroup : public CompiledCommandNode {
public:
    explicit CompiledCommandGroup(Element* element);
    ~CompiledCommandGroup() override;

    int getNumItems() const { return m_items.size(); }
    // IndexError outside the items.
    CompiledCommandNode* getItem(int index);
    const CompiledCommandNode* getItem(int index) const;
    void addItem(CompiledCommandNode* node);
    void eraseItem(int index);
    // Replaces the compiled group at `index` by its items.
    void embedGroup(int index);

    void debugui(int level) override;

private:
    kr::vector<kr::Reference<CompiledCommandNode>> m_items;
};

CMDSTAGE_API kr::Reference<CompiledCommandGroup> compileCommandGroup(CommandGroup* group);

}  // namespace krUI
