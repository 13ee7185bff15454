// The paint tool: takes the pen samples of a stroke, drops slow, closely
// spaced ones, hands the rest to its stroke engine, previews a stamp or a
// sample stroke, and carries the brush settings of the brush panels.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"
#include "drawdeck_export.h"

class ilImage;

namespace krLinear {
class AffineMatrix;
class Range2d;
}

namespace epIllustration {

class Brush;
class BuiltInBrush;
class CustomBrush;
class Illustration;
class LayerGroupItem;
class PaintLayer;
class RootLayerGroup;

// The process-wide settings of the input filter.
struct StrokeFilterSettings {
    // The filter does not compare this with the time between samples; it acts only through
    // speedThreshold. Must be above 0, as it is the divisor there.
    double timestampInterval;
    // Used twice: as a distance that passes a sample by itself, and as the numerator of
    // speedThreshold.
    double safeDistance;
    // A slow sample must be farther than this from the last accepted one; a distance exactly equal
    // to it does not pass.
    double minimumDistanceInterval;
    // Equals safeDistance / timestampInterval. Whoever changes either of those must recompute it,
    // as the constructor does.
    double speedThreshold;
};

// An operation context that owns its engine and follows the document through signals. It starts
// without a paint target, so initialize has to run, with a layer or followed by
// activeLayerChanged, before strokes have an effect. A preview is likewise a sequence: start, draw
// as often as wanted, end.
class DRAWDECK_API StrokeContext : public epKernel::OperationContext {
public:
    static kr::Reference<StrokeContext> create(epKernel::OperationContext* parent);
    static StrokeContext* getAsStrokeContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    // May be called again for another layer; the connections to the root's signals are replaced,
    // not doubled.
    void initialize(Illustration* document, PaintLayer* layer);

    void startStroke();
    void startStroke(kr::Reference<InterpolationSpline> spline);
    // Returns false for a dropped sample, which is normal during slow movement and not a sign that
    // the stroke failed.
    bool addStrokePoint(const krLinear::Point2& position, double pressure, double second, double timeStamp);
    void applyStroke(bool catchUp);
    void endStroke();

    void startBrushPreview();
    void startBrushPreview(kr::Reference<InterpolationSpline> spline);
    void previewBrush(const krLinear::Point2& position, double pressure, double second);
    void endBrushPreview();
    // The area gives the size of the sample stroke, and toCanvas maps it from local coordinates to
    // the canvas.
    void startStrokePreview(const krLinear::Range2d& area, const krLinear::AffineMatrix& toCanvas);
    void previewStroke();
    void endStrokePreview();
    kr::vector<krLinear::Point2> getStrokePreviewPts() const;
    krLinear::Point2 getStrokePreviewCenterPts() const { return m_previewCenter; }
    // Refers to the member itself, so the contents change at the next startStrokePreview; copy
    // them to keep them.
    const kr::vector<SamplePoint>& getStrokePreviewSamples() const { return m_previewPoints; }
    kr::TempReference<ilImage> getBrushPreview(int width, int height);
    kr::TempReference<ilImage> getStampTexturePreview(int width, int height);
    bool captureStamp(const krLinear::Point2& position);

    // Document signals.
    void activeLayerChanged(RootLayerGroup* root);
    void selectionMaskChanged(RootLayerGroup* root);
    void layerDeleted(const epSupport::ReferenceCount* object);
    // The item is not looked at; the mask goes to the engine whole, as with setBrushChannelLock.
    void layerChannelLockChanged(LayerGroupItem* item, unsigned mask);

    // Brush settings; a brush of the other kind reads the neutral value and
    // is left alone.
    double getBrushSize() const;
    void setBrushSize(double v);
    double getBrushIntensity() const;
    void setBrushIntensity(double v);
    int getBrushTip() const;
    void setBrushTip(int v);
    int getSelectionType() const;
    void setSelectionType(int v);
    double getBrushRotation() const;
    void setBrushRotation(double v);
    double getBrushMinRadius() const;
    void setBrushMinRadius(double v);
    double getBrushMaxRadius() const;
    void setBrushMaxRadius(double v);
    double getBrushMinOpacity() const;
    void setBrushMinOpacity(double v);
    double getBrushMaxOpacity() const;
    void setBrushMaxOpacity(double v);
    double getBrushRoundness() const;
    void setBrushRoundness(double v);
    bool getBrushSlantToStroke() const;
    void setBrushSlantToStroke(bool v);
    double getBrushSlant() const;
    void setBrushSlant(double v);
    double getBrushSlantNoise() const;
    void setBrushSlantNoise(double v);
    double getBrushSpacing() const;
    void setBrushSpacing(double v);
    double getBrushSpacingNoise() const;
    void setBrushSpacingNoise(double v);
    int getBrushEdgeType() const;
    void setBrushEdgeType(int edge);
    int getStampMode() const;
    void setStampMode(int mode);
    // The neutral value here is eShapeAndTexture, not zero.
    BrushParams::EBrushMode getBrushMode() const;
    void setBrushMode(BrushParams::EBrushMode mode);
    // The edge types of the panels and the profile types of brushes.
    static int profileOfEdgeType(int edge);
    static int edgeTypeOfProfile(int profile);

