// Tests and list operations over the page's layers that the layer commands,
// the layer tree and the transform tools share, and the copy of the
// selected layers' pixels under the selection into the clipboard image.
#pragma once

#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

namespace epKernel {
class Instance;
}

namespace epIllustration {

class Illustration;
class LayerGroup;
class RootLayerGroup;

using LayerInstanceList = kr::vector<epKernel::Instance*>;

DRAWDECK_API bool hasSelection(Illustration* document);
DRAWDECK_API bool hasValidFrisketMask(Illustration* document);
// Whether a folder's paste keeps the pasted item's attributes.
DRAWDECK_API bool getPreserveLayerAttributesState();
DRAWDECK_API void setPreserveLayerAttributesState(bool on);

// Any item locked, folders searched through all their children.
DRAWDECK_API bool hasLockedLayerItem(const LayerInstanceList& list);
// At least one selected layer may be painted: shown, unlocked, no locked
// child, neither background nor underlay, and not empty unless something
// is selected.
DRAWDECK_API bool isSelectedLayersEditable(Illustration* document);
DRAWDECK_API bool filterBackgroundLayer(epKernel::Instance* instance);
// A layer (not a folder) that may not be edited.
DRAWDECK_API bool filterUneditableLayer(epKernel::Instance* instance);
// The order value in the owning folder (given back in folder); -1 outside
// a folder.
DRAWDECK_API int getLayerOrder(epKernel::Instance* instance, LayerGroup*& folder);
DRAWDECK_API bool isSameLevel(const LayerInstanceList& list);
DRAWDECK_API int findLayerInList(const LayerInstanceList& list, const epKernel::Instance* instance);
DRAWDECK_API ilTile getMinBound(const LayerInstanceList& list, bool withEffects);
DRAWDECK_API bool hasLeafLayer(const LayerInstanceList& list);
DRAWDECK_API LayerInstanceList gatherAllFrisketLayers(RootLayerGroup* root, bool visibleOnly);
// Frisket layers, then the page's layers and folders, then the background.
DRAWDECK_API LayerInstanceList gatherAllChildren(RootLayerGroup* root);
// Keeps what the predicate does not reject (all without one), leaving out
// items whose ancestor is in the input too.
DRAWDECK_API void filterInstances(const LayerInstanceList& input, LayerInstanceList& output,
                                  bool (*reject)(epKernel::Instance*));
// Folders out, then their visible children (themselves expanded) appended.
DRAWDECK_API void expandFolders(LayerInstanceList& list);
DRAWDECK_API void sortLayerInstancesWithOrder(LayerInstanceList& list);
DRAWDECK_API void copySelectedLayersMaskedArea(Illustration* document);

}  // namespace epIllustration
