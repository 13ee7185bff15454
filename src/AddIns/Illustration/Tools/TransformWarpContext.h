// The transform warp tool: maps the selected layers through a warp bounded
// by four boundary curves between four corners and a bias point. A child
// transform tool moves the corners as a whole, four child curve tools bend
// the sides, and ending the tool bakes the warp into the layers.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"

#include <vector>
#include "drawdeck_export.h"

namespace epKernel {
class EntityModification;
class Instance;
class OccurrenceRoot;
}
namespace epCommonModel {
class ConstrainedCurveContext;
class NurbsCurve;
class Point3d;
class Polyline2d;
}
namespace epDC {
class DCGroup;
}
namespace krNUX {
class nuxCompactSpline;
}
namespace krLinear {
class ParamLine;
}

namespace epIllustration {

class Illustration;
class Image;
class RootLayerGroup;
class TransformContext;
class VectorLayer;
class WarpEngine;

// How a bake resamples along one side of the warp: Lanczos taps, and a box
// pre-shrink by a whole factor where Lanczos alone would need more than
// kMaxLanczosSize taps.
struct DRAWDECK_API WarpBakeFilter {
    static constexpr int kMaxLanczosSize = 64;
    int lanczosA = 4;
    int lanczosB = 4;
    int boxA = 1;
    int boxB = 1;
    bool highQuality = false;
    // From the two scale rates of a basic (rectangular) warp.
    static WarpBakeFilter fromRates(double rateA, double rateB);
};

class DRAWDECK_API TransformWarpContext : public epKernel::OperationContext {
public:
    enum EWarpCorners : int32_t { eCorner0 = 0, eCorner1, eCorner2, eCorner3 };
    enum EWarpSplines : int32_t { eSpline0 = 0, eSpline1, eSpline2, eSpline3 };
    // 0 nearest, 1 bilinear, 2 bicubic, 3 Lanczos.
    using EResampleFilterType = int32_t;
    using EMappingMode = int32_t;

    class DRAWDECK_API TransformWarpContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        bool m_biasGlued = false;
        EMappingMode m_mappingMode = 0;
    };

    static kr::Reference<TransformWarpContext> create(epKernel::OperationContext* parent);
    krString::DynamicIString getOperationName() const override;

    static bool canTransform(Illustration* document);
    void initialize(epKernel::OccurrenceRoot* root, RootLayerGroup* rootGroup, bool resetEngine);

    TransformContext* getTransformContext() const;
    const kr::vector<epKernel::Instance*>& getLayers() const { return m_layers; }
    epDC::DCGroup* getGroup() const { return m_group; }
    const Rect8f& getRestRect() const { return m_restRect; }
    double getFrameAngle() const { return m_frameAngle; }
    void getRestAxes(krLinear::ParamLine& first, krLinear::ParamLine& second) const;

    int getTransformMode() const { return m_transformMode; }
    void setTransformMode(int mode);
    EMappingMode getMappingMode() const;
    void setMappingMode(EMappingMode mode);
    EResampleFilterType getResampleQuality() const { return m_resampleQuality; }
    void setResampleQuality(EResampleFilterType quality);

    epCommonModel::Point3d* getCorner(EWarpCorners corner) const;
    krLinear::Point2 getCornerPoint2(EWarpCorners corner) const;

    const krLinear::Point2& getBias() const { return m_bias; }
    krLinear::Point2 getBiasUV() const;
    krLinear::Point2 getBiasXYFromUV(const krLinear::Point2& uv) const;
    krLinear::Point2 getBiasXY() const;
    void setBias(krLinear::Point2 uv);
    void setBiasFromXY(const krLinear::Point2& xy);
    void moveBias(const krLinear::Vector2& v);
    bool isBiasGlued() const { return m_biasGlued; }
    void setBiasGlued(bool on);
    bool getAxisAligned() const { return m_axisAligned; }
    void setAxisAligned(bool on) { m_axisAligned = on; }
    void setBorderChanged() { m_borderChanged = true; }
    bool isBorderChanged() const { return m_borderChanged; }

    void setTransformSizeLimit(const krLinear::Range2d& limit);
    const krLinear::Range2d& getTransformSizeLimit() const { return m_sizeLimit; }
    // The limit the engine holds and the handles scale within: the one set,
    // widened to take in the content at rest.
    krLinear::Range2d getRestSizeLimit() const { return restLimit(); }
    void setEnableSizeLimit(bool on);
    bool isSizeLimitEnabled() const { return m_sizeLimitEnabled; }
    bool isBoundRectSizeValid() const;

