// The pen tool of vector layers: a pen stroke becomes a fitted KCurve with
// its vector stroke painted by the current brush (or a hidden guide curve),
// which can then be cycled through alternative shapes and smoothness
// levels, deformed through grips, and restyled by the brush panel.
#pragma once

#include <memory>

#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"
#include "AddIns/Illustration/CurveTools/CurveToolBrush.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace TolvaneCM {
class ShapeCycler;
}

namespace epIllustration {

class Brush;
class BrushPreset;
class BrushPreviewRender;
class StampPoints;
class VectorLayer;
class VectorStroke;
class VectorStrokeAttributeBase;

class DRAWDECK_API KCurveILStrokeContext : public epCommonModel::KCurveStrokeContext, public CurveToolBrush {
public:
    // The stroke context's snapshot; a restore tells the handles that the
    // operator changed.
    class DRAWDECK_API KCurveILStrokeContextTxnState
        : public epCommonModel::CMTxnState<KCurveILStrokeContextTxnState, KCurveILStrokeContext,
                                           KCurveStrokeContextTxnState> {
    public:
        void take(const KCurveILStrokeContext&) {}
        void swapWith(KCurveILStrokeContext& tool) { tool.operatorRestored(); }
    };

    // One raw pen sample in layer coordinates.
    struct StrokeSample {
        krLinear::Point2 point;
        double pressure;
        double auxiliary;
    };

    static kr::Reference<KCurveILStrokeContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static KCurveILStrokeContext* getAsKCurveILStrokeContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;
    VectorLayer* getVectorLayer() const;

    // ---- stroke input ----
    void startStroke() override;
    using KCurveStrokeContext::addStrokePoint;
    virtual bool addStrokePoint(const krLinear::Point2& point, double pressure, double auxiliary, bool last);
    const kr::vector<StrokeSample>& getSamples() const { return m_samples; }

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;

    // ---- the current curve and its shapes ----
    void setOperator(epCommonModel::KCurveOperator* op) override;
    void updateToNextShape();
    bool setSmoothness(int level);
    bool isInSmoothessStage() const;
    int getSmoothness() const;
    int getMaxSmoothness() const;
    int getShapeStage() const;
    void setMidePinIndices(const kr::set<int>& indices);
    // A grip edit of the current curve's tessellation.
    void updateCurve(const kr::vector<krLinear::Point2>& points);
    // Deletes the current curve with its operator; false without one.
    bool deleteActiveEntity();
    VectorStroke* getActiveVectorStroke() const;
    VectorStroke* getVectorStroke() const { return m_vectorStroke; }
    void refreshStroke();

    // ---- appearance switches ----
    void useDefaultStampPoints(bool on);
    bool usedDefaultStampPoints() const { return m_defaultStampPoints; }
    void setGuideCurveRendering(bool on) { m_guideCurveRendering = on; }
    bool isGuideCurveRendering() const { return m_guideCurveRendering; }
    void setEnableRasterize(bool on);
    bool getEnableRasterize() const;
    void setManipClutchDown(bool down) { m_clutchDown = down; }
    bool isManipClutchDown() const { return m_clutchDown; }

    // Raised when the curve changed shape: true after a shape cycle or a
    // smoothness change, false after a new operator, a grip edit or an
    // undo or redo.
    krRTB::SignalArg<bool> curveUpdated;

protected:
    explicit KCurveILStrokeContext(VectorLayer* layer);
    ~KCurveILStrokeContext() override;
    void initOnNewStroke() override;

private:
    void operatorRestored();
    StampPoints computeStampPoints() const;
    void onCycleShapeChanged();
    VectorStroke* brushTargetStroke() const override { return getActiveVectorStroke(); }
    VectorLayer* brushTargetLayer() const override { return getVectorLayer(); }

    kr::vector<StrokeSample> m_samples;
    VectorStroke* m_vectorStroke = nullptr;
    bool m_defaultStampPoints = true;
    bool m_rasterize = true;
    bool m_guideCurveRendering = false;
    std::unique_ptr<TolvaneCM::ShapeCycler> m_cycler;
    bool m_clutchDown = false;
    // The stroke context's apply sets the operator; the tool announces it
    // once the stroke is made.
    bool m_applying = false;
};

}  // namespace epIllustration

