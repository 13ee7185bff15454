// The layer that holds vector content: pen strokes kept as editable curves
// (each paired with a vector stroke), guide curves, fills and texts, all
// members of the layer's design-capture graph. Ordinary strokes are drawn
// by one stroke rasterizer into "StrokeImage", which "CurveStrokeBlendOp"
// blends with the other content images into "RasterizedImg".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

class ilTileManager;

namespace epCommonModel {
class CurveSegmentData;
class Point3d;
class CurveSegmentManager;
class KCurveOperator;
class ConstrainedCurveOperator;
class NurbsCurve;
class Polyline2d;
class Region;
class RegionRepairKit;
}  // namespace epCommonModel
namespace epDC {
class DCOperator;
}

namespace epIllustration {

class BrushDefinitionManager;
class FillPreset;
class Illustration;
class VectorFillRegion;
class VectorStroke;
class VectorText;

class DRAWDECK_API VectorLayer : public ObjectLayer {
public:
    class DRAWDECK_API VectorLayerTxnState : public ObjectLayerTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        void setClearTotals() { m_clearTotals = true; }

    protected:
        VectorLayerTxnState();
        ~VectorLayerTxnState() override;

    private:
        bool m_lockChanged = false;
        bool m_clearTotals = false;
        std::unique_ptr<BrushDefinitionManager> m_definitions;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static VectorLayer* getAsVectorLayer(epKernel::Entity* entity);
    static VectorLayer* getVectorLayer(epKernel::Instance* instance);
    // Null when the document refuses the type; channel mode 0 is one
    // channel, 1 colour; bit 1 of the flags makes the layer transactable.
    static kr::Reference<VectorLayer> create(Illustration* document, int32_t channelMode, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);

    epCommonModel::CurveSegmentManager* getCurveSegmentManager() const { return m_segments.get(); }
    BrushDefinitionManager* getBrushDefinitionManager() const { return m_definitions.get(); }

    // ---- the entity ----
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnModify() override;
    void doPostRestoreUpdate() override;
    int evaluate(epKernel::EvaluationContext* context) override;
    bool wantKillThisEntityOnAllSuccessorsKilled(epKernel::Entity* entity) override;
    void setVisibility(bool visible) override;
    void setLockState(bool locked) override;
    void setActive(bool on) override;
    void setSelectability(bool selectable);
    bool isEmpty() override;
    bool refreshLayerWithTexture() override;
    void damageCurrentTile(bool withEffects) override;
    void updateLayerProcessingOperatorImage(LayerProcessingOperator* op) override;
    bool isVectorLayer() const override { return true; }
    krString::IString getDisplayBaseName() const override;
    void doSelected(bool) override {}
    // Undoing or redoing the change clears the totals of the layer's
    // evaluation context.
    void txnClearTotalChanges();

    // ---- strokes ----
    // The stroke image; null for a null stroke or a guide curve.
    Image* registerStroke(VectorStroke* stroke, bool transact);
    // While one lives on this thread, a stroke registered in its step is
    // painted when the batch ends, in one paint with the other strokes its
    // layer gained, not on its own at once: a stroke's paint looks at the
    // layer's strokes, so an import painting each as it comes would take
    // time growing with the square of its strokes. Ended inside the step
    // the strokes came in.
    class DRAWDECK_API StrokeBatch {
    public:
        StrokeBatch();
        ~StrokeBatch();
        StrokeBatch(const StrokeBatch&) = delete;
        StrokeBatch& operator=(const StrokeBatch&) = delete;

