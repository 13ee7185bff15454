// The tool context that turns one pen stroke into a KCurve: it smooths and
// thins the pointer samples while the stroke is drawn; applying resamples
// the stroke, optionally replaces it by a recognised line, circle or
// ellipse, drops strokes that are too short, and makes the polyline and a
// KCurve operator pinned at both ends. The group's evaluation fits it.
#pragma once

#include "AddIns/CommonModel/Contexts/KCurveContext.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/EllipseFitter.h"
#include "curvewright_export.h"

namespace krGeom {
class SmoothInterpolate2D;
}

namespace epCommonModel {

class CURVEWRIGHT_API KCurveStrokeContext : public KCurveContext {
public:
    // Restores only what the kernel says needs restoring.
    // The stroke itself is not undone; only the base state is kept.
    class CURVEWRIGHT_API KCurveStrokeContextTxnState
        : public CMTxnState<KCurveStrokeContextTxnState, KCurveStrokeContext, KCurveContextTxnState> {
    public:
        void take(const KCurveStrokeContext&) {}
        void swapWith(KCurveStrokeContext&) {}
    };

    static kr::Reference<KCurveStrokeContext> create(epKernel::OperationContext* parent, epDC::DCGroup* group);
    static KCurveStrokeContext* getAsKCurveStrokeContext(epKernel::OperationContext* context);

    virtual void startStroke();
    virtual bool addStrokePoint(const krLinear::Point2Flt& sample);
    const kr::vector<krLinear::Point2>& getStrokePoints() const { return m_strokePoints; }

    void setLineAlignAngle(double degrees) { m_lineAlignAngle = degrees; }
    void setAxisAlignAngle(double degrees) { m_axisAlignAngle = degrees; }
    double getLineAlignAngle() const { return m_lineAlignAngle; }
    double getAxisAlignAngle() const { return m_axisAlignAngle; }
    void setScreenAngle(double degrees) { m_screenAngle = degrees; }
    double getScreenAngle() const { return m_screenAngle; }
    void setAlignToScreen(bool on) { m_alignToScreen = on; }
    bool getAlignToScreen() const { return m_alignToScreen; }
    void setMinCurveLength(double length) { m_minCurveLength = length; }
    double getMinCurveLength() const { return m_minCurveLength; }
    // Its flag makes apply run the recogniser; callers set it in place.
    TolvaneCM::FitTypeHint& getFitHint() { return m_fitHint; }
    const TolvaneCM::FitTypeHint& getFitHint() const { return m_fitHint; }

    krString::DynamicIString getOperationName() const override;
    bool doStart() override { return true; }
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool) override {}

    // Strokes are resampled to this many points at least and at most.
    static constexpr int kMinSamples = 64;
    static constexpr int kMaxSamples = 800;

protected:
    KCurveStrokeContext(epKernel::OperationContext* parent, epDC::DCGroup* group);
    ~KCurveStrokeContext() override;
    virtual void initOnNewStroke();
    bool isNewCurveInputReady() const { return m_strokePoints.size() >= 2; }
    // Lets the smoother catch up with the last sample and ends the stroke
    // on it; apply does it, once a stroke.
    void finishStroke();

private:
    void drainSmoother();
    void keepStrokePoint(const krLinear::Point2Flt& p);

    kr::Reference<krGeom::SmoothInterpolate2D> m_interpolator;
    krLinear::Point2Flt m_lastSample{0.0f, 0.0f};
    bool m_hasLastSample = false;
    bool m_strokeFinished = false;
    kr::vector<krLinear::Point2> m_strokePoints;
    double m_lineAlignAngle = 8.0;
    double m_axisAlignAngle = 8.0;
    double m_screenAngle = 0.0;
    bool m_alignToScreen = true;
    TolvaneCM::FitTypeHint m_fitHint{false, TolvaneCM::CurveType::None};
    double m_minCurveLength = 5.0;
};

}  // namespace epCommonModel
