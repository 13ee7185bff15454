// The page and component commands of the host: making, showing, copying,
// pasting, duplicating and deleting pages and components, turning layers
// into a component, placing component layers and editing a component in
// place. None opens a transaction: what they change records itself in the
// caller's.
#pragma once

#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

namespace epKernel {
class GroupCopiedData;
class Instance;
class OccurrenceRoot;
}

namespace epIllustration {

class ComponentLayer;
class Illustration;
class LayerGroup;

// The selected default layer of a new page (the last made of background,
// paint and vector layer), which the view shows.
DRAWDECK_API epKernel::Instance* createPage(RootLayerGroup* current, epKernel::OccurrenceRoot* root, bool paintLayer,
                                            bool vectorLayer);
// A new component with the page's paper and one paint layer (answered).
DRAWDECK_API epKernel::Instance* createComponent(RootLayerGroup* current, epKernel::OccurrenceRoot* root);
DRAWDECK_API RootLayerGroup* makeComponent(RootLayerGroup* root);
// Moves the items (backgrounds left out) into a new component and says
// where its component layer goes; null when nothing could be moved whole.
DRAWDECK_API RootLayerGroup* makeComponent(const kr::vector<epKernel::Instance*>* items, RootLayerGroup* current,
                                           LayerGroup*& folder, int& index);
DRAWDECK_API epKernel::Instance* activateRoot(RootLayerGroup* current, RootLayerGroup* target,
                                              epKernel::OccurrenceRoot* root);
DRAWDECK_API epKernel::Instance* inPlaceActivateRoot(RootLayerGroup* root, epKernel::Instance* componentLayer,
                                                     epKernel::OccurrenceRoot* occurrenceRoot);
DRAWDECK_API epKernel::Instance* exitInPlaceActivation(RootLayerGroup* root, epKernel::OccurrenceRoot* occurrenceRoot);
// Leaves every level; the outermost component layer instance, or null.
DRAWDECK_API epKernel::Instance* exitAllInPlaceActivation(RootLayerGroup* root,
                                                          epKernel::OccurrenceRoot* occurrenceRoot);
DRAWDECK_API epKernel::GroupCopiedData copyPage(RootLayerGroup* root);
DRAWDECK_API epKernel::GroupCopiedData copyComponent(RootLayerGroup* component);
DRAWDECK_API kr::Reference<RootLayerGroup> pastePage(const epKernel::GroupCopiedData& data, Illustration* document);
DRAWDECK_API kr::Reference<RootLayerGroup> pasteComponent(const epKernel::GroupCopiedData& data,
                                                          Illustration* document);
// The whole clipboard, when its first entry is of the kind; else null.
DRAWDECK_API kr::Reference<RootLayerGroup> pastePage(Illustration* document);
DRAWDECK_API kr::Reference<RootLayerGroup> pasteComponent(Illustration* document);
DRAWDECK_API RootLayerGroup* duplicatePage(RootLayerGroup* root, Illustration* document);
DRAWDECK_API RootLayerGroup* duplicateComponent(RootLayerGroup* component, Illustration* document);
// False for the only page: it is never deleted.
DRAWDECK_API bool deletePage(RootLayerGroup* root);
// Deletes the component and every component layer that shows it.
DRAWDECK_API bool deleteComponent(RootLayerGroup* component);
DRAWDECK_API epKernel::Instance* createComponentLayer(LayerGroup* folder, RootLayerGroup* component, int index);
DRAWDECK_API epKernel::Instance* createComponentLayerWithLocation(LayerGroup* folder, RootLayerGroup* component,
                                                                  const krLinear::Point2& p, int index);
DRAWDECK_API epKernel::Instance* replaceComponent(epKernel::Instance* layer, RootLayerGroup* component,
                                                  epKernel::OccurrenceRoot* root);
DRAWDECK_API bool testLayerInstancedComponent(epKernel::Instance* layer, RootLayerGroup* component);
DRAWDECK_API bool findAllRelatedComponentLayers(RootLayerGroup* component, kr::vector<ComponentLayer*>& out);
DRAWDECK_API int gatherValidLayerInstances(RootLayerGroup* root, kr::vector<epKernel::Instance*>& out);
DRAWDECK_API bool isEntirePageAsComponent(RootLayerGroup* root, const kr::vector<epKernel::Instance*>* selection,
                                          bool& onlyBackground);
// Moves the items so their bounds start at the origin; their bounds before.
DRAWDECK_API ilTile translateToMinBound(kr::vector<epKernel::Instance*>& items);
DRAWDECK_API bool fitRootLayerGroup(Illustration* document, RootLayerGroup* root);

}  // namespace epIllustration
