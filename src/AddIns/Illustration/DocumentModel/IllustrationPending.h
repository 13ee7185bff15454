// Calls of the document model into the parts of the add-in built beside
// it (page roots, vector layers, presets, the image reader) and the
// services those parts or the host install (IllustrationServices.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "AddIns/Illustration/RasterPaint/SelectionMaskGenerator.h"
#include "Base/Linear/LinearFwd.h"
#include "Base/Linear/Point.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

class ilImage;
class ilSmartImage;
class ilWQMImage;
class ilTileManager;
struct PaintColor;

namespace epKernel {
class AddIn;
class Occurrence;
class OccurrenceRoot;
class Document;
class Entity;
class Group;
class Instance;
}
namespace epDC {
class DCNodeInfo;
class DCOperator;
}
namespace epCommonModel {
class Geometry;
class Polyline2d;
class NurbsCurve;
class Region;
}
namespace krNUX {
class nuxCompactSpline;
}

namespace epIllustration {

class Canvas;
class Illustration;
class BrushParams;
class CompositeItem;
class RootLayerGroup;
class ScreenspaceDimensions;
struct SamplePoint;

// Start-up steps of the presets and brushes: the presets document, the
// brush set and the built-in catalogue.
bool loadPresets();
bool createBrushes();
bool buildBrushCatalogue();
// Releases the process-wide preset manager at shut-down.
DRAWDECK_API bool cleanUpPresetManager();

// Moves the content of every layer of the canvas's page; false when the
// canvas has no page root to move.
bool pageRootTransform(Canvas& canvas, const krLinear::AffineMatrix2& m);
// Tells the canvas's document and its layers of a new page size; false
// when the canvas belongs to no illustration document.
bool illustrationSizeChanged(Canvas& canvas, int sizeX, int sizeY);

// The image file reader and writer (VectorUtilities/ImageIO.cpp): a
// four-channel memory image of the file, or null; whether the image was
// written.
DRAWDECK_API kr::TempReference<ilWQMImage> imageIORead(const krString::IString& path);
// ImageIO::ReadImage(path, width, height, true, 4): a four-channel image of
// width by height with the file's picture repeated over it; null when the
// file does not load.
DRAWDECK_API kr::TempReference<ilWQMImage> imageIOReadRepeated(const krString::IString& path, int width, int height);
DRAWDECK_API bool imageIOWrite(const krString::IString& path, ilWQMImage* image);
// The file's picture cut to the square of its shorter side from the top
// left, scaled to size by size, one luminance channel when luminance is 1;
// null when the file does not load.
DRAWDECK_API kr::TempReference<ilWQMImage> imageIOReadImage2(const krString::IString& path, int size, int luminance);
// ImageIO::WriteImage of any raster image (a one-channel image is written
// with four channels).
bool imageIOWriteImage(const krString::IString& path, ilImage* image);

// The canvas size of the illustration an entity belongs to; false when
// its group is a gallery group or its document is no illustration. The
// document's own answer (Illustration.cpp) is the resolver until another
// is installed; installing answers the resolver it replaces.
DRAWDECK_API bool illustrationCanvasSize(epKernel::Entity& member, int& sizeX, int& sizeY);
DRAWDECK_API bool illustrationCanvasSizeOfMember(epKernel::Entity& member, int& sizeX, int& sizeY);
using CanvasSizeResolver = bool (*)(epKernel::Entity& member, int& sizeX, int& sizeY);
DRAWDECK_API CanvasSizeResolver setCanvasSizeResolver(CanvasSizeResolver resolver);

// The selection-modification utility over one-byte buffers of width by
// height; false when the output was not written.
bool featherSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);
bool expandSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);
bool contractSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);
bool soomthSelection(uint8_t* out, const uint8_t* in, int width, int height, int radius);

// The canvas size of an illustration document (Canvas::getSizeX and
// getSizeY of the document); false without a document or canvas
// (Illustration.cpp).
DRAWDECK_API bool illustrationCanvasSizeOf(Illustration* document, int& sizeX, int& sizeY);
// DrawStroke::Draw: paints the samples as one stroke of the brush into the
// image and lists the touched tiles (VectorUtilities/StrokeAndPreview.cpp).
bool drawStrokeDraw(ilSmartImage* image, const BrushParams& params, const PaintColor& colour,
                    const SamplePoint* samples, int count, ilTileManager& touched);

