/*
 * Applies a crop or a change of canvas size to the layer tree and canvas of a view. CropContext
 * works in doApply: it settles the new area from the rectangle or the selection, crops the layers,
 * then resizes the canvas to match. CanvasSizeContext has nothing to apply; its methods act on the
 * canvas as they are called, and resize uses the anchor position stored beforehand. Both reach the
 * canvas through the view's occurrence root, except setResolution, which uses the document given
 * to initialize.
 */
#include "AddIns/Illustration/Tools/CanvasContexts.h"

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Resize types of the anchor positions, top row first.
const Canvas::EResizeType kResizeOfPosition[9] = {
    Canvas::eLowHigh,   Canvas::eCentreHigh, Canvas::eHighHigh,  //
    Canvas::eLowMiddle, Canvas::eCentre,     Canvas::eHighMiddle,  //
    Canvas::eLowLow,    Canvas::eCentreLow,  Canvas::eHighLow,
};

}  // namespace

// --- crop -------------------------------------------------------------------

CropContext::~CropContext() = default;

// The constructor is protected, so outside code gets its instance here. The parent is set before
// the creation notice, so whoever handles the notice finds it in place.
kr::Reference<CropContext> CropContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<CropContext> tool(new CropContext());
    tool->setParent(parent);
    tool->notifyContextCreated();
    return tool;
}

// Null when the context is null or of another type.
CropContext* CropContext::getAsCropContext(epKernel::OperationContext* context)
{
    return dynamic_cast<CropContext*>(context);
}

krString::DynamicIString CropContext::getOperationName() const { return krString::intern_dynamic(u"Crop Operation"); }

bool CropContext::doStart() { return getOccurrenceRoot() != nullptr; }

// Every path returns 1, also those that crop nothing, so the result does not tell whether the
// document changed.
epKernel::OperationContext::EApplyResult CropContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    if (!root)
        return 1;
    MaskImage* selection = root->getMask();
    if (m_mode == eCropToRectangle) {
        m_newSize = m_rect.GetBoundsTile();
    } else if (m_mode == eCropToSelection) {
        kr::TempReference<ilWQMImage> raster = selection ? selection->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* tiled = raster.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(raster.get());
        if (tiled) {
            // The shrink comes before the bounds are read, so that the area follows the pixels the
            // selection still holds.
            tiled->ForceShrinkAttempt(false);
            m_newSize = tiled->getBounds();
        } else {
            // No usable selection raster: nx and ny cannot both be positive in this tile, so the
            // size test below returns before anything is changed.
            m_newSize = ilTile(0, 0, 0, 0, 0, 1);
        }
    } else {
        // An unknown mode would re-crop by the old area: it changes nothing.
        return 1;
    }
    if (m_newSize.nx <= 0 || m_newSize.ny <= 0)
        return 1;
    // The global Rect8f keeps its eight numbers in p and the one passed to crop keeps them in v,
    // hence the copy one by one.
    const ::Rect8f corners(m_newSize);
    Rect8f rect;
    for (int i = 0; i < 8; ++i)
        rect.v[i] = corners.p[i];
    root->crop(rect);
    // The canvas takes the size of the cropped area, anchored at eLowLow; without a canvas the
    // layers stay cropped all the same.
    if (Canvas* canvas = root->getCanvas())
        canvas->resize(m_newSize.nx, m_newSize.ny, Canvas::eLowLow);
    // Reached only after a crop, so an attempt that returned early leaves the selection as it was.
    if (selection)
        selection->clear();
    return 1;
}

// --- canvas size ------------------------------------------------------------

CanvasSizeContext::~CanvasSizeContext() = default;

kr::Reference<CanvasSizeContext> CanvasSizeContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<CanvasSizeContext> tool(new CanvasSizeContext());
    tool->setParent(parent);
    tool->notifyContextCreated();
    return tool;
}

CanvasSizeContext* CanvasSizeContext::getAsCanvasSizeContext(epKernel::OperationContext* context)
{
    return dynamic_cast<CanvasSizeContext*>(context);
}

krString::DynamicIString CanvasSizeContext::getOperationName() const
{
    return krString::intern_dynamic(u"CanvasSize Operation");
}

// Looked up afresh on each call and null without a view, layer tree or canvas; the setters then do
// nothing and the getters return zero or false.
Canvas* CanvasSizeContext::getCanvas() const
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    return root ? root->getCanvas() : nullptr;
}

int CanvasSizeContext::getSizeX() const
{
    Canvas* canvas = getCanvas();
    return canvas ? canvas->getSizeX() : 0;
}

int CanvasSizeContext::getSizeY() const
{
    Canvas* canvas = getCanvas();
    return canvas ? canvas->getSizeY() : 0;
}

void CanvasSizeContext::setEnableLockAspectRatio(bool on)
{
    if (Canvas* canvas = getCanvas())
        canvas->setEnableLockAspectRatio(on);
}

bool CanvasSizeContext::getEnableLockAspectRatio() const
{
    Canvas* canvas = getCanvas();
    return canvas && canvas->getEnableLockAspectRatio();
}

void CanvasSizeContext::setAspectRatio(double ratio)
{
    if (Canvas* canvas = getCanvas())
        canvas->setAspectRatio(ratio);
}

// 0.0 stands for a missing canvas, so test the result before dividing by it.
double CanvasSizeContext::getAspectRatio() const
{
    Canvas* canvas = getCanvas();
    return canvas ? canvas->getAspectRatio() : 0.0;
}

// Takes the canvas of the document set with initialize, not that of the view; before initialize
// the call has no effect.
void CanvasSizeContext::setResolution(int resolution)
{
    RootLayerGroup* root = m_document ? m_document->getRootLayerGroup() : nullptr;
    if (Canvas* canvas = root ? root->getCanvas() : nullptr)
        canvas->setResolution(resolution);
}

int CanvasSizeContext::getResolution() const
{
    Canvas* canvas = getCanvas();
    return canvas ? canvas->getResolution() : 0;
}

// Takes effect at once, anchored at the position last given to setOriginPosition.
void CanvasSizeContext::resize(int width, int height)
{
    if (Canvas* canvas = getCanvas())
        canvas->resize(width, height, convertFromPositionType(m_origin));
}

// Positions count row by row from the top left: 0 is eLowHigh, 4 is eCentre, 8 is eHighLow.
// Anything outside 0 to 8 becomes eLowLow.
Canvas::EResizeType CanvasSizeContext::convertFromPositionType(CanvasOriginPositionType position)
{
    return position >= 0 && position < 9 ? kResizeOfPosition[position] : Canvas::eLowLow;
}

// Reverse lookup in the same table, so the two directions cannot drift apart: eHighMiddle gives 5.
CanvasSizeContext::CanvasOriginPositionType CanvasSizeContext::convertFromCanvasResizeType(Canvas::EResizeType type)
{
    for (int position = 0; position < 9; ++position)
        if (kResizeOfPosition[position] == type)
            return position;
    // 6 is the index of eLowLow, the same fallback the other direction uses.
    return 6;
}

}  // namespace epIllustration
