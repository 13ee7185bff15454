// The stroke attribute brush: painting over vector strokes raises, sets or
// lowers the pressure, size factor or intensity factor of their stamp
// points wherever the brush covered them. The brush paints coverage into a
// private one-channel image; each applied step samples it at every stamp
// point of the candidate strokes and clears it.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/VectorUtilities/VectorStrokeModifier.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Transactions/OperationContext.h"
#include "drawdeck_export.h"

class ilTileManager;

namespace epIllustration {

class BrushParams;
class Illustration;
class Image;
class StrokeEngine;
class VectorLayer;
class VectorStroke;

// The tool the stroke modifiers read (their OverwritePressureContext).
class DRAWDECK_API OverwritePressureTool : public epKernel::OperationContext, public OverwritePressureContext {
public:
    enum EVSEffectType : int32_t { Pressure = 0, Size = 1, Intensity = 2 };
    enum EVSEffectMode : int32_t { Add = 0, Set = 1, Subtract = 2 };

    static kr::Reference<OverwritePressureTool> create(epKernel::OperationContext* parent);
    static OverwritePressureTool* getAsOverwritePressureContext(epKernel::OperationContext* context);
    krString::DynamicIString getOperationName() const override;

    void initialize(Illustration* document, VectorLayer* layer);
    void reset();

    void setEffectType(int32_t type) { m_effectType = type; }
    int32_t getEffectType() const override { return m_effectType; }
    void setEffectMode(int32_t mode) { m_effectMode = mode; }
    int32_t getEffectMode() const override { return m_effectMode; }
    void setTolerance(unsigned char tolerance) { m_tolerance = tolerance; }
    int32_t getTolerance() const override { return m_tolerance; }
    void setSizeRange(const double range[2]);
    const double* getSizeRange() const { return m_sizeRange; }
    void setIntensityRange(const double range[2]);
    const double* getIntensityRange() const { return m_intensityRange; }
    void setSize(double size);
    double getSize() const { return m_size; }
    void setIntensity(double intensity);
    double getIntensity() const { return m_intensity; }
    double getMinRadius() const { return m_minRadius; }
    double getMaxRadius() const override { return m_maxRadius; }
    double getMinOpacity() const { return m_minOpacity; }
    double getMaxOpacity() const { return m_maxOpacity; }

    bool doStart() override;
    bool addPoint(const krLinear::Point2& position, double pressure, double second);
    EApplyResult doApply(EApplyOption option) override;
    void doEnd(bool aborted) override;

    Image* getPaintImage() const { return m_paintImage.get(); }
    StrokeEngine* getStrokeEngine() const { return m_engine.get(); }
    const kr::vector<VectorStroke*>& getCandidates() const { return m_candidates; }

protected:
    OverwritePressureTool();
    ~OverwritePressureTool() override;

private:
    // Each bound on a quadratic Bezier over three control values; a range
    // of one value maps to its start.
    static void computeMappedRange(double value, const double range[2], const double scale[2],
                                   const double coefficients[2][3], double out[2]);
    kr::Reference<BrushParams> brushParams() const;
    void selectedStrokes(kr::vector<VectorStroke*>& out) const;
    void candidateStrokes(kr::vector<VectorStroke*>& out) const;
    void setSelectedPierce(bool on);
    void modifyVectorStrokes();

    int32_t m_effectType = Pressure;
    int32_t m_effectMode = Subtract;
    double m_size = 64;
    double m_intensity = 50;
    double m_sizeRange[2] = {2, 128};
    double m_intensityRange[2] = {1, 100};
    unsigned char m_tolerance = 200;
    double m_minRadius = 1;
    double m_maxRadius = 64;
    double m_minOpacity = 0;
    double m_maxOpacity = 0.15;
    VectorLayer* m_layer = nullptr;
    kr::Reference<Image> m_paintImage;
    kr::Reference<StrokeEngine> m_engine;
    kr::vector<VectorStroke*> m_candidates;
};

}  // namespace epIllustration
