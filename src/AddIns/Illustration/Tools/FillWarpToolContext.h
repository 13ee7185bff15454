// The fill-warp tool: puts one fill into a layer through a fill warp
// operator that paints a solid colour, a gradient or a texture and warps it
// along four boundary curves between four corners. It makes and wires the
// operator's entities, drives them while handles edit the fill, and at the
// end bakes the result into a paint layer or keeps the entities.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/VectorUtilities/FillToolServices.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "Kernel/Transactions/OperationContext.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

// The warp entities and the other classes down to the root layer group are named here without
// their definitions, because this header only points to them or holds references. Code that calls
// into one of them has to include its header.
class ilWQMImage;
namespace epCommonModel {
class ConstrainedCurveContext;
class Geometry;
class NurbsCurve;
class Point3d;
}  // namespace epCommonModel
namespace epDC {
class DCGroup;
}
namespace krNUX {
class nuxCompactSpline;
}
namespace krLinear {
class AffineMatrix;
class Vector;
}

namespace epIllustration {

class FillWarpEngine;
class FillWarpOperator;
class Image;
class Layer;
class LayerGroupItem;
class MaskImage;
class RootLayerGroup;

// Two roles meet here: a transacted operation, and the FillWarpContext interface that gives out
// the fill context and the texture pixels. The counted members keep their entities alive; the
// plain Point3d, Layer and Geometry pointers do not, so they can be used only while something else
// holds those objects.
class DRAWDECK_API FillWarpToolContext : public epKernel::OperationContext, public FillWarpContext {
public:
    // The values run from 0 to 3 and match the four slots of m_corners. A fifth name would need
    // that array, and the one in the transaction state, to grow with it.
    enum EWarpCorners : int32_t { eCorner0 = 0, eCorner1, eCorner2, eCorner3 };
    // 0 left, 1 lower, 2 right, 3 upper.
    enum EWarpSplines : int32_t { eSpline0 = 0, eSpline1, eSpline2, eSpline3 };
    // 0 fast while a handle drags, 1 the full-quality filter.
    using EResampleFilterType = int32_t;

    // The saved side of the context, with fields of the same names and start values as the
    // context's own. What has no slot here, such as m_fillEntitiesSetUp, m_biasGlued, m_pivotPoint
    // and m_textureImage, is not kept by it. A new field that undo must bring back needs a slot
    // here and handling in both cache and restore.
    class DRAWDECK_API FillWarpContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        double m_colorPosition = -1.0;
        int32_t m_appliedTimes = 0;
        bool m_filling = false;
        // Plain pointers: a counted one would close a loop through the
        // transaction that holds this state and the entities' own records.
        MaskImage* m_inputMask = nullptr;
        Image* m_sampleAllImage = nullptr;
        FillWarpOperator* m_operator = nullptr;
        Image* m_outputFilledImage = nullptr;
        MaskImage* m_transientMask = nullptr;
        epCommonModel::Point3d* m_transientLL = nullptr;
        epCommonModel::Point3d* m_transientUR = nullptr;
        MaskImage* m_outputMask = nullptr;
        epCommonModel::NurbsCurve* m_centerLine = nullptr;
        epCommonModel::NurbsCurve* m_originals[4] = {nullptr, nullptr, nullptr, nullptr};
        epCommonModel::Point3d* m_corners[4] = {nullptr, nullptr, nullptr, nullptr};
        epCommonModel::Point3d* m_anchor = nullptr;
        // This holds the list of pointers and not the geometries behind them, so it can tell which
        // shapes were registered but not what form a shape had.
        kr::vector<epCommonModel::Geometry*> m_geometries;
    };

    static kr::Reference<FillWarpToolContext> create(epKernel::OperationContext* parent);
    static FillWarpToolContext* getAsFillWarpContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    virtual void initialize(LayerGroupItem* item);
    virtual void setEnable(bool on);
    virtual void bakeFillImage();
    // This overloads the one-argument doEnd further down. A subclass that declares just one of the
    // two hides the other from calls made through the subclass type, so it should override both or
    // bring the name in with a using declaration.
    virtual void doEnd(bool aborted, bool keep);
    virtual void constructEntities(epDC::DCGroup* group);
    virtual void constructInputFillMaskEntity();
    virtual void constructInputTranscientlMaskEntity();
    virtual void connectInputs(epDC::DCGroup* group);
    virtual void disconnectInputs(epDC::DCGroup* group);
    virtual void setupRootLayerGroupMaskSignal();
    virtual void setFillOutputImageName();
    // The image the fill goes into: a paint layer's paint image, else null.
    virtual Image* getFilledImage();