// RootLayerGroup::refreshSelectedLayer of the document's page root; false
// when the document is no illustration (Illustration.cpp).
DRAWDECK_API bool illustrationRefreshSelectedLayer(epKernel::Document* document);
// LayerGroupItem::invalidate(true) of the group when it is a layer item
// (LayerGroupItem.cpp).
DRAWDECK_API bool layerGroupItemInvalidate(epKernel::Group* group);
// LayerGroupItem::setDirtyNode of the group when it is a layer item
// (LayerGroupItem.cpp).
DRAWDECK_API bool layerGroupItemSetDirtyNode(epKernel::Group* group, epDC::DCNodeInfo* node);
// LayerGroup::getChildren(false, false) of the group when it is a folder,
// top first, as the items the folder's composite tree draws (LayerGroup.cpp).
DRAWDECK_API bool layerGroupCompositeItems(epKernel::Group* group, kr::vector<CompositeItem*>& children);
// LayerGroupItem::damageEntireTile of the group when it is a layer item
// (LayerGroupItem.cpp).
DRAWDECK_API bool layerGroupItemDamageEntireTile(epKernel::Group* group);
// LayerGroupItem::damageCurrentTile(expand) of the group when it is a layer
// item (LayerGroupItem.cpp).
DRAWDECK_API bool layerGroupItemDamageCurrentTile(epKernel::Group* group, bool expand);
// The screen-space dimensions of the document when it is an illustration
// (Illustration.cpp).
DRAWDECK_API bool illustrationScreenspaceDimensions(epKernel::Document* document, ScreenspaceDimensions& out);

class BrushDefinitionManager;
// VectorLayer::getBrushDefinitionManager of the group when it is a vector
// layer; null until vector layers exist.
DRAWDECK_API BrushDefinitionManager* vectorLayerBrushDefinitionManager(epKernel::Group* group);

class LayerGroupItem;
class LayerGroup;
class Image;
class ObjectLayer;
class Viewport;
class TransformWarpOperator;
class WarpEngine;

// RootLayerGroup::getActiveLayer of the document's page root; null when the
// document is no illustration (Illustration.cpp, as the three below).
DRAWDECK_API epKernel::Instance* illustrationActiveLayer(epKernel::Document* document);
// RootLayerGroup::getMaskLineSegments of the document's page root; false
// when there is none.
DRAWDECK_API bool rootLayerGroupMaskLineSegments(epKernel::Document* document, kr::vector<kr::vector<LineSeg>>& lists);
// RootLayerGroup::layerItemNowClosed of the page root above the instance.
DRAWDECK_API bool rootLayerGroupLayerItemNowClosed(epKernel::Instance* instance);
// LayerGroup::copyInstanceOpAndProxyImage of the folder holding a cloned
// instance.
bool layerGroupCopyInstanceOpAndProxyImage(epKernel::Group* folder, epKernel::Instance* source,
                                           epKernel::Instance* target);
