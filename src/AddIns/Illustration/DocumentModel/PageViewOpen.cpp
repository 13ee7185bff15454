#include "AddIns/Illustration/DocumentModel/PageViewImpl.h"

#include <utility>

#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageView.h"
#include "AddIns/Illustration/DocumentModel/PageViewLevel.h"

namespace epIllustration {

// The chains of the items composed at a level from their outputs:
// every item but the folders that are composed there themselves.
void PageView::Impl::evaluateLeaves(LayerGroup* group)
{
    for (epKernel::Instance* child : group->getChildren(false, false))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child)) {
            if (pageViewComposedAtLevel(item))
                evaluateLeaves(LayerGroup::getAsLayerGroup(item));
            else
                item->forceImmediateRender(true, true);
        }
}

bool PageView::openAtLevel(const Area& view, int level)
{
    m_impl->drawnAhead.clear();
    if (!m_impl->take(true, true, true))
        return false;
    // All of the exact picture is owed to the refinement's pieces.
    m_impl->owed = std::move(m_impl->taken);
    m_impl->taken.clear();
    return m_impl->drawLevelFrame(view, level, nullptr, nullptr);
}

} // namespace epIllustration