    // FillWarpContext.
    FillToolContext* getFillContext() override { return m_fillContext.get(); }
    // The pixels of the operator's texture input.
    kr::TempReference<ilImage> getTextureImage() override;
    // The counted result keeps the entity alive for as long as the caller holds it, which the weak
    // m_textureImage alone would not do.
    kr::Reference<Image> getTextureImageEntity() const;

    epCommonModel::ConstrainedCurveContext* getBoundaryContext(int i) const;
    const krNUX::nuxCompactSpline* getBoundarySpline(int i) const;
    epCommonModel::NurbsCurve* getResultCurve(int i) const;
    Layer* getLayer() const { return m_layer; }

    void setOperator(FillWarpOperator* op);
    FillWarpOperator* getOperator() const { return m_operator.get(); }
    bool isEnabled() const;
    bool hasSetupFillEntites() const { return m_fillEntitiesSetUp; }
    void setEntityCreatedTransient(bool on) { m_entitiesCreatedTransient = on; }
    bool getEntityCreatedTransient() const { return m_entitiesCreatedTransient; }
    int32_t getAppledTimes() const { return m_appliedTimes; }
    void setFilling(bool on) { m_filling = on; }
    bool isFilling() const { return m_filling; }
    bool isOperatorGiven() const { return m_operatorGiven; }
    double getColorPosition() const { return m_colorPosition; }
    void setColorPosition(double position);
    void notifyColorPosition(double position);

    EResampleFilterType getResampleQuality() const;
    void setResampleQuality(EResampleFilterType quality);
    void setInteractionMode(bool dragging);
    FillWarpEngine* getWarpEngine() const;
    ilTile getFillBound() const;
    ilTile updateFillBound();
    Image* getOutputFilledImage() const { return m_outputFilledImage.get(); }
    MaskImage* getOutputMask() const { return m_outputMask.get(); }
    MaskImage* getInputMask() const { return m_inputMask.get(); }
    MaskImage* getInputTranscientMask() const { return m_transientMask.get(); }
    Image* getSampleAllImage() const { return m_sampleAllImage.get(); }

    void setTextureImageFromPreset(kr::Reference<Image> image, bool fromPreset);
    void setTextureImage(kr::TempReference<ilWQMImage> pixels);
    void sampleAll(bool on);
    bool isInFillRegion(const krLinear::Point2& p) const;
    void updateImage();
    void modifiedFillDirty();
    void maskChanged(RootLayerGroup* root);

    void registerGeometry(epCommonModel::Geometry* geometry);
    void removeGeometry(epCommonModel::Geometry* geometry);
    void removeAllGeometries();
    int getAllGeometries(kr::vector<epCommonModel::Geometry*>& out) const;
    void txnSetupFillEntities();
    void txnRemoveFillEntities();
    void txnRemoveAllGeometries();
    bool setupFillEntities();
    void removeFillEntities(bool keep);

    // Handles.
    epCommonModel::Point3d* getCorner(int i) const;
    void setCorner(int i, const krLinear::Point2& p);
    void resetCornersBasedOnStartEndPoints();
    // Being static, this cannot read the corners, the anchor or the pivot of the fill; the caller
    // has to pass the centre it wants.
    static krLinear::Point2 transformPoint(const krLinear::Point2& p, const krLinear::Point2& centre, double angle);
    epCommonModel::Point3d* getAnchorPoint() const { return m_anchor; }
    void setAnchorPoint(const krLinear::Point2& p, bool notify);
    // Nothing moves yet: the call only records where the drag starts. Since endMove clears that
    // point, each drag has to open with its own beginMove.
    void beginMove(const krLinear::Point2& p) { m_lastPoint = p; }
    void move(const krLinear::Point2& p);
    // The origin is also an ordinary position, so a last point of (0, 0) does not prove that no
    // drag is under way.
    void endMove() { m_lastPoint = krLinear::Point2(0.0, 0.0); }
    void beginMoveStartPoint(const krLinear::Point2& p);
    void beginMoveEndPoint(const krLinear::Point2& p);
    void moveStartEndPoint(const krLinear::Point2& p);
    void endMoveStartPoint();
    void endMoveEndPoint();
    bool isValidStartEndPos(const krLinear::Point2& p) const;
    const krLinear::Point2& getPivotPoint() const { return m_pivotPoint; }
    krLinear::Point2 getBias() const;
    void setBias(const krLinear::Point2& uv);
    void setBiasFromXY(const krLinear::Point2& xy);
    krLinear::Point2 getBiasXYFromUV(const krLinear::Point2& uv) const;
    // The position is worked out from the current bias on each call and not stored, so it cannot
    // fall behind a change made through setBias.
    krLinear::Point2 getBiasXY() const { return getBiasXYFromUV(getBias()); }
    void setBiasGlued(bool on);
    bool isBiasGlued() const { return m_biasGlued; }
    const krNUX::nuxCompactSpline* getCenterLine() const;
    kr::Reference<epCommonModel::NurbsCurve> getCenterLineEntity() const { return m_centerLine; }
    bool getCenterLineTangentAndNormal(double t, krLinear::Vector& tangent, krLinear::Vector& normal) const;
    epCommonModel::NurbsCurve* getOriginalCurve(int i) const;
    void shapePointAdded(epCommonModel::Point3d* point);
    void shapePointRemoved(epCommonModel::Point3d* point);

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;
    void txnModify() override;
    // Bulletins change nothing here. The context hears of changes through the signal handlers of
    // Client instead.
    void txnNotify(epKernel::Bulletin*) override {}

