// Operations around the texts of a vector layer: the small graph that
// turns a text into pixels on its layer (text operator -> mask -> fill warp
// -> text image in the layer's curve blend), its lookups, hit tests, what a
// layer or selection holds, corner transforms and texts made into images.
#pragma once

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

namespace epKernel {
class Entity;
class Instance;
class OccurrenceRoot;
class SelectionItem;
class SelectionSet;
}  // namespace epKernel
namespace epCommonModel {
class Camera2D;
class Point3d;
}  // namespace epCommonModel
namespace krUI {
class InteractivePane;
}
namespace epDC {
class DCOperator;
}
class ilSmartImage;

namespace epIllustration {

class FillInfo;
class FontInfo;
class Image;
class LayerGroup;
class MaskImage;
class TextFillInfo;
class VectorLayer;
class VectorText;

class DRAWDECK_API VectorTextUtil {
public:
    enum ETextCheckType { eNothing = 0, eOnlyOther = 1, eTextAndOther = 2, eOnlyText = 3 };

    // ---- the graph of one text ----
    // Builds the text's graph in the layer and puts its image last in the
    // curve blend; the text image, null without a layer or text.
    static Image* registerVectorText(VectorLayer* layer, VectorText* text);
    // Deletes what the text's operator and fill warp produce, deeply (the
    // text stays), and repaints over the image's old bounds; false when
    // the text has no image.
    static bool unregisterVectorText(VectorLayer* layer, VectorText* text);
    // The image becomes input `index` of the layer's curve blend (appended
    // for an index below 0 or past the end), once, and the layer repaints
    // over it. False without a layer, image or curve blend.
    static bool registerTextImage(VectorLayer* layer, Image* image, int index);
    static TextFillInfo* createTextFillInfo(VectorLayer* layer, VectorText* text);

    // ---- lookups; null for null arguments and missing links ----
    static epDC::DCOperator* getTextToImageOp(VectorLayer* layer, VectorText* text);
    static MaskImage* getFillMaskImage(VectorLayer* layer, epDC::DCOperator* textOp);
    static epCommonModel::Point3d* getMaskBoundLLPt(VectorLayer* layer, epDC::DCOperator* textOp);
    static epCommonModel::Point3d* getMaskBoundURPt(VectorLayer* layer, epDC::DCOperator* textOp);
    static epDC::DCOperator* getFillWarpOp(VectorLayer* layer, epKernel::Entity* mask);
    static FillInfo* getFillInfo(VectorLayer* layer, epDC::DCOperator* fillWarp);
    static Image* getFilledImage(VectorLayer* layer, epDC::DCOperator* fillWarp);
    // The same from a text, through the layer that owns it.
    static epDC::DCOperator* getTextToImageOp(VectorText* text);
    static MaskImage* getTextMask(VectorText* text);
    static epDC::DCOperator* getFillWarpOp(VectorText* text);
    static Image* getTextImage(VectorText* text);
    // Each appends.
    static void getAllVectorTexts(VectorLayer* layer, kr::vector<epKernel::Entity*>& out);
    static void getAllTextImages(VectorLayer* layer, kr::vector<epKernel::Entity*>& out);
    // Every text; with its graph, the operator, its fill warp and every
    // neighbour of the fill warp.
    static void getVectorTextRelatedEntities(VectorLayer* layer, kr::vector<epKernel::Entity*>& out);

    // ---- selections and layers ----
    static VectorText* getVectorText(epKernel::SelectionItem* item);
    static void getVectorTexts(epKernel::SelectionSet* selection, kr::vector<VectorText*>& out);
    static bool hasVectorText(epKernel::SelectionSet* selection);
    static bool hasVectorText(epKernel::Instance* instance);
    static ETextCheckType checkVectorText(epKernel::Instance* instance);
    static ETextCheckType checkVectorText(const kr::vector<epKernel::Instance*>& instances);
    static ETextCheckType checkVectorText(epKernel::SelectionSet* selection);
    // Selects the text in the view, through the first occurrence of its
    // layer's first instance; false when the view does not show the layer.
    static bool addToSelectionSet(epKernel::OccurrenceRoot* root, VectorText* text);

    // ---- geometry and conversions ----
    // Strictly inside the box of corners c0..c3 in the box's stored order,
    // which is not getCorner's: c0 = getCorner(0), c1 = getCorner(3),
    // c2 = getCorner(2), c3 = getCorner(1). So c0 to c3 runs along the
    // baseline and c0 to c1 across it; with a text at hand, use the entity form.
    static bool isPointOnText(const krLinear::Point2 corners[4], const krLinear::Point2& point);
    static bool isPointOnText(epKernel::Entity* text, const krLinear::Point2& point);
    // The last text in member order under the point.
    static VectorText* findTextAtPoint(VectorLayer* layer, const krLinear::Point2& point);
    // The four corners through the matrix become the text's box.
    static bool transform(VectorText* text, const krLinear::AffineMatrix2& m);
    static bool transform(VectorText* text, const krLinear::AffineMatrix& m);
    // The texts' images composited in order into one; null when none has
    // pixels.
    static kr::TempReference<ilSmartImage> convertTextToImage(const kr::vector<VectorText*>& texts);
    // A new paint layer in the folder holding convertTextToImage; its
    // instance, null when there was nothing to convert.
    static epKernel::Instance* convertTextToPaintLayer(LayerGroup* folder, int index,
                                                       const kr::vector<VectorText*>& texts);
    // A canvas point to global screen coordinates through the view's camera
    // and the pane's widget, and back; the point itself without a realised
    // pane or a camera.
    static krLinear::Point2 convertFromImagePointToQtScreenPoint(const krLinear::Point2& point,
                                                                 krUI::InteractivePane* pane,
                                                                 epCommonModel::Camera2D* camera);
    static krLinear::Point2 convertFromQtScreenPointToImagePoint(const krLinear::Point2& point,
                                                                 krUI::InteractivePane* pane,
                                                                 epCommonModel::Camera2D* camera);
    // "Aa Bb" at 200 pixels in the font, four channels.
    static kr::TempReference<ilSmartImage> getTextPreview(FontInfo* font, ilTile& tile);
};

// Installs the text utilities and the vector copy and paste behind the
// layer's pending entries; the add-in does it at start-up.
DRAWDECK_API void connectVectorTextUtilServices();

}  // namespace epIllustration
