/*
 * Holds a list and its selected index and emits modifiedSignal after each set, even when the value
 * stays the same. A new list fits the index to itself, but setting the index alone checks nothing,
 * so readers have to test it against the item count.
 */
#include "AddIns/CommonModel/Contexts/ListSelectionContext.h"

#include "Base/Utility/Intern.h"

namespace epCommonModel {

ListSelectionContext::ListSelectionContext() : OperationContext(nullptr) {}

ListSelectionContext::~ListSelectionContext() = default;

kr::Reference<ListSelectionContext> ListSelectionContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<ListSelectionContext> c(new ListSelectionContext());
    c->setParent(parent);
    c->notifyContextCreated();
    return c;
}

krString::DynamicIString ListSelectionContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("ListSelectionOperation", krString::UTF8Encoding));
}

void ListSelectionContext::setItems(const kr::vector<Item>& items)
{
    m_items = items;
    const int count = int(m_items.size());
    // With index 5, a new list of 3 items selects 2; with index -1 it selects 0.
    if (count == 0)
        m_selectedItemIndex = -1;
    else if (m_selectedItemIndex < 0)
        m_selectedItemIndex = 0;
    else if (m_selectedItemIndex >= count)
        m_selectedItemIndex = count - 1;
    modifiedSignal.emit(this);
}

void ListSelectionContext::setSelectedItemIndex(int index)
{
    m_selectedItemIndex = index;
    modifiedSignal.emit(this);
}

}  // namespace epCommonModel