// PaintLayer::create (PaintLayer.cpp) and VectorLayer::create for the
// document; null while the vector layer is not built.
kr::Reference<LayerGroupItem> paintLayerCreate(epKernel::Document* document, int32_t channelMode, int flags);
kr::Reference<LayerGroupItem> vectorLayerCreate(epKernel::Document* document, int32_t channelMode, int flags);
// RootLayerGroup::setSelectedLayer(instance, true, 0, 0) of the page root
// (Illustration.cpp).
bool rootLayerGroupSetSelectedLayer(epKernel::Document* document, epKernel::Instance* instance);
// KCurveUtil::createBoundaryGuideCurves: guide curves along the border of
// a width by height document in the vector layer.
bool kcurveCreateBoundaryGuideCurves(LayerGroupItem* vectorLayer, int width, int height);
// LayerGroup::isFrisket of the group when it is a folder (LayerGroup.cpp).
bool layerGroupIsFrisket(epKernel::Group* group);
// What the item caches of its symmetry filter.
struct SymmetryFilterState {
    bool enabled = false;
    bool originSet = false;
    krLinear::Point2 origin{0.0, 0.0};
    double angleDegrees = 0.0;
    int32_t kind = 0;
    int32_t radialSections = 2;
};
// The item's "SymmetryEffectFilter"; false while there is none
// (SymmetryEffectFilter.cpp).
DRAWDECK_API bool symmetryEffectFilterState(LayerGroupItem* item, SymmetryFilterState& out);
// Moves that filter's origin by (dx, dy); false while there is none.
DRAWDECK_API bool symmetryEffectFilterMoveOrigin(LayerGroupItem* item, double dx, double dy);
// PaintLayer::getPaintImg (PaintLayer.cpp) and ObjectLayer::getRasterizedImg
// of the item; null for other kinds.
DRAWDECK_API Image* paintLayerImage(LayerGroupItem* item);
// RootLayerGroup::setAddOnMask of the document's page root (null for none);
// false when the document has no page root (Illustration.cpp).
DRAWDECK_API bool rootLayerGroupSetAddOnMask(epKernel::Document* document, kr::TempReference<ilSmartImage> mask);
Image* objectLayerRasterizedImage(LayerGroupItem* item);  // ObjectLayer.cpp
// The object layer's "Viewport" child, or null (UnderlayLayer.cpp).
Viewport* viewportOf(const ObjectLayer* layer);
// epImageUtility::imageTransform: transforms the pixels in place and lists
// the damage (RasterPaint/ImageUtility.cpp).
bool imageUtilityImageTransform(kr::TempReference<ilWQMImage> pixels, const krLinear::AffineMatrix2& m,
                                ilTileManager& damage);
// epImageUtility::imageTranslate: moves the pixels by whole pixels and lists
// the damage.
bool imageUtilityImageTranslate(kr::TempReference<ilWQMImage> pixels, int dx, int dy, ilTileManager& damage);
// The document's guide-curve display setting updates the curves under the
// folder; Illustration::setIsRenderedAtFullResolution (Illustration.cpp).
bool illustrationUpdateGuideCurves(epKernel::Document* document, LayerGroupItem* folder);
DRAWDECK_API bool illustrationSetRenderedAtFullResolution(epKernel::Document* document, bool on);
// Illustration::getIsRenderedAtFullResolution; false when the document is
// no illustration (Illustration.cpp).
DRAWDECK_API bool illustrationRenderedAtFullResolution(epKernel::Document* document, bool& on);
// The item's "TransformWarpOp" (VectorLayer::getWarpOperator for a vector
// layer); null when it has none (VectorLayerEntries.cpp).
DRAWDECK_API TransformWarpOperator* transformWarpOperatorOf(LayerGroupItem* item);
// RootLayerGroup::getCompositedVisibleLayers: a new image of the page's
// visible layers; empty for a group that is no page root (RootLayerGroup.cpp).
DRAWDECK_API kr::TempReference<ilWQMImage> rootLayerGroupCompositedVisibleLayers(epKernel::Group* root);
// How the mask builder makes a page's mask: 0 none, 2 from a named texture.
using EMaskMode = int32_t;
// MaskBuilder::getInstance().getMask: the page's mask built from its
// selection, add-on, composite and mask-folder masks or the named texture
// (RasterPaint/MaskBuilder.cpp).
kr::TempReference<ilWQMImage> maskBuilderGetMask(RootLayerGroup* root, EMaskMode mode,
                                                 const krString::IString& textureName);
// Group::setThumbnail with the thumbnail image.
bool illustrationSetThumbnail(epKernel::Group* group, kr::TempReference<ilImage> thumbnail);
// epImageUtility::createThumbnail: the pixels fitted into width by height
// on a checkerboard of squares of the given size.
kr::TempReference<ilImage> imageUtilityCreateThumbnail(kr::TempReference<ilWQMImage> pixels, int width, int height,
                                                       int square);

