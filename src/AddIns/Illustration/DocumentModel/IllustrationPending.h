// Calls of the document model into parts of it that are not in this
// library yet: the page root and the illustration document. Each answers
// false (nothing done) until its part exists.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "Base/Linear/LinearFwd.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

class ilSmartImage;
class ilWQMImage;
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
// its group is a gallery group or its document is no illustration. The
// document installs the resolver that answers it; until then it answers
// false. Installing answers the resolver it replaces.
bool illustrationCanvasSize(epKernel::Entity& member, int& sizeX, int& sizeY);
using CanvasSizeResolver = bool (*)(epKernel::Entity& member, int& sizeX, int& sizeY);
DRAWDECK_API CanvasSizeResolver setCanvasSizeResolver(CanvasSizeResolver resolver);

// One directed edge of a closed lasso outline: its start vertex and the
// vector to the next vertex. Belongs with the selection-mask generator.
struct SequencePoint {
    double x = 0.0, y = 0.0, dx = 0.0, dy = 0.0;
    bool operator==(const SequencePoint& o) const { return x == o.x && y == o.y && dx == o.dx && dy == o.dy; }
};

// The selection-mask generator: fills the inside of an outline with 255
// into an empty one-channel paged image; false when nothing was drawn.
bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage> mask, const kr::vector<kr::vector<LineSeg>>& lists);
bool selectionMaskGenerateImage(kr::TempReference<ilSmartImage> mask, const kr::vector<SequencePoint>& outline);

// The selection-modification utility over one-byte buffers of width by
// height; false when the output was not written.
bool featherSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);
bool expandSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);
bool contractSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);
bool soomthSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);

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
// LayerGroupItem::damageEntireTile of the group when it is a layer item.
bool layerGroupItemDamageEntireTile(epKernel::Group* group);
// LayerGroupItem::damageCurrentTile(expand) of the group when it is a layer item.
bool layerGroupItemDamageCurrentTile(epKernel::Group* group, bool expand);
// The screen-space dimensions of the document when it is an illustration.
bool illustrationScreenspaceDimensions(epKernel::Document* document, ScreenspaceDimensions& out);

}  // namespace epIllustration