    private:
        friend class VectorLayer;
        StrokeBatch* m_outer = nullptr;
        kr::vector<kr::Reference<VectorLayer>> m_layers;
    };
    VectorStroke* createVectorStroke(epCommonModel::NurbsCurve* curve,
                                     kr::Reference<VectorStrokeAttributeBase> attribute, bool guideCurve);
    kr::Reference<VectorStrokeAttributeBase> createVectorStrokeAttribute(VectorStrokeAttributeBase::EStrokeStyle style);
    kr::Reference<VectorStrokeAttributeBase> createVectorStrokeAttribute(Brush::EBrushType type,
                                                                         VectorStrokeAttributeBase::EStrokeStyle style);
    kr::Reference<VectorStrokeAttributeBase> createVectorStrokeAttribute(Brush* brush,
                                                                         VectorStrokeAttributeBase::EStrokeStyle style);
    // A copy for the part of a stroke between two curve parameters.
    kr::Reference<VectorStrokeAttributeBase> createVectorStrokeAttribute(
        kr::Reference<VectorStrokeAttributeBase> source, double start, double end);
    kr::Reference<VectorStrokeAttributeBase> getVectorStrokeAttribute(const epCommonModel::NurbsCurve* curve) const;
    bool setVectorStrokeAttribute(epCommonModel::NurbsCurve* curve, kr::Reference<VectorStrokeAttributeBase> attribute);
    VectorStroke* getVectorStroke(const epCommonModel::NurbsCurve* curve) const;
    // The first stroke whose curve is the object: a walk over the layer's
    // members, each counted in findLooks (a caller asking per curve of a
    // large layer does work growing with its square).
    VectorStroke* find(const epSupport::ReferenceCount* object) const;
    static uint64_t findLooks();
    bool hasVectorStroke() const;
    // In painting order: the rasterizer's inputs first, the rest (guides,
    // strokes not registered) after them in creation order. Kept from one
    // call to the next while strokeChanges stays.
    int getAllVectorStrokes(kr::vector<epKernel::Entity*>& strokes) const;
    bool hasGuideCurve() const;
    // Appends without emptying first; the vector's size.
    int getAllGuideCurves(kr::vector<epKernel::Entity*>& strokes) const;
    // Moves whenever the layer's strokes, their curves or the order they
    // are painted in may have changed (a member added, removed or renamed,
    // a stroke or a curve changed, an edge of the graph edited, undo and
    // redo alike), and is a number no other layer of the process had: what
    // a caller keeping something made of the strokes compares.
    uint64_t strokeChanges() const;
    // Walks of the members that listing the strokes took since the process
    // began (a list kept walks none): what a test counts.
    static uint64_t strokeWalks();
    void onEntityAdded(epKernel::Entity* entity) override;
    void onEntityRemoved(epKernel::Entity* entity) override;
    void onEntityModified(const epKernel::Entity* entity, epKernel::EntityModification& modification) override;
    virtual void convertGuideCurveToOrdinaryCurve(VectorStroke* stroke);
    virtual void convertOrdinaryCurveToGuideCurve(VectorStroke* stroke);
    bool removeVectorStroke(VectorStroke* stroke);
    bool removeCurve(epKernel::Entity* entity);
    void onCurveDeleted(const epSupport::ReferenceCount* curve);
    void updateCurvePointsColor(epSupport::ReferenceCount* object, bool active);

    epDC::DCOperator* getRasterizeVectorStrokesOperator() const;
    epDC::DCOperator* getCurveBlendOp() const;
    bool removeRasterizeStrokesOperator(epDC::DCOperator* op);
    int getNumOfInputs() const;
    int getNumOfStroke() const;
    int getMaxIndexForStroke() const;

    epCommonModel::KCurveOperator* getKCurveOper(const epCommonModel::NurbsCurve* curve) const;
    epCommonModel::KCurveOperator* getKCurveOper(const epCommonModel::Polyline2d* polyline) const;
    epCommonModel::ConstrainedCurveOperator* getConstrainedCurveOper(const epCommonModel::NurbsCurve* curve) const;
    int getAllKOpers(kr::vector<epCommonModel::KCurveOperator*>& out) const;
    int getNumKCurveOpers() const;
    void updateKCurve(epCommonModel::KCurveOperator* op, const kr::vector<krLinear::Point2>& points);
    void getAllPolylines(kr::vector<epCommonModel::Polyline2d*>& out) const;
    void _getAllPolylines(std::map<epCommonModel::NurbsCurve*, kr::vector<epCommonModel::Polyline2d*>>& out) const;

