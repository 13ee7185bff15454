// The fill tool: the parameters of one fill while it is edited (its kind,
// colour keys, gradient points, tolerance, options and texture mapping). It
// keeps its own copy of every value and mirrors each change into the stored
// fill description, so a fill can be edited before its entities exist and
// keeps its values when they are rebuilt.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/VectorUtilities/FillToolServices.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

namespace epDC {
class DCGroup;
}

namespace epIllustration {

class DRAWDECK_API FillToolContext : public epKernel::OperationContext, public FillContext {
public:
    using EGradientMode = FillInfo::EGradientMode;

    class DRAWDECK_API FillContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    private:
        FillInfo* m_fillInfo = nullptr;
        EGradientMode m_mode = FillInfo::eFillLinear;
        double m_tolerance = 10.0;
        bool m_keepAlpha = false;
        bool m_sampleAllLayers = false;
        bool m_useExpand = false;
        krLinear::Point2 m_startPoint;
        krLinear::Point2 m_endPoint;
        double m_uRange = 1.0;
        double m_vRange = 1.0;
        double m_opacity = 100.0;
        bool m_uFlip = false;
        bool m_vFlip = false;
        kr::vector<ColorSequenceIndex> m_keys;
    };

    static kr::Reference<FillToolContext> create(epKernel::OperationContext* parent);
    static FillToolContext* getAsFillContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    // The operation's count is the tool's; the second base only carries
    // the destruction signal that the fill description's weak reference
    // watches, fired by the destructor.
    void ref() const { epKernel::OperationContext::ref(); }
    int32_t refs() const { return epKernel::OperationContext::refs(); }
    void unref() const override { epKernel::OperationContext::unref(); }

    // A paint or vector layer; anything else leaves the tool without one.
    void initialize(epDC::DCGroup* group);
    epDC::DCGroup* getLayer() const { return m_group; }

    void setKeepFillData(bool keep) { m_keepFillData = keep; }
    bool getKeepFillData() const { return m_keepFillData; }
    FillInfo* getFillInfo() const { return m_fillInfo; }
    bool hasFillInfo() const { return m_hasFillInfo; }
    // Adopts an existing description and takes its values (the bias stays).
    void setFillInfo(FillInfo* info);
    // With keep-fill-data set, edits a clone of the description from now on.
    void setupFillEntities();

    // FillContext.
    int32_t getFloodFillType() const override { return m_gradientMode; }
    PaintColor getColor() const override { return m_colorSequence.getStartColor(); }
    ColorSequence* getColorSequence() override { return &m_colorSequence; }
    FillWarpContext* getParentFillWarpContext() override;

    const krLinear::Point2& getStartPoint() const { return m_startPoint; }
    void setStartPoint(const krLinear::Point2& p);
    const krLinear::Point2& getEndPoint() const { return m_endPoint; }
    void setEndPoint(const krLinear::Point2& p);
    const krLinear::Point2& getBiasPoint() const { return m_biasPoint; }
    void setBiasPoint(const krLinear::Point2& p);
    void setFloodFillType(EGradientMode mode);
    double getTolerance() const { return m_tolerance; }
    void setTolerance(double tolerance);
    double getURange() const { return m_uRange; }
    void setURange(double range);
    double getVRange() const { return m_vRange; }
    void setVRange(double range);
    bool getUFlip() const { return m_uFlip; }
    void setUFlip(bool flip);
    bool getVFlip() const { return m_vFlip; }
    void setVFlip(bool flip);
    double getOpacity() const { return m_opacity; }
    void setOpacity(double opacity);
    bool isKeepAlpha() const { return m_keepAlpha; }
    void setKeepAlpha(bool on);
    bool getSampleAllLayers() const { return m_sampleAllLayers; }
    void setSampleAllLayers(bool on);
    bool getUseExpand() const { return m_useExpand; }
    void setUseExpand(bool on);

    void sendModifiedSignal() { modifiedSignal.emit(); }
    void sendAnchorModifiedSignal() { anchorModifiedSignal.emit(); }

    // Colour keys: the tool's sequence and the description's change
    // together; with a description its answer is the result.
    void addColor(double position, const PaintColor& colour);
    bool removeColor(int index);
    bool removeColor(double position);
    bool moveColor(int index, double position);
    bool moveColor(double from, double to);
    bool changeColor(int index, const PaintColor& colour);
    bool changeColor(double position, const PaintColor& colour);
    PaintColor getColor(int index) const;
    PaintColor getColor(double position) const;
    const ColorSequenceIndex& getColorSequenceIndex(int i) const { return m_colorSequence.getColorSequenceIndex(i); }
    ColorSequenceIndex& getColorSequenceIndex(int i) { return m_colorSequence.getColorSequenceIndex(i); }
    int getColorSequenceSize() const { return m_colorSequence.getColorSequenceSize(); }
    void getBeforeIndex(double x, ColorSequenceIndex& out) const { m_colorSequence.getBeforeIndex(x, out); }
    void getAfterIndex(double x, ColorSequenceIndex& out) const { m_colorSequence.getAfterIndex(x, out); }
    bool isValidPos(double x) const { return m_colorSequence.isValidPos(x); }
    bool isValidToMoveColor(int index) const;
    void resetColorSequence();

    bool doStart() override;
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;
    virtual void constructEntities(epDC::DCGroup* group);

    krRTB::SignalVoid modifiedSignal;
    krRTB::SignalVoid anchorModifiedSignal;
    krRTB::SignalArg<double> activeColorStopChangedSignal;
    // The stop-added, stop-removed and stop-modified signals are the
    // FillContext key signals: the description's undo raises them too.

protected:
    FillToolContext();
    ~FillToolContext() override;

private:
    // Copies the tool's values into a description it made.
    void copyInto(FillInfo* info) const;

    FillInfo* m_fillInfo = nullptr;
    epDC::DCGroup* m_group = nullptr;
    ColorSequence m_colorSequence;
    krLinear::Point2 m_startPoint{-1.0, -1.0};
    krLinear::Point2 m_endPoint{-1.0, -1.0};
    krLinear::Point2 m_biasPoint{0.5, 0.5};
    double m_tolerance = 10.0;
    EGradientMode m_gradientMode = FillInfo::eFillLinear;
    bool m_keepAlpha = false;
    bool m_sampleAllLayers = false;
    bool m_useExpand = false;
    double m_uRange = 1.0;
    double m_vRange = 1.0;
    double m_opacity = 100.0;
    bool m_uFlip = false;
    bool m_vFlip = false;
    bool m_keepFillData = false;
    bool m_hasFillInfo = false;
};

}  // namespace epIllustration