// The page root of an illustration document (RootLayerGroup) as its layer
// group, its background instance and its canvas; null when the document is
// no illustration (Illustration.cpp).
DRAWDECK_API LayerGroup* illustrationRootLayerGroup(epKernel::Document* document);
DRAWDECK_API epKernel::Instance* illustrationBackgroundInstance(epKernel::Document* document);
DRAWDECK_API Canvas* illustrationCanvas(epKernel::Document* document);
// A new image of the page's composited visible layers
// (RootLayerGroup::getCompositedVisibleLayers); null for a document without
// a page root (Illustration.cpp).
DRAWDECK_API kr::Reference<Image> illustrationCompositedVisibleLayers(epKernel::Document* document);
// RootLayerGroup::getFlatPicture: the page as its flat files hold it; null
// for a document without a page root (Illustration.cpp).
DRAWDECK_API kr::Reference<Image> illustrationFlatPicture(epKernel::Document* document);
// Illustration::setSize; false when the document is no illustration with a
// canvas, or for a size under 1 (Illustration.cpp).
DRAWDECK_API bool illustrationSetSize(epKernel::Document* document, int sizeX, int sizeY);

// A vector layer cloned from a vector underlay layer into the folder
// (VectorLayer::clone); null while vector layers are not built.
kr::Reference<LayerGroupItem> vectorLayerFromUnderlay(LayerGroupItem* underlay, LayerGroup* folder);

// VectorLayer::moveToVectorLayer: the layer's vector content moves into the
// target; false when either is no vector layer (VectorLayerEntries.cpp).
DRAWDECK_API bool vectorLayerMoveToVectorLayer(LayerGroupItem* layer, LayerGroupItem* target);

// The live placement warp of a component layer (the transform warp
// operator and its warp engine); each answers false or null without an
// operator or engine (GraphOperators/TransformWarpLinks.cpp). Start: a new
// warp operator over a new engine sampling the rectangle (or the given
// engine), wired between the layer's rasterized image and its proxy.
// Remove: the warp unwired and removed, the proxy reading the rasterized
// image again.
DRAWDECK_API TransformWarpOperator* componentLayerStartWarp(LayerGroupItem* layer, WarpEngine* engine,
                                                            const ilTile& sample);
DRAWDECK_API bool componentLayerRemoveWarp(LayerGroupItem* layer, TransformWarpOperator* op);
// The engine's splines become its sample rectangle moved by p, then the
// operator is initialised again.
DRAWDECK_API bool warpOperatorPlace(TransformWarpOperator* op, const krLinear::Point2& p);
DRAWDECK_API bool warpOperatorTranslate(TransformWarpOperator* op, int dx, int dy);
// A new sample rectangle for the engine, then the operator initialised.
DRAWDECK_API bool warpOperatorRefresh(TransformWarpOperator* op, const ilTile& sample);
DRAWDECK_API bool warpOperatorHasValidBound(TransformWarpOperator* op);
DRAWDECK_API bool warpOperatorBoundTile(TransformWarpOperator* op, ilTile& bound);

// The transform warp tool's calls into the transform warp operator
// (GraphOperators/TransformWarpLinks.cpp) and into vector layers; each
// answers false or null, doing nothing, without an operator.
struct Rect8f;
// The four spline inputs ("RoleWarp_Spline12" ... "RoleWarp_Spline41") and
// "RoleWarp_BiasUV"; null curves and point unwire them.
DRAWDECK_API bool warpOperatorSetWarpInputs(TransformWarpOperator* op, epCommonModel::NurbsCurve* const splines[4],
                                            epCommonModel::Geometry* bias);
DRAWDECK_API bool warpOperatorSetOutputRect(TransformWarpOperator* op, const ilTile& rect, double zoom);
DRAWDECK_API bool warpOperatorSetTransient(TransformWarpOperator* op);
// Lanczos taps per side after a box pre-shrink by whole factors (each at
// least 1).
DRAWDECK_API bool warpOperatorSetLanczos(TransformWarpOperator* op, int a, int b, int boxA, int boxB);
DRAWDECK_API Image* warpOperatorOutputImage(TransformWarpOperator* op);
// VectorLayer::setTransformSelectedGeometries: the count of selected
// geometries and their rectangle, axis-aligned or else of minimum area;
// -1 for another layer (VectorLayerEntries.cpp).
DRAWDECK_API int vectorLayerTransformSelectedGeometries(LayerGroupItem* layer, epKernel::OccurrenceRoot* root,
                                                        Rect8f& rect, bool& valid, bool axisAligned);