    // The brush list's current brush; null without a brush list.
    static Brush* getCurrentBrush();
    void setCurrentBrush(const krString::IString& name);
    kr::Reference<BrushParams> getBrushParams() const;
    PaintColor getBrushColor() const;
    void setBrushColor(const PaintColor& colour);
    // The forwarders from here to updateImage go straight to the engine and, unlike the stroke
    // calls, do not test for a paint target.
    void setRenderMode(StrokeEngine::ERenderStampMode mode) { m_engine->setRenderMode(mode); }
    StrokeEngine::ERenderStampMode getRenderMode() const { return m_engine->getRenderMode(); }
    void setSyntheticPressure(bool on) { m_engine->setSyntheticPressure(on); }
    bool getSyntheticPressure() const { return m_engine->getSyntheticPressure(); }
    void setBrushChannelLock(unsigned mask) { m_engine->setChannelLock(mask); }
    unsigned getBrushChannelLock() const { return m_engine->getChannelLock(); }
    void toggleShowSamplePoint(bool on) { m_engine->showSamplePoint(on); }
    void setStrokeMaxRadius(double r) { m_engine->setStrokeMaxRadius(r); }
    void updateWorkingOnFrisket(bool on) { m_engine->setInvColorLum(on); }
    void updateEffectBrush() { m_engine->updateEffectBrush(); }
    void updateImage() { m_engine->updateImageOp(); }

    // A borrowed pointer; m_engine holds the reference, so take one of your own to keep the engine
    // beyond the life of this context.
    StrokeEngine* getStrokeEngine() const { return m_engine.get(); }
    bool hasPaintTarget() const { return m_hasPaintTarget; }
    bool usesEvenSpacingFilter() const { return m_useFilter; }
    static StrokeFilterSettings filterSettings();

protected:
    StrokeContext();
    ~StrokeContext() override;

private:
    // Receives the document signals on behalf of the context and passes them to its public
    // handlers. The constructor sets owner, and the handlers rely on it.
    struct Client : krRTB::SignalClient {
        StrokeContext* owner = nullptr;
        void onSelect(RootLayerGroup* r) { owner->activeLayerChanged(r); }
        void onMask(RootLayerGroup* r) { owner->selectionMaskChanged(r); }
        void onDeleted(const epSupport::ReferenceCount* o) { owner->layerDeleted(o); }
    };
    static BuiltInBrush* currentBuiltInBrush();
    static CustomBrush* currentCustomBrush();
    // Hands the engine the brush's new parameter block.
    void brushChanged(Brush* brush, bool effect);
    void updateStrokeEngine(Brush* brush, bool withMask);
    void updateMask(RootLayerGroup* root);
    void calcStrokePreviewPoints(const krLinear::Range2d& area, const krLinear::AffineMatrix& toCanvas);

    Client m_client;
    kr::Reference<StrokeEngine> m_engine;
    // Gates the stroke and preview calls. Change it together with the engine's paint image.
    bool m_hasPaintTarget = false;
    krLinear::Point2 m_previewCenter{0.0, 0.0};
    // Canvas positions with pressure, filled by startStrokePreview and drawn by previewStroke;
    // they remain after endStrokePreview.
    kr::vector<SamplePoint> m_previewPoints;
    // Read from the environment once, at construction, so a later change of the variable affects
    // only new contexts.
    bool m_useFilter = false;
    // The last sample the filter accepted. It has meaning only while m_lastTimeStamp is not -1.
    SamplePoint m_lastSample;
    // -1 stands for no earlier sample; startStroke restores it so that strokes are filtered
    // independently.
    double m_lastTimeStamp = -1;
};

}  // namespace epIllustration
