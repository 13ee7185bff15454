// Calls of the document model into parts of it that are not in this
// library yet: the page root and the illustration document. Each answers
// false (nothing done) until its part exists.
#pragma once

#include "Base/Linear/LinearFwd.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"

class ilWQMImage;
class ilSmartImage;
class ilTileManager;
struct PaintColor;

namespace epKernel {
class AddIn;
class Document;
class Entity;
class Group;
}
namespace epDC {
class DCNodeInfo;
}

namespace epIllustration {

class Canvas;
class Illustration;
class BrushParams;
class CompositeItem;
class ScreenspaceDimensions;
struct SamplePoint;

// The registration of a class or file filter that is not in the library
// yet: registers nothing.
bool registerPending(epKernel::AddIn* addIn);
// Start-up steps of the presets and brushes: the presets document, the
// brush set and the built-in catalogue.
bool loadPresets();
bool createBrushes();
bool buildBrushCatalogue();
// Releases the process-wide preset manager at shut-down.
bool cleanUpPresetManager();

// Moves the content of every layer of the canvas's page; false when the
// canvas has no page root to move.
bool pageRootTransform(Canvas& canvas, const krLinear::AffineMatrix2& m);
// Tells the canvas's document and its layers of a new page size; false
// when the canvas belongs to no illustration document.
bool illustrationSizeChanged(Canvas& canvas, int sizeX, int sizeY);

// The image file reader and writer: a four-channel memory image of the
// file, or null; whether the image was written.
ilWQMImage* imageIORead(const krString::IString& path);
bool imageIOWrite(const krString::IString& path, ilWQMImage* image);

// The canvas size of the illustration an entity belongs to; false when
// its group is a gallery group or its document is no illustration.
bool illustrationCanvasSize(epKernel::Entity& member, int& sizeX, int& sizeY);

// The canvas size of an illustration document (Canvas::getSizeX and
// getSizeY of the document); false while there is no such document.
bool illustrationCanvasSizeOf(Illustration* document, int& sizeX, int& sizeY);
// DrawStroke::Draw: paints the samples as one stroke of the brush into the
// image and lists the touched tiles; false while it is not built.
bool drawStrokeDraw(ilSmartImage* image, const BrushParams& params, const PaintColor& colour,
                    const SamplePoint* samples, int count, ilTileManager& touched);

// RootLayerGroup::refreshSelectedLayer of the document's page root; false
// when the document is no illustration.
bool illustrationRefreshSelectedLayer(epKernel::Document* document);
// LayerGroupItem::invalidate(true) of the group when it is a layer item.
bool layerGroupItemInvalidate(epKernel::Group* group);
// LayerGroupItem::setDirtyNode of the group when it is a layer item.
bool layerGroupItemSetDirtyNode(epKernel::Group* group, epDC::DCNodeInfo* node);
// LayerGroup::getChildren(false, false) of the group when it is a folder,
// top first, as the items the folder's composite tree draws.
bool layerGroupCompositeItems(epKernel::Group* group, kr::vector<CompositeItem*>& children);
// The screen-space dimensions of the document when it is an illustration.
bool illustrationScreenspaceDimensions(epKernel::Document* document, ScreenspaceDimensions& out);

}  // namespace epIllustration
