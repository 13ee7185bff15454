// The state behind a drop-down handle: its items and the selected one.
// Transient tool state: nothing here is recorded for undo.
#pragma once

#include "Base/Utility/Relocatable.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "curvewright_export.h"

namespace epCommonModel {

struct ListSelectionItem {
    int value = 0;                   // the caller's, carried along
    krString::CString resourceName;  // the resource group of the item's button images
    krString::CString action;        // handed to the item's button
};

}  // namespace epCommonModel

KR_DECLARE_RELOCATABLE(epCommonModel::ListSelectionItem);

namespace epCommonModel {

class CURVEWRIGHT_API ListSelectionContext : public epKernel::OperationContext {
public:
    using Item = ListSelectionItem;

    static kr::Reference<ListSelectionContext> create(epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;

    const kr::vector<Item>& getItems() const { return m_items; }
    int getSelectedItemIndex() const { return m_selectedItemIndex; }
    // Keeps the selected index inside the new list (-1 for an empty one).
    void setItems(const kr::vector<Item>& items);
    // Stored as given: a caller may select past the end on purpose.
    void setSelectedItemIndex(int index);

    krRTB::SignalArg<ListSelectionContext*> modifiedSignal;

protected:
    ListSelectionContext();
    ~ListSelectionContext() override;

private:
    kr::vector<Item> m_items;
    int m_selectedItemIndex = -1;
};

}  // namespace epCommonModel
