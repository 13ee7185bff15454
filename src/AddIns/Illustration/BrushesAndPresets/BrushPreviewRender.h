// What a brush looks like: the sine-shaped sample stroke of the brush
// thumbnails, painted into a private image, and the stamp, stroke and live
// stroke previews of the curve tools, painted into a layer's image. The
// renderer drives a stroke engine of its own or one it shares.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

namespace epIllustration {

class Brush;
class BrushParams;
class Illustration;
class Image;

class DRAWDECK_API BrushPreviewRender : public epSupport::ReferenceCount {
public:
    enum EPreviewMode : int32_t { eNone = 0, eRealStroke = 1, eStroke = 2, eStamp = 3 };

    static kr::Reference<BrushPreviewRender> create();

    // A new engine painting into the image, in automatic render mode,
    // without synthetic pressure.
    void constructStrokeEngine(Image* image, bool invertLuminance, Illustration* document);
    // The same into a private image of the renderer's own.
    void constructStrokeEngine(Illustration* document);
    void shareStrokeEngine(StrokeEngine* engine);
    StrokeEngine* getStrokeEngine() const { return m_engine.get(); }

    void setBrush(Brush* brush);
    Brush* getBrush() const { return m_brush; }
    // The brush's parameters and largest radius to the engine; nothing
    // without a brush.
    void updateStrokeEngine();
    void updateStrokeEngine(bool invertLuminance);

    void setBrushParams(kr::Reference<BrushParams> params);
    kr::Reference<BrushParams> getBrushParams() const;
    void setBrushColor(const PaintColor& colour);
    PaintColor getBrushColor() const;
    Image* getPreviewImage() const;

    void setPreviewMode(int32_t mode) { m_mode = mode; }
    int32_t getPreviewMode() const { return m_mode; }
    void setSyntheticPressure(bool on) { m_synthetic = on; }
    bool getSyntheticPressure() const { return m_synthetic; }

    void startStampPreview();
    void updateStampPreview(const krLinear::Point2& position, double pressure, double second);
    void stopStampPreview();

    void startStrokePreview(const kr::vector<SamplePoint>& samples);
    void updateStrokePreview();
    void stopStrokePreview();

    void startRealStrokePreview();
    void addStrokePoint(const krLinear::Point2& position, double pressure, double second, double);
    void stopRealStrokePreview();

    // Samples every 4 pixels along one sine period of the length, centred
    // on the centre, the pressure rising over the first quarter and falling
    // over the last.
    static kr::vector<SamplePoint> computeSineCurveStroke(const krLinear::Point2& centre, double length,
                                                          double amplitude);

protected:
    BrushPreviewRender();
    ~BrushPreviewRender() override;

private:
    kr::Reference<StrokeEngine> m_engine;
    Brush* m_brush = nullptr;
    kr::Reference<Image> m_ownImage;
    int32_t m_mode = eNone;
    bool m_synthetic = false;
    bool m_savedSynthetic = false;
    kr::vector<SamplePoint> m_samples;
};

}  // namespace epIllustration