    // ---- fills ----
    // The fill graph of a region: region -> fill-to-mask operator -> fill
    // mask -> fill warp operator -> filled image and output mask. Every
    // lookup is null when a step is missing.
    int getAllVectorFillRegion(kr::vector<epKernel::Entity*>& out) const;
    epDC::DCOperator* getVectorFillToMaskOperator(VectorFillRegion* region) const;
    epDC::DCOperator* getFillWarpOperator(VectorFillRegion* region) const;
    epDC::DCOperator* getFillWarpOpForMaskOp(epDC::DCOperator* maskOp) const;
    Image* getFillMaskImage(VectorFillRegion* region) const;
    Image* getFilledImage(VectorFillRegion* region) const;
    Image* getFilledImage(epDC::DCOperator* fillWarp) const;
    Image* getFillWarpOutputMaskImage(VectorFillRegion* region) const;
    // Appends one entry per region (null without a filled image); the
    // number of regions.
    int getAllFilledImage(kr::vector<epKernel::Entity*>& out) const;
    bool getVectorFillRelatedEntities(kr::vector<epKernel::Entity*>& out) const;
    // An image is in the blend once; an index outside the inputs appends.
    bool registerFilledImage(Image* image, int index);
    int getVectorFillRegionDisplayIndex(VectorFillRegion* region) const;
    int lastFillRegionIndex() const;
    int getMaxIndexForFill() const;
    bool removeFilledImage(epDC::DCOperator* fillWarp);
    bool removeFilledImage(VectorFillRegion* region);
    bool removeFillWarpOperator(epDC::DCOperator* fillWarp);
    bool removeFilledRegion(VectorFillRegion* region);
    bool removeAllFilledImage();
    void fixupRegionDominace();
    // The sub-regions' fills at or above the first dominant fill move to
    // just below it.
    void orderSubRegionFillsBelow(const kr::vector<epCommonModel::Region*>& dominant,
                                  const kr::vector<epCommonModel::Region*>& sub);
    void removeEmptyRegions();
    void repairRegions();
    int adminVFLastRights();
    // The stroke tool's clean-up before a new stroke.
    void cleanupDataModel();
    // The root entities cleanupDataModel looks at (region operators, segment
    // names, fill masks), by identifier.
    int getCleanupCandidates(kr::vector<epKernel::Entity*>& entities) const;
    void getRegionDefPnts(const VectorFillRegion* region, std::set<epCommonModel::Point3d*>& points) const;
    bool getRegionBoundTile(const VectorFillRegion* region, ilTile& tile) const;
    // A fill preset's texture lent to the layer, made on first use.
    Image* getTextureImageByPreset(FillPreset* preset);
    Image* recordTextureImageByPreset(FillPreset* preset);
    bool removeFromPresetTextureImageMap(uint64_t presetId);
    void refreshPresetTextureImageMap();

    // ---- texts, copy and paste, moving and clearing ----
    Image* registerText(VectorText* text);
    void unregisterText(VectorText* text);
    void registerTextImage(Image* image, int index);
    bool hasVectorText() const;
    Image* getTextImage(const VectorText* text) const;
    epDC::DCOperator* getFillWarpOperator(const VectorText* text) const;
    // Each empties the vector first; its size.
    int getAllVectorTexts(kr::vector<epKernel::Entity*>& out) const;
    int getAllTextImages(kr::vector<epKernel::Entity*>& out) const;
    int getVectorTextRelatedEntities(kr::vector<epKernel::Entity*>& out) const;
    // Gives every text's fill description its text again.
    void resolveText();
    void onCopying(epKernel::GroupCopiedData& data, bool first) override;
    void onPasting(const epKernel::GroupCopiedData& data, epKernel::Group* group,
                   const kr::vector<kr::Reference<epKernel::Group>>& groups, epKernel::OccurrenceRoot* root) override;
    void resetPasteCount() { m_pasteCount = 0; }
    void incrementPasteCount() { ++m_pasteCount; }
    uint32_t getPasteCount() const { return m_pasteCount; }
    // All content moves into the target, which draws it after its own
    // fills; this layer keeps its operator chain.
    bool moveToVectorLayer(VectorLayer* target);
    // Without a mask everything goes; with one, what lies inside the page's
    // canvas mask. False when a curve was not removed.
    bool clear(kr::TempReference<ilWQMImage> mask) override;
    int _deepEntityDelete(epKernel::Entity* entity);
    static bool _isCurveRelatedEntity(epKernel::Entity* entity);
    // The strokes, attributes, definitions and their images to move into
    // the target; attributes whose definition the target has are pointed
    // at the target's instead. The vector's size.
    int getVectorStrokeRelatedEntites(kr::vector<epKernel::Entity*>& out, VectorLayer* target) const;