// VectorLayer::getTransformGuideCurves appended; VectorLayer::cleanupDataModel.
// Both false for another layer.
DRAWDECK_API bool vectorLayerTransformGuideCurves(LayerGroupItem* layer,
                                                  kr::vector<const epCommonModel::Polyline2d*>& out);
DRAWDECK_API bool vectorLayerCleanupDataModel(LayerGroupItem* layer);

// The pen-file import operation (ImportVandrelContext::create, setFilename,
// start on the occurrence root, end applying it); false when it did not run
// or failed (Tools/ImportContext.cpp).
// The paste count of a vector layer (VectorLayer::getPasteCount) and its
// reset; false (nothing done) for another layer (VectorLayerEntries.cpp).
class Layer;
DRAWDECK_API bool vectorLayerPasteCount(Layer* layer, int& count);
DRAWDECK_API bool vectorLayerResetPasteCount(Layer* layer);
class ItemCopiedData;
// The pasted curves of the entry found in the vector layer: each moved by
// (x, -x, 0), re-tessellated through its KCurve operator and selected as
// seen through the occurrence; false for a group that is no vector layer.
bool vectorLayerMovePastedCurves(epKernel::Group* layer, epKernel::Occurrence* occurrence,
                                 const ItemCopiedData& entry, double x);

DRAWDECK_API bool importVandrelOperation(epKernel::OccurrenceRoot* root, const krString::IString& fileName);

// A pencil stroke (brush type 2, style 1, no default stamp points) of the
// curve fitted through the canvas points (KCurveOperator::create with the
// points and the vector layer), with the stamp points (parameter, pressure),
// registered with the vector layer bound to the instance; false while vector
// layers and their strokes are not built, or when no curve was made.
DRAWDECK_API bool vectorLayerAddPencilStroke(epKernel::Instance* vectorLayer,
                                             const kr::vector<krLinear::Point2>& points,
                                             const kr::vector<float>& params, const kr::vector<float>& pressures);

// What the curve export reads of one vector stroke: its curve entity, the
// input polyline of the KCurve operator that makes that curve, the colour of
// its stroke attribute and the upper end of its brush's radius range.
struct VectorStrokeFacts {
    epCommonModel::NurbsCurve* curve = nullptr;
    bool hasPolyline = false;
    kr::vector<krLinear::Point2> polyline;
    bool hasAttribute = false;
    float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool hasBrushParams = false;
    double radius = 0.0;
};

// VectorLayer::getAllVectorStrokes of the layer (the stroke entities in
// stroke order); false while vector layers are not built.
DRAWDECK_API bool vectorLayerAllStrokes(epKernel::Entity* layer, kr::vector<epKernel::Entity*>& strokes);
// The facts of a stroke of the layer (VectorLayer::getKCurveOper,
// KCurveOperator::getTess, the stroke attribute); false while vector strokes
// are not built.
DRAWDECK_API bool vectorStrokeFacts(epKernel::Entity* layer, epKernel::Entity* stroke, VectorStrokeFacts& out);
// VectorLayer::find: the stroke of the layer drawn by the curve; null while
// vector strokes are not built.
DRAWDECK_API epKernel::Entity* vectorLayerStrokeOfCurve(epKernel::Entity* layer, epCommonModel::NurbsCurve* curve);
// A pen stroke on the vector layer drawn by the spline (KCurveOperator::create
// on the layer, the input polyline given, pins at the spline's ends at
// indices 0 and 255, the curve's replaceSpline; an empty polyline is derived
// from the curve, 256 vertices, when first read), with the pen attribute
// (BuiltInVectorStrokeAttribute, brush type 4, tip 1, size 2, intensity 50,
// default stamp points) in the colour, registered with the layer; null while
// vector strokes are not built.
DRAWDECK_API epKernel::Entity* vectorLayerCreatePenStroke(epKernel::Entity* layer, const krNUX::nuxCompactSpline& spline,
                                                          const kr::vector<krLinear::Point2>& inputPolyline,
                                                          const float colour[4]);
