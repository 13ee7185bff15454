// The restroke tool: a new pen stroke over an existing curve blends the
// curve towards the stroke instead of making a new one. The pen points are
// smoothed and spaced evenly, fed to a sketch solver bound to the curve,
// and each successful blend becomes the KCurve operator's polyline.
#pragma once

#include "AddIns/Illustration/CurveTools/KCurveILContext.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "StrokeFitting/SketchInterfaces.h"
#include "drawdeck_export.h"

namespace krGeom {
class SmoothInterpolate2D;
}
namespace epKernel {
class SelectionSet;
}
namespace epCommonModel {
class NurbsCurve;
}
namespace TolvaneCM {
class BasicSketchSolver;
class ParamPolyline2D;
}  // namespace TolvaneCM

namespace epIllustration {

class VectorStroke;

class DRAWDECK_API KCurveVectorRestrokeContext : public KCurveILContext {
public:
    // The curve tool base's snapshot: the tool's undo state is its operator.
    class DRAWDECK_API KCurveVectorRestrokeContextTxnState : public KCurveILContextTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
    };

    static kr::Reference<KCurveVectorRestrokeContext> create(epKernel::OperationContext* parent, VectorLayer* layer);
    static KCurveVectorRestrokeContext* getAsKCurveVectorRestrokeContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;

    void initContext(epKernel::SelectionSet* selection);
    const kr::vector<VectorStroke*>& getVectorStrokes() const { return m_strokes; }

    virtual void startStroke();
    // Only the position is read; whether a blend succeeded.
    virtual bool addStrokePoint(const krLinear::Point2& point, double pressure, double auxiliary, bool last);
    virtual void endStroke();

    const TolvaneCM::ParamPolyline2D& getBlendedCurve() const;
    void setFairness(TolvaneCM::FairnessType type);
    const kr::vector<krLinear::Point2>& getStrokePoints() const { return m_strokePoints; }
    void setDoubleBack(bool on) { m_doubleBack = on; }
    bool getDoubleBack() const { return m_doubleBack; }

protected:
    explicit KCurveVectorRestrokeContext(VectorLayer* layer);
    ~KCurveVectorRestrokeContext() override;
    virtual void initOnNewStroke();
    void setActiveCurve(const epCommonModel::NurbsCurve* curve);
    bool tryBlend();

private:
    bool m_doubleBack = true;
    kr::vector<VectorStroke*> m_strokes;
    kr::Reference<krGeom::SmoothInterpolate2D> m_interpolator;
    kr::vector<krLinear::Point2> m_strokePoints;
    kr::Reference<TolvaneCM::BasicSketchSolver> m_solver;
};

}  // namespace epIllustration