    // ---- transforms, bounds, baking and masks ----
    // Takes the root's selection of this layer's curves and fill regions;
    // the rectangle bounds it (the minimum-area one when asked and it is
    // tighter). The number of selected geometries.
    int setTransformSelectedGeometries(epKernel::OccurrenceRoot* root, Rect8f& rect, bool& rectSet, bool minArea);
    bool isSelectiveTransform() const { return !m_selectedGeometries.empty(); }
    const kr::vector<epKernel::Entity*>& getSelectedGeometries() const { return m_selectedGeometries; }
    // The polyline made for a selected curve segment, and its segment.
    const std::map<uint64_t, kr::Reference<epCommonModel::CurveSegmentData>>& getSegmentPolylines() const
    {
        return m_segmentPolylines;
    }
    ilTile getBoundaryTile(bool withoutTexts) override;
    // A transform under way keeps warped copies of the geometry beside the
    // sources in the layer's transform warp operator until it is baked.
    TransformWarpOperator* startTransformation(WarpEngine* engine, bool preview) override;
    bool endTransformation() override;
    TransformWarpOperator* getWarpOperator() const;
    TransformWarpOperator* createWarpOperator(WarpEngine* engine);
    virtual void removeWarpOperator();
    void setWarpOperIOs(TransformWarpOperator* op);
    bool doWarp();
    void onGenerateGrid(int count);
    void bakeTransform() override { applyTransformation(); }
    void applyTransformation();
    void applyTransform(TransformWarpOperator* op) override;
    bool warpRegion(WarpEngine* engine, VectorFillRegion* region);
    void updateSegmentsInKCurve(kr::vector<epCommonModel::Polyline2d*> sources,
                                kr::vector<epCommonModel::Polyline2d*> outputs);
    void updateSegmentsInOneKCurve(kr::vector<epCommonModel::Polyline2d*>& sources,
                                   kr::vector<epCommonModel::Polyline2d*>& outputs);
    // The polylines among the sources (true) or the warped copies (false).
    int getTransformKCurves(kr::vector<const epCommonModel::Polyline2d*>& out, bool sources) const;
    void getTransformGuideCurves(kr::vector<const epCommonModel::Polyline2d*>& out) const;
    void transform(const krLinear::AffineMatrix2& m) override;
    void translate(int dx, int dy) override;
    void crop(const Rect8f& rect) override;
    void bakeEffect() override;
    void bakeEffectFrom(LayerGroupItem* source) override;
    void bakeSymmetryEffect(LayerGroupItem* source);
    void applyMaskImage(const kr::vector<kr::vector<LineSeg>>& lists) override;

    // Migrations of older documents, run once after reading.
    void moveKCurvePins();
    void optimizeRasterVectorOp();
    void _io_setMoveKCurvePins() { m_movePinsOnRestore = true; }
    void _io_optimizeRasterVectorOp() { m_optimizeOnRestore = true; }

    VectorLayer();
    explicit VectorLayer(epKernel::IPFContext& context);

protected:
    ~VectorLayer() override;
    void postRestore() override;
    void txnDestroy() override;
    Image* createOperatorChain(Image* unused) override;
    void addingEntity(epKernel::Entity* entity) override;
    void txnAddEntity(epKernel::Entity* entity) override;
    void onEntityCloned(epKernel::CloneContext& context, epKernel::Entity* entity) override;

private:
    struct CurveWatch : krRTB::SignalClient {
        VectorLayer* owner = nullptr;
        void onDestroyed(const epSupport::ReferenceCount* object)
        {
            if (owner)
                owner->onCurveDeleted(object);
        }
    };