// The same, the curve taking the spline's storage (takeSpline): spline is
// left empty, so that a long one is not held twice while the stroke is drawn.
DRAWDECK_API epKernel::Entity* vectorLayerCreatePenStroke(epKernel::Entity* layer, krNUX::nuxCompactSpline&& spline,
                                                          const kr::vector<krLinear::Point2>& inputPolyline,
                                                          const float colour[4]);
// LayerGroup::createVectorUnderlayLayer at the index; null while underlay
// layers are not built.
DRAWDECK_API epKernel::Instance* layerGroupCreateVectorUnderlayLayer(epKernel::Group* folder, int index);
// activateRoot of the illustration: makes root the view's active page in
// place of previous; false while it is not built.
DRAWDECK_API bool illustrationActivateRoot(epKernel::Group* previous, epKernel::Group* root,
                                           epKernel::OccurrenceRoot* occurrenceRoot);
// The composite of the page's visible paint layers alone, premultiplied RGBA
// rows from the bottom at canvas size; false while the compositing of a
// subset of layers is not built.
DRAWDECK_API bool rootLayerGroupCompositedPaintLayers(epKernel::Group* root, kr::vector<uint8_t>& rgba);

// What fills bound to text items need of them (VectorText, VectorContent):
// whether an entity is a text item, and the colour of its font
// (getFontInfo()->getColor()). False while text items are not built;
// installing answers the services it replaces.
struct VectorTextServices {
    bool (*isVectorText)(epKernel::Entity* entity) = nullptr;
    bool (*fontColor)(epKernel::Entity* text, PaintColor& colour) = nullptr;
};
DRAWDECK_API bool vectorTextIs(epKernel::Entity* entity);
DRAWDECK_API bool vectorTextFontColor(epKernel::Entity* text, PaintColor& colour);
DRAWDECK_API VectorTextServices setVectorTextServices(const VectorTextServices& services);

// What the text utilities read of a text item and its font record
// (VectorText, FontInfo of VectorContent): the font fields as stored, the
// string in UTF-8 and the size of the text's box. False while text items
// are not built; installing answers the services it replaces.
struct FontFields {
    std::string family;  // a stored font description, UTF-8
    double pointSize = -1, pixelSize = -1;
    int32_t weight = 50, style = 0, stretch = 100, capitalization = 0;
    bool underline = false, overline = false, strikeOut = false, kerning = true;
    double letterSpacing = 0, wordSpacing = 0;
    PaintColor colour;
};
struct TextItemFields {
    std::string text;
    FontFields font;
    double width = 0, height = 0;
    krLinear::Point2 corners[4];
    // VectorText::EDirty (0 clean, 1 glyphs, 2 visibility only), visibility,
    // global translation and rotation (degrees).
    int32_t dirty = 0;
    bool visible = true;
    krLinear::Point2 translate{0, 0};
    double rotation = 0;
};
struct TextItemServices {
    bool (*fields)(epKernel::Entity* text, TextItemFields& out) = nullptr;
    bool (*setDirty)(epKernel::Entity* text, int32_t dirty) = nullptr;
};
DRAWDECK_API bool vectorTextFields(epKernel::Entity* text, TextItemFields& out);
DRAWDECK_API bool vectorTextSetDirty(epKernel::Entity* text, int32_t dirty);
DRAWDECK_API TextItemServices setTextItemServices(const TextItemServices& services);