    WarpEngine* getWarpEngine() const { return m_warpEngine; }
    epCommonModel::ConstrainedCurveContext* getBoundaryContext(EWarpSplines spline) const;
    epCommonModel::NurbsCurve* getResultCurve(EWarpSplines spline) const;
    const krNUX::nuxCompactSpline* getBoundarySpline(EWarpSplines spline) const;
    bool isValidSpline(EWarpSplines spline) const;
    bool isValidSplines() const;
    Image* getTransformedImage() const;
    Image* getTransformedMaskImage() const { return m_transformedMaskImage.get(); }
    // The selection's and the frisket's pixels as they were at the start,
    // over their bounds; null without a selection or a frisket.
    Image* getMaskInputImage() const { return m_maskInputImage.get(); }
    Image* getFrisketInputImage() const { return m_frisketInputImage.get(); }
    VectorLayer* getSingleVectorLayer() const;
    void getAllVisibleGuideCurves(kr::vector<const epCommonModel::Polyline2d*>& out) const;
    void cleanupDataModel();

    // A pure move: straight sides, an axis-aligned rectangle of the sample
    // rectangle's size, the bias in the middle.
    bool isSimpleTransform() const;
    // The two side ratios of a rectangular warp; false for any other shape
    // and for a side collapsed below 1e-9 of its rest length.
    bool getBasicTransformScaleRate(double& rateA, double& rateB) const;
    bool needsBake() const { return m_needsBake; }
    // What the last bake asked of the layers' warps.
    const WarpBakeFilter& getLastBakeFilter() const { return m_lastBake; }

    krRTB::SignalArg<int> modeChanged;
    krRTB::SignalVoid imageChanged;
    krRTB::SignalVoid stateRestored;

protected:
    TransformWarpContext();
    ~TransformWarpContext() override;
    bool doStart() override;
    void doEnd(bool aborted) override;
    void txnModify() override;

    virtual void constructEntities(epDC::DCGroup* group);
    virtual void initEntityValues();
    virtual void connectInputs();
    virtual void disconnectInputs();

private:
    // The size limit, widened to take in the content at rest.
    krLinear::Range2d restLimit() const;
    struct Watch : krRTB::SignalClient {
        TransformWarpContext* owner = nullptr;
        int spline = -1;  // -1 watches the bias point
        void onModified(epKernel::EntityModification& m);
    };

    void initBoundRect(epKernel::OccurrenceRoot* root, RootLayerGroup* rootGroup);
    void constructImages(epDC::DCGroup* group);
    void removeMaskImages();
    void releaseEngine();
    void bakeTransform();
    void imageModified();
    void shapePointAdded(epKernel::Entity* point);
    void shapePointRemoved(epKernel::Entity* point);
    void onCurveModified(int spline, epKernel::EntityModification& m);
    void onBiasModified(epKernel::EntityModification& m);
    void tieBoundaries();
    void removeShapeEntities();
    // The first point of every side, when no side has more than two.
    bool straightSideStarts(krLinear::Point2 (&starts)[4]) const;

    kr::Reference<epCommonModel::ConstrainedCurveContext> m_boundaryContexts[4];
    kr::Reference<TransformContext> m_transformContext;
    epCommonModel::Point3d* m_corners[4] = {nullptr, nullptr, nullptr, nullptr};
    epCommonModel::Point3d* m_biasPoint = nullptr;
    kr::vector<epKernel::Instance*> m_layers;
    epDC::DCGroup* m_group = nullptr;
    RootLayerGroup* m_rootGroup = nullptr;
    kr::Reference<Image> m_maskInputImage;
    kr::Reference<Image> m_frisketInputImage;
    kr::Reference<Image> m_transformedMaskImage;
    // The other layers' images sharing the two input images' pixels.
    std::vector<kr::Reference<Image>> m_sharedMaskImages;
    Rect8f m_restRect;
    double m_frameAngle = 0.0;
    krLinear::Range2d m_sizeLimit{krLinear::Point2(5, 5), krLinear::Point2(6400, 6400)};
    bool m_sizeLimitEnabled = true;
    krLinear::Point2 m_bias{0.5, 0.5};
    bool m_biasGlued = false;
    EResampleFilterType m_resampleQuality = 0;
    int m_transformMode = 0;
    bool m_needsBake = false;
    bool m_skipNextImageChange = false;
    WarpEngine* m_warpEngine = nullptr;  // one reference held
    bool m_engineFromLayer = false;
    bool m_borderChanged = false;
    bool m_axisAligned = true;
    EMappingMode m_mappingMode = 0;
    WarpBakeFilter m_lastBake;
    Watch m_curveWatch[4];
    Watch m_biasWatch;
    krRTB::Connection* m_curveConnections[4] = {nullptr, nullptr, nullptr, nullptr};
    krRTB::Connection* m_biasConnection = nullptr;
    epCommonModel::NurbsCurve* m_watchedCurves[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace epIllustration