    void init();
    // The bounds of the image's raster after a shrink attempt; empty
    // without pixels.
    static ilTile rasterBoundsOf(Image* image);
    void watchCurve(epKernel::Entity* entity);
    // Paints the strokes registered since the last paint, in this step.
    void paintRegistered();
    // The stroke's painted area, empty while the bound is unknown.
    ilTileManager strokeBound(VectorStroke* stroke) const;
    Image* strokeImage() const;
    // The page's canvas mask as line segments; empty without one (or, when
    // asked, without a valid one).
    kr::vector<kr::vector<LineSeg>> canvasMaskLines(bool onlyValid) const;
    void clearStrokeImage(const ilTileManager& bound, bool transact);
    kr::Reference<VectorStrokeAttributeBase> attributeFor(Brush* brush, VectorStrokeAttributeBase::EStrokeStyle style);

    epDC::DCOperator* m_curveBlendOp = nullptr;
    bool m_destroying = false;
    std::unique_ptr<epCommonModel::CurveSegmentManager> m_segments;
    std::unique_ptr<epCommonModel::RegionRepairKit> m_repair;
    std::unique_ptr<BrushDefinitionManager> m_definitions;
    bool m_movePinsOnRestore = false;
    bool m_optimizeOnRestore = false;
    bool m_active = false;
    CurveWatch m_curveWatch;
    // Fill preset -> the layer's image of its texture; not stored.
    std::map<uint64_t, uint64_t> m_presetTextures;
    uint32_t m_pasteCount = 0;
    // Ordered by identifier.
    kr::vector<epKernel::Entity*> m_selectedGeometries;
    std::map<uint64_t, kr::Reference<epCommonModel::CurveSegmentData>> m_segmentPolylines;
    // The warped copies of guide curves while a transform is under way.
    kr::vector<const epCommonModel::Polyline2d*> m_transformGuideCurves;
    // The engine whose grid signal reaches onGenerateGrid.
    kr::Reference<WarpEngine> m_gridSource;
    // The transform under way takes the whole layer, its texts with it
    // (not a selection, nor what a mask holds).
    bool m_transformTakesTexts = false;
    // The strokes in painting order as last listed, while m_sortedAt is
    // strokeChanges (0: none kept); the graph's version the count last saw.
    static uint64_t nextStrokeStamp();
    mutable uint64_t m_strokeStamp = nextStrokeStamp();
    mutable uint64_t m_stampGraph = 0;
    mutable uint64_t m_sortedAt = 0;
    mutable kr::vector<epKernel::Entity*> m_sorted;
};

// The roles and member names of the layer's stroke graph.
namespace vectorNames {
DRAWDECK_API const krString::ConstantCString& roleBlendInput();
DRAWDECK_API const krString::ConstantCString& roleBlendOutput();
DRAWDECK_API const krString::ConstantCString& roleVectorInputStroke();
DRAWDECK_API const krString::ConstantCString& roleVectorInputCurve();
DRAWDECK_API const krString::ConstantCString& roleVectorOutputImage();
DRAWDECK_API krString::DynamicIString curveBlendOpName();
DRAWDECK_API krString::DynamicIString strokeRasterizerName();
DRAWDECK_API krString::DynamicIString strokeImageName();
DRAWDECK_API const krString::ConstantCString& roleVectorInputFillRegion();
DRAWDECK_API const krString::ConstantCString& roleVectorOutput();
DRAWDECK_API const krString::ConstantCString& roleFillWarpTransientMask();
DRAWDECK_API const krString::ConstantCString& roleFillWarpOutputMask();
DRAWDECK_API const krString::ConstantCString& roleFillWarpAnchorPoint();
DRAWDECK_API const krString::ConstantCString& roleOutputImage();
DRAWDECK_API const krString::ConstantCString& roleInputImage();
// The eight boundary inputs of a fill warp: left, lower, right, upper, then
// the same before warping.
DRAWDECK_API const krString::ConstantCString& roleFillWarpCurve(int which);
DRAWDECK_API const krString::ConstantCString& roleWarpInputUVs();
DRAWDECK_API const krString::ConstantCString& roleWarpOutputCurve();
DRAWDECK_API const krString::ConstantCString& roleWarpOriginalCurve();
}  // namespace vectorNames

}  // namespace epIllustration