// What the vector utilities and the stroke rasteriser need of vector layers
// and their strokes (VectorLayer, VectorStroke, VectorContent). A layer is
// its group, a stroke its entity. Each call answers failure (null, false,
// 0) while vector strokes are not built; installing answers the services it
// replaces.
class VectorStrokeAttributeBase;
struct VectorStrokeServices {
    // VectorLayer::find: the layer's stroke for the curve.
    epKernel::Entity* (*findStroke)(epKernel::Group* layer, const epCommonModel::NurbsCurve* curve) = nullptr;
    // VectorLayer::createVectorStroke with the attribute and guide flag.
    epKernel::Entity* (*createStroke)(epKernel::Group* layer, epCommonModel::NurbsCurve* curve,
                                      VectorStrokeAttributeBase* attribute, bool guide) = nullptr;
    // VectorLayer::registerStroke: connects it to the layer's rasteriser.
    bool (*registerStroke)(epKernel::Group* layer, epKernel::Entity* stroke, bool undoable) = nullptr;
    // VectorLayer::createVectorStrokeAttribute for the current brush.
    kr::Reference<VectorStrokeAttributeBase> (*createAttribute)(epKernel::Group* layer, int style) = nullptr;
    // Whether the layer is a frisket layer's vector layer.
    bool (*isFrisketLayer)(epKernel::Group* layer) = nullptr;
    epCommonModel::NurbsCurve* (*curve)(epKernel::Entity* stroke) = nullptr;
    bool (*isGuideCurve)(epKernel::Entity* stroke) = nullptr;
    bool (*isVisible)(epKernel::Entity* stroke) = nullptr;
    VectorStrokeAttributeBase* (*attribute)(epKernel::Entity* stroke) = nullptr;
    // VectorStroke::EDirty: 0 clean, 1 some stamp points, 2 the whole stroke.
    int (*dirtyState)(epKernel::Entity* stroke) = nullptr;
    void (*setDirty)(epKernel::Entity* stroke, int state, bool notify) = nullptr;
    void (*resetDirty)(epKernel::Entity* stroke) = nullptr;
    bool (*hasQuantized)(epKernel::Entity* stroke) = nullptr;
    void (*quantizeStampPoints)(epKernel::Entity* stroke) = nullptr;
    // The largest safe radius of the stamp points first .. last, plus 1.
    double (*safeRadius)(epKernel::Entity* stroke, int first, int last) = nullptr;
    double (*curveLength)(epKernel::Entity* stroke) = nullptr;
    bool (*lastStrokeBound)(epKernel::Entity* stroke, ilTileManager& out) = nullptr;
    void (*setLastStrokeBound)(epKernel::Entity* stroke, const ilTileManager& bound) = nullptr;
    // Whether the group is a vector layer holding guide curves.
    bool (*hasGuideCurves)(epKernel::Group* layer) = nullptr;
    // GuideCurveDisplaySetting::getMode of the document: 0 active layer
    // only, 1 always, others never; false when there is none.
    bool (*guideCurveDisplayMode)(epKernel::Document* document, int& mode) = nullptr;
};
DRAWDECK_API const VectorStrokeServices& vectorStrokeServices();
DRAWDECK_API VectorStrokeServices setVectorStrokeServices(const VectorStrokeServices& services);

// What the vector utilities need of a vector layer's fill regions and their
// fill warp operators (VectorLayer). Each call
// answers failure (false, null) until the layer installs them; installing
// answers the services it replaces.
struct FillWarpServices {
    // VectorLayer::getAllVectorFillRegion, in layer order.
    bool (*fillRegions)(epKernel::Group* layer, kr::vector<epCommonModel::Region*>& out) = nullptr;
    // VectorLayer::getFillWarpOperator of the region.
    epKernel::Entity* (*fillWarpOperator)(epKernel::Group* layer, epCommonModel::Region* region) = nullptr;
};
DRAWDECK_API const FillWarpServices& fillWarpServices();
DRAWDECK_API FillWarpServices setFillWarpServices(const FillWarpServices& services);

// The vector-layer steps of the curve tools that the vector layers do not
// have yet: VectorLayer::adminVFLastRights when a tool starts and ends
// (false, nothing done, until it exists), and VectorLayer::cleanupDataModel
// before a new stroke is added (false for another group).
DRAWDECK_API bool vectorLayerAdminVFLastRights(epKernel::Group* layer);
DRAWDECK_API bool vectorLayerCleanupDataModel(epKernel::Group* layer);

