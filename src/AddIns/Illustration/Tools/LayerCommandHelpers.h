// Small questions the layer commands ask of an instance in the layer tree.
#pragma once

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "Kernel/DataModel/Group.h"

namespace epIllustration::layercmd {

inline LayerGroupItem* itemOf(epKernel::Instance* i) { return i ? LayerGroupItem::getLayerGroupItem(i) : nullptr; }
inline LayerGroup* folderOf(epKernel::Instance* i) { return i ? dynamic_cast<LayerGroup*>(i->getMembership()) : nullptr; }
inline bool isFolder(epKernel::Instance* i) { return i && LayerGroup::getLayerGroup(i) != nullptr; }
inline bool isBackground(epKernel::Instance* i) { return i && BackgroundLayer::getBackgroundLayer(i) != nullptr; }

}  // namespace epIllustration::layercmd