    krRTB::SignalArg<double> colorPositionSignal;

protected:
    FillWarpToolContext();
    // A protected destructor keeps outside code from deleting a context directly or putting one on
    // the stack; its life is governed by the references to it, the first of which comes from
    // create.
    ~FillWarpToolContext() override;
    void updateSampleAllImage();
    epKernel::Group* layerGroup() const;
    void evaluateLayer(const char* caller);
    // The fill's gradient mode, from the fill tool.
    int32_t fillMode() const { return m_fillContext->getFloodFillType(); }
    // True for modes 1, 2 and 3; mode 0 and anything from 4 up give false. The mode is read
    // through m_fillContext without a null test, so the fill context must be set before this is
    // asked.
    bool hasCentreLineMode() const { return fillMode() >= 1 && fillMode() <= 3; }

    // One context for each side of the warp, four in all like the EWarpSplines values.
    kr::Reference<epCommonModel::ConstrainedCurveContext> m_boundaryContexts[4];
    kr::Reference<FillToolContext> m_fillContext;
    kr::Reference<MaskImage> m_inputMask;
    kr::Reference<Image> m_sampleAllImage;
    kr::Reference<FillWarpOperator> m_operator;
    kr::Reference<Image> m_outputFilledImage;
    kr::Reference<MaskImage> m_transientMask;
    // The weak reference does not keep the texture alive, so the image can go away between two
    // uses and has to be looked up and tested each time.
    epSupport::WeakReference<Image> m_textureImage;
    bool m_textureFromPreset = true;
    epCommonModel::Point3d* m_transientLL = nullptr;
    epCommonModel::Point3d* m_transientUR = nullptr;
    kr::Reference<MaskImage> m_outputMask;
    kr::Reference<epCommonModel::NurbsCurve> m_centerLine;
    kr::Reference<epCommonModel::NurbsCurve> m_originals[4];
    // Null until the points exist, and uncounted, as are the anchor and the two transient mask
    // points. The transaction state has the same four slots.
    epCommonModel::Point3d* m_corners[4] = {nullptr, nullptr, nullptr, nullptr};
    epCommonModel::Point3d* m_anchor = nullptr;
    Layer* m_layer = nullptr;
    kr::vector<epCommonModel::Geometry*> m_geometries;
    krLinear::Point2 m_pivotPoint{0.0, 0.0};
    krLinear::Point2 m_lastPoint{0.0, 0.0};
    // The start value of -1 is the same in the transaction state, so a fresh state and a fresh
    // context agree.
    double m_colorPosition = -1.0;
    int32_t m_appliedTimes = 0;
    // This flag has no slot in the transaction state, so code that steps back over the making of
    // the entities has to bring it into line by other means.
    bool m_fillEntitiesSetUp = false;
    bool m_entitiesCreatedTransient = true;
    bool m_biasGlued = false;
    Image* m_presetTexture = nullptr;
    kr::TempReference<ilWQMImage> m_texturePixels;
    bool m_filling = false;
    bool m_operatorGiven = false;
    // Set by an undo that dropped the sample-all image: the layer is
    // evaluated once after it.
    bool m_needEvaluate = false;

private:
    // Receives signals for the context and passes them on. The handlers use owner without a test,
    // so it must be set before a signal is connected. The pointer is plain because the client is a
    // member of the context: a counted one would make the context keep itself alive.
    struct Client : krRTB::SignalClient {
        FillWarpToolContext* owner = nullptr;
        void onModified() { owner->modifiedFillDirty(); }
        void onMask(RootLayerGroup* root) { owner->maskChanged(root); }
        void onAdded(epKernel::Entity* e);
        void onRemoved(epKernel::Entity* e);
    };
    void applyToGeometries(const krLinear::AffineMatrix& m);
    RootLayerGroup* rootGroup() const;
    Client m_client;
    RootLayerGroup* m_maskRoot = nullptr;
};

}  // namespace epIllustration