class BrushPreset;
// VectorStroke::applyBrushPreset: the preset's brush and settings become the
// stroke's attribute; false until vector strokes take presets.
DRAWDECK_API bool vectorStrokeApplyBrushPreset(epKernel::Entity* stroke, BrushPreset* preset);

// The host's redraw request of the active document window's interactive
// pane; false until the host installs its updater (installing answers the
// one replaced).
DRAWDECK_API bool activeDocumentPaneAddUpdate();
using PaneUpdater = bool (*)();
DRAWDECK_API PaneUpdater setActiveDocumentPaneUpdater(PaneUpdater updater);
// The curve tools' slider along a point list (KCurveSliderManip) at a
// position with an identifier, for the curve-edit handles; null until the
// curve tools install their maker. Installing answers the maker replaced.
class SliderHandle;
using CurveSliderMaker = SliderHandle* (*)(const kr::vector<krLinear::Point2>& points, int position, int id);
DRAWDECK_API SliderHandle* makeCurveSlider(const kr::vector<krLinear::Point2>& points, int position, int id);
DRAWDECK_API CurveSliderMaker setCurveSliderMaker(CurveSliderMaker maker);
// The curve tools' flip button (KCurveFlipManip); null until installed.
class FlipHandle;
using CurveFlipMaker = FlipHandle* (*)();
DRAWDECK_API FlipHandle* makeCurveFlip();
DRAWDECK_API CurveFlipMaker setCurveFlipMaker(CurveFlipMaker maker);
// What vector layers need of the text utilities and the copy-and-paste
// helper (VectorTextUtil, VectorCopyPasteHelper, VectorUtilities). A layer
// is its group, a text its entity. Each call answers failure (null, false)
// while they are not built; installing answers the services it replaces.
class ItemCopiedData;
struct VectorTextUtilServices {
    // registerVectorText: the text image made for the text.
    epKernel::Entity* (*registerVectorText)(epKernel::Group* layer, epKernel::Entity* text) = nullptr;
    bool (*unregisterVectorText)(epKernel::Group* layer, epKernel::Entity* text) = nullptr;
    bool (*registerTextImage)(epKernel::Group* layer, epKernel::Entity* image, int index) = nullptr;
    epKernel::Entity* (*getTextImage)(epKernel::Entity* text) = nullptr;
    epKernel::Entity* (*getFillWarpOp)(epKernel::Entity* text) = nullptr;
    // getFillInfo of the text's fill warp operator.
    epKernel::Entity* (*getFillInfo)(epKernel::Group* layer, epKernel::Entity* fillWarp) = nullptr;
    // Append to the vector.
    bool (*getAllTextImages)(epKernel::Group* layer, kr::vector<epKernel::Entity*>& out) = nullptr;
    bool (*getVectorTextRelatedEntities)(epKernel::Group* layer, kr::vector<epKernel::Entity*>& out) = nullptr;
    // transform: the text and its fill by the matrix.
    bool (*transform)(epKernel::Group* layer, epKernel::Entity* text, const krLinear::AffineMatrix2& m) = nullptr;
    // VectorCopyPasteHelper(source, destination): copyToData with no
    // destination, pasteFromData into the destination.
    bool (*copyToData)(epKernel::Group* source, ItemCopiedData& data) = nullptr;
    bool (*pasteFromData)(epKernel::Group* source, epKernel::Group* destination, const ItemCopiedData& data) = nullptr;
};
DRAWDECK_API const VectorTextUtilServices& vectorTextUtilServices();
DRAWDECK_API VectorTextUtilServices setVectorTextUtilServices(const VectorTextUtilServices& services);

// Whether the entity is a VectorFillRegion (VectorLayerEntries.cpp).
DRAWDECK_API bool isVectorFillRegion(epKernel::Entity* entity);
// Whether it is a FillWarpOperator or one derived from it
// (GraphOperators/TransformWarpLinks.cpp).
DRAWDECK_API bool isFillWarpOperator(epKernel::Entity* entity);

}  // namespace epIllustration
