// Menus, palettes and pop-up menus as trees of elements: groups holding an
// ordered list, items that can be chosen, and separators. A group forwards
// every message of its elements.
#pragma once

#include "Base/Utility/Vector.h"
#include "UICommands/Entity.h"

namespace krUI {

class Group;
class Keybinding;

class CMDSTAGE_API Element : public DecoratedEntity {
public:
    ~Element() override;

    virtual bool isItem() const;
    virtual bool isSeparator() const;
    virtual bool isGroup() const;
    virtual bool isCommand() const;
    virtual bool getEnabled() const = 0;

    double getOrderValue() const { return m_orderValue; }
    void setOrderValue(double order) { m_orderValue = order; }
    Group* getParent() const { return m_parent; }
    void setParent(Group* parent) { m_parent = parent; }

    Keybinding* getKeybinding() const { return m_keybinding.get(); }
    // Listens to the binding (null allowed); always sends Binding.
    void setKeybinding(Keybinding* binding);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    Element();
    // Raises the element's order to the reference's when lower.
    static void orderItemAfter(const Element* reference, Element* element);
    // Lowers the element's order to the reference's when higher.
    static void orderItemBefore(const Element* reference, Element* element);

private:
    Group* m_parent;
    double m_orderValue;
    kr::Reference<Keybinding> m_keybinding;
};

class CMDSTAGE_API Item : public Element {
public:
    Item();
    ~Item() override;

    bool isItem() const override;
    bool getEnabled() const override;
    double getPriority() const { return m_priority; }
    void setPriority(double priority) { m_priority = priority; }

    bool dump(DumpFile& file, int indent, const char* label) const override;

private:
    double m_priority;
};

class CMDSTAGE_API Separator : public Element {
public:
    Separator();
    ~Separator() override;

    bool isSeparator() const override;
    bool getEnabled() const override;
    bool dump(DumpFile& file, int indent, const char* label) const override;
};

class CMDSTAGE_API Group : public Element {
public:
    enum ELayoutPreference : int32_t { NoPreference = 0, List = 1, Matrix = 2, EmbeddedInParent = 3, Radial = 4 };

    Group();
    // Elements whose parent is this group are left without one.
    ~Group() override;

    bool isGroup() const override;
    // True when any element is enabled; false when empty.
    bool getEnabled() const override;

    ELayoutPreference getLayoutPreference() const { return m_layout; }
    void setLayoutPreference(ELayoutPreference layout) { m_layout = layout; }

    int getNumElements() const { return m_elements.size(); }
    // IndexError outside the list.
    Element* getElement(int index);
    const Element* getElement(int index) const;

    // NullError for null; CycleError when the tree already holds the element
    // or the element is this group or holds it.
    void appendItem(Element* element);
    // Before the first element of equal or greater order.
    void insertItemSorted(Element* element);
    // After the elements of equal order.
    void appendItemSorted(Element* element);
    // Before / after the first element of that name; IndexError for an
    // empty name or when no element has it.
    void insertItem(const krString::CString& name, Element* element);
    void appendItem(const krString::CString& name, Element* element);
    // IndexError outside the list; sends Content.
    void removeItem(int index);

    // The path from this group down to the first match, depth first; empty
    // when nothing matches.
    void find(const Element* element, kr::vector<Element*>& path);
    void find(const krString::CString& name, kr::vector<Element*>& path);

    bool dump(DumpFile& file, int indent, const char* label) const override;

protected:
    // 0 <= index <= count.
    void insertItem(int index, Element* element);
    bool contains(const Element* element) const;
    bool findItem(const Element* element, kr::vector<Element*>& path);
    bool findItem(const krString::CString& name, kr::vector<Element*>& path);

private:
    int indexOfName(const krString::CString& name) const;

    ELayoutPreference m_layout;
    kr::vector<kr::Reference<Element>> m_elements;
};

CMDSTAGE_API const char* enumName(Group::ELayoutPreference layout);

}  // namespace krUI
